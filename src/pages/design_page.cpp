#include "pages/design_page.h"

#include "res/resource_ids.h"

CDesignPage::CDesignPage(wxWindow* parent, CStaticGLView& view)
    : CSidePage(res::IDD_DESIGN_PAGE, parent, view, "Design") {
    OnInitDialog();
}
