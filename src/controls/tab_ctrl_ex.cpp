#include "controls/tab_ctrl_ex.h"

#include <utility>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

namespace {

#ifdef __WXGTK3__
// The desktop themes pad notebook tabs for touch (about 12 px a side and a 30 px minimum) and set their
// captions in the window font, so a side panel of six captions shows only two or three of them. Tab
// strips of this class take the padding of a classic tab strip and captions a size smaller (the size
// classic tab strips used); the theme's colours stay. One style sheet for the screen, matched by the
// class name that each strip carries.
constexpr const char* kCompactClass = "lumivex-compact-tabs";

void UseCompactTabs(GtkWidget* notebook) {
    static GtkCssProvider* const css = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            provider,
            "notebook.lumivex-compact-tabs > header > tabs > tab { padding: 0.15em 0.25em; min-width: 0;"
            " min-height: 0; margin: 0; }"
            "notebook.lumivex-compact-tabs > header > tabs > tab label { font-size: 0.8em; }"
            "notebook.lumivex-compact-tabs > header > tabs > arrow { min-width: 0; padding: 0 0.15em; }",
            -1, nullptr);
        return provider;
    }();
    if (!notebook) return;
    // Once for each screen (a display opened again is a new screen).
    GdkScreen* screen = gtk_widget_get_screen(notebook);
    if (screen && !g_object_get_data(G_OBJECT(screen), kCompactClass)) {
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_set_data(G_OBJECT(screen), kCompactClass, css);
    }
    gtk_style_context_add_class(gtk_widget_get_style_context(notebook), kCompactClass);
}
#endif

}  // namespace

CTabCtrlEx::CTabCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxNotebook(parent, id, pos, size, style) {
#ifdef __WXGTK3__
    UseCompactTabs(m_widget);
#endif
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &CTabCtrlEx::OnPageChanging, this);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CTabCtrlEx::OnPageChanged, this);
}

void CTabCtrlEx::AddPage(const std::string& text, wxWindow* page, std::function<void()> fill) {
    if (!page) return;
    m_pages.push_back(page);
    m_fills.push_back(std::move(fill));
    const bool first = m_pages.size() == 1;
    wxNotebook::AddPage(page, wxString::FromUTF8(text), first);
    if (first) {
        m_current = 0;
        FillPage(0);
        page->Enable(true);
    } else {
        page->Enable(false);
    }
}

wxWindow* CTabCtrlEx::GetPage(int index) {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return nullptr;
    FillPage(index);
    return m_pages[index];
}

bool CTabCtrlEx::IsPageFilled(int index) const {
    return index >= 0 && index < static_cast<int>(m_fills.size()) && !m_fills[index];
}

void CTabCtrlEx::FillPage(int index) {
    // Moved out first: a fill that asks for its own page again finds it filled.
    if (std::function<void()> fill = std::exchange(m_fills[index], nullptr)) fill();
}

void CTabCtrlEx::Activate(int index) {
    if (m_current != index && m_current >= 0 && m_current < static_cast<int>(m_pages.size()))
        m_pages[m_current]->Enable(false);
    m_current = index;
    FillPage(index);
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

// A page is filled before the toolkit switches to it (a click or a key on the tabs), so that nothing of
// the switch meets the empty page.
void CTabCtrlEx::OnPageChanging(wxBookCtrlEvent& event) {
    const int index = event.GetSelection();
    if (event.GetEventObject() == this && index >= 0 && index < static_cast<int>(m_pages.size())) FillPage(index);
    event.Skip();
}

void CTabCtrlEx::OnPageChanged(wxBookCtrlEvent& event) {
    if (event.GetEventObject() == this) ShowSelectedPage();
    event.Skip();
}
