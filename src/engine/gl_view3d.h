// GLView3D: the off-screen OpenGL view under the scene. It owns a Mesa OSMesa context drawn into the
// caller's 32-bit top-down pixel buffer and keeps the viewport (twice the frame around a movable
// centre), the projection (perspective or orthographic, zoom, DPI), the scissor rectangle and read-back.
//
// Coordinates: the buffer is used as OSMesa's surface without flipping, so GL window y runs down the
// picture; rectangles in buffer coordinates go to glScissor and glReadPixels unchanged, and the scene is
// modelled with +y pointing down (the floor lies at the largest y).
//
// Renders draw into a frame target: an off-screen buffer exactly the size of the scissor rectangle,
// placed at that rectangle (the GL viewport and scissor are moved by its origin, so every rectangle is
// still given in buffer coordinates). PresentFrame copies just that rectangle into the buffer. Where
// the context offers no frame targets, the renders draw on the buffer itself as the surface.
#pragma once

#include <GL/osmesa.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/render_target.h"
#include "platform/win_types.h"

// The view's own drawing surface, used only when no caller buffer is set. Nothing in this system
// creates its pixels; the view releases it when it is handed a caller buffer and when it is destroyed.
struct DIBSection {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;

    void Destroy() { pixels = nullptr, width = 0, height = 0; }
};

// What GL_VIEWPORT holds, halved to the frame (see GLView3D::GetFrameViewport).
struct CGLViewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class GLView3D {
public:
    // Create states reported by GetCreateState.
    static constexpr int kCreateOk = 0;
    static constexpr int kCreateContextFailed = 1;
    static constexpr int kCreateMakeCurrentFailed = 2;
    static constexpr int kCreateEntryPointsFailed = 3;

    static constexpr double kNear = 0.01;
    static constexpr double kFar = 335.0;

    GLView3D();
    GLView3D(const GLView3D&) = delete;
    GLView3D& operator=(const GLView3D&) = delete;

    // Virtual slots in this order: InitGL, the destructor, BlitToDC.
    virtual bool InitGL();
    virtual ~GLView3D();
    // Copies the own surface into a window; with a caller buffer it does nothing. The window layer
    // shows the caller buffer itself, so `window` is an opaque handle here.
    virtual void BlitToDC(void* window);

    // Hands over the drawing surface (width x height pixels, B, G, R, A, rows top-down, row length =
    // width), creates the context through InitGL and on success sets the viewport to the whole frame.
    void CreateOnBuffer(int width, int height, void* pixels);
    int GetCreateState() const { return m_createState; }
    bool IsCreated() const { return m_created != 0; }
    // Makes the context current on the surface in the calling thread; the argument is not used.
    bool MakeCurrent(void* unused = nullptr);
    OSMesaContext GetContext() const { return m_context; }

    // Width and height 0 keep the stored value. The GL viewport is twice the frame around its centre.
    void SetViewport(int width, int height);
    void SetViewportCenter(int x, int y);
    void SetZoom(float zoom);
    float GetZoom() const { return m_zoom; }
    // Returns the previous DPI; 96 is one to one. No GL call: the next projection uses it.
    int SetDpi(int dpi);
    int GetDpi() const { return m_dpi; }
    void SetPerspective(double value);
    double GetPerspective() const { return m_perspective; }
    void SetProjectionMode(int mode);
    int GetProjectionMode() const { return m_projectionMode; }
    double GetFieldOfView() const { return m_fieldOfView; }
    float GetPerspectiveScale() const { return m_perspectiveScale; }
    int GetViewportWidth() const { return m_viewportWidth; }
    int GetViewportHeight() const { return m_viewportHeight; }
    POINT GetViewportCenter() const { return {m_viewportCenterX, m_viewportCenterY}; }
    int GetFrameWidth() const { return m_frameWidth; }
    int GetFrameHeight() const { return m_frameHeight; }

    // Loads the projection of one accumulation sample (pixel jitter pdx, pdy; eye offset edx, edy for
    // depth of field around the focus distance) and resets the modelview to translate(-edx, -edy, 0).
    void AccPerspective(double fovy, double aspect, double zNear, double zFar, double pdx, double pdy,
                        double edx, double edy, double focus);
    // GL_VIEWPORT with width and height halved: the frame area.
    void GetFrameViewport(CGLViewport& out) const;

    void SetScissorRect(int left, int top, int right, int bottom);
    RECT& GetScissorRect(RECT& out) const;
    RECT GetScissorRect() const { return m_scissor; }
    // A rectangle within the scissor rectangle (buffer coordinates) that a full render is not looked at
    // in; empty: none. Every pixel of the bands around it (BandsAround) comes out exactly as a render of
    // the whole rectangle makes it; the samples draw their geometry nowhere in the hole, and what it
    // holds afterwards is not a picture.
    void SetSampleHole(const RECT& hole) { m_sampleHole = hole; }
    const RECT& GetSampleHole() const { return m_sampleHole; }
    // With a hole: the pieces of the scissor rectangle that are looked at instead of all of the bands
    // around it (none: the bands), each wholly outside the hole and none overlapping another. Only the
    // pixels of the pieces then come out as a render of the whole rectangle makes them.
    void SetSampleRegions(std::vector<RECT> regions) { m_sampleRegions = std::move(regions); }
    const std::vector<RECT>& GetSampleRegions() const { return m_sampleRegions; }
    // Limits drawing to one rectangle within the scissor rectangle; null: the scissor rectangle again.
    void LimitScissor(const RECT* rect);
    // The GL scissor box of a rectangle of the buffer in the frame drawn now.
    CScissorBox ScissorBoxOf(const RECT& rect) const;

    // glReadPixels (GL_BGRA) of the whole frame or of the scissor rectangle into rows of exactly the
    // rectangle's width. A rectangle that the bound frame target does not hold is copied from the
    // buffer, where PresentFrame left the frame.
    void ReadPixels(void* destination, bool wholeFrame);
    // The same without touching alpha; false (nothing read) for an empty rectangle.
    bool ReadRect(const RECT& rect, void* destination);

    // Binds a frame target covering the scissor rectangle (clipped to the frame) and moves viewport and
    // scissor with it. False when there is no target (the render draws on the surface itself).
    bool BeginFrame();
    // A kept frame target of that size, made (in place of the least recently used) when none is kept;
    // null when it cannot be made.
    CRenderTarget* FrameTargetOfSize(int width, int height);
    // Copies the rendered rectangle into the buffer (without a target: flushes the surface).
    void PresentFrame();
    // The bound frame target, or null when renders draw on the surface.
    CRenderTarget* GetFrameTarget() { return m_targetActive ? m_frameTarget : nullptr; }
    // Binds the frame target again (or the surface) after a pass that drew into a target of its own.
    void RebindFrame();
    // Frame targets are used when the context offers them; off, every render draws on the surface
    // (both paths give the same pictures; tests compare them).
    void SetFrameTargetsEnabled(bool enabled);
    // Buffer coordinates to the coordinates of the bound frame target.
    int ToTargetX(int x) const { return x - m_targetRect.left; }
    int ToTargetY(int y) const { return y - m_targetRect.top; }
    // Row length of the drawing surface in pixels.
    int GetBufferStride() const;

    std::uint32_t* GetSurfacePixels() const;
    // Makes the context current on a surface of the whole frame (the caller's buffer) from now on, for
    // a path that draws or reads on the surface itself rather than in a frame target. Until then the
    // scene view's context draws only into targets and stands on a small surface of no use to anyone
    // (a plain view has the full surface from the start). False when
    // the context cannot be made current on it.
    bool UseFullSurface();
    bool HasFullSurface() const { return m_fullSurface; }
    // Called with each rectangle of the caller's buffer just before the view writes or reads its pixels
    // (the whole frame once the context stands on it), so that a caller may prepare its buffer lazily.
    void SetSurfaceUse(std::function<void(const RECT&)> use) { m_surfaceUse = std::move(use); }

    // Address space kept free for the rasteriser to compile its shaders in while drawing.
    static constexpr std::size_t kDrawReserve = std::size_t(128) << 20;
    // Whether a draw can go ahead: false when the address space has no room for the reserve (the
    // rasteriser would abort or crash instead of failing). A refusal is remembered until ClearDrawRefused,
    // so that a result missing a part (the floor shadow) is not taken for a complete one.
    bool RoomToDraw();
    bool WasDrawRefused() const { return m_drawRefused; }
    void ClearDrawRefused() { m_drawRefused = false; }

protected:
    // Re-derives field of view and perspective scale from the stored perspective value and mode.
    void UpdatePerspectiveValues();
    // glViewport and glScissor of the stored values, moved by the bound target's origin.
    void ApplyViewportAndScissor();
    void UnbindFrameTarget();

    OSMesaContext m_context = nullptr;
    int m_created = 0;
    int m_createState = kCreateOk;
    DIBSection m_ownSurface;
    std::uint32_t* m_callerBuffer = nullptr;
    int m_dpi = 96;
    int m_projectionMode = 0;
    double m_perspective = 0.5;
    float m_zoom = 1.0f;
    float m_perspectiveScale = 1.0f;
    double m_fieldOfView = 55.0;
    int m_viewportWidth = 0;
    int m_viewportHeight = 0;
    int m_viewportCenterX = 0;
    int m_viewportCenterY = 0;
    RECT m_scissor{0, 0, 0, 0};
    RECT m_sampleHole{};
    std::vector<RECT> m_sampleRegions;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    // Set to 1 by the scene view's constructor; the plain view leaves it 0.
    int m_sceneView = 0;
    // The GL viewport in buffer coordinates (x, y, width, height).
    int m_glViewport[4] = {0, 0, 0, 0};
    // Frame targets of the last few sizes drawn: the quick preview, the full render and an output render
    // take turns, and making a target anew maps and clears its memory again. The one bound, or null.
    static constexpr int kKeptFrameTargets = 3;
    CRenderTarget m_frameTargets[kKeptFrameTargets];
    unsigned m_frameTargetUse[kKeptFrameTargets] = {};
    unsigned m_frameTargetClock = 0;
    CRenderTarget* m_frameTarget = nullptr;
    bool m_targetActive = false;
    bool m_frameTargetsEnabled = true;
    RECT m_targetRect{0, 0, 0, 0};
    bool m_drawRefused = false;
    bool m_fullSurface = false;
    std::function<void(const RECT&)> m_surfaceUse;
    void NoteSurfaceUse(const RECT& r) const {
        if (m_surfaceUse && m_callerBuffer) m_surfaceUse(r);
    }
};

// The parts of outer around hole, not overlapping: the full-width bands above and below it and the
// ones left and right of it in between; empty ones are left out. Without a hole inside outer: outer.
std::vector<RECT> BandsAround(const RECT& outer, const RECT& hole);
