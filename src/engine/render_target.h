// CRenderTarget: an off-screen frame of exactly the size that is drawn (a framebuffer object with an
// 8-bit BGRA colour texture and a depth-stencil buffer), and the accumulation of jittered samples in a
// float texture of the same size: each sample is added with its weight by additive blending, so the
// rasteriser's threads do the work and nothing waits for a sample to finish. Needs a current context
// whose entry points offer framebuffer objects and shaders (g_GL.renderTargets).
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
    CRenderTarget() = default;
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
        return std::size_t(m_width) * m_height * (m_sumFramebuffer ? 24 : 8);
    }
    // Makes the target the frame buffer that is drawn and read.
    void Bind() const;

    // Sample accumulation within the current scissor box: Clear empties the sum, Add(w) adds w times
    // the target's colour (only within the given boxes, when there are any), Return writes the sum into
    // the colour (clamped to 0..1 per channel). After each call the target is bound again. False when
    // the float buffer cannot be made.
    bool ClearAccumulation();
    void AddToAccumulation(float weight, const std::vector<CScissorBox>& boxes = {});
    void ReturnAccumulation();

private:
    bool EnsureAccumulation();
    // Draws the texture over the whole target into the bound frame buffer, scaled by weight, added to
    // what is there or replacing it; with boxes, once within each of them instead.
    void DrawTexture(GLuint texture, float weight, bool add, const std::vector<CScissorBox>& boxes = {}) const;

    int m_width = 0;
    int m_height = 0;
    GLuint m_framebuffer = 0;
    GLuint m_colour = 0;
    GLuint m_depthStencil = 0;
    GLuint m_sumFramebuffer = 0;
    GLuint m_sum = 0;
    GLuint m_program = 0;
    GLint m_sourceLocation = -1;
    GLint m_weightLocation = -1;
};

// The running sum of a render's samples within the scissor box: in the target's float buffer when a
// target is given and can hold one, else in the context's accumulation buffer. Constructing it clears
// the sum; Add(w) adds w times the frame drawn since (in the float buffer only within the boxes, when
// there are any: what lies outside them is not looked at); Return writes the sum into the frame.
class CSampleSum {
public:
    explicit CSampleSum(CRenderTarget* target);
    void Add(float weight, const std::vector<CScissorBox>& boxes = {});
    void Return();

private:
    CRenderTarget* m_target = nullptr;
};
