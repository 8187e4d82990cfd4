#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/content_bounds.h"
#include "engine/object_3d.h"
#include "engine/object_draw_hooks.h"
#include "engine/scene_test_helpers.h"
#include "imaging/dib.h"
#include "imaging/mask8.h"
#include "support/image_compare.h"

using engine_test::CTestScene;

namespace {

TEST(ContentBounds, OnePixelRegionsAndEmptyImages) {
    CDib image;
    image.Create(64, 48, true);
    image.FillRectCopy(0, 0, 63, 47, 0x00FFFFFFu);  // transparent white: no content for background 0
    RECT out{};
    FindContentBounds(image, out, 0);
    EXPECT_EQ(out.left, 32 - 25);
    EXPECT_EQ(out.top, 24 - 25);
    EXPECT_EQ(out.right, 32 + 25);
    EXPECT_EQ(out.bottom, 24 + 25);

    image.SetPixelCopy(10, 20, 0x01000000u);
    FindContentBounds(image, out, 0);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.top, 20);
    EXPECT_EQ(out.right, 11);
    EXPECT_EQ(out.bottom, 21);

    image.SetPixelCopy(40, 5, 0xFF000000u);
    FindContentBounds(image, out, 0);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.top, 5);
    EXPECT_EQ(out.right, 41);
    EXPECT_EQ(out.bottom, 21);

    // A region sees only its own pixels; outside it nothing, so the square centres on the region.
    const RECT region{0, 30, 20, 48};
    FindContentBounds(image, out, 0, &region);
    EXPECT_EQ(out.left, 10 - 25);
    EXPECT_EQ(out.top, 39 - 25);

    // A non-zero background compares every bit.
    FindContentBounds(image, out, 0x00FFFFFFu);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.right, 41);
}

// The pieces of a rectangle's outermost lines that content runs along: the longest run on each line,
// cut about its middle to the longest piece asked for, never at the corners, and none where the run
// is shorter than asked or the line holds nothing.
TEST(ContentBounds, PiecesOfTheOutermostLines) {
    CDib image;
    image.Create(40, 30, true);
    image.FillRectCopy(0, 0, 39, 29, 0x00000000u);
    const RECT outer{2, 3, 38, 28};  // lines x = 2 and 37, y = 3 and 27
    auto paint = [&](int x0, int y0, int x1, int y1, std::uint32_t c) {
        image.FillRectCopy(x0, y0, x1, y1, c);
    };
    paint(2, 5, 2, 6, 0xFF000000u);  // left: a run of 2, then one of 7
    paint(2, 10, 2, 16, 0xFF102030u);
    paint(3, 3, 30, 3, 0x80000000u);     // top: a run of 28, cut to 10 about its middle
    paint(37, 3, 37, 4, 0xFF000000u);    // right: only its corner pixel and the one below: too short
    paint(2, 27, 37, 27, 0xFF000000u);   // bottom: all of it, corners left out
    paint(10, 10, 20, 20, 0xFF000000u);  // inside: no line sees it

    const std::array<RECT, 4> pieces = ContentOnEdges(image, outer, 0, 10, 3);
    EXPECT_EQ(pieces[0], (RECT{2, 10, 3, 17}));
    EXPECT_EQ(pieces[1], (RECT{12, 3, 22, 4}));
    EXPECT_TRUE(pieces[2].IsEmpty());
    EXPECT_EQ(pieces[3], (RECT{15, 27, 25, 28}));

    // Against an opaque background value every bit counts: one bit off is content.
    image.FillRectCopy(0, 0, 39, 29, 0xFFFFFFFFu);
    paint(2, 10, 2, 16, 0xFFFFFFFEu);
    const std::array<RECT, 4> against = ContentOnEdges(image, outer, 0xFFFFFFFFu, 10, 3);
    EXPECT_EQ(against[0], (RECT{2, 10, 3, 17}));
    EXPECT_TRUE(against[1].IsEmpty() && against[2].IsEmpty() && against[3].IsEmpty());

    // A rectangle too small to have lines apart from its corners has no pieces.
    for (const RECT& r : ContentOnEdges(image, RECT{2, 3, 4, 28}, 0, 10, 1)) EXPECT_TRUE(r.IsEmpty());
}

// A box of half extents (sx, sy, sz) in the current colour (the silhouette passes choose it).
void DrawPlainBox(CModelType&, int, C3DObject&, float sx, float sy, float sz, const std::vector<float>&,
                  const std::vector<GLuint>&, int listId) {
    // The shadow fade (list id 1) textures the box with the gradient; everything else is untextured.
    if (listId != 1) glDisable(GL_TEXTURE_2D);
    const float n[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    const float v[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    };
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glNormal3fv(n[f]);
        for (const auto& p : v[f]) glVertex3f(p[0] * sx, p[1] * sy, p[2] * sz);
    }
    glEnd();
}

// Writes the picture over a blue-grey background to /tmp/<name>.png, so that white objects show.
void SaveOnGrey(const std::vector<std::uint8_t>& rgba, int w, int h, const std::string& name) {
    std::vector<std::uint8_t> out(rgba.size());
    const int bg[3] = {90, 110, 140};
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const int a = rgba[i + 3];
        for (int c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + bg[c] * (255 - a)) / 255);
        out[i + 3] = 255;
    }
    lumivex_test::WritePngRgba("/tmp/" + name + ".png", out.data(), w, h);
}

class ShadowScene : public ::testing::Test {
protected:
    void SetUp() override {
        scene.SetFrame(200, 150);
        scene.view.InitScene();
        // After the scene set-up, which connects the real shape drawing: these tests draw a plain box.
        g_ObjectDrawHooks.drawModel = DrawPlainBox;
        scene.view.DeleteAllObjects();
    }
    // A box standing on the floor in the middle of the view.
    void AddBox() {
        CPellanorView& v = scene.view;
        const int i = v.AddObject(CTestScene::kBoxType, -1);
        v.SetCurrentObject(i);
        v.SetObjectScaleX(0.6f, i);
        v.SetObjectScaleY(0.6f, i);
        v.SetObjectScaleZ(0.6f, i);
        v.UpdateObjectFloorOffset(i);
        CTransform3D camera = v.GetCameraTransform();
        camera.m_rotX = -25.0;  // look down on the floor a little
        v.SetCameraTransform(&camera);
    }
    std::vector<std::uint8_t> Render(int layers) {
        scene.view.RenderScene(layers, 0, 0, 0, nullptr, 0);
        return scene.ReadRgba();
    }
    CTestScene scene;
};

TEST_F(ShadowScene, ShadowTextureSizes) {
    struct Case {
        int vw, vh, w, h;
    };
    const Case cases[] = {{1, 1, 2, 2}, {200, 150, 256, 256}, {800, 600, 1024, 1024}, {3000, 200, 1024, 256}};
    for (const Case& c : cases) {
        scene.view.SetViewport(c.vw, c.vh);
        scene.view.CreateShadowTexture();
        EXPECT_EQ(scene.view.m_shadowImage->m_width, c.w) << c.vw;
        EXPECT_EQ(scene.view.m_shadowImage->m_height, c.h) << c.vw;
        EXPECT_NE(scene.view.m_shadowTexture, 0u);
    }
}

TEST_F(ShadowScene, FadeGradientRows) {
    CPellanorView& v = scene.view;
    auto alpha = [](const CDib& image, int row) { return image.GetPixel(3, row) >> 24; };
    ASSERT_EQ(v.m_shadowGradient->GetWidth(), 8);
    ASSERT_EQ(v.m_shadowGradient->GetHeight(), 256);
    struct Row {
        float intensity;
        int row;
        unsigned expected;
    };
    // Shadow: step i fills row 255 - i; > 0.5 shifts the ramp up, 0 is transparent.
    const Row shadow[] = {{0.5f, 255, 0},   {0.5f, 0, 254},  {0.5f, 127, 127}, {1.0f, 255, 255},
                          {1.0f, 0, 255},   {0.0f, 0, 0},    {0.0f, 255, 0},    {0.25f, 128, 0},
                          {0.25f, 0, 253},  {0.75f, 255, 127}};
    for (const Row& r : shadow) {
        v.SetShadowIntensity(r.intensity);
        EXPECT_EQ(alpha(*v.m_shadowGradient, r.row), r.expected) << r.intensity << " row " << r.row;
    }
    // Reflection: 255 steps, >= 0.5 already shifts.
    const Row reflection[] = {{0.0f, 0, 0},    {0.0f, 255, 0},  {0.5f, 255, 0},   {0.5f, 0, 255},
                              {1.0f, 255, 255}, {0.25f, 0, 255}, {0.25f, 255, 0}, {0.1f, 0, 255}};
    for (const Row& r : reflection) {
        v.SetReflectionIntensity(r.intensity);
        EXPECT_EQ(alpha(*v.m_reflectionGradient, r.row), r.expected) << r.intensity << " row " << r.row;
    }
}

TEST_F(ShadowScene, SceneDefaults) {
    CPellanorView& v = scene.view;
    EXPECT_EQ(v.GetShadowDirty(), 1);
    EXPECT_EQ(v.GetShadowTextureComplete(), 0);
    EXPECT_NE(v.m_shadowGradientTexture, 0u);
    EXPECT_NE(v.m_reflectionGradientTexture, 0u);
    EXPECT_EQ(v.m_shadowTexture, 0u);
    EXPECT_FLOAT_EQ(v.GetReflectionIntensity(), 0.1f);
    EXPECT_FLOAT_EQ(v.GetShadowBlur(), 3.0f);
    EXPECT_EQ(v.GetLightEnabled(2), 0);
    EXPECT_NEAR(v.GetLightPosition(0)[1], -15.0f, 1e-4);
    EXPECT_NEAR(v.GetLightPosition(0)[2], 25.98f, 1e-2);
    EXPECT_NEAR(v.GetLightPosition(1)[2], 30.0f, 1e-4);
    EXPECT_NEAR(v.GetShadowLightVector()[1], std::sin(45.0 * 3.14159265358979 / 180.0) * 30.0, 1e-4);
    EXPECT_EQ(v.GetCameraTransform().m_posZ, -5.0);
    // Reflection gradient of 0.1: the bottom rows are clear, the top is opaque.
    EXPECT_EQ(v.m_reflectionGradient->GetPixel(0, 255) >> 24, 0u);
    EXPECT_EQ(v.m_reflectionGradient->GetPixel(0, 0) >> 24, 255u);
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
}

// Pixels that got darker between two renders, and whether any got lighter.
struct CDiff {
    RECT darker{9999, 9999, -1, -1};
    int darkerCount = 0;
    int lighterCount = 0;
};

CDiff Compare(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after, int w, int h) {
    CDiff d;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            const int b = before[i] + before[i + 1] + before[i + 2];
            const int a = after[i] + after[i + 1] + after[i + 2];
            const int alphaGain = after[i + 3] - before[i + 3];
            if (a < b - 6 || alphaGain > 6) {
                ++d.darkerCount;
                d.darker.left = std::min<int>(d.darker.left, x);
                d.darker.top = std::min<int>(d.darker.top, y);
                d.darker.right = std::max<int>(d.darker.right, x + 1);
                d.darker.bottom = std::max<int>(d.darker.bottom, y + 1);
            } else if (a > b + 6) {
                ++d.lighterCount;
            }
        }
    return d;
}

RECT Coverage(const std::vector<std::uint8_t>& rgba, int w, int h) {
    RECT r{9999, 9999, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] > 0) {
                r.left = std::min<int>(r.left, x), r.top = std::min<int>(r.top, y);
                r.right = std::max<int>(r.right, x + 1), r.bottom = std::max<int>(r.bottom, y + 1);
            }
    return r;
}

TEST_F(ShadowScene, ShadowDarkensTheFloorUnderTheObjectOnly) {
    AddBox();
    CPellanorView& v = scene.view;
    v.CreateShadowTexture();
    const auto objects = Render(CPellanorView::kLayerObjects);
    const RECT box = Coverage(objects, 200, 150);
    ASSERT_LT(box.left, box.right);
    const auto shadowed = Render(CPellanorView::kLayerObjects | CPellanorView::kLayerShadow);
    SaveOnGrey(shadowed, 200, 150, "lumivex-shadow-probe");
    const CDiff d = Compare(objects, shadowed, 200, 150);
    EXPECT_GT(d.darkerCount, 100);
    EXPECT_EQ(d.lighterCount, 0);
    // The shadow lies on the floor around the foot of the box, never in the upper part of the frame.
    EXPECT_GT(d.darker.top, box.top);
    EXPECT_LT(d.darker.left, box.right + 60);
    EXPECT_GT(d.darker.right, box.left - 60);
    EXPECT_GT(d.darker.bottom, box.bottom - 5);

    // Shadow off: the shadow layer draws nothing.
    v.SetShadowEnabled(0);
    const auto off = Render(CPellanorView::kLayerObjects | CPellanorView::kLayerShadow);
    EXPECT_EQ(Compare(objects, off, 200, 150).darkerCount, 0);
}

TEST_F(ShadowScene, EachShadowTypeCapturesADifferentImage) {
    AddBox();
    CPellanorView& v = scene.view;
    std::vector<std::vector<std::uint8_t>> masks;
    for (int type = 1; type <= 4; ++type) {
        v.SetShadowType(type);
        v.CreateShadowTexture();
        const CMask8& m = *v.m_shadowImage;
        masks.emplace_back(m.m_data, m.m_data + static_cast<std::size_t>(m.m_width) * m.m_height);
        const long sum = std::accumulate(masks.back().begin(), masks.back().end(), 0L);
        EXPECT_GT(sum, 0) << "type " << type;
        if (type == 2) {
            SaveOnGrey(Render(CPellanorView::kLayerObjects | CPellanorView::kLayerShadow), 200, 150,
                       "lumivex-shadow-type2");
        }
    }
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) EXPECT_NE(masks[a], masks[b]) << "types " << a + 1 << " and " << b + 1;
    // Type 4 from the quick grid never counts as complete; a counted capture does.
    EXPECT_EQ(v.GetShadowTextureComplete(), 0);
    v.RenderShadowTexture(6, nullptr, 0);
    EXPECT_EQ(v.GetShadowTextureComplete(), 1);
    // A cancelled capture keeps the previous image.
    const std::vector<std::uint8_t> before(v.m_shadowImage->m_data,
                                           v.m_shadowImage->m_data + 256 * 256);
    v.SetShadowType(1);
    v.RenderShadowTexture(1, [](int, int) { return 1; }, 0);
    EXPECT_EQ(v.GetShadowTextureComplete(), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), v.m_shadowImage->m_data));
}

TEST_F(ShadowScene, ReflectionAppearsBelowTheFloorOnlyWhenOn) {
    AddBox();
    CPellanorView& v = scene.view;
    const auto objects = Render(CPellanorView::kLayerObjects);
    const RECT box = Coverage(objects, 200, 150);
    v.SetReflectionIntensity(1.0f);
    v.SetReflectionOpacity(1.0f);
    const auto reflected = Render(CPellanorView::kLayerObjects | CPellanorView::kLayerReflection);
    SaveOnGrey(reflected, 200, 150, "lumivex-reflection-probe");
    const RECT all = Coverage(reflected, 200, 150);
    EXPECT_GT(all.bottom, box.bottom + 5);  // the mirror image reaches below the box
    EXPECT_EQ(all.top, box.top);            // and nothing above it
    int changedAbove = 0;
    for (int y = 0; y < box.bottom - 3; ++y)
        for (int x = 0; x < 200; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * 200 + x) * 4;
            if (std::abs(objects[i] - reflected[i]) > 8 || std::abs(objects[i + 3] - reflected[i + 3]) > 8)
                ++changedAbove;
        }
    EXPECT_EQ(changedAbove, 0);

    v.SetReflectionEnabled(0);
    const auto off = Render(CPellanorView::kLayerObjects | CPellanorView::kLayerReflection);
    const auto result = lumivex_test::CompareRgba(off.data(), objects.data(), 200, 150);
    EXPECT_EQ(result.failingBlocks, 0);

    // A blurred reflection in the preview is sheared four ways: wider than the sharp one.
    v.SetReflectionEnabled(1);
    v.SetReflectionBlur(1.0f);
    const RECT blurred = Coverage(Render(CPellanorView::kLayerObjects | CPellanorView::kLayerReflection), 200, 150);
    EXPECT_GE(blurred.right - blurred.left, all.right - all.left);
}

}  // namespace
