/*
 * Turns mouse, key and focus events into a pressed look and a wxEVT_BUTTON command. The handlers
 * only change flags and call Refresh; painting later gathers the flags through ItemState and hands
 * them to the derived class's DrawItem. A mouse press is tracked under mouse capture and a Space
 * press by its own flag, and both share m_pressed for the look.
 */
#include "controls/owner_draw_button.h"

#include <wx/dcbuffer.h>

COwnerDrawButton::COwnerDrawButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style)
    : wxWindow(parent, id, pos, size, style | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &COwnerDrawButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnButtonLeftDown(e); });
    // The second press of a quick pair arrives as a double click, not as a left-down; without this
    // binding it would be lost.
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { OnButtonLeftDown(e); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { OnButtonLeftUp(e); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { OnButtonMotion(e); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { OnButtonCaptureLost(); });
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) {
        m_hot = true;
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        m_hot = false;
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_KEY_DOWN, &COwnerDrawButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &COwnerDrawButton::OnKeyUp, this);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        // The release of Space would go to the window that gains the focus, so the press is
        // dropped here without a command.
        if (m_spaceDown) {
            m_spaceDown = false;
            m_pressed = false;
        }
        Refresh();
        e.Skip();
    });
}

COwnerDrawButton::~COwnerDrawButton() {
    // A window must not be destroyed while it still holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
}

void COwnerDrawButton::SetDefaultLook(bool isDefault) {
    m_default = isDefault;
    Refresh();
}

unsigned COwnerDrawButton::ItemState() const {
    unsigned state = 0;
    if (m_pressed) state |= ODS_SELECTED;
    if (!IsEnabled()) state |= ODS_DISABLED;
    if (HasFocus()) state |= ODS_FOCUS;
    if (m_default) state |= ODS_DEFAULT;
    return state;
}

void COwnerDrawButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // The state is kept as drawn, so GetPaintedState reports the last paint even if the flags have
    // changed since.
    m_paintedState = ItemState();
    ++m_paintCount;
    DrawItem(dc, wxRect(GetClientSize()), m_paintedState);
    DrawFrame(dc);
}

// The handlers run before this returns, so callers settle their own state first and send last.
void COwnerDrawButton::SendCommand() {
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

void COwnerDrawButton::PostCommand() {
    auto* event = new wxCommandEvent(wxEVT_BUTTON, GetId());
    event->SetEventObject(this);
    // The queue takes ownership of the event and deletes it after processing, hence the heap
    // allocation.
    wxQueueEvent(GetEventHandler(), event);
}

void COwnerDrawButton::OnButtonLeftDown(wxMouseEvent&) {
    if (!IsEnabled()) return;
    if (AcceptsFocus()) SetFocus();
    // Capture keeps motion and the release coming here when the pointer leaves the button.
    // wxWidgets does not allow a window to capture twice, hence the check.
    if (!HasCapture()) CaptureMouse();
    m_tracking = true;
    m_pressed = true;
    Refresh();
}

void COwnerDrawButton::OnButtonMotion(wxMouseEvent& event) {
    if (!m_tracking) return;
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    // Repaints only when the pointer crosses the edge; dragging back inside presses the button
    // again.
    if (inside != m_pressed) {
        m_pressed = inside;
        Refresh();
    }
}

void COwnerDrawButton::OnButtonLeftUp(wxMouseEvent& event) {
    if (!m_tracking) return;
    m_tracking = false;
    if (HasCapture()) ReleaseMouse();
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    m_pressed = false;
    Refresh();
    // The button may have been disabled while it was held, so the enabled state is checked again.
    if (inside && IsEnabled()) SendCommand();
}

// The capture is already gone here, so it is not released, and clearing m_tracking makes a later
// left-up send nothing.
void COwnerDrawButton::OnButtonCaptureLost() {
    m_tracking = false;
    m_pressed = false;
    Refresh();
}

bool COwnerDrawButton::OnButtonKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_SPACE:
            // A held key repeats its key-down; only the first one changes the look.
            if (!m_spaceDown) {
                m_spaceDown = true;
                m_pressed = true;
                Refresh();
            }
            return true;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            SendCommand();
            return true;
        default:
            return false;
    }
}

void COwnerDrawButton::OnKeyDown(wxKeyEvent& event) {
    if (!IsEnabled()) return event.Skip();
    // wxWANTS_CHARS delivers Tab to this window instead of moving the focus, so the navigation is
    // done by hand in both directions.
    if (event.GetKeyCode() == WXK_TAB && !event.HasAnyModifiers()) {
        Navigate(wxNavigationKeyEvent::IsForward);
        return;
    }
    if (event.GetKeyCode() == WXK_TAB && event.GetModifiers() == wxMOD_SHIFT) {
        Navigate(wxNavigationKeyEvent::IsBackward);
        return;
    }
    if (!OnButtonKeyDown(event)) event.Skip();
}

void COwnerDrawButton::OnKeyUp(wxKeyEvent& event) {
    // Without a Space press begun here, or after a focus loss cleared it, the release is passed on
    // and sends no command.
    if (event.GetKeyCode() == WXK_SPACE && m_spaceDown) {
        m_spaceDown = false;
        m_pressed = false;
        Refresh();
        if (IsEnabled()) SendCommand();
        return;
    }
    event.Skip();
}

void COwnerDrawButton::DoEnable(bool enable) {
    // The base call comes first; the repaint then reads the enabled state through ItemState.
    wxWindow::DoEnable(enable);
    Refresh();
}
