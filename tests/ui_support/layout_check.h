// A look at a shown window as a user would take it: every text of a control (label, button, check box,
// radio button, combo selection, list column title and the items of a one-column list) fits the room the
// control gives it, no two visible sibling controls overlap, and every icon button shows an icon of the
// size its DPI asks, unsqueezed. Each fault is one line naming the window, the control and both sizes.
#pragma once

#include <string>
#include <vector>

#include <wx/window.h>

class CLayoutCheck {
public:
    // Checks `window` and every shown descendant; `where` names it in the faults ("Save Image dialog").
    void Check(wxWindow* window, const std::string& where);

    const std::vector<std::string>& Faults() const { return m_faults; }
    // The faults one a line, for a test's failure message.
    std::string Report() const;

    // Describes one control: its class, id and text.
    static std::string Describe(const wxWindow* control);

    // Records a fault of one control found by the caller's own look.
    void Fault(const wxWindow* control, const std::string& what, const wxSize& needed, const wxSize& shown);

private:
    void CheckOne(wxWindow* control);
    void CheckChildrenOverlap(wxWindow* parent);
    // A control that reaches past either side of its parent's client area is cut off there.
    void CheckChildrenInside(wxWindow* parent);

    std::string m_where;
    std::vector<std::string> m_faults;
};
