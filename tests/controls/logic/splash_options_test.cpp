/*
 * Covers splash settings from naming the options file to placing the window. The middle test
 * chains the steps: it writes a scratch file, reads it for a 50 x 30 image and paints the
 * resulting frame onto a bitmap of that size.
 */
#include "controls/logic/splash_options.h"

#include <gtest/gtest.h>

#include "imaging/dib.h"
#include "support/scratch_folder.h"

TEST(SplashOptions, FileNameColoursAndFontHeights) {
    EXPECT_EQ(SplashOptionsFileName("models.dat|models_splash.svg"), "models.dat|models_splash.ini");
    EXPECT_EQ(SplashOptionsFileName("a.b"), "");
    std::uint32_t rgb = 0;
    EXPECT_TRUE(ParseSplashColor("FF8000", &rgb));
    EXPECT_EQ(rgb, 0xFF8000u);
    EXPECT_TRUE(ParseSplashColor("00ff7f", &rgb));
    EXPECT_EQ(rgb, 0x00FF7Fu);
    // "#FF000" has six characters, so its length alone would not reject it.
    for (const char* bad : {"", "FF80", "GG0000", "FF00001", "#FF000"}) EXPECT_FALSE(ParseSplashColor(bad, &rgb)) << bad;
    EXPECT_EQ(SplashFontHeight(20, 13), 20);
    // A negative height acts as a percentage of the second argument: 150 * 13 / 100 = 19.5, cut to
    // 19.
    EXPECT_EQ(SplashFontHeight(-150, 13), 19);  // C integer division
    EXPECT_EQ(SplashFontHeight(0, 13), 13);
}

TEST(SplashOptions, ReadsTheOptionsFileAndDrawsTheFrame) {
    CScratchFolder folder;
    CScratchFolder::Write(folder / "s.ini",
                          "[Options]\nframe.color=00FF00\nframe.width=3\ntext.font=-120\ntext.color=102030\n"
                          "text.rect=5,6,-1,40\n");
    const CSplashOptions o = ReadSplashOptions(folder / "s.ini", 50, 30);
    EXPECT_TRUE(o.hasFrame);
    // The frame colour gains an opaque alpha byte for drawing, while the text colour stays plain
    // RGB.
    EXPECT_EQ(o.frameColor, 0xFF00FF00u);
    EXPECT_EQ(o.frameWidth, 3);
    EXPECT_TRUE(o.hasTextFont);
    EXPECT_EQ(o.textFont, -120);
    EXPECT_EQ(o.textColor, 0x102030u);
    ASSERT_TRUE(o.hasTextRect);
    // The -1 became the width passed in; 40 is kept although the image is 30 high.
    EXPECT_EQ(o.textRect.right, 50);
    EXPECT_EQ(o.textRect.bottom, 40);

    CDib dib;
    ASSERT_TRUE(dib.Create(50, 30, true));
    dib.Fill(0xFF000000);
    DrawSplashFrame(dib, o);
    // A width of 3 paints columns 0 to 2, leaving column 3 as background.
    EXPECT_EQ(dib.GetPixel(2, 15), 0xFF00FF00u);
    EXPECT_EQ(dib.GetPixel(3, 15), 0xFF000000u);
    EXPECT_EQ(dib.GetPixel(25, 27), 0xFF00FF00u);
    EXPECT_EQ(dib.GetPixel(47, 3), 0xFF00FF00u);

    // Without a file (or with three numbers in text.rect) everything keeps its default.
    CScratchFolder::Write(folder / "t.ini", "[Options]\ntext.rect=1,2,3\nframe.width=4\n");
    const CSplashOptions d = ReadSplashOptions(folder / "t.ini", 50, 30);
    // A frame width without a frame colour does not switch the frame on.
    EXPECT_FALSE(d.hasFrame);
    EXPECT_FALSE(d.hasTextRect);
    EXPECT_FALSE(d.hasTextFont);
    EXPECT_FALSE(ReadSplashOptions(folder / "missing.ini", 50, 30).hasFrame);
}

TEST(SplashOptions, PositionOnTheMonitorOrThePrimaryScreen) {
    EXPECT_EQ(SplashPosition(RECT{}, 1600, 1200, 400, 200).x, 600);
    EXPECT_EQ(SplashPosition(RECT{}, 1600, 1200, 400, 200).y, 500);
    // Centred within the monitor's own rectangle: 1600 + (1920 - 400) / 2 = 2360.
    const POINT onSecond = SplashPosition(RECT{1600, 0, 3520, 1040}, 1600, 1200, 400, 200);
    EXPECT_EQ(onSecond.x, 2360);
    EXPECT_EQ(onSecond.y, 420);
}
