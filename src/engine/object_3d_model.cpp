// Binding of objects to catalogue models and imported model files.
#include <map>

#include "engine/model/imported_model.h"
#include "engine/model/model_cache.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "platform/message_sink.h"

namespace {

// The model file each object holds a cache reference on. An object takes one reference when it becomes
// an imported model and gives exactly that one back, however often it is re-bound, so that no object can
// release a reference another object holds.
std::map<const C3DObject*, std::string> g_HeldReferences;

void TrimSlots(C3DObject& object) {
    const std::size_t keep = C3DObject::kDefaultSlotCount;
    for (std::size_t i = keep; i < object.m_slots.size(); ++i) object.m_slots[i].Clear(1);
    object.m_slots.resize(keep);
    for (std::size_t i = 0; i < keep; ++i) object.m_slots[i].m_slotId = static_cast<int>(i);
    object.m_sideSpecs.resize(keep);
}

// Slot 20 + i borrows texture record i of the model; `byPath` names it after the record's path (imported
// files) rather than after its name (catalogue models).
void AppendModelSlots(C3DObject& object, const CModel& model, bool byPath) {
    for (std::size_t i = 0; i < model.m_textures.size(); ++i) {
        const CModelTexture& texture = model.m_textures[i];
        CTextureSlot slot;
        slot.m_slotId = static_cast<int>(C3DObject::kDefaultSlotCount + i);
        const std::string spec = "*" + (byPath ? texture.m_path : texture.m_name);
        slot.m_spec = spec;
        slot.m_defaultSpec = spec;
        slot.m_modelTextureName = spec;
        slot.m_texture = texture.m_texture;
        slot.m_width = texture.m_width;
        slot.m_height = texture.m_height;
        slot.m_wrapS = texture.m_wrapS;
        slot.m_wrapT = texture.m_wrapT;
        if (byPath) {
            slot.m_kind = CTextureSlot::kKindImage;
            slot.m_magFilter = texture.m_magFilter;
        } else {
            slot.m_kind = texture.m_width > 0 ? CTextureSlot::kKindImage : CTextureSlot::kKindNone;
            slot.m_minFilter = texture.m_minFilter;
        }
        object.m_slots.push_back(slot);
        object.m_sideSpecs.push_back(spec);
    }
}

}  // namespace

void C3DObject::ReleaseModelReference() {
    const auto held = g_HeldReferences.find(this);
    if (held == g_HeldReferences.end()) return;
    const std::string path = held->second;
    g_HeldReferences.erase(held);
    ReleaseCustomModel(path, 1);
}

void C3DObject::SetModel(int type, int variation) {
    m_unloadedModelPath.clear();
    m_unloadedModelDesign.clear();
    m_unloadedModelFolder.clear();
    if (m_type == kImportedModelType && type != kImportedModelType) {
        ReleaseModelReference();
        m_customModelPath.clear();
    }
    m_type = type;
    m_variation = variation;

    if (type == kImportedModelType) {
        const auto held = g_HeldReferences.find(this);
        const bool holds = held != g_HeldReferences.end() && held->second == m_customModelPath;
        if (!holds) ReleaseModelReference();
        const int sid = AcquireCustomModel(m_customModelPath, !holds);
        if (sid >= 0) g_HeldReferences[this] = m_customModelPath;
        if (sid != variation) ShowInternalError("Internale error: sid not correct!", MB_OK | MB_ICONERROR, "");
        return;
    }

    CModelType* record = FindModelType(type);
    if (!record || !IsAssimpVariation(*record, variation)) return;
    CModel* model = GetVariationModel(*record, variation);
    if (!model) {
        ShowInternalError("Internale error: model not loaded!", MB_OK | MB_ICONERROR, "");
        return;
    }
    const CModelVariation& v = record->m_variations[variation];
    if (v.m_materialMap.empty()) {
        TrimSlots(*this);
        AppendModelSlots(*this, *model, false);
        return;
    }
    for (const auto& [material, slotId] : v.m_materialMap) {
        if (slotId <= 10 || slotId >= static_cast<int>(m_slots.size())) continue;
        for (const CModelTexture& texture : model->m_textures) {
            bool uses = false;
            for (unsigned m : texture.m_materials) uses = uses || static_cast<int>(m) == material;
            if (!uses) continue;
            m_slots[slotId].m_wrapS = texture.m_wrapS;
            m_slots[slotId].m_wrapT = texture.m_wrapT;
            m_slots[slotId].m_minFilter = texture.m_minFilter;
            break;
        }
    }
}

int C3DObject::SetCustomModelFile(const std::string& path, std::string* error) {
    if (error) error->clear();
    if (path.empty()) return -1;
    const bool changed = path != m_customModelPath;
    const int slot = AcquireCustomModel(path, false);
    CModel* model = GetCachedModel(slot);
    if (!model || !model->IsLoaded()) {
        // The caller tells the user, with the reason, in one message.
        if (error)
            *error = model && !model->m_error.empty() ? model->m_error
                                                      : std::string("the model could not be read");
        // Nobody uses the file: forget it. The object keeps its model, path and reference.
        if (GetCustomModelRefCount(path) == 0) ReleaseCustomModel(path, 1);
        return -1;
    }
    const auto held = g_HeldReferences.find(this);
    if (held != g_HeldReferences.end()) {
        const std::string old = held->second;
        g_HeldReferences.erase(held);
        ReleaseCustomModel(old, old != path ? 1 : 0);
    }
    m_customModelPath = path;
    if (changed) {
        TrimSlots(*this);
        AppendModelSlots(*this, *model, true);
    }
    return slot;
}
