// CColorSelectorST: the colour field of the colour popup. A hue/saturation plane at lightness 0.5 with a
// cross-hair marker, and beside it a vertical lightness strip for the current hue and saturation.
// Dragging in either with the left button changes the current colour; the parent gets a button command
// with the control's id after every change made with the mouse. Right-button drags edit a second
// colour that nothing reads.
#pragma once

#include <wx/window.h>

#include "imaging/color_hsl.h"
#include "imaging/dib.h"
#include "platform/win_types.h"

class CColorSelectorST final : public wxWindow {
public:
    CColorSelectorST(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

    void SetOrientation(int orientation, bool redraw);
    void SetColor(COLORREF colour, bool redraw, bool remember = false);
    void SetColorHsl(const CColorHsl& colour, bool redraw, bool remember = false);
    const CColorHsl& GetColorHsl() const { return m_color; }
    COLORREF GetColor() { return m_color.GetColor() & 0xFFFFFF; }
    // The colour at a client point, starting from `base` (part -1: by x, 0: the plane, 1: the strip).
    CColorHsl ColorFromPoint(int x, int y, int part, const CColorHsl& base) const;
    // True when the point lies on the colour area (the client rectangle shrunk by 1).
    bool IsOnColorArea(const wxPoint& point) const;
    void SetEditable(bool editable) { m_editable = editable; }
    int GetDragPart() const { return m_dragPart; }
    int GetStripWidth() const { return m_stripWidth; }

    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnButtonUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnDpiChanged(wxDPIChangedEvent& event);
    void StartDrag(const wxPoint& point, bool second);
    void EndDrag();
    void Notify();

    int m_stripWidth = 24;
    CColorHsl m_color;
    CColorHsl m_secondColor;
    bool m_editable = true;
    int m_dragPart = -1;
    bool m_dragSecond = false;
    CDib m_plane;
    int m_orientation = 0;
};
