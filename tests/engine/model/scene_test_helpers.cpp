/*
 * Compares two Assimp scenes for tests that expect the same model from two routes. Mesh data is
 * checked through gtest expectations made on the spot, whereas the node tree is flattened to a
 * list of numbers that the caller compares itself.
 */
#include "engine/model/scene_test_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace model_test {

namespace {

// Two absent arrays count as equal and one absent array as a difference. Otherwise both must hold
// n vectors, which are compared byte for byte.
bool SameVectors(const aiVector3D* a, const aiVector3D* b, unsigned n) {
    return (a == nullptr) == (b == nullptr) && (!a || std::memcmp(a, b, sizeof(aiVector3D) * n) == 0);
}

// Goes depth first, parent before children. A root without meshes whose one child draws mesh 3
// gives 0, 1, 1, 3, 0; the counts keep differently shaped trees from giving the same list.
void AddNode(const aiNode* node, std::vector<unsigned>& out) {
    out.push_back(node->mNumMeshes);
    out.insert(out.end(), node->mMeshes, node->mMeshes + node->mNumMeshes);
    out.push_back(node->mNumChildren);
    for (unsigned i = 0; i < node->mNumChildren; ++i) AddNode(node->mChildren[i], out);
}

}  // namespace

void ExpectSameMeshes(const aiScene& got, const aiScene& want) {
    ASSERT_EQ(got.mNumMeshes, want.mNumMeshes);
    for (unsigned m = 0; m < got.mNumMeshes; ++m) {
        SCOPED_TRACE(m);
        const aiMesh& a = *got.mMeshes[m];
        const aiMesh& b = *want.mMeshes[m];
        // The vertex count of one mesh sizes the reads from both, so a mismatch has to end the
        // function here. ASSERT returns from this function only, and the calling test goes on.
        ASSERT_EQ(a.mNumVertices, b.mNumVertices);
        ASSERT_EQ(a.mNumFaces, b.mNumFaces);
        EXPECT_EQ(a.mNumBones, b.mNumBones);
        EXPECT_EQ(a.mMaterialIndex, b.mMaterialIndex);
        EXPECT_EQ(a.mPrimitiveTypes, b.mPrimitiveTypes);
        EXPECT_TRUE(SameVectors(a.mVertices, b.mVertices, a.mNumVertices));
        EXPECT_TRUE(SameVectors(a.mNormals, b.mNormals, a.mNumVertices));
        EXPECT_TRUE(SameVectors(a.mTangents, b.mTangents, a.mNumVertices));
        EXPECT_TRUE(SameVectors(a.mTextureCoords[0], b.mTextureCoords[0], a.mNumVertices));
        for (unsigned f = 0; f < a.mNumFaces; ++f) {
            ASSERT_EQ(a.mFaces[f].mNumIndices, b.mFaces[f].mNumIndices);
            EXPECT_EQ(std::memcmp(a.mFaces[f].mIndices, b.mFaces[f].mIndices, 4 * a.mFaces[f].mNumIndices),
                      0);
        }
    }
}

std::vector<unsigned> NodeTree(const aiNode* node) {
    std::vector<unsigned> out;
    AddNode(node, out);
    return out;
}

}  // namespace model_test
