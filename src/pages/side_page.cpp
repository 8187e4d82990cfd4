#include "pages/side_page.h"

#include "controls/window_translation.h"
#include "document/static_gl_view.h"
#include "foundation/language.h"

CSidePage::CSidePage(int templateId, wxWindow* parent, CStaticGLView& view, const char* section)
    : CResizablePage(templateId, parent), m_view(view), m_section(section) {}

void CSidePage::ApplyLanguage() {
    TranslateDialog(g_Language, m_section, this);
}

int CSidePage::UpdateControls(int /*clearPreset*/) {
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
