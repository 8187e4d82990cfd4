// CCameraPage: the Model page (tab "Camera"): camera rotation, zoom and perspective of the scene.
#pragma once

#include "pages/side_page.h"

class CCameraPage : public CSidePage {
public:
    CCameraPage(wxWindow* parent, CStaticGLView& view);

    // absolute: the zoom becomes value; otherwise the current zoom taken to the nearest integer plus
    // value. Applied through the preview control as an interactive change.
    void SetZoom(int value, bool absolute, bool updateScroll);
};
