// The GL entry points beyond OpenGL 1.1 that the scene needs, resolved through OSMesaGetProcAddress
// once a context exists (GLView3D::InitGL). Call them as g_GL.BlendFuncSeparate(...).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

struct CGLFunctions {
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture = nullptr;
    PFNGLMULTITEXCOORD2FARBPROC MultiTexCoord2f = nullptr;
    PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate = nullptr;
    PFNGLBLENDEQUATIONPROC BlendEquation = nullptr;

    // Frame-sized render targets and the sample accumulation (optional: without them the view draws
    // on the context's own surface and accumulates in the accumulation buffer).
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLUNIFORM1FPROC Uniform1f = nullptr;
    PFNGLBINDFRAGDATALOCATIONPROC BindFragDataLocation = nullptr;
    PFNGLDRAWBUFFERSPROC DrawBuffers = nullptr;
    PFNGLCLEARBUFFERFVPROC ClearBufferfv = nullptr;
    PFNGLCOLORMASKIPROC ColorMaski = nullptr;
    PFNGLENABLEIPROC Enablei = nullptr;
    PFNGLBLENDFUNCSEPARATEIPROC BlendFuncSeparatei = nullptr;
    PFNGLBLENDEQUATIONIPROC BlendEquationi = nullptr;
    // The set above, and fragment shaders that read the frame buffer's own pixel
    // (GL_EXT_shader_framebuffer_fetch), which the sample sum is made with.
    bool renderTargets = false;

    // Fences, with which a sample sum keeps GL from queueing more than the sample before the one
    // being drawn (optional: without them nothing waits).
    PFNGLFENCESYNCPROC FenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC ClientWaitSync = nullptr;
    PFNGLDELETESYNCPROC DeleteSync = nullptr;

    // Display lists are taken through here, so that tests can make the GL run out of them (it then
    // answers 0). Not touched by LoadGLFunctions.
    GLuint (*GenLists)(GLsizei range) = &glGenLists;
};

extern CGLFunctions g_GL;

// Sets the colour write mask of the frame's colour alone: with a sample sum attached to the bound frame
// buffer as its second colour buffer, that one stays untouched.
inline void ColorMaskFrame(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    if (g_GL.renderTargets)
        g_GL.ColorMaski(0, r, g, b, a);
    else
        glColorMask(r, g, b, a);
}

// Resolves every entry point; false when one of the required ones is missing (the render-target set
// is optional and reported by g_GL.renderTargets).
bool LoadGLFunctions();
