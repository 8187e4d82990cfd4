// The gradient text: how every colour gradient is kept as a string in projects, presets and settings.
// "<GRADIENT_0,n" then ",RRGGBB,percent" per stop, then up to five optional values (angle, scale,
// hue noise, lightness noise, colour count), then ">". Numbers in the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GradientStop {
    std::uint32_t colour = 0xFF000000;  // 0xAARRGGBB; stops read from text are opaque
    double position = 0.0;              // 0..1
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// Values marked absent are left out: angle <= -99999998 (pass -99999999), the others below 0 (pass -1).
std::string WriteGradientString(const std::vector<GradientStop>& stops, double angle = -99999999.0,
                                double scale = -1.0, double hueNoise = -1.0, double lightnessNoise = -1.0,
                                int colors = -1);

// Reads a gradient text. Not a gradient text: nothing changes. Each output pointer may be null (that
// field is not read). Missing optional values give angle 0, scale 100, noises 0, colours 0. A negative
// or absurd stop count reads no more stops than the text holds.
void ParseGradientString(const std::string& text, std::vector<GradientStop>& stops, double* angle = nullptr,
                         double* scale = nullptr, double* hueNoise = nullptr,
                         double* lightnessNoise = nullptr, int* colors = nullptr);

// Whether a gradient text holds what it claims, as the writer produces it: a stop count of at least one,
// that many stops each of six hexadecimal digits and a number, and numbers (or nothing) in the
// optional fields that follow. The parser above reads anything; callers that must not draw a
// gradient other than the one asked for check here first.
bool IsWellFormedGradientString(const std::string& text);

// Longer than 10 characters, begins "<GRADIENT_" (case-sensitive), holds a ">" after its first character.
bool IsGradientString(const std::string& text);
