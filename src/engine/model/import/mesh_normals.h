// Normals the importer left without a direction. Some readers work out the normals of the faces they
// read themselves; the 3DS reader, for one, finds the faces that meet at a corner within a distance too
// small for a small object far from the origin, and then gives the corner a normal of length 0 (found
// with the importer 5.2.5: a cube of 1 unit at (488, 480) without smoothing groups gets zero normals on
// every corner, one of 3 units there does not). Lit, such faces draw black: a model of many small parts
// spread wide shows a black patch where its far parts are. Such a mesh is handed to the importer's own
// normal generation instead, which makes the normals of a mesh that has none.
#pragma once

#include <assimp/scene.h>

// Takes the normals of every mesh that has a corner of a face with an area whose normal has no length
// (or is not a number), so that the post-processing makes them anew. Returns the number of meshes.
unsigned DropZeroNormals(aiScene* scene);
