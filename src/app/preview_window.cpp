#include "app/preview_window.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/rawbmp.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdint>

#include "controls/model_load_progress.h"
#include "document/size_move_burst.h"
#include "document/static_gl_view.h"
#include "imaging/dib.h"
#include "platform/timing_trace.h"

namespace {

int MouseFlags(const wxMouseEvent& event) {
    return (event.ShiftDown() ? CStaticGLView::kMouseShift : 0) |
           (event.ControlDown() ? CStaticGLView::kMouseCtrl : 0);
}

// The composed picture is opaque: only its colours go to the screen. Written straight into the
// bitmap's pixels; the way through an image costs a second full conversion on every change.
wxBitmap OpaqueBitmap(const CDib& dib) {
    const int width = dib.GetWidth(), height = dib.GetHeight();
    wxBitmap bitmap(width, height, 24);
    wxNativePixelData data(bitmap);
    if (data) {
        wxNativePixelData::Iterator rowStart(data);
        for (int y = 0; y < height; ++y) {
            wxNativePixelData::Iterator p = rowStart;
            const std::uint32_t* row = dib.GetRow(y);
            for (int x = 0; x < width; ++x, ++p) {
                const std::uint32_t c = row[x];
                p.Red() = static_cast<unsigned char>(c >> 16);
                p.Green() = static_cast<unsigned char>(c >> 8);
                p.Blue() = static_cast<unsigned char>(c);
            }
            rowStart.OffsetY(data, 1);
        }
        return bitmap;
    }
    wxImage image(width, height, false);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = dib.GetRow(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = row[x];
            *rgb++ = static_cast<unsigned char>(c >> 16);
            *rgb++ = static_cast<unsigned char>(c >> 8);
            *rgb++ = static_cast<unsigned char>(c);
        }
    }
    return wxBitmap(image);
}

}  // namespace

CPreviewWindow::CPreviewWindow(wxWindow* parent, wxWindowID id, CStaticGLView& view)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_view(view) {
    m_sizeBurst = std::make_unique<CSizeMoveBurst>(
        [this]() -> IRenderScheduler& { return m_view.GetScheduler(); }, [this] { m_view.OnEnterSizeMove(); },
        [this] {
            m_view.OnExitSizeMove();
            if (m_sized) m_sized();
        },
        // A load pumps events while it reads the scene and holds undo recording off: the sizing ends
        // after it, as a size that arrives meanwhile is taken after it.
        [] { return !CModelLoadProgress::IsActive(); });
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(wxCursor(wxCURSOR_SIZING));
    Bind(wxEVT_PAINT, &CPreviewWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CPreviewWindow::OnSize, this);
    // The toolkit reports the second press of a double click as a double click only.
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK})
        Bind(type, [this](wxMouseEvent& e) { ButtonDown(e, &CStaticGLView::OnLButtonDown); });
    for (const auto& type : {wxEVT_RIGHT_DOWN, wxEVT_RIGHT_DCLICK})
        Bind(type, [this](wxMouseEvent& e) { ButtonDown(e, &CStaticGLView::OnRButtonDown); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { ButtonUp(e, &CStaticGLView::OnLButtonUp); });
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) { ButtonUp(e, &CStaticGLView::OnRButtonUp); });
    Bind(wxEVT_MOTION, &CPreviewWindow::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPreviewWindow::OnCaptureLost, this);
    Bind(wxEVT_KILL_FOCUS, &CPreviewWindow::OnKillFocus, this);
    Bind(wxEVT_SET_CURSOR, &CPreviewWindow::OnSetCursor, this);
    // Minimising leaves the children's sizes alone here; the main window's iconize event tells it. When
    // the main window loses the focus in mid-drag, the drag ends as on the preview's own focus loss.
    m_topLevel = wxGetTopLevelParent(this);
    if (m_topLevel && m_topLevel != this) {
        m_topLevel->Bind(wxEVT_ICONIZE, &CPreviewWindow::OnIconize, this);
        m_topLevel->Bind(wxEVT_ACTIVATE, &CPreviewWindow::OnActivate, this);
    }
}

CPreviewWindow::~CPreviewWindow() {
    if (m_topLevel && m_topLevel != this) {
        m_topLevel->Unbind(wxEVT_ICONIZE, &CPreviewWindow::OnIconize, this);
        m_topLevel->Unbind(wxEVT_ACTIVATE, &CPreviewWindow::OnActivate, this);
    }
    if (HasCapture()) ReleaseMouse();
    m_sizeBurst->Abandon();
    m_view.StopRender();
}

void CPreviewWindow::Redraw(bool updateNow) {
    m_pictureStale = true;
    Refresh(false);
    if (updateNow) Update();
}

void CPreviewWindow::SetSizingQuietMs(int ms) { m_sizeBurst->SetQuietMs(ms); }

bool CPreviewWindow::IsSizing() const {
    return m_sizeBurst->IsActive();
}

CPreviewWindow::CPictureKey CPreviewWindow::CurrentKey() const {
    CPictureKey key;
    key.client = GetClientSize();
    key.frameRect = m_view.m_frameRect;
    key.lastRender = m_view.GetLastRenderRect();
    key.backgroundPlacement = m_view.GetBackgroundPlacement();
    key.background = m_view.GetBackgroundColor();
    key.transparent = m_view.GetTransparentBackground();
    key.fullRender = m_view.m_fullRender;
    key.dimmed = m_view.m_dimmed;
    key.hasBackgroundImage = m_view.HasBackgroundImage();
    return key;
}

void CPreviewWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const CPictureKey key = CurrentKey();
    bool recomposed = false;
    if (m_pictureStale || !m_picture.IsOk() || !(key == m_pictureKey)) {
        // Only the visible part of the frame is composed and converted, once per change. While a worker
        // still draws into the buffer the picture shown so far stays; its end asks for a redraw.
        CDib picture;
        if (m_view.ComposeClientImage(&picture, key.client.x, key.client.y)) {
            m_picture = OpaqueBitmap(picture);
            m_pictureKey = key;
            m_pictureStale = false;
            recomposed = true;
        }
    }
    timing_trace::MomentOnce("window-painted");
    if (m_picture.IsOk()) {
        dc.DrawBitmap(m_picture, 0, 0);
        if (recomposed && timing_trace::Enabled()) {
            // A scene rendered into the buffer (quick or full) is on screen.
            if (!m_view.GetLastRenderRect().IsEmpty()) {
                timing_trace::MomentOnce("preview-rendered");
                timing_trace::Moment(key.fullRender ? "preview-paint-full" : "preview-paint-quick");
            }
        }
    } else {
        dc.SetBackground(wxBrush(wxColour(192, 192, 192)));
        dc.Clear();
    }
}

void CPreviewWindow::OnSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    if (size == m_lastSize) return;
    if (CModelLoadProgress::IsActive()) {
        // A size would render the scene the load is still building; the size is taken once it is over.
        CallAfter([this] {
            wxSizeEvent later(GetSize(), GetId());
            OnSize(later);
        });
        return;
    }
    m_lastSize = size;
    m_pictureStale = true;
    // Before the control has its render context it only learns the size (its set-up renders).
    if (!m_view.GetScene().IsCreated()) {
        m_view.SetClientRect(RECT{0, 0, std::max(size.x, 0), std::max(size.y, 0)});
        return;
    }
    const bool empty = size.x <= 0 || size.y <= 0;
    // A drag in progress and a restore are sizes of their own, not part of a user's sizing.
    if (!empty && !m_view.IsMinimised() && !m_view.IsMouseDragActive()) m_sizeBurst->OnSizeEvent();
    m_view.OnSize(size.x, size.y, false);
}

void CPreviewWindow::OnIconize(wxIconizeEvent& event) {
    event.Skip();
    if (!m_view.GetScene().IsCreated()) return;
    if (event.IsIconized()) m_sizeBurst->Finish();
    const wxSize size = GetClientSize();
    m_view.OnSize(size.x, size.y, event.IsIconized());
}

void CPreviewWindow::ButtonDown(wxMouseEvent& event, void (CStaticGLView::*handler)(int, int, int)) {
    event.Skip();
    // A press ends a sizing still in its quiet spell, so that its end cannot end the new drag.
    m_sizeBurst->Finish();
    if (!HasCapture()) CaptureMouse();
    (m_view.*handler)(event.GetX(), event.GetY(), MouseFlags(event));
}

void CPreviewWindow::ButtonUp(wxMouseEvent& event, void (CStaticGLView::*handler)(int, int, int)) {
    event.Skip();
    ReleaseMouseIfHeld();
    (m_view.*handler)(event.GetX(), event.GetY(), MouseFlags(event));
}

void CPreviewWindow::OnMotion(wxMouseEvent& event) {
    event.Skip();
    m_view.OnMouseMove(event.GetX(), event.GetY(), MouseFlags(event));
}

void CPreviewWindow::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // A box or another window took the mouse in mid-drag: the button-up will never come here.
    m_view.CancelDrag();
}

void CPreviewWindow::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    if (!m_view.IsMouseDragActive()) return;
    ReleaseMouseIfHeld();
    m_view.CancelDrag();
}

void CPreviewWindow::OnActivate(wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive() || !m_view.IsMouseDragActive()) return;
    ReleaseMouseIfHeld();
    m_view.CancelDrag();
}

void CPreviewWindow::OnSetCursor(wxSetCursorEvent& event) {
    if (m_view.UpdateCursor() == CStaticGLView::kCursorSizeAll) event.SetCursor(wxCursor(wxCURSOR_SIZING));
}

void CPreviewWindow::ReleaseMouseIfHeld() {
    if (HasCapture()) ReleaseMouse();
}
