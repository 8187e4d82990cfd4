#include "pages/project_page.h"

#include "platform/registry.h"
#include "res/resource_ids.h"

CProjectPage::CProjectPage(wxWindow* parent, CStaticGLView& view)
    : CSidePage(res::IDD_PROJECT_PAGE, parent, view, "Project") {
    OnInitDialog();
}

void CProjectPage::SetModelsListMode(int mode) {
    m_modelsListMode = mode ? 1 : 0;
}

void CProjectPage::SetModelsViewStyle(int style) {
    WriteProfileInt("", "Models view style", style ? 1 : 0);
}
