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
