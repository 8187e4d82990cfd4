#include "pages/side_page.h"

#include "controls/window_translation.h"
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
