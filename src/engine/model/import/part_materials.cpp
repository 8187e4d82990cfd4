/*
 * Lets one mesh carry faces of several materials while its scene is handed on. ColourClasses
 * numbers the materials that may share a mesh; AttachPartMaterials packs the face runs of each
 * joined mesh into a carrier material appended behind the scene's own; TakePartMaterials finds the
 * carriers by their key, checks and unpacks them, and deletes them. The two sides share the key
 * and the layout of two 32-bit numbers per part, so they must change together. The index of the
 * first carrier is the border between the model's materials and the appended ones.
 */
#include "engine/model/import/part_materials.h"

#include <assimp/material.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// The key of the material that holds a mesh's parts: (first face, material) pairs of 32-bit numbers.
constexpr const char* kPartsKey = "$lvx.parts";

// What the drawing reads of a material besides its diffuse and ambient colours and its textures.
constexpr const char* kDrawnKeys[] = {"$mat.opacity",   "$mat.gltf.alphaMode", "$mat.metallicFactor",
                                      "$mat.roughnessFactor", "$clr.specular", "$clr.emissive",
                                      "$mat.shininess", "$mat.shinpercent",    "$mat.wireframe",
                                      "$mat.twosided"};

constexpr std::size_t kDrawnKeyCount = sizeof kDrawnKeys / sizeof kDrawnKeys[0];

// The lengths must be equal before the bytes are compared, so a key that merely begins with the
// other one is no match.
bool IsKey(const aiMaterialProperty& property, const char* key, std::size_t length) {
    return property.mKey.length == length && std::memcmp(property.mKey.data, key, length) == 0;
}

// Looks at semantic 0 and index 0, the slot AttachPartMaterials writes to. The result still
// belongs to the material and dies with it.
const aiMaterialProperty* Find(const aiMaterial& material, const char* key) {
    const std::size_t length = std::strlen(key);
    for (unsigned p = 0; p < material.mNumProperties; ++p) {
        const aiMaterialProperty* property = material.mProperties[p];
        if (property && property->mSemantic == 0 && property->mIndex == 0 && IsKey(*property, key, length))
            return property;
    }
    return nullptr;
}

}  // namespace

std::vector<unsigned> ColourClasses(const aiScene& scene) {
    // Null materials and those set apart below keep this value.
    std::vector<unsigned> classes(scene.mNumMaterials, kNoColourClass);
    std::unordered_map<std::string, unsigned> known;
    std::string key;
    std::size_t drawnLengths[kDrawnKeyCount];
    for (std::size_t k = 0; k < kDrawnKeyCount; ++k) drawnLengths[k] = std::strlen(kDrawnKeys[k]);
    const std::size_t partsLength = std::strlen(kPartsKey), textureLength = std::strlen(_AI_MATKEY_TEXTURE_BASE);
    for (unsigned m = 0; m < scene.mNumMaterials && scene.mMaterials; ++m) {
        const aiMaterial* material = scene.mMaterials[m];
        if (!material) continue;
        // One walk over the properties: the first of each drawn key (of semantic and index 0), and
        // whether the material has a diffuse or emissive texture or holds parts.
        const aiMaterialProperty* drawn[kDrawnKeyCount] = {};
        bool apart = false;
        for (unsigned p = 0; p < material->mNumProperties && !apart; ++p) {
            const aiMaterialProperty* property = material->mProperties[p];
            if (!property) continue;
            if (IsKey(*property, _AI_MATKEY_TEXTURE_BASE, textureLength)) {
                // These are the two texture types CModel::processNode loads; a texture of another
                // type does not set the material apart.
                apart = property->mSemantic == aiTextureType_DIFFUSE || property->mSemantic == aiTextureType_EMISSIVE;
                continue;
            }
            if (property->mSemantic != 0 || property->mIndex != 0) continue;
            if (IsKey(*property, kPartsKey, partsLength)) apart = true;
            for (std::size_t k = 0; k < kDrawnKeyCount; ++k)
                if (!drawn[k] && IsKey(*property, kDrawnKeys[k], drawnLengths[k])) drawn[k] = property;
        }
        if (apart) continue;
        key.clear();
        // The key holds one field per drawn property: '-' when absent, else '+', type, length and
        // bytes. The length keeps neighbouring fields from running into each other. A material
        // with nothing but a 4-byte opacity gives 1 + 1 + 4 + 4 bytes and then nine '-'. An absent
        // property and one that spells out a default value give different classes.
        for (const aiMaterialProperty* property : drawn) {
            if (!property) {
                key += '-';
                continue;
            }
            key += '+';
            key += static_cast<char>(property->mType);
            key.append(reinterpret_cast<const char*>(&property->mDataLength), sizeof property->mDataLength);
            if (property->mData) key.append(property->mData, property->mDataLength);
        }
        // The size is taken before the insertion, so new keys are numbered 0, 1, 2 and so on; for
        // a known key emplace changes nothing and the stored number is used.
        classes[m] = known.emplace(key, static_cast<unsigned>(known.size())).first->second;
    }
    return classes;
}

void AttachPartMaterials(aiScene& scene, const CMeshParts& parts) {
    std::vector<aiMaterial*> added;
    for (std::size_t m = 0; m < parts.size() && m < scene.mNumMeshes; ++m) {
        // A mesh of one material needs no carrier, and TakePartMaterials refuses a carrier of
        // fewer than two parts.
        if (parts[m].size() < 2) continue;
        std::vector<std::uint32_t> pairs;
        pairs.reserve(parts[m].size() * 2);
        for (const CPartMaterial& part : parts[m]) pairs.push_back(part.m_firstFace), pairs.push_back(part.m_material);
        auto* material = new aiMaterial;
        // The bytes are copied into the property, so `pairs` may go at the end of this round.
        material->AddBinaryProperty(pairs.data(), static_cast<unsigned>(pairs.size() * sizeof pairs[0]), kPartsKey,
                                    0, 0, aiPTI_Buffer);
        // The scene's count is still the old one here, so this is the place the carrier gets
        // below: with 3 materials, the first two joined meshes take 3 and 4.
        scene.mMeshes[m]->mMaterialIndex = scene.mNumMaterials + static_cast<unsigned>(added.size());
        added.push_back(material);
    }
    if (added.empty()) return;
    auto** materials = new aiMaterial*[scene.mNumMaterials + added.size()];
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) materials[m] = scene.mMaterials[m];
    for (std::size_t m = 0; m < added.size(); ++m) materials[scene.mNumMaterials + m] = added[m];
    // This frees the pointer array alone; the materials themselves live on in the new one.
    delete[] scene.mMaterials;
    scene.mMaterials = materials;
    scene.mNumMaterials += static_cast<unsigned>(added.size());
}

bool TakePartMaterials(aiScene& scene, CMeshParts& parts) {
    parts.clear();
    if (!scene.mMaterials) return true;
    // The model's own materials come first, the parts' after them.
    unsigned own = scene.mNumMaterials;
    for (unsigned m = 0; m < scene.mNumMaterials; ++m)
        if (scene.mMaterials[m] && Find(*scene.mMaterials[m], kPartsKey)) {
            own = m;
            break;
        }
    if (own == scene.mNumMaterials) return true;
    // Carriers must fill the whole tail, because the cut at `own` would otherwise lose a material
    // of the model.
    for (unsigned m = own; m < scene.mNumMaterials; ++m)
        if (!scene.mMaterials[m] || !Find(*scene.mMaterials[m], kPartsKey)) return false;
    // One flag per carrier, as each may serve a single mesh: with `own` 3, material 4 is flag 1.
    std::vector<char> taken(scene.mNumMaterials - own, 0);
    for (unsigned i = 0; i < scene.mNumMeshes && scene.mMeshes; ++i) {
        aiMesh* mesh = scene.mMeshes[i];
        if (!mesh || mesh->mMaterialIndex < own) continue;
        if (mesh->mMaterialIndex >= scene.mNumMaterials || taken[mesh->mMaterialIndex - own]) return false;
        taken[mesh->mMaterialIndex - own] = 1;
        const aiMaterialProperty* property = Find(*scene.mMaterials[mesh->mMaterialIndex], kPartsKey);
        // A part takes 8 bytes: 24 bytes are three parts, 20 are refused for the remainder, and 8
        // are refused as a single part.
        const std::size_t count = property->mDataLength / 8;
        if (!property->mData || property->mDataLength % 8 != 0 || count < 2) return false;
        if (parts.size() < scene.mNumMeshes) parts.resize(scene.mNumMeshes);
        std::vector<CPartMaterial>& mine = parts[i];
        mine.resize(count);
        for (std::size_t p = 0; p < count; ++p) {
            std::uint32_t pair[2];
            // The property's bytes need not be aligned for 32-bit reads, hence the copy.
            std::memcpy(pair, property->mData + p * 8, sizeof pair);
            // The first part, and no other, starts at face 0, and the starts rise strictly. In a
            // mesh of 10 faces, 0, 4, 7 pass; 0, 4, 4 fail on order and 0, 10 on range. The
            // material must lie below `own`, so no part can name a carrier.
            if (pair[1] >= own || pair[0] >= mesh->mNumFaces || (p == 0) != (pair[0] == 0) ||
                (p > 0 && pair[0] <= mine[p - 1].m_firstFace))
                return parts.clear(), false;
            mine[p] = {pair[0], pair[1]};
        }
        mesh->mMaterialIndex = mine[0].m_material;
    }
    // A scene read from a dump may share equal materials.
    std::vector<aiMaterial*> carriers(scene.mMaterials + own, scene.mMaterials + scene.mNumMaterials);
    // Sorting brings equal pointers together for unique; a carrier listed twice would otherwise be
    // deleted twice.
    std::sort(carriers.begin(), carriers.end());
    carriers.erase(std::unique(carriers.begin(), carriers.end()), carriers.end());
    for (aiMaterial* carrier : carriers) delete carrier;
    // The array keeps its length, but the entries behind the new count are dangling and must not
    // be read.
    scene.mNumMaterials = own;
    return true;
}
