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
};

extern CGLFunctions g_GL;

// Resolves every entry point; false when one is missing.
bool LoadGLFunctions();
