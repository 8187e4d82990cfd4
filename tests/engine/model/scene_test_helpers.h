// Comparisons of two imported scenes for the model tests: the meshes (vertex data, faces, material)
// and the node tree that draws them.
#pragma once

#include <assimp/scene.h>

#include <vector>

namespace model_test {

// Expects `got` to hold the meshes of `want`, in the same order, with the same vertex data and faces.
void ExpectSameMeshes(const aiScene& got, const aiScene& want);

// The node tree as numbers: each node's mesh count, its meshes, its child count, then its children.
std::vector<unsigned> NodeTree(const aiNode* node);

}  // namespace model_test
