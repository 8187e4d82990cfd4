#include "pages/side_page.h"

#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/combobox.h>
#include <wx/eventfilter.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>

#include "controls/window_translation.h"
#include "document/static_gl_view.h"
#include "foundation/language.h"
#include "pages/design_spin_arrows.h"

namespace {

bool IsValueControl(const wxWindow* w) {
    return wxDynamicCast(w, wxScrollBar) || wxDynamicCast(w, wxSlider) || wxDynamicCast(w, wxSpinButton) ||
           wxDynamicCast(w, wxSpinCtrl) || wxDynamicCast(w, wxSpinCtrlDouble) || wxDynamicCast(w, wxChoice) ||
           wxDynamicCast(w, wxComboBox) || wxDynamicCast(w, wxComboCtrl) ||
           dynamic_cast<const CSpinArrows*>(w);
}

bool IsHorizontalBar(const wxWindow* w) {
    if (auto* bar = wxDynamicCast(w, wxScrollBar)) return !bar->IsVertical();
    if (auto* slider = wxDynamicCast(w, wxSlider)) return !slider->HasFlag(wxSL_VERTICAL);
    return false;
}

CSidePage* PageOf(wxWindow* w) {
    for (; w && !w->IsTopLevel(); w = w->GetParent())
        if (auto* page = dynamic_cast<CSidePage*>(w)) return page;
    return nullptr;
}

// The toolkit hands the wheel to the window under the pointer, and a bar or a choice field there turns
// its value. Every wheel event passes this filter first, before the control or the toolkit's own
// handling sees it; one over a page's value control without the focus is turned into the page's wheel.
class CPageWheelFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_MOUSEWHEEL) return Event_Skip;
        auto* target = wxDynamicCast(event.GetEventObject(), wxWindow);
        CSidePage* page = PageOf(target);
        if (!page || target == page || !CSidePage::WheelScrollsPageOver(target)) return Event_Skip;
        wxMouseEvent wheel(static_cast<wxMouseEvent&>(event));
        // The toolkit passes the wheel over a horizontal bar on as a sideways one, down as right; the
        // page scrolls up and down only.
        if (wheel.m_wheelAxis == wxMOUSE_WHEEL_HORIZONTAL && IsHorizontalBar(target)) {
            wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
            wheel.m_wheelRotation = -wheel.m_wheelRotation;
        }
        wheel.SetEventObject(page);
        wheel.SetId(page->GetId());
        const wxPoint at = page->ScreenToClient(target->ClientToScreen(wheel.GetPosition()));
        wheel.m_x = at.x;
        wheel.m_y = at.y;
        page->GetEventHandler()->ProcessEvent(wheel);
        return Event_Processed;
    }
};

CPageWheelFilter g_wheelFilter;
int g_pagesAlive = 0;

}  // namespace

bool CSidePage::WheelScrollsPageOver(const wxWindow* control) {
    const wxWindow* focus = wxWindow::FindFocus();
    for (const wxWindow* w = control; w && !w->IsTopLevel() && !dynamic_cast<const CSidePage*>(w);
         w = w->GetParent()) {
        if (!IsValueControl(w)) continue;
        // The focus may sit in a part of the control (the entry of a combo box).
        for (const wxWindow* f = focus; f; f = f->GetParent())
            if (f == w) return false;
        return true;
    }
    return false;
}

CSidePage::CSidePage(int templateId, wxWindow* parent, CStaticGLView& view, const char* section)
    : CResizablePage(templateId, parent), m_view(view), m_section(section) {
    if (g_pagesAlive++ == 0) wxEvtHandler::AddFilter(&g_wheelFilter);
}

CSidePage::~CSidePage() {
    if (--g_pagesAlive == 0) wxEvtHandler::RemoveFilter(&g_wheelFilter);
}

void CSidePage::CreateNowOrLater(EBuild build) {
    if (build == kBuildNow) {
        CreatePageControls();
        return;
    }
    m_built = false;
    Bind(wxEVT_SIZE, &CSidePage::OnEmptySize, this);
}

void CSidePage::OnEmptySize(wxSizeEvent& event) {
    m_sizedWhileEmpty = true;
    event.Skip();
}

void CSidePage::Build() {
    if (m_built) return;
    Unbind(wxEVT_SIZE, &CSidePage::OnEmptySize, this);
    m_built = true;
    // As a page built at once: created and anchored at its template size, translated, filled, and then
    // laid out anew by the anchors at the size its parent gave it. Texts that wrap to the width they
    // are set at (a check box's) are set as a built page got them: at start-up, before the window had
    // its size, at the template size; when the language changed later, at the size of then (taken to
    // be the size of now).
    const wxSize size = GetSize();
    CreatePageControls();
    if (m_languageWhileSized) SetSize(size);
    ApplyLanguage();
    UpdateControls(1);
    if (m_sizedWhileEmpty) SetSize(size);
}

bool CSidePage::DeferLanguage() {
    if (m_built) return false;
    if (m_sizedWhileEmpty) m_languageWhileSized = true;
    return true;
}

void CSidePage::ApplyLanguage() {
    if (DeferLanguage()) return;
    TranslateDialog(g_Language, m_section, this);
}

int CSidePage::UpdateControls(int /*clearPreset*/) {
    if (!m_built) return 1;
    ++m_updates;
    return 1;
}

void CSidePage::CreatePresetBox(const std::string& registrySection, const std::string& groupTitle,
                                const wxRect& rect96, CPresetBox::Reader reader, CPresetBox::Writer writer) {
    m_presets = std::make_unique<CPresetBox>(this, registrySection, groupTitle, rect96, std::move(reader),
                                             std::move(writer));
}

void CSidePage::ClearPresetSelection() {
    if (m_presets) m_presets->ClearSelection();
}

void CSidePage::BeginPresetApply() {
    m_view.SuspendUndo(1, 0);
}

void CSidePage::EndPresetApply() {
    m_view.SuspendUndo(0, 1);
}

bool CSidePage::BeginBarScroll(ScrollCode code, int oldPos, int newPos, int dragMode) {
    if (code == ScrollCode::EndScroll) return false;
    if (code == ScrollCode::ThumbTrack) m_view.SetDragMode(dragMode);
    if (code == ScrollCode::ThumbPosition) m_view.SetDragMode(CStaticGLView::kDragNone);
    return newPos != oldPos;
}

void CSidePage::AnchorValueRows(const std::vector<SValueRow*>& rows) {
    for (SValueRow* r : rows) {
        AddAnchor(r->bar, TOP_LEFT, ANCHOR{100, 0});
        AddAnchor(r->label, ANCHOR{100, 0});
    }
    FitRowCaptions(*this, rows);
}
