// The number rules of the Design page's text fields and of the gradient dialog's value fields: ranges,
// spin steps, the limits applied while the user types, and the rounding between stored values and the
// numbers shown. Toolkit-free, so the windows only move texts and call these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

// ---- Design page ------------------------------------------------------------------------------------

// What typing into a number field of the Design page leads to.
struct FieldEdit {
    int value = 0;            // the value the page applies
    bool rewriteField = false;  // the field must show `fieldText` instead of what was typed
    std::string fieldText;
    bool restartTimer = true;  // the delayed apply is (re)started
};

// Line spacing in percent, 0..300 (the spin moves by 5). `previous` is the percent the page holds.
// Typing the value already held changes nothing; above 300 the field becomes "300"; below 1 the field is
// emptied and the percent keeps its previous value (the emptied field later applies 0).
FieldEdit LineSpacingTyped(const std::string& text, int previous);
int LineSpacingSpin(int percent, int step);
// The percent shown for a stored spacing factor: spacing x 100 + 0.5, truncated.
int LineSpacingPercent(double spacing);

// Character size (tenths of a point in the editor's twips / 10), 5..100, spin by 5. Above 100 the field
// becomes "100"; below 5 the value is raised to 5 and the field keeps what was typed.
FieldEdit CharacterSizeTyped(const std::string& text);
int CharacterSizeSpin(const std::string& field, int step);
// Baseline offset, -100..100, spin by 1; above 100 the field becomes "100", below -100 only the value is
// raised.
FieldEdit BaselineOffsetTyped(const std::string& text);
int BaselineOffsetSpin(const std::string& field, int step);

// What the font box shows for the face of the editor's selection.
struct FontBoxState {
    int item = -1;     // the listed face to select; -1 selects none
    std::string note;  // with no item: what the box says instead (empty: nothing)
};
// `face` is the selection's face, empty when the selection spans several faces (the box then names
// none). A face found among `listed` (ignoring case) is selected. Any other is named all the same, with
// the installed face that draws it in its place: `substitutedText` receives both names for its two "%s"
// ("%s (drawn in %s)"); `missingText` receives the face alone when nothing draws it (no substitute, or
// the substitute is the face itself).
FontBoxState FontBoxFor(const std::string& face, const std::vector<std::string>& listed,
                        const std::string& substitute, const std::string& substitutedText,
                        const std::string& missingText);

// ---- Gradient dialog --------------------------------------------------------------------------------

// One value of the gradient dialog: range of the spin and scroll bar, page step, default text.
struct GradientValueRange {
    int min;
    int max;
    int page;
    const char* defaultText;
};
enum GradientValue { kGradAngle, kGradScale, kGradColors, kGradHueNoise, kGradLightNoise, kGradValueCount };
const GradientValueRange& GradientValueInfo(int value);

// The scroll bar's page steps: to the next multiple of `step` below (left) or above (right) the position.
int PageStepLeft(int position, int step);
int PageStepRight(int position, int step);
// The scroll position for a typed value: the nearest integer, clamped to the range.
int ScrollPositionFor(double value, const GradientValueRange& range);

// Colour count: 256 stands for "unlimited", which gradient texts store as 0.
int ColorsFieldToText(int field);
int ColorsTextToField(int stored);

// A stop's position (0..1) as the percent shown, one decimal: round(position x 1000) / 10.
double StopLocationPercent(double position);
// A typed percent as a stop position: percent / 100 clamped to 0..1.
double StopPositionFromPercent(double percent);

// Colours between the buttons (COLORREF, 0x00BBGGRR) and the scene (0xAARRGGBB, made opaque).
inline std::uint32_t ArgbFromColorRef(COLORREF c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF ColorRefFromArgb(std::uint32_t argb) {
    return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}
