#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/mesh/mesh_draw.h"
#include "engine/mesh/mesh_model.h"
#include "engine/model_type.h"
#include "engine/shapes/shape_test_helpers.h"

namespace {

std::string Fixture() {
    const std::filesystem::path path =
        std::filesystem::path(LUMIVEX_TEST_DATA) / "engine/mesh/fixtures/triangle.ase";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

// The fixture's one face has material 3: as the glass side it is left out of every stage but the object
// pass, where it is drawn twice (translucent, then the highlight); the mesh is fitted to the size.
TEST(MeshDraw, GlassFacesOnlyInTheObjectPassAndTheMeshIsFitted) {
    shape_test::CGlBuffer gl(16, 16);
    ASSERT_TRUE(gl.Ok());
    const std::string text = Fixture();
    CMeshModel mesh;
    ASSERT_EQ(mesh.LoadText(text.data(), text.size(), 1, 2), kAseOk);
    CModelType type;
    type.m_typeId = 20;
    type.m_variations.resize(1);
    type.m_variations[0].m_code = "models.dat|triangle.ase";
    type.m_variations[0].m_isAseMesh = true;
    type.m_variations[0].m_mesh = &mesh;
    struct Case {
        int glass, listId;
        size_t triangles;
    } cases[] = {{3, 0, 0}, {3, 1, 0}, {3, 3, 0}, {3, 2, 2}, {-1, 2, 1}, {5, 2, 1}};
    for (const Case& c : cases) {
        type.m_glassSlotId = c.glass;
        std::vector<int> counts;
        shape_test::Feedback([&] { DrawImportedModel(type, 0, 2.0f, 1.0f, 0.5f, {}, c.listId); }, &counts);
        EXPECT_EQ(counts.size(), c.triangles) << c.glass << " " << c.listId;
    }
    const MeshBounds b = mesh.GetBounds();
    EXPECT_NEAR(b.edgeX.x, 4.0f, 1e-5);
    EXPECT_NEAR(b.edgeY.y, 2.0f, 1e-5);
    EXPECT_NEAR(b.edgeZ.z, 1.0f, 1e-5);
    EXPECT_NEAR(b.origin.x, -2.0f, 1e-5);
    // A variation without a mesh draws nothing.
    type.m_variations[0].m_mesh = nullptr;
    std::vector<int> counts;
    shape_test::Feedback([&] { DrawImportedModel(type, 0, 1, 1, 1, {}, 2); }, &counts);
    EXPECT_TRUE(counts.empty());
}
