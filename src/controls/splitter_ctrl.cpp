/*
 * Lets the user drag a bar that resizes the controls attached to it. Controls are attached first,
 * which sets the orientation and fits the bar to them; a stored offset may be loaded after that.
 * Dragging, double-clicking and loading all go through MoveBy, which lets MoveTo clamp and carry
 * out the move and then adds the distance really moved to m_offset. The Splitter functions work
 * out the geometry on RECTs, while this class holds the windows, the mouse capture and the offset.
 */
#include "controls/splitter_ctrl.h"

#include <cstdlib>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "controls/dpi_support.h"
#include "platform/registry.h"

namespace {

// A RECT has exclusive right and bottom edges: a wxRect at (10, 20) of 30 by 40 becomes {10, 20,
// 40, 60}, and ToWx turns it back.
RECT ToRect(const wxRect& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }
wxRect ToWx(const RECT& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

CSplitterCtrl::CSplitterCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC needs this style; OnPaint then has to fill the whole background
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Below its siblings: the bar never hides the controls it sits between.
    Lower();
    Bind(wxEVT_PAINT, &CSplitterCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSplitterCtrl::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSplitterCtrl::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSplitterCtrl::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CSplitterCtrl::OnDoubleClick, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSplitterCtrl::OnCaptureLost, this);
}

CSplitterCtrl::~CSplitterCtrl() {
    // A window must not be destroyed while it holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
    SavePosition();
}

// Writes only after LoadPosition has named the section and the entry; a bar that never loaded a
// position leaves the settings alone.
void CSplitterCtrl::SavePosition() {
    if (m_save) WriteProfileString(m_section, m_entry, std::to_string(m_offset));
}

// The flags of the first control decide the orientation, and later ones do not change it. From the
// second control on, the bar is fitted again and the limits are measured. The pointers are not
// owned and are used on every move, and m_controls and m_flags stay parallel by index.
void CSplitterCtrl::AttachControl(wxWindow* control, unsigned flags) {
    if (!control) return;
    if (m_orientation == SplitterOrientation::None) {
        m_orientation = SplitterOrientationFor(flags);
        SetCursor(wxCursor(m_orientation == SplitterOrientation::Horizontal ? wxCURSOR_SIZENS : wxCURSOR_SIZEWE));
    }
    m_controls.push_back(control);
    m_flags.push_back(flags);
    if (m_controls.size() > 1) {
        const RECT fitted = SplitterFitBar(ToRect(GetRect()), ToRect(control->GetRect()), flags, m_orientation, m_margins);
        SetSize(ToWx(fitted));
        ComputeLimits();
    }
}

void CSplitterCtrl::SetMaxSizes(int towardsStart, int towardsEnd) {
    m_maxTowardsStart = towardsStart < 0 ? kSplitterNoLimit : towardsStart;
    m_maxTowardsEnd = towardsEnd < 0 ? kSplitterNoLimit : towardsEnd;
}

void CSplitterCtrl::ComputeLimits() {
    std::vector<SplitterAttachment> attached;
    for (size_t i = 0; i < m_controls.size(); ++i) attached.push_back({ToRect(m_controls[i]->GetRect()), m_flags[i]});
    const wxSize parent = GetParent() ? GetParent()->GetClientSize() : wxSize();
    m_limits = SplitterLimits(RECT{0, 0, parent.x, parent.y}, m_orientation, attached);
}

// Takes the wanted top or left edge in parent coordinates and returns the distance moved. It
// leaves m_offset alone, so callers that want the move counted use MoveBy.
wxPoint CSplitterCtrl::MoveTo(int position) {
    if (m_orientation == SplitterOrientation::None) return wxPoint();
    const wxRect bar = GetRect();
    const bool horizontal = m_orientation == SplitterOrientation::Horizontal;
    // Limits without any area cannot hold the bar, as before the first measurement, so they are
    // measured here.
    if (m_limits.right <= m_limits.left || m_limits.bottom <= m_limits.top) ComputeLimits();
    std::vector<SplitterAttachment> attached;
    // These rectangles are read before anything moves, since the clamping and the resizing both
    // start from the old layout.
    for (size_t i = 0; i < m_controls.size(); ++i) attached.push_back({ToRect(m_controls[i]->GetRect()), m_flags[i]});
    const int d = SplitterClampMove(ToRect(bar), m_limits, m_orientation, position - (horizontal ? bar.y : bar.x),
                                    attached);
    if (d == 0) return wxPoint();
    for (size_t i = 0; i < m_controls.size(); ++i) {
        m_controls[i]->SetSize(ToWx(SplitterMoveAttached(attached[i].rect, m_flags[i], m_orientation, d)));
        if (!(m_flags[i] & SPLITTER_NO_REDRAW)) m_controls[i]->Refresh();
    }
    Move(horizontal ? bar.x : bar.x + d, horizontal ? bar.y + d : bar.y);
    Refresh();
    // Repaints at once, so that the controls keep up with the bar during a drag.
    if (GetParent()) GetParent()->Update();
    return horizontal ? wxPoint(0, d) : wxPoint(d, 0);
}

wxPoint CSplitterCtrl::MoveBy(int distance) {
    const wxRect bar = GetRect();
    const bool horizontal = m_orientation == SplitterOrientation::Horizontal;
    const wxPoint moved = MoveTo((horizontal ? bar.y : bar.x) + distance);
    // Only the real distance counts: if 40 is asked for and the limits allow 25, m_offset grows by
    // 25.
    m_offset += horizontal ? moved.y : moved.x;
    return moved;
}

void CSplitterCtrl::LoadPosition(const std::string& section, const std::string& entry) {
    m_section = section;
    m_entry = entry;
    m_save = true;
    const std::string value = GetProfileString(section, entry, "");
    if (!value.empty()) {
        ComputeLimits();
        MoveBy(static_cast<int>(std::strtol(value.c_str(), nullptr, 10)));
    }
    SendCommand();
}

void CSplitterCtrl::SendCommand() {
    if (!GetParent()) return;
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(event);
}

void CSplitterCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxColour face = GetParent() ? GetParent()->GetBackgroundColour()
                                      : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    if (m_orientation == SplitterOrientation::None) return;
    // Six grip dots across the middle of the bar.
    const CDpiInfo dpi = WindowDpi(this);
    const int s = MulDiv(2, dpi.m_dpiX, 96);
    const int t = MulDiv(2, dpi.m_dpiY, 96);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    // The dots are s wide with gaps of s, so six of them span 11 * s. With a width of 100 and s =
    // 2 they start at 39 and end at 61, centred on 50.
    for (int i = 0; i < 6; ++i) {
        if (m_orientation == SplitterOrientation::Horizontal)
            dc.DrawRectangle(size.x / 2 - 11 * s / 2 + i * 2 * s, (size.y - t) / 2, s, t);
        else
            dc.DrawRectangle((size.x - s) / 2, size.y / 2 - 11 * t / 2 + i * 2 * t, s, t);
    }
}

void CSplitterCtrl::OnLeftDown(wxMouseEvent& event) {
    if (HasCapture()) ReleaseMouse();
    m_dragging = true;
    CaptureMouse();
    // Kept in screen coordinates, because the bar moves under the cursor and its client
    // coordinates move with it.
    m_lastCursor = ClientToScreen(event.GetPosition());
    ComputeLimits();
}

void CSplitterCtrl::OnMotion(wxMouseEvent& event) {
    if (!m_dragging) return;
    const wxPoint cursor = ClientToScreen(event.GetPosition());
    const bool horizontal = m_orientation == SplitterOrientation::Horizontal;
    const int along = horizontal ? cursor.y - m_lastCursor.y : cursor.x - m_lastCursor.x;
    const int wanted = SplitterClampDrag(m_offset + along, m_maxTowardsStart, m_maxTowardsEnd);
    // If the cursor goes 30 pixels and the bar only 15, m_lastCursor advances by 15 too; once the
    // cursor has come back by 15, the distance along the axis is 0 again.
    const wxPoint moved = MoveBy(wanted - m_offset);
    // The bar stays under the same point of the cursor when it comes back from a limit.
    m_lastCursor += moved;
}

void CSplitterCtrl::EndDrag() {
    if (HasCapture()) ReleaseMouse();
    m_dragging = false;
}

void CSplitterCtrl::OnLeftUp(wxMouseEvent& event) {
    // The release that follows a double click stops here, because EndDrag has already cleared the
    // flag.
    if (!m_dragging) return;
    EndDrag();
    if (!wxRect(GetClientSize()).Contains(event.GetPosition())) SendCommand();
}

// The capture is already gone at this point, so only the flag is cleared and ReleaseMouse is not
// called.
void CSplitterCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) { m_dragging = false; }

void CSplitterCtrl::OnDoubleClick(wxMouseEvent&) {
    EndDrag();
    // Moving back by the whole offset brings m_offset to 0, unless the limits stop the bar
    // earlier.
    MoveBy(-m_offset);
    SendCommand();
}
