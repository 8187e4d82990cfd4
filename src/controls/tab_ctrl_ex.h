// CTabCtrlEx: the tab strip of the side panel. It keeps the list of page windows, exactly one of them
// shown and enabled; the others stay hidden and disabled so that no hidden page takes keyboard input.
// On this toolkit the pages are the notebook's own pages (it keeps them inside its display area).
#pragma once

#include <string>
#include <vector>

#include <wx/notebook.h>

class CTabCtrlEx final : public wxNotebook {
public:
    CTabCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0);

    // Appends a page (a child of this control) with a tab; the first page is shown at once, later ones
    // stay hidden and disabled.
    void AddPage(const std::string& text, wxWindow* page);
    wxWindow* GetPage(int index) const;
    int GetCurrentPage() const { return m_current; }
    // Nothing for an index outside the list.
    void SetCurrentPage(int index);
    // The parent's handling of a tab chosen by the user: the selected tab's page becomes current.
    void ShowSelectedPage();

private:
    void OnPageChanged(wxBookCtrlEvent& event);
    void Activate(int index);

    int m_current = 0;
    std::vector<wxWindow*> m_pages;
};
