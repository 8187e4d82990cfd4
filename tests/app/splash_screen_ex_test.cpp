#include "app/splash_screen_ex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>

#include "imaging/dib.h"
#include "platform/process.h"
#include "support/scratch_folder.h"
#include "ui_support/ui_support.h"

extern char** environ;

namespace {

void MakePicture(CDib& dib, int w, int h) {
    ASSERT_TRUE(dib.Create(w, h, true));
    dib.Fill(0xFF204060);
}

}  // namespace

TEST(SplashScreen, FrameFromOptionsAndCentredOnTheScreen) {
    CScratchFolder folder;
    CScratchFolder::Write(folder / "splash.ini", "[Options]\nframe.color=FF0000\ntext.rect=10,20,-1,-1\n");
    CDib picture;
    MakePicture(picture, 200, 100);

    auto* splash = new CSplashScreenEx;
    ASSERT_TRUE(splash->Create(nullptr, nullptr, nullptr, 0, SPLASH_FADE_IN | SPLASH_FADE_OUT | SPLASH_CENTER_SCREEN));
    splash->LoadSplashPicture(picture, folder / "splash.svg");
    const CDib& shown = splash->GetPicture();
    // A one-pixel red frame inside the picture's edges, nothing more.
    EXPECT_EQ(shown.GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(shown.GetPixel(199, 50), 0xFFFF0000u);
    EXPECT_EQ(shown.GetPixel(100, 99), 0xFFFF0000u);
    EXPECT_EQ(shown.GetPixel(1, 1), 0xFF204060u);
    EXPECT_EQ(splash->GetTextRect().right, 200);
    EXPECT_EQ(splash->GetTextRect().bottom, 100);
    const wxSize screen = wxGetDisplaySize();
    EXPECT_EQ(splash->GetPicturePosition(), wxPoint((screen.x - 200) / 2, (screen.y - 100) / 2));

    splash->Show();
    EXPECT_TRUE(splash->IsShown());
    SaveShot(splash, "splash_test_picture");
    splash->Hide();
    PumpEvents(50);
}

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "app/batch/pellanor_app.h"
#include "foundation/data_archive.h"
#include "foundation/dpi_info.h"
#include "foundation/string_conversions.h"
#include "imaging/svg/svg_dib.h"
#include "platform/version.h"

namespace {

std::string ShippedSplashSvg() {
    std::string path = LUMIVEX_BINARY_DIR;
    path += "/Data_lvx/models.dat";
    CDataArchive models(path, 0);
    std::string svg = models.ReadEntryString("models_splash.svg");
    ReplaceAll(svg, "{VERSION}", kProgramVersion);
    ReplaceAll(svg, "{YEAR}", "2026");
    return svg;
}

}  // namespace

TEST(SplashScreen, ShippedPictureShowsTheVersion) {
    const std::string svgText = ShippedSplashSvg();
    ASSERT_FALSE(svgText.empty()) << "models.dat holds the splash picture";
    EXPECT_NE(svgText.find("Version 7.0.0"), std::string::npos);
    EXPECT_EQ(svgText.find("{VERSION}"), std::string::npos);
    EXPECT_NE(svgText.find("2026"), std::string::npos);

    auto* splash = new CSplashScreenEx;
    ASSERT_TRUE(splash->Create(nullptr, nullptr, nullptr, 0, SPLASH_FADE_IN | SPLASH_FADE_OUT | SPLASH_CENTER_SCREEN));
    const double scale = MulDiv(100, UiTestDpi(), 96) / 100.0;
    CSvgDib svg;
    ASSERT_TRUE(svg.LoadMemory("", svgText.data(), svgText.size(), true, scale, scale));
    splash->LoadSplashPicture(svg, std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/models.dat|models_splash.svg");
    EXPECT_EQ(splash->GetPicture().GetWidth(), MulDiv(520, UiTestDpi(), 96));
    // The options file draws a one-pixel frame in the picture's darkest blue.
    EXPECT_EQ(splash->GetPicture().GetPixel(0, 0), 0xFF0F1628u);
    splash->Show();
    SaveShot(splash, "splash");
    splash->Hide();
    PumpEvents(50);
}

TEST(SplashScreen, ShippedPicture_Dpi144) {
    const std::string svgText = ShippedSplashSvg();
    auto* splash = new CSplashScreenEx;
    ASSERT_TRUE(splash->Create(nullptr, nullptr, nullptr, 0, SPLASH_CENTER_SCREEN));
    CSvgDib svg;
    ASSERT_TRUE(svg.LoadMemory("", svgText.data(), svgText.size(), true, 1.5, 1.5));
    splash->LoadSplashPicture(svg, std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/models.dat|models_splash.svg");
    EXPECT_EQ(splash->GetPicture().GetWidth(), 780);
    splash->Show();
    SaveShot(splash, "splash");
    splash->Hide();
    PumpEvents(50);
}

namespace {

// Whether a top-level window of process `pid` named "... Tellivar Lumivex" is on the test display.
bool ProgramShowsMainWindow(pid_t pid) {
    const ProcessResult tree = RunProcess({"xwininfo", "-root", "-tree"}, 30000);
    std::istringstream lines(tree.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Tellivar Lumivex\"") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        const ProcessResult owner = RunProcess({"xprop", "-id", id, "_NET_WM_PID"}, 30000);
        if (owner.output.find("= " + std::to_string(pid)) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// The program with a display: the toolkit starts, the splash comes and goes when start-up hands over to
// the main window, and the run ends cleanly with the language written back. The main window stays until
// it is closed; once it is shown, the test ends it the way a desktop ending the session does (SIGTERM),
// which closes it normally.
TEST(Startup, ProgramWithADisplayShowsTheSplashAndHandsOver) {
    CScratchFolder home;
    const std::string log = home / "output.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_STATE_HOME=", 0) != 0 &&
            entry.rfind("LC_ALL=", 0) != 0)
            env.push_back(entry);
    }
    for (const char* name : {"XDG_CONFIG_HOME=", "XDG_STATE_HOME="}) env.push_back(name + home.Path());
    env.push_back("LC_ALL=de_DE.UTF-8");
    std::vector<std::string> args = {std::string(LUMIVEX_BINARY_DIR) + "/lumivex"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    // A loaded machine takes its time over start-up; a SIGTERM before the window is up would only test
    // that the default action kills a program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool shown = false;
    while (!(shown = ProgramShowsMainWindow(pid)) && std::chrono::steady_clock::now() < deadline &&
           waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(shown) << CScratchFolder::Read(log);
    kill(pid, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !(ended = waitpid(pid, &status, WNOHANG) == pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "SIGTERM did not end the program\n" << CScratchFolder::Read(log);
    ASSERT_TRUE(WIFEXITED(status)) << CScratchFolder::Read(log);
    EXPECT_EQ(WEXITSTATUS(status), 0) << CScratchFolder::Read(log);
    const std::string store = CScratchFolder::Read(home / "lumivex/lumivex.reg");
    // The desktop speaks German and no language was stored: the first start took the desktop's.
    EXPECT_NE(store.find("\"Language\"=\"Deutsch\""), std::string::npos) << store;
}
