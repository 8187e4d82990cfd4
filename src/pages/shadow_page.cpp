#include "pages/shadow_page.h"

#include "res/resource_ids.h"

CShadowPage::CShadowPage(wxWindow* parent, CStaticGLView& view)
    : CSidePage(res::IDD_SHADOW_PAGE, parent, view, "Shadow") {
    OnInitDialog();
}
