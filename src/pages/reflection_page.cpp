#include "pages/reflection_page.h"

#include "res/resource_ids.h"

CReflectionPage::CReflectionPage(wxWindow* parent, CStaticGLView& view)
    : CSidePage(res::IDD_REFLECTION_PAGE, parent, view, "Reflection") {
    OnInitDialog();
}
