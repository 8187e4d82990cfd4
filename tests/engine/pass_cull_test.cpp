// What the pre-pass of a render with a sample hole leaves out of a long text: the glyphs inside the hole,
// whose pixels are never looked at, without changing a pixel that is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/object_draw_hooks.h"
#include "engine/pellanor_view.h"
#include "engine/scene_test_helpers.h"
#include "engine/text/text_render.h"

using engine_test::CTestScene;

namespace {

class LongText : public ::testing::Test {
protected:
    void SetUp() override {
        m_scene = std::make_unique<CTestScene>(512, 512);
        engine_test::RegisterTextType(m_textType);
        CPellanorView& v = m_scene->view;
        v.DeleteAllObjects();
        const int index = v.AddObject(CPellanorView::kTextType, 0);
        v.SetUseRealSizes(0);
        v.SetAutoCameraDistance(0, 0);
        CTransform3D camera = v.GetCameraTransform();
        camera.m_posZ = -2.6;
        v.SetCameraTransform(&camera);
        std::string lines;
        for (int i = 0; i < 6; ++i)
            lines +=
                "Quartz glyphs wave by the frozen fjord, amber cobalt zephyr " + std::to_string(i) + "\\par ";
        v.SetObjectText(
            "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 Liberation Sans;}}\r\n{\\colortbl ;}\r\n"
            "\\pard\\f0\\fs40 " +
                lines + "}",
            nullptr, 0, index);
        m_scene->SetFrame(240, 160);
    }
    void TearDown() override {
        m_scene.reset();
        g_ModelTypes.erase(CPellanorView::kTextType);
    }
    std::unique_ptr<CTestScene> m_scene;
    CModelType m_textType;
};

// The pre-pass (the colour under transparent parts, with its edge blur) draws afresh: what lies inside
// the hole, beyond the blur's reach, it leaves out as the samples do.
TEST_F(LongText, PrePassLeavesOutGlyphsInsideTheSampleHole) {
    CPellanorView& v = m_scene->view;
    const RECT hole{30, 30, 210, 130};
    auto render = [&](bool prePass, bool withHole) {
        v.SetSampleHole(withHole ? hole : RECT{});
        v.SetDisplayListsEnabled(0);
        EXPECT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, prePass ? 1 : 0, 0, nullptr, 0), 1);
        v.SetSampleHole(RECT{});
        return m_scene->ReadRgba();
    };
    render(false, false);
    const int samplesWithout = g_ObjectDrawHooks.cull.skipped;
    render(false, true);
    const int samplesWith = g_ObjectDrawHooks.cull.skipped;
    const auto whole = render(true, false);
    const int prePassWithout = g_ObjectDrawHooks.cull.skipped;
    const auto banded = render(true, true);
    const int prePassWith = g_ObjectDrawHooks.cull.skipped;
    // What the hole adds to the glyphs left out: in the samples alone, and with a pre-pass in it too.
    const int bySamples = samplesWith - samplesWithout;
    ASSERT_GT(bySamples, 20);
    EXPECT_GT(prePassWith - prePassWithout, bySamples + 10)
        << samplesWithout << " " << samplesWith << " " << prePassWithout << " " << prePassWith;
    int differing = 0, drawn = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            if (x >= hole.left && x < hole.right && y >= hole.top && y < hole.bottom) continue;
            const std::size_t at = (static_cast<std::size_t>(y) * 240 + x) * 4;
            differing += !std::equal(&whole[at], &whole[at + 4], &banded[at]);
            drawn += whole[at + 3] != 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 2000) << "the text crosses the bands";
}

}  // namespace
