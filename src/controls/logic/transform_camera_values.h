// The arithmetic of the Transformation and Camera pages: how a scene value becomes a scroll-bar position
// and a field or label text and back, how a typed number is limited, and how a preset stores the camera.
// Toolkit-free, so the pages and their headless tests share it.
#pragma once

#include <string>

// printf-style formatting of one double, always with a decimal point whatever the process locale.
std::string FormatFloat(double value, const char* format);

// ---- Transformation page ----
enum class ETransformKind { Scale, Rotation, Position };

struct STransformKind {
    int barMin;
    int barMax;
    int lineStep;  // the page step is five line steps
};
STransformKind TransformKindInfo(ETransformKind kind);

// Scale: nearest(factor x 100); rotation: nearest(degrees); position: nearest(position x 200).
int TransformBarFromValue(ETransformKind kind, double value);
// position / 100, the position in degrees, position / 200.
double TransformValueFromBar(ETransformKind kind, int position);
// What the field shows: nearest(factor x 1000) / 10 (percent, one decimal), degrees, position x 50.
double TransformFieldFromValue(ETransformKind kind, double value);

// What a keystroke in a value field leads to.
struct STypedValue {
    bool apply = false;     // false: the text equals the current value, nothing happens
    double value = 0.0;     // the field value after the limits
    int bar = 0;            // where the bar goes (the bar clamps it to its range)
    bool writeBack = false; // the field gets `value` with "%g"
    bool empty = false;     // the field is emptied (a scale below 0.1)
};
// A scale field: `typed` and `lastAccepted` in percent. Above 1000 the field shows "1000"; below 0.1 it is
// emptied and `value` is the previous accepted one.
STypedValue TypeScale(double typed, double lastAccepted);
// A rotation field against the current rotation in degrees; limited to -180..180.
STypedValue TypeRotation(double typed, double current);
// A position field against the field form of the current position (50 x position); limited to
// -limit..limit, and the bar goes to 4 x nearest(value).
STypedValue TypePosition(double typed, double currentField, int limit);

// Whether two typed numbers count as equal: relative difference at most 2^-23.
bool SameTypedValue(double a, double b);

// ---- Camera page ----
enum class ECameraValue { HorizontalRotation, VerticalRotation, Zoom, FocusBlur, FocusShift, Perspective };

struct SCameraBar {
    int barMin;
    int barMax;
};
SCameraBar CameraBarRange(ECameraValue which);
// The bar position of a scene value: trunc(rotation about axis 1), -trunc(rotation about axis 0),
// nearest(zoom), trunc(blur x 200), trunc(-shift x 50), trunc(perspective x 100).
int CameraBarFromValue(ECameraValue which, double value);
// The scene value of a bar position (the inverse of the above).
double CameraValueFromBar(ECameraValue which, int position);
// The label text on refresh; `degreeSign` follows the rotations.
std::string CameraLabel(ECameraValue which, double value, const std::string& degreeSign);

// Preset encodings of the camera (all integers): the rotations are stored 360 higher.
int CameraPresetFromValue(ECameraValue which, double value);
double CameraValueFromPreset(ECameraValue which, int stored);
