#include "engine/gl_functions.h"

#include <GL/osmesa.h>

CGLFunctions g_GL;

namespace {

template <typename Fn>
bool Resolve(Fn& target, const char* name) {
    target = reinterpret_cast<Fn>(OSMesaGetProcAddress(name));
    return target != nullptr;
}

}  // namespace

bool LoadGLFunctions() {
    bool ok = true;
    ok &= Resolve(g_GL.ActiveTexture, "glActiveTexture");
    ok &= Resolve(g_GL.ClientActiveTexture, "glClientActiveTexture");
    ok &= Resolve(g_GL.MultiTexCoord2f, "glMultiTexCoord2f");
    ok &= Resolve(g_GL.BlendFuncSeparate, "glBlendFuncSeparate");
    ok &= Resolve(g_GL.BlendEquation, "glBlendEquation");
    return ok;
}
