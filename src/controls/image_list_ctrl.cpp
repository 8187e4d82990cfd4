/*
 * Shows a scrollable set of pictures on a button and keeps at most one of them selected. Pixels
 * and sizes sit in two vectors sharing one index, while the layout object turns the sizes into
 * rectangles and holds the scroll positions. Input changes the layout or the selection, then
 * UpdateScrollBars copies the positions to the bars and a refresh leads to DrawItem. The
 * rectangles follow the vectors only after RecalcLayout, so a caller passing relayout as false has
 * to run it later.
 */
#include "controls/image_list_ctrl.h"

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>

CImageListCtrl::CImageListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               long style)
    : CButtonEx(parent, id, {}, pos, size, style | wxVSCROLL | wxHSCROLL) {
    // A new width changes where items wrap, so the rectangles are rebuilt before repainting; Skip
    // lets other size handlers run too.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        RecalcLayout();
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_MOUSEWHEEL, &CImageListCtrl::OnWheel, this);
    for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                      wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                      wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CImageListCtrl::OnScroll, this);
    UpdateScrollBars();
}

CImageListCtrl::~CImageListCtrl() = default;

void CImageListCtrl::AddImage(const std::uint32_t* pixels, int width, int height, bool relayout,
                              bool redraw) {
    if (!pixels || width <= 0 || height <= 0) return;
    // The pixels are copied, so the caller may release its buffer afterwards. Widening to size_t
    // before multiplying keeps a large picture from overflowing int.
    m_images.emplace_back(pixels, pixels + static_cast<size_t>(width) * height);
    m_sizes.push_back(SIZE{width, height});
    if (relayout) RecalcLayout();
    if (redraw) Refresh();
}

void CImageListCtrl::RemoveImage(int index, bool relayout) {
    if (index < 0 || index >= GetImageCount()) return;
    m_images.erase(m_images.begin() + index);
    m_sizes.erase(m_sizes.begin() + index);
    if (m_selection >= GetImageCount()) m_selection = -1;
    if (m_sizes.empty()) {
        // RecalcLayout returns early without items, so the last rectangles have to be dropped
        // here.
        m_layout.m_rects.clear();
    } else if (relayout) {
        RecalcLayout();
    }
    if (relayout) Refresh();
}

void CImageListCtrl::RemoveAll() {
    m_images.clear();
    m_sizes.clear();
    // Reset comes before UpdateScrollBars, which reads its ranges and positions from the layout.
    m_layout.Reset();
    m_selection = -1;
    UpdateScrollBars();
    Refresh();
}

// The parent is not notified here; OnButtonKeyDown posts the command itself.
void CImageListCtrl::SetSelection(int index) {
    if (m_sizes.empty()) return;
    m_selection = m_layout.Select(index, GetImageCount(), GetClientSize().y);
    UpdateScrollBars();
    Refresh();
}

void CImageListCtrl::RecalcLayout() {
    if (m_sizes.empty()) return;
    const wxSize client = GetClientSize();
    m_layout.Layout(m_sizes, client.x, client.y);
    UpdateScrollBars();
}

// A bar's largest position is its range minus its box, so the box size is added to the scroll
// range: m_hRange 200 with a client width of 300 gives 500, and the box stops at 200.
void CImageListCtrl::UpdateScrollBars() {
    const wxSize client = GetClientSize();
    // A range of 0 hides the bar; the box covers one client height, so the box can reach the range.
    if (m_layout.m_hRange > 0)
        SetScrollbar(wxHORIZONTAL, m_layout.m_hPos, client.x, m_layout.m_hRange + client.x);
    else
        SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    if (m_layout.m_vRange > 0) {
        // The vertical bar counts in steps of m_vDivisor pixels. With a divisor of 120, a height
        // of 300 gives a page of 2, and a height of 100 gives 0, raised to 1 so the box never
        // vanishes.
        const int page = std::max(1, client.y / m_layout.m_vDivisor);
        SetScrollbar(wxVERTICAL, m_layout.VerticalBoxPosition(), page, m_layout.VerticalBoxRange() + page);
    } else {
        SetScrollbar(wxVERTICAL, 0, 0, 0);
    }
}

void CImageListCtrl::OnScroll(wxScrollWinEvent& event) {
    const wxEventType type = event.GetEventType();
    // Thumb tracking and thumb release both keep this default; they are the events whose position
    // matters.
    ImageListScroll code = ImageListScroll::Thumb;
    if (type == wxEVT_SCROLLWIN_TOP)
        code = ImageListScroll::Start;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        code = ImageListScroll::End;
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        code = ImageListScroll::LineBack;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        code = ImageListScroll::LineForward;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        code = ImageListScroll::PageBack;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        code = ImageListScroll::PageForward;
    if (event.GetOrientation() == wxVERTICAL)
        m_layout.ScrollVertical(code, event.GetPosition());
    else
        m_layout.ScrollHorizontal(code, event.GetPosition());
    UpdateScrollBars();
    Refresh();
}

void CImageListCtrl::OnWheel(wxMouseEvent& event) {
    // The toolkit reports 120 per notch; one notch moves 120 pixels.
    const int delta = event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL ? event.GetWheelRotation() : 0;
    // A sideways wheel arrives here as 0, and the event is still consumed because it is not
    // skipped.
    m_layout.Wheel(delta);
    UpdateScrollBars();
    Refresh();
}

void CImageListCtrl::OnButtonLeftDown(wxMouseEvent& event) {
    const int hit = m_sizes.empty() ? -1 : m_layout.ItemAt(event.GetX(), event.GetY());
    // Selecting before the base class sees the press means GetSelection is already up to date when
    // the parent gets the command.
    if (!m_sizes.empty()) SetSelection(hit);
    // The button's own press follows, so the parent hears the click on the button coming up.
    CButtonEx::OnButtonLeftDown(event);
}

bool CImageListCtrl::OnButtonKeyDown(wxKeyEvent& event) {
    if (m_sizes.empty()) return CButtonEx::OnButtonKeyDown(event);
    ImageListKey key;
    switch (event.GetKeyCode()) {
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            key = ImageListKey::Home;
            break;
        case WXK_END:
        case WXK_NUMPAD_END:
            key = ImageListKey::End;
            break;
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            key = ImageListKey::Left;
            break;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            key = ImageListKey::Right;
            break;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            key = ImageListKey::Up;
            break;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            key = ImageListKey::Down;
            break;
        default:
            return CButtonEx::OnButtonKeyDown(event);
    }
    // A negative target means there is nowhere to go: the selection stays and no command is
    // posted, but the key still counts as handled.
    const int target = ImageListKeyTarget(m_layout.m_rects, m_selection, key);
    if (target >= 0) {
        SetSelection(target);
        PostCommand();
    }
    return true;
}

void CImageListCtrl::DrawItem(wxDC& dc, const wxRect& rect, unsigned state) {
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    // Adding or removing without a relayout leaves the two lengths different, so only indexes
    // present in both are drawn.
    const size_t count = std::min(m_layout.m_rects.size(), m_images.size());
    for (size_t i = 0; i < count; ++i) {
        const RECT& r = m_layout.m_rects[i];
        const int x = r.left - m_layout.m_hPos;
        const int y = r.top - m_layout.m_vPos;
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        // With m_vPos 100, an item at top 40 and 32 high gets y -60 and ends at -28, so it is
        // skipped.
        if (y + h < 0) continue;
        // Stopping here relies on tops never decreasing as the index grows.
        if (y > rect.GetBottom()) break;
        // The highlight is painted first and one pixel larger on each side; the opaque bitmap then
        // covers all but that frame.
        if (static_cast<int>(i) == m_selection && (state & ODS_FOCUS)) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
            dc.DrawRectangle(x - 1, y - 1, w + 2, h + 2);
        }
        // Copied as they are, unblended: the alpha byte is not applied.
        wxImage image(w, h, false);
        // The buffer starts uncleared and takes three bytes per stored pixel, so w times h must
        // equal the pixel count. 0xFF336699 is written as 33, 66, 99.
        unsigned char* rgb = image.GetData();
        for (const std::uint32_t p : m_images[i]) {
            *rgb++ = static_cast<unsigned char>(p >> 16);
            *rgb++ = static_cast<unsigned char>(p >> 8);
            *rgb++ = static_cast<unsigned char>(p);
        }
        dc.DrawBitmap(wxBitmap(image), x, y, false);
    }
}
