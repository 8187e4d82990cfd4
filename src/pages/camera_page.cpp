#include "pages/camera_page.h"

#include <cmath>

#include "document/static_gl_view.h"
#include "res/resource_ids.h"

CCameraPage::CCameraPage(wxWindow* parent, CStaticGLView& view)
    : CSidePage(res::IDD_CAMERA_PAGE, parent, view, "Model") {
    OnInitDialog();
}

void CCameraPage::SetZoom(int value, bool absolute, bool /*updateScroll*/) {
    // The page has no zoom slider yet, so there is no scroll position to follow.
    const float zoom =
        absolute ? static_cast<float>(value) : static_cast<float>(std::lround(m_view.GetZoom()) + value);
    m_view.SetZoom(zoom, 1);
}
