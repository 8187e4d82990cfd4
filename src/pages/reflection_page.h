// CReflectionPage: the Reflection page: the floor reflection.
#pragma once

#include "pages/side_page.h"

class CReflectionPage : public CSidePage {
public:
    CReflectionPage(wxWindow* parent, CStaticGLView& view);
};
