// Reading projects of older versions: the old transform and zoom keys, the size and catalogue
// conversions, the rescale of very old scenes, the old image size, the old text block, the side images
// stored under the side names and the repair of old data-folder paths.
#include "document/project_legacy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "document/preview_test_helpers.h"
#include "engine/load_account.h"
#include "engine/model_type.h"
#include "engine/pellanor_view.h"
#include "engine/texture_slot.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "support/image_compare.h"
#include "support/scratch_folder.h"

using preview_test::CPreviewFixture;

namespace {

CIniFile IniFromText(const std::string& text) {
    CIniFile ini;
    ini.Parse(text.data(), text.size());
    return ini;
}

// Catalogue entries the old conversions name, beside the fixture's type 0 (one preset of real size 100
// and factors 1, 1, 1). Every side of these types takes a user image.
class CLegacyCatalogue {
public:
    CLegacyCatalogue() {
        Add(3, 1, 100.0f, 1.0f, 1.0f, 0.05f, {0, 1, 2, 3, 4, 5, 6, 10});
        Add(4, 1, 100.0f, 1.0f, 1.0f, 0.3f, {0, 1, 2, 3, 4, 5});
        Add(5, 2, 100.0f, 1.0f, 1.0f, 1.0f, {0, 1});
        Add(7, 2, 50.0f, 1.0f, 1.0f, 1.0f, {0, 1, 2, 3, 4, 5});
        Add(12, 1, 100.0f, 1.0f, 1.0f, 1.0f, {0, 1, 2, 3, 4, 5});
        Add(17, 1, 100.0f, 1.0f, 1.0f, 1.0f, {0, 1, 2, 3, 4, 5, 6});
        Add(36, 3, 100.0f, 1.0f, 1.0f, 1.0f, {0, 1, 2, 3, 4, 5});
        Add(CModelType::kTextType, 1, 100.0f, 1.0f, 1.0f, 1.0f, {});
    }
    ~CLegacyCatalogue() {
        for (auto& [id, type] : m_types) g_ModelTypes.erase(id);
    }

private:
    void Add(int id, int variations, float realSize, float fx, float fy, float fz, const std::vector<int>& slots) {
        auto type = std::make_unique<CModelType>();
        type->m_typeId = id;
        type->m_name = "Legacy " + std::to_string(id);
        CModelSize preset;
        preset.m_factorX = fx, preset.m_factorY = fy, preset.m_factorZ = fz;
        preset.m_sizeX = fx * 100.0f, preset.m_sizeY = fy * 100.0f, preset.m_sizeZ = fz * 100.0f;
        preset.m_realSize = realSize;
        preset.m_name = "Default";
        for (int v = 0; v < variations; ++v) {
            CModelVariation variation;
            variation.m_name = "V" + std::to_string(v);
            variation.m_code = "{TEST_BOX}";
            variation.m_sizePresets.push_back(preset);
            variation.m_sideFlags.assign(slots.size(), 1);
            type->m_variations.push_back(variation);
        }
        type->m_sideSlotIds = slots;
        type->m_sideNames.assign(slots.size(), "Side");
        type->m_sideTextureNames.assign(slots.size(), "<CUSTOM>");
        type->m_textureSetNames = {"Custom"};
        type->m_textureSetModels = {-1};
        type->m_textureSetColors = {0};
        type->m_textureSetTextures = {std::vector<std::string>(slots.size(), "<CUSTOM>")};
        g_ModelTypes[id] = type.get();
        m_types[id] = std::move(type);
    }

    std::map<int, std::unique_ptr<CModelType>> m_types;
};

// Points the data and textures folders at a scratch folder for one test.
class CDataFolderGuard {
public:
    explicit CDataFolderGuard(const std::string& root) : m_data(g_DataFolder), m_textures(g_TexturesFolder) {
        g_DataFolder = root + "/Data/";
        g_TexturesFolder = root + "/Textures/";
        std::filesystem::create_directories(g_DataFolder);
        std::filesystem::create_directories(g_TexturesFolder);
    }
    ~CDataFolderGuard() {
        g_DataFolder = m_data;
        g_TexturesFolder = m_textures;
    }

private:
    std::string m_data, m_textures;
};

std::string SmallPng() {
    CScratchFolder folder;
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 200);
    lumivex_test::WritePngRgba(folder / "p.png", rgba.data(), 4, 4);
    return CScratchFolder::Read(folder / "p.png");
}

class LegacyTest : public ::testing::Test {
protected:
    // The loader resets every catalogue entry's texture set, which needs a name for each side.
    LegacyTest() { fixture.box.m_sideNames.assign(fixture.box.m_sideSlotIds.size(), "Side"); }

    CLegacyCatalogue catalogue;
    CPreviewFixture fixture;
    CStaticGLView& view = *fixture.view;
    CPellanorView& scene = fixture.view->GetScene();
    CLegacyReadState state;
};

TEST_F(LegacyTest, TransformFromOldKeys) {
    const struct {
        int version;
        const char* text;
        float sx, sy, sz;
    } cases[] = {
        {5, "[Model]\nModel zoom x=2\n", 2.0f, 1.0f, 1.0f},
        {5, "[Model]\nModel zoom x=2\nModel zoom y=3\nModel zoom z=0.5\n", 2.0f, 3.0f, 0.5f},
        // Model zoom applies to all three axes, then the old factors: x and y halved, z fifths.
        {4, "[Model]\nModel zoom=2\n[Project]\nZoom x=3\n", 1.5f, 1.0f, 0.4f},
        {4, "[Model]\nModel zoom=2\n[Project]\nZoom x=3\nZoom y=1\nZoom z=5\n", 1.5f, 0.5f, 1.0f},
        {1, "", 0.5f, 0.5f, 0.2f},
        {4, "[Model]\nModel zoom=abc\n[Project]\nZoom x=-\n", 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view.SetObjectScaleX(1.0f, 0, 0);
        view.SetObjectScaleY(1.0f, 0, 0);
        view.SetObjectScaleZ(1.0f, 0, 0);
        state.Begin(c.version, 1);
        ReadLegacyTransform(view, IniFromText(c.text), "Model", "Project", 0, state);
        if (std::string(c.text).find("abc") != std::string::npos) {
            // Garbage reads as 0 and must not crash; nothing else is promised.
            continue;
        }
        EXPECT_FLOAT_EQ(scene.GetObjectScaleX(0), c.sx);
        EXPECT_FLOAT_EQ(scene.GetObjectScaleY(0), c.sy);
        EXPECT_FLOAT_EQ(scene.GetObjectScaleZ(0), c.sz);
    }
}

TEST_F(LegacyTest, TransformPositionAndRotationOnlyBelowVersion6) {
    const std::string text =
        "[Model_2]\nModel position x=1.5\nModel position y=-2\nModel position z=3\n"
        "Model rotation x=10\nModel rotation y=20\nModel rotation z=-30\nModel zoom x=1\n";
    view.AddObject(0, 0, 0);
    state.Begin(5, 2);
    ReadLegacyTransform(view, IniFromText(text), "Model_2", "Project_2", 1, state);
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(0, 1), 1.5);
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(1, 1), -2.0);
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(2, 1), 3.0);
    EXPECT_NEAR(view.GetObjectRotation(0, 1), 10.0, 1e-4);
    EXPECT_NEAR(view.GetObjectRotation(1, 1), 20.0, 1e-4);
    EXPECT_NEAR(view.GetObjectRotation(2, 1), -30.0, 1e-4);
    // The first object is untouched, and version 6 leaves everything to the current keys.
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(0, 0), 0.0);
    state.Begin(6, 2);
    ReadLegacyTransform(view, IniFromText("[Model_2]\nModel position x=9\n"), "Model_2", "Project_2", 1, state);
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(0, 1), 1.5);
}

struct SizeCase {
    const char* name;
    int version;
    const char* project;
    int type, subtype, currentSize;
    double x, y, z;  // the values "Custom size x/y/z" gave
    int result;
    int wantType, wantSubtype, wantCurrent;
    double wantX, wantY, wantZ;
};

TEST_F(LegacyTest, SizeConversionTable) {
    const SizeCase cases[] = {
        {"preset kept when the old size equals it", 4, "Size x=1\nSize y=1\nSize z=1\n", 0, 0, 1, 7, 7, 7, 0, 0, 0,
         1, 100, 100, 100},
        {"defaults are the preset", 4, "", 0, 0, 1, 7, 7, 7, 0, 0, 0, 1, 100, 100, 100},
        {"differing size becomes custom", 4, "Size x=0.5\nSize y=1\nSize z=1\n", 0, 0, 1, 7, 7, 7, 0, 0, 0, -1, 50,
         100, 100},
        {"custom flag keeps the custom keys", 4, "Custom size=1\nSize x=9\n", 0, 0, 0, 0.25, 0.5, 2, 0, 0, 0, -1, 25,
         50, 200},
        {"type 8 becomes 7 with subtype 1", 2, "", 8, 0, 0, 0, 0, 0, 0, 7, 1, -1, 100, 100, 100},
        {"type 31 becomes 30, no entry", 2, "", 31, 0, 0, 0, 0, 0, 4, 30, 1, 0, 0, 0, 0},
        {"type 3 takes y for x and its preset depth", 2, "Size x=0.2\nSize y=0.8\nSize z=0.9\n", 3, 0, 0, 0, 0, 0, 0, 3,
         0, -1, 80, 80, 5},
        {"type 4 takes its preset depth", 1, "Size x=0.2\nSize y=0.8\n", 4, 0, 0, 0, 0, 0, 0, 4, 0, -1, 20, 80, 30},
        {"type 36 subtype 0 becomes 1", 4, "", 36, 0, 0, 0, 0, 0, 0, 36, 1, 0, 100, 100, 100},
        {"type 36 subtype 1 becomes 0", 3, "", 36, 1, 0, 0, 0, 0, 0, 36, 0, 0, 100, 100, 100},
        {"unknown type ends with 4", 4, "", 77, 0, 0, 0, 0, 0, 4, 77, 0, 0, 0, 0, 0},
        {"version 5 changes nothing", 5, "Size x=0.5\n", 0, 0, 1, 7, 8, 9, 0, 0, 0, 1, 7, 8, 9},
        // Noted in the load account (which fails the file) and read as if missing.
        {"garbage in the old keys", 4, "Custom size=x\nSize x=abc\nSize y=\nSize z=1e999\n", 0, 0, 1, 7, 7, 7, 0, 0,
         0, 1, 100, 100, 100},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.Begin(c.version, 1);
        int type = c.type, subtype = c.subtype, current = c.currentSize;
        double x = c.x, y = c.y, z = c.z;
        const CIniFile ini = IniFromText(std::string("[Project]\n") + c.project);
        g_LoadAccount.Clear();
        const int result = ConvertLegacySize(view, ini, "Project", 0, state, type, subtype, current, x, y, z);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(g_LoadAccount.Entries().size(), std::string(c.name) == "garbage in the old keys" ? 4u : 0u);
        EXPECT_EQ(type, c.wantType);
        EXPECT_EQ(subtype, c.wantSubtype);
        if (result != 0) continue;
        EXPECT_EQ(current, c.wantCurrent);
        EXPECT_NEAR(x, c.wantX, 1e-4);
        EXPECT_NEAR(y, c.wantY, 1e-4);
        EXPECT_NEAR(z, c.wantZ, 1e-4);
    }
}

TEST_F(LegacyTest, OldShapeOfType5MovesTheObject) {
    const struct {
        double x, z, rotationY;
        int subtype;
        double newX, newZ, dx, dz;
    } cases[] = {
        {0.8, 0.7, 0.0, 1, 0.926, 0.248, 0.0, 0.23},
        {0.8, 0.7, 90.0, 1, 0.926, 0.248, 0.23, 0.0},
        {0.6, 0.2, 0.0, 0, 0.601, 0.532, 0.0, -0.32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.z);
        view.SetObjectPosition(0, 1.0, 0, 0);
        view.SetObjectPosition(2, 2.0, 0, 0);
        view.SetObjectRotation(1, c.rotationY, 0, 0);
        view.SetObjectScaleX(1.0f, 0, 0);
        state.Begin(2, 1);
        int type = 5, subtype = 0, current = 0;
        double x = 0, y = 0, z = 0;
        const CIniFile ini = IniFromText("[Project]\nCustom size=1\nSize x=9\n");
        // Custom size 1: the "Custom size" values stand.
        x = c.x, y = 0.5, z = c.z;
        ASSERT_EQ(ConvertLegacySize(view, ini, "Project", 0, state, type, subtype, current, x, y, z), 0);
        EXPECT_EQ(subtype, c.subtype);
        EXPECT_EQ(current, -1);
        EXPECT_NEAR(x, c.newX * 100, 1e-9);
        EXPECT_NEAR(z, c.newZ * 100, 1e-9);
        EXPECT_NEAR(view.GetObjectPosition(0, 0), 1.0 + c.dx, 1e-6);
        EXPECT_NEAR(view.GetObjectPosition(2, 0), 2.0 + c.dz, 1e-6);
    }
}

TEST_F(LegacyTest, Type36Subtype2TurnsAndSwapsFrontAndBack) {
    view.SetObjectRotation(1, 30.0, 0, 0);
    state.Begin(4, 1);
    int type = 36, subtype = 2, current = 0;
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(ConvertLegacySize(view, IniFromText(""), "Project", 0, state, type, subtype, current, x, y, z), 0);
    EXPECT_EQ(subtype, 2);
    EXPECT_NEAR(view.GetObjectRotation(1, 0), -60.0, 1e-4);
    EXPECT_TRUE(state.SwapsSlots04(0));
    EXPECT_EQ(state.MapSlotId(0, 0), 4);
    EXPECT_EQ(state.MapSlotId(4, 0), 0);
    EXPECT_EQ(state.MapSlotId(3, 0), 3);
    EXPECT_FALSE(state.SwapsSlots04(1));
    EXPECT_EQ(state.MapSlotId(0, 1), 0);
    EXPECT_EQ(state.MapSlotId(0, -5), 0);
}

TEST_F(LegacyTest, RescaleOfVeryOldScenes) {
    // Object 0: type 0 (preset real size 100 = the reference) at scale 1, ratio 1.
    // Object 1: type 7 (preset real size 50) at scale 1, ratio 2, the largest.
    view.AddObject(0, 0, 0);
    state.Begin(2, 2);
    const CIniFile ini = IniFromText("");
    for (int i = 0; i < 2; ++i) {
        view.SetObjectScale(1.0f, i, 0);
        view.SetObjectPosition(0, 3.0, i, 0);
        view.SetObjectPosition(2, -1.0, i, 0);
        int type = i == 0 ? 0 : 7, subtype = 0, current = 0;
        double x = 0, y = 0, z = 0;
        ASSERT_EQ(ConvertLegacySize(view, ini, "Project", i, state, type, subtype, current, x, y, z), 0);
    }
    ASSERT_TRUE(state.m_anyModel);
    EXPECT_DOUBLE_EQ(state.m_ratios[0], 1.0);
    EXPECT_DOUBLE_EQ(state.m_ratios[1], 2.0);
    EXPECT_DOUBLE_EQ(state.m_largestPresetValue, 100.0);
    EXPECT_EQ(state.m_largestPresetObject, 0);

    const float cameraZ = scene.GetCameraTransform().m_posZ;
    RescaleLegacyObjects(view, state);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(0), 0.5f);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleZ(0), 0.5f);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(1), 1.0f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(view.GetObjectPosition(0, i), 1.5);
        EXPECT_DOUBLE_EQ(view.GetObjectPosition(2, i), -0.5);
    }
    // Divided by (1 x 100) / (100 x 1 / 2) = 2; the lights move out by 100 / 50.
    EXPECT_FLOAT_EQ(scene.GetCameraTransform().m_posZ, cameraZ / 2.0f);
    EXPECT_FLOAT_EQ(LegacyLightDistance(10.0f, state), 20.0f);

    // Version 3 files and scenes without a model are left alone.
    CLegacyReadState later;
    later.Begin(3, 1);
    EXPECT_FLOAT_EQ(LegacyLightDistance(10.0f, later), 10.0f);
    RescaleLegacyObjects(view, later);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(0), 0.5f);
}

TEST(LegacyImage, WidthAndHeightGainTheMargins) {
    const CIniFile ini = IniFromText("[Image]\nMargin x1=10\nMargin x2=20\nMargin y1=1\nMargin y2=oops\n");
    const struct {
        int version, width, height, wantWidth, wantHeight;
    } cases[] = {{3, 400, 300, 430, 301}, {1, 0, 0, 30, 1}, {4, 400, 300, 400, 300}, {9, 400, 300, 400, 300}};
    for (const auto& c : cases) {
        int w = c.width, h = c.height;
        AdjustLegacyImageSize(ini, "Image", c.version, w, h);
        EXPECT_EQ(w, c.wantWidth) << c.version;
        EXPECT_EQ(h, c.wantHeight) << c.version;
    }
    // Huge margins saturate instead of overflowing.
    const CIniFile big = IniFromText("[Image]\nMargin x1=2147483647\nMargin x2=2147483647\n");
    int w = 400, h = 300;
    AdjustLegacyImageSize(big, "Image", 3, w, h);
    EXPECT_EQ(w, 2147483647);
}

TEST(LegacySideSpec, RepairsOfImageEntries) {
    const struct {
        const char* spec;
        int slot, type, version;
        const char* expected;
    } cases[] = {
        {"{DAT_FOLDER}cd.dat#cd.png", 0, 3, 5, ";cd.dat|cd.png;cd.dat|cd_mask.png"},
        {"{DAT_FOLDER}cd.dat#cd.png", 10, 3, 5, ";cd.dat|cd.png;cd.dat|cd_mask.png"},
        {"<DAT_FOLDER>cd.dat|cd_front.png", 10, 3, 7, ";cd.dat|cd_front.png;cd.dat|cd_mask.png"},
        {"{DAT_FOLDER}cd.dat#cd.png", 1, 3, 5, "<DAT_FOLDER>cd.dat|cd.png"},
        {"{DAT_FOLDER}marble.jpg", 2, 12, 5, "<TEX_FOLDER>marble.jpg"},
        // From version 6 the old macro form is not expanded; from version 8 nothing is repaired.
        {"{DAT_FOLDER}marble.jpg", 2, 12, 6, "{DAT_FOLDER}marble.jpg"},
        {"<DAT_FOLDER>cd.dat|cd.png", 10, 3, 8, "<DAT_FOLDER>cd.dat|cd.png"},
        {"", 0, 3, 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepairLegacySideSpec(c.spec, c.slot, c.type, c.version), c.expected) << c.spec << " " << c.version;

    EXPECT_EQ(RepairLegacySlotId(0, 3, 7), 10);
    EXPECT_EQ(RepairLegacySlotId(0, 3, 8), 0);
    EXPECT_EQ(RepairLegacySlotId(0, 4, 7), 0);
    EXPECT_EQ(RepairLegacySlotId(4, 3, 7), 4);

    EXPECT_EQ(ExpandLegacyPath("{PRJ_FOLDER}out.png", 5), "<PRJ_FOLDER>out.png");
    EXPECT_EQ(ExpandLegacyPath("{PRJ_FOLDER}out.png", 6), "{PRJ_FOLDER}out.png");
}

TEST(LegacyText, RtfFromOldKeys) {
    CScratchFolder root;
    CDataFolderGuard guard(root.Path());
    std::vector<CTextureSlot*> textures;
    const CIniFile bold = IniFromText(
        "[Project]\nFont name=Arial\nFont bold=1\nFont italic=0\nText=Hi\n"
        "[Design]\nObject color=16744512\n");
    const std::string rtf = BuildLegacyTextRtf(bold, "Project", "Design", 0, textures);
    EXPECT_EQ(rtf,
              "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset1 Arial;}}{\\colortbl ;"
              "\\red255\\green128\\blue64;}\r\n\\viewkind4\\uc1\\pard\\qc\\b\\cf1\\f0\\fs100 Hi\\par\r\n}\r\n\r\n");
    EXPECT_TRUE(textures.empty());

    // Italic before bold, line breaks of the old text, the current colour as default.
    const CIniFile both =
        IniFromText("[Project_2]\nFont bold=1\nFont italic=1\nText=a{_LUMIVEX_BR_}b\n[Design_2]\n");
    const std::string rtf2 = BuildLegacyTextRtf(both, "Project_2", "Design_2", 0xFF010203u, textures);
    EXPECT_NE(rtf2.find("\\red1\\green2\\blue3;}"), std::string::npos) << rtf2;
    EXPECT_NE(rtf2.find("\\qc\\i\\b\\cf1\\f0\\fs100 a\\par b\\par\r\n}"), std::string::npos) << rtf2;
    EXPECT_NE(rtf2.find("\\fcharset1 ;}}"), std::string::npos) << rtf2;

    // A front image becomes inline texture 1, and colour 1 of the table points at it.
    // Its old macro form is expanded: a picture of the old data folder now lies in the textures folder.
    const CIniFile image = IniFromText("[Project]\nText=X\n[Design]\nFront image={DAT_FOLDER}gold.jpg\n");
    const std::string rtf3 = BuildLegacyTextRtf(image, "Project", "Design", 0, textures, "/proj/");
    EXPECT_NE(rtf3.find("{\\colortbl ;\\red1\\green0\\blue1;}"), std::string::npos) << rtf3;
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0]->m_slotId, 1);
    EXPECT_EQ(textures[0]->m_spec, g_TexturesFolder + "gold.jpg");
    const CIniFile beside = IniFromText("[Design]\nFront image={PRJ_FOLDER}gold.png\n");
    BuildLegacyTextRtf(beside, "Project", "Design", 0, textures, "/proj/");
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[1]->m_spec, "/proj/gold.png");
    for (CTextureSlot* t : textures) delete t;

    // A colour token and garbage both read without harm.
    std::vector<CTextureSlot*> none;
    const CIniFile token = IniFromText("[Design]\nObject color=<COLOR_102030>\n");
    EXPECT_NE(BuildLegacyTextRtf(token, "Project", "Design", 0, none).find("\\red16\\green32\\blue48;"),
              std::string::npos);
    const CIniFile junk = IniFromText("[Design]\nObject color=junk\n");
    EXPECT_NE(BuildLegacyTextRtf(junk, "Project", "Design", 0, none).find("\\red0\\green0\\blue0;"),
              std::string::npos);
}

TEST(LegacyDataFolder, OldPathsRepairedIntoArchives) {
    CScratchFolder root;
    CDataFolderGuard guard(root.Path());
    const std::string data = g_DataFolder;
    CScratchFolder::Write(data + "wood.dat", "x");
    CScratchFolder::Write(data + "stone_grey.dat", "x");
    CScratchFolder::Write(data + "present_file.jpg", "x");

    const struct {
        std::string spec, expected;
    } cases[] = {
        // Cut back at the last '_' until an archive exists; .jpg members are now .png.
        {data + "wood_oak_01.jpg", data + "wood.dat#wood_oak_01.png"},
        {data + "stone_grey_big_2.jpg", data + "stone_grey.dat#stone_grey_big_2.png"},
        // An existing file, a name with no archive and a spec with '#' stay.
        {data + "present_file.jpg", data + "present_file.jpg"},
        {data + "marble.jpg", data + "marble.jpg"},
        {data + "nothing_here.jpg", data + "nothing_here.jpg"},
        {data + "wood.dat#wood_oak_01.jpg", data + "wood.dat#wood_oak_01.jpg"},
        // Paths outside the data folder without ';' stay.
        {"/elsewhere/wood_oak_01.jpg", "/elsewhere/wood_oak_01.jpg"},
        // Fields after the first are named relative to the data folder.
        {";wood_oak_01.jpg;x.png", ";wood.dat#wood_oak_01.png;x.png"},
        {"", ""},
        {";;;", ";;;"},
        {"_;_a_;a__", "_;_a_;a__"},
    };
    for (const auto& c : cases) EXPECT_EQ(RepairOldDataFolderPath(c.spec), c.expected) << c.spec;
}

TEST_F(LegacyTest, SideImagesUnderSideNames) {
    CScratchFolder root;
    CDataFolderGuard guard(root.Path());
    const std::string png = SmallPng();
    CScratchFolder::Write(g_TexturesFolder + "marble.png", png);
    {
        CDataArchive archive(g_DataFolder + "wood.dat", 1);
        ASSERT_NE(archive.AddEntryFromMemory(png.data(), png.size(), "wood_oak_01.png"), nullptr);
    }
    const std::string project = root.Path() + "/proj/";
    std::filesystem::create_directories(project);
    CScratchFolder::Write(project + "top.png", png);

    view.SetObjectModel(12, 0, 0, 0);
    const CIniFile ini = IniFromText(
        "[Design]\nFront image={DAT_FOLDER}marble.png\nTop image={PRJ_FOLDER}top.png\n"
        "Left image={DAT_FOLDER}wood_oak_01.jpg\nRight image={DAT_FOLDER}gone.png\n"
        "Screen image={DAT_FOLDER}marble.png\n");
    std::string failed;
    ReadLegacySideImages(view, ini, "Design", 0, 12, 0, 5, project, failed);
    EXPECT_EQ(view.GetSideImagePath(0, 0), g_TexturesFolder + "marble.png");
    EXPECT_EQ(view.GetSideImagePath(1, 0), project + "top.png");
    EXPECT_EQ(view.GetSideImagePath(2, 0), g_DataFolder + "wood.dat|wood_oak_01.png");
    // Slot 6 is not a side of this type: it gets no image and no failure.
    EXPECT_EQ(view.GetSideImagePath(6, 0), "");
    EXPECT_EQ(failed, "\n" + g_TexturesFolder + "gone.png");
    EXPECT_EQ(fixture.host.progressPos, 7);
    // After each of the eight side names the window's messages get through, up to 30 at a time.
    ASSERT_EQ(fixture.host.pumps.size(), 8u);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(fixture.host.pumps[j], std::make_pair(j, 30)) << j;

    // The disc side of type 3 (read from "Front" from version 3 on) becomes the print under the disc mask.
    {
        CDataArchive archive(g_DataFolder + "cd.dat", 1);
        ASSERT_NE(archive.AddEntryFromMemory(png.data(), png.size(), "cd.png"), nullptr);
        ASSERT_NE(archive.AddEntryFromMemory(png.data(), png.size(), "cd_mask.png"), nullptr);
    }
    view.SetObjectModel(3, 0, 0, 0);
    failed.clear();
    ReadLegacySideImages(view, IniFromText("[Design]\nFront image={DAT_FOLDER}cd.dat#cd.png\n"), "Design", 0, 3, 0, 3,
                         project, failed);
    EXPECT_EQ(view.GetSideImagePath(10, 0), ";cd.dat|cd.png;cd.dat|cd_mask.png");
    EXPECT_EQ(view.GetSideImagePath(0, 0), "");
    EXPECT_EQ(failed, "");
}

TEST_F(LegacyTest, SidePicturesChooseATextureSetThatShowsThem) {
    CScratchFolder root;
    CDataFolderGuard guard(root.Path());
    const std::string png = SmallPng();
    CScratchFolder::Write(g_TexturesFolder + "front.png", png);
    CScratchFolder::Write(g_TexturesFolder + "back.png", png);
    // As the shipped box: "Custom" takes pictures on every side, the default "Painted" paints them all.
    CModelType* box = FindModelType(12);
    ASSERT_NE(box, nullptr);
    box->m_textureSetNames = {"Custom", "Painted"};
    box->m_textureSetModels = {-1, -1};
    box->m_textureSetColors = {0, 0xFFD94A38u};
    box->m_textureSetTextures = {std::vector<std::string>(6, "<CUSTOM>"),
                                 std::vector<std::string>(6, "<COLOR_D94A38>")};
    box->m_defaultTextureSet = 1;
    box->SelectTextureSet(1);
    view.SetObjectModel(12, 0, 0, 0);
    const CIniFile ini =
        IniFromText("[Design]\nFront image={DAT_FOLDER}front.png\nBack image={DAT_FOLDER}back.png\n");
    std::string failed;
    ReadLegacySideImages(view, ini, "Design", 0, 12, 0, 5, root.Path() + "/", failed);
    EXPECT_EQ(box->m_currentTextureSet, 0);
    EXPECT_EQ(view.GetSideImagePath(0, 0), g_TexturesFolder + "front.png");
    EXPECT_EQ(view.GetSideImagePath(4, 0), g_TexturesFolder + "back.png");
    EXPECT_EQ(failed, "");

    // No set takes the back: its picture is reported instead of vanishing.
    box->m_textureSetTextures[0][4] = "<COLOR_000000>";
    box->SelectTextureSet(1);
    failed.clear();
    ReadLegacySideImages(view, ini, "Design", 0, 12, 0, 5, root.Path() + "/", failed);
    EXPECT_EQ(view.GetSideImagePath(0, 0), g_TexturesFolder + "front.png");
    EXPECT_EQ(view.GetSideImagePath(4, 0), "");
    EXPECT_EQ(failed, "\n{DAT_FOLDER}back.png");
}

TEST_F(LegacyTest, SideNamesAdjustedByVersionAndType) {
    CScratchFolder root;
    CDataFolderGuard guard(root.Path());
    const std::string png = SmallPng();
    for (const char* name : {"front.png", "cd.png", "back.png", "screen.png"})
        CScratchFolder::Write(g_TexturesFolder + name, png);
    const CIniFile ini = IniFromText(
        "[Design]\nFront image={DAT_FOLDER}front.png\nCD image={DAT_FOLDER}cd.png\n"
        "Back image={DAT_FOLDER}back.png\nScreen image={DAT_FOLDER}screen.png\n");
    const std::string tex = g_TexturesFolder;
    const struct {
        int type, version, slot;
        std::string expected;
    } cases[] = {
        {17, 1, 6, tex + "front.png"}, {17, 1, 0, ""},          {17, 2, 6, tex + "screen.png"},
        {17, 2, 0, tex + "front.png"}, {3, 2, 0, ""},           {3, 2, 4, tex + "cd.png"},
        {3, 2, 10, tex + "cd.png"},    {3, 3, 10, tex + "front.png"}, {3, 3, 0, ""},
        {3, 3, 4, tex + "back.png"},   {4, 2, 4, ""},           {4, 3, 4, tex + "back.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " v" + std::to_string(c.version) + " slot " + std::to_string(c.slot));
        view.SetObjectModel(c.type, 0, 0, 0);
        std::string failed;
        ReadLegacySideImages(view, ini, "Design", 0, c.type, 0, c.version, "", failed);
        EXPECT_EQ(view.GetSideImagePath(c.slot, 0), c.expected);
        EXPECT_EQ(failed, "");
    }
}

// ---- whole old projects, read through the project loader ----

// Hand-written project texts of older versions, copied into a project folder beside the pictures they
// name, with the data and textures folders in a scratch folder.
class LegacyProjectTest : public LegacyTest {
protected:
    LegacyProjectTest() : guard(root.Path()) {
        project = root.Path() + "/proj/";
        std::filesystem::create_directories(project);
        png = SmallPng();
    }
    // Copies fixture `name` into the project folder and loads it; returns the loader's result.
    int Load(const std::string& name) {
        const std::string source = std::string(LUMIVEX_TEST_DATA) + "/document/fixtures/legacy/" + name;
        const std::string path = project + name;
        CScratchFolder::Write(path, CScratchFolder::Read(source));
        fixture.ResetRecords();
        return view.LoadProject(path, "", 0, 0, 1);
    }
    void Picture(const std::string& path) { CScratchFolder::Write(path, png); }
    std::vector<std::string> Boxes() { return fixture.sink.Boxes(); }

    CScratchFolder root;
    CDataFolderGuard guard;
    std::string project;
    std::string png;
};

TEST_F(LegacyProjectTest, Version1TextBlockAndScreenPicture) {
    Picture(project + "screen.png");
    Picture(project + "top.png");
    ASSERT_EQ(Load("v1.ini"), 0);
    ASSERT_EQ(scene.GetObjectCount(), 2);
    EXPECT_EQ(scene.GetObjectType(0), CModelType::kTextType);
    const std::string rtf = view.GetObjectRtf(0);
    EXPECT_NE(rtf.find("\\qc\\b\\cf1\\f0\\fs100 Hi\\par"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("DejaVu Sans;"), std::string::npos) << rtf;
    // The screen picture of the first version was its front picture; the front stays empty.
    EXPECT_EQ(scene.GetObjectType(1), 17);
    EXPECT_EQ(view.GetSideImagePath(6, 1), project + "screen.png");
    EXPECT_EQ(view.GetSideImagePath(0, 1), "");
    EXPECT_EQ(view.GetSideImagePath(1, 1), project + "top.png");
    EXPECT_EQ(view.m_imageWidth, 430);
    EXPECT_EQ(view.m_imageHeight, 310);
    // Both objects had scale x 0.5 (the old "Zoom x" default halved); the model's ratio 0.5 is the
    // largest, so both come back at scale 1, the text block with the model.
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(0), 1.0f);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(1), 1.0f);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LegacyProjectTest, Version2TypeConversionAndRescale) {
    ASSERT_EQ(Load("v2.ini"), 0);
    // Type 8 is now type 7, variation 1, with a custom size of the old values in percent.
    EXPECT_EQ(scene.GetObjectType(0), 7);
    EXPECT_EQ(scene.GetObjectVariation(0), 1);
    EXPECT_EQ(view.GetObjectSizePreset(0), -1);
    EXPECT_FLOAT_EQ(scene.GetObjectCustomSizeX(0), 50.0f);
    EXPECT_FLOAT_EQ(scene.GetObjectCustomSizeY(0), 25.0f);
    EXPECT_FLOAT_EQ(scene.GetObjectCustomSizeZ(0), 100.0f);
    // Scale x 2 x 0.5 = 1 on a preset of real size 50: ratio 2, the largest. The object is scaled by
    // 2 / 2 = 1 and moved by 1 / 2; the camera distance divided by (1 x 100) / (50 x 2 / 2) = 2 and the
    // lights set to their distance x 100 / 50.
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(0), 1.0f);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleZ(0), 1.0f);
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(0, 0), 2.0);
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(2, 0), -1.0);
    EXPECT_FLOAT_EQ(scene.GetCameraTransform().m_posZ, -5.0f);
    EXPECT_FLOAT_EQ(scene.GetLightParam(0, 2), 6.0f);
    EXPECT_FLOAT_EQ(scene.GetLightParam(1, 2), 8.0f);
}

TEST_F(LegacyProjectTest, Version2TemplateSkipsTheRescale) {
    const std::string path = project + "v2.ini";
    CScratchFolder::Write(path, CScratchFolder::Read(std::string(LUMIVEX_TEST_DATA) + "/document/fixtures/legacy/v2.ini"));
    ASSERT_EQ(view.LoadProject(path, "", 8, 0, 0), 0);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(0), 1.0f);
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(0, 0), 4.0);
    EXPECT_FLOAT_EQ(scene.GetCameraTransform().m_posZ, -10.0f);
}

TEST_F(LegacyProjectTest, Version3ImageSizeAndOldDataFolderPaths) {
    Picture(g_TexturesFolder + "marble.jpg");
    Picture(project + "right.png");
    {
        CDataArchive archive(g_DataFolder + "wood.dat", 1);
        ASSERT_NE(archive.AddEntryFromMemory(png.data(), png.size(), "wood_oak_01.png"), nullptr);
    }
    ASSERT_EQ(Load("v3.ini"), 0);
    EXPECT_EQ(view.m_imageWidth, 430);
    EXPECT_EQ(view.m_imageHeight, 300);
    // A plain picture of the old data folder now lies in the textures folder.
    EXPECT_EQ(view.GetSideImagePath(0, 0), g_TexturesFolder + "marble.jpg");
    // wood_oak_01.jpg left the data folder for the archive wood.dat, as a PNG.
    EXPECT_EQ(view.GetSideImagePath(2, 0), g_DataFolder + "wood.dat|wood_oak_01.png");
    EXPECT_EQ(view.GetSideImagePath(3, 0), project + "right.png");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LegacyProjectTest, Version4ZoomSizesAndType36) {
    Picture(project + "front.png");
    ASSERT_EQ(Load("v4.ini"), 0);
    ASSERT_EQ(scene.GetObjectCount(), 4);
    // "Model zoom" 2, then "Zoom x" 3 halved.
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(0), 1.5f);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleY(0), 1.0f);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleZ(0), 0.4f);
    // The old size equal to the first preset keeps "Current size"; a differing one becomes custom.
    EXPECT_EQ(view.GetObjectSizePreset(0), 1);
    EXPECT_EQ(view.GetObjectSizePreset(1), -1);
    EXPECT_FLOAT_EQ(scene.GetObjectCustomSizeX(1), 50.0f);
    EXPECT_FLOAT_EQ(scene.GetObjectCustomSizeY(1), 100.0f);
    // Type 36 variation 2: turned by -90 degrees, its front picture now on the back (slot 4).
    EXPECT_EQ(scene.GetObjectType(2), 36);
    EXPECT_EQ(scene.GetObjectVariation(2), 2);
    EXPECT_NEAR(view.GetObjectRotation(1, 2), -60.0, 1e-4);
    EXPECT_EQ(view.GetSideImagePath(4, 2), project + "front.png");
    EXPECT_EQ(view.GetSideImagePath(0, 2), "");
    // Garbage in the old keys of the last object reads without harm.
    EXPECT_EQ(scene.GetObjectType(3), 0);
}

TEST_F(LegacyProjectTest, Version5ZoomDiscPictureAndOldText) {
    Picture(project + "top.png");
    {
        CDataArchive archive(g_DataFolder + "cd.dat", 1);
        ASSERT_NE(archive.AddEntryFromMemory(png.data(), png.size(), "cd.png"), nullptr);
        ASSERT_NE(archive.AddEntryFromMemory(png.data(), png.size(), "cd_mask.png"), nullptr);
    }
    ASSERT_EQ(Load("v5.ini"), 0);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(0), 2.0f);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleY(0), 3.0f);
    // The disc print of slot 0 moved to slot 10 and is drawn through the disc mask.
    EXPECT_EQ(view.GetSideImagePath(10, 0), ";cd.dat|cd.png;cd.dat|cd_mask.png");
    EXPECT_EQ(view.GetSideImagePath(0, 0), "");
    EXPECT_EQ(view.GetSideImagePath(1, 0), project + "top.png");
    // The text block's keys lived in [Project]; its old font size 33 is now 100.
    const std::string rtf = view.GetObjectRtf(1);
    EXPECT_NE(rtf.find("\\fs100 Ok"), std::string::npos) << rtf;
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

TEST_F(LegacyProjectTest, Version7DiscSlotThenUnknownType) {
    Picture(project + "disc.png");
    EXPECT_EQ(Load("v7.ini"), 3);
    // The loader puts the document back; reading the text itself keeps what was built before the stop.
    CIniFile ini(project + "v7.ini");
    EXPECT_EQ(view.ReadProject(ini, 1, "", 0, 1, project), 3);
    ASSERT_EQ(scene.GetObjectCount(), 3);
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(0, 0), 1.0);
    EXPECT_EQ(view.GetSideImagePath(10, 0), project + "disc.png");
}

TEST_F(LegacyProjectTest, NewerVersionWarnsAndGoesOn) {
    ASSERT_EQ(Load("v10.ini"), 0);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("newer version"), std::string::npos) << boxes[0];
    EXPECT_DOUBLE_EQ(view.GetObjectPosition(0, 0), 1.25);
    EXPECT_FLOAT_EQ(scene.GetObjectScaleX(0), 0.75f);
}

// Old files damaged in their values and lines (bounded and repeatable): every one is read or refused
// without harm and leaves at least one object.
TEST_F(LegacyProjectTest, DamagedOldProjectsReadCleanly) {
    static const char* const kGarbage[] = {"-1", "abc", "1e400", "-1e308", "2147483647", "-2147483648", "nan",
                                           "", "0x7fffffff", "{DAT_FOLDER}_;_#.jpg", ";;;", "_a_b_c.jpg", "36",
                                           "5", "8", "9999", "-0.0", "1e-320"};
    std::mt19937 rng(20261214);
    for (const char* name : {"v1.ini", "v2.ini", "v3.ini", "v4.ini", "v5.ini", "v7.ini"}) {
        const std::string text =
            CScratchFolder::Read(std::string(LUMIVEX_TEST_DATA) + "/document/fixtures/legacy/" + name);
        ASSERT_FALSE(text.empty()) << name;
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            std::vector<std::string> damaged = lines;
            for (int n = 0; n < 3; ++n) {
                std::string& line = damaged[rng() % damaged.size()];
                const std::size_t eq = line.find('=');
                switch (rng() % 3) {
                case 0:  // a value replaced by garbage
                    if (eq != std::string::npos)
                        line = line.substr(0, eq + 1) + kGarbage[rng() % std::size(kGarbage)];
                    break;
                case 1:  // a line lost
                    line.clear();
                    break;
                default:  // a line repeated elsewhere
                    damaged.insert(damaged.begin() + rng() % damaged.size(), line);
                    break;
                }
            }
            std::string joined;
            for (const std::string& line : damaged) joined += line + "\n";
            CIniFile ini;
            ini.Parse(joined.data(), joined.size());
            view.SuspendUndo(1, 0);
            view.ReadProject(ini, 1, "", 0, 1, project);
            view.SuspendUndo(0, 0);
            EXPECT_GE(scene.GetObjectCount(), 1);
            for (int i = 0; i < scene.GetObjectCount(); ++i) EXPECT_FALSE(std::isnan(scene.GetObjectScaleX(i)));
        }
    }
}

}  // namespace
