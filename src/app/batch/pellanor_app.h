// CPellanorApp: start-up and shut-down of the program. Start-up prepares the process (instance lock,
// folders, crash handler, settings root, language, default settings, models.dat and its colour
// profile) and then hands over to the batch engine or to the main window; shut-down undoes it in order.
// The window layer fills the main-window entry; without it (or without a display) the program runs
// headless.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/data_archive.h"
#include "platform/instance_lock.h"

class CPellanorApp;

// Entry points that the layers above start-up fill in. Each returns the process exit status.
using AppEntry = std::function<int(CPellanorApp& app)>;
extern AppEntry g_MainWindowEntry;  // the window layer: runs the main window until it closes
extern AppEntry g_BatchEntry;       // the batch engine: runs "-b ..." headless
// The window layer's toolkit: started early in start-up when windows will be shown (0 = running), and
// stopped after the last window has gone.
extern AppEntry g_WindowToolkitStart;
extern std::function<void()> g_WindowToolkitStop;

// 1 at load; 0 when the first argument is "--nocrashreport".
extern int g_CrashReportEnabled;

inline constexpr const char* kStartupMutexName = "Tellivar Development Lumivex";
inline constexpr const char* kRegistryRoot = "Software\\Tellivar Development\\Lumivex";

class CPellanorApp {
public:
    CPellanorApp(std::vector<std::string> args);
    ~CPellanorApp();

    // Start-up, hand-over and tear-down; the result is the process exit status.
    int Run();

    const std::vector<std::string>& GetArgs() const { return m_args; }
    // The argument list after "-b" (element 0 the project or mask), when the first argument is "-b".
    bool IsBatchRun() const;
    std::vector<std::string> GetBatchArgs() const;
    // Milliseconds of the steady clock at start-up when "--loadtime" was given, else 0.
    std::int64_t GetLoadStartTime() const { return m_loadStart; }
    // The splash picture's SVG text with "{VERSION}" and "{YEAR}" filled in; empty when models.dat has none.
    const std::string& GetSplashSvg() const { return m_splashSvg; }
    CDataArchive* GetModelsArchive() { return m_models.get(); }

private:
    // Steps before the hand-over. Returns false when start-up ends early (the language-file comparison).
    bool InitInstance(int& exitCode);
    int ExitInstance();

    std::vector<std::string> m_args;
    CInstanceLock m_lock;
    std::unique_ptr<CDataArchive> m_models;
    std::string m_splashSvg;
    std::int64_t m_loadStart = 0;
    bool m_crashHandlerInstalled = false;
    bool m_useWindows = false;
};

// Whether start-up should run the default-settings import: on a first run (no stored window position)
// or when the stored version differs from the running one in any way.
bool NeedsSettingsImport(const std::string& windowPosition, const std::string& storedVersion);
