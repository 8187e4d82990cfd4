// Texture-slot operations of objects and of the scene: side images, colours, crop and flags.
#include "engine/load_account.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"

// The spec goes into m_sideSpecs before any loading, so a customizable side remembers the wanted
// spec even when the load below fails. Text objects have no model type here, and nothing is
// remembered for them.
int C3DObject::SetSideImage(int slot, const std::string& spec, int clearOnFailure) {
    const CModelType* type = m_type != kTextType ? FindModelType(m_type) : nullptr;
    CTextureSlot* s = GetSlot(slot);
    if (!s) return 0;
    if (type && type->IsSideCustomizable(CModelType::kCurrentSet, slot, true, m_variation)) {
        if (slot >= static_cast<int>(m_sideSpecs.size())) m_sideSpecs.resize(slot + 1);
        m_sideSpecs[slot] = spec;
    }
    std::string wanted = spec;
    // An empty spec falls back on the slot's model texture. Only the local copy changes;
    // m_sideSpecs keeps the empty spec.
    if (wanted.empty() && !s->m_modelTextureName.empty()) wanted = s->m_modelTextureName;
    if (!wanted.empty() && wanted[0] == '*') {
        // A texture of the object's own model: only the model cache knows it.
        if (!g_ModelTextureLoader) return 0;
        const int width = g_ModelTextureLoader(*this, *s, wanted.substr(1));
        if (width < 0) return 0;
        s->m_spec = wanted;
        // Width 0 still counts as a picture for an imported model. For other types the kind
        // becomes none and the result is 0, though m_spec is already replaced.
        s->m_kind = (m_type == kImportedModelType || width > 0) ? CTextureSlot::kKindImage : CTextureSlot::kKindNone;
        return s->m_kind;
    }
    // LoadImageSpec fills m_failures, so the report has to follow it. The general entry is added
    // only when the load failed without naming a picture.
    const int loaded = s->LoadImageSpec(wanted, clearOnFailure);
    // Every part that did not load is named, also of a composed picture that shows its overlay alone.
    if (!s->ReportFailures(CLoadFailure::kPicture) && !loaded)
        g_LoadAccount.AddPicture(CLoadFailure::kPicture, wanted, EImageLoadFailure::kNone);
    return loaded;
}

int CPellanorView::SetSideImage(int slot, const std::string& spec, int clearOnFailure, int index) {
    C3DObject* object = Get3DO(index);
    return object ? object->SetSideImage(slot, spec, clearOnFailure) : 0;
}

int CPellanorView::ReloadSlotImage(int slot, int index) {
    C3DObject* object = Get3DO(index);
    CTextureSlot* s = object ? object->GetSlot(slot) : nullptr;
    if (!s) return 0;
    // A copy, because SetSideImage takes the spec by reference and replaces m_spec of this same
    // slot on its way.
    const std::string spec = s->m_spec;
    return object->SetSideImage(slot, spec, 0);
}

void CPellanorView::SetSlotColor(int slot, std::uint32_t color, int index) {
    CTextureSlot* s = GetTextureSlot(slot, index);
    if (s) s->SetColor(color, nullptr);
}

void CPellanorView::ClearSlotTexture(int slot, int index, int withFlags) {
    C3DObject* object = Get3DO(index);
    CTextureSlot* s = object ? object->GetSlot(slot) : nullptr;
    if (!s) return;
    // This has to run before Clear, which drops the texture tested here. The entry is emptied, not
    // erased, because m_sideSpecs is indexed by slot.
    if (object->m_type != kTextType && s->m_texture != 0) {
        const CModelType* type = FindModelType(object->m_type);
        if (type && type->IsSideCustomizable(CModelType::kCurrentSet, slot, true, object->m_variation) &&
            slot < static_cast<int>(object->m_sideSpecs.size()))
            object->m_sideSpecs[slot].clear();
    }
    s->Clear(withFlags);
}

CTextureSlot* CPellanorView::SetSlotCrop(int slot, int index, int left, int top, int right, int bottom) {
    CTextureSlot* s = GetTextureSlot(slot, index);
    if (s) {
        // The crop is only recorded; the picture shown changes at the next Upload that applies it.
        s->m_flags |= CTextureSlot::kFlagCrop;
        s->m_cropRect = RECT{left, top, right, bottom};
    }
    return s;
}

// Returns the earlier flags without the two flip bits, or 0 without a slot. With flags 0x13,
// setting 0x4 returns 0x3 and leaves 0x15: the old rotation 0x2 gives way, crop and mirror stay.
int CPellanorView::ChangeSlotFlags(int slot, int index, int bits, int set) {
    CTextureSlot* s = GetTextureSlot(slot, index);
    if (!s) return 0;
    const int previous = s->m_flags & ~(CTextureSlot::kFlagMirrorX | CTextureSlot::kFlagFlipY);
    if (!set) {
        s->m_flags &= ~bits;
        return previous;
    }
    constexpr int kRotations =
        CTextureSlot::kFlagRotate90Cw | CTextureSlot::kFlagRotate90Ccw | CTextureSlot::kFlagRotate180;
    constexpr int kFlips = CTextureSlot::kFlagMirrorX | CTextureSlot::kFlagFlipY;
    if (bits & kRotations) s->m_flags &= ~kRotations;
    // A new flip replaces the old one, so both are on together only when `bits` holds both (0x30).
    if (bits & kFlips) s->m_flags &= ~kFlips;
    s->m_flags |= bits;
    return previous;
}

void CPellanorView::ResetSlotCrop(int slot, int index) {
    CTextureSlot* s = GetTextureSlot(slot, index);
    if (s) {
        // Rotation and flips go too, not just the crop bit.
        s->m_flags = 0;
        s->m_cropRect = RECT{0, 0, 0, 0};
    }
}

void CPellanorView::SetSlotCropRect(int slot, int index, int left, int top, int right, int bottom) {
    CTextureSlot* s = GetTextureSlot(slot, index);
    // Unlike SetSlotCrop, this leaves kFlagCrop as it is.
    if (s) s->m_cropRect = RECT{left, top, right, bottom};
}

void CPellanorView::SetSlotFlags(int slot, int index, int flags) {
    CTextureSlot* s = GetTextureSlot(slot, index);
    if (s) s->m_flags = flags;
}

int CPellanorView::ReplaceSlotImageFile(int slot, const std::string& file, int reload, int index) {
    const std::string spec = GetSlotSpec(slot, index);
    const std::size_t semicolon = spec.find(';');
    // Everything from the first semicolon on is kept: "a.png;2;0,0,64,64" with the file "b.png"
    // becomes "b.png;2;0,0,64,64".
    const std::string tail = semicolon == std::string::npos ? std::string() : spec.substr(semicolon);
    return SetSideImage(slot, file + tail, reload, index);
}
