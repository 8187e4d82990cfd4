/*
 * Shows a colour on a button and acts as the middleman between the colour popup and the parent
 * window. A click or key leads to OpenPopup, which blocks in the popup's modal loop; meanwhile the
 * popup sends its events to this window, whose handlers update m_color and pass them on under the
 * button's own id. The result is therefore already stored when RunModal returns, and its return
 * value is not needed. m_popupOpen blocks a second popup and keeps the button drawn as pressed.
 */
#include "controls/colour_picker_xp.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "controls/colour_popup_xp.h"
#include "controls/control_support.h"
#include "controls/dpi_support.h"

namespace {

COLORREF FromColour(const wxColour& c) { return RGB(c.Red(), c.Green(), c.Blue()); }

}  // namespace

// wxWANTS_CHARS brings Tab, Enter and the arrows to OnKeyDown, which is why Tab navigation is done
// by hand there.
CColourPickerXP::CColourPickerXP(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE | wxWANTS_CHARS) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_color = FromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
    m_defaultColor = m_color;
    RefreshThemeMetrics();
    Bind(wxEVT_PAINT, &CColourPickerXP::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CColourPickerXP::OnLeftDown, this);
    // The second press of a quick double click arrives as a double-click event; without this
    // binding that press would be lost.
    Bind(wxEVT_LEFT_DCLICK, &CColourPickerXP::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CColourPickerXP::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CColourPickerXP::OnMotion, this);
    Bind(wxEVT_ENTER_WINDOW, &CColourPickerXP::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CColourPickerXP::OnLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CColourPickerXP::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CColourPickerXP::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &CColourPickerXP::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CColourPickerXP::OnFocus, this);
    Bind(wxEVT_DPI_CHANGED, &CColourPickerXP::OnDpiChanged, this);
    Bind(EVT_COLOUR_SELCHANGE, &CColourPickerXP::OnPopupPreview, this);
    Bind(EVT_COLOUR_SELENDOK, &CColourPickerXP::OnPopupOk, this);
    Bind(EVT_COLOUR_SELENDCANCEL, &CColourPickerXP::OnPopupCancel, this);
}

void CColourPickerXP::RefreshThemeMetrics() {
    // The width of a combo box's drop-down button plus 2.
    m_arrowWidth = ScaleX(this, 16) + 2;
}

void CColourPickerXP::SetColor(COLORREF colour) {
    if (colour == m_color) return;
    m_color = colour;
    Refresh();
    // Paints at once, so the swatch keeps up while the pointer runs over the popup's colours.
    Update();
}

void CColourPickerXP::SetShowArrow(bool on) {
    m_showArrow = on;
    Refresh();
}

// The colour travels in the event's extra long. ProcessEvent runs the parent's handler before it
// returns, so the order of the calls is the order the parent sees.
void CColourPickerXP::SendToParent(const wxEventType& type, COLORREF colour) {
    if (!GetParent()) return;
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetExtraLong(static_cast<long>(colour));
    GetParent()->GetEventHandler()->ProcessEvent(event);
}

void CColourPickerXP::OpenPopup() {
    if (m_popupOpen) return;
    m_popupOpen = true;
    Refresh();
    Update();
    const wxRect screen = GetScreenRect();
    // The marker value kColourUnchanged is passed whole, since masking could turn it into an
    // ordinary colour.
    const COLORREF colour = m_color == kColourUnchanged ? m_color : (m_color & 0xFFFFFF);
    // The popup is not deleted here: RunModal destroys it, so the pointer must not be used after
    // that call.
    auto* popup = new CColourPopupXP(wxPoint(screen.x, screen.GetBottom() + 1), colour, m_defaultColor, this,
                                     m_defaultText, CColourPopupXP::MoreColorsText(),
                                     CColourPopupXP::HistoryText(),
                                     m_section.empty() ? CColourPopupXP::GetDefaultSection() : m_section, screen);
    // The popup has already taken its starting colour, so a SetColor in the parent's drop-down
    // handler does not change what the popup shows.
    SendToParent(EVT_COLOUR_DROPDOWN, m_color);
    popup->RunModal();
    m_popupOpen = false;
    Refresh();
}

void CColourPickerXP::OnPopupPreview(wxCommandEvent& event) {
    const COLORREF colour = static_cast<COLORREF>(event.GetExtraLong());
    // Without tracking the swatch stays as it is while the parent still hears of the preview.
    // kColourInvalid is forwarded but not stored.
    if (m_trackSelection && colour != kColourInvalid) SetColor(colour);
    SendToParent(EVT_COLOUR_SELCHANGE, colour);
}

void CColourPickerXP::OnPopupCancel(wxCommandEvent& event) {
    const COLORREF colour = static_cast<COLORREF>(event.GetExtraLong());
    m_popupOpen = false;
    // On cancel the popup sends the colour it was opened with, which takes back the previews
    // stored while tracking.
    SetColor(colour);
    SendToParent(EVT_COLOUR_CLOSEUP, colour);
    SendToParent(EVT_COLOUR_SELENDCANCEL, colour);
}

void CColourPickerXP::OnPopupOk(wxCommandEvent& event) {
    const COLORREF colour = static_cast<COLORREF>(event.GetExtraLong());
    // Cleared before the events go out, so a parent that asks IsPopupOpen in its handler gets
    // false.
    m_popupOpen = false;
    const COLORREF old = m_color;
    if (colour != kColourInvalid) m_color = colour;
    Refresh();
    SendToParent(EVT_COLOUR_CLOSEUP, colour);
    SendToParent(EVT_COLOUR_SELENDOK, colour);
    if (m_color != old) {
        SendToParent(EVT_COLOUR_SELCHANGE, m_color);
        // The parent also sees a plain button command, after the popup has gone.
        if (GetParent()) {
            // QueueEvent takes ownership of the event, hence the new without a delete.
            auto* command = new wxCommandEvent(wxEVT_BUTTON, GetId());
            command->SetEventObject(this);
            GetParent()->GetEventHandler()->QueueEvent(command);
        }
    }
}

// ---- input -------------------------------------------------------------------------------------

void CColourPickerXP::OnLeftDown(wxMouseEvent&) {
    if (!IsEnabled()) return;
    SetFocus();
    m_pressed = true;
    if (!HasCapture()) CaptureMouse();
    Refresh();
}

void CColourPickerXP::OnLeftUp(wxMouseEvent& event) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (HasCapture()) ReleaseMouse();
    Refresh();
    // A release outside the button cancels the click. CallAfter lets this handler finish before
    // the popup's modal loop starts.
    if (wasPressed && wxRect(GetClientSize()).Contains(event.GetPosition())) CallAfter([this] { OpenPopup(); });
}

void CColourPickerXP::OnMotion(wxMouseEvent& event) {
    // While the mouse is captured, moves outside the button arrive too, so the position must be
    // tested.
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    if (inside != m_hot) {
        m_hot = inside;
        Refresh();
    }
}

void CColourPickerXP::OnEnter(wxMouseEvent&) {
    m_hot = true;
    Refresh();
}

void CColourPickerXP::OnLeave(wxMouseEvent&) {
    m_hot = false;
    Refresh();
}

void CColourPickerXP::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_pressed = false;
    Refresh();
}

void CColourPickerXP::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
    case WXK_DOWN:
    case WXK_F4:
    case WXK_SPACE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (IsEnabled()) OpenPopup();
        return;
    // Up is swallowed and does nothing.
    case WXK_UP: return;
    case WXK_TAB:
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        return;
    default: event.Skip();
    }
}

void CColourPickerXP::OnFocus(wxFocusEvent& event) {
    Refresh();
    event.Skip();
}

void CColourPickerXP::OnDpiChanged(wxDPIChangedEvent& event) {
    RefreshThemeMetrics();
    Refresh();
    event.Skip();
}

// ---- drawing -----------------------------------------------------------------------------------

void CColourPickerXP::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // The parent's colour shows wherever the native button leaves its rectangle unpainted, such as
    // at rounded corners.
    const wxColour parentBack = GetParent() ? GetParent()->GetBackgroundColour()
                                            : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetBackground(wxBrush(parentBack));
    dc.Clear();
    wxRendererNative& renderer = wxRendererNative::Get();
    wxRect rect(GetClientSize());
    int flags = 0;
    const bool pressed = m_pressed || m_popupOpen;
    if (pressed) flags |= wxCONTROL_PRESSED;
    if (!IsEnabled()) flags |= wxCONTROL_DISABLED;
    if (m_hot) flags |= wxCONTROL_CURRENT;
    const bool focused = HasFocus();
    if (focused) flags |= wxCONTROL_FOCUSED;
    renderer.DrawPushButton(this, dc, rect, flags);
    const int border = ScaleX(this, 4);
    rect.Deflate(border);
    if (pressed) rect.Offset(1, 1);
    if (m_showArrow) {
        const int width = m_arrowWidth > 0 ? m_arrowWidth : rect.height;
        // GetRight is the last pixel inside, hence the +1: for x 4, width 92 and an arrow of 18,
        // the arrow covers 78 to 95.
        const wxRect arrow(rect.GetRight() + 1 - width, rect.y, width, rect.height);
        renderer.DrawDropArrow(this, dc, arrow, flags & (wxCONTROL_DISABLED | wxCONTROL_CURRENT | wxCONTROL_PRESSED));
        rect.width -= width;
    }
    if (focused && !pressed) renderer.DrawFocusRect(this, dc, rect, 0);
    // A disabled button shows no swatch. Deflating by 1 takes two pixels off both dimensions, so
    // more than 2 are needed.
    if (IsEnabled() && rect.width > 2 && rect.height > 2) {
        const COLORREF c = m_color & 0xFFFFFF;
        // The frame is the swatch colour darkened by 32 per channel and stopped at 0: 200 becomes
        // 168, and 20 becomes 0.
        const wxColour frame(std::max(0, GetRValue(c) - 32), std::max(0, GetGValue(c) - 32),
                             std::max(0, GetBValue(c) - 32));
        dc.SetPen(wxPen(frame));
        dc.SetBrush(wxBrush(ColourFromRef(c)));
        dc.DrawRectangle(rect.Deflate(1));
    }
}
