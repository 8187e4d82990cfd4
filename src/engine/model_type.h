// CModelType: one entry of the model catalogue (a shape family such as the box or the sphere, the text
// type or the imported-model type) with its variations, size presets, parameters, sides and texture
// sets. The scene looks types up through g_ModelTypes; LoadModelCatalogue (model_catalogue.h) fills it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/model_size.h"

class CDib;

// One model parameter of a variation.
struct CModelParam {
    static constexpr int kKindSize = 0;
    static constexpr int kKindOther = 1;
    static constexpr int kKindFloat = 2;
    static constexpr int kKindInt = 3;
    static constexpr int kKindCheck = 4;

    int m_kind = kKindOther;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    std::string m_name;
};

// One "swap" or "scale" step applied to an ASE mesh after loading.
struct CMeshTransform {
    // 1 swap, 2 scale.
    int m_kind = 0;
    // Swap: 1 x-y, 2 x-z, 3 y-z. Scale: unused.
    int m_swapMode = 0;
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    bool m_withNormals = false;
};

// One variation of a model type.
struct CModelVariation {
    // Name shown to the user ("name", default the entry name).
    std::string m_name;
    // What draws the variation: a shape code in braces, or the 3D file (an imported 3D file with the
    // definition's folder in front).
    std::string m_code;
    // The numbers written after the file name; values from -20010 on refer to object parameters.
    std::vector<float> m_params;
    std::vector<CModelSize> m_sizePresets;
    // The variation's own code ("code", default its name).
    std::string m_variationCode;
    std::vector<CModelParam> m_paramDefs;
    std::vector<float> m_paramDefaults;
    float m_fitMul[3] = {1.0f, 1.0f, 1.0f};
    // One flag per side: 0 when the variation does not have that side.
    std::vector<int> m_sideFlags;
    std::string m_templateImage;
    int m_icon = 0;
    // An imported 3D file ("archive|member" that is no ASE file): material number -> slot id.
    bool m_hasMaterialMap = false;
    std::map<int, int> m_materialMap;
    // An ASE mesh: what the mesh reader must load and how to prepare it (the mesh itself is loaded by
    // the mesh module through g_CatalogueMeshLoader).
    bool m_isAseMesh = false;
    std::string m_meshPath;
    int m_meshLoadFlags = 0;
    std::vector<CMeshTransform> m_meshTransforms;
    // Face-sort word (axis bit | order word), 0 = "none".
    int m_faceSortWord = 0;
    // The loaded mesh (owned by the mesh module), null when none.
    void* m_mesh = nullptr;
};

class CModelType {
public:
    static constexpr int kTextType = 9999;
    static constexpr int kImportedModelType = 10000;
    // Set index meaning "the current texture set".
    static constexpr int kCurrentSet = -9999;

    CModelType() = default;
    // Empties every field, then reads the definition (see Load).
    CModelType(const std::string& path, const std::string& key, int number);

    // Reads one definition file. False when it cannot be read, or the entry is incomplete; only ids 0
    // and 9999 were read past their name in the format's first form, every id is read in full here.
    bool Load(const std::string& path, const std::string& key, int number);

    int GetVariationCount() const { return static_cast<int>(m_variations.size()); }
    // Number of sides; for the imported-model entry the number of materials of cached model `cache`.
    int GetSideCount(int cache) const;
    // Slot id of side `side` (side + 20 for the imported-model entry), -1 when there is no such side.
    int GetSideSlotId(int cache, int side) const;
    // First side whose slot id equals `slotId`; -1 when none.
    int FindSideBySlot(int slotId, int cache) const;
    std::string GetSideName(int cache, int side) const;
    // The catalogue's raw texture name of a side in the current set ("<OBJECT_COLOR>", a file, ...).
    std::string GetSideTextureName(int side) const;
    // The texture spec of `side` in texture set `set` (kCurrentSet: the current one); "<CUSTOM>" for
    // the imported-model entry; empty when there is none.
    std::string GetSideTexture(int set, int side) const;
    // What a side shows in a texture set, given the data folder and the object's spec of that side.
    std::string ResolveSideTexture(int set, int side, const std::string& folder, const std::string& userSpec) const;
    // Whether a side takes a user image (`bySlot`: `sideOrSlot` is a slot id).
    bool IsSideCustomizable(int set, int sideOrSlot, bool bySlot, int variation) const;
    // Recommended picture size of a side for the variation's geometry.
    void GetRecommendedSideSize(int size, float width, float height, float depth, int sideOrSlot, bool isSlot,
                                int variation, int& outWidth, int& outHeight) const;

    // ---- identity ----
    int m_typeId = -1;
    int m_number = 0;
    std::string m_path;
    std::string m_key;
    std::string m_name;
    std::string m_code;
    std::uint32_t m_color = 0;
    float m_realSize = 0.0f;
    int m_templatesNumber = 0;
    std::string m_templatesFile = "templates.dat|templates.plp";
    int m_commonTemplates = 0;
    std::string m_licenseText;
    int m_complexReflection = 0;

    // ---- variations ----
    std::vector<CModelVariation> m_variations;
    std::vector<int> m_submodelOrder;

    // ---- sides ----
    // Slot id of each side, in side order, and the name of each side.
    std::vector<int> m_sideSlotIds;
    std::vector<std::string> m_sideNames;
    // Texture name of each side as the object drawing reads it (the current set's textures; the side
    // names when there is no set).
    std::vector<std::string> m_sideTextureNames;
    // The side whose texture name is "<OBJECT_GLASS>", -1 when none.
    int m_glassSlotId = -1;

    // ---- texture sets ----
    std::vector<std::string> m_textureSetNames;
    std::vector<int> m_textureSetModels;
    std::vector<std::uint32_t> m_textureSetColors;
    // Per set, per side: the texture spec.
    std::vector<std::vector<std::string>> m_textureSetTextures;
    int m_defaultTextureSet = 0;
    int m_currentTextureSet = 0;

    // ---- imported-model cache (id 10000): material names per cache slot ----
    std::vector<std::vector<std::string>> m_cachedMaterialNames;

    // Makes `set` the current texture set and refreshes m_sideTextureNames.
    void SelectTextureSet(int set);
    // The template preview strip of variation `variation` (its "templates_image" name), as
    // LoadTemplateImages (texture_slot.h) gives it.
    bool GetTemplateImageStrip(int variation, CDib& strip, int& cellSize, int& fallbackResource) const;
};

// The model catalogue: type id to catalogue entry.
extern std::map<int, CModelType*> g_ModelTypes;

// The entry of `typeId`; with variation >= 0 the variation must also exist. Null otherwise.
CModelType* FindModelType(int typeId, int variation = -1);
// First entry (in id order) whose code equals the lower-cased `code`.
CModelType* FindModelTypeByCode(const std::string& code);
// Real size in millimetres of size preset 0 of variation 0 of catalogue type 0: the reference that the
// camera distances and real sizes are measured against. 0 when the catalogue lacks it.
double GetReferenceRealSize();
// Every catalogue entry's current texture set becomes its default set.
void ResetModelTextureSets();

// Loads an ASE mesh of a catalogue variation (installed by the mesh module). Returns the mesh or null
// when it cannot be loaded; without a loader meshes are left for later and the entry stays usable.
using CatalogueMeshLoaderFn = void* (*)(CModelVariation& variation);
extern CatalogueMeshLoaderFn g_CatalogueMeshLoader;
