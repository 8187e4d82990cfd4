// CColorHsl: one colour held both as RGB bytes (a COLORREF) and as hue, saturation and lightness.
// Each form has a valid flag; a setter of one form marks the other stale and a getter refreshes its
// form first. The whole value is copied as one record.
#pragma once

#include <string>

#include "platform/win_types.h"

class CColorHsl {
public:
    explicit CColorHsl(COLORREF colour = 0) : m_colour(colour) {}

    COLORREF GetColor();
    int GetRed();
    int GetGreen();
    int GetBlue();
    double GetHue();            // degrees
    double GetSaturation();     // 0..1
    double GetLightness();      // 0..1
    int GetLuminance();         // round(0.2126 R + 0.7152 G + 0.0722 B)
    std::string ToHexString();  // "RRGGBB"

    void SetColor(COLORREF colour);
    void SetRgb(int red, int green, int blue);  // each clamped 0..255
    // Note the order: hue, lightness, saturation. Hue wrapped once, the others clamped 0..1.
    void SetHls(double hue, double lightness, double saturation);
    void SetHue(double hue);
    void SetSaturation(double saturation);
    void SetLightness(double lightness);

    void UpdateHsl();
    void UpdateRgb();

    bool IsRgbValid() const { return m_rgbValid; }
    bool IsHslValid() const { return m_hslValid; }

private:
    static double WrapHue(double hue);

    COLORREF m_colour = 0;  // byte 0 red, 1 green, 2 blue, 3 kept as given
    double m_hue = 0.0;
    double m_saturation = 0.0;
    double m_lightness = 0.0;
    bool m_rgbValid = true;
    bool m_hslValid = false;
};
