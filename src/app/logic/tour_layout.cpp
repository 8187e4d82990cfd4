/*
 * Works out, with no state of its own, what a tour step's numbers mean and where the overlay draws
 * its parts. A bubble takes two calls: TourBubbleArea picks the side of the highlight and the room
 * for the text, the caller measures the text at that width, and TourBubbleShape turns the measured
 * size into text rectangle, box and arrow outline. The shape also asks TourButtonRects for the
 * button row, so that a bubble beside the highlight ends above it.
 */
#include "app/logic/tour_layout.h"

#include <algorithm>
#include <cstdlib>

// The list reads as place, tab page, then control ids. {2, 3, 50} gives pageIndex 1, showPage 3
// and the id 50; {-1, 2, 1001} gives showPage 1, since the page counts from one when the tab
// control comes first.
TourStepIds ParseTourIds(const std::vector<int>& numbers) {
    TourStepIds step;
    if (numbers.size() == 1 && numbers[0] == kTourMenuBarMarker) {
        step.menuBar = true;
        return step;
    }
    // A shorter list yields the default step without ids. Past this test there is at least one id,
    // which the front() below depends on.
    if (numbers.size() < 3) return step;
    const int where = numbers[0];
    int page = numbers[1];
    step.ids.assign(numbers.begin() + 2, numbers.end());
    if (where == 0) {
        step.dropped = true;
    } else if (where < 0) {
        if (step.ids.front() == kTourTabControlId) {
            // A tab step without a page number of one or more has nothing to show and is dropped.
            if (page <= 0)
                step.dropped = true;
            else
                --page;
        }
    } else {
        step.pageIndex = where - 1;
    }
    step.showPage = page;
    return step;
}

std::vector<int> ParseIntList(const std::string& text) {
    std::vector<int> out;
    std::size_t pos = 0;
    // The bound includes the size: after a trailing comma one more empty item is read and left
    // out, and then pos lies past the end.
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(pos, comma - pos);
        char* end = nullptr;
        const long v = std::strtol(item.c_str(), &end, 10);
        // An end pointer still at the start means strtol found no digits. Leading blanks are
        // skipped and text after the number is ignored, so "12abc" counts as 12.
        if (end != item.c_str()) out.push_back(static_cast<int>(v));
        pos = comma + 1;
    }
    return out;
}

std::array<TourRect, 3> TourButtonRects(const TourGeometry& g) {
    const double w = 100 * g.scaleX, h = 26 * g.scaleX, gap = 10 * g.scaleX, margin = 40 * g.scaleY;
    // The offset is cut to a whole pixel. At scale 1 in a client 1000 wide the row takes 320, so
    // the buttons start at 340, 450 and 560.
    const double x0 = static_cast<int>((g.client.Width() - 3 * w - 2 * gap) / 2) + g.client.left;
    const double bottom = g.client.Height() + g.client.top - margin;
    std::array<TourRect, 3> out;
    for (int i = 0; i < 3; ++i) {
        const double left = x0 + i * (w + gap);
        out[i] = {left, bottom - h, left + w, bottom};
    }
    return out;
}

TourTextArea TourBubbleArea(const TourGeometry& g) {
    const double gx = 18 * g.scaleX, fy = 12 * g.scaleY, maxWidth = 550 * g.scaleX;
    TourTextArea out;
    if (g.highlight.IsEmpty()) {
        out.placement = TourPlacement::Centred;
        out.textWidth = maxWidth;
        out.area = g.client;
        return out;
    }
    const double W = g.overlayWidth, H = g.overlayHeight;
    const TourRect& hl = g.highlight;
    const double below = H - hl.bottom, right = W - hl.right, left = hl.left;
    // Below wins only when it has strictly more room than both sides; otherwise the wider side is
    // taken, and Left on a tie of the two. With 500 below, 700 right and 100 left the bubble goes
    // right.
    if (right < below && left < below) {
        out.placement = TourPlacement::Below;
        out.area = {hl.left, hl.bottom, W - 4 * gx, H - 3.5 * fy};
    } else if (left < right) {
        out.placement = TourPlacement::Right;
        out.area = {hl.right, hl.top, W - 4 * gx, H - 3 * fy};
    } else {
        out.placement = TourPlacement::Left;
        out.area = {0, hl.top, hl.left - 4 * gx, H - 3 * fy};
    }
    if (out.area.Width() > maxWidth) out.area.right = out.area.left + maxWidth;
    if (out.area.left < gx) {
        // Both edges move together, so keeping clear of the overlay's left edge costs no text
        // width.
        const double shift = gx - out.area.left;
        out.area.left += shift;
        out.area.right += shift;
    }
    // A highlight close to the edge can leave a negative width, which becomes zero.
    out.textWidth = std::max(0.0, out.area.Width());
    return out;
}

TourBubble TourBubbleShape(const TourGeometry& g, const TourTextArea& area, double tw, double th) {
    const double gx = 18 * g.scaleX, fy = 12 * g.scaleY;
    TourBubble b;
    b.placement = area.placement;
    const double buttonsTop = TourButtonRects(g)[0].top;
    double x = 0, y = 0, left = 0, top = 0, width = 0, height = 0;
    // Lifts a side bubble until it ends 40 scaled pixels above the buttons, and moves the text
    // along. The old top goes to top0 because the arrow must stay level with the highlight. With a
    // limit of 594, a top of 500 and a height of 150, the box rises by 56.
    auto moveUp = [&](double& top0) {
        top0 = top;
        const double limit = buttonsTop - 40 * g.scaleY;
        if (top + height > limit) {
            const double excess = top + height - limit;
            top -= excess;
            y -= excess;
        }
    };
    switch (area.placement) {
        case TourPlacement::Below: {
            th += 1;
            x = area.area.left + gx;
            // Leaves gx between highlight and box; the arrow tip fills half of that gap.
            y = area.area.top + fy + gx;
            left = x - gx, top = y - fy, width = tw + 2 * gx, height = th + 2 * fy;
            b.outline = {{{left, top},
                          {left + gx / 2, top},
                          {left + gx, top - gx / 2},
                          {left + 1.5 * gx, top},
                          {left + width, top},
                          {left + width, top + height},
                          {left, top + height}}};
            break;
        }
        case TourPlacement::Right: {
            th += 1;
            x = area.area.left + 2 * gx;
            y = area.area.top + fy;
            left = x - gx, top = y - fy, width = tw + 2 * gx, height = th + 2 * fy;
            double top0 = 0;
            moveUp(top0);
            b.outline = {{{left, top},
                          {left + width, top},
                          {left + width, top + height},
                          {left, top + height},
                          {left, top0 + 1.5 * gx},
                          {left - gx / 2, top0 + gx},
                          {left, top0 + gx / 2}}};
            break;
        }
        case TourPlacement::Left: {
            th += 1;
            // Measured back from the highlight with the real text width, so a narrow text still
            // sits next to it.
            x = g.highlight.left - tw - 2 * gx;
            y = area.area.top + fy;
            left = x - gx, top = y - fy, width = tw + 2 * gx, height = th + 2 * fy;
            double top0 = 0;
            moveUp(top0);
            b.outline = {{{left, top},
                          {left + width, top},
                          {left + width, top0 + gx / 2},
                          {left + width + gx / 2, top0 + gx},
                          {left + width, top0 + 1.5 * gx},
                          {left + width, top + height},
                          {left, top + height}}};
            break;
        }
        case TourPlacement::Centred: {
            x = (g.client.Width() - tw) / 2 + g.client.left;
            y = (g.client.Height() - th) / 2 + g.client.top;
            // Added after y is set, so the text rectangle grows downwards only.
            th += 2;
            left = x - 2 * gx, top = y - 2 * fy, width = tw + 4 * gx, height = th + 4 * fy;
            b.outline = {{{left, top},
                          {left + width, top},
                          {left + width, top + height},
                          {left + width / 2 + gx / 2, top + height},
                          {left + width / 2, top + height + gx / 2},
                          {left + width / 2 - gx / 2, top + height},
                          {left, top + height}}};
            break;
        }
    }
    b.text = {x, y, x + tw, y + th};
    b.box = {left, top, left + width, top + height};
    return b;
}

TourRect TourHighlight(const TourRect& steps, double overlayWidth, double overlayHeight) {
    if (steps.IsEmpty()) return {};
    TourRect r{std::max(0.0, steps.left - 3), std::max(0.0, steps.top - 3), std::min(overlayWidth, steps.right + 3),
               std::min(overlayHeight, steps.bottom + 3)};
    // Clipping can leave nothing of a highlight outside the overlay. The plain empty rectangle
    // then makes TourBubbleArea centre the bubble.
    return r.IsEmpty() ? TourRect{} : r;
}
