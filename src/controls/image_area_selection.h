// CImageAreaSelection: one image at a chosen zoom in a scrollable view. Unless it is in view-only mode
// the user draws, moves and resizes a selection rectangle on it in image pixels (the grips sit on the
// corners and side middles). Ctrl+wheel zooms about the pointer through a fixed table, the wheel
// scrolls, the right button pans. The parent gets a button command with the control's id whenever the
// selection changes through the mouse, at the end of a selection drag, and after a wheel zoom. An
// attached status bar shows zoom, size, file size and path.
#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "controls/logic/image_area_logic.h"
#include "imaging/dib.h"

class wxStatusBar;

class CImageAreaSelection final : public wxWindow {
public:
    CImageAreaSelection(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize);
    ~CImageAreaSelection() override;

    // Loads an image file; on success (or when forced) the shown image is dropped first. Returns the
    // loader's result (0 = failure).
    int LoadImageFile(const std::string& path, bool force = false);
    // Shows a copy of the image over the transparency checker; the selection becomes the whole image.
    void SetImage(const CDib& image, const std::string& path, int info);
    void SetSelection(const RECT& selection, bool withDragState = false, int dragMode = kDragNone,
                      Grip grip = Grip{}, bool scrollIntoView = false);
    RECT GetSelectionRect() const { return m_selection; }
    bool SetZoomIndex(int index, bool redraw);
    int GetZoomIndex() const { return m_zoomIndex; }
    void EnableScrollBars(bool on);
    void SetViewOnly(bool on) { m_viewOnly = on; }
    void AttachStatusBar(wxStatusBar* bar);
    void UpdateLayout(bool onlyWhenResized);
    void UpdateStatusTexts();

    // Coordinates, for the owner and the tests.
    wxPoint ImageToClient(const wxPoint& imagePoint) const;
    wxPoint ClientToImage(const wxPoint& clientPoint) const;
    wxPoint GetScrollPosition() const { return wxPoint(m_scrollX, m_scrollY); }
    wxPoint GetScrollRange() const { return wxPoint(m_rangeX, m_rangeY); }
    int GetDragMode() const { return m_dragMode; }
    Grip HitGrip(const wxPoint& point) const;
    bool HasImage() const { return m_image.IsValid(); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);
    void UpdateCursor(const wxPoint& point);
    void Notify();
    void SetScroll(int x, int y);
    void EndDrag();
    int Margin() const { return m_viewOnly ? 0 : 1; }
    double Zoom() const { return ZoomPercent(m_zoomIndex) / 100.0; }
    bool CanScroll() const { return m_rangeX > 0 || m_rangeY > 0; }

    bool m_scrollBars = true;
    bool m_viewOnly = false;
    CDib m_image;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    wxSize m_client;
    RECT m_selection{0, 0, 32, 32};
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_rangeX = 0;
    int m_rangeY = 0;
    SelectionLimits m_limits;
    int m_dragMode = kDragNone;
    Grip m_grip{0, 0};
    wxPoint m_anchor;
    bool m_changedWhileDragging = false;
    int m_zoomIndex = kZoomDefaultIndex;
    int m_info = 0;
    std::string m_path;
    wxStatusBar* m_statusBar = nullptr;
    wxTimer m_timer;
    wxBitmap m_shown;  // the image as a bitmap, made once per image
};
