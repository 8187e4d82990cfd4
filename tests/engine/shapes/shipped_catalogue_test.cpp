// The shipped catalogue (data/models, packed into the build's models.dat): it loads without a message,
// every entry, variation and preset is usable, and every entry renders closed, lit and textured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/catalogue_test_helpers.h"
#include "engine/color_token.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/mesh_model.h"
#include "engine/model_catalogue.h"
#include "engine/model_type.h"
#include "engine/object_draw_hooks.h"
#include "engine/shapes/shape_dispatch.h"
#include "engine/shapes/shape_test_helpers.h"
#include "foundation/data_folder.h"
#include "support/image_compare.h"

namespace {

// Loads the built catalogue into the global tables for each test and gives it an off-screen sheet
// of 8 x 8 cells, 768 pixels square. SetUp replaces global state that TearDown puts back, so that
// other tests in the same process are not affected. The sink is a member and therefore exists
// before SetUp starts loading.
class ShapeCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("LUMIVEX_DATA");
        // The file name is appended directly, so a folder taken from the environment must end with
        // a separator.
        dataFolder = data ? data : std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/";
        // Skipping returns from SetUp here, before the data folder or the catalogue is touched.
        if (!std::filesystem::exists(dataFolder + "models.dat")) GTEST_SKIP() << "models.dat not built";
        saved = g_DataFolder;
        g_DataFolder = dataFolder;
        gl = std::make_unique<shape_test::CGlBuffer>(kCols * kCell, 8 * kCell);
        ASSERT_TRUE(gl->Ok());
        // Saved before the hook is installed and the catalogue loaded, so that TearDown restores
        // the values from before this fixture.
        savedHooks = g_ObjectDrawHooks;
        savedLoader = g_CatalogueMeshLoader;
        savedMeshDraw = g_DrawMeshVariation;
        InstallModelDrawHook();
        ClearModelCatalogue();
        LoadModelCatalogue();
        // Binds the context once more after loading, so the test body starts with this buffer
        // current.
        ASSERT_TRUE(gl->MakeCurrent());
    }
    void TearDown() override {
        // The buffer is a fixture member and is destroyed after TearDown, so its context still
        // exists while the catalogue is cleared.
        ClearModelCatalogue();
        g_ObjectDrawHooks = savedHooks;
        g_CatalogueMeshLoader = savedLoader;
        g_DrawMeshVariation = savedMeshDraw;
        // TearDown also runs after a skipped SetUp, when saved is still empty; the check keeps the
        // global from being blanked.
        if (!saved.empty()) g_DataFolder = saved;
    }
    static constexpr int kCell = 96;
    static constexpr int kCols = 8;
    std::string dataFolder, saved;
    CObjectDrawHooks savedHooks;
    CatalogueMeshLoaderFn savedLoader = nullptr;
    DrawMeshVariationFn savedMeshDraw = nullptr;
    catalogue_test::CRecordingSink sink;
    std::unique_ptr<shape_test::CGlBuffer> gl;
};

}  // namespace

TEST_F(ShapeCatalogue, LoadsWithoutAMessageAndEveryPresetIsUsable) {
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(sink.shown.empty()) << sink.shown.front();
    ASSERT_NE(FindModelType(CModelType::kTextType, 0), nullptr);
    ASSERT_NE(FindModelType(CModelType::kImportedModelType, 0), nullptr);
    EXPECT_GT(GetReferenceRealSize(), 0.0);
    for (const char* code : {"box", "rounded_box", "cylinder", "cone", "sphere", "pyramid", "prism", "cd", "card",
                             "card_hole", "business_card", "booklet", "screenshot", "curved_screenshot", "cdbox",
                             "bottle"})
        EXPECT_NE(FindModelTypeByCode(code), nullptr) << code;
    // Collected over the whole catalogue: a single type need not use all three units, but each
    // must turn up somewhere.
    bool sawMm = false, sawInch = false, sawPercent = false;
    for (const auto& [id, type] : g_ModelTypes) {
        ASSERT_GT(type->GetVariationCount(), 0) << id;
        EXPECT_EQ(type->m_sideSlotIds.size(), type->m_sideNames.size());
        for (const CModelVariation& v : type->m_variations) {
            // Stops the test at once, because the contact sheet takes preset 0 of each variation
            // without checking.
            ASSERT_FALSE(v.m_sizePresets.empty()) << type->m_name << " " << v.m_name;
            for (const CModelSize& p : v.m_sizePresets) {
                EXPECT_GT(p.m_factorX, 0.0f) << type->m_name << " " << p.m_name;
                EXPECT_GT(p.m_factorY, 0.0f) << type->m_name << " " << p.m_name;
                EXPECT_GT(p.m_factorZ, 0.0f) << type->m_name << " " << p.m_name;
                // A preset carries its own parameter values, which are handed to RenderModelType,
                // so their number has to agree with the variation's defaults.
                EXPECT_EQ(p.m_params.size(), v.m_paramDefaults.size()) << type->m_name << " " << p.m_name;
                sawPercent |= p.m_unit == CModelSize::kUnitPercent;
                sawMm |= p.m_unit == CModelSize::kUnitMillimetre;
                sawInch |= p.m_unit == CModelSize::kUnitInch;
            }
            for (size_t i = 0; i < v.m_paramDefs.size(); ++i) {
                // The factor leaves slack for float rounding: a default of 10 passes with a
                // minimum of up to about 10.001.
                EXPECT_LE(v.m_paramDefs[i].m_minimum, v.m_paramDefaults[i] * 1.0001f) << type->m_name;
            }
            if (v.m_isAseMesh) {
                // Must hold before the cast below dereferences the pointer.
                ASSERT_NE(v.m_mesh, nullptr) << v.m_meshPath;
                EXPECT_GT(static_cast<CMeshModel*>(v.m_mesh)->FaceCount(), 0u);
            }
        }
        // The text and imported types are exempt from needing sides and texture sets; the contact
        // sheet leaves them out too.
        if (id != CModelType::kTextType && id != CModelType::kImportedModelType) {
            EXPECT_FALSE(type->m_sideSlotIds.empty()) << type->m_name;
            EXPECT_FALSE(type->m_textureSetNames.empty()) << type->m_name;
        }
    }
    EXPECT_TRUE(sawPercent && sawMm && sawInch);
}

// Every variation of every shape entry at its first preset, with each side showing its texture of the
// entry's default set (a grid in the side's colour) and the glass translucent.
TEST_F(ShapeCatalogue, ContactSheetMatchesTheGolden) {
    // A cell's place on the sheet follows the iteration order here, so adding or reordering
    // entries shifts later cells and changes the comparison with the golden picture.
    std::vector<std::pair<CModelType*, int>> cells;
    for (const auto& [id, type] : g_ModelTypes) {
        if (id == CModelType::kTextType || id == CModelType::kImportedModelType) continue;
        for (int v = 0; v < type->GetVariationCount(); ++v) cells.emplace_back(type, v);
    }
    // The buffer has eight rows, so more than 64 variations would not fit.
    ASSERT_LE(cells.size(), static_cast<size_t>(kCols * 8));
    // Rounds up: 17 cells give (17 + 7) / 8 = 3 rows.
    const int rows = static_cast<int>((cells.size() + kCols - 1) / kCols);
    glEnable(GL_SCISSOR_TEST);
    // The clear obeys the scissor box, so the box is opened to the full buffer; unused cells in
    // the last row then come out white.
    glScissor(0, 0, gl->width, gl->height);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<GLuint> made;
    for (size_t c = 0; c < cells.size(); ++c) {
        CModelType& type = *cells[c].first;
        const int variation = cells[c].second;
        const CModelSize& preset = type.m_variations[static_cast<size_t>(variation)].m_sizePresets[0];
        // Indexed by slot, not by side. A slot left at 0 has no texture of its own.
        std::vector<GLuint> textures(30, 0);
        for (size_t s = 0; s < type.m_sideSlotIds.size(); ++s) {
            const int slot = type.m_sideSlotIds[s];
            const std::string spec = type.GetSideTexture(CModelType::kCurrentSet, static_cast<int>(s));
            // Grey is the fallback for a side whose texture is neither a colour token nor marked
            // as custom.
            std::uint32_t colour = 0xB0B0B0;
            if (IsColorToken(spec)) colour = ParseColorToken(spec) & 0xFFFFFF;
            else if (spec.rfind("<CUSTOM>", 0) == 0) colour = 0xE8E0C8;
            // The range check protects the vector's 30 entries, and the glass slot is left at 0.
            if (slot >= 0 && slot < 30 && slot != type.m_glassSlotId) {
                textures[static_cast<size_t>(slot)] = shape_test::MakeGridTexture(colour);
                // If two sides share a slot, the later texture replaces the earlier one in the
                // vector, but both are listed here and get deleted.
                made.push_back(textures[static_cast<size_t>(slot)]);
            }
        }
        // Cells fill row by row: c = 10 lands in column 2, row 1, at x = 192, y = 96.
        shape_test::SetUpCell(static_cast<int>(c % kCols) * kCell, static_cast<int>(c / kCols) * kCell, kCell, kCell,
                              gl->height);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        RenderModelType(type, variation, preset.m_factorX, preset.m_factorY, preset.m_factorZ,
                        preset.m_params, textures, 2);
        glDisable(GL_BLEND);
        // Checked per cell so that a failure names the type being drawn when the error came up.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << type.m_name;
    }
    glDeleteTextures(static_cast<GLsizei>(made.size()), made.data());
    // Reads just the rows in use, so the height of the picture depends on the number of cells.
    const auto sheet = gl->Read(0, 0, kCols * kCell, rows * kCell);
    std::filesystem::create_directories(std::string(LUMIVEX_BINARY_DIR) + "/test-output");
    // Written before the checks below, so the picture is there to look at when one of them fails.
    lumivex_test::WritePngRgba(std::string(LUMIVEX_BINARY_DIR) + "/test-output/shape_contact_sheet.png", sheet.data(),
                               kCols * kCell, rows * kCell);
    // Every cell shows something: a shape that draws nothing would leave its cell white.
    for (size_t c = 0; c < cells.size(); ++c) {
        const auto cell = gl->Read(static_cast<int>(c % kCols) * kCell, static_cast<int>(c / kCols) * kCell, kCell, kCell);
        int drawn = 0;
        for (size_t i = 0; i < cell.size(); i += 4)
            if (cell[i] < 240 || cell[i + 1] < 240 || cell[i + 2] < 240) ++drawn;
        // 9216 / 30 gives 307, so at least 308 pixels must have a channel below 240.
        EXPECT_GT(drawn, kCell * kCell / 30) << cells[c].first->m_name << " variation " << cells[c].second;
    }
    lumivex_test::ExpectMatchesGolden(sheet.data(), kCols * kCell, rows * kCell,
                                      std::string(LUMIVEX_TEST_DATA) + "/engine/shapes/golden/contact_sheet.png");
}
