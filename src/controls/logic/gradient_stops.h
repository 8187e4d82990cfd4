// The arithmetic of the gradient stop bar: the stop list kept in position order, the 512-entry colour
// table built from it, and the mapping between stop positions and pixel columns. Stops arrive from
// project files and presets, so every entry point clamps what it is given before indexing anything.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/gradient_text.h"

inline constexpr int kGradientTableSize = 512;

// Positions clamped to 0..1 and put in order (equal positions keep their order); fewer than two stops
// are padded to two: none gives black at 0 and white at 1, a single stop gets a copy of its colour at
// the far end.
void NormalizeGradientStops(std::vector<GradientStop>& stops);

// Fills table[0..511] from stops in position order. Stops at the same position give a hard edge. No
// stops: the table is cleared to 0.
void BuildGradientTable(const std::vector<GradientStop>& stops, std::uint32_t* table);

// The table entry for a position (entry trunc(position x 511), clamped to the table).
std::uint32_t GradientTableColourAt(const std::uint32_t* table, double position);

// The pixel geometry of a bar whose client area runs from `left` to `right`, with `border` pixels of
// frame and stop markers `markerWidth` wide.
struct GradientBarGeometry {
    int left = 0;
    int right = 0;
    int border = 0;
    int markerWidth = 12;

    // Left edge of the marker of a stop at position p.
    int MarkerLeft(double p) const;
    // The first stop (in position order) whose marker covers x; -1 for none.
    int StopAt(const std::vector<GradientStop>& stops, int x) const;
    // The stop position a column stands for, to the nearest 0.001 and clamped to 0..1 (0 when the bar
    // is too narrow for its markers).
    double PositionAt(int x) const;
    // The table entry column x of the gradient strip shows.
    int TableIndexForColumn(int x) const;
};

// Position to the nearest 0.01.
double RoundGradientPosition(double position);

// Clamps `position` to 0..1, stores it in stop `index` and moves the stop into order; returns the
// stop's new index (the index unchanged when it is not valid).
int MoveGradientStop(std::vector<GradientStop>& stops, int index, double position);

// Inserts a stop before the first stop lying further right (position clamped to 0..1); returns its index.
int InsertGradientStop(std::vector<GradientStop>& stops, double position, std::uint32_t colour);

// The position the keypad plus key adds a stop at: the midpoint (to 0.01) between the selected stop,
// clamped to 0..count-2, and the next one. False when there is no room strictly between them.
bool GradientMidpoint(const std::vector<GradientStop>& stops, int selected, double* position);
