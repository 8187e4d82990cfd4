// CSplitterCtrl: a thin bar placed between controls of a window; dragging it moves the edges of the
// controls attached to it. It remembers how far it has moved from where the window put it and keeps that
// distance in the settings store. The parent receives a button command with the bar's id after a drag
// that ends outside the bar, after a double click, and after a stored position was loaded.
#pragma once

#include <string>
#include <vector>

#include <wx/window.h>

#include "controls/logic/splitter_logic.h"

class CSplitterCtrl final : public wxWindow {
public:
    CSplitterCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~CSplitterCtrl() override;

    void AttachControl(wxWindow* control, unsigned flags);
    // Negative: no limit.
    void SetMaxSizes(int towardsStart, int towardsEnd);
    // Reads the stored offset and moves the bar by it from where it stands; always tells the parent.
    void LoadPosition(const std::string& section, const std::string& entry);
    // Moves the bar (and the attached edges) along its axis; returns the distance really moved.
    wxPoint MoveBy(int distance);
    SplitterOrientation GetOrientation() const { return m_orientation; }
    bool IsDragging() const { return m_dragging; }
    // Measures the limits again, after the parent's layout changed (a press on the bar does it too).
    void RecomputeLimits() { ComputeLimits(); }

    int m_offset = 0;     // distance moved from the original position; what is stored
    RECT m_margins{};     // edge margins the owner may set before attaching controls

private:
    void ComputeLimits();
    wxPoint MoveTo(int position);
    void SendCommand();
    void SavePosition();
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void EndDrag();

    SplitterOrientation m_orientation = SplitterOrientation::None;
    std::vector<wxWindow*> m_controls;
    std::vector<unsigned> m_flags;
    RECT m_limits{};
    int m_maxTowardsStart = kSplitterNoLimit;
    int m_maxTowardsEnd = kSplitterNoLimit;
    bool m_dragging = false;
    wxPoint m_lastCursor;
    std::string m_section;
    std::string m_entry;
    bool m_save = false;
};
