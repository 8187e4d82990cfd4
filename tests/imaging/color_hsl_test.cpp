/*
 * Checks CColorHsl, which holds a colour as RGB and as HSL and converts between them when a stale
 * side is read. Setting one side marks the other stale, so the tests look at the validity flags as
 * well as the values. Expected colours are written with RGB(), whose lowest byte is red.
 */
#include "imaging/color_hsl.h"

#include <gtest/gtest.h>

TEST(ColorHsl, RgbToHsl) {
    struct Case {
        int r, g, b;
        double hue, saturation, lightness;
    };
    // For 64, 128, 192 the spread is 128 and the sum of extremes 256. Lightness is 256/510, above
    // one half, so saturation is 128/(510 - 256); hue is 60 * (4 - 64/128) = 210.
    const Case cases[] = {
        {255, 0, 0, 0, 1, 0.5},
        {255, 255, 255, 0, 0, 1},
        {0, 0, 0, 0, 0, 0},
        {255, 255, 0, 60, 1, 0.5},   // green case on the red/green tie
        {0, 255, 255, 180, 1, 0.5},  // blue case on the green/blue tie
        {255, 0, 255, 300, 1, 0.5},
        {64, 128, 192, 210, 128.0 / 254, 256.0 / 510},
        {255, 0, 1, 359.76470588235293, 1, 0.5},
    };
    for (const Case& c : cases) {
        CColorHsl col(RGB(c.r, c.g, c.b));
        EXPECT_NEAR(col.GetHue(), c.hue, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(col.GetSaturation(), c.saturation, 1e-9);
        EXPECT_NEAR(col.GetLightness(), c.lightness, 1e-9);
        // And back: marking RGB stale by setting the same HSL returns the bytes.
        col.SetHls(col.GetHue(), col.GetLightness(), col.GetSaturation());
        EXPECT_EQ(col.GetRed(), c.r);
        EXPECT_EQ(col.GetGreen(), c.g);
        EXPECT_EQ(col.GetBlue(), c.b);
    }
}

TEST(ColorHsl, SettersWrapClampAndMarkStale) {
    CColorHsl c;
    // The argument order is hue, lightness, saturation.
    c.SetHls(120, 0.5, 1);
    EXPECT_FALSE(c.IsRgbValid());
    EXPECT_EQ(c.GetColor(), RGB(0, 255, 0));
    EXPECT_TRUE(c.IsRgbValid());

    struct Wrap {
        double in, out;
    };
    // A hue is shifted by one turn at most: 800 becomes 440, and -400 becomes -40, which is then
    // raised to 0.
    for (Wrap w : {Wrap{-30, 330}, {400, 40}, {800, 440}, {-400, 0}, {360, 0}, {0, 0}}) {
        c.SetHls(w.in, 0.5, 1);
        EXPECT_DOUBLE_EQ(c.GetHue(), w.out) << w.in;
        c.SetHue(w.in);
        EXPECT_DOUBLE_EQ(c.GetHue(), w.out) << w.in;
    }
    c.SetHls(10, 2.0, -1.0);
    EXPECT_DOUBLE_EQ(c.GetLightness(), 1.0);
    EXPECT_DOUBLE_EQ(c.GetSaturation(), 0.0);
    EXPECT_EQ(c.GetColor() & 0xFFFFFF, RGB(255, 255, 255));

    c.SetRgb(300, -5, 128);
    EXPECT_EQ(c.GetRed(), 255);
    EXPECT_EQ(c.GetGreen(), 0);
    EXPECT_EQ(c.GetBlue(), 128);
    EXPECT_FALSE(c.IsHslValid());

    // Setting one HSL value refreshes the others from RGB first.
    c.SetColor(RGB(255, 0, 0));
    c.SetLightness(0.25);
    // Full saturation at lightness 0.25 puts red at 127.5, rounded up to 128.
    EXPECT_EQ(c.GetColor(), RGB(128, 0, 0));
    c.SetSaturation(0);
    EXPECT_EQ(c.GetColor(), RGB(64, 64, 64));

    // The top byte is kept as given.
    CColorHsl top(0xAB0000FF);
    top.SetHue(120);
    EXPECT_EQ(top.GetColor(), 0xAB00FF00u);
}

TEST(ColorHsl, LuminanceAndHex) {
    struct Case {
        COLORREF c;
        int luminance;
        const char* hex;
    };
    // The values fit the weights 0.2126, 0.7152 and 0.0722, rounded: 0.21 + 122.30 + 18.41 gives
    // 141. The hex text starts with red, unlike the number stored in a COLORREF.
    for (Case k : {Case{RGB(255, 255, 255), 255, "FFFFFF"},
                   {RGB(0, 0, 255), 18, "0000FF"},
                   {RGB(1, 171, 255), 141, "01ABFF"},
                   {RGB(0, 0, 0), 0, "000000"}}) {
        CColorHsl c(k.c);
        EXPECT_EQ(c.GetLuminance(), k.luminance);
        EXPECT_EQ(c.ToHexString(), k.hex);
    }
}
