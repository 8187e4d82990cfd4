// Meshes drawn by several nodes. The importer's vertex pre-transformation, keeping the node tree, gives a
// mesh that nodes of different absolute transformations draw a copy per transformation, and finds the
// copy it made before by going through every copy made so far: a model of N instances of one mesh takes
// time of the order of N squared there. SplitMeshInstances makes the same copies beforehand, in one
// pass with a hash table, so that the pre-transformation finds every mesh drawn by nodes of one
// transformation only and makes no copy: the scene it gives is the one it gave before, mesh for mesh.
#pragma once

#include <assimp/scene.h>

// Copies a mesh once per absolute transformation (after the first) of the nodes that draw it, in the
// order the pre-transformation walks the nodes, appends the copies to the scene's meshes and points
// the nodes at them. Returns the number of copies made.
unsigned SplitMeshInstances(aiScene* scene);
