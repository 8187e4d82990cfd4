// COwnerDrawButton: the push-button mechanics every owner-drawn button window shares. It takes the focus,
// shows a pressed state while the left button is held inside it or Space is held, and sends its command
// (wxEVT_BUTTON with the window id) on a left-up inside, on Space released and on Enter. A lost mouse
// capture cancels the press. Derived classes paint in DrawItem and may take over the mouse and keys.
#pragma once

#include <wx/window.h>

class wxDC;

// Item state bits handed to DrawItem.
inline constexpr unsigned ODS_SELECTED = 0x0001;
inline constexpr unsigned ODS_DISABLED = 0x0004;
inline constexpr unsigned ODS_FOCUS = 0x0010;
inline constexpr unsigned ODS_DEFAULT = 0x0020;

class COwnerDrawButton : public wxWindow {
public:
    COwnerDrawButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~COwnerDrawButton() override;

    bool AcceptsFocus() const override { return IsEnabled(); }
    bool AcceptsFocusFromKeyboard() const override { return IsEnabled(); }
    // The button draws as the dialog's default button.
    void SetDefaultLook(bool isDefault);
    bool IsPressedLook() const { return m_pressed; }
    // The pointer is over the button (the toolkit's enter and leave events).
    bool IsHot() const { return m_hot; }
    // What the screen shows: the ODS_* state the last paint drew, and how many paints there were. The
    // toolkit decides when to paint, so the look can lag behind IsEnabled().
    unsigned GetPaintedState() const { return m_paintedState; }
    int GetPaintCount() const { return m_paintCount; }

protected:
    // Paints the button into dc over rect (the client area); state holds ODS_* bits.
    virtual void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) = 0;
    // Paints over the finished item (a frame around the client area); nothing by default.
    virtual void DrawFrame(wxDC&) {}

    // Mouse and key steps; the defaults are the button's own behaviour, which derived classes call
    // where they keep it.
    virtual void OnButtonLeftDown(wxMouseEvent& event);
    virtual void OnButtonLeftUp(wxMouseEvent& event);
    virtual void OnButtonMotion(wxMouseEvent& event);
    virtual void OnButtonCaptureLost();
    // True when the key was used.
    virtual bool OnButtonKeyDown(wxKeyEvent& event);

    // Sends wxEVT_BUTTON to the parent at once / after the current event.
    void SendCommand();
    void PostCommand();
    unsigned ItemState() const;
    // The look follows the state at once: the toolkit does not always repaint an owner-drawn window
    // whose sensitivity changed while it was hidden or not yet realised.
    void DoEnable(bool enable) override;
    bool m_pressed = false;

private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);

    bool m_hot = false;
    bool m_tracking = false;  // the left button went down on the control and the mouse is captured
    bool m_spaceDown = false;
    bool m_default = false;
    unsigned m_paintedState = 0;
    int m_paintCount = 0;
};
