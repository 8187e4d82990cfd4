#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "engine/engine_globals.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "engine/render_target.h"
#include "engine/scene_test_helpers.h"
#include "platform/message_sink.h"
#include "support/image_compare.h"

using engine_test::CTestScene;
using engine_test::g_BoxLog;

namespace {

// A scene of two boxes seen slightly from above, 160 x 120.
void BuildTwoBoxes(CTestScene& scene) {
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    v.AddObject(CTestScene::kOtherBoxType, 0);
    C3DObject* a = v.Get3DO(0);
    C3DObject* b = v.Get3DO(1);
    a->m_scaleZ = 1.0f;
    a->m_transform.SetPosition(-1.2, 0.0, 0.0);
    a->m_transform.SetRotation(0.0, 30.0, 0.0);
    b->m_scaleX = 0.6f;
    b->m_scaleY = 0.6f;
    b->m_scaleZ = 0.6f;
    b->m_transform.SetPosition(1.3, 0.0, 0.5);
    v.UpdateObjectFloorOffset(0);
    v.UpdateObjectFloorOffset(1);
    CTransform3D cam = v.GetCameraTransform();
    cam.m_rotX = -15.0;
    v.SetCameraTransform(&cam);
    scene.SetFrame(160, 120);
}

TEST(RenderPipeline, RendersTheObjectsOnTheBackground) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    v.SetBackgroundColor(0xFFFFFFFF);
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 3, 0, 0, nullptr, 0), 1);
    scene.SavePng("lumivex_render_two_boxes");
    const auto rgba = scene.ReadRgba();
    auto px = [&](int x, int y) { return &rgba[(static_cast<std::size_t>(y) * 160 + x) * 4]; };
    // Corners show the opaque white background; the frame's centre rows hold the blue boxes.
    for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 119}, {159, 119}}) {
        EXPECT_EQ(px(x, y)[0], 255);
        EXPECT_EQ(px(x, y)[3], 255);
    }
    int blue = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            if (px(x, y)[2] > px(x, y)[0] + 40) ++blue;
    EXPECT_GT(blue, 160 * 120 / 20);
    // The boxes stand on the floor: the bottom rows of the frame are empty.
    for (int x = 0; x < 160; ++x) EXPECT_EQ(px(x, 118)[0], 255) << x;
    // The frame landed at the buffer's top-left corner; outside it the buffer is untouched.
    EXPECT_EQ(scene.BufferPixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(scene.BufferPixel(200, 200), 0u);
    lumivex_test::ExpectMatchesGolden(rgba.data(), 160, 120,
                                      std::string(LUMIVEX_TEST_DATA) + "/engine/fixtures/two_boxes_q3.png");
}

}  // namespace

namespace {

std::vector<int> g_Steps;
int g_CancelAt = -1;
int g_SeenBase = 0;

int RecordingCallback(int step, int base) {
    g_Steps.push_back(step);
    g_SeenBase = base;
    return step == g_CancelAt ? 1 : 0;
}

void ResetCallback(int cancelAt) {
    g_Steps.clear();
    g_CancelAt = cancelAt;
    g_SeenBase = 0;
}

int StepCount() {
    return g_Steps.empty() ? 0 : *std::max_element(g_Steps.begin(), g_Steps.end()) + 1;
}

TEST(RenderPipeline, SameSceneRendersBitIdentical) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    v.SetFocusBlur(0.4f);  // eye offsets come from the random sequence
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 1, 0xFFFFFFFF, nullptr, 0), 1);
    const auto first = scene.ReadRgba();
    // Draw something else in between: the next render must not depend on it.
    RandomUniform(0.0, 1.0, 0);
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0), 1);
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 1, 0xFFFFFFFF, nullptr, 0), 1);
    EXPECT_EQ(scene.ReadRgba(), first);
    // A different seed gives a different picture.
    v.SetRandomSeed(77);
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 1, 0xFFFFFFFF, nullptr, 0), 1);
    EXPECT_NE(scene.ReadRgba(), first);
}

TEST(RenderPipeline, SampleCountsPerQualityAndBlur) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    struct Case {
        int quality;
        int mask;
        float focusBlur;
        float reflectionBlur;
        int samples;
    };
    const Case cases[] = {
        {1, 1, 0.0f, 0.0f, 4},  {2, 1, 0.0f, 0.0f, 8}, {3, 1, 0.0f, 0.0f, 15}, {4, 1, 0.0f, 0.0f, 24},
        {2, 5, 0.0f, 0.3f, 64}, {2, 1, 0.0f, 0.3f, 8}, {2, 1, 0.2f, 0.0f, 80},
    };
    for (const Case& c : cases) {
        v.SetFocusBlur(c.focusBlur);
        v.SetReflectionBlur(c.reflectionBlur);
        ResetCallback(-1);
        EXPECT_EQ(v.RenderScene(c.mask, c.quality, 0, 0, RecordingCallback, 42), 1);
        EXPECT_EQ(StepCount(), c.samples) << c.quality << " mask " << c.mask;
        EXPECT_EQ(g_SeenBase, 42);
        EXPECT_TRUE(std::all_of(g_Steps.begin(), g_Steps.end(), [](int s) { return s >= 0; }));
    }
}

TEST(RenderPipeline, DisplayListCacheCompilesOncePerRenderAndIsEmptiedAfterwards) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    g_BoxLog.calls = 0;
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 2, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(g_BoxLog.calls, 2);  // two objects, eight samples
    EXPECT_EQ(v.GetDisplayListsEnabled(), 0);
    for (const C3DObject* o : v.GetObjects())
        for (GLuint list : o->m_displayLists) EXPECT_EQ(list, 0u);

    // The quick preview draws directly, every time.
    g_BoxLog.calls = 0;
    v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0);
    v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(g_BoxLog.calls, 4);

    // With the cache off, a list left for the object pass is deleted before drawing directly.
    v.SetDisplayListsEnabled(1);
    v.RenderObjects();
    const GLuint list = v.Get3DO(0)->m_displayLists[CPellanorView::kListObjects];
    ASSERT_NE(list, 0u);
    EXPECT_TRUE(glIsList(list));
    v.m_displayListsEnabled = 0;  // the flag alone, as a render leaves it
    v.RenderObjects();
    EXPECT_EQ(v.Get3DO(0)->m_displayLists[CPellanorView::kListObjects], 0u);
    EXPECT_FALSE(glIsList(list));
}

TEST(RenderPipeline, CancelStopsTheRenderAndSwitchesTheCacheOff) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    std::fill(scene.buffer.begin(), scene.buffer.end(), 0x12345678u);

    // Cancelled at step 0: nothing is drawn.
    ResetCallback(0);
    EXPECT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 3, 1, 0xFFFFFFFF, RecordingCallback, 0), 0);
    glFlush();
    EXPECT_EQ(g_Steps.size(), 1u);
    EXPECT_EQ(scene.BufferPixel(80, 60), 0x12345678u);

    // Cancelled inside a layer at sample 3: the cache is off and emptied, the lock is free.
    ResetCallback(3);
    EXPECT_EQ(v.RenderScene(CPellanorView::kLayerObjects | CPellanorView::kLayerShadow, 3, 0, 0,
                            RecordingCallback, 0),
              0);
    EXPECT_EQ(StepCount(), 4);
    EXPECT_EQ(v.GetDisplayListsEnabled(), 0);
    for (const C3DObject* o : v.GetObjects())
        for (GLuint list : o->m_displayLists) EXPECT_EQ(list, 0u);
    bool lockFree = false;
    std::thread([&] {
        lockFree = g_GLLock.try_lock();
        if (lockFree) g_GLLock.unlock();
    }).join();
    EXPECT_TRUE(lockFree);

    // The next render completes normally.
    ResetCallback(-1);
    EXPECT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 0, 0, RecordingCallback, 0), 1);
}

TEST(RenderPipeline, PrePassKeepsColourUnderTransparentPixels) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    v.SetBackgroundColor(0xFF00FF00);
    // Without pre-pass the frame is cleared to the opaque background colour.
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 0, 0, nullptr, 0), 1);
    auto rgba = scene.ReadRgba();
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[1], 255);
    EXPECT_EQ(rgba[3], 255);
    // With it, transparent pixels carry the pre-pass colour (red here) with alpha 0.
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 1, 0xFFFF0000, nullptr, 0), 1);
    rgba = scene.ReadRgba();
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[3], 0);
    const std::size_t centre = (static_cast<std::size_t>(60) * 160 + 66) * 4;
    EXPECT_EQ(rgba[centre + 3], 255);
    // The quick preview clears to transparent black.
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0), 1);
    rgba = scene.ReadRgba();
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2] + rgba[3], 0);
}

// The full render leaves out the reflection layer of a scene without a reflection: rendered, that layer
// is transparent everywhere, with or without blur, and with a reflection it is not.
TEST(RenderPipeline, ReflectionLayerWithoutAReflectionIsTransparent) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    auto drawnPixels = [&] {
        EXPECT_EQ(v.RenderScene(CPellanorView::kLayerReflection, 3, 1, 0xFFFFFFFF, nullptr, 0), 1);
        const auto rgba = scene.ReadRgba();
        int drawn = 0;
        for (std::size_t i = 3; i < rgba.size(); i += 4) drawn += rgba[i] != 0;
        return drawn;
    };
    for (const float blur : {0.0f, 0.5f}) {
        SCOPED_TRACE(blur);
        v.SetReflectionBlur(blur);
        v.SetReflectionEnabled(0);
        EXPECT_EQ(drawnPixels(), 0);
        v.SetReflectionEnabled(1);
        EXPECT_GT(drawnPixels(), 100);
    }
}

TEST(RenderPipeline, PreviewWithFocusBlurUsesTwoOppositeEyeOffsets) {
    CTestScene scene;
    scene.view.AddObject(CTestScene::kBoxType, 0);
    scene.SetFrame(64, 48);
    CPellanorView& v = scene.view;
    v.SetFocusBlur(1.0f);  // perspective, camera at -5: J = 0.1
    g_BoxLog.translationsX.clear();
    v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0);
    ASSERT_EQ(g_BoxLog.translationsX.size(), 2u);
    // The modelview starts with a translation by -edx, before the scene's scale.
    EXPECT_NEAR(g_BoxLog.translationsX[0], 0.1, 1e-6);
    EXPECT_NEAR(g_BoxLog.translationsX[1], -0.1, 1e-6);
    v.SetFocusBlur(0.0f);
    g_BoxLog.translationsX.clear();
    v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(g_BoxLog.translationsX.size(), 1u);
    // Repeated previews see the same matrices.
    const double first = g_BoxLog.lastModelView[0];
    v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0);
    EXPECT_DOUBLE_EQ(g_BoxLog.lastModelView[0], first);
}

TEST(ObjectPass, ObjectStandingOnAnEdgeIsLiftedByAHair) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    scene.SetFrame(64, 48);
    struct Case {
        double rotX;
        double lift;
    };
    const Case cases[] = {{90.0, -0.0001}, {89.5, -0.0001}, {-90.0, -0.0001}, {88.0, 0.0}, {0.0, 0.0}};
    for (const Case& c : cases) {
        C3DObject* o = v.Get3DO(0);
        o->m_transform.SetRotation(c.rotX, 0.0, 0.0);
        o->m_floorOffset = 0.0f;  // keep the floor arithmetic out of this
        v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0);
        // Modelview = scale 0.1 x camera x translate(object): its y translation is 0.1 x (0 + lift).
        EXPECT_NEAR(g_BoxLog.lastModelView[13] / 0.1, c.lift, 1e-7) << c.rotX;
    }
}

TEST(ObjectPass, SideTexturesFollowSlotKindsColourAndGlass) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    C3DObject* o = v.Get3DO(0);
    // Names of the test box's sides: front.png, <OBJECT_COLOR>, -, -, <OBJECT_GLASS>, -.
    o->m_slots[0].m_kind = CTextureSlot::kKindImage, o->m_slots[0].m_texture = 77;
    o->m_slots[1].m_kind = CTextureSlot::kKindImage, o->m_slots[1].m_texture = 88;
    o->m_slots[3].m_kind = CTextureSlot::kKindGradient, o->m_slots[3].m_texture = 55;
    o->m_slots[4].m_kind = CTextureSlot::kKindImage, o->m_slots[4].m_texture = 99;
    const GLuint colour = o->m_colorTexture;

    v.m_renderStage = CPellanorView::kListObjects;
    v.RenderPrimaryImage(0, -1, -1);
    const std::vector<GLuint> expected = {77, colour, colour, 55, 0, colour, 0, 0, 0, 0, 0};
    EXPECT_EQ(g_BoxLog.lastTextures, expected);

    v.m_shadowGradientTexture = 31;
    v.m_renderStage = CPellanorView::kListShadowFade;
    v.RenderPrimaryImage(0, -1, -1);
    EXPECT_EQ(g_BoxLog.lastTextures, std::vector<GLuint>(11, 31));
    v.m_renderStage = CPellanorView::kListFlat;
    v.RenderPrimaryImage(0, -1, -1);
    EXPECT_EQ(g_BoxLog.lastTextures, std::vector<GLuint>(11, 0));
    v.m_shadowGradientTexture = 0;
    for (auto& s : o->m_slots) s.m_texture = 0;  // not real textures: nothing to delete

    // A type the catalogue does not know draws nothing; the shadow pass's type 0 draws the box.
    o->m_type = 12345;
    g_BoxLog.calls = 0;
    v.m_renderStage = CPellanorView::kListObjects;
    v.RenderPrimaryImage(0, -1, -1);
    EXPECT_EQ(g_BoxLog.calls, 0);
    v.RenderPrimaryImage(0, 0, 0);
    EXPECT_EQ(g_BoxLog.calls, 1);
}

class CCapturingSink : public IMessageSink {
public:
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        texts.push_back(text);
        captions.push_back(caption);
        styles.push_back(style);
        return IDOK;
    }
    void Log(const std::string&) override {}
    std::vector<std::string> texts, captions;
    std::vector<unsigned> styles;
};

TEST(ObjectPass, WrongListIdIsReportedThroughTheMessageSink) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    CCapturingSink sink;
    SetMessageSink(&sink);
    v.m_renderStage = 8;
    g_BoxLog.calls = 0;
    v.RenderPrimaryImage(0, -1, -1);
    SetMessageSink(nullptr);
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_EQ(sink.texts[0], "Internal error (RenderPrimaryImage): wrong list id");
    EXPECT_EQ(sink.captions[0], "Lumivex");
    EXPECT_EQ(sink.styles[0] & MB_ICONERROR, MB_ICONERROR);
    EXPECT_EQ(g_BoxLog.calls, 0);
}

TEST(ObjectPass, ListOpenWhenDrawingFailsIsClosedAndDropped) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    GLint depthBefore = 0, attribBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attribBefore);
    v.SetDisplayListsEnabled(1);
    v.m_renderStage = CPellanorView::kListObjects;
    g_BoxLog.throwAfterDraw = true;
    EXPECT_THROW(v.RenderPrimaryImage(0, -1, -1), std::runtime_error);
    g_BoxLog.throwAfterDraw = false;
    GLint listIndex = -1, depth = 0, attrib = 0;
    glGetIntegerv(GL_LIST_INDEX, &listIndex);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attrib);
    EXPECT_EQ(listIndex, 0);
    EXPECT_EQ(depth, depthBefore);
    EXPECT_EQ(attrib, attribBefore);
    EXPECT_EQ(v.Get3DO(0)->m_displayLists[CPellanorView::kListObjects], 0u);
    // The next draw compiles a complete list.
    g_BoxLog.calls = 0;
    v.RenderPrimaryImage(0, -1, -1);
    v.RenderPrimaryImage(0, -1, -1);
    EXPECT_EQ(g_BoxLog.calls, 1);
    v.SetDisplayListsEnabled(0);
}

TEST(ObjectPass, ShinePassDrawsTheObjectAgainAdditively) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    scene.SetFrame(64, 48);
    C3DObject* o = v.Get3DO(0);
    o->m_shine = 1;
    o->m_shineAmount = 0.0;
    g_BoxLog.listIds.clear();
    v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(g_BoxLog.listIds, (std::vector<int>{2, 0}));
    EXPECT_EQ(v.GetRenderStage(), CPellanorView::kListObjects);
    // Width 0 keeps the size: the modelview's scale column is unchanged (the hair towards the viewer
    // moves only the translation).
    const double firstScale = g_BoxLog.lastModelView[0];
    o->m_shine = 0;
    v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0);
    EXPECT_NEAR(g_BoxLog.lastModelView[0], firstScale, 1e-7);
}

}  // namespace

namespace {

int g_TextCalls = 0;
int g_TextListId = -1;
GLuint g_TextGradient = 0;

void CountTextDraw(C3DObject&, int listId, GLuint gradientTexture) {
    ++g_TextCalls;
    g_TextListId = listId;
    g_TextGradient = gradientTexture;
}

TEST(ObjectPass, TextObjectsGoToTheTextHookWhenTheCatalogueHasTheTextType) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    const DrawTextObjectFn savedText = g_ObjectDrawHooks.drawText;
    g_ObjectDrawHooks.drawText = CountTextDraw;
    v.AddObject(9999, 0);
    g_TextCalls = 0;
    g_BoxLog.calls = 0;
    v.m_shadowGradientTexture = 21;
    v.m_renderStage = CPellanorView::kListShadowFade;
    v.RenderPrimaryImage(0, -1, -1);
    EXPECT_EQ(g_TextCalls, 0);  // no catalogue entry for the text type: nothing drawn

    CModelType textType;
    textType.m_typeId = 9999;
    textType.m_variations.resize(1);
    g_ModelTypes[9999] = &textType;
    v.RenderPrimaryImage(0, -1, -1);
    g_ModelTypes.erase(9999);
    g_ObjectDrawHooks.drawText = savedText;
    v.m_shadowGradientTexture = 0;
    EXPECT_EQ(g_TextCalls, 1);
    EXPECT_EQ(g_TextListId, CPellanorView::kListShadowFade);
    EXPECT_EQ(g_TextGradient, 21u);
    EXPECT_EQ(g_BoxLog.calls, 0);
}

}  // namespace

namespace {

// The render thread makes the context current on its own and renders the same picture.
TEST(RenderPipeline, RenderThreadGivesTheSamePicture) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 2, 1, 0, nullptr, 0), 1);
    const auto onMain = scene.ReadRgba();
    std::vector<std::uint8_t> onWorker;
    std::thread([&] {
        ASSERT_TRUE(v.MakeCurrent());
        ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 2, 1, 0, nullptr, 0), 1);
        onWorker = scene.ReadRgba();
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    }).join();
    ASSERT_TRUE(v.MakeCurrent());
    EXPECT_EQ(onWorker, onMain);
}

}  // namespace

namespace {

// Largest per-channel difference of two pictures of the same size.
int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int worst = a.size() == b.size() ? 0 : 255;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// The frame-sized target with its float sum of samples, and the context's own surface with the
// accumulation buffer, give the same pictures within a level; the target writes only its rectangle.
TEST(RenderPipeline, FrameTargetAndSurfaceGiveTheSamePicture) {
    struct Case {
        int mask;
        int quality;
        int prePass;
        std::uint32_t prePassColour;
        float focusBlur;
    };
    const Case cases[] = {
        {CPellanorView::kLayerObjects, 0, 0, 0, 0.0f},
        {CPellanorView::kLayerObjects, 0, 0, 0, 0.3f},  // two passes at half weight
        {CPellanorView::kLayerObjects | CPellanorView::kLayerShadow, 1, 0, 0, 0.0f},
        {CPellanorView::kLayerObjects, 2, 1, 0xFFFFFFFF, 0.3f},  // pre-pass, 80 samples
        {CPellanorView::kLayerObjects, 3, 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        CTestScene scene;
        BuildTwoBoxes(scene);
        CPellanorView& v = scene.view;
        v.SetBackgroundColor(0xFF336699);
        v.SetFocusBlur(c.focusBlur);
        ASSERT_EQ(v.RenderScene(c.mask, c.quality, c.prePass, c.prePassColour, nullptr, 0), 1);
        ASSERT_NE(v.GetFrameTarget(), nullptr) << "the context offers no frame targets";
        const auto withTarget = scene.ReadRgba();
        EXPECT_EQ(scene.BufferPixel(200, 200), 0u);  // outside the frame the buffer is untouched
        EXPECT_FALSE(v.HasFullSurface());
        v.SetFrameTargetsEnabled(false);
        EXPECT_TRUE(v.HasFullSurface());
        ASSERT_EQ(v.RenderScene(c.mask, c.quality, c.prePass, c.prePassColour, nullptr, 0), 1);
        EXPECT_EQ(v.GetFrameTarget(), nullptr);
        const auto onSurface = scene.ReadRgba();
        EXPECT_LE(MaxDifference(withTarget, onSurface), 1) << "quality " << c.quality << " mask " << c.mask;
    }
}

// An alpha mask target (the shadow image's, which sums the alpha alone) returns the very alpha bytes a
// frame target summing every channel does: samples of other colours and alphas at each pixel, added at
// odd weights.
TEST(RenderPipeline, AnAlphaSumReturnsTheAlphaOfTheFullSum) {
    CTestScene scene;
    scene.view.MakeCurrent();
    constexpr int kW = 64, kH = 48, kSamples = 9;
    auto alphaOf = [&](CRenderTarget::EKind kind) {
        std::vector<std::uint8_t> alpha;
        CRenderTarget target(kind);
        if (!target.Ensure(kW, kH)) return alpha;
        target.Bind();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, kW, kH);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        {
            CSampleSum sum(&target);
            for (int s = 0; s < kSamples; ++s) {
                glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                // Alpha and colour run across the frame in other directions and differ from sample to sample.
                glBegin(GL_QUADS);
                glColor4f(1.0f, 0.2f * s / kSamples, 0.5f, 0.05f * s);
                glVertex2f(-1.0f, -1.0f);
                glColor4f(0.0f, 1.0f, 0.3f, 1.0f - 0.07f * s);
                glVertex2f(1.0f, -1.0f);
                glColor4f(0.6f, 0.0f, 1.0f, 0.5f);
                glVertex2f(1.0f, 1.0f);
                glColor4f(0.3f, 0.9f, 0.0f, 0.11f * s);
                glVertex2f(-1.0f, 1.0f);
                glEnd();
                sum.Add(1.0f / (s % 3 == 0 ? 7.0f : 9.0f));
            }
            sum.Return();
        }
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        alpha.resize(std::size_t(kW) * kH);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, kH, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        target.Destroy();
        return alpha;
    };
    const auto full = alphaOf(CRenderTarget::EKind::kFrame);
    const auto alone = alphaOf(CRenderTarget::EKind::kAlphaMask);
    ASSERT_FALSE(full.empty()) << "the context offers no render targets";
    ASSERT_EQ(alone.size(), full.size());
    EXPECT_EQ(alone, full);
    // The sums are fractions of many sizes, not a few plain values.
    EXPECT_GT(std::set<std::uint8_t>(full.begin(), full.end()).size(), 40u);
}

// Frame targets of the last three sizes are kept: a render at a size drawn lately finds its target and
// draws the same picture again; a fourth size takes the place of the least recently used one.
TEST(RenderPipeline, FrameTargetsOfRecentSizesAreKept) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    const RECT sizes[] = {RECT{0, 0, 160, 120}, RECT{10, 10, 150, 100}, RECT{20, 5, 120, 115}, RECT{30, 30, 90, 80}};
    auto render = [&](const RECT& r) {
        v.SetScissorRect(r.left, r.top, r.right, r.bottom);
        EXPECT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 0, 0, nullptr, 0), 1);
        return v.GetFrameTarget();
    };
    CRenderTarget* first = render(sizes[0]);
    ASSERT_NE(first, nullptr) << "the context offers no frame targets";
    const auto picture = scene.ReadRgba();
    CRenderTarget* second = render(sizes[1]);
    CRenderTarget* third = render(sizes[2]);
    EXPECT_NE(second, first);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(render(sizes[0]), first);
    EXPECT_EQ(scene.ReadRgba(), picture);
    // The second size was used longest ago: the fourth takes its target.
    EXPECT_EQ(render(sizes[3]), second);
    EXPECT_EQ(second->GetWidth(), 60);
    EXPECT_EQ(second->GetHeight(), 50);
    EXPECT_EQ(render(sizes[2]), third);
    EXPECT_EQ(render(sizes[0]), first);
    EXPECT_EQ(scene.ReadRgba(), picture);
}

// A large frame target is not kept once a render of another size follows: its memory goes.
TEST(RenderPipeline, LargeFrameTargetsAreNotKeptForOtherSizes) {
    CTestScene scene(2600, 2200);
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    v.SetFocusBlur(0.3f);  // two passes: the float sum is made too
    auto render = [&](int w, int h) {
        scene.SetFrame(w, h);
        EXPECT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 0, 0, 0, nullptr, 0), 1);
        return v.GetFrameTarget();
    };
    CRenderTarget* small = render(160, 120);
    ASSERT_NE(small, nullptr) << "the context offers no frame targets";
    CRenderTarget* large = render(2600, 2200);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(large->GetBytes(), std::size_t(128) << 20);
    EXPECT_EQ(render(160, 120), small);
    EXPECT_FALSE(large->IsValid());
}

// A frame target placed inside the frame renders exactly the pixels the whole frame has there.
TEST(RenderPipeline, FrameTargetAtAnOffsetMatchesTheWholeFrame) {
    CTestScene scene;
    BuildTwoBoxes(scene);
    CPellanorView& v = scene.view;
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 0, 0, nullptr, 0), 1);
    const auto whole = scene.ReadRgba();
    std::fill(scene.buffer.begin(), scene.buffer.end(), 0x12345678u);
    const RECT part{37, 21, 131, 97};
    v.SetScissorRect(part.left, part.top, part.right, part.bottom);
    ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 0, 0, nullptr, 0), 1);
    int worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const std::uint32_t p = scene.BufferPixel(x, y);
            const bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
            if (!inside) {
                ASSERT_EQ(p, 0x12345678u) << x << "," << y;  // only the rectangle is written back
                continue;
            }
            const std::uint8_t* w = &whole[(static_cast<std::size_t>(y) * 160 + x) * 4];
            // The read-back turns alpha 254 into opaque; the buffer keeps what was rendered.
            const int alpha = static_cast<int>(p >> 24) == 254 ? 255 : static_cast<int>(p >> 24);
            const int rgba[4] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                                 static_cast<int>(p & 0xFF), alpha};
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(rgba[k] - w[k]));
        }
    EXPECT_LE(worst, 1);
}

}  // namespace
