/*
 * Converts sizes and parameters between stored value, field number and scroll position, and limits
 * what is typed. ParamRowFromStored goes from the stored value to what the row shows, while
 * ParamStoredFromField and ParamStoredFromBar go back, so their scale factors must stay inverse to
 * each other. SizeStep supplies the steps per unit wherever a unit-dependent bar is involved.
 * FitSizesToImages stands apart: it derives three sizes from image proportions, then ties axes
 * together by ratio.
 */
#include "controls/logic/project_size_logic.h"

#include <algorithm>
#include <cmath>

#include "controls/logic/number_text.h"
#include "controls/logic/page_values.h"
#include "controls/logic/transform_camera_values.h"

int SizeStep(int unit) {
    return unit == kSizeUnitInch ? 10 : 1;
}

int SizeBarMax(double unitReference, int unit) {
    // The tiny subtraction keeps a product that float noise pushed just above a whole number from
    // gaining a step; 70.5 still becomes 71.
    return std::max(1, static_cast<int>(std::ceil(unitReference * SizeStep(unit) - 1e-9)));
}

int SizeBarPosition(double value, int unit) {
    return RoundToIntClamped(value * SizeStep(unit));
}

double RoundTwoDecimals(double value) {
    return std::round(value * 100.0) / 100.0;
}

double CutTwoDecimals(double value) {
    // A product such as 0.29 x 100 must not lose its last hundredth to float noise.
    return TruncTolerant(value * 100.0) / 100.0;
}

STypedSize TypeSize(double typed, double old, double unitReference) {
    STypedSize r;
    r.stored = typed;
    // Tested first, so retyping the stored number is neither limited nor emptied.
    if (SameTypedValue(typed, old)) return r;
    r.changed = true;
    // With a reference of 2.5 the limit is 250, so a typed 300 is stored as 250.
    const double limit = 100.0 * unitReference;
    if (typed > limit) {
        r.stored = limit;
        r.showLimit = true;
    } else if (typed < 0.01) {
        r.stored = old;
        r.empty = true;
    }
    return r;
}

SParamRow ParamRowFromStored(int kind, double minimum, double maximum, double stored, int unit,
                             double unitReference) {
    SParamRow row;
    const int step = SizeStep(unit);
    if (kind == 0) {
        // For 5 inches s is 5 * 10 / 100 = 0.5, so a range of 10..200 percent gives a bar of
        // 5..100.
        const double s = unitReference * step / 100.0;
        row.barMin = RoundToIntClamped(minimum * s);
        row.barMax = RoundToIntClamped(maximum * s);
        row.shown = RoundTwoDecimals(stored * unitReference);
        // Taken from the rounded number so that bar and field agree: stored 0.3 at 5 inches shows
        // 1.5 and sits at 15.
        row.barPos = RoundToIntClamped(row.shown * step);
    } else {
        row.barMin = RoundToIntClamped(minimum);
        row.barMax = RoundToIntClamped(maximum);
        row.shown = RoundTwoDecimals(kind == 1 ? stored * 100.0 : stored);
        row.barPos = RoundToIntClamped(row.shown);
    }
    return row;
}

double LimitTypedParam(int kind, double minimum, double maximum, double typed, double largestDimension) {
    double lo = minimum, hi = maximum;
    if (kind == 0) {
        lo = minimum * largestDimension / 100.0;
        hi = maximum * largestDimension / 100.0;
    }
    // std::clamp needs its bounds in order; a reversed pair would be undefined behaviour.
    return RoundTwoDecimals(std::clamp(typed, std::min(lo, hi), std::max(lo, hi)));
}

double ParamStoredFromField(int kind, double field, double unitReference) {
    if (kind == 0) return unitReference != 0.0 ? field / unitReference : 0.0;
    if (kind == 1) return field / 100.0;
    return field;
}

double ParamStoredFromBar(int kind, double minimum, double maximum, double position, int unit,
                          double unitReference) {
    const double lo = std::min(minimum, maximum), hi = std::max(minimum, maximum);
    if (kind == 1) return std::clamp(position, lo, hi) / 100.0;
    if (kind != 0) return std::clamp(position, lo, hi);
    const double divisor = SizeStep(unit) * unitReference;
    const double value = divisor != 0.0 ? position / divisor : 0.0;
    // Position 15 at 5 inches is 15 / 50 = 0.3, inside the 0.1..2.0 that a 10..200 percent range
    // allows.
    return std::clamp(value, lo / 100.0, hi / 100.0);
}

std::array<double, 3> FitSizesToImages(const SFitInput& in) {
    double X = in.current[0], Y = in.current[1], Z = in.current[2];
    const double G = in.largest;
    double f[3];
    // A negative multiplier is a code for a linked axis, applied near the end, so it counts as 1
    // while fitting.
    for (int i = 0; i < 3; ++i) f[i] = in.multipliers[i] < 0.0 ? 1.0 : in.multipliers[i];
    const double fx = f[0], fy = f[1], fz = f[2];
    auto W = [&](int side) { return in.imageWidth[side]; };
    auto H = [&](int side) { return in.imageHeight[side]; };

    // The order of the sides matters, since a later one overwrites what an earlier one set: side 2
    // beats side 3, and side 0 decides X and Y. The longer scaled edge becomes G, and a D of 0
    // leaves the sizes alone.
    if (in.counts[1]) {
        const double D = std::max(W(1) * fx, H(1) * fz);
        if (D > 0) {
            X = W(1) * fx * G / D;
            Z = H(1) * fz * G / D;
        }
    }
    for (int side : {3, 2}) {
        if (!in.counts[side]) continue;
        const double D = std::max(W(side) * fz, H(side) * fy);
        if (D > 0) {
            Z = W(side) * fz * G / D;
            Y = H(side) * fy * G / D;
        }
    }
    if (in.counts[0]) {
        const double D = std::max(W(0) * fx, H(0) * fy);
        if (D > 0) {
            X = W(0) * fx * G / D;
            Y = H(0) * fy * G / D;
            if (!in.depthSidesTakeImages) {
                Z = W(0) * fx * G / D;
            } else {
                for (int side : {3, 2}) {
                    if (!in.counts[side] || H(side) * fy == 0.0) continue;
                    // Gives the depth the scale Y already has: with factors of 1, Y 50 and a 300 x
                    // 100 image, Z is 150. If G is 100, X and Y shrink by 1.5 too, which keeps the
                    // proportions.
                    Z = W(side) * fz * Y / (H(side) * fy);
                    if (Z > G) {
                        X /= Z / G;
                        Y /= Z / G;
                        Z = G;
                    }
                }
            }
        }
    }

    const double a0 = in.factors[0], a1 = in.factors[1], a2 = in.factors[2];
    const int m0 = static_cast<int>(in.multipliers[0]);
    const int m1 = static_cast<int>(in.multipliers[1]);
    const int m2 = static_cast<int>(in.multipliers[2]);
    auto ratio = [](double a, double v, double b) { return b != 0.0 ? a * v / b : v; };
    // Codes -1, -2 and -3 make an axis follow X, Y or Z. The steps run in order, so a later axis
    // uses values already changed here.
    if (m0 == -2) X = ratio(a0, Y, a1);
    if (m0 == -3) X = ratio(a0, Z, a2);
    if (m1 == -1) Y = ratio(a1, X, a0);
    if (m1 == -3) Y = ratio(a1, Z, a2);
    if (m2 == -2) Z = ratio(a2, Y, a1);
    if (m2 == -1) Z = ratio(a2, X, a0);
    return {CutTwoDecimals(X), CutTwoDecimals(Y), CutTwoDecimals(Z)};
}
