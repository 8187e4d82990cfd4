#include "app/preview_window.h"

#include <wx/dcbuffer.h>

#include "document/static_gl_view.h"

CPreviewWindow::CPreviewWindow(wxWindow* parent, wxWindowID id, CStaticGLView& view)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_view(view) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPreviewWindow::OnPaint, this);
}

CPreviewWindow::~CPreviewWindow() = default;

void CPreviewWindow::Redraw(bool updateNow) {
    Refresh(true);
    if (updateNow)
        Update();
}

void CPreviewWindow::OnPaint(wxPaintEvent&) {
    // Placeholder until the view paints its frame: a neutral grey client area.
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(192, 192, 192)));
    dc.Clear();
}
