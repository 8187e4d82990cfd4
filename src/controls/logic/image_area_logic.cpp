/*
 * Works out, one axis at a time, how a zoomed image lies in its client area, and tests, resizes
 * and limits the selection over it. ImageAxisOffset gives the origin that both coordinate mappings
 * expect, so the offset has to come from the same zoom and scroll position as the mapping. Some
 * functions take zoom as a factor and others as a whole percent (1.5 against 150). No state is
 * kept here; the caller holds scroll position, zoom index and selection.
 */
#include "controls/logic/image_area_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Entry 5 must stay 100, because kZoomDefaultIndex points at it. If kZoomCount grew without new
// values here, the extra entries would be 0.
constexpr int kZoomTable[kZoomCount] = {10,  15,  25,  30,  50,  100,  200,  300,  400, 500,
                                        600, 600, 700, 800, 900, 1000, 1200, 1600, 2000};

int Nearest(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

int ZoomPercent(int index) { return index >= 0 && index < kZoomCount ? kZoomTable[index] : 0; }

int StepZoomIndex(int index, int direction) {
    return std::clamp(index + (direction > 0 ? 1 : -1), 0, kZoomCount - 1);
}

int ScaledExtent(int imageSize, double zoom) { return Nearest(imageSize * zoom); }

int ImageAxisOffset(int clientSize, int imageSize, double zoom, int margin, int scroll) {
    const int scaled = ScaledExtent(imageSize, zoom);
    // Holds exactly when ScrollRange is above 0, so a centred image has nothing to scroll. The
    // margin counts on both sides: a scaled size of 99 with margin 1 needs 101 pixels and is not
    // centred in 100.
    if (clientSize < scaled + 2 * margin) return margin - scroll;
    return (clientSize - scaled) / 2;
}

int ScrollRange(int clientSize, int imageSize, double zoom, int margin) {
    return std::max(0, ScaledExtent(imageSize, zoom) + 2 * margin - clientSize);
}

int ImageToClientAxis(int coordinate, int offset, double zoom) { return offset + Nearest(coordinate * zoom); }

int ClientToImageAxis(int coordinate, int offset, int percent) {
    if (percent <= 0) return 0;
    // Floor keeps points before the image negative: at 200%, one pixel left of the offset gives
    // floor(-0.5) = -1, where truncation would report column 0.
    return static_cast<int>(std::floor((coordinate - offset) * 100.0 / percent));
}

int ScrollForZoomAbout(int pointer, int clientSize, int imageSize, int margin, int scroll, int oldPercent,
                       int newPercent) {
    const double oldZoom = oldPercent / 100.0;
    const double newZoom = newPercent / 100.0;
    const int offset = ImageAxisOffset(clientSize, imageSize, oldZoom, margin, scroll);
    // Kept as a fraction so that rounding happens once, at the new zoom. The old percent must not
    // be 0. With pointer 50, client 100, image 200, margin 1, scroll 0 and a change from 100 to
    // 200 percent, the point is 49 and the new scroll is 1 + 98 - 50 = 49.
    const double imagePoint = (pointer - offset) / oldZoom;
    const int range = ScrollRange(clientSize, imageSize, newZoom, margin);
    if (range == 0) return 0;
    const int wanted = margin + Nearest(imagePoint * newZoom) - pointer;
    return std::clamp(wanted, 0, range);
}

void ClampSelection(RECT& s, int width, int height, int dragMode, Grip grip, const SelectionLimits& limits) {
    const bool moving = dragMode == kDragMove;
    const bool leftGrip = dragMode == kDragResize && grip.column == 0;
    const bool topGrip = dragMode == kDragResize && grip.row == 0;
    auto clampAxis = [moving](std::int32_t& lo, std::int32_t& hi, int extent, int minimum, int maximum,
                              bool lowGrip) {
        // A move parks the whole selection against the far edge: 120..150 in an extent of 100
        // becomes 70..100. Otherwise only the minimum size is left there.
        if (lo >= extent) {
            if (moving) {
                const int size = hi - lo;
                hi = extent;
                lo = extent - size;
            } else {
                lo = extent - minimum;
                hi = extent;
            }
        }
        if (lo < 0) {
            // A move shifts the other edge along, so -5..15 becomes 0..20; a resize just cuts off
            // the part outside.
            if (moving) hi -= lo;
            lo = 0;
        }
        if (hi > extent) {
            // The floor of 0 makes a moved selection larger than the image shrink to it instead of
            // starting below 0.
            if (moving) lo = std::max(0, lo - (hi - extent));
            hi = extent;
        }
        // Also catches an edge dragged past its opposite, since the size is then negative. The
        // edge being dragged gives way and the other one stays put.
        if (hi - lo < minimum) {
            if (lowGrip)
                lo = hi - minimum;
            else
                hi = lo + minimum;
        }
        if (maximum > 0 && hi - lo > maximum) {
            if (lowGrip)
                lo = hi - maximum;
            else
                hi = lo + maximum;
        }
    };
    clampAxis(s.left, s.right, width, limits.minWidth, limits.maxWidth, leftGrip);
    clampAxis(s.top, s.bottom, height, limits.minHeight, limits.maxHeight, topGrip);
}

Grip HitSelectionGrip(POINT p, const RECT& client, const RECT& sel, int a, bool viewOnly, bool canScroll) {
    auto inside = [](const RECT& r, POINT q) { return q.x >= r.left && q.x < r.right && q.y >= r.top && q.y < r.bottom; };
    if (!inside(client, p)) return {};
    // Without editing, the only possible answer is the middle grip, and that only when there is
    // something to scroll.
    if (viewOnly) return inside(sel, p) && canScroll ? Grip{1, 1} : Grip{};
    // Leaves at least two pixels of middle in a tiny selection, so it can still be moved: width 6
    // with a = 4 shrinks by 2 on each side.
    const int shrinkX = std::min(a, sel.Width() / 2 - 1);
    const int shrinkY = std::min(a, sel.Height() / 2 - 1);
    const RECT inner{sel.left + shrinkX, sel.top + shrinkY, sel.right - shrinkX, sel.bottom - shrinkY};
    if (inside(inner, p)) return {1, 1};
    const int midX = (sel.left + sel.right) / 2;
    const int midY = (sel.top + sel.bottom) / 2;
    // Column spans: the left corner zone, the middle band, the right corner zone (each clipped at the
    // middle); the same for rows.
    const int cols[3][2] = {{sel.left - a, std::min(sel.left + a, midX)},
                            {std::min(sel.left + a, midX), std::max(sel.right - a, midX)},
                            {std::max(sel.right - a, midX), sel.right + a}};
    const int rows[3][2] = {{sel.top - a, std::min(sel.top + a, midY)},
                            {std::min(sel.top + a, midY), std::max(sel.bottom - a, midY)},
                            {std::max(sel.bottom - a, midY), sel.bottom + a}};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            // The test against the inner rectangle has already dealt with the middle.
            if (c == 1 && r == 1) continue;
            const RECT zone{cols[c][0], rows[r][0], cols[c][1], rows[r][1]};
            if (inside(zone, p)) return {c, r};
        }
    }
    return {};
}

// A middle column or row leaves its axis alone. The edges may cross or leave the image here;
// ClampSelection is the step that deals with that.
void ResizeSelection(RECT& s, Grip grip, POINT ip) {
    if (grip.column == 0) s.left = ip.x;
    if (grip.column == 2) s.right = ip.x;
    if (grip.row == 0) s.top = ip.y;
    if (grip.row == 2) s.bottom = ip.y;
}

std::string FormatFileSize(unsigned long long bytes) {
    static const char kUnits[] = " KMGTPE";
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double n = static_cast<double>(bytes);
    int unit = 0;
    // Sizes below 1024 have returned already, so the blank unit is not printed. The limit of 6
    // keeps the index on the last letter; 1536 gives "1.5 KB".
    while (n >= 1024.0 && unit < 6) {
        n /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %cB", n, kUnits[unit]);
    return text;
}

std::string FormatZoomPercent(int percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%g%%", static_cast<double>(percent));
    return text;
}
