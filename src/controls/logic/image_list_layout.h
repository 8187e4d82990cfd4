// The arithmetic of the thumbnail grid: items flow left to right and wrap at the client width, the
// scroll ranges follow from the laid-out rows (the vertical one through a divisor so that very tall
// contents still fit a 16-bit scroll box), and the navigation keys pick the next item from the item
// rectangles. Coordinates are content coordinates (before scrolling).
#pragma once

#include <vector>

#include "platform/win_types.h"

inline constexpr int kImageListMargin = 1;
inline constexpr int kImageListGap = 2;

enum class ImageListKey { Home, End, Left, Right, Up, Down };
enum class ImageListScroll { LineBack, LineForward, PageBack, PageForward, Start, End, Thumb };

struct CImageListLayout {
    std::vector<RECT> m_rects;
    int m_widest = 0;
    int m_hPos = 0;
    int m_hRange = 0;
    int m_vPos = 0;
    int m_vRange = 0;
    int m_vDivisor = 1;

    // Lays the items out for a client area of the given size and limits both positions to their new
    // ranges. Without items nothing changes.
    void Layout(const std::vector<SIZE>& sizes, int clientWidth, int clientHeight);
    // Forgets every item and scroll state.
    void Reset();

    // The item whose rectangle holds the client point (scroll positions added); -1 for none.
    int ItemAt(int x, int y) const;

    // The selection SetSelection makes of `index` with `count` items (below -1 counts as -1, above the
    // last item as the last), scrolling the view so that the item shows in a client `clientHeight` high.
    int Select(int index, int count, int clientHeight);

    // Scroll bar requests; `track` is the scroll box position for Thumb. Each change is clamped to the
    // range. Vertical lines are 8 pixels, pages 128; horizontal lines 1, pages 16.
    void ScrollVertical(ImageListScroll code, int track = 0);
    void ScrollHorizontal(ImageListScroll code, int track = 0);
    // One notch of 120 moves 120 pixels (a positive delta scrolls up).
    void Wheel(int delta);
    // What the vertical scroll box shows.
    int VerticalBoxPosition() const { return m_vPos / m_vDivisor; }
    int VerticalBoxRange() const { return m_vRange / m_vDivisor; }
};

// The item a navigation key moves to from `selection` (-1 = none) among `rects`; -1 when the key does
// nothing (no items, Up on the first item, Down on the last).
int ImageListKeyTarget(const std::vector<RECT>& rects, int selection, ImageListKey key);
