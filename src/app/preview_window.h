// The preview window: the child window of the main window that shows the preview control's picture and
// hands paint, size, mouse, capture and focus events to CStaticGLView. Sizing of the main window
// arrives as bursts of size events, which stand for the size-move the control expects.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win_types.h"

class CSizeMoveBurst;
class CStaticGLView;

class CPreviewWindow : public wxWindow {
public:
    // The view is not owned and must outlive the window; so must the scheduler installed in it.
    CPreviewWindow(wxWindow* parent, wxWindowID id, CStaticGLView& view);
    ~CPreviewWindow() override;

    CStaticGLView& GetView() { return m_view; }
    // Invalidates the shown picture; updateNow also paints at once.
    void Redraw(bool updateNow);
    // Whether a burst of size events (the stand-in for a size-move) is running.
    bool IsSizing() const;
    // The quiet spell after the last size event that ends a sizing.
    void SetSizingQuietMs(int ms);
    // Runs after each sizing has ended and the control has its new size.
    void SetSizedHandler(std::function<void()> handler) { m_sized = std::move(handler); }

private:
    // What the composed picture depends on besides the render buffer's pixels, which change only with
    // a Redraw.
    struct CPictureKey {
        wxSize client;
        RECT frameRect;
        RECT lastRender;
        RECT backgroundPlacement;
        std::uint32_t background = 0;
        int transparent = 0;
        int fullRender = 0;
        int dimmed = 0;
        bool hasBackgroundImage = false;
        friend bool operator==(const CPictureKey&, const CPictureKey&) = default;
    };
    CPictureKey CurrentKey() const;

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnIconize(wxIconizeEvent& event);
    // Mouse capture from button down to button up; the handler is the control's for that button.
    void ButtonDown(wxMouseEvent& event, void (CStaticGLView::*handler)(int, int, int));
    void ButtonUp(wxMouseEvent& event, void (CStaticGLView::*handler)(int, int, int));
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);
    void ReleaseMouseIfHeld();

    CStaticGLView& m_view;
    std::unique_ptr<CSizeMoveBurst> m_sizeBurst;
    std::function<void()> m_sized;
    wxWindow* m_topLevel = nullptr;
    wxSize m_lastSize;
    // The picture as last composed, and whether a Redraw asked for a new one.
    wxBitmap m_picture;
    CPictureKey m_pictureKey;
    bool m_pictureStale = true;
};
