/*
 * Gives engine tests a scene whose boxes are drawn by a simple hook that records what it was
 * given. The CTestScene constructor registers two box types in the global catalogue, swaps the
 * model hook and clears the shared g_BoxLog; the destructor undoes the catalogue and hook changes.
 * Tests choose a frame with SetFrame, render through the view, then read pixels or the log.
 */
#include "engine/scene_test_helpers.h"

#include <GL/gl.h>

#include <stdexcept>

#include "engine/text/text_render.h"
#include "support/image_compare.h"
#include "support/unit_cube.h"
#include "support/test_box_type.h"

namespace engine_test {

CBoxDrawLog g_BoxLog;

void RegisterTextType(CModelType& type) {
    type.m_typeId = CPellanorView::kTextType;
    type.m_name = "Text";
    CModelVariation variation;
    CModelSize preset;
    preset.m_factorX = preset.m_factorY = preset.m_factorZ = 1.0f;
    preset.m_realSize = 100.0f;
    variation.m_sizePresets.push_back(preset);
    type.m_variations.push_back(variation);
    // The catalogue keeps this address, so the type must outlive its entry.
    g_ModelTypes[CPellanorView::kTextType] = &type;
    InstallTextDrawHook();
}

void DrawTestBox(CModelType&, int, C3DObject&, float sx, float sy, float sz, const std::vector<float>&,
                 const std::vector<GLuint>& textures, int listId) {
    ++g_BoxLog.calls;
    g_BoxLog.listIds.push_back(listId);
    g_BoxLog.lastTextures = textures;
    glGetDoublev(GL_MODELVIEW_MATRIX, g_BoxLog.lastModelView);
    // OpenGL matrices are column-major, so elements 12 to 14 hold the translation and 12 is its x.
    g_BoxLog.translationsX.push_back(g_BoxLog.lastModelView[12]);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.2f, 0.5f, 0.9f, 1.0f);
    const auto& faces = kUnitCubeFaces;
    glBegin(GL_QUADS);
    for (const CCubeFace& f : faces) {
        glNormal3fv(f.n);
        for (const auto& v : f.v) glVertex3f(v[0] * sx, v[1] * sy, v[2] * sz);
    }
    glEnd();
    // Thrown after glEnd and after logging, so the failing call is still counted and no primitive
    // stays open.
    if (g_BoxLog.throwAfterDraw) throw std::runtime_error("test box failed");
}

namespace {

void FillBoxType(CModelType& type, int id) {
    type.m_typeId = id;
    type.m_name = "Test box";
    type.m_variations.push_back(TestBoxVariation());
    type.m_sideSlotIds = {0, 1, 2, 3, 4, 5};
    type.m_sideTextureNames = {"front.png", "<OBJECT_COLOR>", "", "", "<OBJECT_GLASS>", ""};
    // Slot 4 is also the index of the glass entry in the texture names above.
    type.m_glassSlotId = 4;
}

}  // namespace

CTestScene::CTestScene(int bufferWidth, int bufferHeight)
    : width(bufferWidth),
      height(bufferHeight),
      buffer(static_cast<std::size_t>(bufferWidth) * bufferHeight, 0) {
    FillBoxType(box, kBoxType);
    FillBoxType(otherBox, kOtherBoxType);
    g_ModelTypes[kBoxType] = &box;
    g_ModelTypes[kOtherBoxType] = &otherBox;
    // Must precede the override below, or the destructor would restore the test hook.
    savedHooks = g_ObjectDrawHooks;
    g_ObjectDrawHooks.drawModel = DrawTestBox;
    // Also clears throwAfterDraw, so a test sets that flag after building its scene.
    g_BoxLog = CBoxDrawLog();
    view.CreateOnBuffer(width, height, buffer.data());
    // The scene's defaults without the full set-up, which loads the catalogue from the data folder.
    CTransform3D camera;
    camera.SetPosition(0.0, 0.0, -5.0);
    camera.SetScale(1.0, 1.0, 1.0);
    view.SetCameraTransform(&camera);
    ApplySceneGlState();
}

CTestScene::~CTestScene() {
    // Objects go first, while their types are still registered.
    view.DeleteAllObjects();
    g_ModelTypes.erase(kBoxType);
    g_ModelTypes.erase(kOtherBoxType);
    g_ObjectDrawHooks = savedHooks;
}

void CTestScene::SetFrame(int w, int h) {
    view.SetViewport(w, h);
    view.SetScissorRect(0, 0, w, h);
}

std::vector<std::uint8_t> CTestScene::ReadRgba() {
    const RECT r = view.GetScissorRect();
    // Four bytes per pixel with unpadded rows: a 200 x 150 scissor needs 120000 bytes.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(r.Width()) * r.Height() * 4);
    view.ReadPixels(bgra.data(), false);
    return lumivex_test::BgraToRgba(bgra.data(), r.Width(), r.Height(), r.Width() * 4);
}

void CTestScene::SavePng(const std::string& name) {
    const RECT r = view.GetScissorRect();
    const auto rgba = ReadRgba();
    lumivex_test::WritePngRgba("/tmp/" + name + ".png", rgba.data(), r.Width(), r.Height());
}

}  // namespace engine_test
