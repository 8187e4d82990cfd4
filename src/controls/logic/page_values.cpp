/*
 * Turns scroll actions into positions and converts positions to values and back, with one shared
 * clamp for double-to-int results; RequestedScrollPos and PosFromValue may leave the bar's range,
 * which ClampScrollPos then enforces.
 */
#include "controls/logic/page_values.h"

#include <cmath>
#include <limits>

namespace {

// A hundredth of a position is far below any step of the pages' bars and far above the error of a
// float product.
constexpr double kTolerance = 1e-4;

// NaN and the limits are tested before the cast, because casting a double outside the range of int
// is undefined.
int ClampToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

int ClampScrollPos(int pos, int min, int max) {
    // An inverted range collapses to its minimum: min 3 and max 0 give 3 for every position.
    if (max < min) max = min;
    return pos < min ? min : pos > max ? max : pos;
}

int RequestedScrollPos(ScrollCode code, int oldPos, int thumbPos, int min, int max, SScrollSteps steps) {
    switch (code) {
        case ScrollCode::LineLeft: return oldPos - steps.line;
        case ScrollCode::LineRight: return oldPos + steps.line;
        case ScrollCode::PageLeft: return oldPos - steps.page;
        case ScrollCode::PageRight: return oldPos + steps.page;
        case ScrollCode::Left: return min;
        case ScrollCode::Right: return max;
        case ScrollCode::ThumbTrack:
        case ScrollCode::ThumbPosition: return thumbPos;
        case ScrollCode::EndScroll: break;
    }
    return oldPos;
}

int TruncTolerant(double value) {
    if (std::isnan(value)) return 0;
    const double near = std::round(value);
    // 28.99999 lies within the tolerance of 29 and gives 29, while 28.9 is truncated to 28.
    if (std::fabs(value - near) <= kTolerance) return ClampToInt(near);
    return ClampToInt(std::trunc(value));
}

int NearestInt(double value) {
    return ClampToInt(std::round(value));  // std::round rounds halves away from zero
}

double SBarScale::ValueFromPos(int pos) const {
    return (offset + sign * static_cast<double>(pos)) / divisor;
}

int SBarScale::PosFromValue(double value) const {
    const double scaled = value * divisor;
    const int r = nearest ? NearestInt(scaled) : TruncTolerant(scaled);
    // Undoes ValueFromPos for a sign of 1 or -1: with offset 10, sign -1 and divisor 100, position
    // 4 gives 0.06, and 0.06 gives 4 again.
    return sign * (r - offset);
}

bool IsValidPresetName(const std::string& name) {
    bool visible = false;
    // As unsigned values, UTF-8 bytes above 0x7F cannot turn negative and be refused as control
    // characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
        if (c != ' ') visible = true;
    }
    return visible && name.find("..") == std::string::npos;
}
