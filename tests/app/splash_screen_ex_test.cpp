#include "app/splash_screen_ex.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include "imaging/dib.h"
#include "support/scratch_folder.h"
#include "ui_support/ui_support.h"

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
    CDataArchive models(std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/models.dat", 0);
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

// The program with a display: the toolkit starts, the splash comes and goes when start-up hands over to
// the main window, and the run ends cleanly with the language written back. The main window stays until
// it is closed; the test ends it the way a desktop ending the session does (SIGTERM), which closes it
// normally.
TEST(Startup, ProgramWithADisplayShowsTheSplashAndHandsOver) {
    CScratchFolder home;
    const std::string command = "env XDG_CONFIG_HOME=" + home.Path() + " XDG_STATE_HOME=" + home.Path() +
                                " LC_ALL=de_DE.UTF-8 timeout --preserve-status -s TERM 10 " +
                                std::string(LUMIVEX_BINARY_DIR) + "/lumivex 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    const std::string store = CScratchFolder::Read(home / "lumivex/lumivex.reg");
    EXPECT_NE(store.find("\"Language\"=\"English\""), std::string::npos) << store;
}
