// The sample projects of examples/, as the build packs them: each loads without a message, survives a
// save and a second load unchanged, and renders as it was looked at (tolerant golden compare).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/static_gl_view.h"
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
