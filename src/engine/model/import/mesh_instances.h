// Meshes drawn by several nodes. The importer's vertex pre-transformation, keeping the node tree, gives a
// mesh that nodes of different absolute transformations draw a copy per transformation, and finds the
// copy it made before by going through every copy made so far: a model of N instances of one mesh takes
// time of the order of N squared there. SplitMeshInstances makes the same copies beforehand, in one
// pass with a hash table, so that the pre-transformation finds every mesh drawn by nodes of one
// transformation only and makes no copy: the scene it gives is the one it gave before, mesh for mesh.
//
// What it buys, measured with the importer 5.2.5 (glTF files of one triangle drawn by N nodes of their
// own translations, read and post-processed as every model is, one run each): N = 5,000: 0.70 s
// without the split, 0.33 s with it; 10,000: 2.5 s and 0.80 s; 20,000: 9.8 s and 1.8 s. Where every
// mesh is drawn by nodes of one transformation only it copies nothing and buys nothing; it never gives
// a scene of its own. An importer that finds its copies in constant time makes it needless: then the
// figures with and without it come out alike.
#pragma once

#include <assimp/scene.h>

// Copies a mesh once per absolute transformation (after the first) of the nodes that draw it, in the
// order the pre-transformation walks the nodes, appends the copies to the scene's meshes and points
// the nodes at them. Returns the number of copies made.
unsigned SplitMeshInstances(aiScene* scene);
