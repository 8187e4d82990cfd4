/*
 * Strips the normals from meshes where a face with an area has a corner normal that gives no
 * direction. One such corner costs the whole mesh its normals, tangents and bitangents.
 */
#include "engine/model/import/mesh_normals.h"

#include <cmath>

namespace {

// Reads vertices unchecked: the caller must have found every index in range.
bool HasArea(const aiMesh& mesh, const aiFace& face) {
    if (face.mNumIndices < 3 || !face.mIndices) return false;
    // A polygon has an area when some fan triangle from its first corner has one.
    const aiVector3D& a = mesh.mVertices[face.mIndices[0]];
    for (unsigned k = 2; k < face.mNumIndices; ++k) {
        // Corners (0,0,0), (1,0,0), (2,0,0), (0,1,0) give a zero cross at k = 2, then (0,0,2) at k
        // = 3: an area.
        const aiVector3D cross = (mesh.mVertices[face.mIndices[k - 1]] - a) ^ (mesh.mVertices[face.mIndices[k]] - a);
        if (cross.SquareLength() > 0.0f) return true;
    }
    return false;
}

bool LacksDirection(const aiVector3D& normal) {
    const float length = normal.SquareLength();
    // Negated so that a NaN length, which fails every comparison, counts as lacking too.
    return !(length > 0.0f) || !std::isfinite(length);
}

bool HasZeroNormal(const aiMesh& mesh) {
    if (!mesh.mNormals || !mesh.mVertices || !mesh.mFaces) return false;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        bool inRange = face.mIndices != nullptr;
        for (unsigned k = 0; inRange && k < face.mNumIndices; ++k) inRange = face.mIndices[k] < mesh.mNumVertices;
        // Points, lines and collapsed faces never condemn a mesh.
        if (!inRange || !HasArea(mesh, face)) continue;
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            if (LacksDirection(mesh.mNormals[face.mIndices[k]])) return true;
    }
    return false;
}

}  // namespace

unsigned DropZeroNormals(aiScene* scene) {
    if (!scene || !scene->mMeshes) return 0;
    unsigned dropped = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        aiMesh* mesh = scene->mMeshes[m];
        // A mesh whose animation meshes carry normals of its vertices keeps them all.
        if (!mesh || mesh->mNumAnimMeshes || !HasZeroNormal(*mesh)) continue;
        delete[] mesh->mNormals;
        // The mesh's destructor deletes this array as well, so a pointer left here would be freed
        // twice.
        mesh->mNormals = nullptr;
        // Tangents are made from the normals.
        delete[] mesh->mTangents;
        delete[] mesh->mBitangents;
        mesh->mTangents = mesh->mBitangents = nullptr;
        ++dropped;
    }
    return dropped;
}
