// CTransformationPage: the Transformation page: position, rotation and size of the current object.
#pragma once

#include "pages/side_page.h"

class CTransformationPage : public CSidePage {
public:
    CTransformationPage(wxWindow* parent, CStaticGLView& view);
};
