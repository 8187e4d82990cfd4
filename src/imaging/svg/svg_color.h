#pragma once
// SVG colour values (#rgb, #rrggbb, rgb(), rgba(), the colour keywords) and compositing-operation names.

#include <agg_color_rgba.h>

// Reads a colour; alphaGiven tells whether the value carried its own alpha (rgba()).
agg::rgba8 ReadSvgColor(const char* text, bool* alphaGiven = nullptr);

// Number of a "comp-op" name (0 "clear" .. 27 "invert-rgb"), -1 when unknown.
int FindSvgCompOp(const char* name);
const char* SvgCompOpName(int op);
constexpr int kSvgCompOpCount = 28;
