// Scene set-up once the context exists: the catalogue, one default object, the default camera,
// lights, shadow and reflection, the fixed GL state of the scene and the two fade-gradient textures.
#include "engine/engine_globals.h"
#include "engine/model_catalogue.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "engine/shapes/shape_dispatch.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_render.h"
#include "engine/texture_slot.h"
#include "imaging/dib.h"

namespace {

// An 8 x 256 transparent black image and its texture (clamped, nearest), refilled by the gradient
// updates.
void CreateFadeGradient(CDib& image, GLuint& texture) {
    image.Create(8, 256, true);
    image.FillRectCopy(0, 0, 7, 255, 0);
    // Zero means no texture has been made yet. Otherwise the earlier one is released first, so
    // running the set-up again does not leak it.
    if (texture != 0) glDeleteTextures(1, &texture);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Internal format 4 stores four components, so the alpha channel that carries the ramp is
    // kept. The call also fixes the 8 x 256 storage which the later glTexSubImage2D refill relies
    // on.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 8, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.GetPixels());
}

}  // namespace

// The plain settings are reset with or without a context, while the default object and the direct
// GL calls depend on m_created.
void CPellanorView::InitScene() {
    const auto& args = GetEngineArguments();
    if (m_created && !args.empty() && args[0] == "--wire") glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The shape and mesh drawing must be connected before the catalogue loads its meshes.
    InstallModelDrawHook();
    LoadModelCatalogue();
    InstallTextDrawHook();
    SetInlineTextureLoader(LoadInlineTexture);
    m_currentObject = 0;
    if (m_created) {
        // Emptying the list first means a repeated set-up again ends with one object, at the index
        // 0 that m_currentObject selects.
        DeleteAllObjects();
        m_objects.push_back(new C3DObject());
        m_currentObject = 0;
        SetObjectSizePreset(0, 0);
    }

    m_camera = CTransform3D();
    m_camera.SetPosition(0.0, 0.0, -5.0);
    m_camera.SetScale(1.0, 1.0, 1.0);
    m_focusBlur = 0.0f;
    m_focusShift = 0.0f;
    m_lightPlacement = 0;
    m_ambientLevel = 0.25f;
    const float lights[2][4] = {{180.0f, 30.0f, 2.0f, 0.5f}, {180.0f, 0.0f, 2.0f, 0.5f}};
    for (int i = 0; i < kLightCount; ++i) {
        m_lightEnabled[i] = i < 2 ? 1 : 0;
        if (i < 2)
            for (int f = 0; f < 4; ++f) m_lightParams[i][f] = lights[i][f];
        RecomputeLightPosition(i);
    }
    m_shadowEnabled = 1;
    m_shadowType = 1;
    m_shadowDirection = 220.0f;
    m_shadowElevation = 45.0f;
    RecomputeShadowLight();
    m_shadowOpacity = 0.5f;
    // At 0.5 the shadow ramp is the plain i / 256. Lower values delay its start and higher ones
    // lift its beginning.
    m_shadowIntensity = 0.5f;
    m_shadowBlur = 3.0f;
    m_shadowSpread[0] = 45.0f;
    m_shadowSpread[1] = 30.0f;
    m_shadowComplete = 0;
    m_shadowDirty = 1;
    m_reflectionEnabled = 1;
    m_reflectionOpacity = 0.5f;
    m_reflectionIntensity = 0.1f;
    m_reflectionBlur = 0.0f;
    m_backgroundColor = 0xFFFFFFFF;
    m_objectPassColor = 0xFFFFFFFF;
    if (!m_created) return;
    // A zero handle makes the shadow pass skip its work until CreateShadowTexture has made a new
    // texture.
    if (m_shadowTexture != 0) glDeleteTextures(1, &m_shadowTexture);
    m_shadowTexture = 0;
    ApplySceneGlState();
    // 128 is the largest shininess fixed-function GL accepts, which gives the tightest highlight.
    const GLfloat shininess[1] = {128.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1}) {
        glLightfv(light, GL_AMBIENT, ambient);
        glLightfv(light, GL_SPECULAR, specular);
    }

    // The image and the texture must exist before the update, which returns early on an invalid
    // image and skips the upload when the handle is zero.
    CreateFadeGradient(*m_shadowGradient, m_shadowGradientTexture);
    UpdateShadowGradient();
    CreateFadeGradient(*m_reflectionGradient, m_reflectionGradientTexture);
    UpdateReflectionGradient();
}

// This is the state the shadow capture puts back by hand when it ends: back-face culling, lighting
// and depth test on.
void ApplySceneGlState() {
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // The specular part is added after texturing, so a dark picture does not swallow the
    // highlights.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
}
