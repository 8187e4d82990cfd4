#include "engine/gl_view3d.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/gl_functions.h"
#include "engine/texture_slot.h"
#include "platform/address_space.h"
#include "platform/processors.h"

namespace {

// Mesa's gallium drivers other than the two software rasterisers crash context creation when no GPU
// device is reachable; an unset variable lets Mesa choose llvmpipe.
void SanitiseGalliumDriver() {
    const char* driver = std::getenv("GALLIUM_DRIVER");
    if (driver && std::strcmp(driver, "llvmpipe") != 0 && std::strcmp(driver, "softpipe") != 0)
        unsetenv("GALLIUM_DRIVER");
}

// Every thread that allocates gets a heap of its own from the C library, each reserving 64 MB of
// address space, and the rasteriser starts a thread per processor: under an address-space limit
// (ulimit -v) the reservations alone left no room for compiling the first shader. Two heaps serve
// the few allocations of those threads as well.
void LimitThreadHeaps() {
    static const bool once = [] {
        if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
        return true;
    }();
    (void)once;
}

// Each draw of the rasteriser allocates its vertex buffers and frees them again; by default the C
// library hands the freed top of the heap back to the system at once, so the next draw faults the
// same pages in again, cleared. With text objects drawn glyph by glyph in every sample and pass this
// churn took about a third of a render's time. The heap now keeps up to 64 MB free at its top and
// grows in steps of 16 MB. The C library's own variables still override both.
void KeepFreedHeapTop() {
    static const bool once = [] {
        if (!std::getenv("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, 64 << 20);
        if (!std::getenv("MALLOC_TOP_PAD_")) mallopt(M_TOP_PAD, 16 << 20);
        return true;
    }();
    (void)once;
}

// The rasteriser starts a thread per processor the process may use. The thread that draws takes one
// of those processors whenever it sets up the next sample, and every pass waits for its slowest
// rasteriser thread: with one thread more than the processors, the processors stay busy meanwhile (on
// two processors a long text rendered about 7% sooner; with more, no change was measured). The first
// context of the process starts the rasteriser and reads the count; the caller's setting (or none)
// is put back right after, for whatever the program starts later.
std::atomic<bool> g_rasteriserStarted{false};

class CRasteriserThreads {
public:
    CRasteriserThreads() {
        if (g_rasteriserStarted.load() || std::getenv(kVariable)) return;
        const int processors = UsableProcessors();
        // One processor rasterises on the drawing thread itself.
        if (processors < 2) return;
        setenv(kVariable, std::to_string(processors + 1).c_str(), 1);
        m_set = true;
    }
    ~CRasteriserThreads() {
        if (m_set) unsetenv(kVariable);
    }
    CRasteriserThreads(const CRasteriserThreads&) = delete;
    CRasteriserThreads& operator=(const CRasteriserThreads&) = delete;

private:
    static constexpr const char* kVariable = "LP_NUM_THREADS";
    bool m_set = false;
};

}  // namespace

GLView3D::GLView3D() = default;

GLView3D::~GLView3D() {
    if (m_context) {
        // Its textures die with it: shared ones must not be found by a later context at its address.
        ForgetSharedTextures(m_context);
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(m_context);
        m_context = nullptr;
    }
    m_ownSurface.Destroy();
}

void GLView3D::BlitToDC(void* /*window*/) {
    // The window layer shows the caller's buffer itself; an own surface is never created here.
}

std::uint32_t* GLView3D::GetSurfacePixels() const {
    return m_callerBuffer ? m_callerBuffer : m_ownSurface.pixels;
}

namespace {

// The stand-in surface of every context that draws through frame targets: nothing is drawn on it, so
// one small buffer serves all of them and is never freed (Mesa keeps a surface it has seen, shared
// between contexts of the same size, and may write to it when any of them flushes).
constexpr int kStandInSize = 16;
std::uint32_t g_standInSurface[kStandInSize * kStandInSize];

}  // namespace

bool GLView3D::MakeCurrent(void* /*unused*/) {
    if (!m_context) return false;
    const bool ok = m_fullSurface ? OSMesaMakeCurrent(m_context, GetSurfacePixels(), GL_UNSIGNED_BYTE, m_frameWidth,
                                                      m_frameHeight) != 0
                                  : OSMesaMakeCurrent(m_context, g_standInSurface, GL_UNSIGNED_BYTE, kStandInSize,
                                                      kStandInSize) != 0;
    // GL row 0 is the surface's first row: GL window y runs down the top-down picture, so buffer
    // rectangles go to glScissor and glReadPixels unchanged. This is OSMesa's own row order; it is set
    // explicitly because the setting belongs to whichever context was made current last.
    if (ok) OSMesaPixelStore(OSMESA_Y_UP, 1);
    return ok;
}

bool GLView3D::InitGL() {
    SanitiseGalliumDriver();
    LimitThreadHeaps();
    KeepFreedHeapTop();
    // The context's depth, stencil and accumulation buffers (12 bytes a pixel) are made with it: Mesa
    // crashes instead of failing when the address space cannot take them.
    const std::size_t buffers = std::size_t(std::max(m_frameWidth, 1)) * std::max(m_frameHeight, 1) * 12;
    if (!AddressSpaceAvailable(buffers + kDrawReserve)) {
        m_createState = kCreateContextFailed;
        return false;
    }
    {
        const CRasteriserThreads threads;
        m_context = OSMesaCreateContextExt(OSMESA_BGRA, 32, 1, 1, nullptr);
        if (m_context) g_rasteriserStarted.store(true);
    }
    if (!m_context) {
        m_createState = kCreateContextFailed;
        return false;
    }
    // The scene view's renders draw into frame targets of their own size, so its context starts on the
    // small stand-in surface: a surface of the frame's size (with its depth, stencil and accumulation
    // buffers, cleared when made) is made only once a path draws or reads on the surface itself
    // (UseFullSurface). A plain view is drawn on directly by its user and has it from the start.
    m_fullSurface = m_sceneView == 0;
    if (!MakeCurrent()) {
        m_createState = kCreateMakeCurrentFailed;
        return false;
    }
    if (!LoadGLFunctions()) {
        m_createState = kCreateEntryPointsFailed;
        std::fputs("Failed to initialize Glad\n", stderr);
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(m_context);
        m_context = nullptr;
        return false;
    }
    if (!g_GL.renderTargets) UseFullSurface();
    // A context takes its first viewport and scissor box from the surface it is first made current
    // on: they are those of the whole frame, whichever surface that is.
    glViewport(0, 0, m_frameWidth, m_frameHeight);
    glScissor(0, 0, m_frameWidth, m_frameHeight);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_SCISSOR_TEST);
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
    const GLfloat emission[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    m_createState = kCreateOk;
    return true;
}

bool GLView3D::UseFullSurface() {
    if (m_fullSurface) return true;
    if (!m_context) return false;
    // Mesa writes the whole surface into the buffer whenever it flushes.
    NoteSurfaceUse(RECT{0, 0, m_frameWidth, m_frameHeight});
    m_fullSurface = true;
    if (!MakeCurrent()) {
        m_fullSurface = false;
        MakeCurrent();
        return false;
    }
    return true;
}

void GLView3D::CreateOnBuffer(int width, int height, void* pixels) {
    if (m_ownSurface.pixels) m_ownSurface.Destroy();
    m_callerBuffer = static_cast<std::uint32_t*>(pixels);
    m_frameWidth = width;
    m_frameHeight = height;
    m_scissor = RECT{0, 0, width, height};
    if (InitGL()) {
        m_created = 1;
        SetViewport(width, height);
    }
}

void GLView3D::SetViewport(int width, int height) {
    if (width != 0) m_viewportWidth = width;
    if (height != 0) m_viewportHeight = height;
    const int w = m_viewportWidth;
    const int h = m_viewportHeight;
    m_glViewport[0] = m_viewportCenterX - w / 2;
    m_glViewport[1] = m_viewportCenterY - h / 2;
    m_glViewport[2] = 2 * w;
    m_glViewport[3] = 2 * h;
    glViewport(ToTargetX(m_glViewport[0]), ToTargetY(m_glViewport[1]), m_glViewport[2], m_glViewport[3]);
    const double aspect = h != 0 ? static_cast<double>(w) / h : static_cast<double>(w);
    AccPerspective(m_fieldOfView, aspect, kNear, kFar, 0.0, 0.0, 0.0, 0.0, 1.0);
}

void GLView3D::SetViewportCenter(int x, int y) {
    m_viewportCenterX = x;
    m_viewportCenterY = y;
    SetViewport(0, 0);
}

void GLView3D::SetZoom(float zoom) {
    m_zoom = std::max(zoom, 0.01f);
    SetViewport(0, 0);
}

int GLView3D::SetDpi(int dpi) {
    const int previous = m_dpi;
    m_dpi = dpi;
    return previous;
}

void GLView3D::UpdatePerspectiveValues() {
    if (m_projectionMode == 1) {
        m_fieldOfView = 45.1;
        m_perspectiveScale = 1.0f;
        return;
    }
    m_fieldOfView = (m_perspective * 1.8 + 0.1) * 55.0;
    double d = m_fieldOfView;
    if (m_perspective > 1.0) d = (m_fieldOfView - 99.1) * (m_fieldOfView - 99.1) * 0.25 + 99.1;
    m_perspectiveScale = static_cast<float>(55.0 / d);
}

void GLView3D::SetPerspective(double value) {
    m_perspective = std::min(2.0, std::max(0.0, value));
    UpdatePerspectiveValues();
    SetViewport(0, 0);
}

void GLView3D::SetProjectionMode(int mode) {
    m_projectionMode = std::clamp(mode, 0, 1);
    UpdatePerspectiveValues();
    SetViewport(0, 0);
}

void GLView3D::AccPerspective(double fovy, double aspect, double zNear, double zFar, double pdx, double pdy,
                              double edx, double edy, double focus) {
    const double pi = 3.14159265358979323846;
    double top = zNear * std::tan(fovy * pi / 360.0) / (m_zoom * m_dpi / 96.0 * 0.25);
    double right = top * aspect;
    double left = -right;
    double bottom = -top;
    if (m_projectionMode == 1) {
        left *= 600.0;
        right *= 600.0;
        bottom *= 600.0;
        top *= 600.0;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double vw = viewport[2] != 0 ? viewport[2] : 1;
    const double vh = viewport[3] != 0 ? viewport[3] : 1;
    const double dx = -(pdx * (right - left) / vw + edx * zNear / focus);
    const double dy = -(pdy * (top - bottom) / vh + edy * zNear / focus);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (m_projectionMode == 1)
        glOrtho(left + dx, right + dx, bottom + dy, top + dy, -zNear, zFar);
    else
        glFrustum(left + dx, right + dx, bottom + dy, top + dy, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-edx, -edy, 0.0);
}

void GLView3D::GetFrameViewport(CGLViewport& out) const {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    out.x = viewport[0] + m_targetRect.left;
    out.y = viewport[1] + m_targetRect.top;
    out.width = viewport[2] / 2;
    out.height = viewport[3] / 2;
}

void GLView3D::SetScissorRect(int left, int top, int right, int bottom) {
    m_scissor = RECT{left, top, right, bottom};
    glScissor(ToTargetX(left), ToTargetY(top), right - left, bottom - top);
}

void GLView3D::LimitScissor(const RECT* rect) {
    const CScissorBox box = ScissorBoxOf(rect ? *rect : m_scissor);
    glScissor(box.x, box.y, box.width, box.height);
}

CScissorBox GLView3D::ScissorBoxOf(const RECT& r) const {
    return CScissorBox{ToTargetX(r.left), ToTargetY(r.top), r.right - r.left, r.bottom - r.top};
}

void GLView3D::ApplyViewportAndScissor() {
    glViewport(ToTargetX(m_glViewport[0]), ToTargetY(m_glViewport[1]), m_glViewport[2], m_glViewport[3]);
    LimitScissor(nullptr);
}

void GLView3D::UnbindFrameTarget() {
    if (!m_targetActive) return;
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_targetActive = false;
    m_targetRect = RECT{0, 0, 0, 0};
    ApplyViewportAndScissor();
}

void GLView3D::SetFrameTargetsEnabled(bool enabled) {
    m_frameTargetsEnabled = enabled;
    if (!enabled && m_context) {
        UseFullSurface();
        UnbindFrameTarget();
        for (CRenderTarget& target : m_frameTargets) target.Destroy();
        m_frameTarget = nullptr;
    }
}

CRenderTarget* GLView3D::FrameTargetOfSize(int width, int height) {
    int chosen = -1;
    for (int i = 0; i < kKeptFrameTargets; ++i)
        if (m_frameTargets[i].IsValid() && m_frameTargets[i].GetWidth() == width &&
            m_frameTargets[i].GetHeight() == height)
            chosen = i;
    if (chosen < 0) {
        // The least recently used one (an empty one first) is made at the new size; when there is no room
        // for it, the others make room.
        chosen = 0;
        for (int i = 1; i < kKeptFrameTargets; ++i)
            if (!m_frameTargets[i].IsValid() ||
                (m_frameTargets[chosen].IsValid() && m_frameTargetUse[i] < m_frameTargetUse[chosen]))
                chosen = i;
        if (!m_frameTargets[chosen].Ensure(width, height)) {
            for (CRenderTarget& target : m_frameTargets) target.Destroy();
            if (!m_frameTargets[chosen].Ensure(width, height)) return nullptr;
        }
    }
    m_frameTargetUse[chosen] = ++m_frameTargetClock;
    // The others stay only while they hold little memory: after a large output render the preview does
    // not keep its buffers, nor the other way round.
    constexpr std::size_t kKeptBytes = std::size_t(128) << 20;
    for (;;) {
        std::size_t kept = 0;
        int oldest = -1;
        for (int i = 0; i < kKeptFrameTargets; ++i) {
            if (i == chosen || !m_frameTargets[i].IsValid()) continue;
            kept += m_frameTargets[i].GetBytes();
            if (oldest < 0 || m_frameTargetUse[i] < m_frameTargetUse[oldest]) oldest = i;
        }
        if (kept <= kKeptBytes || oldest < 0) break;
        m_frameTargets[oldest].Destroy();
    }
    return &m_frameTargets[chosen];
}

bool GLView3D::BeginFrame() {
    const RECT r{std::max(m_scissor.left, 0), std::max(m_scissor.top, 0), std::min(m_scissor.right, m_frameWidth),
                 std::min(m_scissor.bottom, m_frameHeight)};
    CRenderTarget* target = m_frameTargetsEnabled && r.right > r.left && r.bottom > r.top
                                ? FrameTargetOfSize(r.right - r.left, r.bottom - r.top)
                                : nullptr;
    if (!target) {
        UseFullSurface();
        UnbindFrameTarget();
        return false;
    }
    m_frameTarget = target;
    m_frameTarget->Bind();
    m_targetActive = true;
    m_targetRect = r;
    ApplyViewportAndScissor();
    return true;
}

void GLView3D::RebindFrame() {
    if (m_targetActive)
        m_frameTarget->Bind();
    else if (g_GL.BindFramebuffer)
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GLView3D::PresentFrame() {
    std::uint32_t* surface = GetSurfacePixels();
    if (!m_targetActive || !surface) {
        glFlush();
        return;
    }
    const RECT& r = m_targetRect;
    NoteSurfaceUse(r);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, GetBufferStride());
    glReadPixels(0, 0, r.right - r.left, r.bottom - r.top, GL_BGRA, GL_UNSIGNED_BYTE,
                 surface + static_cast<std::ptrdiff_t>(r.top) * GetBufferStride() + r.left);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
}

RECT& GLView3D::GetScissorRect(RECT& out) const {
    out = m_scissor;
    return out;
}

void GLView3D::ReadPixels(void* destination, bool wholeFrame) {
    const RECT r = wholeFrame ? RECT{0, 0, m_frameWidth, m_frameHeight} : m_scissor;
    if (!ReadRect(r, destination)) return;
    // The accumulation buffer keeps 16 bits per channel, so a fully opaque pixel comes back from a
    // render of many samples with alpha 254; opaque must stay opaque in saved pictures.
    auto* p = static_cast<std::uint8_t*>(destination);
    const std::size_t n = static_cast<std::size_t>(r.Width()) * r.Height();
    for (std::size_t i = 0; i < n; ++i)
        if (p[i * 4 + 3] == 254) p[i * 4 + 3] = 255;
}

bool GLView3D::ReadRect(const RECT& r, void* destination) {
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (!destination || w <= 0 || h <= 0) return false;
    const RECT& t = m_targetRect;
    const bool inTarget = m_targetActive && r.left >= t.left && r.top >= t.top && r.right <= t.right && r.bottom <= t.bottom;
    if (m_targetActive && !inTarget) {
        // The target holds only its own rectangle; the rest of the frame is in the buffer.
        NoteSurfaceUse(RECT{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, m_frameWidth),
                            std::min(r.bottom, m_frameHeight)});
        const std::uint32_t* surface = GetSurfacePixels();
        const int stride = GetBufferStride();
        auto* out = static_cast<std::uint32_t*>(destination);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = r.left + x, sy = r.top + y;
                const bool inside = surface && sx >= 0 && sy >= 0 && sx < m_frameWidth && sy < m_frameHeight;
                out[static_cast<std::size_t>(y) * w + x] =
                    inside ? surface[static_cast<std::ptrdiff_t>(sy) * stride + sx] : 0u;
            }
        return true;
    }
    if (!m_targetActive) UseFullSurface();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(ToTargetX(r.left), ToTargetY(r.top), w, h, GL_BGRA, GL_UNSIGNED_BYTE, destination);
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}

int GLView3D::GetBufferStride() const {
    return m_ownSurface.pixels ? m_ownSurface.width : m_frameWidth;
}

bool GLView3D::RoomToDraw() {
    const bool room = AddressSpaceAvailable(kDrawReserve);
    if (!room) m_drawRefused = true;
    return room;
}

std::vector<RECT> BandsAround(const RECT& outer, const RECT& hole) {
    const RECT h{std::max(hole.left, outer.left), std::max(hole.top, outer.top), std::min(hole.right, outer.right),
                 std::min(hole.bottom, outer.bottom)};
    if (h.IsEmpty()) return outer.IsEmpty() ? std::vector<RECT>{} : std::vector<RECT>{outer};
    std::vector<RECT> bands;
    for (const RECT& band : {RECT{outer.left, outer.top, outer.right, h.top},
                             RECT{outer.left, h.bottom, outer.right, outer.bottom},
                             RECT{outer.left, h.top, h.left, h.bottom}, RECT{h.right, h.top, outer.right, h.bottom}})
        if (!band.IsEmpty()) bands.push_back(band);
    return bands;
}
