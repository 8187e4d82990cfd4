#include "app/batch/pellanor_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/batch/command_line_usage.h"
#include "app/batch/default_settings.h"
#include "engine/engine_globals.h"
#include "engine/model/model_import.h"
#include "engine/model_catalogue.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/dpi_info.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"
#include "imaging/image_files.h"
#include "platform/crash_handler.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "platform/timing_trace.h"
#include "platform/version.h"

AppEntry g_MainWindowEntry;
AppEntry g_BatchEntry;
AppEntry g_WindowToolkitStart;
std::function<void()> g_WindowToolkitStop;
int g_CrashReportEnabled = 1;

namespace {

// The year of the build, for the splash picture's "{YEAR}".
std::string BuildYear() {
    const std::string date = __DATE__;  // "Mmm dd yyyy"
    return date.substr(date.size() - 4);
}

}  // namespace

bool NeedsSettingsImport(const std::string& windowPosition, const std::string& storedVersion) {
    return windowPosition.empty() || storedVersion != kProgramVersion;
}

CPellanorApp::CPellanorApp(std::vector<std::string> args) : m_args(std::move(args)) {}

CPellanorApp::~CPellanorApp() = default;

// Switches are case-sensitive: "-B" is an ordinary argument (a project of that name), not a batch.
// Start-up switches may stand before "-b".
bool CPellanorApp::IsBatchRun() const { return BatchSwitchPosition(m_args) != 0; }

std::vector<std::string> CPellanorApp::GetBatchArgs() const {
    const size_t at = BatchSwitchPosition(m_args);
    if (at == 0) return {};
    return std::vector<std::string>(m_args.begin() + static_cast<long>(at) + 1, m_args.end());
}

bool CPellanorApp::InitInstance(int& exitCode) {
    exitCode = 0;
    auto arg = [this](size_t i) -> std::string { return i < m_args.size() ? m_args[i] : std::string(); };

    timing_trace::Moment("start-up: begin");
    m_lock.Create(kStartupMutexName);
    // The toolkit comes up before anything can want to show a box; without a display nothing of it is
    // touched.
    if (m_useWindows && g_WindowToolkitStart && g_WindowToolkitStart(*this) != 0) m_useWindows = false;
    timing_trace::Moment("start-up: toolkit");
    InitDataFolders(CPathParts().GetFolder());
    // The engine and the preview read their switches from the arguments after the program name.
    SetEngineArguments(m_args.empty() ? std::vector<std::string>()
                                      : std::vector<std::string>(m_args.begin() + 1, m_args.end()));

    // The language-file comparison runs before anything else exists and ends start-up; a name that
    // matches no language file, or a file it cannot write, is a failed run.
    if (!arg(1).empty() && LowerAscii(arg(1)) == "--finddiffs" && !arg(2).empty() && !arg(3).empty()) {
        if (!g_Language.FindDiffs(arg(2), arg(3))) exitCode = 1;
        return false;
    }

    if (!arg(1).empty() && arg(1) == "--nocrashreport") {
        g_CrashReportEnabled = 0;
    } else if (g_CrashReportEnabled != 0) {
        m_crashHandlerInstalled = InstallCrashHandler();
    }

    SetRegistryRoot(kRegistryRoot);

    const std::string dpiAware = GetProfileString("", "DPI-aware", "");
    const std::pair<const char*, std::intptr_t> dpiModes[] = {
        {"unaware", -1}, {"system", -2}, {"permonitor", -3}, {"permonitorv2", -4}};
    for (const auto& [name, context] : dpiModes) {
        if (dpiAware == name) CDpiInfo().SetThreadDpiAwarenessContext(context);
    }

    // A user who never chose a language gets the desktop's, as an installer would have asked it.
    std::string language = GetProfileString("", "Language", "");
    if (language.empty()) language = ChooseDesktopLanguage(SDesktopLocale::FromEnvironment(), g_Language);
    g_Language.LoadLanguage(language);

    timing_trace::Moment("start-up: language");
    if (NeedsSettingsImport(GetProfileString("", "Window position", ""), GetProfileString("", "Version", "")))
        ImportDefaultSettings();

    timing_trace::Moment("start-up: settings");
    m_models = std::make_unique<CDataArchive>(g_DataFolder + "models.dat", 0);
    // The CMYK profile is read when the first JPEG or TIFF asks for it: most runs read neither.
    SetCmykProfileSource([models = g_DataFolder + "models.dat"] {
        std::vector<unsigned char> profile;
        LoadArchiveEntryBytes(models + "|models_cmyk.icc", profile, true);
        return profile;
    });
    // Only a window start shows the splash.
    if (m_useWindows) {
        m_splashSvg = m_models->ReadEntryString("models_splash.svg");
        ReplaceAll(m_splashSvg, "{VERSION}", kProgramVersion);
        ReplaceAll(m_splashSvg, "{YEAR}", BuildYear());
    }

    timing_trace::Moment("start-up: models.dat");
    for (const std::string& a : m_args) {
        if (a == "--loadtime") {
            m_loadStart = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        }
    }
    return true;
}

int CPellanorApp::ExitInstance() {
    if (m_useWindows && g_WindowToolkitStop) g_WindowToolkitStop();
    if (m_crashHandlerInstalled) {
        UninstallCrashHandler();
        m_crashHandlerInstalled = false;
    }
    return 0;
}

int CPellanorApp::Run() {
    // "--help" and an unknown option end before anything starts, with or without a display.
    const CommandLineCheck check = CheckCommandLine(m_args);
    if (check.kind == CommandLineCheck::kHelp) {
        std::fputs(CommandLineUsage().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (check.kind == CommandLineCheck::kUnknownOption) {
        std::fprintf(stderr, "%s\n", check.error.c_str());
        return kExitUsage;
    }
    const char* display = std::getenv("DISPLAY");
    const bool haveDisplay = display && *display;
    // With a display a batch runs in the main window, which shows its progress window; without one
    // (or in a build without windows) it runs headless.
    m_useWindows = haveDisplay && g_MainWindowEntry && (!IsBatchRun() || g_BatchEntry);

    int exitCode = 0;
    if (!InitInstance(exitCode)) {
        ExitInstance();
        return exitCode;
    }

    // The model importer's helper starts now, while the window starts, so that the first model the user
    // opens does not wait for a process to start and load the importer. A batch starts one with its
    // first model only: a batch of text projects costs no helper.
    if (m_useWindows && !IsBatchRun()) StartModelImportAhead();
    if (IsBatchRun() && g_BatchEntry && !m_useWindows) {
        exitCode = g_BatchEntry(*this);
    } else if (m_useWindows) {
        exitCode = g_MainWindowEntry(*this);
    } else if (IsBatchRun()) {
        LogLine("lumivex: the batch engine is not available in this build");
        exitCode = 1;
    } else {
        // What the main window's initialisation would report first: a missing or empty catalogue
        // ends the program with its message and exit code 1.
        LoadModelCatalogue();
        // Nothing was opened: the reason comes first, then the ways to start without a window.
        PrintCommandLineUsage(kNoWindowHere);
        exitCode = 1;
    }

    // The current language's name is stored even when it was never changed.
    WriteProfileString("", "Language", g_Language.GetLanguageName(-1));
    m_models.reset();
    StopModelImportAhead();
    return std::max(exitCode, ExitInstance());
}
