// The arithmetic of the Project page's sizes and model parameters: bar ranges and positions per size unit,
// the limits of typed sizes and parameters, the stored form of a parameter, and the sizes that fit the
// proportions of the images on an object's sides. Toolkit-free (plain numbers in, plain numbers out).
#pragma once

#include <array>

// Size units as the catalogue numbers them.
inline constexpr int kSizeUnitPercent = 0;
inline constexpr int kSizeUnitMillimetre = 1;
inline constexpr int kSizeUnitInch = 2;

// Scroll positions of sizes are value x step: inches move in tenths.
int SizeStep(int unit);
// The bar range of a size: 1 .. ceil(reference x step).
int SizeBarMax(double unitReference, int unit);
int SizeBarPosition(double value, int unit);
// Values rounded to two decimals, as the fields show them.
double RoundTwoDecimals(double value);
// Cut (not rounded) to two decimals.
double CutTwoDecimals(double value);

// A typed width, height or depth: above 100 x reference it becomes that limit (and the field shows it);
// below 0.01 (an empty field too) the old value stays and the field is emptied.
struct STypedSize {
    bool changed = false;  // false: the number equals the stored one
    double stored = 0.0;
    bool showLimit = false;
    bool empty = false;
};
STypedSize TypeSize(double typed, double old, double unitReference);

// Parameter kinds: 0 a length relative to the size (stored as a fraction of the unit reference, min and
// max in percent), 1 a percentage (stored as value / 100), anything else an absolute number.
struct SParamRow {
    int barMin = 0;
    int barMax = 0;
    int barPos = 0;
    double shown = 0.0;  // the field's number, two decimals
};
// The row of parameter value `stored` of kind `kind` with min and max, for a size of `unit` whose unit
// reference is `unitReference`.
SParamRow ParamRowFromStored(int kind, double minimum, double maximum, double stored, int unit,
                             double unitReference);
// A typed parameter limited to its range: kind 0 against the largest dimension of the size, others
// against min and max; rounded to two decimals.
double LimitTypedParam(int kind, double minimum, double maximum, double typed, double largestDimension);
// The stored value of a typed parameter field.
double ParamStoredFromField(int kind, double field, double unitReference);
// The stored value of a bar position (or, with a percentage of the bar's range, of that).
double ParamStoredFromBar(int kind, double minimum, double maximum, double position, int unit,
                          double unitReference);

// Fit Sizes to Side Images. Sides: 0 width x height, 1 width x depth, 2 and 3 depth x height.
struct SFitInput {
    std::array<double, 3> factors{1.0, 1.0, 1.0};      // the first standard size's normalised factors
    std::array<double, 3> multipliers{1.0, 1.0, 1.0};  // the variation's fit multipliers
    double largest = 100.0;                              // 100 for percent, else the largest of x, y, z
    std::array<double, 3> current{0.0, 0.0, 0.0};        // X, Y, Z as the fields show them
    // Per side 0..3: whether it counts (an image of non-zero width on a side that takes one), its size.
    std::array<bool, 4> counts{false, false, false, false};
    std::array<double, 4> imageWidth{0, 0, 0, 0};
    std::array<double, 4> imageHeight{0, 0, 0, 0};
    // Whether sides 2, 3 and 4 take a user image at all.
    bool depthSidesTakeImages = false;
};
std::array<double, 3> FitSizesToImages(const SFitInput& in);
