#include "app/window_app.h"

#include <malloc.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/thread.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/batch/pellanor_app.h"
#include "app/splash_screen_ex.h"
#include "controls/control_style.h"
#include "controls/dpi_support.h"
#include "controls/xmessage_box.h"
#include "engine/model_catalogue.h"
#include "engine/shapes/shape_dispatch.h"
#include "foundation/language.h"
#include "platform/message_sink.h"

std::function<int(CPellanorApp& app)> g_RunPellanorDlg;

namespace {

// The toolkit's application object. The program's own start-up drives everything, so it only has to
// exist and agree to start.
class CLumivexWxApp final : public wxApp {
public:
    bool OnInit() override { return true; }
    // Start-up owns the loop through modal runs; nothing should end the process behind its back.
    int OnRun() override { return 0; }
};

// Boxes on the user-interface thread; the render worker and other threads cannot open a modal box, so
// they write the text to the log and take the box's default answer, as a headless run does.
class CWindowMessageSink final : public IMessageSink {
public:
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        if (!wxThread::IsMain()) {
            std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
            return DefaultAnswer(style);
        }
        return XMessageBox(nullptr, text, caption, style, &g_Language);
    }
    void Log(const std::string& line) override {
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
    }
};

CWindowMessageSink g_WindowSink;
bool g_ToolkitRunning = false;
// wxEntryStart keeps pointers into the argument vector for the life of the toolkit.
std::vector<std::string> g_ToolkitArgStrings;
std::vector<char*> g_ToolkitArgv;

}  // namespace

void ApplyDesktopMessageLocale() {
    // The toolkit leaves the message category at "C", which keeps its own dialogs (the file chooser's
    // buttons and places) in English on a German desktop.
    std::setlocale(LC_MESSAGES, "");
}

int StartWindowToolkit(const std::string& programName) {
    if (g_ToolkitRunning) return 0;
    // Every full render runs on a new worker thread and allocates large buffers there (ours and the
    // GL's). With an arena per thread, glibc gives such an arena's pages back to the system as the
    // blocks are freed, so each render faulted its buffers in anew, which cost more than the drawing.
    // One arena for all threads keeps them with the process, as for a render on the main thread. Set
    // before the toolkit starts threads of its own, which would make arenas first.
    mallopt(M_ARENA_MAX, 1);
    // Only the program name goes to GTK: the program's own switches must not be read as toolkit ones.
    g_ToolkitArgStrings.assign(1, programName.empty() ? std::string("lumivex") : programName);
    g_ToolkitArgv = {g_ToolkitArgStrings[0].data(), nullptr};
    int argc = 1;
    wxApp::SetInstance(new CLumivexWxApp);
    if (!wxEntryStart(argc, g_ToolkitArgv.data())) {
        // wxEntryStart deletes the application object when it fails.
        return 1;
    }
    // GTK sets the locale from the environment; numbers in files are always C.
    std::setlocale(LC_NUMERIC, "C");
    ApplyDesktopMessageLocale();
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    InstallWindowDpiProvider();
    InstallCompactControlStyle();
    SetMessageSink(&g_WindowSink);
    g_ToolkitRunning = true;
    return 0;
}

void StopWindowToolkit() {
    if (!g_ToolkitRunning) return;
    SetMessageSink(nullptr);
    RemoveWindowDpiProvider();
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
    g_ToolkitRunning = false;
}

bool IsWindowToolkitRunning() {
    return g_ToolkitRunning;
}

int RunMainWindow(CPellanorApp& app) {
    if (!g_ToolkitRunning && StartWindowToolkit(app.GetArgs().empty() ? "" : app.GetArgs()[0]) != 0) return 1;
    // The catalogue is read while the splash and the main window come up; the preview's set-up, which
    // would read it, waits for it instead. A catalogue whose read would end the program is left to that
    // set-up, which ends it as before.
    InstallModelDrawHook();
    StartModelCatalogueAhead();
    CSplashScreenEx* splash = ShowStartupSplash(app);
    if (g_RunPellanorDlg) {
        const int status = g_RunPellanorDlg(app);
        FinishModelCatalogueAhead();
        return status;
    }
    FinishModelCatalogueAhead();
    // No main window in this build: the splash goes away as the main window's start would take it down.
    if (splash) splash->Hide();
    g_SplashWnd = nullptr;
    LogLine("lumivex: this build has no main window yet; use -b for batch runs.");
    return 0;
}
