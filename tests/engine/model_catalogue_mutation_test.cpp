// Damaged catalogue definitions: deterministic byte mutations of a real definition must load without
// faults (the AddressSanitizer build catches reads out of bounds) and keep the entry's vectors in step.
#include <gtest/gtest.h>

#include <random>

#include "engine/catalogue_test_helpers.h"
#include "engine/model_catalogue.h"
#include "engine/model_type.h"

using catalogue_test::CDataFolder;
using catalogue_test::CRecordingSink;

namespace {

// Checks the rule that vectors indexed by side, parameter or texture set have matching lengths,
// because code that reads one by an index found in another relies on it. Each variation must also
// keep at least one size preset, however damaged its definition was.
void CheckConsistent(const CModelType& type) {
    const std::size_t sides = type.m_sideSlotIds.size();
    ASSERT_EQ(type.m_sideNames.size(), sides);
    for (const CModelVariation& v : type.m_variations) {
        EXPECT_EQ(v.m_sideFlags.size(), sides);
        EXPECT_EQ(v.m_paramDefs.size(), v.m_paramDefaults.size());
        EXPECT_FALSE(v.m_sizePresets.empty());
    }
    for (const auto& textures : type.m_textureSetTextures) EXPECT_EQ(textures.size(), sides);
    EXPECT_EQ(type.m_textureSetNames.size(), type.m_textureSetTextures.size());
    // Each index runs from -1 to one past the last, so the queries also meet values just outside
    // both ends. With three sides, side takes -1 to 3.
    for (int set = -1; set <= static_cast<int>(type.m_textureSetNames.size()); ++set)
        for (int side = -1; side <= static_cast<int>(sides); ++side)
            for (int v = -1; v <= type.GetVariationCount(); ++v) {
                type.IsSideCustomizable(set, side, false, v);
                int w = 0, h = 0;
                type.GetRecommendedSideSize(100, 1.0f, 1.0f, 1.0f, side, false, v, w, h);
                EXPECT_GE(w, 0);
            }
}

TEST(ModelCatalogueMutation, DamagedDefinitionsLoadSafely) {
    CRecordingSink sink;
    CDataFolder data;
    const std::string original = catalogue_test::StandardCatalogue().at("box.ini");
    // The fixed seed repeats the same damage on each run, so the round number in the trace is
    // enough to find a failing definition again.
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        std::string text = original;
        const int edits = 1 + static_cast<int>(random() % 8);
        // An earlier edit can leave nothing, as when case 3 cuts at position 0, and the modulo by
        // the size would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 5) {
                case 0: text[at] = static_cast<char>(random() % 256); break;
                // The length may reach past the end of the text: erase, like substr below, stops
                // at the end.
                case 1: text.erase(at, 1 + random() % 12); break;
                case 2: text.insert(at, 1, ",;=|<>{}%\n"[random() % 10]); break;
                case 3: text.resize(at); break;
                default: text.insert(at, text.substr(random() % text.size(), random() % 40)); break;
            }
        }
        data.WriteFile("def.ini", text);
        CModelType type(data.folder + "def.ini", "", round);
        SCOPED_TRACE(round);
        CheckConsistent(type);
    }
}

}  // namespace
