// OBJ files of many objects are handed to the importer with their object lines rewritten as group
// lines where that gives the same scene; the lookups the importer does per object line then go.
#include "engine/model/import/obj_object_lines.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/gltf_test_helpers.h"
#include "engine/model/import/mesh_instances.h"
#include "engine/model/import/mesh_runs.h"
#include "engine/model/import/model_import_answer.h"
#include "engine/model/scene_test_helpers.h"

namespace {

std::vector<unsigned char> ObjBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string ObjText(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Objects of one triangle each, with two materials taking turns inside the objects, texture
// coordinates and normals on some faces, faces before the first object (the reader's default object),
// a polygon, a nameless object line and names followed by more words.
std::string ManyObjObjects(int objects) {
    std::ostringstream out;
    out << "mtllib many.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    for (int i = 0; i < objects; ++i) {
        out << "o part" << i << (i % 7 == 0 ? " with more words" : "") << "\n";
        if (i % 5 == 0) out << "o\n";
        const float x = static_cast<float>(i % 40), y = static_cast<float>(i / 40);
        out << "v " << x << ' ' << y << " 0\nv " << x + 1 << ' ' << y << " 0\nv " << x << ' ' << y + 1
            << " 0\nv " << x + 1 << ' ' << y + 1 << " 0.5\n";
        if (i % 3 == 0) out << "usemtl " << (i % 2 ? "red" : "blue") << "\n";
        if (i % 4 == 0)
            out << "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nf -4/-3/-1 -3/-2/-1 -2/-1/-1\n";
        else if (i % 4 == 1)
            out << "f -4 -3 -1 -2\n";
        else
            out << "f -4 -3 -2\nf -3 -1 -2\n";
    }
    return out.str();
}

}  // namespace

TEST(ObjObjectLines, RewrittenOnlyWhereTheSceneStaysTheSame) {
    struct {
        const char* what;
        std::string file;
        std::size_t rewritten;  // 0: the file stays as it was
        std::string after;
    } cases[] = {
        {"distinct names", "o a\nv 0 0 0\nf 1 1 1\no b\n", 2, "g a\nv 0 0 0\nf 1 1 1\ng b\n"},
        {"CR LF line ends", "o a\r\no b\r\n", 2, "g a\r\ng b\r\n"},
        {"after a byte-order mark", "\xEF\xBB\xBFo a\no b\n", 2, "\xEF\xBB\xBFg a\ng b\n"},
        {"nameless and default lines stay", "o\no defaultobject\no a\no b\n", 2,
         "o\no defaultobject\ng a\ng b\n"},
        {"an indented line keeps its place but counts", "o a\n  o b\no c\n", 2, "g a\n  o b\ng c\n"},
        {"a name seen twice", "o a\no b\no a\n", 0, ""},
        {"an indented name seen twice", "o a\n\to a\no b\n", 0, ""},
        {"a group line", "o a\no b\ng c\n", 0, ""},
        {"an indented group line", "o a\no b\n g c\n", 0, ""},
        {"a curve section", "o a\ncstype bspline\no b\nend\n", 0, ""},
        {"a continued line", "o a\nf 1 2 \\\n 3\no b\n", 0, ""},
        {"a continued line at CR LF", "o a\nf 1 2 \\\r\n 3\no b\n", 0, ""},
        {"words after the name do not make it another", "o a x\no a y\n", 0, ""},
        {"no objects", "v 0 0 0\n", 0, ""},
        {"nothing", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = ObjBytes(c.file);
        EXPECT_EQ(RewriteObjObjectLines(bytes, 2), c.rewritten);
        EXPECT_EQ(ObjText(bytes), c.rewritten ? c.after : c.file);
    }
    // Below the count worth a change a file is read as it is.
    std::vector<unsigned char> few = ObjBytes("o a\no b\n");
    EXPECT_EQ(RewriteObjObjectLines(few), 0u);
    EXPECT_EQ(ObjText(few), "o a\no b\n");
}

TEST(ObjObjectLines, OnlyFilesTheImporterTakesForObj) {
    for (const char* path : {"a.obj", "dir/A.OBJ", "x.dat|models/cube.Obj", "a.b/c.obj"})
        EXPECT_TRUE(IsObjFileName(path)) << path;
    for (const char* path : {"a.ob", "a.objx", "obj", "dir.obj/cube", "x.obj|cube.ply", "a.obj.gz", ".objx"})
        EXPECT_FALSE(IsObjFileName(path)) << path;
}

// The importer reads the same meshes, faces, materials and drawing order from the rewritten file as
// from the file as written.
TEST(ObjObjectLines, TheSceneIsTheOneTheFileAsWrittenGives) {
    const std::string folder = model_test::MakeTempFolder("objlines");
    const std::string path = folder + "/many.obj";
    const std::string text = ManyObjObjects(static_cast<int>(kObjRewriteMinObjects) + 200);
    std::ofstream(path, std::ios::binary) << text;
    std::ofstream(folder + "/many.mtl") << "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
    std::vector<unsigned char> bytes = ObjBytes(text);
    ASSERT_EQ(RewriteObjObjectLines(bytes), kObjRewriteMinObjects + 200);

    // As written: the importer on its own, with the steps the program's reading takes.
    Assimp::Importer alone;
    alone.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
    const aiScene* read = alone.ReadFile(path, 0);
    ASSERT_NE(read, nullptr) << alone.GetErrorString();
    SplitMeshInstances(const_cast<aiScene*>(read));
    const aiScene* expected = alone.ApplyPostProcessing(model_import::kModelPostProcessing);
    ASSERT_NE(expected, nullptr);
    // The program's reading joins runs of meshes that draw alike; the file as written is joined the same way.
    const unsigned expectedJoins = JoinMeshRuns(const_cast<aiScene*>(expected));
    Assimp::Importer importer;
    std::string error;
    const aiScene* scene = model_import::ReadModelFile(importer, path, error);
    ASSERT_NE(scene, nullptr) << error;

    ASSERT_GT(expectedJoins, 0u);
    model_test::ExpectSameMeshes(*scene, *expected);
    ASSERT_EQ(scene->mNumMaterials, expected->mNumMaterials);
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        aiColor3D a, b;
        scene->mMaterials[i]->Get(AI_MATKEY_COLOR_DIFFUSE, a);
        expected->mMaterials[i]->Get(AI_MATKEY_COLOR_DIFFUSE, b);
        EXPECT_EQ(a, b) << i;
    }
    EXPECT_EQ(model_test::NodeTree(scene->mRootNode), model_test::NodeTree(expected->mRootNode));
}
