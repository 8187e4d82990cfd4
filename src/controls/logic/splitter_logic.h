// The arithmetic of the splitter bar: which edges of the attached controls follow the bar, the limits a
// move must respect, and how far a wanted move may really go. Rectangles are in the parent's client
// coordinates. Toolkit-free so that the clamping rules are tested without windows.
#pragma once

#include <vector>

#include "platform/win_types.h"

inline constexpr unsigned SPLITTER_MOVE_TOP = 0x10;     // the control's top follows (it lies below the bar)
inline constexpr unsigned SPLITTER_MOVE_BOTTOM = 0x20;  // its bottom follows (it lies above)
inline constexpr unsigned SPLITTER_MOVE_LEFT = 0x40;    // its left follows (it lies to the right)
inline constexpr unsigned SPLITTER_MOVE_RIGHT = 0x80;   // its right follows (it lies to the left)
inline constexpr unsigned SPLITTER_NO_REDRAW = 0x100;   // moved without repainting

inline constexpr int kSplitterNoLimit = 99999999;
// How close the bar may come to the edges of its limits.
inline constexpr int kSplitterMargin = 32;

enum class SplitterOrientation { None, Horizontal, Vertical };

struct SplitterAttachment {
    RECT rect;
    unsigned flags;
};

// The orientation the first attached control's flags fix.
SplitterOrientation SplitterOrientationFor(unsigned flags);

// Limits: `parent` shrunk to the controls whose far edge must not be crossed (the top of a control above
// a horizontal bar, the bottom of one below it; likewise left/right for a vertical bar).
RECT SplitterLimits(const RECT& parent, SplitterOrientation orientation,
                    const std::vector<SplitterAttachment>& controls);

// The distance the bar at `bar` may really move for a wanted `d` along its axis: clamped to the limits
// less the margin and to the attached edges; 0 when the move is refused.
int SplitterClampMove(const RECT& bar, const RECT& limits, SplitterOrientation orientation, int d,
                      const std::vector<SplitterAttachment>& controls);

// A control's rectangle after the bar moved by d (only its following edges move).
RECT SplitterMoveAttached(const RECT& control, unsigned flags, SplitterOrientation orientation, int d);

// The bar fitted to a newly attached control (from the second one on): widened along its length, and
// squeezed between a control above/left and one below/right. `margins` shrink the bar first and are
// added back afterwards.
RECT SplitterFitBar(const RECT& bar, const RECT& control, unsigned flags, SplitterOrientation orientation,
                    const RECT& margins);

// The wanted offset of a drag clamped to the maximum distances (which bound dragging only).
int SplitterClampDrag(int wantedOffset, int maxTowardsStart, int maxTowardsEnd);
