// Drawing of catalogue variations that are meshes: Assimp models through the model cache, ASE meshes
// fitted to the object's size with their glass faces drawn translucent, and the catalogue's ASE loader.
#pragma once

#include <GL/gl.h>

#include <vector>

class CModelType;
struct CModelVariation;
class CMeshModel;

void DrawImportedModel(CModelType& type, int variation, float sx, float sy, float sz,
                       const std::vector<GLuint>& textures, int listId);

// Loads, transforms and sorts the ASE mesh of a catalogue variation; null (after a message naming the
// file) when the mesh cannot be read or is malformed. The mesh module keeps the meshes it made.
void* LoadCatalogueMesh(CModelVariation& variation);

// The mesh of a variation, null when it has none.
CMeshModel* GetVariationMesh(CModelType& type, int variation);

// Installs LoadCatalogueMesh as the catalogue's mesh loader and DrawImportedModel as the dispatch's
// mesh renderer.
void InstallMeshModule();
