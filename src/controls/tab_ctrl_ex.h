// CTabCtrlEx: the tab strip of the side panel. It keeps the list of page windows, exactly one of them
// shown and enabled; the others stay hidden and disabled so that no hidden page takes keyboard input.
// On this toolkit the pages are the notebook's own pages (it keeps them inside its display area). A page
// may be added empty with a function that fills it: that runs once, before the page is first shown or
// handed out by GetPage.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/notebook.h>

class CTabCtrlEx final : public wxNotebook {
public:
    CTabCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0);

    // Appends a page (a child of this control) with a tab; the first page is shown at once, later ones
    // stay hidden and disabled.
    void AddPage(const std::string& text, wxWindow* page, std::function<void()> fill = {});
    // The page, filled; null for an index outside the list.
    wxWindow* GetPage(int index);
    // Whether the page has been filled (a page added without a fill function always is).
    bool IsPageFilled(int index) const;
    int GetCurrentPage() const { return m_current; }
    // Nothing for an index outside the list.
    void SetCurrentPage(int index);
    // The parent's handling of a tab chosen by the user: the selected tab's page becomes current.
    void ShowSelectedPage();

private:
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void Activate(int index);
    void FillPage(int index);

    int m_current = 0;
    std::vector<wxWindow*> m_pages;
    std::vector<std::function<void()>> m_fills;  // empty once the page is filled
};
