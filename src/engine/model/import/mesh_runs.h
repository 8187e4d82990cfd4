// Models of many small meshes. After the vertices are pre-transformed, the node tree of a model without
// animations only gives the order its meshes are drawn in, and the program draws meshes that follow one
// another with the same material and the same vertex data as one batch (model_draw_batch.h). Such runs
// are joined into one mesh here, in the import helper, so that the scene handed to the program holds
// one mesh per run instead of one per part: its picture is the same, face for face, and a model of
// 200,000 parts no longer costs the program 200,000 meshes and nodes to read, keep and walk.
//
// What it buys (the importer 5.2.5, an OBJ file of 50,000 objects of one quad each, one run): the
// scene handed to the program is one mesh instead of 50,000, its dump 5.7 MB instead of 11.9 MB, and
// the dump is written in 1 ms instead of 171 ms and read back by the program in 2 ms instead of
// 1.24 s, before any drawing (which drew a display list per mesh). It gives up, and the scene is handed
// on as it is, below kMeshRunsMinMeshes meshes and wherever joining could change what is drawn (see
// JoinMeshRuns). Unlike the other workarounds of the helper this one is about the program's cost, not
// the importer's: it stays needed as long as the program draws a mesh at a time.
#pragma once

#include <assimp/scene.h>

#include <cstddef>

// What becomes of the meshes joined into others and of the nodes the root no longer holds.
enum class EJoinedParts {
    kFreed,
    // Left allocated, for a process that ends once the scene is written (the import helper): freeing
    // hundreds of thousands of them costs time and gives nothing.
    kLeft,
};

// Scenes of fewer meshes than this are handed on as they are.
constexpr unsigned kMeshRunsMinMeshes = 1000;

// A run stays below the counts of one mesh (and of one batch of the program): its vertices and four
// times its faces add up to less than this.
constexpr std::size_t kMaxRunVertices = std::size_t(1) << 26;

// Joins each run of meshes drawn one after another with the same material and the same vertex arrays
// (positions, normals, colours, texture coordinates) into one mesh and hangs all meshes
// drawn from the root node, in drawing order. Only where that cannot change what is drawn: no
// animations, bones, lights or cameras, every node untransformed, every mesh drawn once at most and
// every face within its mesh's vertices; otherwise, and below `minMeshes` meshes, the scene stays as
// it is. `byColour`: meshes of materials that differ only in their colours join as well, each part
// keeping its material (part_materials.h). Returns the number of meshes that went into others.
unsigned JoinMeshRuns(aiScene* scene, unsigned minMeshes = kMeshRunsMinMeshes,
                      EJoinedParts parts = EJoinedParts::kFreed, bool byColour = true);
