// CSpinArrows: the small up-down arrow pair beside a number field of the Design page and its dialogs. The
// toolkit's own spin button needs room for a text entry; this one is two arrows stacked in the field's
// height. A click (held: repeated) or the Up/Down key moves the value within its range and sends
// wxEVT_SPIN_UP or wxEVT_SPIN_DOWN, then wxEVT_SPIN, with the control's id and the new value.
#pragma once

#include <wx/control.h>
#include <wx/timer.h>

class CSpinArrows final : public wxControl {
public:
    CSpinArrows(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    void SetRange(int minimum, int maximum);
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    // Sets the value (clamped) without notice.
    void SetValue(int value);
    int GetValue() const { return m_value; }
    // The Up and Down keys in `buddy` (the number field beside the arrows) step the arrows.
    void AttachBuddy(wxWindow* buddy);
    // One step as a click would make it: +1 up, -1 down. At a limit nothing is sent.
    void Step(int direction);

    bool AcceptsFocus() const override { return false; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);
    void EndPress();

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    int m_pressed = 0;  // +1 upper arrow held, -1 lower, 0 none
    wxTimer m_repeat;
};
