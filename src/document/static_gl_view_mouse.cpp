// Mouse and window handling of the preview control: drags that turn the camera, zoom, move or turn the
// current object; the drag mode through which pages announce their slider drags; sizing and
// minimising of the main window; and the picture the preview window paints from the render buffer.
#include <algorithm>
#include <cmath>

#include "document/static_gl_view.h"

namespace {

// Drops the fraction (toward zero) and keeps the result where the object may go.
double TruncClamped(double value, double limit) {
    return std::clamp(std::trunc(value), -limit, limit);
}

// The picture of a full render cannot be read while a worker still draws its passes into the buffer.
bool WorkerDrawing(int state) {
    return state == CStaticGLView::kRendering || state == CStaticGLView::kShadowTexture ||
           state == CStaticGLView::kStopRequested;
}

}  // namespace

void CStaticGLView::SetDragMode(int mode) {
    m_dragMode = mode;
    if (mode != kDragNone) {
        m_shadowRecomputePostponed = 0;
        StopRender();
        SuspendUndo(1, 0);
        return;
    }
    m_mouseDrag = false;
    if (!m_fullRender) RequestRender(m_shadowRecomputePostponed);
    // One whole drag is one undo step, however many suspensions it gathered.
    while (m_undoSuspend > 0) SuspendUndo(0, 1);
}

void CStaticGLView::SetFrameRect(int show, int left, int top, int right, int bottom, int redraw) {
    m_frameRect = show ? RECT{left, top, right, bottom} : RECT{};
    if (redraw == 1) RedrawNow();
}

void CStaticGLView::SetDimmed(int dimmed, int redraw) {
    m_dimmed = dimmed;
    if (redraw == 1) RedrawNow();
}

int CStaticGLView::UpdateCursor() {
    return kCursorSizeAll;
}

// ---- mouse ---------------------------------------------------------------------------------------

void CStaticGLView::BeginMouseDrag(int mode, int x, int y) {
    SetDragMode(mode);
    m_mouseDrag = true;
    m_lastMouse = POINT{x, y};
    m_cameraCopy = m_scene.GetCameraTransform();
}

void CStaticGLView::EndMouseDrag() {
    if (!m_mouseDrag) return;
    m_cameraCopy = m_scene.GetCameraTransform();
    SetDragMode(kDragNone);
}

void CStaticGLView::OnLButtonDown(int x, int y, int flags) {
    const int mode = (flags & kMouseShift)  ? kDragMoveObject
                     : (flags & kMouseCtrl) ? kDragTurnObject
                                            : kDragCamera;
    BeginMouseDrag(mode, x, y);
}

void CStaticGLView::OnLButtonUp(int, int, int) {
    EndMouseDrag();
}

void CStaticGLView::OnRButtonDown(int x, int y, int) {
    BeginMouseDrag(kDragZoom, x, y);
}

void CStaticGLView::OnRButtonUp(int, int, int) {
    EndMouseDrag();
}

void CStaticGLView::CancelDrag() {
    EndMouseDrag();
}

void CStaticGLView::OnMouseMove(int x, int y, int) {
    UpdateCursor();
    const int dx = x - m_lastMouse.x, dy = y - m_lastMouse.y;
    if (dx == 0 && dy == 0) return;
    m_lastMouse = POINT{x, y};
    // Only a drag of the preview's own buttons follows the mouse; a page's slider drag shares mode 1.
    if (!m_mouseDrag) return;
    switch (m_dragMode) {
        case kDragCamera:
            DragCamera(dx, dy);
            break;
        case kDragZoom:
            DragZoom(dy);
            break;
        case kDragMoveObject:
            DragMoveObject(dx, dy);
            break;
        case kDragTurnObject:
            DragTurnObject(dx, dy);
            break;
        default:
            break;
    }
}

void CStaticGLView::DragCamera(int dx, int dy) {
    SetCameraRotation(0, GetCameraRotation(0) - dy * 0.5, 0);
    SetCameraRotation(1, GetCameraRotation(1) + dx * 0.5, 0);
    RequestRender(0);
    m_host->RefreshPagesAfterDrag(false);
}

void CStaticGLView::DragZoom(int dy) {
    SetZoom(static_cast<float>(std::round(GetZoom()) + dy), 1);
    m_host->RefreshPagesAfterDrag(false);
}

void CStaticGLView::DragMoveObject(int dx, int dy) {
    const CTransform3D* t = m_scene.GetObjectTransform(ObjectIndex(-1));
    if (!t) return;
    // 200 pixels are one scene unit: horizontal moves go along x, vertical ones along z, within -2..2.
    const double nx = TruncClamped(dx - std::trunc(-200.0 * t->GetPosition(0)), 400.0);
    const double nz = TruncClamped(dy - std::trunc(-200.0 * t->GetPosition(2)), 400.0);
    SetObjectPosition(0, nx / 200.0, -1, 0);
    SetObjectPosition(2, nz / 200.0, -1, 0);
    RequestRender(1);
    m_host->RefreshPagesAfterDrag(true);
}

void CStaticGLView::DragTurnObject(int dx, int dy) {
    if (!GetObject(-1)) return;
    // Half a degree per pixel, the rotation about x as the pages show it (inverted).
    SetObjectRotation(0, std::trunc(GetObjectRotation(0, -1)) + dy / 2, -1, 0);
    SetObjectRotation(1, std::trunc(GetObjectRotation(1, -1)) + dx / 2, -1, 0);
    RequestRender(1);
    m_host->RefreshPagesAfterDrag(true);
}

// ---- window size ---------------------------------------------------------------------------------

void CStaticGLView::OnSize(int cx, int cy, bool minimised) {
    if (cx <= 0 || cy <= 0 || minimised) {
        if (cx <= 0 || cy <= 0) SetClientRect(RECT{});
        m_minimised = true;
        return;
    }
    const RECT client{0, 0, cx, cy};
    if (m_minimised) {
        m_minimised = false;
        // The picture of the size the window comes back with is still in the buffer.
        if (client == m_lastClientRect) {
            SetClientRect(client);
            m_host->Repaint(false);
            return;
        }
    }
    SetClientRect(client);
    if (m_dragMode == kDragSizeMove) {
        // While the user sizes, show the old picture; a pause of 200 ms gets a quick preview.
        m_host->Repaint(false);
        KillRenderTimers();
        m_scheduler->SetTimer(kTimerRetryRender, 200, [this] { OnTimer(kTimerRetryRender); });
        m_sizeChangedDuringMove = true;
        return;
    }
    FitBackgroundImage();
    RequestRender(0);
}

void CStaticGLView::OnEnterSizeMove() {
    SetDragMode(kDragSizeMove);
    m_sizeChangedDuringMove = false;
}

void CStaticGLView::OnExitSizeMove() {
    SetDragMode(kDragNone);
    if (!m_sizeChangedDuringMove) return;
    m_scheduler->KillTimer(kTimerRetryRender);
    FitBackgroundImage();
    RequestRender(0);
    m_sizeChangedDuringMove = false;
}

// ---- painting ------------------------------------------------------------------------------------

bool CStaticGLView::ComposePreviewFrame(CDib* frame) {
    RECT area;
    GetPreviewArea(&area);
    if (area.IsEmpty() || !frame->Create(area.Width(), area.Height())) return false;
    const int W = area.Width(), H = area.Height();
    if (m_transparentBackground)
        frame->TilePattern(0, 0);
    else
        frame->Fill(m_scene.GetBackgroundColor());

    const RECT R = m_lastRenderRect;
    const RECT shifted{R.left - area.left, R.top - area.top, R.right - area.left, R.bottom - area.top};
    if (m_fullRender) {
        if (!R.IsEmpty()) frame->DrawOver(&GetRenderBuffer(R), shifted.left, shifted.top, R);
    } else {
        if (m_backgroundImage && !m_backgroundPlacement.IsEmpty()) {
            if (m_backgroundImage->HasAlpha())
                frame->DrawOver(&m_fittedBackground, m_backgroundPlacement.left, m_backgroundPlacement.top);
            else
                m_backgroundImage->StretchFiltered(frame, m_backgroundPlacement, RECT{}, 0.0, 3);
        }
        if (!R.IsEmpty()) GetRenderBuffer(R).AlphaBlendToDC(frame, shifted, R, 255);
    }

    if (!m_frameRect.IsEmpty()) {
        const RECT F{m_frameRect.left - area.left, m_frameRect.top - area.top, m_frameRect.right - area.left,
                     m_frameRect.bottom - area.top};
        const std::uint32_t bg = m_scene.GetBackgroundColor();
        const int brightest = std::max({static_cast<int>((bg >> 16) & 0xFF),
                                        static_cast<int>((bg >> 8) & 0xFF), static_cast<int>(bg & 0xFF)});
        const std::uint32_t shade = brightest > 128 ? 0x40000000u : 0x40FFFFFFu;
        frame->FillRect(0, 0, F.left - 1, H - 1, shade);
        frame->FillRect(F.right, 0, W - 1, H - 1, shade);
        frame->FillRect(F.left, 0, F.right - 1, F.top - 1, shade);
        frame->FillRect(F.left, F.bottom, F.right - 1, H - 1, shade);
    }
    if (m_dimmed) frame->Fill(0xA4FFFFFFu);
    return true;
}

bool CStaticGLView::ComposeClientImage(CDib* out, int clientWidth, int clientHeight) {
    if (clientWidth <= 0 || clientHeight <= 0) return false;
    if (HasRenderThread() && WorkerDrawing(m_renderState.load())) return false;
    RECT area;
    GetPreviewArea(&area);
    if (area.Width() == clientWidth && area.Height() == clientHeight && ComposePreviewFrame(out)) {
        // The frame fills the client, so it is composed in place: no bands, no second copy.
        out->SetAlpha(255);
        return true;
    }
    CDib frame;
    const bool haveFrame = ComposePreviewFrame(&frame);
    if (!out->Create(clientWidth, clientHeight)) return false;
    out->FillRectCopy(0, 0, clientWidth - 1, clientHeight - 1, kBandColor);
    if (haveFrame) {
        // 1:1 and centred: bands beside a smaller frame, the middle part of a larger one.
        const int x = (clientWidth - frame.GetWidth()) / 2;
        const int y = (clientHeight - frame.GetHeight()) / 2;
        out->CopyFrom(&frame, x, y);
    }
    out->SetAlpha(255);
    return true;
}
