#include "pages/transformation_page.h"

#include "res/resource_ids.h"

CTransformationPage::CTransformationPage(wxWindow* parent, CStaticGLView& view)
    : CSidePage(res::IDD_TRANSFORMATION_PAGE, parent, view, "Transformation") {
    OnInitDialog();
}
