#include "controls/tab_ctrl_ex.h"

CTabCtrlEx::CTabCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxNotebook(parent, id, pos, size, style) {
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CTabCtrlEx::OnPageChanged, this);
}

void CTabCtrlEx::AddPage(const std::string& text, wxWindow* page) {
    if (!page) return;
    m_pages.push_back(page);
    const bool first = m_pages.size() == 1;
    wxNotebook::AddPage(page, wxString::FromUTF8(text), first);
    if (first) {
        m_current = 0;
        page->Enable(true);
    } else {
        page->Enable(false);
    }
}

wxWindow* CTabCtrlEx::GetPage(int index) const {
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[index] : nullptr;
}

void CTabCtrlEx::Activate(int index) {
    if (wxWindow* old = GetPage(m_current); old && m_current != index) old->Enable(false);
    m_current = index;
    wxWindow* page = m_pages[index];
    page->Enable(true);
    page->Refresh(false);
    page->Update();
}

void CTabCtrlEx::SetCurrentPage(int index) {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
    Activate(index);
    if (GetSelection() != index) ChangeSelection(static_cast<size_t>(index));
}

void CTabCtrlEx::ShowSelectedPage() {
    const int selected = GetSelection();
    if (selected < 0 || selected >= static_cast<int>(m_pages.size())) return;
    Activate(selected);
}

void CTabCtrlEx::OnPageChanged(wxBookCtrlEvent& event) {
    if (event.GetEventObject() == this) ShowSelectedPage();
    event.Skip();
}
