// The window tests' main: takes a display of its own (so no display is needed, and parallel test processes
// never share one), then starts the toolkit, with the settings store in a scratch folder. The display is
// one of the idle Xvfb servers a whole test run shares (scripts/test starts them and names them in
// LUMIVEX_UI_DISPLAYS) or, run alone or with all of those busy, a private Xvfb. A test whose name
// contains Dpi120, Dpi144 or Dpi192 runs at that DPI: fonts are scaled through GTK and every CDpiInfo
// answers that DPI. One whose name contains Scale2 runs as on a desktop scaled by 2: a 192-DPI screen
// that GTK draws at twice its logical pixels (GDK_SCALE=2, texts at 96 logical DPI, as GNOME's 192 Xft
// DPI halved by its GDK_DPI_SCALE=0.5 gives), with the DPI left to the program's own reading of it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/image.h>

#include "app/window_app.h"
#include "foundation/dpi_info.h"
#include "foundation/ini_file.h"
#include "foundation/language.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/scratch_folder.h"
#include "ui_support/private_xvfb.h"
#include "ui_support/ui_support.h"
#include "ui_support/x_display.h"

namespace {

int g_Dpi = 96;
// A test whose name contains WindowManager runs under openbox, started before the toolkit.
bool g_WindowManager = false;
bool g_WindowManagerRuns = false;
int g_Scale = 1;

std::mutex g_KeysMutex;
std::set<std::pair<std::string, std::string>> g_KeysRead;

void RecordKey(const std::string& section, const std::string& key) {
    std::lock_guard lock(g_KeysMutex);
    g_KeysRead.emplace(section, key);
}

// Every key the windows read with an English default must be in the English language file, so that no
// text depends on a default compiled into the code. Returns the number of missing keys.
int ReportMissingEnglishKeys() {
    const CIniFile english(std::string(LUMIVEX_SOURCE_DIR) + "/data/langs/english.lng");
    int missing = 0;
    std::lock_guard lock(g_KeysMutex);
    for (const auto& [section, key] : g_KeysRead) {
        if (english.GetString(section, key, "").empty()) {
            std::fprintf(stderr, "english.lng lacks [%s] %s, which the code reads\n", section.c_str(), key.c_str());
            ++missing;
        }
    }
    return missing;
}

// LUMIVEX_UI_DISPLAYS: a lock folder, then entries "DPI/:N", one per shared server, e.g.
// "/tmp/ui-xvfb 96/:12 96/:13 144/:14". A server is ours while we hold the lock file "N.lock" of that
// folder; the lock goes with the process. Before the toolkit connects, the display is put back in the
// state of a fresh server, so no test sees what the previous one left.
bool TakeSharedDisplay() {
    const char* list = std::getenv("LUMIVEX_UI_DISPLAYS");
    if (!list || !*list) return false;
    std::istringstream in(list);
    std::string folder, entry;
    if (!(in >> folder)) return false;
    const std::string wanted = std::to_string(g_Dpi * g_Scale) + "/:";
    while (in >> entry) {
        if (entry.rfind(wanted, 0) != 0) continue;
        const std::string number = entry.substr(wanted.size());
        struct stat info {};
        if (stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0) continue;  // the server has gone
        const int fd = open((folder + "/" + number + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            setenv("DISPLAY", (":" + number).c_str(), 1);
            ResetSharedDisplay();
            return true;  // fd stays open: the lock is held until the process ends
        }
        close(fd);
    }
    return false;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The desktop's association query ("xdg-mime query default TYPE", which Save Animation asks for each
// format it shows) takes a second or more on a loaded machine, and the windows of every test process
// ask it again. A stand-in xdg-mime first on PATH answers such a query with what the real one answered
// for the same type in the same desktop settings (the variables it reads) earlier in the run, and asks
// the real one the first time; any other call goes straight to the real one. The answers are kept in
// LUMIVEX_UI_ASSOCIATIONS, a folder scripts/test makes for its run, else in `folder`, for this process.
void RememberAssociationQueries(const std::string& folder) {
    const std::string real = FindOnPath("xdg-mime");
    if (real.empty()) return;
    const char* shared = std::getenv("LUMIVEX_UI_ASSOCIATIONS");
    const std::string memo = shared && *shared ? std::string(shared) : folder + "/answers";
    std::error_code ec;
    std::filesystem::create_directories(memo, ec);
    const std::string script = folder + "/xdg-mime";
    CScratchFolder::Write(
        script,
        "#!/bin/sh\n"
        "real=" + ShellQuoted(real) + "\n"
        "memo=" + ShellQuoted(memo) + "\n"
        "if [ $# -ne 3 ] || [ \"$1\" != query ] || [ \"$2\" != default ]; then exec \"$real\" \"$@\"; fi\n"
        "key=$({ printf '%s\\n' \"$3\"; env | grep -E "
        "'^(HOME|DBUS_SESSION_BUS_ADDRESS|DESKTOP_SESSION|DE|XDG_[A-Z_]*|KDE_[A-Z_]*|GNOME_[A-Z_]*|MATE_[A-Z_]*)=' "
        "| sort; } | md5sum | cut -d' ' -f1)\n"
        "if [ -f \"$memo/$key\" ]; then\n"
        "  read -r status < \"$memo/$key\"\n"
        "  tail -n +2 \"$memo/$key\"\n"
        "  exit \"$status\"\n"
        "fi\n"
        "answer=$(mktemp \"$memo/.answer.XXXXXX\") || exec \"$real\" \"$@\"\n"
        "\"$real\" \"$@\" > \"$answer\"\n"
        "status=$?\n"
        "{ printf '%s\\n' \"$status\"; cat \"$answer\"; } > \"$answer.kept\" && mv -f \"$answer.kept\" \"$memo/$key\"\n"
        "cat \"$answer\"\n"
        "rm -f \"$answer\"\n"
        "exit \"$status\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all, ec);
    const char* path = std::getenv("PATH");
    setenv("PATH", (folder + (path && *path ? ":" + std::string(path) : std::string())).c_str(), 1);
}

}  // namespace

int UiTestDpi() { return g_Dpi; }
bool UiTestHasWindowManager() { return g_WindowManagerRuns; }
int UiTestScale() {
    return g_Scale;
}

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--gtest_list_tests") listing = true;
        if (a.rfind("--gtest_filter=", 0) == 0) {
            for (int dpi : {120, 144, 192})
                if (a.find("Dpi" + std::to_string(dpi)) != std::string::npos) g_Dpi = dpi;
            if (a.find("Scale2") != std::string::npos) g_Scale = 2;
            if (a.find("WindowManager") != std::string::npos) g_WindowManager = true;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();

    CScratchFolder settings;
    SetRegistryFolder(settings.Path());
    CScratchFolder tools;
    RememberAssociationQueries(tools.Path());
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_THEME", "Adwaita", 1);
    // The scale is GTK's to apply, before it starts; one inherited from the caller's desktop would
    // scale the other runs too.
    unsetenv("GDK_SCALE");
    unsetenv("GDK_DPI_SCALE");
    if (g_Scale != 1) setenv("GDK_SCALE", std::to_string(g_Scale).c_str(), 1);
    if (g_Dpi != 96) setenv("GDK_DPI_SCALE", std::to_string(g_Dpi / 96.0).c_str(), 1);
    if (!TakeSharedDisplay() && !StartPrivateXvfb(g_Dpi * g_Scale)) {
        std::fprintf(stderr, "ui tests: Xvfb could not be started\n");
        return 1;
    }
    int rc = 1;
    if (g_WindowManager) g_WindowManagerRuns = StartWindowManager();
    if (StartWindowToolkit("ui_tests") == 0) {
        wxInitAllImageHandlers();
        // No state fades: a control looks its final way as soon as it is drawn, so a shot taken at once
        // shows what one taken a second later would.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        if (g_Dpi != 96) CDpiInfo::SetForcedDpi(g_Dpi);
        CLanguage::SetKeyRecorder(&RecordKey);
        rc = RUN_ALL_TESTS();
        CLanguage::SetKeyRecorder(nullptr);
        if (ReportMissingEnglishKeys() > 0) rc = 1;
        StopWindowToolkit();
    } else {
        std::fprintf(stderr, "ui tests: the toolkit did not start on the test display\n");
    }
    StopWindowManager();
    StopPrivateXvfb();
    return rc;
}
