/*
 * Turns typed texts and spin steps into limited numbers for the Design page and the gradient
 * dialog, and converts stored values to shown ones and back. The typed functions return a
 * FieldEdit that tells the page what to apply and whether to replace the text, while the spin
 * functions return the new value directly. Nothing is remembered between calls, so the caller
 * passes in the current text, percent or position.
 */
#include "controls/logic/design_fields.h"

#include "controls/logic/number_text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <initializer_list>

namespace {

constexpr int kLineSpacingMax = 300;
constexpr int kSizeMin = 5;
constexpr int kSizeMax = 100;
constexpr int kOffsetMin = -100;
constexpr int kOffsetMax = 100;

// The casts matter because std::tolower is undefined for negative char values, which bytes above
// 127 can be.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// `format` with each "%s" replaced by the next of `values`, in order.
std::string FillStrings(const std::string& format, std::initializer_list<std::string> values) {
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Only the format is scanned, so a "%s" inside an inserted name stays as it is, as does
        // one left over when the values run out.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

FontBoxState FontBoxFor(const std::string& face, const std::vector<std::string>& listed,
                        const std::string& substitute, const std::string& substitutedText,
                        const std::string& missingText) {
    FontBoxState state;
    if (face.empty()) return state;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (SameName(listed[i], face)) {
            state.item = static_cast<int>(i);
            return state;
        }
    // A substitute equal to the face tells the user nothing, so it counts as having none.
    state.note = substitute.empty() || SameName(substitute, face) ? FillStrings(missingText, {face})
                                                                   : FillStrings(substitutedText, {face, substitute});
    return state;
}

FieldEdit LineSpacingTyped(const std::string& text, int previous) {
    FieldEdit edit;
    const int value = ReadIntText(text);
    edit.value = value;
    // This test precedes the limits, so text that reads as the held value neither rewrites the
    // field nor starts a delayed apply.
    if (value == previous) {
        edit.restartTimer = false;
        return edit;
    }
    if (value > kLineSpacingMax) {
        edit.value = kLineSpacingMax;
        edit.rewriteField = true;
        edit.fieldText = "300";
    } else if (value < 1) {
        edit.value = previous;
        // fieldText stays empty here, so the rewrite clears the field; one that is already empty
        // needs no rewrite.
        edit.rewriteField = !text.empty();
    }
    return edit;
}

int LineSpacingSpin(int percent, int step) {
    // The sum is made in 64 bits so that a large step cannot overflow before the clamp; 298 plus
    // one step is 303 and ends at 300.
    const long long v = static_cast<long long>(percent) + 5LL * step;
    return static_cast<int>(std::clamp<long long>(v, 0, kLineSpacingMax));
}

int LineSpacingPercent(double spacing) {
    const double v = spacing * 100.0 + 0.5;
    // Written as a negation so that NaN also gives 0. The INT_MAX test below keeps the conversion
    // to int in range.
    if (!(v > 0)) return 0;
    return v >= INT_MAX ? INT_MAX : static_cast<int>(v);
}

FieldEdit CharacterSizeTyped(const std::string& text) {
    FieldEdit edit;
    edit.value = ReadIntText(text);
    if (edit.value > kSizeMax) {
        edit.value = kSizeMax;
        edit.rewriteField = true;
        edit.fieldText = "100";
    } else if (edit.value < kSizeMin) {
        edit.value = kSizeMin;
    }
    return edit;
}

int CharacterSizeSpin(const std::string& field, int step) {
    // The spin starts from the text, not from the value applied for it: a field showing 3 goes to
    // 8, although 5 was applied.
    const long long v = static_cast<long long>(ReadIntText(field)) + 5LL * step;
    return static_cast<int>(std::clamp<long long>(v, kSizeMin, kSizeMax));
}

FieldEdit BaselineOffsetTyped(const std::string& text) {
    FieldEdit edit;
    edit.value = ReadIntText(text);
    if (edit.value > kOffsetMax) {
        edit.value = kOffsetMax;
        edit.rewriteField = true;
        edit.fieldText = "100";
    } else if (edit.value < kOffsetMin) {
        edit.value = kOffsetMin;
    }
    return edit;
}

int BaselineOffsetSpin(const std::string& field, int step) {
    const long long v = static_cast<long long>(ReadIntText(field)) + step;
    return static_cast<int>(std::clamp<long long>(v, kOffsetMin, kOffsetMax));
}

const GradientValueRange& GradientValueInfo(int value) {
    // The rows follow the order of the GradientValue enum and must change together with it.
    static const GradientValueRange kRanges[kGradValueCount] = {
        {-180, 180, 15, "0"}, {5, 200, 10, "100"}, {2, 256, 5, "256"}, {0, 100, 5, "0"}, {0, 100, 5, "0"}};
    return kRanges[std::clamp(value, 0, kGradValueCount - 1)];
}

int PageStepLeft(int position, int step) {
    if (step <= 0) return position;
    // From 37 with step 15, 22 / 15 rounds up to 2 and gives 30; from 30 it gives 15. Working in
    // double with ceil keeps this right below zero, where integer division would truncate: -20
    // goes to -30. Limiting to the value's range is left to the caller.
    return static_cast<int>(std::ceil(static_cast<double>(position - step) / step)) * step;
}

int PageStepRight(int position, int step) {
    if (step <= 0) return position;
    // The mirror of PageStepLeft: 37 goes to 45, and 45 goes on to 60.
    return static_cast<int>(std::floor(static_cast<double>(position + step) / step)) * step;
}

int ScrollPositionFor(double value, const GradientValueRange& range) {
    // NaN would pass through the clamp and has no valid int conversion, so it counts as 0, which
    // the scale's range raises to 5.
    if (std::isnan(value)) return std::clamp(0, range.min, range.max);
    // The clamp runs on doubles before the cast, so a huge typed value ends at the range's limit
    // instead of overflowing int.
    const double r = std::clamp(std::round(value), static_cast<double>(range.min), static_cast<double>(range.max));
    return static_cast<int>(r);
}

int ColorsFieldToText(int field) { return field == 256 ? 0 : field; }
// The inverse of ColorsFieldToText; both must swap the same pair, or a count would change when
// stored and read back.
int ColorsTextToField(int stored) { return stored == 0 ? 256 : stored; }

// A position of 0.3337 becomes 333.7, rounds to 334 and shows as 33.4.
double StopLocationPercent(double position) { return std::round(position * 1000.0) / 10.0; }

double StopPositionFromPercent(double percent) {
    // Comparisons with NaN are false, so the clamp would let it through as a position. Other input
    // is limited: 150 gives 1.0.
    if (std::isnan(percent)) return 0.0;
    return std::clamp(percent / 100.0, 0.0, 1.0);
}
