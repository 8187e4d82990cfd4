// The imported-model cache: user model files shared, reference-counted, by the objects that show them
// (the cache slot doubles as the variation of the imported-model catalogue entry), and the models of
// catalogue variations that are 3D files, loaded on first use and kept for the life of the program.
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

class CModel;
class CModelType;

// Cache slot of the model file `path`, loading it when the slot has no model; -1 for an empty path.
// Paths are compared exactly (file names are case-sensitive). With `addReference` the count goes up.
int AcquireCustomModel(const std::string& path, bool addReference);
// Lowers the count of `path` (never below 0); at 0, with `freeAtZero` and the hold off, the model is
// deleted and the path forgotten. Returns the remaining count (0 for an empty or unknown path).
int ReleaseCustomModel(const std::string& path, int freeAtZero);
// Holding keeps unreferenced models; switching it off frees every model with no reference.
void SetModelCacheHold(bool hold);
bool GetModelCacheHold();

// The model of cache slot `slot`, null when none.
CModel* GetCachedModel(int slot);
// Reference count of `path`, -1 when the path is not cached.
int GetCustomModelRefCount(const std::string& path);
// Number of paths in the cache.
int GetCustomModelCount();
// The model file the cache is reading right now, empty when none: what the window names while the
// program waits for the model importer.
const std::string& GetCustomModelLoading();
// How many times the cache has read a model file (a file already held is not read again).
int GetCustomModelReadCount();

// The model of a catalogue variation that is a 3D file, loading it on first use (null when the variation
// is no 3D file or the file did not load; `load` false only looks). For the imported-model entry the
// variation is the cache slot.
CModel* GetVariationModel(CModelType& type, int variation, bool load = true);
// Whether the catalogue variation is an Assimp 3D file (not an ASE mesh, not a shape code).
bool IsAssimpVariation(const CModelType& type, int variation);
// Whether the drawing of the variation belongs in the display lists of a render's passes: false for
// an Assimp model that draws its vertex arrays straight in every pass (CModel::KeepsDisplayList).
bool VariationKeepsDisplayList(CModelType& type, int variation);

// Draws the Assimp model of a variation as the mesh renderer does for render stage `listId` (0
// untextured, 1 shadow gradient, 2 objects, 3 reflection). False (nothing drawn) when the variation has
// no loaded Assimp model.
bool DrawModelVariation(CModelType& type, int variation, float sx, float sy, float sz,
                        const std::vector<GLuint>& textures, int listId);

// Deletes every cached and catalogue model (needs the GL context the textures were made in).
void ClearModelCache();
// Installs the loader of "*name" slot specs (g_ModelTextureLoader).
void InstallModelTextureLoader();
