/*
 * Holds one colour in two forms, packed RGB and hue, saturation and lightness, and converts only
 * when the stale form is needed. Setting one form marks it valid and the other stale; the getters
 * call UpdateRgb or UpdateHsl first, which is why they are not const. Each update reads the other
 * form without checking it, so one of the two must be valid at any time. Hue is in degrees,
 * saturation and lightness run from 0 to 1.
 */
#include "imaging/color_hsl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Half away from zero.
int RoundByte(double v) {
    return static_cast<int>(std::round(v));
}

// One colour component for the hue h: it climbs from m1 to m2 over the first 60 degrees, holds
// until 180, falls back by 240 and stays at m1. With m1 = 0 and m2 = 1, h = 30 gives 0.5. Callers
// shift the hue by at most 120 degrees, so one turn of correction is enough.
double Channel(double m1, double m2, double h) {
    if (h >= 360.0)
        h -= 360.0;
    else if (h < 0.0)
        h += 360.0;
    double v;
    if (h < 60.0)
        v = m1 + (m2 - m1) * h / 60.0;
    else if (h < 180.0)
        v = m2;
    else if (h < 240.0)
        v = m1 + (m2 - m1) * (240.0 - h) / 60.0;
    else
        v = m1;
    return v;
}

}  // namespace

double CColorHsl::WrapHue(double hue) {
    if (hue < 0.0) hue += 360.0;
    // Must follow the addition: a tiny negative hue plus 360 can round to exactly 360, which
    // becomes 0 here.
    if (hue >= 360.0) hue -= 360.0;
    if (hue < 0.0) hue = 0.0;
    return hue;
}

COLORREF CColorHsl::GetColor() {
    UpdateRgb();
    return m_colour;
}
int CColorHsl::GetRed() {
    UpdateRgb();
    return GetRValue(m_colour);
}
int CColorHsl::GetGreen() {
    UpdateRgb();
    return GetGValue(m_colour);
}
int CColorHsl::GetBlue() {
    UpdateRgb();
    return GetBValue(m_colour);
}
double CColorHsl::GetHue() {
    UpdateHsl();
    return m_hue;
}
double CColorHsl::GetSaturation() {
    UpdateHsl();
    return m_saturation;
}
double CColorHsl::GetLightness() {
    UpdateHsl();
    return m_lightness;
}

int CColorHsl::GetLuminance() {
    UpdateRgb();
    // The weights add up to 1, so white gives 255; pure green gives 182.
    return RoundByte(0.2126 * GetRValue(m_colour) + 0.7152 * GetGValue(m_colour) +
                     0.0722 * GetBValue(m_colour));
}

std::string CColorHsl::ToHexString() {
    UpdateRgb();
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(m_colour), GetGValue(m_colour),
                  GetBValue(m_colour));
    return buf;
}

void CColorHsl::SetColor(COLORREF colour) {
    m_colour = colour;
    m_rgbValid = true;
    m_hslValid = false;
}

void CColorHsl::SetRgb(int red, int green, int blue) {
    // The top byte of the colour is kept. Values are clamped before the cast because a BYTE would
    // turn 256 into 0.
    m_colour = (m_colour & 0xFF000000u) |
               RGB(static_cast<BYTE>(std::clamp(red, 0, 255)), static_cast<BYTE>(std::clamp(green, 0, 255)),
                   static_cast<BYTE>(std::clamp(blue, 0, 255)));
    m_rgbValid = true;
    m_hslValid = false;
}

void CColorHsl::SetHls(double hue, double lightness, double saturation) {
    m_hue = WrapHue(hue);
    m_lightness = std::clamp(lightness, 0.0, 1.0);
    m_saturation = std::clamp(saturation, 0.0, 1.0);
    m_hslValid = true;
    m_rgbValid = false;
}

void CColorHsl::SetHue(double hue) {
    // Brings the other two components up to date before RGB is marked stale; otherwise a colour
    // set as RGB would lose them. The next two setters depend on the same order.
    UpdateHsl();
    m_hue = WrapHue(hue);
    m_rgbValid = false;
}

void CColorHsl::SetSaturation(double saturation) {
    UpdateHsl();
    m_saturation = std::clamp(saturation, 0.0, 1.0);
    m_rgbValid = false;
}

void CColorHsl::SetLightness(double lightness) {
    UpdateHsl();
    m_lightness = std::clamp(lightness, 0.0, 1.0);
    m_rgbValid = false;
}

void CColorHsl::UpdateHsl() {
    if (m_hslValid) return;
    const int R = GetRValue(m_colour), G = GetGValue(m_colour), B = GetBValue(m_colour);
    const int mx = std::max({R, G, B}), mn = std::min({R, G, B});
    m_lightness = (mx + mn) / 510.0;
    if (mx == mn) {
        // A grey has no hue, and d would be 0 as a divisor below. Raising the saturation of such a
        // grey afterwards therefore gives a red.
        m_hue = 0.0;
        m_saturation = 0.0;
    } else {
        const double d = mx - mn;
        // The spread divided by the largest one possible at this lightness: for 255, 128, 128 the
        // sum is 383, so 127 / (510 - 383) = 1.
        m_saturation = m_lightness <= 0.5 ? d / (mx + mn) : d / (510.0 - (mx + mn));
        const double r = (mx - R) / d, g = (mx - G) / d, b = (mx - B) / d;
        // The offsets 6, 2 and 4 place red, green and blue 120 degrees apart, with 6 in place of 0
        // to keep red's result positive. For 255, 128, 0 the red case gives (6 + 1 - 0.498) * 60,
        // about 390, which the wrap below turns into 30.
        double h = 0.0;
        // Later cases override earlier ones: on ties blue wins over green and green over red.
        if (R == mx) h = (6.0 + b - g) * 60.0;
        if (G == mx) h = (2.0 + r - b) * 60.0;
        if (B == mx) h = (4.0 + g - r) * 60.0;
        if (h >= 360.0) h -= 360.0;
        m_hue = h;
    }
    m_hslValid = true;
}

void CColorHsl::UpdateRgb() {
    if (m_rgbValid) return;
    int r, g, b;
    if (m_saturation == 0.0) {
        r = g = b = RoundByte(m_lightness * 255.0);
    } else {
        const double L = m_lightness, S = m_saturation;
        // m2 is the highest component and m1 the lowest, with the lightness midway: L = 0.5 and S
        // = 1 give 1 and 0.
        const double m2 = L <= 0.5 ? L * (1.0 + S) : L + S - L * S;
        const double m1 = 2.0 * L - m2;
        // The three components read the same curve 120 degrees apart. At hue 0, red reads it at
        // 120 and gets m2, while green at 0 and blue at 240 get m1.
        r = RoundByte(Channel(m1, m2, m_hue + 120.0) * 255.0);
        g = RoundByte(Channel(m1, m2, m_hue) * 255.0);
        b = RoundByte(Channel(m1, m2, m_hue - 120.0) * 255.0);
    }
    m_colour = (m_colour & 0xFF000000u) |
               RGB(static_cast<BYTE>(std::clamp(r, 0, 255)), static_cast<BYTE>(std::clamp(g, 0, 255)),
                   static_cast<BYTE>(std::clamp(b, 0, 255)));
    m_rgbValid = true;
}
