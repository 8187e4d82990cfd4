#include "controls/logic/number_text.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/string_conversions.h"

int ReadIntText(const std::string& text) {
    // strtol saturates to LONG_MIN/LONG_MAX on overflow; the int range is narrower still.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double ReadDoubleText(const std::string& text) {
    // A typed "nan" must not travel on into sizes and angles.
    const double value = StrToDoubleC(text.c_str());
    return std::isnan(value) ? 0.0 : value;
}

int RoundToIntClamped(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);  // halves away from zero
    if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(rounded);
}
