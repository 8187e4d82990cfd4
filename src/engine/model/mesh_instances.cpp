#include "engine/model/mesh_instances.h"

#include <assimp/SceneCombiner.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// A copy's source mesh and the transformation it is for. Equal as the pre-transformation compares
// matrices (element by element, so 0 equals -0 and a NaN equals nothing).
struct CInstanceKey {
    unsigned mesh;
    aiMatrix4x4 transform;
    bool operator==(const CInstanceKey& other) const {
        return mesh == other.mesh && transform == other.transform;
    }
};

struct CInstanceHash {
    std::size_t operator()(const CInstanceKey& key) const {
        std::size_t hash = key.mesh * 0x9E3779B97F4A7C15ull;
        const ai_real* values = &key.transform.a1;
        for (int i = 0; i < 16; ++i) {
            // +0 for -0, which compares equal to it.
            const float value = values[i] == 0.0f ? 0.0f : static_cast<float>(values[i]);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            hash = (hash ^ bits) * 0x100000001B3ull;
        }
        return hash;
    }
};

}  // namespace

unsigned SplitMeshInstances(aiScene* scene) {
    if (!scene || !scene->mRootNode || scene->mNumMeshes == 0 || !scene->mMeshes) return 0;
    const unsigned meshCount = scene->mNumMeshes;

    // The nodes in the pre-transformation's order (depth first, a node before its children) with their
    // absolute transformations, made as it makes them: the parent's (absolute once the parent came
    // before) times the node's own.
    std::vector<aiNode*> nodes;
    std::vector<aiMatrix4x4> absolute;
    std::unordered_map<const aiNode*, std::size_t> visited;
    std::vector<aiNode*> stack{scene->mRootNode};
    while (!stack.empty()) {
        aiNode* node = stack.back();
        stack.pop_back();
        if (!node) continue;
        aiMatrix4x4 transform = node->mTransformation;
        if (node->mParent) {
            const auto parent = visited.find(node->mParent);
            transform =
                (parent != visited.end() ? absolute[parent->second] : node->mParent->mTransformation) *
                node->mTransformation;
        }
        visited[node] = nodes.size();
        nodes.push_back(node);
        absolute.push_back(transform);
        for (unsigned i = node->mNumChildren; i > 0; --i)
            if (node->mChildren) stack.push_back(node->mChildren[i - 1]);
    }

    // The transformation each mesh is kept for: that of the first node that draws it.
    std::vector<const aiMatrix4x4*> kept(meshCount, nullptr);
    std::unordered_map<CInstanceKey, unsigned, CInstanceHash> copies;
    std::vector<aiMesh*> made;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        aiNode* node = nodes[n];
        const aiMatrix4x4& transform = absolute[n];
        for (unsigned i = 0; i < node->mNumMeshes && node->mMeshes; ++i) {
            const unsigned index = node->mMeshes[i];
            if (index >= meshCount || !scene->mMeshes[index]) continue;
            if (!kept[index] || *kept[index] == transform) {
                kept[index] = &transform;
                continue;
            }
            const CInstanceKey key{index, transform};
            const auto found = copies.find(key);
            if (found != copies.end()) {
                node->mMeshes[i] = found->second;
                continue;
            }
            // Without its bones, which the pre-transformation drops from every mesh.
            aiMesh* source = scene->mMeshes[index];
            const unsigned bones = source->mNumBones;
            source->mNumBones = 0;
            aiMesh* copy = nullptr;
            Assimp::SceneCombiner::Copy(&copy, source);
            source->mNumBones = bones;
            made.push_back(copy);
            const unsigned copyIndex = meshCount + static_cast<unsigned>(made.size() - 1);
            copies.emplace(key, copyIndex);
            node->mMeshes[i] = copyIndex;
        }
    }
    if (made.empty()) return 0;
    auto** meshes = new aiMesh*[meshCount + made.size()];
    std::memcpy(meshes, scene->mMeshes, sizeof(aiMesh*) * meshCount);
    std::memcpy(meshes + meshCount, made.data(), sizeof(aiMesh*) * made.size());
    delete[] scene->mMeshes;
    scene->mMeshes = meshes;
    scene->mNumMeshes = meshCount + static_cast<unsigned>(made.size());
    return static_cast<unsigned>(made.size());
}
