/*
 * Flattens the given image into an opaque copy, keeps a bitmap of it for painting, and lets the
 * mouse scroll the view or change a rectangle over it. The selection is held in image pixels,
 * while scroll positions and ranges are in client pixels; ImageToClient and ClientToImage convert
 * between the two with one shared offset. A button press picks a drag mode, motion applies it, and
 * release or loss of the capture clears it. UpdateLayout has to run after a change of image, zoom
 * or client size and before a new scroll position is set, because SetScroll clamps to the ranges
 * it computes.
 */
#include "controls/image_area_selection.h"

#include <algorithm>
#include <filesystem>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/statusbr.h>

#include "controls/dib_bitmap.h"
#include "controls/control_support.h"
#include "controls/dpi_support.h"

namespace {

constexpr int kTimerId = 55;

}  // namespace

// The always-shown scroll bars are disabled rather than hidden when not needed, so a change of
// range does not alter the client size from which the ranges are computed.
CImageAreaSelection::CImageAreaSelection(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxHSCROLL | wxVSCROLL | wxALWAYS_SHOW_SB | wxBORDER_SUNKEN | wxWANTS_CHARS),
      m_timer(this, kTimerId) {
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the system from erasing
    // the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    SetScrollbar(wxVERTICAL, 0, 0, 0);
    Bind(wxEVT_PAINT, &CImageAreaSelection::OnPaint, this);
    Bind(wxEVT_SIZE, &CImageAreaSelection::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CImageAreaSelection::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CImageAreaSelection::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CImageAreaSelection::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &CImageAreaSelection::OnRightUp, this);
    Bind(wxEVT_MOTION, &CImageAreaSelection::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CImageAreaSelection::OnWheel, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CImageAreaSelection::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CImageAreaSelection::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CImageAreaSelection::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CImageAreaSelection::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CImageAreaSelection::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CImageAreaSelection::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CImageAreaSelection::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CImageAreaSelection::OnScroll, this);
    Bind(wxEVT_KEY_DOWN, &CImageAreaSelection::OnKey, this);
    Bind(wxEVT_KEY_UP, &CImageAreaSelection::OnKey, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CImageAreaSelection::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CImageAreaSelection::OnTimer, this, kTimerId);
}

CImageAreaSelection::~CImageAreaSelection() {
    m_timer.Stop();
    // A dialog closed in the middle of a drag (Escape) takes the control with the mouse still held.
    if (HasCapture()) ReleaseMouse();
}

// ---- image and selection -----------------------------------------------------------------------

int CImageAreaSelection::LoadImageFile(const std::string& path, bool force) {
    // Loads into a local image, so that a failed load without `force` leaves the current picture,
    // path and selection as they were. With `force` a failure leaves the view empty.
    CDib loaded;
    const int result = loaded.Load(path, true);
    if (result != 0 || force) {
        m_image.Destroy();
        m_shown = wxBitmap();
    }
    if (result != 0) SetImage(loaded, path, result);
    Refresh();
    return result;
}

void CImageAreaSelection::SetImage(const CDib& image, const std::string& path, int info) {
    if (!image.IsValid()) return;
    if (!m_image.Create(image.GetWidth(), image.GetHeight(), true)) return;
    // The pattern goes in first and the image is blended over it; setting alpha to 255 afterwards
    // makes the result opaque, so painting needs no blending of its own.
    m_image.TilePattern(0, 0);
    m_image.Composite(&image);
    m_image.SetAlpha(255);
    m_shown = DibToBitmap(m_image);
    m_path = path;
    m_info = info;
    // Takes the new size into m_imageWidth and m_imageHeight, which the selection below is built
    // from, and renews the scroll ranges that SetScroll clamps to.
    UpdateLayout(false);
    m_selection = RECT{0, 0, m_imageWidth, m_imageHeight};
    ClampSelection(m_selection, m_imageWidth, m_imageHeight, kDragNone, Grip{}, m_limits);
    const int back = ScaleX(this, 30);
    SetScroll(m_selection.left - back, m_selection.top - back);
    UpdateStatusTexts();
    Refresh();
}

void CImageAreaSelection::SetSelection(const RECT& selection, bool withDragState, int dragMode, Grip grip,
                                       bool scrollIntoView) {
    if (!m_image.IsValid()) return;
    m_selection = selection;
    // Without a drag state from the caller, the drag in progress decides how the rectangle is
    // clamped. No command goes to the parent from here, so the parent may call this from its own
    // command handler without starting a loop.
    ClampSelection(m_selection, m_imageWidth, m_imageHeight, withDragState ? dragMode : m_dragMode,
                   withDragState ? grip : m_grip, m_limits);
    if (scrollIntoView) {
        const int back = ScaleX(this, 30);
        SetScroll(m_selection.left - back, m_selection.top - back);
    }
    Refresh();
}

bool CImageAreaSelection::SetZoomIndex(int index, bool redraw) {
    // A percentage of 0 marks an index that is not in the zoom table; the current zoom then stays.
    if (ZoomPercent(index) == 0) return false;
    m_zoomIndex = index;
    // The ranges depend on the zoom although the client size is unchanged, so the layout must not
    // be skipped as it is for a resize to the same size.
    UpdateLayout(false);
    if (m_statusBar) m_statusBar->SetStatusText("  " + FormatZoomPercent(ZoomPercent(index)), 0);
    if (redraw) Refresh();
    return true;
}

void CImageAreaSelection::EnableScrollBars(bool on) {
    m_scrollBars = on;
    UpdateLayout(false);
}

void CImageAreaSelection::AttachStatusBar(wxStatusBar* bar) {
    m_statusBar = bar;
    if (!bar) return;
    if (bar->GetFieldsCount() < 4) bar->SetFieldsCount(4);
    // A width of -1 gives the last pane, the path, whatever room is left. The texts themselves are
    // written by UpdateStatusTexts.
    const int widths[4] = {ScaleX(this, 60), ScaleX(this, 80), ScaleX(this, 60), -1};
    bar->SetStatusWidths(4, widths);
}

void CImageAreaSelection::UpdateStatusTexts() {
    if (!m_statusBar) return;
    m_statusBar->SetStatusText("  " + FormatZoomPercent(ZoomPercent(m_zoomIndex)), 0);
    wxString size = wxString::Format(" %dx%d", m_imageWidth, m_imageHeight);
    if (m_info != 0) size += wxString::Format("x%d", m_info);
    m_statusBar->SetStatusText(size, 1);
    // The size pane grows when this font needs more room than its usual width.
    const int needed = m_statusBar->GetTextExtent(size).x + ScaleX(this, 14);
    // At 100% display scaling a text 75 pixels wide needs 75 + 14 = 89, more than the usual 80, so
    // the pane becomes 89 wide.
    if (needed > ScaleX(this, 80)) {
        const int widths[4] = {ScaleX(this, 60), needed, ScaleX(this, 60), -1};
        m_statusBar->SetStatusWidths(4, widths);
    }
    if (m_path.empty()) return;
    // With an error code, file_size reports a missing or unreadable file instead of throwing.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(std::filesystem::path(m_path), ec);
    if (!ec) m_statusBar->SetStatusText(" " + FormatFileSize(bytes), 2);
    m_statusBar->SetStatusText(wxString(" ") + wxString::FromUTF8(m_path), 3);
}

void CImageAreaSelection::UpdateLayout(bool onlyWhenResized) {
    if (!m_image.IsValid()) return;
    // When the image size changes, the old rectangle may reach beyond the new image, so it is
    // clamped again before anything is drawn or hit-tested with it.
    if (m_image.GetWidth() != m_imageWidth || m_image.GetHeight() != m_imageHeight) {
        m_imageWidth = m_image.GetWidth();
        m_imageHeight = m_image.GetHeight();
        ClampSelection(m_selection, m_imageWidth, m_imageHeight, m_dragMode, m_grip, m_limits);
    }
    const wxSize client = GetClientSize();
    if (onlyWhenResized && client == m_client) return;
    m_client = client;
    // With the bars off, ranges and position keep their last values. If they are switched off
    // before the first image, the ranges stay 0 and SetScroll holds the view at 0.
    if (!m_scrollBars) return;
    m_rangeX = ScrollRange(client.x, m_imageWidth, Zoom(), Margin());
    m_rangeY = ScrollRange(client.y, m_imageHeight, Zoom(), Margin());
    // Setting the position to itself clamps it to the new ranges and brings the scroll bars up to
    // date.
    SetScroll(m_scrollX, m_scrollY);
}

void CImageAreaSelection::SetScroll(int x, int y) {
    // This is the only place that writes the scroll position, so callers may pass values outside
    // the range: -30 becomes 0, and 320 with a range of 300 becomes 300. It does not repaint; the
    // callers do that.
    m_scrollX = std::clamp(x, 0, m_rangeX);
    m_scrollY = std::clamp(y, 0, m_rangeY);
    if (!m_scrollBars) return;
    // A thumb can go no further than the bar's range minus its page. With a client width of 400
    // and m_rangeX 250 the bar gets 650 and a page of 400, so the last position is 250. A range of
    // 0 disables the bar.
    const wxSize client = GetClientSize();
    // The bars show the range 0..range with a page of the client size.
    SetScrollbar(wxHORIZONTAL, m_scrollX, m_rangeX > 0 ? client.x : 0, m_rangeX > 0 ? m_rangeX + client.x : 0);
    SetScrollbar(wxVERTICAL, m_scrollY, m_rangeY > 0 ? client.y : 0, m_rangeY > 0 ? m_rangeY + client.y : 0);
}

wxPoint CImageAreaSelection::ImageToClient(const wxPoint& p) const {
    const wxSize client = GetClientSize();
    const int ox = ImageAxisOffset(client.x, m_imageWidth, Zoom(), Margin(), m_scrollX);
    const int oy = ImageAxisOffset(client.y, m_imageHeight, Zoom(), Margin(), m_scrollY);
    return wxPoint(ImageToClientAxis(p.x, ox, Zoom()), ImageToClientAxis(p.y, oy, Zoom()));
}

// Takes its offsets from the same function and inputs as ImageToClient; if the two differed,
// clicks would miss what is drawn under the pointer.
wxPoint CImageAreaSelection::ClientToImage(const wxPoint& p) const {
    const wxSize client = GetClientSize();
    const int ox = ImageAxisOffset(client.x, m_imageWidth, Zoom(), Margin(), m_scrollX);
    const int oy = ImageAxisOffset(client.y, m_imageHeight, Zoom(), Margin(), m_scrollY);
    const int percent = ZoomPercent(m_zoomIndex);
    return wxPoint(ClientToImageAxis(p.x, ox, percent), ClientToImageAxis(p.y, oy, percent));
}

// The corners are converted to client pixels before the test, so the grips stay equally easy to
// hit at any zoom; only the display scaling changes their reach.
Grip CImageAreaSelection::HitGrip(const wxPoint& point) const {
    const wxSize client = GetClientSize();
    const wxPoint tl = ImageToClient(wxPoint(m_selection.left, m_selection.top));
    const wxPoint br = ImageToClient(wxPoint(m_selection.right, m_selection.bottom));
    return HitSelectionGrip(POINT{point.x, point.y}, RECT{0, 0, client.x, client.y}, RECT{tl.x, tl.y, br.x, br.y},
                            ScaleX(this, 4), m_viewOnly, CanScroll());
}

void CImageAreaSelection::Notify() { NotifyParentCommand(this); }

// ---- mouse -------------------------------------------------------------------------------------

void CImageAreaSelection::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    if (!m_image.IsValid()) return;
    const wxPoint p = event.GetPosition();
    // A selection that covers the whole image has nowhere to move, so a press inside it starts a
    // new rectangle instead. Shift forces a new rectangle wherever the press lands, and Ctrl makes
    // any press count as inside, which leads to panning.
    const bool whole = m_selection == RECT{0, 0, m_imageWidth, m_imageHeight};
    Grip grip;
    if (event.ControlDown() && !m_viewOnly) {
        grip = Grip{1, 1};
    } else {
        grip = HitGrip(p);
        if (!m_viewOnly && ((whole && grip.IsInside()) || event.ShiftDown())) grip = Grip{};
    }
    if (grip.IsInside() && (m_viewOnly || event.ControlDown())) {
        m_dragMode = kDragPan;
        // Remembers the scrolled position under the pointer. Pressed at 100 with scroll 50, the
        // anchor is 150; when the pointer reaches 80, OnMotion sets the scroll to 150 - 80 = 70,
        // and the image follows the hand.
        m_anchor = p + wxPoint(m_scrollX, m_scrollY);
    } else if (grip.IsInside()) {
        m_dragMode = kDragMove;
        const wxPoint ip = ClientToImage(p);
        // Here the anchor is the distance in image pixels from the selection's corner to the
        // pointer. Pressed at 120 with left at 100 it is 20, so a pointer at 150 puts left at 130.
        m_anchor = ip - wxPoint(m_selection.left, m_selection.top);
        m_timer.Start(50);
    } else if (!m_viewOnly) {
        m_dragMode = kDragResize;
        if (grip.IsNone()) {
            const wxPoint ip = ClientToImage(p);
            // The new rectangle starts at its smallest size and is held by its bottom right
            // corner, so the following motion stretches it away from the pressed point. The parent
            // hears of it at once, before any motion.
            grip = Grip{2, 2};
            m_selection = RECT{ip.x, ip.y, ip.x + m_limits.minWidth, ip.y + m_limits.minHeight};
            ClampSelection(m_selection, m_imageWidth, m_imageHeight, kDragResize, grip, m_limits);
            Notify();
            Refresh();
            Update();
        }
        m_timer.Start(50);
    } else {
        // In view-only mode a press outside the image starts no drag and must not capture the
        // mouse.
        return;
    }
    m_grip = grip;
    if (!HasCapture()) CaptureMouse();
    UpdateCursor(p);
}

void CImageAreaSelection::OnMotion(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    if (m_dragMode == kDragPan) {
        // Panning leaves the selection alone, so the parent is not notified.
        const wxPoint to = m_anchor - p;
        SetScroll(to.x, to.y);
        Refresh();
        Update();
    } else if (m_dragMode == kDragMove) {
        const wxPoint ip = ClientToImage(p) - m_anchor;
        const int w = m_selection.Width();
        const int h = m_selection.Height();
        // Rebuilt from the corner with the old width and height, so that moving does not change
        // the size; the clamp then applies the image's borders.
        m_selection = RECT{ip.x, ip.y, ip.x + w, ip.y + h};
        ClampSelection(m_selection, m_imageWidth, m_imageHeight, kDragMove, m_grip, m_limits);
        m_changedWhileDragging = true;
        Notify();
        Refresh();
        Update();
    } else if (m_dragMode == kDragResize) {
        const wxPoint ip = ClientToImage(p);
        ResizeSelection(m_selection, m_grip, POINT{ip.x, ip.y});
        ClampSelection(m_selection, m_imageWidth, m_imageHeight, kDragResize, m_grip, m_limits);
        m_changedWhileDragging = true;
        Notify();
        Refresh();
        Update();
    }
    UpdateCursor(p);
}

// Ends any kind of drag, for both mouse buttons. The capture is checked first because ReleaseMouse
// asserts when the window does not hold it, as after a press that started no drag.
void CImageAreaSelection::EndDrag() {
    m_dragMode = kDragNone;
    m_grip = Grip{0, 0};
    m_timer.Stop();
    if (HasCapture()) ReleaseMouse();
}

void CImageAreaSelection::OnLeftUp(wxMouseEvent& event) {
    // The drag ends before the parent is told, so a handler that asks GetDragMode gets kDragNone
    // and can tell this final command from those sent during the drag.
    EndDrag();
    if (!m_viewOnly) {
        m_changedWhileDragging = false;
        Notify();
    }
    UpdateCursor(event.GetPosition());
}

void CImageAreaSelection::OnRightDown(wxMouseEvent& event) {
    // The right button pans in either mode and needs no hit test, wherever the selection lies.
    m_dragMode = kDragPan;
    m_anchor = event.GetPosition() + wxPoint(m_scrollX, m_scrollY);
    if (!HasCapture()) CaptureMouse();
    UpdateCursor(event.GetPosition());
}

void CImageAreaSelection::OnRightUp(wxMouseEvent& event) {
    EndDrag();
    UpdateCursor(event.GetPosition());
}

// wxWidgets requires a window that captures the mouse to handle this event. The capture is already
// gone, so the state is reset here without EndDrag and its release.
void CImageAreaSelection::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_dragMode = kDragNone;
    m_grip = Grip{0, 0};
    m_timer.Stop();
    m_changedWhileDragging = false;
}

void CImageAreaSelection::OnWheel(wxMouseEvent& event) {
    const int delta = event.GetWheelRotation();
    if (delta == 0) return;
    if (event.ControlDown()) {
        const int next = StepZoomIndex(m_zoomIndex, delta);
        const wxPoint p = event.GetPosition();
        const wxSize client = GetClientSize();
        const int oldPercent = ZoomPercent(m_zoomIndex);
        const int newPercent = ZoomPercent(next);
        // Both positions are computed before SetZoomIndex, which replaces the zoom and may clamp
        // the scroll position they start from. They are set after it, because only then do the
        // ranges fit the new zoom.
        const int x = ScrollForZoomAbout(p.x, client.x, m_imageWidth, Margin(), m_scrollX, oldPercent, newPercent);
        const int y = ScrollForZoomAbout(p.y, client.y, m_imageHeight, Margin(), m_scrollY, oldPercent, newPercent);
        SetZoomIndex(next, false);
        SetScroll(x, y);
        Refresh();
        Notify();
        return;
    }
    // A wheel step covers 20 image pixels: 10 client pixels at 50%, 40 at 200%, and at least 1 so
    // that a small zoom still scrolls. The size of the rotation is not used, only its sign.
    const int step = std::max(1, static_cast<int>(std::lround(20 * Zoom())));
    const int amount = delta < 0 ? step : -step;
    const bool horizontal = event.ShiftDown() || event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
    if (horizontal)
        SetScroll(m_scrollX + amount, m_scrollY);
    else
        SetScroll(m_scrollX, m_scrollY + amount);
    Refresh();
    Update();
}

// A plain window does not move its own thumb, so each scroll event is turned into a position for
// SetScroll, which also limits steps beyond either end. Steps are in client pixels, whatever the
// zoom.
void CImageAreaSelection::OnScroll(wxScrollWinEvent& event) {
    const bool horizontal = event.GetOrientation() == wxHORIZONTAL;
    const int range = horizontal ? m_rangeX : m_rangeY;
    int pos = horizontal ? m_scrollX : m_scrollY;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_LINEUP) pos -= 1;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN) pos += 1;
    else if (type == wxEVT_SCROLLWIN_PAGEUP) pos -= 40;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN) pos += 40;
    else if (type == wxEVT_SCROLLWIN_TOP) pos = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM) pos = range;
    else pos = event.GetPosition();
    if (horizontal) SetScroll(pos, m_scrollY);
    else SetScroll(m_scrollX, pos);
    Refresh();
    Update();
}

void CImageAreaSelection::OnKey(wxKeyEvent& event) {
    // Ctrl and Shift change what a press would do, so the cursor must follow them even while the
    // mouse rests.
    UpdateCursor(ScreenToClient(wxGetMousePosition()));
    event.Skip();
}

void CImageAreaSelection::OnTimer(wxTimerEvent&) {
    // A right press during a selection drag turns it into a pan without stopping the timer; the
    // timer then stops itself here.
    if (m_dragMode != kDragMove && m_dragMode != kDragResize) {
        m_timer.Stop();
        return;
    }
    // The pointer is polled because a mouse held still outside the window sends no motion events.
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    const wxSize client = GetClientSize();
    int x = m_scrollX;
    int y = m_scrollY;
    // The further outside the pointer is, the faster the view scrolls: 40 pixels above the top
    // gives 40 / 4 + 10 = 20 pixels per tick.
    if (p.y < 0) y -= -p.y / 4 + 10;
    else if (p.y >= client.y) y += (p.y - client.y) / 4 + 10;
    if (p.x < 0) x -= -p.x / 4 + 10;
    else if (p.x >= client.x) x += (p.x - client.x) / 4 + 10;
    if (x != m_scrollX || y != m_scrollY) {
        SetScroll(x, y);
        Refresh();
    }
}

void CImageAreaSelection::UpdateCursor(const wxPoint& point) {
    wxStockCursor cursor = wxCURSOR_ARROW;
    if (m_dragMode == kDragPan || m_viewOnly || wxGetKeyState(WXK_CONTROL)) {
        cursor = CanScroll() ? wxCURSOR_HAND : wxCURSOR_ARROW;
    } else {
        // During a drag the held grip decides, not the place under the pointer, so the cursor does
        // not change when the pointer runs ahead of a clamped edge.
        const Grip grip = m_dragMode != kDragNone ? m_grip : HitGrip(point);
        const bool whole = m_selection == RECT{0, 0, m_imageWidth, m_imageHeight};
        // The inside case has to come before the tests for a middle column or row, since the
        // inside grip is 1 in both. Equal column and row mean top left or bottom right; the other
        // two corners get the opposite diagonal.
        if (grip.IsNone() || wxGetKeyState(WXK_SHIFT) || (grip.IsInside() && whole)) cursor = wxCURSOR_ARROW;
        else if (grip.IsInside()) cursor = wxCURSOR_SIZING;
        else if (grip.column == 1) cursor = wxCURSOR_SIZENS;
        else if (grip.row == 1) cursor = wxCURSOR_SIZEWE;
        else if (grip.column == grip.row) cursor = wxCURSOR_SIZENWSE;
        else cursor = wxCURSOR_SIZENESW;
    }
    SetCursor(wxCursor(cursor));
}

void CImageAreaSelection::OnSize(wxSizeEvent& event) {
    UpdateLayout(true);
    Refresh();
    event.Skip();
}

// ---- drawing -----------------------------------------------------------------------------------

void CImageAreaSelection::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    if (!m_image.IsValid() || !m_shown.IsOk()) return;
    const int percent = ZoomPercent(m_zoomIndex);
    // The visible part of the image, one pixel more at the bottom right, stretched to its place.
    wxPoint first = ClientToImage(wxPoint(0, 0));
    wxPoint last = ClientToImage(wxPoint(client.x, client.y));
    // GetSubBitmap needs a rectangle within the bitmap, but the window may show space around the
    // image. Scaling only this part keeps the cost tied to the window: a 4000x3000 image at 200%
    // would otherwise need 8000x6000 pixels.
    first.x = std::clamp(first.x, 0, m_imageWidth);
    first.y = std::clamp(first.y, 0, m_imageHeight);
    last.x = std::clamp(last.x + 1, 0, m_imageWidth);
    last.y = std::clamp(last.y + 1, 0, m_imageHeight);
    if (last.x > first.x && last.y > first.y) {
        const wxRect source(first, wxSize(last.x - first.x, last.y - first.y));
        const wxPoint at = ImageToClient(first);
        const wxPoint end = ImageToClient(last);
        wxImage part = m_shown.GetSubBitmap(source).ConvertToImage();
        // Averaging keeps fine detail from dropping out when shrinking; from 100% up, nearest
        // keeps each image pixel a sharp block.
        const wxImageResizeQuality quality = percent < 100 ? wxIMAGE_QUALITY_BOX_AVERAGE : wxIMAGE_QUALITY_NEAREST;
        if (end.x - at.x > 0 && end.y - at.y > 0) part.Rescale(end.x - at.x, end.y - at.y, quality);
        dc.DrawBitmap(wxBitmap(part), at);
    }
    if (m_viewOnly) return;

    const wxPoint tl = ImageToClient(wxPoint(m_selection.left, m_selection.top));
    const wxPoint br = ImageToClient(wxPoint(m_selection.right, m_selection.bottom));
    const wxPoint imageTl = ImageToClient(wxPoint(0, 0));
    const wxPoint imageBr = ImageToClient(wxPoint(m_imageWidth, m_imageHeight));
    // Outside the selection the image is darkened with black at half opacity.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (gc) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(wxColour(0, 0, 0, 128)));
        const double left = imageTl.x;
        const double right = imageBr.x;
        // The strips above and below span the image, and those at the sides reach only from the
        // selection's top to its bottom. None overlap, as a place covered twice would come out
        // darker.
        gc->DrawRectangle(left, imageTl.y, right - left, tl.y - imageTl.y);
        gc->DrawRectangle(left, br.y, right - left, imageBr.y - br.y);
        gc->DrawRectangle(left, tl.y, tl.x - left, br.y - tl.y);
        gc->DrawRectangle(br.x, tl.y, right - br.x, br.y - tl.y);
        // The context is destroyed before the DC is used again, so that its shading is finished
        // and the outline lands on top.
        gc.reset();
    }
    // The outline, grown by one pixel: a white line with black dashes over it, visible on any image.
    const wxRect outline(wxPoint(tl.x - 1, tl.y - 1), wxPoint(br.x, br.y));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(*wxWHITE, 1));
    dc.DrawRectangle(outline);
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SHORT_DASH));
    dc.DrawRectangle(outline);
    // The eight grips.
    const int a = ScaleX(this, 4);
    // GetRight is the last pixel inside the rectangle. A selection drawn from 10 to 20 gives an
    // outline at 9 with width 12, so the grips centre on 9, 15 and 20.
    const int xs[3] = {outline.x, outline.x + outline.width / 2, outline.GetRight()};
    const int ys[3] = {outline.y, outline.y + outline.height / 2, outline.GetBottom()};
    dc.SetPen(wxPen(*wxWHITE));
    dc.SetBrush(*wxBLACK_BRUSH);
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            // The middle cell stands for the inside of the selection, which is dragged without a
            // grip.
            if (c == 1 && r == 1) continue;
            dc.DrawRectangle(xs[c] - a / 2, ys[r] - a / 2, a, a);
        }
    }
}
