// The object list's icon strips in models.dat: one per scale bucket and kind, square cells of the right
// size, and every icon the list can ask for lies inside the strip and is drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/logic/shell_services.h"
#include "document/static_gl_view.h"
#include "engine/model_catalogue.h"
#include "engine/model_type.h"
#include "foundation/data_folder.h"
#include "imaging/dib.h"

namespace {

class ObjectStripsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("LUMIVEX_DATA");
        ASSERT_TRUE(data && *data) << "the tests run with LUMIVEX_DATA pointing at the built data";
        g_DataFolder = data;
        if (g_DataFolder.back() != '/') g_DataFolder += '/';
        LoadModelCatalogue();
        ASSERT_FALSE(g_ModelTypes.empty());
    }

    // True when some pixel of the cell is not fully transparent.
    static bool CellDrawn(const CDib& strip, int index) {
        const int cell = strip.GetHeight();
        for (int y = 0; y < cell; ++y)
            for (int x = index * cell; x < (index + 1) * cell; ++x)
                if (strip.GetPixel(x, y) >> 24) return true;
        return false;
    }
};

TEST_F(ObjectStripsTest, EveryBucketHasBothStripsWithSquareCellsOfItsScale) {
    for (int bucket : {100, 125, 150, 175, 200}) {
        for (const auto& [prefix, cell] : {std::pair{"models.dat|models_", 32}, std::pair{"models.dat|models_sm_", 16}}) {
            // The name the window asks for at a scale inside the bucket.
            const std::string name = ScaledImageName(bucket + 10, prefix, "png");
            CDib strip;
            ASSERT_EQ(strip.Load(name), 32) << name;
            EXPECT_EQ(strip.GetHeight(), cell * bucket / 100) << name;
            EXPECT_EQ(strip.GetWidth() % strip.GetHeight(), 0) << name;
        }
    }
}

TEST_F(ObjectStripsTest, EveryObjectsIconLiesInsideTheStripsAndIsDrawn) {
    CStaticGLView view(64);
    std::vector<std::pair<std::string, int>> wanted{{"several objects", view.GetObjectIconIndex(99991, -1, 0)},
                                                    {"text", view.GetObjectIconIndex(9999, 0, 0)}};
    for (const auto& [type, entry] : g_ModelTypes) {
        for (int v = 0; v < entry->GetVariationCount(); ++v)
            wanted.emplace_back(entry->m_name + " #" + std::to_string(v), view.GetObjectIconIndex(type, v, 0));
        if (type != 9999 && type != 10000)
            wanted.emplace_back(entry->m_name + " (no variation)", view.GetObjectIconIndex(type, -1, 0));
    }
    for (const char* prefix : {"models_", "models_sm_"}) {
        for (int bucket : {100, 150, 200}) {
            const std::string name = g_DataFolder + "models.dat|" + prefix + std::to_string(bucket) + ".png";
            CDib strip;
            ASSERT_EQ(strip.Load(name), 32) << name;
            const int cells = strip.GetWidth() / strip.GetHeight();
            for (const auto& [what, index] : wanted) {
                ASSERT_GE(index, 0) << what;
                ASSERT_LT(index, cells) << what << " in " << name;
                EXPECT_TRUE(CellDrawn(strip, index)) << what << " in " << name;
            }
        }
    }
    // Text and the catalogue's entries never share a cell: each shows its own picture.
    for (const auto& [type, entry] : g_ModelTypes)
        if (type != 9999)
            for (int v = 0; v < entry->GetVariationCount(); ++v) {
                EXPECT_NE(view.GetObjectIconIndex(type, v, 0), wanted[1].second) << entry->m_name;
                EXPECT_NE(view.GetObjectIconIndex(type, v, 0), wanted[0].second) << entry->m_name;
            }
}

}  // namespace
