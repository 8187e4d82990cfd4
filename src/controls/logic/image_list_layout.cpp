/*
 * Arranges thumbnails in wrapped rows and keeps the scroll state of the view over them. Layout
 * produces the rectangles and both scroll ranges, and hit testing, selection and scrolling rely on
 * them, so it has to run again after the sizes or the client area change. Rectangles stay in
 * content coordinates; a client point gets the scroll positions added before it is compared. Key
 * navigation keeps no state and works from the rectangles it is handed.
 */
#include "controls/logic/image_list_layout.h"

#include <algorithm>

void CImageListLayout::Layout(const std::vector<SIZE>& sizes, int clientWidth, int clientHeight) {
    if (sizes.empty()) return;
    m_rects.clear();
    int x = kImageListMargin;
    int y = kImageListMargin;
    int rowHeight = 0;
    m_widest = 0;
    for (const SIZE& s : sizes) {
        // The first item of a row is not wrapped, however wide, as that would only leave an empty
        // row above it. In a client of 100, items 40 wide start at 1 and 43; a third would end at
        // 125, so it wraps.
        if (x > kImageListMargin && x + s.cx + kImageListMargin > clientWidth) {
            x = kImageListMargin;
            y += kImageListGap + rowHeight;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, static_cast<int>(s.cy));
        m_rects.push_back(RECT{x, y, x + static_cast<int>(s.cx), y + static_cast<int>(s.cy)});
        x += s.cx + kImageListGap;
        m_widest = std::max(m_widest, static_cast<int>(s.cx));
    }
    m_hRange = std::max(0, 2 * kImageListMargin + m_widest - clientWidth);
    m_hPos = std::clamp(m_hPos, 0, m_hRange);
    m_vRange = std::max(0, y + rowHeight + kImageListMargin - clientHeight);
    // Keeps the box range below 32768: a range of 40000 gets divisor 2 and a box range of 20000,
    // while 32767 keeps divisor 1.
    m_vDivisor = m_vRange / 32768 + 1;
    m_vPos = std::clamp(m_vPos, 0, m_vRange);
}

void CImageListLayout::Reset() {
    *this = CImageListLayout();
}

int CImageListLayout::ItemAt(int x, int y) const {
    const int cx = x + m_hPos;
    const int cy = y + m_vPos;
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const RECT& r = m_rects[i];
        // Right and bottom edges are exclusive, so a point in the gap between items hits nothing.
        if (cx >= r.left && cx < r.right && cy >= r.top && cy < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

int CImageListLayout::Select(int index, int count, int clientHeight) {
    if (count <= 0) return -1;
    const int selection = std::clamp(index, -1, count - 1);
    // The count may exceed the rectangles laid out so far; such a selection is accepted without
    // scrolling, as is -1.
    if (selection >= 0 && selection < static_cast<int>(m_rects.size())) {
        const RECT& r = m_rects[selection];
        // An item above or below the view is brought to the top with its margin, as far as the
        // range allows. One already fully visible does not move the view.
        if (r.top < m_vPos)
            m_vPos = std::clamp(static_cast<int>(r.top) - kImageListMargin, 0, m_vRange);
        else if (r.bottom > m_vPos + clientHeight)
            m_vPos = std::clamp(std::min(static_cast<int>(r.top) - kImageListMargin, m_vRange), 0, m_vRange);
    }
    return selection;
}

namespace {

int Step(int pos, int range, ImageListScroll code, int line, int page, int track) {
    switch (code) {
        case ImageListScroll::LineBack:
            pos -= line;
            break;
        case ImageListScroll::LineForward:
            pos += line;
            break;
        case ImageListScroll::PageBack:
            pos -= page;
            break;
        case ImageListScroll::PageForward:
            pos += page;
            break;
        case ImageListScroll::Start:
            pos = 0;
            break;
        case ImageListScroll::End:
            pos = range;
            break;
        case ImageListScroll::Thumb:
            pos = track;
            break;
    }
    // One clamp serves all requests, so the cases above may overshoot freely.
    return std::clamp(pos, 0, range);
}

}  // namespace

void CImageListLayout::ScrollVertical(ImageListScroll code, int track) {
    // The track arrives in scroll box units and has to be scaled back to pixels: with divisor 2,
    // track 100 means position 200.
    m_vPos = Step(m_vPos, m_vRange, code, 8, 128, track * m_vDivisor);
}

void CImageListLayout::ScrollHorizontal(ImageListScroll code, int track) {
    m_hPos = Step(m_hPos, m_hRange, code, 1, 16, track);
}

void CImageListLayout::Wheel(int delta) {
    m_vPos = std::clamp(m_vPos - delta, 0, m_vRange);
}

int ImageListKeyTarget(const std::vector<RECT>& rects, int selection, ImageListKey key) {
    const int count = static_cast<int>(rects.size());
    if (count == 0) return -1;
    const int last = count - 1;
    // A selection left over from a longer list counts as the last item.
    if (selection > last) selection = last;
    switch (key) {
        case ImageListKey::Home:
            return 0;
        case ImageListKey::End:
            return last;
        case ImageListKey::Left:
            return selection < 0 ? 0 : std::max(0, selection - 1);
        case ImageListKey::Right:
            // With nothing selected the first item is treated as current, so Right goes to the
            // second one if there is one.
            return selection < 0 ? std::min(1, last) : std::min(selection + 1, last);
        case ImageListKey::Up: {
            if (selection < 0) return 0;
            if (selection == 0) return -1;
            const RECT& cur = rects[selection];
            // Searches backwards for the nearest earlier item in a higher row that starts no
            // further right than the current one; failing that, the first item is taken.
            for (int i = selection - 1; i >= 0; --i)
                if (rects[i].left <= cur.left && rects[i].top < cur.top) return i;
            return 0;
        }
        case ImageListKey::Down: {
            const int from = selection < 0 ? 0 : selection;
            if (from == last) return -1;
            const RECT& cur = rects[from];
            // The mirror of Up. A short last row may hold nothing that far right: from an item at
            // left 43 above a row with one item at left 1, the search fails and the last item is
            // returned.
            for (int i = from + 1; i < count; ++i)
                if (rects[i].left >= cur.left && rects[i].top > cur.top) return i;
            return last;
        }
    }
    return -1;
}
