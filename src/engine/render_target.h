// CRenderTarget: an off-screen frame of exactly the size that is drawn (a framebuffer object with an
// 8-bit BGRA colour texture and a depth-stencil buffer), and the accumulation of jittered samples in a
// float buffer of the same size, attached to the same frame buffer as its second colour buffer. Each
// sample is added with its weight by a quad whose fragments read their own pixel of the frame
// (framebuffer fetch) and blend it into the sum: a render never switches frame buffers between its
// samples, so the rasteriser takes all of them in one go and runs each pixel's commands in order.
// Scene draws leave the sum alone through its colour mask (ColorMaskFrame). Needs a current context
// whose entry points offer framebuffer objects, shaders and framebuffer fetch (g_GL.renderTargets).
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <vector>

// A scissor box in the bound frame buffer's pixels (GL's order: x, y from the lower left, width, height).
struct CScissorBox {
    GLint x = 0, y = 0;
    GLsizei width = 0, height = 0;
};

class CRenderTarget {
public:
    // What the target holds. kFrame: a frame of the scene, with a depth-stencil buffer, summing every
    // channel. kAlphaMask: a picture drawn with neither depth nor stencil test and read back only for
    // its alpha (the shadow image): no depth-stencil buffer, and its sum keeps the alpha alone, a quarter
    // of the floats, added up in the very same steps.
    enum class EKind { kFrame, kAlphaMask };
    CRenderTarget() = default;
    explicit CRenderTarget(EKind kind) : m_alphaMask(kind == EKind::kAlphaMask) {}
    CRenderTarget(const CRenderTarget&) = delete;
    CRenderTarget& operator=(const CRenderTarget&) = delete;
    ~CRenderTarget() = default;  // GL objects die with their context; Destroy() frees them earlier

    // Creates the target at width x height, or re-creates it when its size differs; false when the
    // context cannot provide it (then nothing is bound).
    bool Ensure(int width, int height);
    // Frees every GL object (the context must be current).
    void Destroy();
    bool IsValid() const { return m_framebuffer != 0; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The memory its buffers take (colour, depth and stencil, and the float sum once made).
    std::size_t GetBytes() const {
        return std::size_t(m_width) * m_height * (FrameBytesPerPixel() + (m_sum ? SumBytesPerPixel() : 0));
    }
    // Makes the target the frame buffer that is drawn and read (its sum masked against writes).
    void Bind() const;

    // Sample accumulation within the current scissor box: Clear empties the sum, Add(w) adds w times
    // the target's colour (only within the given boxes, when there are any) and with clearAlpha sets
    // the colour's alpha to 0 where it added, Return writes the sum into the colour (clamped to 0..1
    // per channel). The target stays bound throughout. False when the float buffer cannot be made.
    // An alpha mask's sum adds and returns the alpha only: the colour's other channels stay as the last
    // sample left them.
    bool ClearAccumulation();
    void AddToAccumulation(float weight, const std::vector<CScissorBox>& boxes = {}, bool clearAlpha = false);
    void ReturnAccumulation();

private:
    std::size_t FrameBytesPerPixel() const { return m_alphaMask ? 4 : 8; }
    std::size_t SumBytesPerPixel() const { return m_alphaMask ? 4 : 16; }
    bool EnsureAccumulation();
    // Draws a quad over the whole target (with boxes, once within each of them instead): with add,
    // adding weight times the frame to the sum (and with clearAlpha setting the frame's alpha to 0);
    // without, writing the sum into the frame.
    void DrawQuad(bool add, bool clearAlpha, float weight, const std::vector<CScissorBox>& boxes = {}) const;

    int m_width = 0;
    int m_height = 0;
    GLuint m_framebuffer = 0;
    GLuint m_colour = 0;
    GLuint m_depthStencil = 0;
    GLuint m_sum = 0;
    GLuint m_addProgram = 0;
    GLuint m_returnProgram = 0;
    GLint m_weightLocation = -1;
    bool m_alphaMask = false;
};

// The running sum of a render's samples within the scissor box: in the target's float buffer when a
// target is given and can hold one, else in the context's accumulation buffer. Constructing it clears
// the sum; Add(w) adds w times the frame drawn since (in the float buffer only within the boxes, when
// there are any: what lies outside them is not looked at); Return writes the sum into the frame.
// AddClearingAlpha does what Add does and, in the float buffer, also sets the frame's alpha to 0 where
// it added, as a clear of the alpha alone would; false when it could not, and the alpha is as drawn.
// Each add waits until GL has finished the sample before it (see Pace).
class CSampleSum {
public:
    explicit CSampleSum(CRenderTarget* target);
    ~CSampleSum();
    CSampleSum(const CSampleSum&) = delete;
    CSampleSum& operator=(const CSampleSum&) = delete;
    void Add(float weight, const std::vector<CScissorBox>& boxes = {});
    bool AddClearingAlpha(float weight, const std::vector<CScissorBox>& boxes = {});
    void Return();

private:
    void Pace();
    void ReleaseFence();

    CRenderTarget* m_target = nullptr;
    GLsync m_added = nullptr;  // passed once GL has finished the last sample added
};
