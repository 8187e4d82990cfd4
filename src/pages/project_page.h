// CProjectPage: the project page: the model list of the catalogue and the model parameters of the current
// object. It has no tab; the main window keeps it hidden.
#pragma once

#include "pages/side_page.h"

class CProjectPage : public CSidePage {
public:
    CProjectPage(wxWindow* parent, CStaticGLView& view);

    // 0 collapsed, 1 expanded.
    void SetModelsListMode(int mode);
    int GetModelsListMode() const { return m_modelsListMode; }
    // 0 list, 1 icons; kept in "Models view style".
    void SetModelsViewStyle(int style);

private:
    int m_modelsListMode = 0;
};
