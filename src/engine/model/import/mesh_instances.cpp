#include "engine/model/import/mesh_instances.h"

#include <assimp/SceneCombiner.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "foundation/flat_index.h"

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
    // before) times the node's own. A node's parent is the node the walk came from; only a node that
    // names another parent (a damaged tree) has it looked up among the nodes walked so far.
    constexpr std::size_t kNoParent = ~std::size_t(0);
    std::vector<aiNode*> nodes;
    std::vector<aiMatrix4x4> absolute;
    std::unordered_map<const aiNode*, std::size_t> visited;
    bool lookUp = false;
    std::vector<std::pair<aiNode*, std::size_t>> stack{{scene->mRootNode, kNoParent}};
    while (!stack.empty()) {
        const auto [node, from] = stack.back();
        stack.pop_back();
        if (!node) continue;
        aiMatrix4x4 transform = node->mTransformation;
        if (node->mParent) {
            if (from != kNoParent && nodes[from] == node->mParent && !lookUp) {
                transform = absolute[from] * node->mTransformation;
            } else {
                if (!lookUp) {
                    for (std::size_t n = 0; n < nodes.size(); ++n) visited[nodes[n]] = n;
                    lookUp = true;
                }
                const auto parent = visited.find(node->mParent);
                transform =
                    (parent != visited.end() ? absolute[parent->second] : node->mParent->mTransformation) *
                    node->mTransformation;
            }
        }
        const std::size_t index = nodes.size();
        if (lookUp) visited[node] = index;
        nodes.push_back(node);
        absolute.push_back(transform);
        for (unsigned i = node->mNumChildren; i > 0; --i)
            if (node->mChildren) stack.emplace_back(node->mChildren[i - 1], index);
    }

    // The transformation each mesh is kept for: that of the first node that draws it.
    std::vector<const aiMatrix4x4*> kept(meshCount, nullptr);
    CFlatIndex<CInstanceKey, CInstanceHash> copies;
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
            const auto [copy, isNew] = copies.Insert(CInstanceKey{index, transform});
            node->mMeshes[i] = meshCount + static_cast<unsigned>(copy);
            if (!isNew) continue;
            // Without its bones, which the pre-transformation drops from every mesh.
            aiMesh* source = scene->mMeshes[index];
            const unsigned bones = source->mNumBones;
            source->mNumBones = 0;
            aiMesh* duplicate = nullptr;
            Assimp::SceneCombiner::Copy(&duplicate, source);
            source->mNumBones = bones;
            made.push_back(duplicate);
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
