// How the numeric edit field (CEditEx) reads its text: integers as strtol in base 10, reals as strtod in
// the C locale (a decimal point, whatever locale the toolkit or the desktop set), rounding half away
// from zero. Values that do not fit an int are clamped to its range; NaN reads as 0.
#pragma once

#include <string>

int ReadIntText(const std::string& text);
double ReadDoubleText(const std::string& text);
int RoundToIntClamped(double value);
