// The preview control: construction, set-up, the scene reset, the preview area, the modified flag
// and the shared pieces of the setter contract.
#include "document/static_gl_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/engine_globals.h"
#include "engine/model_catalogue.h"
#include "engine/object_3d.h"
#include "platform/message_sink.h"
#include "platform/version.h"

CStaticGLView* g_PreviewControl = nullptr;

namespace {
constexpr double kEpsilon = 1.1920928955078125e-7;  // 2^-23
}

bool NearlyEqual(float a, float b) {
    // The limit scales with the values: at 45.0f it is about 5.4e-6, so the next float (3.8e-6
    // away) still counts as equal and the one after does not. Against 0 nothing but 0 is equal,
    // and a NaN equals nothing.
    const float limit = std::max(std::fabs(a), std::fabs(b)) * static_cast<float>(kEpsilon);
    return std::fabs(a - b) <= limit;
}

bool NearlyEqual(double a, double b) {
    return std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * kEpsilon;
}

double NormalizeAngle(double degrees) {
    // Infinity would never leave the loops below, and NaN would pass through them unchanged, so
    // both become 0.
    if (!std::isfinite(degrees)) return 0.0;
    // Bring huge values near the range first, so the loops below stay short.
    if (std::fabs(degrees) > 3600.0) degrees = std::fmod(degrees, 360.0);
    while (degrees > 180.0) degrees -= 360.0;
    while (degrees < -180.0) degrees += 360.0;
    // Both ends of the range stay as they are: 180 remains 180 and -180 remains -180, while 270
    // becomes -90 and 3700 becomes 100.
    return degrees;
}

std::uint32_t ShiftColor(std::uint32_t color, int dr, int dg, int db, int da) {
    if (dg == -9999) dg = dr;
    if (db == -9999) db = dr;
    auto channel = [&](int shift, int delta) -> std::uint32_t {
        // Clamping each channel by itself keeps a carry out of its neighbour: 0xFF80F010 with dr
        // 32, dg and db -9999 and da 0 gives 0xFFA0FF30, the green stopping at 255 instead of
        // running into the red.
        const int v = std::clamp(static_cast<int>((color >> shift) & 0xFF) + delta, 0, 255);
        return static_cast<std::uint32_t>(v) << shift;
    };
    return channel(24, da) | channel(16, dr) | channel(8, dg) | channel(0, db);
}

CStaticGLView::CStaticGLView(int bufferSize)
    : m_bufferSize(bufferSize > 0 ? bufferSize : kRenderBufferSize), m_arguments(GetEngineArguments()) {}

CStaticGLView::~CStaticGLView() {
    KillRenderTimers();
    if (m_thread.joinable()) {
        m_renderState.store(kStopRequested);
        {
            std::lock_guard lock(m_workerMutex);
            m_cancelSignalled = true;
        }
        // The worker uses this object's members, so they may not be destroyed before it has ended;
        // destroying a joinable std::thread would also terminate the process.
        m_thread.join();
    }
    // Another control may have taken the global over in its own InitPreview; that one stays.
    if (g_PreviewControl == this) g_PreviewControl = nullptr;
}

void CStaticGLView::SetHost(IPreviewHost* host) { m_host = host ? host : &m_defaultHost; }

void CStaticGLView::SetScheduler(IRenderScheduler* scheduler) {
    // Must come before the switch, while m_scheduler still names the scheduler that holds the
    // running timers.
    KillRenderTimers();
    m_scheduler = scheduler ? scheduler : &m_defaultScheduler;
}

void CStaticGLView::SetClientRect(const RECT& rect) {
    m_clientRect = rect;
    // An empty rectangle does not replace the last usable size, which GetPreviewClientRect falls
    // back on.
    if (!rect.IsEmpty()) m_lastClientRect = rect;
}

void CStaticGLView::ShowBox(const std::string& text, const std::string& caption, unsigned style) {
    GetMessageSink().Show(text, caption, style);
}

int CStaticGLView::InitPreview() {
    g_PreviewControl = this;
    // The render buffer is the GL surface: a DIB section the size of the frame, opaque white (filled
    // where it is first used).
    m_renderBuffer.Create(m_bufferSize, m_bufferSize);
    {
        std::lock_guard lock(m_whiteMutex);
        m_whiteRect = RECT{0, 0, 0, 0};
    }
    // Installed before the scene is created on the buffer, so that its uses of the surface can
    // reach PrepareRenderBuffer from the start.
    m_scene.SetSurfaceUse([this](const RECT& used) { PrepareRenderBuffer(used); });
    m_scene.CreateOnBuffer(m_bufferSize, m_bufferSize, m_renderBuffer.GetPixels());
    if (!m_scene.IsCreated()) {
        char text[80];
        std::snprintf(text, sizeof text, "Error (code %d): render context not created!", m_scene.GetCreateState());
        ShowBox(text, kProductName, MB_ICONERROR);
        // A catalogue read on a worker must be over before the process tears its globals down.
        FinishModelCatalogueAhead();
        std::exit(1);
    }
    ResetScene(0);
    // The default scene's shadow is rendered by the first render that shows it (a project load
    // renders its own), not at start-up.
    m_scene.CreateShadowTexture(false);
    RECT area;
    GetPreviewArea(&area);
    m_scene.SetScissorRect(area.left, area.top, area.right, area.bottom);
    // The count starts at 1, which covers the whole set-up. Taking it to 0 here pushes the
    // finished default scene as one state; if someone else holds a further suspension (2 to 1),
    // nothing is pushed here.
    if (--m_undoSuspend == 0) PushUndoState();
    return 1;
}

void CStaticGLView::PrepareRenderBuffer(const RECT& used) {
    // Cut to the buffer, so a caller may pass a rectangle that reaches beyond its edges.
    const RECT r{std::max(used.left, 0), std::max(used.top, 0), std::min(used.right, m_renderBuffer.GetWidth()),
                 std::min(used.bottom, m_renderBuffer.GetHeight())};
    if (r.IsEmpty()) return;
    // Held from the test to the update of m_whiteRect: two threads that both found an area
    // unfilled could otherwise fill it twice, the later one wiping out pixels already drawn.
    std::lock_guard lock(m_whiteMutex);
    const RECT& w = m_whiteRect;
    if (!w.IsEmpty() && r.left >= w.left && r.top >= w.top && r.right <= w.right && r.bottom <= w.bottom) return;
    // The filled part is kept as one box, so it can grow by more than was asked: with
    // {0,0,100,100} filled, a use of {50,50,200,150} grows it to {0,0,200,150}. What lies in the
    // old box is left alone, since it may hold a picture.
    const RECT grown = w.IsEmpty() ? r : UnionRects(w, r);
    for (const RECT& band : BandsAround(grown, w))
        m_renderBuffer.FillRectCopy(band.left, band.top, band.right - 1, band.bottom - 1, 0xFFFFFFFF);
    m_whiteRect = grown;
}

// Puts the scene back to its defaults and drops the text of the project it came from. Each setting
// is compared first and goes through `tail` or a setter when it differs; the modified flag is
// cleared at the very end.
void CStaticGLView::ResetScene(int interactive) {
    m_scene.InitScene();
    m_projectSource.clear();
    m_keptObjectSections.clear();
    m_cameraCopy = CTransform3D();
    m_cameraCopy.SetRotation(-11.0, 18.0, 0.0);
    m_cameraCopy.SetScale(1.0, 1.0, 1.0);
    m_cameraCopy.SetPosition(0.0, 0.0, -5.0);
    m_scene.SetCameraTransform(&m_cameraCopy);

    // Every default goes through the contract's tail, so a value that is already right records nothing.
    auto tail = [&](bool shadow, auto&& apply) {
        // The worker is stopped before `apply` touches the scene, and the undo state is pushed
        // after it, so the snapshot holds the new value.
        StopForChange("Error (sc): rendering not stopped!");
        m_modified = 1;
        apply();
        if (shadow) m_shadowStale = 1;
        PushUndoState();
    };
    if (!NearlyEqual(m_scene.GetPerspective(), 0.3)) tail(false, [&] { m_scene.SetPerspective(0.3); });
    SetZoom(50.0f, 0);
    // Both values go through one tail, so switching the shadow on and choosing its type make a
    // single undo step.
    if (m_scene.GetShadowEnabled() != 1 || m_scene.GetShadowType() != 4)
        tail(true, [&] {
            m_scene.SetShadowEnabled(1);
            m_scene.SetShadowType(4);
        });
    if (!NearlyEqual(m_scene.GetShadowOpacity(), 0.6f)) tail(false, [&] { m_scene.SetShadowOpacity(0.6f); });
    if (!NearlyEqual(m_scene.GetShadowDepthBlur(0), 45.0f)) tail(true, [&] { m_scene.SetShadowDepthBlur(0, 45.0f); });
    if (!NearlyEqual(m_scene.GetShadowDepthBlur(1), 15.0f)) tail(true, [&] { m_scene.SetShadowDepthBlur(1, 15.0f); });
    if (!NearlyEqual(m_scene.GetShadowIntensity(), 0.4f)) tail(true, [&] { m_scene.SetShadowIntensity(0.4f); });
    if (!NearlyEqual(m_scene.GetShadowBlur(), 3.0f)) tail(false, [&] { m_scene.SetShadowBlur(3.0f); });
    if (!NearlyEqual(m_scene.GetShadowAngle(0), 270.0f)) tail(true, [&] { m_scene.SetShadowAngle(0, 270.0f); });
    if (!NearlyEqual(m_scene.GetShadowAngle(1), 60.0f)) tail(true, [&] { m_scene.SetShadowAngle(1, 60.0f); });
    if (m_scene.GetReflectionEnabled() != 1) tail(false, [&] { m_scene.SetReflectionEnabled(1); });
    if (!NearlyEqual(m_scene.GetReflectionIntensity(), 0.1f))
        tail(false, [&] { m_scene.SetReflectionIntensity(0.1f); });
    if (!NearlyEqual(m_scene.GetReflectionOpacity(), 0.5f)) tail(false, [&] { m_scene.SetReflectionOpacity(0.5f); });
    if (!NearlyEqual(m_scene.GetReflectionBlur(), 0.0f)) tail(false, [&] { m_scene.SetReflectionBlur(0.0f); });
    if (m_scene.GetObjectCount() > 0)
        for (int slot = 0; slot < 20; ++slot) tail(false, [&] { m_scene.ClearSlotTexture(slot, -1, 1); });
    if (m_transparentBackground) tail(false, [&] { m_transparentBackground = 0; });
    // Without a render the shadow is marked stale even if no default above had to change, because
    // InitScene has replaced the scene it belonged to.
    if (interactive == 1)
        RequestRender(1);
    else
        m_shadowStale = 1;
    m_scene.UpdateCameraDistance(CPellanorView::kWholeScene);
    // Has to come last: the tails above set the flag to 1, and a freshly reset scene counts as
    // unmodified.
    m_modified = 0;
}

void CStaticGLView::GetPreviewClientRect(RECT* out) const {
    // The area stored in the project counts in batch mode alone. Otherwise the live client
    // rectangle is used, or the last one that was not empty. If that is empty too, the caller gets
    // an empty rectangle.
    if (m_host->IsBatchMode() && !m_projectPreviewArea.IsEmpty())
        *out = m_projectPreviewArea;
    else if (!m_clientRect.IsEmpty())
        *out = m_clientRect;
    else
        *out = m_lastClientRect;
}

void CStaticGLView::GetPreviewArea(RECT* out) const {
    RECT r;
    GetPreviewClientRect(&r);
    // Before the scene has a frame, its size is taken to be that of the buffer.
    const int frameW = m_scene.GetFrameWidth() > 0 ? m_scene.GetFrameWidth() : m_bufferSize;
    const int frameH = m_scene.GetFrameHeight() > 0 ? m_scene.GetFrameHeight() : m_bufferSize;
    const int w = std::clamp(r.Width(), 0, frameW);
    const int h = std::clamp(r.Height(), 0, frameH);
    // Centres the client size in the frame, in buffer coordinates. In a 4096 frame, a client of
    // 801 x 600 gives left = lround(1647.5) = 1648 and right = 2449, top 1748 and bottom 2348.
    // Right and bottom are derived from left and top, so rounding never alters the size.
    out->left = static_cast<int>(std::lround((frameW - w) * 0.5));
    out->right = out->left + w;
    out->top = static_cast<int>(std::lround((frameH - h) * 0.5));
    out->bottom = out->top + h;
}

void CStaticGLView::SetModified(int modified, int updateTitle) {
    // Clearing the flag changes nothing in the scene, so a running render may go on.
    if (modified) StopForChange("Error (sc): rendering not stopped!");
    m_modified = modified;
    if (updateTitle == 1) m_host->UpdateWindowTitle(-1);
}

void CStaticGLView::StopForChange(const char* message, bool pictureChanges) {
    if (!StopRender()) {
        ShowBox(message, kProductName, MB_ICONERROR);
        // The worker has been asked to stop and ends at its next progress call or pass; the scene must not
        // change under it, so wait for that instead of changing it all the same.
        WaitForWorker();
    }
    // Set after the worker has stopped, so a render completing in the meantime cannot clear the
    // mark for a change it did not include.
    if (pictureChanges) m_bufferStale.store(true);
}

// Opens a setter's change; the scene may be altered from here until the matching EndChange, which
// may start a render again.
void CStaticGLView::BeginChange(int interactive) {
    StopForChange("Error (sc): rendering not stopped!");
    m_modified = 1;
    if (interactive == 1) m_host->UpdateWindowTitle(-1);
}

void CStaticGLView::EndChange(int interactive, bool affectsShadow) {
    // An interactive change is shown at once, with a new shadow if it needs one. Any other value
    // than 1 renders nothing and leaves the shadow marked for a later render.
    if (interactive == 1)
        RequestRender(affectsShadow ? 1 : 0);
    else if (affectsShadow)
        m_shadowStale = 1;
    PushUndoState();
}

int CStaticGLView::ObjectIndex(int object) const {
    // An index out of range means the current object: -1 does, and so does 3 in a scene of three
    // objects.
    if (object < 0 || object >= m_scene.GetObjectCount()) return m_scene.GetCurrentObject();
    return object;
}
