/*
 * Maps between points of the colour field and HSL colours, in both directions, and paints the
 * plane picture. SelectorGeometryFor supplies the edges that SelectorPartAt and
 * SelectorColorFromPoint test against, while SelectorCrossHair and SelectorLightnessRow rebuild
 * the same edges from the client size. A change to the margins must therefore be made in all of
 * these places.
 */
#include "controls/logic/color_selector_logic.h"

#include <algorithm>
#include <cmath>

#include "imaging/dib.h"

// The right and bottom edges are exclusive for hit testing. A 200 x 100 client with a strip of 20
// gives right 199, bottom 98 and planeRight 179.
SelectorGeometry SelectorGeometryFor(int width, int height, int stripWidth) {
    SelectorGeometry g;
    g.left = 1;
    g.top = 1;
    g.right = width - 1;
    g.bottom = height - 2;
    g.stripWidth = stripWidth;
    g.planeRight = g.right - stripWidth;
    return g;
}

void SelectorPlaneSize(int orientation, int* width, int* height) {
    *width = orientation == 0 ? 360 : 256;
    *height = orientation == 0 ? 256 : 360;
}

bool BuildSelectorPlane(CDib& plane, int orientation) {
    int w = 0;
    int h = 0;
    SelectorPlaneSize(orientation, &w, &h);
    if (!plane.Create(w, h, true)) return false;
    const int hueExtent = orientation == 0 ? w : h;
    const int satExtent = orientation == 0 ? h : w;
    CColorHsl colour;
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = plane.GetRow(y);
        for (int x = 0; x < w; ++x) {
            const int along = orientation == 0 ? x : y;
            const int across = orientation == 0 ? y : x;
            // Hue divides by the full extent, so the last of 360 columns is 359 degrees and does
            // not repeat the red of 0. Saturation divides by the extent less 1, so the far edge
            // reaches exactly 0.
            colour.SetHls(along * 360.0 / hueExtent, 0.5, 1.0 - static_cast<double>(across) / (satExtent - 1));
            row[x] = 0xFF000000u | (static_cast<std::uint32_t>(colour.GetRed()) << 16) |
                     (static_cast<std::uint32_t>(colour.GetGreen()) << 8) |
                     static_cast<std::uint32_t>(colour.GetBlue());
        }
    }
    return true;
}

CColorHsl SelectorColorFromPoint(const SelectorGeometry& g, int orientation, int x, int y, int part,
                                 const CColorHsl& base) {
    CColorHsl colour = base;
    if (y < g.top) y = g.top;
    // At least 1, because both branches below divide by it even when the client area has no
    // height.
    const double down = std::max(1, g.bottom - g.top);
    if (part == 1 || (part == -1 && x >= g.planeRight)) {
        const double lightness = 1.0 - (std::min(y, g.bottom) - g.top) / down;
        const double hue = colour.GetHue();
        const double saturation = colour.GetSaturation();
        colour.SetHls(hue, lightness, saturation);
        return colour;
    }
    // The hue axis stops one pixel before its end, which keeps the hue below 360 instead of
    // wrapping to red; the saturation axis includes its end so that 0 can be picked. The std::max
    // calls keep the clamp bounds in order when the plane has no room.
    if (orientation == 0) {
        x = std::clamp(x, g.left, std::max(g.left, g.planeRight - 1));
        y = std::clamp(y, g.top, g.bottom);
    } else {
        x = std::clamp(x, g.left, std::max(g.left, g.planeRight));
        y = std::clamp(y, g.top, std::max(g.top, g.bottom - 1));
    }
    const double fx = (x - g.left) / static_cast<double>(std::max(1, g.planeRight - g.left));
    const double fy = (y - g.top) / down;
    double lightness = colour.GetLightness();
    // At lightness 0 or 1 every hue looks black or white, so a pick in the plane would show no
    // change.
    if (lightness < 0.000001 || lightness > 0.999999) lightness = 0.5;
    if (orientation == 0)
        colour.SetHls(fx * 360.0, lightness, 1.0 - fy);
    else
        colour.SetHls(fy * 360.0, lightness, 1.0 - fx);
    return colour;
}

int SelectorPartAt(const SelectorGeometry& g, int x, int y) {
    if (y < g.top || y >= g.bottom) return -1;
    // The plane's outermost pixels on each side match neither test and give -1.
    if (x > g.left && x < g.planeRight - 1 && y > g.top && y < g.bottom - 1) return 0;
    if (x >= g.planeRight && x < g.right) return 1;
    return -1;
}

void SelectorCrossHair(int width, int height, int stripWidth, int orientation, CColorHsl colour, int* x,
                       int* y) {
    // These are offsets of the last plane column and row, not counts. Width 200 with a strip of 20
    // gives 177, so hue 359 lands on x = 178, the column just before the strip.
    const int planeWidth = width - stripWidth - 3;
    const int planeHeight = (height - 3) - 1;
    const double hue = colour.GetHue();
    const double saturation = colour.GetSaturation();
    if (orientation == 0) {
        *x = static_cast<int>(std::lround(planeWidth * hue / 359.0)) + 1;
        *y = static_cast<int>(std::lround(planeHeight * (1.0 - saturation))) + 1;
    } else {
        *y = static_cast<int>(std::lround(planeHeight * hue / 359.0)) + 1;
        *x = static_cast<int>(std::lround(planeWidth * (1.0 - saturation))) + 1;
    }
}

int SelectorLightnessRow(int height, double lightness) {
    // With height 100 there are 97 rows: lightness 1 gives 0, 0.5 gives 48 and 0 gives 96. The top
    // margin of 1 is not added here, unlike in SelectorCrossHair.
    const int rows = height - 3;
    return static_cast<int>(std::lround((1.0 - lightness) * (rows - 1)));
}
