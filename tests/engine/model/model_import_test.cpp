// The scene that comes back through the import helper is the scene the importer read in-process:
// meshes with their vertex data, materials with every property, embedded textures with their names, the
// node tree.
#include "engine/model/model_import.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/model/gltf_test_helpers.h"

namespace {

// Writes in binary mode so that line ends reach the importer unchanged. The stream is a temporary
// that closes at the end of its statement, so the file is complete before the path is returned.
std::string WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

// What the program uses of a scene survives the way through the helper.
TEST(ModelImport, TheSceneThroughTheHelperIsTheSceneReadInProcess) {
    const std::string folder = model_test::MakeTempFolder("through");
    model_test::CGltfBox box;
    box.form = model_test::CGltfForm::kGlb;
    box.textured = true;
    box.color[3] = 0.5f;
    box.imageName = "skin.png";
    const std::string glb = model_test::WriteGltfBox(box, folder, "box");
    // OBJ indices count from 1, and each corner reads position/texture coordinate/normal, so 2/2/1
    // takes the second position, the second coordinate and the one shared normal. The material
    // file is written after this one, but both must exist before the import below.
    const std::string obj = WriteText(folder + "/tri.obj",
                                      "mtllib tri.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                      "vn 0 0 1\nusemtl red\nf 1/1/1 2/2/1 3/3/1\n");
    WriteText(folder + "/tri.mtl", "newmtl red\nKd 1 0 0\nd 0.25\nmap_Kd skin.png\n");
    // A grid of more vertices than 16-bit indices count, whose scene is large enough to come back
    // through the shared memory file rather than the pipe.
    std::string grid = "o grid\n";
    // 260 * 260 gives 67600 vertices, above the 65536 that 16-bit indices can address. A side of
    // 256 would only just reach that count.
    constexpr int kSide = 260;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            grid += "v " + std::to_string(x) + " " + std::to_string((x * y) % 7) + " " + std::to_string(y) + "\n";
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            // The + 1 makes the index one-based, and both loops stop one short of the side so that
            // b, c and d exist. For x = 0, y = 0 the corners are 1, 2, 261 and 262, giving the
            // triangles 1 2 262 and 1 262 261.
            const int a = y * kSide + x + 1, b = a + 1, c = a + kSide, d = c + 1;
            grid += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\nf " +
                    std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
        }
    const std::string large = WriteText(folder + "/grid.obj", grid);

    for (const std::string& path : {glb, obj, large}) {
        SCOPED_TRACE(path);
        // An Assimp importer owns the scene it has read and frees it on its next read, so each
        // route needs its own importer for both scenes to stay alive during the comparison.
        Assimp::Importer direct, isolated;
        std::string error;
        // The in-process read is the reference. The second call leaves the last argument at its
        // default and so takes the route under test.
        const auto a = ImportModel(direct, path, 1000, error, {EModelImport::kInProcess});
        ASSERT_TRUE(a) << error;
        const auto b = ImportModel(isolated, path, 1000, error);
        ASSERT_TRUE(b) << error;
        // Counts are checked with ASSERT because the loops index both scenes by the count of the
        // first.
        ASSERT_EQ(a->mNumMeshes, b->mNumMeshes);
        for (unsigned m = 0; m < a->mNumMeshes; ++m) {
            const aiMesh* x = a->mMeshes[m];
            const aiMesh* y = b->mMeshes[m];
            ASSERT_EQ(x->mNumVertices, y->mNumVertices);
            ASSERT_EQ(x->mNumFaces, y->mNumFaces);
            EXPECT_EQ(x->mMaterialIndex, y->mMaterialIndex);
            // The bytes are compared without a tolerance: the transfer must not round or recompute
            // a coordinate.
            EXPECT_EQ(std::memcmp(x->mVertices, y->mVertices, x->mNumVertices * sizeof(aiVector3D)), 0);
            EXPECT_EQ(x->HasNormals(), y->HasNormals());
            EXPECT_EQ(x->HasTangentsAndBitangents(), y->HasTangentsAndBitangents());
            EXPECT_EQ(x->HasTextureCoords(0), y->HasTextureCoords(0));
            if (x->HasTextureCoords(0))
                EXPECT_EQ(std::memcmp(x->mTextureCoords[0], y->mTextureCoords[0],
                                      x->mNumVertices * sizeof(aiVector3D)),
                          0);
            // An aiFace index is a four-byte unsigned int, hence the factor. ASSERT stops at the
            // first differing face; the grid alone has 2 * 259 * 259 = 134162 triangles to report
            // otherwise.
            for (unsigned f = 0; f < x->mNumFaces; ++f)
                ASSERT_EQ(
                    std::memcmp(x->mFaces[f].mIndices, y->mFaces[f].mIndices, x->mFaces[f].mNumIndices * 4),
                    0);
        }
        ASSERT_EQ(a->mNumMaterials, b->mNumMaterials);
        for (unsigned m = 0; m < a->mNumMaterials; ++m) {
            const aiMaterial* x = a->mMaterials[m];
            const aiMaterial* y = b->mMaterials[m];
            ASSERT_EQ(x->mNumProperties, y->mNumProperties);
            // Properties are paired by position, so their order has to survive as well as their
            // content. The length must match before the raw bytes are compared, since it sets how
            // much is read from both sides.
            for (unsigned p = 0; p < x->mNumProperties; ++p) {
                const aiMaterialProperty* px = x->mProperties[p];
                const aiMaterialProperty* py = y->mProperties[p];
                EXPECT_STREQ(px->mKey.C_Str(), py->mKey.C_Str());
                ASSERT_EQ(px->mDataLength, py->mDataLength) << px->mKey.C_Str();
                EXPECT_EQ(std::memcmp(px->mData, py->mData, px->mDataLength), 0) << px->mKey.C_Str();
            }
        }
        ASSERT_EQ(a->mNumTextures, b->mNumTextures);
        if (path == glb) {
            ASSERT_EQ(a->mNumTextures, 1u);
            // The dump format has no texture names: they travel beside it.
            EXPECT_STREQ(b->mTextures[0]->mFilename.C_Str(), "skin.png");
        }
        for (unsigned t = 0; t < a->mNumTextures; ++t) {
            EXPECT_STREQ(a->mTextures[t]->mFilename.C_Str(), b->mTextures[t]->mFilename.C_Str());
            EXPECT_EQ(a->mTextures[t]->mWidth, b->mTextures[t]->mWidth);
            // For an embedded texture kept in its compressed file form, Assimp stores the byte
            // count in mWidth, so this compares the whole picture file.
            EXPECT_EQ(std::memcmp(a->mTextures[t]->pcData, b->mTextures[t]->pcData, a->mTextures[t]->mWidth),
                      0);
        }
        EXPECT_EQ(a->mRootNode->mNumChildren, b->mRootNode->mNumChildren);
    }
    std::filesystem::remove_all(folder);
}
