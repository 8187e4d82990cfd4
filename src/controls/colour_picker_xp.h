// CColourPickerXP: a push button that shows a colour as a swatch and drops down the colour popup below
// itself when clicked (or on Space, Enter, Down or F4). The popup's results reach the parent as the
// colour events with the button's id; an accepted new colour also ends with a button command.
#pragma once

#include <string>

#include <wx/window.h>

#include "platform/win_types.h"

class CColourPickerXP final : public wxWindow {
public:
    CColourPickerXP(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);

    COLORREF GetColor() const { return m_color; }
    void SetColor(COLORREF colour);
    COLORREF GetDefaultColor() const { return m_defaultColor; }
    void SetDefaultColor(COLORREF colour) { m_defaultColor = colour & 0xFFFFFF; }
    void SetDefaultText(const wxString& text) { m_defaultText = text; }
    const wxString& GetDefaultText() const { return m_defaultText; }
    void SetRegistrySection(const std::string& section) { m_section = section; }
    void SetTrackSelection(bool on) { m_trackSelection = on; }
    bool GetTrackSelection() const { return m_trackSelection; }
    void SetShowArrow(bool on);
    bool GetShowArrow() const { return m_showArrow; }
    // Measures the drop-down arrow part again (after a DPI change).
    void RefreshThemeMetrics();

    // Opens the popup below the button and runs it; returns when it has ended.
    void OpenPopup();
    bool IsPopupOpen() const { return m_popupOpen; }
    bool IsHot() const { return m_hot; }
    bool IsPressed() const { return m_pressed; }

    bool AcceptsFocus() const override { return true; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnDpiChanged(wxDPIChangedEvent& event);
    void OnPopupPreview(wxCommandEvent& event);
    void OnPopupOk(wxCommandEvent& event);
    void OnPopupCancel(wxCommandEvent& event);
    void SendToParent(const wxEventType& type, COLORREF colour);

    COLORREF m_color;
    COLORREF m_defaultColor;
    wxString m_defaultText = "Automatic";
    bool m_popupOpen = false;
    bool m_trackSelection = false;
    bool m_hot = false;
    bool m_pressed = false;
    int m_arrowWidth = -1;
    bool m_showArrow = true;
    std::string m_section;
};
