// The preview window: the child window of the main window that shows the preview control's render
// buffer and hands paint, size, mouse and focus events to CStaticGLView. It also runs the control's
// timers on the toolkit's timers.
#pragma once

#include <wx/window.h>

class CStaticGLView;

class CPreviewWindow : public wxWindow {
public:
    // The view is not owned and must outlive the window.
    CPreviewWindow(wxWindow* parent, wxWindowID id, CStaticGLView& view);
    ~CPreviewWindow() override;

    CStaticGLView& GetView() { return m_view; }
    // Invalidates the shown picture; updateNow also paints at once.
    void Redraw(bool updateNow);

private:
    void OnPaint(wxPaintEvent& event);

    CStaticGLView& m_view;
};
