// CLightPage: the Light page: the lights of the scene.
#pragma once

#include "pages/side_page.h"

class CLightPage : public CSidePage {
public:
    CLightPage(wxWindow* parent, CStaticGLView& view);
};
