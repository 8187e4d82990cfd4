// CPageBar: a horizontal scroll bar of the pages that keeps its own range and position. The toolkit's
// bars start at 0 and have moved before their event arrives, so the page works in its own numbers and
// computes the next position itself from the event's kind with its own line and page steps.
#pragma once

#include <wx/scrolbar.h>

class CPageBar {
public:
    enum EMove { kNone, kMoved, kDragBegin, kDragEnd };

    explicit CPageBar(wxScrollBar* bar = nullptr) : m_bar(bar) {}

    wxScrollBar* Window() const { return m_bar; }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    int GetPos() const { return m_pos; }
    void SetRange(int min, int max);
    // Clamped to the range; the toolkit bar follows.
    void SetPos(int pos);
    // The position a scroll event asks for (not yet clamped), and whether it begins or ends a thumb drag;
    // kNone for events that move nothing (the end-of-scroll notice).
    EMove NextPosition(const wxScrollEvent& event, int lineStep, int pageStep, int& pos) const;

    // Routes every moving scroll event of the bars below `window` to `handler`.
    template <class T>
    static void BindScrollEvents(wxWindow* window, void (T::*handler)(wxScrollEvent&), T* object) {
        window->Bind(wxEVT_SCROLL_LINEUP, handler, object);
        window->Bind(wxEVT_SCROLL_LINEDOWN, handler, object);
        window->Bind(wxEVT_SCROLL_PAGEUP, handler, object);
        window->Bind(wxEVT_SCROLL_PAGEDOWN, handler, object);
        window->Bind(wxEVT_SCROLL_TOP, handler, object);
        window->Bind(wxEVT_SCROLL_BOTTOM, handler, object);
        window->Bind(wxEVT_SCROLL_THUMBTRACK, handler, object);
        window->Bind(wxEVT_SCROLL_THUMBRELEASE, handler, object);
    }

private:
    void Sync();

    wxScrollBar* m_bar = nullptr;
    int m_min = 0;
    int m_max = 0;
    int m_pos = 0;
};
