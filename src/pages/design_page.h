// CDesignPage: the Design page: text, colours and textures of the current object.
#pragma once

#include "pages/side_page.h"

class CDesignPage : public CSidePage {
public:
    CDesignPage(wxWindow* parent, CStaticGLView& view);

    // Forgets the texture variation applied last.
    void ResetVariationIndex() { m_variationIndex = -1; }
    int GetVariationIndex() const { return m_variationIndex; }

private:
    int m_variationIndex = -1;
};
