/*
 * Turns stretches of meshes drawn one after another into single meshes and rebuilds the scene
 * around them. The node tree is first walked into a flat drawing order, the drawn meshes are
 * checked, and the ones that must stay alone are marked. One pass over the order then gathers a
 * run, closing it when the next mesh does not fit, and the root node ends up holding the result.
 * Until a run of two or more is joined the scene is left untouched, so an early return hands it
 * back as it came.
 */
#include "engine/model/import/mesh_runs.h"

#include <cstdint>
#include <vector>

#include "engine/model/import/part_materials.h"

namespace {

// The meshes in the order the program draws them: depth-first, a node's meshes before its children.
// False when a node is transformed, or a mesh is drawn twice or does not exist.
bool DrawingOrder(const aiScene& scene, std::vector<unsigned>& order) {
    std::vector<char> drawn(scene.mNumMeshes, 0);
    std::vector<const aiNode*> stack{scene.mRootNode};
    while (!stack.empty()) {
        const aiNode* node = stack.back();
        stack.pop_back();
        // A node's matrix would be lost, since the meshes end up under the root node alone.
        if (!node || !node->mTransformation.IsIdentity()) return false;
        if (node->mNumMeshes && !node->mMeshes) return false;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const unsigned mesh = node->mMeshes[i];
            // The range is tested before `drawn` is read. A mesh drawn twice would need its faces
            // at two places in the order, and a run holds them once.
            if (mesh >= scene.mNumMeshes || drawn[mesh]) return false;
            drawn[mesh] = 1;
            order.push_back(mesh);
        }
        if (node->mNumChildren && !node->mChildren) return false;
        // Pushed last to first, so that the first child is taken next: children 0, 1, 2 go on as
        // 2, 1, 0, and the whole subtree of 0 is walked before 1.
        for (unsigned i = node->mNumChildren; i > 0; --i) stack.push_back(node->mChildren[i - 1]);
    }
    return true;
}

// A mesh that can join others: vertex data the runs keep apart, nothing that refers to its vertices
// from outside, and faces within its vertices.
bool Joinable(const aiMesh* mesh) {
    if (!mesh || !mesh->mVertices || mesh->mNumVertices == 0 || !mesh->mFaces) return false;
    // Both refer to the mesh's own vertices, and Join neither copies nor renumbers them.
    if (mesh->mNumBones || mesh->mNumAnimMeshes) return false;
    if ((mesh->mTangents == nullptr) != (mesh->mBitangents == nullptr)) return false;
    // Join copies colour set 0 alone; a further set would be dropped.
    for (unsigned s = 1; s < AI_MAX_NUMBER_OF_COLOR_SETS; ++s)
        if (mesh->mColors[s]) return false;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices && !face.mIndices) return false;
        // An index past the end would land in the next mesh once joined: index 5 in a first mesh
        // of 4 vertices would mean vertex 1 of the second.
        for (unsigned i = 0; i < face.mNumIndices; ++i)
            if (face.mIndices[i] >= mesh->mNumVertices) return false;
    }
    return true;
}

// The same vertex arrays; the same material, or materials of one colour class (`classes`, by material).
bool SameRun(const aiMesh& a, const aiMesh& b, const std::vector<unsigned>& classes) {
    // With an empty `classes` the size tests fail, and what remains is the plain comparison of the
    // material numbers.
    const bool sameLook = a.mMaterialIndex == b.mMaterialIndex ||
                          (a.mMaterialIndex < classes.size() && b.mMaterialIndex < classes.size() &&
                           classes[a.mMaterialIndex] != kNoColourClass &&
                           classes[a.mMaterialIndex] == classes[b.mMaterialIndex]);
    if (!sameLook || (a.mNormals == nullptr) != (b.mNormals == nullptr) ||
        (a.mColors[0] == nullptr) != (b.mColors[0] == nullptr) || (a.mTangents == nullptr) != (b.mTangents == nullptr))
        return false;
    // A joined mesh has one component count per set, so the sets must agree in that as well as in
    // being there.
    for (unsigned s = 0; s < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++s)
        if ((a.mTextureCoords[s] == nullptr) != (b.mTextureCoords[s] == nullptr) ||
            (a.mTextureCoords[s] && a.mNumUVComponents[s] != b.mNumUVComponents[s]))
            return false;
    return true;
}

// Whether a mesh may join the meshes beside it. The program fits the texture coordinates of the first
// mesh of a material (in the scene's order) into 0..1 when a catalogue side is bound to it: such a mesh
// with texture coordinates stays a mesh of its own, and the first of its material; where it would not be
// the first drawn, no mesh of its material with texture coordinates joins others.
constexpr unsigned kNone = ~0u;

// Compares, by material, the first mesh in the scene with the first one drawn. Say meshes 5 and 8
// share a material and both have texture coordinates: drawn 5 before 8, mesh 5 alone is marked;
// drawn 8 before 5, both are.
std::vector<char> Loners(const aiScene& scene, const std::vector<unsigned>& order) {
    std::vector<unsigned> firstInScene, firstDrawn;
    auto note = [](std::vector<unsigned>& first, unsigned material, unsigned mesh) {
        if (material >= first.size()) first.resize(std::size_t(material) + 1, kNone);
        if (first[material] == kNone) first[material] = mesh;
    };
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        if (scene.mMeshes[m]) note(firstInScene, scene.mMeshes[m]->mMaterialIndex, m);
    // The meshes in `order` are used without a null test, so they must have passed Joinable before
    // this is called.
    for (const unsigned m : order) note(firstDrawn, scene.mMeshes[m]->mMaterialIndex, m);
    std::vector<char> loners(scene.mNumMeshes, 0);
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        if (!scene.mMeshes[m] || !scene.mMeshes[m]->mTextureCoords[0]) continue;
        const aiMesh& mesh = *scene.mMeshes[m];
        const unsigned material = mesh.mMaterialIndex;
        const unsigned drawnFirst = material < firstDrawn.size() ? firstDrawn[material] : kNone;
        loners[m] = firstInScene[material] == m || drawnFirst != firstInScene[material];
    }
    return loners;
}

// One mesh of `run`, in order; the meshes of the run are left as they were.
aiMesh* Join(aiMesh* const* run, std::size_t count) {
    // The arrays are allocated once at their full size, from the layout of run[0]. The run must
    // have passed Joinable and SameRun, or the copying below would read arrays that another mesh
    // does not have.
    std::size_t vertices = 0, faces = 0;
    for (std::size_t i = 0; i < count; ++i) vertices += run[i]->mNumVertices, faces += run[i]->mNumFaces;
    auto* joined = new aiMesh;
    joined->mName = run[0]->mName;
    joined->mMaterialIndex = run[0]->mMaterialIndex;
    // Nothing is lost in narrowing: a run of two or more stays within kMaxRunVertices, and a
    // larger mesh forms a run of its own that does not come here.
    joined->mNumVertices = static_cast<unsigned>(vertices);
    joined->mNumFaces = static_cast<unsigned>(faces);
    joined->mVertices = new aiVector3D[vertices];
    if (run[0]->mNormals) joined->mNormals = new aiVector3D[vertices];
    if (run[0]->mColors[0]) joined->mColors[0] = new aiColor4D[vertices];
    if (run[0]->mTangents) {
        joined->mTangents = new aiVector3D[vertices];
        joined->mBitangents = new aiVector3D[vertices];
    }
    for (unsigned s = 0; s < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++s)
        if (run[0]->mTextureCoords[s]) {
            joined->mTextureCoords[s] = new aiVector3D[vertices];
            joined->mNumUVComponents[s] = run[0]->mNumUVComponents[s];
        }
    joined->mFaces = new aiFace[faces];
    unsigned base = 0, face = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const aiMesh& mesh = *run[i];
        joined->mPrimitiveTypes |= mesh.mPrimitiveTypes;
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            joined->mVertices[base + v] = mesh.mVertices[v];
            if (joined->mNormals) joined->mNormals[base + v] = mesh.mNormals[v];
            if (joined->mColors[0]) joined->mColors[0][base + v] = mesh.mColors[0][v];
            if (joined->mTangents) {
                joined->mTangents[base + v] = mesh.mTangents[v];
                joined->mBitangents[base + v] = mesh.mBitangents[v];
            }
            for (unsigned s = 0; s < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++s)
                if (joined->mTextureCoords[s]) joined->mTextureCoords[s][base + v] = mesh.mTextureCoords[s][v];
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f, ++face) {
            const aiFace& from = mesh.mFaces[f];
            aiFace& to = joined->mFaces[face];
            to.mNumIndices = from.mNumIndices;
            to.mIndices = from.mNumIndices ? new unsigned[from.mNumIndices] : nullptr;
            // Corners move up by the vertices placed before: in the third of several meshes of 4
            // vertices, `base` is 8 and corner 2 becomes 10.
            for (unsigned k = 0; k < from.mNumIndices; ++k) to.mIndices[k] = base + from.mIndices[k];
        }
        base += mesh.mNumVertices;
    }
    return joined;
}

}  // namespace

unsigned JoinMeshRuns(aiScene* scene, unsigned minMeshes, EJoinedParts parts, bool byColour) {
    if (!scene || !scene->mRootNode || !scene->mMeshes || scene->mNumMeshes < minMeshes) return 0;
    // These are tied to nodes by name, and the nodes below the root are dropped at the end.
    if (scene->mNumAnimations || scene->mNumLights || scene->mNumCameras) return 0;
    std::vector<unsigned> order;
    order.reserve(scene->mNumMeshes);
    if (!DrawingOrder(*scene, order)) return 0;
    std::vector<char> drawn(scene->mNumMeshes, 0);
    // One drawn mesh that cannot join leaves the whole scene as it is; meshes no node draws are
    // not tested.
    for (const unsigned m : order) {
        if (!Joinable(scene->mMeshes[m])) return 0;
        drawn[m] = 1;
    }
    const std::vector<char> loners = Loners(*scene, order);
    const std::vector<unsigned> classes = byColour ? ColourClasses(*scene) : std::vector<unsigned>();
    CMeshParts meshParts;

    std::vector<aiMesh*> meshes;
    std::vector<aiMesh*> run;
    std::size_t runVertices = 0;
    unsigned runLast = 0;
    unsigned joined = 0;
    // Closes the gathered run. A single mesh keeps its own object; several are replaced by a
    // joined one. With an empty run it does nothing.
    auto finish = [&] {
        if (run.size() == 1) {
            meshes.push_back(run[0]);
        } else if (run.size() > 1) {
            meshes.push_back(Join(run.data(), run.size()));
            std::vector<CPartMaterial> looks;
            unsigned face = 0;
            for (const aiMesh* mesh : run) {
                // A part starts where the material changes: meshes of one face each with materials
                // 2, 2, 5 give the parts (face 0, material 2) and (face 2, material 5).
                if (looks.empty() || looks.back().m_material != mesh->mMaterialIndex)
                    looks.push_back({face, mesh->mMaterialIndex});
                face += mesh->mNumFaces;
            }
            if (looks.size() > 1) {
                // The list goes by the new mesh numbers, and the mesh just added is the last one,
                // so its parts belong at the back.
                meshParts.resize(meshes.size());
                meshParts.back() = std::move(looks);
            }
            if (parts == EJoinedParts::kFreed)
                for (aiMesh* mesh : run) delete mesh;
            joined += static_cast<unsigned>(run.size() - 1);
        }
        run.clear();
        runVertices = 0;
    };
    for (const unsigned m : order) {
        aiMesh* mesh = scene->mMeshes[m];
        // Four corners a face: a part of one quad with 4 vertices counts 8 towards the limit.
        const std::size_t faceCorners = std::size_t(mesh->mNumFaces) * 4;
        // A loner ends the run before it and, through `runLast`, its own. Comparing with the last
        // mesh is enough, as what SameRun asks for carries over from one mesh to the next.
        if (!run.empty() && (loners[m] || loners[runLast] || !SameRun(*run.back(), *mesh, classes) ||
                             runVertices + mesh->mNumVertices + faceCorners > kMaxRunVertices))
            finish();
        run.push_back(mesh);
        runLast = m;
        runVertices += mesh->mNumVertices + faceCorners;
    }
    // The loop closes a run when the next mesh arrives, so the last one is still open here.
    finish();
    if (joined == 0) return 0;

    // The meshes no node draws stay, after the drawn ones.
    const unsigned drawnMeshes = static_cast<unsigned>(meshes.size());
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        if (!drawn[m]) meshes.push_back(scene->mMeshes[m]);
    // Frees the array of pointers alone; the meshes live on in `meshes`, apart from those `finish`
    // has dealt with.
    delete[] scene->mMeshes;
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size()];
    for (std::size_t m = 0; m < meshes.size(); ++m) scene->mMeshes[m] = meshes[m];

    aiNode* root = scene->mRootNode;
    // Deleting a child deletes the tree below it. With kLeft just the pointers to them go.
    if (parts == EJoinedParts::kFreed)
        for (unsigned i = 0; i < root->mNumChildren; ++i) delete root->mChildren[i];
    delete[] root->mChildren;
    root->mChildren = nullptr;
    root->mNumChildren = 0;
    delete[] root->mMeshes;
    root->mNumMeshes = drawnMeshes;
    root->mMeshes = new unsigned[drawnMeshes];
    for (unsigned m = 0; m < drawnMeshes; ++m) root->mMeshes[m] = m;
    // Comes after the mesh array is rebuilt, because `meshParts` is numbered by the new meshes.
    AttachPartMaterials(*scene, meshParts);
    return joined;
}
