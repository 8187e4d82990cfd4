/*
 * Draws two stacked arrow buttons and turns mouse presses and a neighbouring field's arrow keys
 * into integer steps within a range. Presses, timer ticks and keys all go through Step, which
 * sends the events; SetValue and SetRange change the value silently. m_pressed links the mouse,
 * timer and paint code: a press sets it, the timer and the painter read it, and EndPress clears
 * it.
 */
#include "pages/design_spin_arrows.h"

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>

#include <algorithm>

namespace {
// The first pause is longer, so that a short click gives one step. A button held for 520 ms steps
// at about 0, 400, 460 and 520 ms.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 60;
}  // namespace

CSpinArrows::CSpinArrows(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE), m_repeat(this) {
    // wxAutoBufferedPaintDC in OnPaint needs this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSpinArrows::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSpinArrows::OnLeftDown, this);
    // The second of two quick clicks arrives as a double-click, not as a left-down, and would be
    // lost without this line.
    Bind(wxEVT_LEFT_DCLICK, &CSpinArrows::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CSpinArrows::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSpinArrows::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CSpinArrows::OnTimer, this);
}

wxSize CSpinArrows::DoGetBestSize() const { return FromDIP(wxSize(16, 24)); }

void CSpinArrows::SetRange(int minimum, int maximum) {
    // Swapped limits are put in order, because std::clamp is undefined when the low limit is above
    // the high one.
    m_min = std::min(minimum, maximum);
    m_max = std::max(minimum, maximum);
    m_value = std::clamp(m_value, m_min, m_max);
}

void CSpinArrows::SetValue(int value) { m_value = std::clamp(value, m_min, m_max); }

void CSpinArrows::AttachBuddy(wxWindow* buddy) {
    buddy->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_UP || event.GetKeyCode() == WXK_DOWN) {
            if (IsEnabled()) Step(event.GetKeyCode() == WXK_UP ? 1 : -1);
            // Up and Down are consumed even while the arrows are disabled; other keys are skipped
            // so that they still reach the field.
            return;
        }
        event.Skip();
    });
}

void CSpinArrows::Step(int direction) {
    const int next = std::clamp(m_value + (direction > 0 ? 1 : -1), m_min, m_max);
    if (next == m_value) return;
    // Stored before the events go out, so a handler that calls GetValue sees the new value.
    m_value = next;
    wxSpinEvent step(direction > 0 ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, GetId());
    step.SetEventObject(this);
    step.SetPosition(m_value);
    if (GetEventHandler()->ProcessEvent(step) && !step.IsAllowed()) return;
    wxSpinEvent changed(wxEVT_SPIN, GetId());
    changed.SetEventObject(this);
    changed.SetPosition(m_value);
    GetEventHandler()->ProcessEvent(changed);
}

void CSpinArrows::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const int half = size.y / 2;
    // The lower half takes an odd pixel: a height of 25 gives 12 and 13.
    const wxRect halves[2] = {wxRect(0, 0, size.x, half), wxRect(0, half, size.x, size.y - half)};
    wxRendererNative& renderer = wxRendererNative::Get();
    const wxColour arrow =
        wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(arrow));
    for (int i = 0; i < 2; ++i) {
        const bool pressed = m_pressed == (i == 0 ? 1 : -1);
        renderer.DrawPushButton(this, dc, halves[i], pressed ? static_cast<int>(wxCONTROL_PRESSED) : 0);
        const wxRect& r = halves[i];
        const int w = std::max(3, std::min(r.width, r.height * 2) / 3);
        const int h = std::max(2, w / 2);
        const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
        const wxPoint up[3] = {wxPoint(cx - w / 2, cy + h / 2), wxPoint(cx + w / 2 + 1, cy + h / 2),
                               wxPoint(cx, cy - h / 2 - 1)};
        const wxPoint down[3] = {wxPoint(cx - w / 2, cy - h / 2), wxPoint(cx + w / 2 + 1, cy - h / 2),
                                 wxPoint(cx, cy + h / 2 + 1)};
        dc.DrawPolygon(3, i == 0 ? up : down);
    }
}

void CSpinArrows::OnLeftDown(wxMouseEvent& event) {
    if (!IsEnabled()) return;
    m_pressed = event.GetY() < GetClientSize().y / 2 ? 1 : -1;
    // With the mouse captured, the release arrives even if the pointer has left the control.
    if (!HasCapture()) CaptureMouse();
    Refresh();
    Step(m_pressed);
    m_repeat.StartOnce(kFirstRepeatMs);
}

void CSpinArrows::OnTimer(wxTimerEvent&) {
    if (m_pressed == 0) return;
    Step(m_pressed);
    // Each tick is a one-shot started after Step returns, so slow handlers cannot make ticks pile
    // up.
    m_repeat.StartOnce(kRepeatMs);
}

// Leaves the capture alone, because after a capture loss there is none to release.
void CSpinArrows::EndPress() {
    m_repeat.Stop();
    m_pressed = 0;
    Refresh();
}

void CSpinArrows::OnLeftUp(wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
    EndPress();
}

void CSpinArrows::OnCaptureLost(wxMouseCaptureLostEvent&) { EndPress(); }
