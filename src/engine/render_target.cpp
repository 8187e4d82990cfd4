#include "engine/render_target.h"

#include "engine/gl_functions.h"
#include "engine/gl_view3d.h"
#include "platform/address_space.h"

namespace {

// The quad over the target; its fragments read their own pixel of the bound frame buffer: "frame" is
// the colour (buffer 0), "sum" the float sum (buffer 1).
constexpr const char* kVertexShader = "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n";
// Adds weight times the frame to the sum (the sum's blending does the adding) and gives the frame an
// alpha of 0, which lands only where the frame's alpha mask is open.
constexpr const char* kAddShader =
    "#version 130\n"
    "#extension GL_EXT_shader_framebuffer_fetch : require\n"
    "uniform float weight;\n"
    "inout vec4 frame;\n"
    "out vec4 sum;\n"
    "void main() { sum = frame * weight; frame.a = 0.0; }\n";
// Writes the sum into the frame.
constexpr const char* kReturnShader =
    "#version 130\n"
    "#extension GL_EXT_shader_framebuffer_fetch : require\n"
    "out vec4 frame;\n"
    "inout vec4 sum;\n"
    "void main() { frame = sum; }\n";
// The same two for a sum of the alpha alone, kept in the sum's only channel.
constexpr const char* kAddAlphaShader =
    "#version 130\n"
    "#extension GL_EXT_shader_framebuffer_fetch : require\n"
    "uniform float weight;\n"
    "inout vec4 frame;\n"
    "out vec4 sum;\n"
    "void main() { sum = vec4(frame.a * weight, 0.0, 0.0, 0.0); frame.a = 0.0; }\n";
constexpr const char* kReturnAlphaShader =
    "#version 130\n"
    "#extension GL_EXT_shader_framebuffer_fetch : require\n"
    "out vec4 frame;\n"
    "inout vec4 sum;\n"
    "void main() { frame = vec4(sum.r); }\n";

GLuint CompileShader(GLenum kind, const char* text) {
    const GLuint shader = g_GL.CreateShader(kind);
    if (shader == 0) return 0;
    g_GL.ShaderSource(shader, 1, &text, nullptr);
    g_GL.CompileShader(shader);
    GLint ok = 0;
    g_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        g_GL.DeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkSumProgram(const char* fragmentText) {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentText);
    GLuint program = 0;
    if (vertex && fragment) {
        program = g_GL.CreateProgram();
        g_GL.AttachShader(program, vertex);
        g_GL.AttachShader(program, fragment);
        g_GL.BindFragDataLocation(program, 0, "frame");
        g_GL.BindFragDataLocation(program, 1, "sum");
        g_GL.LinkProgram(program);
        GLint ok = 0;
        g_GL.GetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            g_GL.DeleteProgram(program);
            program = 0;
        }
    }
    if (vertex) g_GL.DeleteShader(vertex);
    if (fragment) g_GL.DeleteShader(fragment);
    return program;
}

GLuint NewTexture(GLint internalFormat, int width, int height, GLenum format, GLenum type) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    return texture;
}

// Texture bindings are part of the scene's state: keep unit 0's binding as it was.
class CTextureBindingKeeper {
public:
    CTextureBindingKeeper() {
        if (g_GL.ActiveTexture) g_GL.ActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_binding);
    }
    ~CTextureBindingKeeper() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_binding)); }

private:
    GLint m_binding = 0;
};

}  // namespace

bool CRenderTarget::Ensure(int width, int height) {
    if (!g_GL.renderTargets || width <= 0 || height <= 0) return false;
    if (IsValid() && width == m_width && height == m_height) return true;
    Destroy();
    // Colour and depth-stencil, 8 bytes a pixel (an alpha mask's colour alone, 4); without room for them
    // and the draw reserve the frame is drawn on the context's own surface.
    if (!AddressSpaceAvailable(std::size_t(width) * height * FrameBytesPerPixel() + GLView3D::kDrawReserve))
        return false;
    CTextureBindingKeeper keep;
    // The colour is stored as BGRA, the order of every read-back, so reading it is a plain copy.
    m_colour = NewTexture(GL_RGBA8, width, height, GL_BGRA, GL_UNSIGNED_BYTE);
    if (!m_alphaMask) {
        g_GL.GenRenderbuffers(1, &m_depthStencil);
        g_GL.BindRenderbuffer(GL_RENDERBUFFER, m_depthStencil);
        // The context's own surface has 24 depth bits and 8 stencil bits: the same depth precision keeps
        // the pictures as they are.
        g_GL.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        g_GL.BindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    g_GL.GenFramebuffers(1, &m_framebuffer);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
    if (m_depthStencil)
        g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencil);
    if (g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Destroy();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void CRenderTarget::Destroy() {
    if (!g_GL.renderTargets) return;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (bound != 0 && static_cast<GLuint>(bound) == m_framebuffer) g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (m_framebuffer) g_GL.DeleteFramebuffers(1, &m_framebuffer);
    if (m_depthStencil) g_GL.DeleteRenderbuffers(1, &m_depthStencil);
    if (m_colour) glDeleteTextures(1, &m_colour);
    if (m_sum) glDeleteTextures(1, &m_sum);
    if (m_addProgram) g_GL.DeleteProgram(m_addProgram);
    if (m_returnProgram) g_GL.DeleteProgram(m_returnProgram);
    m_framebuffer = m_depthStencil = m_colour = m_sum = m_addProgram = m_returnProgram = 0;
    m_width = m_height = 0;
}

void CRenderTarget::Bind() const {
    if (!IsValid()) return;
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    if (m_sum) g_GL.ColorMaski(1, 0, 0, 0, 0);
}

bool CRenderTarget::EnsureAccumulation() {
    if (!IsValid()) return false;
    if (m_sum != 0) return true;
    // A float sum of 16 bytes a pixel (4 for the alpha alone); without room the samples add up in the
    // accumulation buffer.
    if (!AddressSpaceAvailable(std::size_t(m_width) * m_height * SumBytesPerPixel() + GLView3D::kDrawReserve))
        return false;
    if (m_addProgram == 0) m_addProgram = LinkSumProgram(m_alphaMask ? kAddAlphaShader : kAddShader);
    if (m_returnProgram == 0) m_returnProgram = LinkSumProgram(m_alphaMask ? kReturnAlphaShader : kReturnShader);
    if (m_addProgram == 0 || m_returnProgram == 0) return false;
    m_weightLocation = g_GL.GetUniformLocation(m_addProgram, "weight");
    {
        CTextureBindingKeeper keep;
        m_sum = m_alphaMask ? NewTexture(GL_R32F, m_width, m_height, GL_RED, GL_FLOAT)
                           : NewTexture(GL_RGBA32F, m_width, m_height, GL_RGBA, GL_FLOAT);
    }
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, m_sum, 0);
    static const GLenum kBoth[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    g_GL.DrawBuffers(2, kBoth);
    if (g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
        g_GL.DrawBuffers(1, kBoth);
        glDeleteTextures(1, &m_sum);
        m_sum = 0;
        return false;
    }
    Bind();
    return true;
}

bool CRenderTarget::ClearAccumulation() {
    if (!EnsureAccumulation()) return false;
    static const GLfloat kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    g_GL.ColorMaski(1, 1, 1, 1, 1);
    g_GL.ClearBufferfv(GL_COLOR, 1, kZero);
    g_GL.ColorMaski(1, 0, 0, 0, 0);
    return true;
}

void CRenderTarget::DrawQuad(bool add, bool clearAlpha, float weight, const std::vector<CScissorBox>& boxes) const {
    // Every state changed here is on the attribute stack: the scene's state comes back unchanged, but
    // for the sum's mask, which is closed again whatever the stack held.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT |
                 GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
    glViewport(0, 0, m_width, m_height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    for (int plane = 0; plane < 6; ++plane) glDisable(GL_CLIP_PLANE0 + plane);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);
    if (add) {
        g_GL.ColorMaski(0, 0, 0, 0, clearAlpha ? 1 : 0);
        g_GL.ColorMaski(1, 1, 1, 1, 1);
        g_GL.Enablei(GL_BLEND, 1);
        g_GL.BlendFuncSeparatei(1, GL_ONE, GL_ONE, GL_ONE, GL_ONE);
        g_GL.BlendEquationi(1, GL_FUNC_ADD);
        g_GL.UseProgram(m_addProgram);
        g_GL.Uniform1f(m_weightLocation, weight);
    } else {
        g_GL.ColorMaski(0, !m_alphaMask, !m_alphaMask, !m_alphaMask, 1);
        g_GL.ColorMaski(1, 0, 0, 0, 0);
        g_GL.UseProgram(m_returnProgram);
    }
    auto quad = [] {
        glBegin(GL_TRIANGLE_STRIP);
        glVertex2f(-1.0f, -1.0f);
        glVertex2f(1.0f, -1.0f);
        glVertex2f(-1.0f, 1.0f);
        glVertex2f(1.0f, 1.0f);
        glEnd();
    };
    if (boxes.empty()) {
        quad();
    } else {
        glEnable(GL_SCISSOR_TEST);
        for (const CScissorBox& box : boxes) {
            glScissor(box.x, box.y, box.width, box.height);
            quad();
        }
    }
    g_GL.UseProgram(0);
    glPopAttrib();
    g_GL.ColorMaski(1, 0, 0, 0, 0);
}

void CRenderTarget::AddToAccumulation(float weight, const std::vector<CScissorBox>& boxes, bool clearAlpha) {
    if (m_sum == 0) return;
    DrawQuad(true, clearAlpha, weight, boxes);
}

void CRenderTarget::ReturnAccumulation() {
    if (m_sum == 0) return;
    DrawQuad(false, false, 1.0f);
}

CSampleSum::CSampleSum(CRenderTarget* target) {
    if (target && target->IsValid() && target->ClearAccumulation())
        m_target = target;
    else
        glClear(GL_ACCUM_BUFFER_BIT);
}

CSampleSum::~CSampleSum() { ReleaseFence(); }

void CSampleSum::Add(float weight, const std::vector<CScissorBox>& boxes) {
    if (m_target)
        m_target->AddToAccumulation(weight, boxes);
    else
        glAccum(GL_ACCUM, weight);
    Pace();
}

bool CSampleSum::AddClearingAlpha(float weight, const std::vector<CScissorBox>& boxes) {
    if (!m_target) {
        Add(weight, boxes);
        return false;
    }
    m_target->AddToAccumulation(weight, boxes, true);
    Pace();
    return true;
}

void CSampleSum::Return() {
    ReleaseFence();
    if (m_target)
        m_target->ReturnAccumulation();
    else
        glAccum(GL_RETURN, 1.0f);
}

// llvmpipe keeps the set-up data of every triangle drawn (a few hundred bytes each) until its threads
// have rasterized the frame, and nothing here waits for them before the sum is returned: left alone,
// a render of many glyphs queued sample after sample and held over a hundred megabytes of triangles,
// on pages fresh from the kernel. Waiting, after each sample is handed over, for the one before it keeps
// two samples' worth, reused from sample to sample, while the threads still rasterize one sample as
// the next is drawn. Waiting changes no pixel.
void CSampleSum::Pace() {
    if (!g_GL.FenceSync) return;
    GLsync added = g_GL.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (m_added) g_GL.ClientWaitSync(m_added, 0, GL_TIMEOUT_IGNORED);
    ReleaseFence();
    m_added = added;
}

void CSampleSum::ReleaseFence() {
    if (m_added) g_GL.DeleteSync(m_added);
    m_added = nullptr;
}
