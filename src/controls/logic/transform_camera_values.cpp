/*
 * Converts the values of the transformation and camera pages between their stored form, slider
 * positions, text fields, labels and preset numbers. Each quantity has a fixed factor per form,
 * and the functions for opposite directions must use the same factor and sign. The Type...
 * functions judge a typed number against the current one and report what to apply, where the bar
 * goes and whether the field must be rewritten. Everything is computed from the arguments alone.
 */
#include "controls/logic/transform_camera_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/logic/number_text.h"
#include "controls/logic/page_values.h"

// `format` must contain exactly one conversion for a double. Output beyond 63 characters is cut
// off by snprintf.
std::string FormatFloat(double value, const char* format) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    std::string text = buffer;
    // A desktop locale may have put a decimal comma in.
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// ---- Transformation page ----

STransformKind TransformKindInfo(ETransformKind kind) {
    switch (kind) {
    case ETransformKind::Scale: return {1, 100, 1};
    case ETransformKind::Rotation: return {-180, 180, 1};
    case ETransformKind::Position: return {-2000, 2000, 4};
    }
    return {0, 0, 1};
}

// A position of 1.5 is bar 300 and field 75, so one field unit is four bar units. The limit of
// 2000 on the bar corresponds to a value of 10 and a field of 500.
int TransformBarFromValue(ETransformKind kind, double value) {
    switch (kind) {
    case ETransformKind::Scale: return RoundToIntClamped(value * 100.0);
    case ETransformKind::Rotation: return RoundToIntClamped(value);
    case ETransformKind::Position: return RoundToIntClamped(value * 200.0);
    }
    return 0;
}

double TransformValueFromBar(ETransformKind kind, int position) {
    switch (kind) {
    case ETransformKind::Scale: return position / 100.0;
    case ETransformKind::Rotation: return position;
    case ETransformKind::Position: return position / 200.0;
    }
    return 0.0;
}

double TransformFieldFromValue(ETransformKind kind, double value) {
    switch (kind) {
    // Rounding in thousandths before dividing shows a percentage with one decimal: 0.1234 becomes
    // 123 and then 12.3.
    case ETransformKind::Scale: return RoundToIntClamped(value * 1000.0) / 10.0;
    case ETransformKind::Rotation: return value;
    case ETransformKind::Position: return value * 50.0;
    }
    return 0.0;
}

bool SameTypedValue(double a, double b) {
    const double scale = std::max(std::fabs(a), std::fabs(b));
    // The tolerance is relative, 2^-23 of the larger magnitude, which is the precision of a float.
    // 100 and 100.00001 count as equal, 100 and 100.0001 do not; zero equals only zero.
    return std::fabs(a - b) <= scale * std::ldexp(1.0, -23);
}

STypedValue TypeScale(double typed, double lastAccepted) {
    STypedValue r;
    // An unchanged number returns before `apply` is set, so redisplaying a value does not count as
    // an edit.
    if (SameTypedValue(typed, lastAccepted)) return r;
    r.apply = true;
    r.value = typed;
    if (typed > 1000.0) {
        r.value = 1000.0;
        r.writeBack = true;
    } else if (typed < 0.1) {
        // Too small an entry, such as 0.05, falls back to the last accepted value and sets `empty`
        // but not `writeBack`. An entry of 1500 is instead limited to 1000 and written back.
        r.value = lastAccepted;
        r.empty = true;
    }
    r.bar = RoundToIntClamped(r.value);
    return r;
}

namespace {

STypedValue TypeLimited(double typed, double current, double limit) {
    STypedValue r;
    if (SameTypedValue(typed, current)) return r;
    r.apply = true;
    // `limit` must not be negative, or the bounds of std::clamp would be reversed. Typing 270 with
    // a limit of 180 yields 180, and the difference asks for the field to be rewritten.
    r.value = std::clamp(typed, -limit, limit);
    r.writeBack = r.value != typed;
    return r;
}

}  // namespace

STypedValue TypeRotation(double typed, double current) {
    STypedValue r = TypeLimited(typed, current, 180.0);
    r.bar = RoundToIntClamped(r.value);
    return r;
}

STypedValue TypePosition(double typed, double currentField, int limit) {
    STypedValue r = TypeLimited(typed, currentField, limit);
    // Rounding comes before the multiplication, so the bar lands on multiples of 4: a typed 10.3
    // gives 40, not 41.
    r.bar = 4 * RoundToIntClamped(r.value);
    return r;
}

// ---- Camera page ----

SCameraBar CameraBarRange(ECameraValue which) {
    switch (which) {
    case ECameraValue::HorizontalRotation:
    case ECameraValue::VerticalRotation: return {-180, 180};
    case ECameraValue::Zoom: return {0, 500};
    case ECameraValue::FocusBlur: return {0, 100};
    case ECameraValue::FocusShift: return {-100, 100};
    case ECameraValue::Perspective: return {10, 170};
    }
    return {0, 0};
}

// Vertical rotation and focus shift run against their bars, so both are negated here and again in
// CameraValueFromBar. Bar 50 of the focus shift is the value -1, which leads back to 50.
int CameraBarFromValue(ECameraValue which, double value) {
    switch (which) {
    case ECameraValue::HorizontalRotation: return TruncTolerant(value);
    case ECameraValue::VerticalRotation: return -TruncTolerant(value);
    case ECameraValue::Zoom: return RoundToIntClamped(value);
    case ECameraValue::FocusBlur: return TruncTolerant(value * 200.0);
    case ECameraValue::FocusShift: return TruncTolerant(-value * 50.0);
    case ECameraValue::Perspective: return TruncTolerant(value * 100.0);
    }
    return 0;
}

double CameraValueFromBar(ECameraValue which, int position) {
    switch (which) {
    case ECameraValue::HorizontalRotation:
    case ECameraValue::Zoom: return position;
    case ECameraValue::VerticalRotation: return -position;
    case ECameraValue::FocusBlur: return position / 200.0;
    case ECameraValue::FocusShift: return -position / 50.0;
    case ECameraValue::Perspective: return position / 100.0;
    }
    return 0.0;
}

std::string CameraLabel(ECameraValue which, double value, const std::string& degreeSign) {
    switch (which) {
    case ECameraValue::HorizontalRotation: return FormatFloat(value, "%.1f") + degreeSign;
    // Zero is handled apart because negating it gives -0.0, which would be printed with a minus
    // sign. The focus shift below needs the same.
    case ECameraValue::VerticalRotation: return FormatFloat(value == 0.0 ? 0.0 : -value, "%.1f") + degreeSign;
    case ECameraValue::Zoom: return std::to_string(RoundToIntClamped(value));
    // The label keeps decimals that the whole-numbered bar cannot show: 0.0625 is labelled 12.5.
    case ECameraValue::FocusBlur: return FormatFloat(value * 200.0, "%g");
    case ECameraValue::FocusShift: return FormatFloat(value == 0.0 ? 0.0 : -(value * 50.0), "%g");
    case ECameraValue::Perspective: return std::to_string(TruncTolerant(value * 100.0));
    }
    return std::string();
}

int CameraPresetFromValue(ECameraValue which, double value) {
    switch (which) {
    case ECameraValue::HorizontalRotation:
    // The offset of 360 turns angles from -180 to 180 into 180 to 540, so they are stored without
    // a sign. Unlike on the bar, the vertical angle is not negated. Fractions of a degree are
    // lost.
    case ECameraValue::VerticalRotation: return TruncTolerant(value) + 360;
    case ECameraValue::Zoom: return TruncTolerant(value);
    case ECameraValue::FocusBlur: return TruncTolerant(value * 200.0);
    case ECameraValue::FocusShift: return TruncTolerant(-value * 50.0);
    case ECameraValue::Perspective: return TruncTolerant(value * 100.0);
    }
    return 0;
}

// Must mirror CameraPresetFromValue: a stored 405 is 45 degrees again, and a focus shift of 1.5,
// stored as -75, comes back as 1.5.
double CameraValueFromPreset(ECameraValue which, int stored) {
    switch (which) {
    case ECameraValue::HorizontalRotation:
    case ECameraValue::VerticalRotation: return stored - 360;
    case ECameraValue::Zoom: return stored;
    case ECameraValue::FocusBlur: return stored / 200.0;
    case ECameraValue::FocusShift: return -stored / 50.0;
    case ECameraValue::Perspective: return stored / 100.0;
    }
    return 0.0;
}
