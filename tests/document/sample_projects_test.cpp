// The sample projects of examples/, as the build packs them: each loads without a message, survives a
// save and a second load unchanged, and renders as it was looked at (tolerant golden compare).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/static_gl_view.h"
#include "engine/content_bounds.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "platform/message_sink.h"
#include "support/image_compare.h"
#include "support/scratch_folder.h"
#include "support/shipped_scene.h"

namespace {

struct CSample {
    const char* name;
    int objects;
};

const CSample kSamples[] = {
    {"text_shadow_reflection", 1},
    {"text_on_gradient_box", 2},
    {"card", 1},
    {"booklet", 1},
};

std::string ProjectText(const std::string& path) {
    CDataArchive archive(path, 0);
    return archive.IsOpen() ? archive.ReadEntryString("project.ini") : std::string();
}

// What the Design page does when it shows an object: its catalogue entry's current texture set becomes
// the set the object's sides show, so the sides that hold the user's pictures count as customizable
// (the writer stores only those).
void ShowLikeTheDesignPage(CStaticGLView& view) {
    for (int i = 0; i < view.GetScene().GetObjectCount(); ++i) {
        const C3DObject* o = view.GetObject(i);
        CModelType* type = o ? FindModelType(o->m_type) : nullptr;
        if (type && o->m_type != CModelType::kTextType) type->SelectTextureSet(view.FindMatchingTextureVariation(i));
    }
}

// The picture spec of every side of every model object.
std::vector<std::string> SidePictures(const CStaticGLView& view) {
    std::vector<std::string> specs;
    for (int i = 0; i < view.GetScene().GetObjectCount(); ++i) {
        const C3DObject* o = view.GetObject(i);
        const CModelType* type = o ? FindModelType(o->m_type) : nullptr;
        if (!type || o->m_type == CModelType::kTextType) continue;
        for (int side = 0; side < type->GetSideCount(o->m_variation); ++side)
            specs.push_back(view.GetSideImagePath(type->GetSideSlotId(o->m_variation, side), i));
    }
    return specs;
}

std::string UndoText(CStaticGLView& view) {
    CIniFile ini;
    view.WriteProject(ini, 0, std::string(), std::string());
    return ini.GetText();
}

// The preview control as the program has it: the shipped catalogue and textures, a 4096 buffer (the
// camera's framing depends on it) and an 800 x 600 preview.
class SampleProjects : public CShippedSceneTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(Built(kSamples[0].name))) GTEST_SKIP() << "sample projects not built";
        CShippedSceneTest::SetUp();
        sink.boxes.clear();
    }
    static std::string Built(const std::string& name) {
        return std::string(LUMIVEX_BINARY_DIR) + "/examples/" + name + ".lvp";
    }

};

}  // namespace

TEST_F(SampleProjects, LoadAndSurviveASaveUnchanged) {
    CScratchFolder scratch;
    for (const CSample& s : kSamples) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(view->LoadProject(Built(s.name), "", 0, 0, 1), 0);
        EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front();
        ShowLikeTheDesignPage(*view);
        EXPECT_EQ(view->GetScene().GetObjectCount(), s.objects);
        EXPECT_EQ(view->m_imageWidth, 800);
        EXPECT_EQ(view->m_imageHeight, 600);
        const std::string loaded = UndoText(*view);
        const std::vector<std::string> pictures = SidePictures(*view);
        for (const std::string& spec : pictures)
            EXPECT_EQ(spec.find("<TEX_FOLDER>"), std::string::npos) << "macro left in " << spec;

        const std::string first = scratch / (std::string(s.name) + "_1.lvp");
        const std::string second = scratch / (std::string(s.name) + "_2.lvp");
        ASSERT_EQ(view->SaveProject(first, ""), 1);
        ASSERT_EQ(view->LoadProject(first, "", 0, 0, 1), 0);
        ShowLikeTheDesignPage(*view);
        EXPECT_EQ(UndoText(*view), loaded) << "the saved project reads back as the sample did";
        EXPECT_EQ(SidePictures(*view), pictures);
        ASSERT_EQ(view->SaveProject(second, ""), 1);
        const std::string text = ProjectText(first);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(ProjectText(second), text);

        // A load and a save with no page choosing the texture set in between (a batch run) keeps the
        // pictures as well.
        const std::string third = scratch / (std::string(s.name) + "_3.lvp");
        ASSERT_EQ(view->LoadProject(Built(s.name), "", 0, 0, 1), 0);
        ASSERT_EQ(view->SaveProject(third, ""), 1);
        ASSERT_EQ(view->LoadProject(third, "", 0, 0, 1), 0);
        EXPECT_EQ(SidePictures(*view), pictures);
        EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front();
        sink.boxes.clear();
    }
}

TEST_F(SampleProjects, RenderAsLookedAt) {
    for (const CSample& s : kSamples) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(view->LoadProject(Built(s.name), "", 0, 0, 1), 0);
        // The project's output size, halved to keep the goldens small.
        const int width = view->m_imageWidth / 2, height = view->m_imageHeight / 2;
        RECT area;
        view->GetPreviewArea(&area);
        view->RenderForOutput(width, height, &area, nullptr);
        ASSERT_EQ(area.Width(), width);
        ASSERT_EQ(area.Height(), height);
        const CDib& buffer = view->GetRenderBuffer();
        const auto rgba = lumivex_test::BgraToRgba(
            reinterpret_cast<const std::uint8_t*>(buffer.GetRow(area.top) + area.left), width, height,
            buffer.GetStride() * 4);
        lumivex_test::WritePngRgba(Screenshot(std::string("sample_") + s.name), rgba.data(), width, height);
        lumivex_test::ExpectMatchesGolden(rgba.data(), width, height,
                                          std::string(LUMIVEX_TEST_DATA) + "/document/golden/sample_" + s.name +
                                              ".png");
    }
}

// A caller that needs only the content box of the preview's full render (a headless custom-size save)
// gets it from samples drawn along the edges of the quick preview's content: the box must be the full
// render's to the pixel, since it sets the output's scale. Each sample as stored and changed in what
// reaches the edges: transparent background, reflection, shadow, a zoom that runs into the preview area.
TEST_F(SampleProjects, ContentBoxFromTheEdgesIsTheFullRendersBox) {
    struct CVariant {
        const char* name;
        std::function<void(CStaticGLView&)> change;
        // A blurred reflection fades out inside the quick preview's box: the edges cannot decide there.
        bool edgesDecide = true;
    };
    const CVariant variants[] = {
        {"as stored", [](CStaticGLView&) {}},
        {"transparent background", [](CStaticGLView& v) { v.SetTransparentBackground(1, 0); }},
        {"reflection switched",
         [](CStaticGLView& v) { v.SetReflectionEnabled(v.GetScene().GetReflectionEnabled() ? 0 : 1, 0); }},
        {"no shadow", [](CStaticGLView& v) { v.SetShadowType(0, 0); }},
        {"soft shadow", [](CStaticGLView& v) { v.SetShadowType(4, 0); }},
        {"blurred reflection",
         [](CStaticGLView& v) {
             v.SetReflectionEnabled(1, 0);
             v.SetReflectionBlur(0.6f, 0);
         },
         false},
        {"zoomed past the preview", [](CStaticGLView& v) { v.SetZoom(v.GetZoom() * 3.0f, 0); }},
        // Content through all four edges of the preview area: pieces of the edges decide.
        {"filling the preview", [](CStaticGLView& v) { v.SetZoom(v.GetZoom() * 12.0f, 0); }},
    };
    for (const CSample& s : kSamples) {
        for (const CVariant& variant : variants) {
            SCOPED_TRACE(std::string(s.name) + ", " + variant.name);
            ASSERT_EQ(view->LoadProject(Built(s.name), "", 0, 0, 1), 0);
            variant.change(*view);
            view->RequestRender(0);
            if (std::string(variant.name) == "filling the preview") {
                RECT area;
                view->GetPreviewArea(&area);
                for (const RECT& piece : ContentOnEdges(view->GetRenderBuffer(), area, 0, 16, 3))
                    ASSERT_FALSE(piece.IsEmpty()) << "the quick preview runs through every edge";
            }
            RECT edges;
            ASSERT_TRUE(view->RenderPreviewContentBounds(&edges, nullptr));
            // A full render leaves a finished preview; the bands leave none.
            if (variant.edgesDecide) EXPECT_FALSE(view->HoldsFinishedRender()) << "rendered in full";

            view->RequestRender(0);
            view->StartRender(1, 0, nullptr, 1);
            ASSERT_TRUE(view->HoldsFinishedRender());
            RECT full;
            view->GetContentBounds(&full, 1, nullptr);
            EXPECT_EQ(edges, full) << "edges " << edges.left << "," << edges.top << "," << edges.right << ","
                                   << edges.bottom << "; full " << full.left << "," << full.top << ","
                                   << full.right << "," << full.bottom;
        }
    }
}

// Samples drawn around a hole give every pixel of the bands around it exactly as the render of the whole
// rectangle does, a blurred reflection (random shears per sample, which each band must repeat) included.
TEST_F(SampleProjects, SamplesAroundAHoleDrawTheirPixelsAsTheWholeRender) {
    for (const bool blurred : {false, true}) {
        SCOPED_TRACE(blurred ? "blurred reflection" : "as stored");
        ASSERT_EQ(view->LoadProject(Built("text_shadow_reflection"), "", 0, 0, 1), 0);
        if (blurred) view->SetReflectionBlur(0.6f, 0);
        view->RequestRender(0);
        view->StartRender(1, 0, nullptr, 1);
        ASSERT_TRUE(view->HoldsFinishedRender());
        CDib whole;
        ASSERT_TRUE(whole.Create(view->GetBufferSize(), view->GetBufferSize(), true));
        whole.CopyFrom(&view->GetRenderBuffer(), 0, 0);

        // A hole across the middle of the content, narrower than it: content lies in every band.
        RECT content;
        view->GetContentBounds(&content, 1, nullptr);
        const int cy = (content.top + content.bottom) / 2;
        const RECT hole{content.left + 30, cy - 15, content.right - 30, cy + 15};
        view->RequestRender(0);
        view->GetScene().SetSampleHole(hole);
        view->StartRender(1, 0, nullptr, 1);
        view->GetScene().SetSampleHole(RECT{});
        ASSERT_EQ(view->GetRenderState(), CStaticGLView::kDone);
        const std::vector<RECT> bands = BandsAround(view->GetScene().GetScissorRect(), hole);
        ASSERT_EQ(bands.size(), 4u);
        const CDib& banded = view->GetRenderBuffer();
        int differing = 0, drawn = 0;
        for (const RECT& band : bands)
            for (int y = band.top; y < band.bottom; ++y)
                for (int x = band.left; x < band.right; ++x) {
                    differing += banded.GetPixel(x, y) != whole.GetPixel(x, y);
                    drawn += whole.GetPixel(x, y) != view->GetBackgroundColor();
                }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(drawn, 1000) << "the bands cross the scene";
        // In the hole nothing was drawn: the background shows.
        EXPECT_NE(whole.GetPixel((content.left + content.right) / 2, cy), view->GetBackgroundColor());
        EXPECT_EQ(banded.GetPixel((content.left + content.right) / 2, cy), view->GetBackgroundColor());

        // Pieces of the bands asked for instead: a line across the content above the hole, a block on
        // its left edge and a line below it; each pixel of theirs is the whole render's too.
        const std::vector<RECT> pieces{RECT{content.left, cy - 20, content.right, cy - 19},
                                       RECT{content.left + 20, cy - 10, content.left + 30, cy},
                                       RECT{(content.left + content.right) / 2, cy + 16,
                                            (content.left + content.right) / 2 + 16, cy + 17}};
        view->RequestRender(0);
        view->GetScene().SetSampleHole(hole);
        view->GetScene().SetSampleRegions(pieces);
        view->StartRender(1, 0, nullptr, 1);
        view->GetScene().SetSampleRegions({});
        view->GetScene().SetSampleHole(RECT{});
        ASSERT_EQ(view->GetRenderState(), CStaticGLView::kDone);
        differing = drawn = 0;
        for (const RECT& piece : pieces)
            for (int y = piece.top; y < piece.bottom; ++y)
                for (int x = piece.left; x < piece.right; ++x) {
                    differing += view->GetRenderBuffer().GetPixel(x, y) != whole.GetPixel(x, y);
                    drawn += whole.GetPixel(x, y) != view->GetBackgroundColor();
                }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(drawn, 50) << "the pieces cross the scene";
    }
}
