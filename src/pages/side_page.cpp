#include "pages/side_page.h"

#include "controls/window_translation.h"
#include "document/static_gl_view.h"
#include "foundation/language.h"

CSidePage::CSidePage(int templateId, wxWindow* parent, CStaticGLView& view, const char* section)
    : CResizablePage(templateId, parent), m_view(view), m_section(section) {}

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
