// Meshes drawn by several nodes are copied per transformation before the importer pre-transforms the
// vertices: the scene is the one the importer's own step alone gave, mesh for mesh and byte for byte.
#include "engine/model/import/mesh_instances.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/model/gltf_test_helpers.h"
#include "engine/model/import/model_import_answer.h"
#include "engine/model/scene_test_helpers.h"

namespace {

// Two geometries (a quad with normals and texture coordinates, a triangle) drawn by nested nodes:
// moved, turned, mirrored, some at the same absolute place as another node of the same geometry.
std::string InstancesDae() {
    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\"><library_geometries>";
    for (int g = 0; g < 2; ++g) {
        const std::string id = "g" + std::to_string(g);
        const int corners = g == 0 ? 4 : 3;
        out << "<geometry id=\"" << id << "\"><mesh>"
            << "<source id=\"" << id << "p\"><float_array id=\"" << id
            << "pa\" count=\"12\">0 0 0 1 0 0 0 1 0 1 1 0.5"
            << "</float_array><technique_common><accessor source=\"#" << id
            << "pa\" count=\"4\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
               "type=\"float\"/>"
               "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
            << "<source id=\"" << id << "n\"><float_array id=\"" << id
            << "na\" count=\"12\">0 0 1 0 0.6 0.8 0.6 0 0.8 1 0 0"
            << "</float_array><technique_common><accessor source=\"#" << id
            << "na\" count=\"4\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
               "type=\"float\"/>"
               "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
            << "<source id=\"" << id << "t\"><float_array id=\"" << id << "ta\" count=\"8\">0 0 1 0 0 1 1 1"
            << "</float_array><technique_common><accessor source=\"#" << id
            << "ta\" count=\"4\" stride=\"2\"><param name=\"S\" type=\"float\"/><param name=\"T\" "
               "type=\"float\"/>"
               "</accessor></technique_common></source>"
            << "<vertices id=\"" << id << "v\"><input semantic=\"POSITION\" source=\"#" << id << "p\"/>"
            << "<input semantic=\"NORMAL\" source=\"#" << id << "n\"/></vertices>"
            << "<triangles count=\"" << corners - 2 << "\"><input semantic=\"VERTEX\" source=\"#" << id
            << "v\" offset=\"0\"/><input semantic=\"TEXCOORD\" source=\"#" << id << "t\" offset=\"0\"/><p>"
            << (corners == 4 ? "0 1 2 1 3 2" : "0 1 2") << "</p></triangles></mesh></geometry>";
    }
    out << "</library_geometries><library_visual_scenes><visual_scene id=\"s\">";
    const char* const moves[] = {
        "<translate>1 2 3</translate>", "<rotate>0 1 0 33</rotate>",
        "<scale>-1 1 1</scale>",        "",
        "<translate>1 2 3</translate>", "<scale>2 0.5 1</scale><rotate>1 0 0 90</rotate>"};
    int id = 0;
    for (int i = 0; i < 6; ++i) {
        out << "<node id=\"a" << id++ << "\">" << moves[i] << "<instance_geometry url=\"#g" << i % 2
            << "\"/>";
        for (int k = 0; k < 3; ++k)
            out << "<node id=\"a" << id++ << "\">" << moves[(i + k) % 6] << "<instance_geometry url=\"#g"
                << (i + k) % 2 << "\"/></node>";
        out << "</node>";
    }
    out << "</visual_scene></library_visual_scenes><scene><instance_visual_scene "
           "url=\"#s\"/></scene></COLLADA>";
    return out.str();
}

}  // namespace

TEST(MeshInstances, TheSceneIsTheOneThePreTransformationAloneGives) {
    const std::string path = model_test::MakeTempFolder("instances") + "/instances.dae";
    std::ofstream(path) << InstancesDae();

    Assimp::Importer alone;
    alone.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
    const aiScene* expected = alone.ReadFile(path, model_import::kModelPostProcessing);
    ASSERT_NE(expected, nullptr) << alone.GetErrorString();
    Assimp::Importer importer;
    std::string error;
    const aiScene* scene = model_import::ReadModelFile(importer, path, error);
    ASSERT_NE(scene, nullptr) << error;

    // Two geometries, each drawn at several places, some of them the same.
    ASSERT_GT(expected->mNumMeshes, 8u);
    ASSERT_LT(expected->mNumMeshes, 24u);
    model_test::ExpectSameMeshes(*scene, *expected);
    EXPECT_EQ(model_test::NodeTree(scene->mRootNode), model_test::NodeTree(expected->mRootNode));
}

TEST(MeshInstances, OneCopyPerFurtherTransformation) {
    // Mesh 0 drawn at the root's place, moved, and moved the same way again by a child of an unmoved
    // node; mesh 1 drawn once. A node that names another parent than the one above it (a damaged tree)
    // is placed below the parent it names, as the pre-transformation places it: `other`, under
    // `holder` but naming `moved`, draws at 7, where `far` draws too.
    aiScene scene;
    scene.mNumMeshes = 2;
    scene.mMeshes = new aiMesh*[2];
    for (unsigned m = 0; m < 2; ++m) {
        scene.mMeshes[m] = new aiMesh;
        scene.mMeshes[m]->mNumVertices = 1;
        scene.mMeshes[m]->mVertices = new aiVector3D[1];
    }
    auto node = [](aiNode* parent, std::vector<unsigned> meshes, float x) {
        auto* child = new aiNode;
        aiMatrix4x4::Translation(aiVector3D(x, 0, 0), child->mTransformation);
        child->mNumMeshes = static_cast<unsigned>(meshes.size());
        child->mMeshes = new unsigned[meshes.size()];
        std::copy(meshes.begin(), meshes.end(), child->mMeshes);
        parent->addChildren(1, &child);
        return child;
    };
    scene.mRootNode = new aiNode;
    node(scene.mRootNode, {0, 1}, 0.0f);
    aiNode* moved = node(scene.mRootNode, {0}, 2.0f);
    aiNode* holder = node(scene.mRootNode, {}, 0.0f);
    aiNode* again = node(holder, {0, 0}, 2.0f);
    aiNode* other = node(holder, {0}, 5.0f);
    other->mParent = moved;
    aiNode* far = node(scene.mRootNode, {0}, 7.0f);

    EXPECT_EQ(SplitMeshInstances(&scene), 2u);
    ASSERT_EQ(scene.mNumMeshes, 4u);
    EXPECT_EQ(moved->mMeshes[0], 2u);
    EXPECT_EQ(again->mMeshes[0], 2u);
    EXPECT_EQ(again->mMeshes[1], 2u);
    EXPECT_EQ(other->mMeshes[0], 3u);
    EXPECT_EQ(far->mMeshes[0], 3u);
    EXPECT_EQ(scene.mRootNode->mChildren[0]->mMeshes[0], 0u);
    // Nothing left to copy.
    EXPECT_EQ(SplitMeshInstances(&scene), 0u);
}
