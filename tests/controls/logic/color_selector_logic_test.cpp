/*
 * Checks how a colour selector maps points to colours and back. The geometry splits the client
 * into a hue and saturation plane and a lightness strip, a point in either one changes a base
 * colour, and the cross-hair functions turn a colour into a position again. The mode argument, 0
 * or 1, decides whether hue runs across or down.
 */
#include "controls/logic/color_selector_logic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/dib.h"

namespace {

// A 200 x 120 client with a 24-pixel strip: plane columns 1..174, rows 1..118, strip from 175.
const SelectorGeometry kGeometry = SelectorGeometryFor(200, 120, 24);

}  // namespace

TEST(ColorSelectorLogic, GeometryLeavesTheFrameAndPutsTheStripOnTheRight) {
    EXPECT_EQ(kGeometry.left, 1);
    EXPECT_EQ(kGeometry.top, 1);
    EXPECT_EQ(kGeometry.right, 199);
    EXPECT_EQ(kGeometry.bottom, 118);
    EXPECT_EQ(kGeometry.planeRight, 175);
    EXPECT_EQ(SelectorPartAt(kGeometry, 50, 50), 0);
    EXPECT_EQ(SelectorPartAt(kGeometry, 180, 50), 1);
    EXPECT_EQ(SelectorPartAt(kGeometry, 1, 50), -1) << "the plane is shrunk by 1 for a new drag";
}

TEST(ColorSelectorLogic, PickingInThePlaneFromBlackGivesAVisibleColour) {
    const CColorHsl black(0);
    // The -1 forces no part, so the point decides, and column 1 counts as plane here. Black has
    // lightness 0, where every hue looks the same, hence the jump to 0.5.
    CColorHsl picked = SelectorColorFromPoint(kGeometry, 0, 1, 1, -1, black);
    EXPECT_NEAR(picked.GetLightness(), 0.5, 1e-9);
    EXPECT_NEAR(picked.GetHue(), 0.0, 1e-9);
    EXPECT_NEAR(picked.GetSaturation(), 1.0, 1e-9);
    EXPECT_EQ(picked.GetColor() & 0xFFFFFF, RGB(255, 0, 0));
    const CColorHsl white(0xFFFFFF);
    picked = SelectorColorFromPoint(kGeometry, 0, 88, 1, 0, white);
    EXPECT_NEAR(picked.GetLightness(), 0.5, 1e-9);
    EXPECT_NEAR(picked.GetHue(), 87.0 / 174.0 * 360.0, 1e-9);
}

TEST(ColorSelectorLogic, DraggingBeyondTheEdgesClampsAndHueStaysBelow360) {
    CColorHsl base;
    // The arguments are hue, lightness and saturation, in that order.
    base.SetHls(10, 0.3, 0.5);
    // Far right and below, forced into the plane: the last column and the bottom row.
    CColorHsl picked = SelectorColorFromPoint(kGeometry, 0, 5000, 5000, 0, base);
    EXPECT_LT(picked.GetHue(), 360.0);
    // x is clamped to column 174, so hue is 173 / 174 * 360, about 357.9. Dividing by 173 would
    // reach 360, which is the same red as 0.
    EXPECT_NEAR(picked.GetHue(), 173.0 / 174.0 * 360.0, 1e-9);
    EXPECT_NEAR(picked.GetSaturation(), 0.0, 1e-9);
    EXPECT_NEAR(picked.GetLightness(), 0.3, 1e-9) << "the plane keeps the lightness";
    // Above the top and left of the plane.
    picked = SelectorColorFromPoint(kGeometry, 0, -40, -40, 0, base);
    EXPECT_NEAR(picked.GetHue(), 0.0, 1e-9);
    EXPECT_NEAR(picked.GetSaturation(), 1.0, 1e-9);
    // Hue down: the bottom row is the last but one.
    picked = SelectorColorFromPoint(kGeometry, 1, 5000, 5000, 0, base);
    EXPECT_LT(picked.GetHue(), 360.0);
    // With mode 1 saturation runs across instead and reaches 0 in the last plane column.
    EXPECT_NEAR(picked.GetSaturation(), 0.0, 1e-9);
}

TEST(ColorSelectorLogic, AStripDragKeepsHueAndSaturationAtTheEnds) {
    CColorHsl base;
    base.SetHls(200, 0.5, 0.75);
    // -10 and 400 clamp to rows 1 and 118. Black and white carry no hue in RGB, so the colour must
    // hold its own hue and saturation for a drag back to restore it.
    for (const int y : {-10, 1, 118, 400}) {
        CColorHsl picked = SelectorColorFromPoint(kGeometry, 0, 180, y, 1, base);
        EXPECT_NEAR(picked.GetHue(), 200.0, 1e-9) << y;
        EXPECT_NEAR(picked.GetSaturation(), 0.75, 1e-9) << y;
        EXPECT_NEAR(picked.GetLightness(), y <= 1 ? 1.0 : 0.0, 1e-9) << y;
    }
    CColorHsl middle = SelectorColorFromPoint(kGeometry, 0, 180, 1 + 117 / 2, -1, base);
    EXPECT_NEAR(middle.GetLightness(), 1.0 - 58.0 / 117.0, 1e-9);
}

TEST(ColorSelectorLogic, AGreyKeepsItsCrossHairAtTheRememberedHue) {
    CColorHsl grey;
    grey.SetHls(180, 0.5, 0.0);
    EXPECT_EQ(grey.GetColor() & 0xFFFFFF, RGB(128, 128, 128));
    int x = 0;
    int y = 0;
    SelectorCrossHair(200, 120, 24, 0, grey, &x, &y);
    // Hue 180 gives 173 * 180 / 359 = 86.7, rounded to 87, plus 1 for the frame: column 88.
    EXPECT_EQ(x, static_cast<int>(std::lround(173 * 180.0 / 359.0)) + 1);
    EXPECT_EQ(y, 116 + 1);
    // The same grey from RGB has no hue: the cross-hair goes to hue 0.
    SelectorCrossHair(200, 120, 24, 0, CColorHsl(RGB(128, 128, 128)), &x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(SelectorLightnessRow(120, 1.0), 0);
    EXPECT_EQ(SelectorLightnessRow(120, 0.0), 116);
}

TEST(ColorSelectorLogic, PlanePictureRunsHueAcrossAndSaturationDown) {
    CDib plane;
    ASSERT_TRUE(BuildSelectorPlane(plane, 0));
    EXPECT_EQ(plane.GetWidth(), 360);
    EXPECT_EQ(plane.GetHeight(), 256);
    // Pixels hold red in the high colour byte, unlike RGB(), which puts it in the lowest.
    EXPECT_EQ(plane.GetPixel(0, 0), 0xFFFF0000u);    // red, full saturation
    EXPECT_EQ(plane.GetPixel(120, 0), 0xFF00FF00u);  // green
    EXPECT_EQ(plane.GetPixel(240, 0), 0xFF0000FFu);  // blue
    EXPECT_EQ(plane.GetPixel(0, 255), 0xFF808080u);  // no saturation: grey at lightness 0.5
    ASSERT_TRUE(BuildSelectorPlane(plane, 1));
    EXPECT_EQ(plane.GetWidth(), 256);
    EXPECT_EQ(plane.GetHeight(), 360);
    // With the axes swapped, green moves from column 120 to row 120.
    EXPECT_EQ(plane.GetPixel(0, 120), 0xFF00FF00u);
}
