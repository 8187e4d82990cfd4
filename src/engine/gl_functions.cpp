/*
 * Fills g_GL with function pointers looked up by name and sorts them into three groups with
 * different consequences. A missing function of the first group makes LoadGLFunctions return
 * false, one of the second clears renderTargets, and one of the third disables fences. It needs a
 * current context, because the extension list is queried from GL.
 */
#include "engine/gl_functions.h"

#include <GL/osmesa.h>

#include <cstring>

CGLFunctions g_GL;

namespace {

template <typename Fn>
bool Resolve(Fn& target, const char* name) {
    // The cast trusts the member's declared type: nothing checks that it matches the function
    // called name, so the two must be kept in step.
    target = reinterpret_cast<Fn>(OSMesaGetProcAddress(name));
    return target != nullptr;
}

bool HasExtension(const char* name) {
    auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(OSMesaGetProcAddress("glGetStringi"));
    if (!getStringi) return false;
    // Stays 0 if the query fails, and the search then finds nothing.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* extension = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        // Compares whole names, so a longer extension name that merely starts with this one does
        // not match.
        if (extension && std::strcmp(extension, name) == 0) return true;
    }
    return false;
}

}  // namespace

bool LoadGLFunctions() {
    bool ok = true;
    // "&=" does not short-circuit, so the remaining functions are still resolved after one is
    // missing.
    ok &= Resolve(g_GL.ActiveTexture, "glActiveTexture");
    ok &= Resolve(g_GL.ClientActiveTexture, "glClientActiveTexture");
    ok &= Resolve(g_GL.MultiTexCoord2f, "glMultiTexCoord2f");
    ok &= Resolve(g_GL.BlendFuncSeparate, "glBlendFuncSeparate");
    ok &= Resolve(g_GL.BlendEquation, "glBlendEquation");

    // One failure turns off the whole group but leaves the pointers already found in place, so a
    // non-null pointer does not mean that the group is usable.
    bool targets = true;
    targets &= Resolve(g_GL.GenFramebuffers, "glGenFramebuffers");
    targets &= Resolve(g_GL.DeleteFramebuffers, "glDeleteFramebuffers");
    targets &= Resolve(g_GL.BindFramebuffer, "glBindFramebuffer");
    targets &= Resolve(g_GL.FramebufferTexture2D, "glFramebufferTexture2D");
    targets &= Resolve(g_GL.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    targets &= Resolve(g_GL.CheckFramebufferStatus, "glCheckFramebufferStatus");
    targets &= Resolve(g_GL.GenRenderbuffers, "glGenRenderbuffers");
    targets &= Resolve(g_GL.DeleteRenderbuffers, "glDeleteRenderbuffers");
    targets &= Resolve(g_GL.BindRenderbuffer, "glBindRenderbuffer");
    targets &= Resolve(g_GL.RenderbufferStorage, "glRenderbufferStorage");
    targets &= Resolve(g_GL.CreateShader, "glCreateShader");
    targets &= Resolve(g_GL.ShaderSource, "glShaderSource");
    targets &= Resolve(g_GL.CompileShader, "glCompileShader");
    targets &= Resolve(g_GL.GetShaderiv, "glGetShaderiv");
    targets &= Resolve(g_GL.DeleteShader, "glDeleteShader");
    targets &= Resolve(g_GL.CreateProgram, "glCreateProgram");
    targets &= Resolve(g_GL.AttachShader, "glAttachShader");
    targets &= Resolve(g_GL.LinkProgram, "glLinkProgram");
    targets &= Resolve(g_GL.GetProgramiv, "glGetProgramiv");
    targets &= Resolve(g_GL.DeleteProgram, "glDeleteProgram");
    targets &= Resolve(g_GL.UseProgram, "glUseProgram");
    targets &= Resolve(g_GL.GetUniformLocation, "glGetUniformLocation");
    targets &= Resolve(g_GL.Uniform1f, "glUniform1f");
    targets &= Resolve(g_GL.BindFragDataLocation, "glBindFragDataLocation");
    targets &= Resolve(g_GL.DrawBuffers, "glDrawBuffers");
    targets &= Resolve(g_GL.ClearBufferfv, "glClearBufferfv");
    targets &= Resolve(g_GL.ColorMaski, "glColorMaski");
    targets &= Resolve(g_GL.Enablei, "glEnablei");
    targets &= Resolve(g_GL.BlendFuncSeparatei, "glBlendFuncSeparatei");
    targets &= Resolve(g_GL.BlendEquationi, "glBlendEquationi");
    targets &= HasExtension("GL_EXT_shader_framebuffer_fetch");
    g_GL.renderTargets = targets;

    bool fences = Resolve(g_GL.FenceSync, "glFenceSync");
    fences &= Resolve(g_GL.ClientWaitSync, "glClientWaitSync");
    fences &= Resolve(g_GL.DeleteSync, "glDeleteSync");
    // FenceSync doubles as the group's flag: it is cleared when any of the three is missing, so a
    // fence is not created without the means to wait for it or delete it.
    if (!fences) g_GL.FenceSync = nullptr;
    return ok;
}
