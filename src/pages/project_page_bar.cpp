/*
 * Holds a position inside m_min..m_max and mirrors it onto a scroll bar that counts from 0.
 * SetRange and SetPos clamp first and then push the result out through Sync, while NextPosition
 * only computes a candidate that takes effect once it is passed to SetPos.
 */
#include "pages/project_page_bar.h"

#include <algorithm>

void CPageBar::SetRange(int min, int max) {
    m_min = min;
    m_max = std::max(min, max);
    m_pos = std::clamp(m_pos, m_min, m_max);
    Sync();
}

void CPageBar::SetPos(int pos) {
    m_pos = std::clamp(pos, m_min, m_max);
    Sync();
}

void CPageBar::Sync() {
    if (!m_bar) return;
    const int span = m_max - m_min;
    // A thumb of size 1 in a range of span + 1 can reach both ends: 5..15 gives a range of 11 and
    // offsets 0 to 10.
    m_bar->SetScrollbar(m_pos - m_min, 1, span + 1, std::max(1, span / 10), true);
}

CPageBar::EMove CPageBar::NextPosition(const wxScrollEvent& event, int lineStep, int pageStep, int& pos) const {
    const wxEventType type = event.GetEventType();
    pos = m_pos;
    if (type == wxEVT_SCROLL_LINEUP) pos -= lineStep;
    else if (type == wxEVT_SCROLL_LINEDOWN) pos += lineStep;
    else if (type == wxEVT_SCROLL_PAGEUP) pos -= pageStep;
    else if (type == wxEVT_SCROLL_PAGEDOWN) pos += pageStep;
    else if (type == wxEVT_SCROLL_TOP) pos = m_min;
    else if (type == wxEVT_SCROLL_BOTTOM) pos = m_max;
    else if (type == wxEVT_SCROLL_THUMBTRACK) {
        pos = event.GetPosition() + m_min;
        return kDragBegin;
    } else if (type == wxEVT_SCROLL_THUMBRELEASE) {
        pos = event.GetPosition() + m_min;
        return kDragEnd;
    } else {
        return kNone;
    }
    return kMoved;
}
