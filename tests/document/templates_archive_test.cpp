// The shipped project templates (templates.dat, made at build time from the projects in data/templates/
// by the batch engine's template export): each template loads the way the new-project wizard loads it and
// gives the scene of its source, the thumbnail strip holds one cell per template in template order, and a
// missing or damaged archive fails without touching the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "document/static_gl_view.h"
#include "engine/model_type.h"
#include "engine/texture_slot.h"
#include "foundation/data_archive.h"
#include "foundation/ini_file.h"
#include "foundation/string_conversions.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"
#include "support/scratch_folder.h"
#include "support/shipped_scene.h"

namespace {

namespace fs = std::filesystem;

// The wizard's skip flags: the output settings are never read; lights, shadow and reflection (bits 0, 1
// and 2) are skipped when the user keeps or disables them.
constexpr int kSkipOutput = 8;
constexpr int kSkipAll = 8 | 1 | 2 | 4;

struct CTemplateSource {
    int number;
    std::string folder;  // "_9999_<n> <title>"
};

// The template sources by number: folders named "_9999_<n> <title>" holding a project.ini.
std::vector<CTemplateSource> TemplateSources() {
    std::vector<CTemplateSource> sources;
    const fs::path root = fs::path(LUMIVEX_SOURCE_DIR) / "data" / "templates";
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("_9999_", 0) != 0 || !fs::exists(it->path() / "project.ini")) continue;
        sources.push_back({std::atoi(name.c_str() + 6), name});
    }
    std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return sources;
}

std::string Suffix(int n) { return "_9999_" + std::to_string(n); }

// Mean absolute difference per channel of two same-size images (255 when the sizes differ).
double MeanDifference(const CDib& a, int ax, const CDib& b, int bx, int width, int height) {
    if (a.GetHeight() != height || b.GetHeight() != height) return 255.0;
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = a.GetPixel(ax + x, y), q = b.GetPixel(bx + x, y);
            for (int shift : {0, 8, 16}) sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
        }
    return sum / (3.0 * width * height);
}

// Share of the pixels of a cell that are not (nearly) the white background.
double InkShare(const CDib& image, int x0, int size) {
    int ink = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint32_t p = image.GetPixel(x0 + x, y);
            if (((p >> 16) & 0xFF) < 200 || ((p >> 8) & 0xFF) < 200 || (p & 0xFF) < 200) ++ink;
        }
    return static_cast<double>(ink) / (size * size);
}

class TemplatesArchive : public CShippedSceneTest {
protected:
    void SetUp() override {
        CShippedSceneTest::SetUp();
        if (IsSkipped()) return;
        if (!fs::exists(g_DataFolder + "templates.dat")) GTEST_SKIP() << "templates.dat not built";
        sources = TemplateSources();
        ASSERT_GE(sources.size(), 8u);
    }

    std::string Collection() const { return g_DataFolder + "templates.dat|templates.plp"; }

    // The scene as an undo state stores it (no output settings).
    std::string SceneText() {
        CIniFile ini;
        view->WriteProject(ini, 0, std::string(), std::string());
        return ini.GetText();
    }

    std::vector<CTemplateSource> sources;
};

TEST_F(TemplatesArchive, TemplatesAreNumberedFromZeroWithoutGaps) {
    for (size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(sources[i].number, static_cast<int>(i)) << sources[i].folder;
    // Nothing beyond the last template in the collection.
    const CIniFile ini(Collection());
    const auto& sections = ini.GetSections();
    EXPECT_EQ(sections.count(LowerAscii("Scene" + Suffix(static_cast<int>(sources.size())))), 0u);
    EXPECT_EQ(sections.count(LowerAscii("Scene" + Suffix(static_cast<int>(sources.size()) - 1))), 1u);
}

// Template n from the archive, read with the wizard's flags, is the scene of its source project; the
// text block the wizard fills is the first object and the current one; the output settings stay.
TEST_F(TemplatesArchive, EveryTemplateLoadsAsItsSourceAndLeavesTheOutputAlone) {
    std::vector<std::string> scenes;
    for (const CTemplateSource& source : sources) {
        SCOPED_TRACE(source.folder);
        view->SetImageWidth(321);
        view->SetImageHeight(123);
        view->SetImageFileName("/keep/this.png");
        ASSERT_EQ(view->LoadProject(Collection(), Suffix(source.number), kSkipOutput, 0, 0), 0);
        EXPECT_EQ(view->m_imageWidth, 321);
        EXPECT_EQ(view->m_imageHeight, 123);
        EXPECT_EQ(view->m_imageFileName, "/keep/this.png");
        EXPECT_EQ(view->GetScene().GetObjectType(0), CModelType::kTextType);
        EXPECT_EQ(view->GetScene().GetCurrentObject(), 0);
        EXPECT_FALSE(view->IsModified());
        const std::string loaded = SceneText();

        const std::string file = std::string(LUMIVEX_SOURCE_DIR) + "/data/templates/" + source.folder + "/project.ini";
        ASSERT_EQ(view->LoadProject(file, "", kSkipOutput, 0, 0), 0);
        EXPECT_EQ(loaded, SceneText());
        scenes.push_back(loaded);
    }
    // Each template is a scene of its own.
    for (size_t i = 0; i < scenes.size(); ++i)
        for (size_t j = i + 1; j < scenes.size(); ++j) EXPECT_NE(scenes[i], scenes[j]) << i << " " << j;
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front();
}

// Keeping light, shadow and reflection: the objects come from the template, those three stay.
TEST_F(TemplatesArchive, SkippedLightShadowAndReflectionStayAsTheyWere) {
    ASSERT_EQ(view->LoadProject(Collection(), Suffix(0), kSkipOutput, 0, 0), 0);
    ASSERT_TRUE(view->GetScene().GetShadowEnabled());
    ASSERT_TRUE(view->GetScene().GetReflectionEnabled());
    view->SetShadowType(0, 0);
    view->SetReflectionEnabled(0, 0);
    const float ambient = view->GetScene().GetAmbientLevel();
    for (size_t n = 1; n < sources.size(); ++n) {
        SCOPED_TRACE(sources[n].folder);
        ASSERT_EQ(view->LoadProject(Collection(), Suffix(static_cast<int>(n)), kSkipAll, 0, 0), 0);
        EXPECT_FALSE(view->GetScene().GetShadowEnabled());
        EXPECT_FALSE(view->GetScene().GetReflectionEnabled());
        EXPECT_EQ(view->GetScene().GetAmbientLevel(), ambient);
    }
}

// The strip as the wizard's template page gets it from the catalogue's text type: one 128 x 128 cell per
// template, cell n the picture the export rendered of template n, every cell drawn and unlike the others.
TEST_F(TemplatesArchive, TheThumbnailStripHasOneCellPerTemplateInOrder) {
    const CModelType* text = FindModelType(CModelType::kTextType);
    ASSERT_NE(text, nullptr);
    CDib strip;
    int cell = 0, fallback = 0;
    ASSERT_TRUE(text->GetTemplateImageStrip(0, strip, cell, fallback));
    EXPECT_EQ(cell, 128);
    EXPECT_EQ(fallback, -1);
    ASSERT_EQ(strip.GetWidth(), cell * static_cast<int>(sources.size()));
    ASSERT_EQ(strip.GetHeight(), cell);

    const std::string rendered = std::string(LUMIVEX_BINARY_DIR) + "/data/templates/run/9999/";
    for (size_t n = 0; n < sources.size(); ++n) {
        SCOPED_TRACE(sources[n].folder);
        const int x = static_cast<int>(n) * cell;
        EXPECT_GT(InkShare(strip, x, cell), 0.08);
        CDib picture;
        if (LoadImageFile(picture, rendered + sources[n].folder + ".png") > 0 && picture.GetWidth() == cell)
            EXPECT_LT(MeanDifference(strip, x, picture, 0, cell, cell), 3.0);
        for (size_t m = n + 1; m < sources.size(); ++m)
            EXPECT_GT(MeanDifference(strip, x, strip, static_cast<int>(m) * cell, cell, cell), 4.0) << "like " << m;
    }

    // The same strip for a catalogue without the text type.
    CDib byName;
    ASSERT_TRUE(LoadTemplateImages("text", byName, cell, fallback));
    EXPECT_EQ(byName.GetWidth(), strip.GetWidth());
}

// A missing or damaged archive: the load fails, the scene is as it was, nothing crashes; the strip falls
// back to the built-in pictures.
TEST_F(TemplatesArchive, AMissingOrDamagedArchiveFailsAndLeavesTheScene) {
    const std::string good = CScratchFolder::Read(g_DataFolder + "templates.dat");
    ASSERT_GT(good.size(), 1000u);
    std::string withoutCollection;
    {
        CScratchFolder build;
        {
            CDataArchive archive(build / "templates.dat", 1);
            ASSERT_TRUE(archive.IsOpen());
            archive.AddEntryFromMemory("x", 1, "other.txt");
        }
        withoutCollection = CScratchFolder::Read(build / "templates.dat");
    }
    // The collection is the first member: bytes flipped near the start damage it.
    std::string flipped = good;
    for (size_t i = 200; i < 264; ++i) flipped[i] = static_cast<char>(~flipped[i]);
    const std::pair<const char*, std::string> cases[] = {
        {"missing", std::string()},
        {"not an archive", "this is not a data archive"},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"bytes flipped", flipped},
        {"no collection member", withoutCollection},
    };

    ASSERT_EQ(view->LoadProject(Collection(), Suffix(1), kSkipOutput, 0, 0), 0);
    const std::string before = SceneText();
    const std::string data = g_DataFolder;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        CScratchFolder folder;
        if (std::string(name) != "missing") CScratchFolder::Write(folder / "templates.dat", bytes);
        g_DataFolder = folder.Path() + "/";
        EXPECT_NE(view->LoadProject(Collection(), Suffix(0), kSkipOutput, 0, 0), 0);
        EXPECT_EQ(SceneText(), before);
        if (std::string(name) != "bytes flipped") {
            CDib strip;
            int cell = 0, fallback = 0;
            EXPECT_FALSE(LoadTemplateImages("9999", strip, cell, fallback));
            EXPECT_EQ(cell, 128);
        }
        g_DataFolder = data;
    }
}

}  // namespace
