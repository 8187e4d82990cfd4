/*
 * Loads small catalogues from a temporary data folder and checks what ends up in the global
 * catalogue, which messages are shown and which exit code a fatal fault gives. The fixture tests
 * share one standard catalogue and look into its entries, whereas the error tests write their own
 * damaged archives and replace the process exit with a recorder. Since the catalogue is global and
 * a loaded one is not read again, tests clear it before they load and leave it clear afterwards.
 * The last parts load the shipped definitions and check on which thread a load ahead of time
 * reports its messages.
 */
#include "engine/model_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/catalogue_test_helpers.h"
#include "engine/engine_globals.h"
#include "engine/model_type.h"

using catalogue_test::CDataFolder;
using catalogue_test::CRecordingSink;

namespace {

// The members are constructed before SetUp runs, so messages from the load are already in the sink
// when a test body starts. TearDown has to clear the global catalogue, or the next test would see
// this one's entries instead of loading its own.
class ModelCatalogue : public ::testing::Test {
protected:
    void SetUp() override { catalogue_test::LoadStandardCatalogue(data); }
    void TearDown() override { ClearModelCatalogue(); }
    CRecordingSink sink;
    CDataFolder data;
};

TEST_F(ModelCatalogue, ReadsEntryLinesOrdersAndCredits) {
    EXPECT_EQ(g_TypeOrder, (std::vector<int>{1, 0}));
    EXPECT_EQ(g_TypeNames, (std::vector<std::string>{"Shapes", "Text"}));
    // The order list and the loaded types need not have the same size: here five entries in the
    // order stand against three types, so code that walks the order must expect FindModelType to
    // return null.
    EXPECT_EQ(g_ModelOrder.size(), 5u);
    EXPECT_EQ(g_FirstModelIcon, 3);
    EXPECT_EQ(g_CreditsText, "Shapes by the test.");
    ASSERT_EQ(g_ModelTypes.size(), 3u);
    const CModelType* box = FindModelType(0);
    ASSERT_NE(box, nullptr);
    // "7,models.dat|box.ini": number 7, no key, so plain section names.
    EXPECT_EQ(box->m_number, 7);
    EXPECT_EQ(box->m_key, "");
    EXPECT_EQ(box->m_name, "Box");
    EXPECT_EQ(box->m_color, 0xFFFF0000u);
    EXPECT_EQ(box->m_licenseText, "Box licence.");
    EXPECT_EQ(box->m_templatesNumber, 12);
    EXPECT_EQ(box->m_templatesFile, "templates.dat|templates.plp");
    EXPECT_EQ(box->m_commonTemplates, 1);
    const CModelType* disc = FindModelType(5);
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->m_key, "disc_");
    EXPECT_EQ(disc->m_templatesFile, "x.dat|y");
    EXPECT_EQ(disc->m_templatesNumber, 5);
    EXPECT_EQ(FindModelTypeByCode("DISC"), disc);
    EXPECT_EQ(FindModelTypeByCode("nope"), nullptr);
    // The line naming a missing definition is reported and skipped.
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0], "Error: Model not loaded '9,models.dat|missing.ini,nothing'!");
}

TEST_F(ModelCatalogue, PresetFormsAndParameterNormalisation) {
    const CModelType* box = FindModelType(0);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetVariationCount(), 2);  // the third variation has no file and ends the list
    const CModelVariation& v = box->m_variations[0];
    EXPECT_EQ(v.m_code, "{BOX}");
    EXPECT_EQ(v.m_params, (std::vector<float>{2.0f, 0.5f, -20009.0f}));
    ASSERT_EQ(v.m_paramDefs.size(), 2u);  // "check" alone has too few items and is skipped
    EXPECT_EQ(v.m_paramDefs[0].m_kind, CModelParam::kKindSize);
    EXPECT_EQ(v.m_paramDefs[0].m_name, "PARAM 1");
    EXPECT_EQ(v.m_paramDefs[1].m_kind, CModelParam::kKindOther);
    EXPECT_EQ(v.m_paramDefs[1].m_name, "Round");
    EXPECT_EQ(v.m_paramDefaults, (std::vector<float>{10.0f, 25.0f}));

    struct Expected {
        const char* name;
        int unit;
        float real, fx, fy, fz, p0, p1;
    };
    // The real size is held in millimetres whatever the unit: the inch row's 1016 is 40 * 25.4.
    // All three rows keep the proportions 1 : 0.5 : 0.25; the percent row has them scaled by 0.4,
    // giving 0.4, 0.2 and 0.1.
    const Expected table[] = {
        {"Small", CModelSize::kUnitPercent, 40.0f, 0.4f, 0.2f, 0.1f, 0.1f, 0.25f},
        {"Large", CModelSize::kUnitMillimetre, 200.0f, 1.0f, 0.5f, 0.25f, 0.05f, 0.25f},
        {"Inch", CModelSize::kUnitInch, 1016.0f, 1.0f, 0.5f, 0.25f, 0.5f, 0.5f},
    };
    // The loop below indexes three presets beside the table, so a shorter list has to stop the
    // test here.
    ASSERT_EQ(v.m_sizePresets.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const CModelSize& p = v.m_sizePresets[i];
        const Expected& e = table[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.m_name, e.name);
        EXPECT_EQ(p.m_unit, e.unit);
        EXPECT_NEAR(p.m_realSize, e.real, 1e-3);
        EXPECT_NEAR(p.m_factorX, e.fx, 1e-6);
        EXPECT_NEAR(p.m_factorY, e.fy, 1e-6);
        EXPECT_NEAR(p.m_factorZ, e.fz, 1e-6);
        ASSERT_EQ(p.m_params.size(), 2u);
        EXPECT_NEAR(p.m_params[0], e.p0, 1e-6);
        EXPECT_NEAR(p.m_params[1], e.p1, 1e-6);
    }
    // "1.size=0" takes variation 0's presets; the variation code defaults to its name.
    const CModelVariation& cube = box->m_variations[1];
    EXPECT_EQ(cube.m_sizePresets.size(), 3u);
    EXPECT_EQ(cube.m_name, "Cube");
    EXPECT_EQ(cube.m_variationCode, "Cube");
    EXPECT_EQ(cube.m_icon, 0);
    EXPECT_EQ(box->m_submodelOrder, (std::vector<int>{0, 1}));
}

TEST_F(ModelCatalogue, EveryEntryGetsVariationsSidesAndSets) {
    // An id other than 0 and 9999 is read in full, imported 3D files included.
    const CModelType* disc = FindModelType(5);
    ASSERT_NE(disc, nullptr);
    ASSERT_EQ(disc->GetVariationCount(), 2);
    const CModelVariation& glb = disc->m_variations[0];
    EXPECT_TRUE(glb.m_hasMaterialMap);
    EXPECT_EQ(glb.m_materialMap, (std::map<int, int>{{0, 20}, {1, 21}}));
    EXPECT_EQ(glb.m_code, data.folder + "models.dat|disc.glb");
    EXPECT_FLOAT_EQ(glb.m_sizePresets[0].m_realSize, 120.0f);  // the entry's real size
    // "0,0" copies the box's presets unchanged.
    EXPECT_EQ(disc->m_variations[1].m_sizePresets.size(), 3u);
    // The name shows that the copied presets keep their order, with the millimetre preset still
    // second.
    EXPECT_EQ(disc->m_variations[1].m_sizePresets[1].m_name, "Large");
    EXPECT_EQ(disc->GetSideCount(0), 1);
    EXPECT_EQ(disc->GetSideSlotId(0, 0), 10);
    // One set only: named "Custom" by default, default index 0.
    EXPECT_EQ(disc->m_textureSetNames, (std::vector<std::string>{"Custom"}));
    EXPECT_EQ(disc->m_defaultTextureSet, 0);
    EXPECT_EQ(FindModelType(9999)->m_variations[0].m_sizePresets.size(), 1u);
}

TEST_F(ModelCatalogue, SideQueries) {
    // Not const, unlike in the other tests, because selecting a texture set below changes the
    // entry itself.
    CModelType* box = FindModelType(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_glassSlotId, 4);
    // A slot id and a side index are different numbers: the glass side has slot 4 but index 1. An
    // unknown slot gives -1, not a side.
    EXPECT_EQ(box->FindSideBySlot(2, 0), 2);
    EXPECT_EQ(box->FindSideBySlot(9, 0), -1);
    EXPECT_EQ(box->GetSideName(0, 1), "<OBJECT_GLASS>");
    EXPECT_EQ(box->m_defaultTextureSet, 1);
    EXPECT_EQ(box->m_textureSetColors, (std::vector<std::uint32_t>{0u, 0xFF00FF00u}));
    EXPECT_EQ(box->m_textureSetModels, (std::vector<int>{-1, 1}));
    EXPECT_EQ(box->m_variations[0].m_sideFlags, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(box->GetSideTexture(1, 1), "<OBJECT_GLASS>");
    // A side index past the end yields an empty name rather than a fault.
    EXPECT_EQ(box->GetSideTexture(0, 9), "");

    // When bySlot is set, side holds a slot id instead of an index into the sides.
    struct Customizable {
        int set, side;
        bool bySlot;
        int variation;
        bool expected;
    };
    const Customizable cases[] = {
        {0, 0, false, 0, true},   // "<CUSTOM>..." and the side flag set
        {0, 0, false, 1, true},   // variation 1 has every side
        {0, 2, false, 0, false},  // "<OBJECT_COLOR>"
        {1, 0, false, 0, false},  // a file of the set
        {-1, 0, false, 0, true},  // no set: the side name decides
        {-1, 1, false, 0, false},
        {0, 4, true, 0, false},   // slot 4 is the glass side
        {0, 7, true, 0, false},   // no such slot
        {0, 0, false, 9, false},  // no such variation
    };
    for (const Customizable& c : cases)
        EXPECT_EQ(box->IsSideCustomizable(c.set, c.side, c.bySlot, c.variation), c.expected)
            << c.set << "," << c.side << "," << c.bySlot << "," << c.variation;

    // Only the part of the picture entry before its first semicolon takes the place of <CUSTOM>,
    // and the overlays named by the set follow it. The folder is not put before the overlays,
    // though it is put before a file of the set such as wood.png.
    EXPECT_EQ(box->ResolveSideTexture(0, 0, "D/", "pic.png;5;1,2,3,4"),
              "pic.png;overlays/frame.png;overlays/mask.png");
    EXPECT_EQ(box->ResolveSideTexture(1, 0, "D/", "pic.png"), "D/wood.png");
    // An empty result means that the side has no picture file, while the glass marker comes back
    // unchanged. Callers therefore have to handle both before they treat the result as a path.
    EXPECT_EQ(box->ResolveSideTexture(1, 2, "D/", "pic.png"), "");
    EXPECT_EQ(box->ResolveSideTexture(1, 1, "D/", "pic.png"), "<OBJECT_GLASS>");
    // The box has two sets, so 5 names none of them and the object's own picture is used as it is.
    EXPECT_EQ(box->ResolveSideTexture(5, 0, "D/", "pic.png"), "pic.png");

    // The object drawing sees the current set's names; resetting picks the default set again.
    box->SelectTextureSet(0);
    EXPECT_EQ(box->GetSideTextureName(0), "<CUSTOM>;overlays/frame.png;overlays/mask.png");
    // Works on the whole catalogue, yet the change shows through the box pointer taken earlier:
    // the entry is reset in place, not replaced.
    ResetModelTextureSets();
    EXPECT_EQ(box->m_currentTextureSet, 1);
    EXPECT_EQ(box->GetSideTextureName(0), "wood.png");
}

TEST_F(ModelCatalogue, RecommendedSideSizes) {
    const CModelType* box = FindModelType(0);
    ASSERT_NE(box, nullptr);
    struct Case {
        int sideOrSlot;
        bool isSlot;
        int w, h;
    };
    // Fit multipliers (1, 2, 0.5), geometry 2 x 1 x 0.5.
    const Case cases[] = {{0, true, 512, 128}, {4, true, 512, 128}, {1, true, 512, 256}, {5, true, 512, 256},
                          {2, true, 512, 256}, {3, true, 512, 256}, {7, true, 0, 0},     {2, false, 512, 256},
                          {1, false, 512, 128}};
    for (const Case& c : cases) {
        // Starting from -1 shows that the method writes both results even for an unknown slot,
        // where 0 is expected.
        int w = -1, h = -1;
        box->GetRecommendedSideSize(512, 2.0f, 1.0f, 0.5f, c.sideOrSlot, c.isSlot, 0, w, h);
        EXPECT_EQ(w, c.w) << c.sideOrSlot << " slot " << c.isSlot;
        EXPECT_EQ(h, c.h) << c.sideOrSlot << " slot " << c.isSlot;
    }
    int w = -1, h = -1;
    box->GetRecommendedSideSize(300, 1.0f, 3.0f, 1.0f, 0, true, 1, w, h);  // (100, 300): rounded, larger = 300
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 300);
}

// The fixture has already loaded the standard catalogue, so this second load must ignore the new
// archive. That archive also defines entry 0, so it is the count of three that proves nothing was
// read again.
TEST_F(ModelCatalogue, LoadsOnlyOnce) {
    data.WriteModelsDat({{"models.ini", "[Models]\norder=0\n0=1,models.dat|other.ini\n"}});
    LoadModelCatalogue();
    EXPECT_NE(FindModelType(0), nullptr);
    EXPECT_EQ(g_ModelTypes.size(), 3u);
}

// The exit handler receives nothing but the code, so the result has to go through a global. -1
// stands for a handler that was not called.
int g_ExitCode = -1;
// Returns, unlike a real exit, so the load carries on after a fatal fault and has to come back to
// the caller by itself.
void RecordExit(int code) {
    g_ExitCode = code;
}

TEST(ModelCatalogueErrors, MissingArchiveOrModelsAreFatal) {
    CRecordingSink sink;
    CDataFolder data;
    // A catalogue left loaded by an earlier test would make the load return without looking for
    // the archive.
    ClearModelCatalogue();
    SetCatalogueExitHandler(RecordExit);
    g_ExitCode = -1;
    LoadModelCatalogue();
    EXPECT_EQ(g_ExitCode, 1);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0], "Error: models.dat not found!");

    // A models.dat that is there but no archive, or that lost its catalogue, is damaged, not missing.
    for (const bool archive : {false, true}) {
        if (archive)
            data.WriteModelsDat({{"models_credits.txt", "credits only"}});
        else
            data.WriteFile("models.dat", "this is no archive");
        g_ExitCode = -1;
        sink.shown.clear();
        // No clearing is needed between these attempts: a load that failed does not count as done,
        // so the next call reads the archive again.
        LoadModelCatalogue();
        EXPECT_EQ(g_ExitCode, 1);
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0], "Error: models.dat is damaged!");
    }

    // A missing order and an empty one are the same fault: either way there is no model to offer.
    for (const char* ini : {"[Models]\nfirst_icon=2\n", "[Models]\norder=\n"}) {
        data.WriteModelsDat({{"models.ini", ini}});
        g_ExitCode = -1;
        sink.shown.clear();
        LoadModelCatalogue();
        EXPECT_EQ(g_ExitCode, 1) << ini;
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0], "Error: Models not found in models.dat!");
    }
    // Without a handler a fatal fault ends the process again, which the death test below depends
    // on.
    SetCatalogueExitHandler(nullptr);
    ClearModelCatalogue();
}

// The load ahead of time leaves a catalogue whose load would be fatal alone: nothing shown, nothing
// changed, no exit; the ordinary load after it reports the fault as before.
TEST(ModelCatalogueErrors, TheLoadAheadLeavesFatalCataloguesToTheOrdinaryLoad) {
    CRecordingSink sink;
    CDataFolder data;
    ClearModelCatalogue();
    SetCatalogueExitHandler(RecordExit);
    const struct {
        const char* ini;  // nullptr: no models.dat at all
        const char* message;
    } cases[] = {
        {nullptr, "Error: models.dat not found!"},
        {"[Types]\norder=3\n0=Text\n[Models]\nfirst_icon=2\n", "Error: Models not found in models.dat!"},
    };
    // The order of the cases matters: the first needs a folder that has no models.dat yet, and the
    // second then writes one.
    for (const auto& c : cases) {
        if (c.ini) data.WriteModelsDat({{"models.ini", c.ini}, {"models_credits.txt", "credits"}});
        g_ExitCode = -1;
        sink.shown.clear();
        EXPECT_FALSE(LoadModelCatalogueUnlessFatal());
        EXPECT_EQ(g_ExitCode, -1);
        EXPECT_TRUE(sink.shown.empty());
        // The second case has a type order and credits that could be read before the missing
        // models are noticed, so empty globals prove that a refused load keeps no part of them.
        EXPECT_TRUE(g_TypeOrder.empty());
        EXPECT_TRUE(g_CreditsText.empty());
        // The refused load must not mark the catalogue as read, or this call would return without
        // reporting anything.
        LoadModelCatalogue();
        EXPECT_EQ(g_ExitCode, 1);
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0], c.message);
        ClearModelCatalogue();
    }
    SetCatalogueExitHandler(nullptr);
}

TEST(ModelCatalogueErrorsDeathTest, ExitCodeIsOne) {
    // In this style the child process starts the test program afresh and runs this test up to the
    // statement, instead of forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CDataFolder data;
    ClearModelCatalogue();
    EXPECT_EXIT(LoadModelCatalogue(), ::testing::ExitedWithCode(1), "");
    // The first load ran only in the child process, so the catalogue here is still unread and
    // needs no clearing before the second.
    data.WriteModelsDat({{"models.ini", "[Types]\norder=1\n"}});
    EXPECT_EXIT(LoadModelCatalogue(), ::testing::ExitedWithCode(1), "");
}

}  // namespace

namespace {

// The catalogue shipped in data/models, packed as the build packs it: every definition loads.
TEST(ShippedCatalogue, EveryLineLoads) {
    const std::filesystem::path folder = std::filesystem::path(LUMIVEX_SOURCE_DIR) / "data" / "models";
    if (!std::filesystem::exists(folder / "models.ini")) GTEST_SKIP() << "no shipped catalogue";
    CRecordingSink sink;
    CDataFolder data;
    std::map<std::string, std::string> members;
    // Files are packed under their bare names and subfolders are left out, so a definition has to
    // lie directly in this folder to be found.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        members[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    data.WriteModelsDat(members);
    ClearModelCatalogue();
    LoadModelCatalogue();
    // Unlike the standard test catalogue, which names a missing definition on purpose, the shipped
    // one may not cause a single message.
    EXPECT_TRUE(sink.shown.empty()) << (sink.shown.empty() ? "" : sink.shown[0]);
    EXPECT_NE(FindModelType(0, 0), nullptr);
    EXPECT_NE(FindModelType(9999), nullptr);
    EXPECT_GT(GetReferenceRealSize(), 0.0);
    for (const auto& [id, type] : g_ModelTypes) {
        EXPECT_FALSE(type->m_name.empty()) << id;
        // The type for imported models is exempt: it may have no variations of its own.
        if (id != CModelType::kImportedModelType) EXPECT_GT(type->GetVariationCount(), 0) << id;
    }
    ClearModelCatalogue();
}

}  // namespace

// A catalogue read ahead on a worker: a model that cannot be loaded is reported by the thread that
// waits for the read (the explicit wait, or the ordinary load that waits first), not by the worker,
// and the models that could be loaded are there.
TEST(ModelCatalogueErrors, TheLoadAheadReportsOnTheThreadThatWaits) {
    // Marks each message with the thread that showed it. The sink has to be constructed on the
    // test's thread, because that is where it takes the id it compares with.
    struct CThreadSink : IMessageSink {
        std::thread::id main = std::this_thread::get_id();
        std::vector<std::string> shown;
        int Show(const std::string& text, const std::string&, unsigned style) override {
            shown.push_back((std::this_thread::get_id() == main ? "main: " : "worker: ") + text);
            return DefaultAnswer(style);
        }
        void Log(const std::string&) override {}
    };
    CDataFolder data;
    data.WriteModelsDat(catalogue_test::StandardCatalogue());
    for (const bool ordinaryLoad : {false, true}) {
        ClearModelCatalogue();
        CThreadSink sink;
        // The sink is set before the worker starts, so a message shown too early by the worker
        // would be caught as well. It is local to this round and must be detached again before it
        // goes out of scope.
        SetMessageSink(&sink);
        StartModelCatalogueAhead();
        if (ordinaryLoad) {
            LoadModelCatalogue();
        } else {
            FinishModelCatalogueAhead();
        }
        SetMessageSink(nullptr);
        // Comparing the whole list also catches a message shown twice, once by the worker and once
        // by the waiting thread.
        EXPECT_EQ(sink.shown,
                  (std::vector<std::string>{"main: Error: Model not loaded '9,models.dat|missing.ini,nothing'!"}))
            << ordinaryLoad;
        EXPECT_EQ(g_ModelTypes.size(), 3u);
    }
    ClearModelCatalogue();
}
