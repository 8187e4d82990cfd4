/*
 * Keeps each imported file loaded once and hands it out by slot. g_CachePaths leads from a path to
 * a slot and a count, g_CacheModels holds the model at that slot, and the imported-model record
 * has a variation at the same index, so a slot number must not shift while its path is cached.
 * Acquiring fills a slot and releasing may empty it for reuse. Catalogue models sit in a map of
 * their own without counting. Drawing and texture lookup go through GetVariationModel, which
 * chooses between the two stores.
 */
#include "engine/model/model_cache.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/load_account.h"
#include "engine/model/imported_model.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/texture_slot.h"

namespace {

// refs can be 0 while the entry stays: after an acquire without a reference, or a release under
// the hold or with freeAtZero 0.
struct CCacheEntry {
    int slot = 0;
    int refs = 0;
};

// Keyed by the path exactly as given: file names are case-sensitive, so "Box.glb" and "box.glb" are
// two files and two models.
std::map<std::string, CCacheEntry> g_CachePaths;
// A null element is a free slot. Elements are never erased one by one, since that would renumber
// the slots behind them.
std::vector<std::unique_ptr<CModel>> g_CacheModels;
bool g_CacheHold = false;
std::string g_CacheLoading;
int g_CacheReads = 0;
// Models of catalogue variations that are 3D files, by (type id, variation); kept for the program's life.
std::map<std::pair<int, int>, std::unique_ptr<CModel>> g_VariationModels;

// Null when the catalogue has no such entry; the cache then still loads and counts models, and
// just the record keeping is skipped.
CModelType* ImportedModelRecord() { return FindModelType(CModelType::kImportedModelType); }

// The record of the imported-model entry keeps one variation (and one material-name list) per cache
// slot, so that the pages and the drawing can treat a cached file like a variation.
void GrowRecord(int slots) {
    CModelType* record = ImportedModelRecord();
    if (!record) return;
    if (static_cast<int>(record->m_cachedMaterialNames.size()) < slots) record->m_cachedMaterialNames.resize(slots);
    // The first variation is the pattern copied for new slots, so one has to exist before the loop
    // reads element 0.
    if (record->m_variations.empty()) record->m_variations.emplace_back();
    while (static_cast<int>(record->m_variations.size()) < slots) record->m_variations.push_back(record->m_variations[0]);
}

void FillRecord(int slot, const std::string& path, const CModel& model) {
    CModelType* record = ImportedModelRecord();
    if (!record) return;
    // Makes both lists long enough for the indexing by slot below.
    GrowRecord(slot + 1);
    std::vector<std::string> names;
    for (const CModelTexture& texture : model.m_textures) names.push_back(texture.m_name);
    record->m_cachedMaterialNames[slot] = std::move(names);
    CModelVariation& variation = record->m_variations[slot];
    variation.m_code = path;
    if (variation.m_sizePresets.empty()) variation.m_sizePresets.emplace_back();
    CModelSize& preset = variation.m_sizePresets[0];
    // Read before m_realSize is overwritten, because all three sizes scale from the old value.
    // With 100 and extents 0.5, 1, 0.25 the sizes are 50, 100, 25.
    const float r = preset.m_realSize;
    preset.m_sizeX = r * model.m_extents[0];
    preset.m_sizeY = r * model.m_extents[1];
    preset.m_sizeZ = r * model.m_extents[2];
    const float m = std::max({preset.m_sizeX, preset.m_sizeY, preset.m_sizeZ});
    preset.m_realSize = preset.m_unit == CModelSize::kUnitInch ? m * 25.4f : m;
    // Sizes 50, 100, 25 in a unit that is neither inch nor percent are divided by 100, their
    // largest, giving factors 0.5, 1, 0.25. If the largest is 0, the factors stay as they were.
    const float divisor = preset.m_unit == CModelSize::kUnitPercent ? 100.0f : m;
    if (divisor != 0.0f) {
        preset.m_factorX = preset.m_sizeX / divisor;
        preset.m_factorY = preset.m_sizeY / divisor;
        preset.m_factorZ = preset.m_sizeZ / divisor;
    }
}

// Empties the slot in place, so that AcquireCustomModel finds it as the first free one. The caller
// removes the path entry.
void FreeSlot(int slot) {
    if (slot < 0 || slot >= static_cast<int>(g_CacheModels.size())) return;
    g_CacheModels[slot].reset();
    CModelType* record = ImportedModelRecord();
    if (record && slot < static_cast<int>(record->m_cachedMaterialNames.size()))
        record->m_cachedMaterialNames[slot].clear();
}

// Returns -1 when the object has no loaded model, 0 when the model has no such texture, else the
// texture's width. The lookup may read the model file, as GetVariationModel loads by default.
int LoadObjectModelTexture(C3DObject& object, CTextureSlot& slot, const std::string& name) {
    CModel* model = nullptr;
    if (CModelType* type = FindModelType(object.m_type)) model = GetVariationModel(*type, object.m_variation);
    if (!model || !model->IsLoaded()) return -1;
    // The slot borrows the model's own texture of that path (imported files) or name (catalogue
    // models); a name the model does not know leaves the slot as it is.
    for (const CModelTexture& texture : model->m_textures) {
        if (texture.m_path != name && texture.m_name != name) continue;
        slot.m_texture = texture.m_texture;
        slot.m_width = texture.m_width;
        slot.m_height = texture.m_height;
        slot.m_wrapS = texture.m_wrapS;
        slot.m_wrapT = texture.m_wrapT;
        slot.m_magFilter = texture.m_magFilter;
        slot.m_minFilter = texture.m_minFilter;
        // Keeps the name as it was asked for, whether it matched the path or the name: "wood"
        // becomes "*wood".
        slot.m_modelTextureName = "*" + name;
        return texture.m_width;
    }
    return 0;
}

}  // namespace

// A slot is returned even when the file failed to load, so callers have to ask the model itself
// whether it is loaded.
int AcquireCustomModel(const std::string& path, bool addReference) {
    if (path.empty()) return -1;
    auto found = g_CachePaths.find(path);
    if (found == g_CachePaths.end()) {
        // Takes the lowest free slot: with slots 0 and 2 in use a new path gets 1, with 0 to 2 all
        // in use the list grows and it gets 3.
        int slot = 0;
        while (slot < static_cast<int>(g_CacheModels.size()) && g_CacheModels[slot]) ++slot;
        if (slot == static_cast<int>(g_CacheModels.size())) {
            g_CacheModels.emplace_back();
            GrowRecord(slot + 1);
        }
        found = g_CachePaths.emplace(path, CCacheEntry{slot, 0}).first;
    }
    const int slot = found->second.slot;
    // A model that failed to load still occupies its slot, so a bad file is not read again on each
    // acquire, until the slot is freed.
    if (!g_CacheModels[slot]) {
        // Clearing in the destructor also covers a model constructor that throws; the name would
        // otherwise stay set with nothing loading.
        struct CLoading {
            explicit CLoading(const std::string& file) { g_CacheLoading = file; }
            ~CLoading() { g_CacheLoading.clear(); }
        } loading(path);
        ++g_CacheReads;
        g_CacheModels[slot] = std::make_unique<CModel>(path);
        if (g_CacheModels[slot]->IsLoaded()) FillRecord(slot, path, *g_CacheModels[slot]);
    }
    // The model is shared: the pictures it could not load are told for every project that takes it.
    for (const CModel::CTextureFailure& failure : g_CacheModels[slot]->m_failedParts)
        g_LoadAccount.Add(CLoadFailure::kModelPart, failure.m_subject, TranslatedLoadReason(failure.m_reason));
    for (const CModel::CTextureFailure& failure : g_CacheModels[slot]->m_failedTextures)
        g_LoadAccount.Add(CLoadFailure::kModelTexture, failure.m_subject, TranslatedLoadReason(failure.m_reason));
    // Counts calls, not users: two acquires with a reference need two releases.
    if (addReference) ++found->second.refs;
    return slot;
}

int ReleaseCustomModel(const std::string& path, int freeAtZero) {
    if (path.empty()) return 0;
    const auto found = g_CachePaths.find(path);
    if (found == g_CachePaths.end()) return 0;
    const int remaining = std::max(0, found->second.refs - 1);
    // After this, pointers obtained from GetCachedModel for the slot dangle, and the slot number
    // may go to another path.
    if (remaining == 0 && freeAtZero != 0 && !g_CacheHold) {
        FreeSlot(found->second.slot);
        g_CachePaths.erase(found);
        return 0;
    }
    found->second.refs = remaining;
    return remaining;
}

void SetModelCacheHold(bool hold) {
    g_CacheHold = hold;
    if (hold) return;
    // Also frees entries that were acquired without a reference and never counted. The iterator
    // comes from erase, as the erased one is no longer valid.
    for (auto it = g_CachePaths.begin(); it != g_CachePaths.end();) {
        if (it->second.refs == 0) {
            FreeSlot(it->second.slot);
            it = g_CachePaths.erase(it);
        } else {
            ++it;
        }
    }
}

bool GetModelCacheHold() { return g_CacheHold; }

CModel* GetCachedModel(int slot) {
    return slot >= 0 && slot < static_cast<int>(g_CacheModels.size()) ? g_CacheModels[slot].get() : nullptr;
}

int GetCustomModelRefCount(const std::string& path) {
    const auto found = g_CachePaths.find(path);
    return found == g_CachePaths.end() ? -1 : found->second.refs;
}

int GetCustomModelCount() { return static_cast<int>(g_CachePaths.size()); }

const std::string& GetCustomModelLoading() {
    return g_CacheLoading;
}

int GetCustomModelReadCount() {
    return g_CacheReads;
}

bool IsAssimpVariation(const CModelType& type, int variation) {
    if (variation < 0 || variation >= type.GetVariationCount()) return false;
    const CModelVariation& v = type.m_variations[variation];
    // The test for an empty code has to come before its first character is read.
    return v.m_hasMaterialMap && !v.m_isAseMesh && !v.m_code.empty() && v.m_code[0] != '{';
}

CModel* GetVariationModel(CModelType& type, int variation, bool load) {
    // Here `load` has no effect: imported files are read by AcquireCustomModel alone.
    if (type.m_typeId == CModelType::kImportedModelType) {
        CModel* model = GetCachedModel(variation);
        return model && model->IsLoaded() ? model : nullptr;
    }
    if (!IsAssimpVariation(type, variation)) return nullptr;
    // The lookup creates a null entry even when only looking; a later call with `load` fills it. A
    // file that failed keeps its unloaded model and is not tried again.
    auto& entry = g_VariationModels[{type.m_typeId, variation}];
    if (!entry && load) entry = std::make_unique<CModel>(type.m_variations[variation].m_code);
    return entry && entry->IsLoaded() ? entry.get() : nullptr;
}

bool VariationKeepsDisplayList(CModelType& type, int variation) {
    const CModel* model = GetVariationModel(type, variation);
    return !model || model->KeepsDisplayList();
}

bool DrawModelVariation(CModelType& type, int variation, float sx, float sy, float sz,
                        const std::vector<GLuint>& textures, int listId) {
    CModel* model = GetVariationModel(type, variation);
    if (!model) return false;
    // Stages 0 and 1 draw without the model's textures; stage 1 binds just the first given
    // texture, for the whole model.
    const bool textured = listId != 0 && listId != 1;
    if (listId == 1 && !textures.empty()) glBindTexture(GL_TEXTURE_2D, textures[0]);
    const std::map<int, int>* map = nullptr;
    // For a catalogue type the index is known to be in range, since GetVariationModel gave a model
    // for it. Imported models draw without a material map.
    if (type.m_typeId != CModelType::kImportedModelType && type.m_variations[variation].m_hasMaterialMap)
        map = &type.m_variations[variation].m_materialMap;
    model->Draw(textured, sx, sy, sz, map, textured ? &textures : nullptr);
    return true;
}

// The paths go together with the models, since an entry left behind would point to a slot that no
// longer exists. The read count and the record's variations stay.
void ClearModelCache() {
    g_CachePaths.clear();
    g_CacheModels.clear();
    g_VariationModels.clear();
    g_CacheHold = false;
    if (CModelType* record = ImportedModelRecord()) record->m_cachedMaterialNames.clear();
}

void InstallModelTextureLoader() { g_ModelTextureLoader = LoadObjectModelTexture; }

namespace {
// The loader is in place as soon as the cache is linked in.
const bool g_LoaderInstalled = (InstallModelTextureLoader(), true);
}  // namespace
