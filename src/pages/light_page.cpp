#include "pages/light_page.h"

#include "res/resource_ids.h"

CLightPage::CLightPage(wxWindow* parent, CStaticGLView& view)
    : CSidePage(res::IDD_LIGHT_PAGE, parent, view, "Light") {
    OnInitDialog();
}
