// CShadowPage: the Shadow page: the floor shadow.
#pragma once

#include "pages/side_page.h"

class CShadowPage : public CSidePage {
public:
    CShadowPage(wxWindow* parent, CStaticGLView& view);
};
