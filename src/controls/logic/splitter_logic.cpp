/*
 * Computes how a splitter bar and the controls attached to it move, as pure functions on
 * rectangles. The flags of a control fix the orientation; SplitterLimits gives the room for the
 * bar, SplitterClampMove cuts a wanted distance down to it, and SplitterMoveAttached applies the
 * resulting distance to each control. SplitterFitBar adapts the bar itself when a control is
 * attached. The caller holds all the state and has to pass the same orientation throughout.
 */
#include "controls/logic/splitter_logic.h"

#include <algorithm>

// One top or bottom bit is enough for Horizontal, even beside left or right bits. Flags without
// either give Vertical, so None never comes from here.
SplitterOrientation SplitterOrientationFor(unsigned flags) {
    return (flags & (SPLITTER_MOVE_TOP | SPLITTER_MOVE_BOTTOM)) ? SplitterOrientation::Horizontal
                                                                 : SplitterOrientation::Vertical;
}

RECT SplitterLimits(const RECT& parent, SplitterOrientation orientation,
                    const std::vector<SplitterAttachment>& controls) {
    RECT limits = parent;
    for (const SplitterAttachment& c : controls) {
        if (orientation == SplitterOrientation::Horizontal) {
            // The comparisons below need exactly one of the two bits. A control that follows with
            // both edges travels as a whole and does not narrow the limits.
            const unsigned v = c.flags & (SPLITTER_MOVE_TOP | SPLITTER_MOVE_BOTTOM);
            if (v == SPLITTER_MOVE_BOTTOM && c.rect.top > limits.top) limits.top = c.rect.top;
            if (v == SPLITTER_MOVE_TOP && c.rect.bottom < limits.bottom) limits.bottom = c.rect.bottom;
        } else if (orientation == SplitterOrientation::Vertical) {
            const unsigned h = c.flags & (SPLITTER_MOVE_LEFT | SPLITTER_MOVE_RIGHT);
            if (h == SPLITTER_MOVE_RIGHT && c.rect.left > limits.left) limits.left = c.rect.left;
            if (h == SPLITTER_MOVE_LEFT && c.rect.right < limits.right) limits.right = c.rect.right;
        }
    }
    return limits;
}

// The result never has the opposite sign of the wanted `d` and is never larger in size: each
// correction that would reverse or cancel the move returns 0 instead.
int SplitterClampMove(const RECT& bar, const RECT& limits, SplitterOrientation orientation, int d,
                      const std::vector<SplitterAttachment>& controls) {
    if (orientation == SplitterOrientation::None || d == 0) return 0;
    const bool horizontal = orientation == SplitterOrientation::Horizontal;
    const int start = horizontal ? bar.top : bar.left;
    const int end = horizontal ? bar.bottom : bar.right;
    const int innerStart = (horizontal ? limits.top : limits.left) + kSplitterMargin;
    const int innerEnd = (horizontal ? limits.bottom : limits.right) - kSplitterMargin;
    // With limits starting at 0 the bar may go no nearer than 32: from 300 a `d` of -290 is cut to
    // -268. A correction of 0 or more means the bar is already at or inside the margin, so it
    // stays put instead of being pushed back out.
    if (start + d < innerStart) {
        d = innerStart - start;
        if (d >= 0) return 0;
    } else if (end + d > innerEnd) {
        d = innerEnd - end;
        if (d < 1) return 0;
    }
    // Each control may shorten the distance further, and the next one is checked with the
    // shortened `d`. The attached edges are held to the bare limits, without the margin that
    // applies to the bar.
    for (const SplitterAttachment& c : controls) {
        const unsigned farFlag = horizontal ? SPLITTER_MOVE_BOTTOM : SPLITTER_MOVE_RIGHT;
        const unsigned nearFlag = horizontal ? SPLITTER_MOVE_TOP : SPLITTER_MOVE_LEFT;
        if (c.flags & farFlag) {
            const int edge = horizontal ? c.rect.bottom : c.rect.right;
            const int limit = horizontal ? limits.bottom : limits.right;
            if (edge + d > limit) {
                d = limit - edge;
                if (d < 1) return 0;
            }
        }
        if (c.flags & nearFlag) {
            const int edge = horizontal ? c.rect.top : c.rect.left;
            const int limit = horizontal ? limits.top : limits.left;
            if (edge + d < limit) {
                d = limit - edge;
                if (d >= 0) return 0;
            }
        }
    }
    return d;
}

// Nothing is clamped here, so `d` should already have been through SplitterClampMove. With both
// flags of an axis the control shifts without changing size; flags of the other axis are ignored.
RECT SplitterMoveAttached(const RECT& control, unsigned flags, SplitterOrientation orientation, int d) {
    RECT r = control;
    if (orientation == SplitterOrientation::Horizontal) {
        if (flags & SPLITTER_MOVE_TOP) r.top += d;
        if (flags & SPLITTER_MOVE_BOTTOM) r.bottom += d;
    } else if (orientation == SplitterOrientation::Vertical) {
        if (flags & SPLITTER_MOVE_LEFT) r.left += d;
        if (flags & SPLITTER_MOVE_RIGHT) r.right += d;
    }
    return r;
}

RECT SplitterFitBar(const RECT& bar, const RECT& control, unsigned flags, SplitterOrientation orientation,
                    const RECT& margins) {
    // From here to the return `b` is the bar without its margins, so the controls are compared
    // with the inner rectangle. With a top of 100, a top margin of 3 and a control above ending at
    // 106, the inner top goes from 103 to 106 and the returned top is 103.
    RECT b{bar.left + margins.left, bar.top + margins.top, bar.right - margins.right, bar.bottom - margins.bottom};
    if (orientation == SplitterOrientation::Horizontal) {
        b.left = std::min(b.left, control.left);
        b.right = std::max(b.right, control.right);
        const unsigned v = flags & (SPLITTER_MOVE_TOP | SPLITTER_MOVE_BOTTOM);
        // The bar is only ever squeezed across its length: a control that ends short of it leaves
        // the edge where it was.
        if (v == SPLITTER_MOVE_BOTTOM && control.bottom > b.top) b.top = control.bottom;
        if (v == SPLITTER_MOVE_TOP && control.top < b.bottom) b.bottom = control.top;
    } else if (orientation == SplitterOrientation::Vertical) {
        b.top = std::min(b.top, control.top);
        b.bottom = std::max(b.bottom, control.bottom);
        const unsigned h = flags & (SPLITTER_MOVE_LEFT | SPLITTER_MOVE_RIGHT);
        if (h == SPLITTER_MOVE_RIGHT && control.right > b.left) b.left = control.right;
        if (h == SPLITTER_MOVE_LEFT && control.left < b.right) b.right = control.left;
    }
    return RECT{b.left - margins.left, b.top - margins.top, b.right + margins.right, b.bottom + margins.bottom};
}

// std::clamp needs its lower bound not to exceed the upper one, which holds as long as neither
// maximum is negative. A wanted -50 with 30 allowed towards the start gives -30.
int SplitterClampDrag(int wantedOffset, int maxTowardsStart, int maxTowardsEnd) {
    return std::clamp(wantedOffset, -maxTowardsStart, maxTowardsEnd);
}
