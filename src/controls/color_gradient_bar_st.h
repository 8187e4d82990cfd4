// CColorGradientBarST: the bar of the gradient dialog on which the user edits the stops of a colour
// gradient. It shows the gradient over a checkerboard with one marker per stop and lets the user select,
// add, move, drag off (delete) and put back stops with the mouse and the keyboard. After every change the
// user makes, the parent receives a button command with the bar's id and reads the stops and selection.
#pragma once

#include <wx/timer.h>

#include <cstdint>
#include <vector>

#include "controls/button_ex.h"
#include "controls/logic/gradient_stops.h"

class CColorGradientBarST : public CButtonEx {
public:
    static constexpr int kHotTimerId = 666;

    CColorGradientBarST(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = 0);
    ~CColorGradientBarST() override;

    // Takes the stops (positions clamped and put in order, fewer than two padded to two) and redraws.
    void SetStops(const std::vector<GradientStop>& stops);
    const std::vector<GradientStop>& GetStops() const { return m_stops; }
    int GetSelectedStop() const { return m_selected; }
    // -1 or a valid index; anything else counts as -1.
    void SetSelectedStop(int index);
    void SetSelectedStopColor(std::uint32_t colour);
    void SetSelectedStopPosition(double position);
    void AddStop(double position, std::uint32_t colour, bool notify);
    void DeleteSelectedStop();
    // Scales the marker width to the bar's DPI.
    void UpdateDpi();
    // A frame `width` pixels wide in the two colours (0xAARRGGBB), which also colour the markers.
    void SetBorder(int width, std::uint32_t topLeft, std::uint32_t bottomRight);

    int GetHotStop() const { return m_hot; }
    int GetMarkerWidth() const { return m_markerWidth; }
    bool IsDragging() const { return m_dragging; }
    const std::uint32_t* GetColorTable() const { return m_table; }
    // Where the stop markers and positions lie in client pixels.
    GradientBarGeometry Geometry() const;

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;
    void OnButtonLeftDown(wxMouseEvent& event) override;
    void OnButtonLeftUp(wxMouseEvent& event) override;
    void OnButtonMotion(wxMouseEvent& event) override;
    void OnButtonCaptureLost() override;
    bool OnButtonKeyDown(wxKeyEvent& event) override;

private:
    void Rebuild();
    void Notify();
    bool ValidSelection() const { return m_selected >= 0 && m_selected < static_cast<int>(m_stops.size()); }
    double ClickPosition(int x, bool exact) const;
    void OnRightUp(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);

    int m_border = 0;
    std::uint32_t m_borderColours[2] = {0, 0};
    std::vector<GradientStop> m_stops;
    std::uint32_t m_table[kGradientTableSize] = {};
    int m_selected = 0;
    int m_hot = -1;
    bool m_dragging = false;
    int m_markerWidth = 12;
    std::uint32_t m_removedColour = 0;
    bool m_draggedOff = false;
    bool m_leftDown = false;  // the left button went down on the bar
    wxTimer m_hotTimer;
};
