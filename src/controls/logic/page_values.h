// The arithmetic of the side-panel pages' value rows: how a scroll bar's position maps to a scene value
// and back, where a scroll code moves a bar, the integer conversions the value labels use, and which
// preset names the pages accept. Toolkit-free.
#pragma once

#include <string>

// What the user did to a scroll bar.
enum class ScrollCode {
    LineLeft,       // the left arrow
    LineRight,      // the right arrow
    PageLeft,       // the trough left of the thumb
    PageRight,      // the trough right of the thumb
    Left,           // Home: the range's minimum
    Right,          // End: the range's maximum
    ThumbTrack,     // the thumb moves while held
    ThumbPosition,  // the thumb was let go
    EndScroll,      // the end of a scrolling action; no new position
};

// The steps of one bar: a line step and a page step in positions.
struct SScrollSteps {
    int line = 1;
    int page = 5;
};

// The position a scroll code asks for, before the bar clamps it to min..max: the old position moved
// by a step, an end of the range, or the thumb's position. EndScroll keeps the old position.
int RequestedScrollPos(ScrollCode code, int oldPos, int thumbPos, int min, int max, SScrollSteps steps);
int ClampScrollPos(int pos, int min, int max);

// Conversion to an integer toward zero, and nearest (halves away from zero). A product that is meant to
// land on a whole number but lies a rounding error below it (0.29f x 100 = 28.99999...) counts as that
// number, so a value set from a bar position always gives that position back.
int TruncTolerant(double value);
int NearestInt(double value);

// A linear bar: value = (offset + sign x position) / divisor, and back
// position = sign x (R(value x divisor) - offset) with R truncation or nearest.
struct SBarScale {
    int min = 0;
    int max = 100;
    double divisor = 1.0;
    int offset = 0;
    int sign = 1;
    bool nearest = false;

    double ValueFromPos(int pos) const;
    // Not clamped: the bar clamps it.
    int PosFromValue(double value) const;
};

// A preset name the pages accept: not empty, not only blanks, no backslash (which would make a nested
// key or reach the page's whole section), no control characters and no "..", which the profile store
// refuses to delete.
bool IsValidPresetName(const std::string& name);
