/*
 * Owns the scene's objects and derives from them the extents, floor level and camera distances
 * that rendering uses. Accessors look objects up through Get3DO, where an index out of range means
 * the current object. GetObjectSize supplies the real size, RealSizeRatio relates it to the
 * catalogue's reference, and the factor methods supply the extents. UpdateObjectFloorOffset stores
 * its result in the object, and GetFloorDepth reads it, so it has to run again after a change of
 * size, scale or tilt. AddObject and DeleteObject refresh the camera distances themselves.
 */
#include "engine/pellanor_view.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_globals.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "imaging/dib.h"
#include "imaging/mask8.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Brings an angle into -180 .. 180, takes its absolute value and mirrors it into 0 .. 90.
double FoldAngle(double degrees) {
    // fmod keeps the sign, so 270 stays 270 and becomes -90 below, while -200 becomes 160.
    double a = std::fmod(degrees, 360.0);
    if (a > 180.0)
        a -= 360.0;
    else if (a < -180.0)
        a += 360.0;
    a = std::fabs(a);
    // A box reaches equally far at 135 and at 45 degrees, so the two may share one value.
    if (a > 90.0) a = 180.0 - a;
    return a;
}

}  // namespace

CPellanorView::CPellanorView()
    : m_shadowGradient(std::make_unique<CDib>()),
      m_reflectionGradient(std::make_unique<CDib>()),
      m_shadowImage(std::make_unique<CMask8>()),
      m_shadowImage2(std::make_unique<CMask8>()) {
    m_sceneView = 1;
    for (int light = 0; light < kLightCount; ++light) RecomputeLightPosition(light);
    RecomputeShadowLight();
}

CPellanorView::~CPellanorView() {
    // Objects still in the list are destroyed too, so that their textures and lists do not outlive
    // the context that holds them.
    if (m_context) MakeCurrent();
    // Runs even without a context, since the objects are owned here and need deleting either way.
    DeleteAllObjects();
    if (m_context) {
        for (GLuint* texture : {&m_shadowGradientTexture, &m_reflectionGradientTexture, &m_shadowTexture}) {
            if (*texture != 0) glDeleteTextures(1, texture);
            *texture = 0;
        }
    }
    m_memoryDC.reset();
}

// ---- objects -------------------------------------------------------------------------------------

C3DObject* CPellanorView::Get3DO(int index) const {
    const int count = GetObjectCount();
    // The fallback makes -1 a shorthand for the current object. With three objects and object 1
    // current, index 7 also yields object 1, so callers that must not touch the wrong object check
    // the range themselves.
    if (index >= 0 && index < count) return m_objects[index];
    if (m_currentObject >= 0 && m_currentObject < count) return m_objects[m_currentObject];
    return nullptr;
}

int CPellanorView::AddObject(int type, int index) {
    auto* object = new C3DObject();
    const bool duplicate = type == kDuplicateType;
    C3DObject* source = nullptr;
    if (duplicate) {
        source = Get3DO(index < 0 ? m_currentObject : index);
        if (source) {
            object->m_transform = source->m_transform;
            // The path has to be set before SetModel, which takes the cache reference on
            // m_customModelPath for an imported model. An empty path returns at once and changes
            // nothing.
            object->SetCustomModelFile(source->m_customModelPath);
            object->SetModel(source->m_type, source->m_variation);
            object->m_scaleX = source->m_scaleX, object->m_scaleY = source->m_scaleY;
            object->m_scaleZ = source->m_scaleZ;
            object->m_sizeFactorX = source->m_sizeFactorX, object->m_sizeFactorY = source->m_sizeFactorY;
            object->m_sizeFactorZ = source->m_sizeFactorZ;
            object->m_sizePreset = source->m_sizePreset;
            object->m_ownSize = source->m_ownSize;
            object->m_params = source->m_params;
            object->m_floorOffset = source->m_floorOffset;
            object->m_shine = source->m_shine;
            object->m_shineAmount = source->m_shineAmount;
            object->SetColor(source->m_color);
            object->m_name = source->m_name;
        }
    } else {
        // Only the type is stored here; SetModel is not called. The last object serves merely as
        // the starting point for the position.
        object->m_type = type;
        source = m_objects.empty() ? nullptr : m_objects.back();
    }

    if (source) {
        double x = 0.0, y = 0.0, z = 0.0;
        source->m_transform.GetPosition(x, y, z);
        // The new object keeps x and y and moves along z so that it does not coincide with its
        // source. A text at 1.0 puts the next text at 1.4; other pairs step from 6.5 to the cap of
        // 7.0. At the cap, further objects share one position.
        if (object->m_type == kTextType && source->m_type == kTextType)
            z = std::min(z + 0.4, 2.0);
        else
            z = std::min(z + 0.7, 7.0);
        object->m_transform.SetPosition(x, y, z);
    }

    // The steps below address the object by its index, so it must be in the list first.
    m_objects.push_back(object);
    const int newIndex = GetObjectCount() - 1;

    if (duplicate && source) {
        // The shared image cache is emptied before the slots are copied and again afterwards, so
        // the last image copied does not stay in memory.
        g_ImageCacheName.assign(1, '?');
        g_ImageCacheDib.Destroy();
        for (int i = 0; i < static_cast<int>(source->m_slots.size()); ++i) {
            const CTextureSlot* from = source->GetSlot(i);
            CTextureSlot* to = object->GetSlot(i);
            if (to) {
                to->m_cropRect = from ? from->m_cropRect : RECT{0, 0, 0, 0};
                to->m_flags = from ? from->m_flags : 0;
            }
            // The slot is set up from the source's spec; the source's texture name is not handed
            // over. A slot the source lacks passes an empty spec.
            SetSideImage(i, from ? from->m_spec : std::string(), 1, newIndex);
        }
        g_ImageCacheName.clear();
        g_ImageCacheDib.Destroy();
        if (object->m_type == kTextType) {
            std::vector<CTextureSlot*> textures;
            // These pointers lead into the source's own list, so that list must not change before
            // SetRtfText returns.
            for (CTextureSlot& slot : source->m_inlineTextures) textures.push_back(&slot);
            object->SetRtfText(source->m_text, &textures, 0);
        }
    } else if (!duplicate) {
        // Only a new object starts at preset 0. A duplicate has already taken over its source's
        // preset and own size.
        SetObjectSizePreset(0, newIndex);
    }
    UpdateAutoCameraDistances();
    return newIndex;
}

void CPellanorView::DeleteObject(int index) {
    // Get3DO is avoided here because its fallback would delete the current object for a bad index.
    if (index < 0 || index >= GetObjectCount()) return;
    delete m_objects[index];
    // Later objects move down by one: after deleting 1 out of 0 to 3, the old 2 and 3 answer to 1
    // and 2.
    m_objects.erase(m_objects.begin() + index);
    UpdateAutoCameraDistances();
}

void CPellanorView::DeleteAllObjects() {
    // Unlike DeleteObject, this leaves the camera distances as they are.
    for (C3DObject* object : m_objects) delete object;
    m_objects.clear();
}

int CPellanorView::GetObjectType(int index) const {
    const C3DObject* object = Get3DO(index);
    return object ? object->m_type : -1;
}

int CPellanorView::GetObjectVariation(int index) const {
    const C3DObject* object = Get3DO(index);
    return object ? object->m_variation : -1;
}

float CPellanorView::GetObjectScaleX(int index) const {
    const C3DObject* object = Get3DO(index);
    return object ? object->m_scaleX : 0.0f;
}

float CPellanorView::GetObjectScaleY(int index) const {
    const C3DObject* object = Get3DO(index);
    return object ? object->m_scaleY : 0.0f;
}

float CPellanorView::GetObjectScaleZ(int index) const {
    const C3DObject* object = Get3DO(index);
    return object ? object->m_scaleZ : 0.0f;
}

CTransform3D* CPellanorView::GetObjectTransform(int index) const {
    C3DObject* object = Get3DO(index);
    // Writing through this pointer refreshes nothing derived. After a change to m_rotX or m_rotZ,
    // UpdateObjectFloorOffset must run before the floor level is right again.
    return object ? &object->m_transform : nullptr;
}

CModelSize CPellanorView::GetObjectSize(int index) const {
    const C3DObject* object = Get3DO(index);
    if (!object) return CModelSize();
    // A negative preset selects the object's own size, and so does a preset number beyond the
    // variation's list.
    if (object->m_sizePreset >= 0) {
        const CModelType* type = FindModelType(object->m_type, object->m_variation);
        if (type && object->m_variation >= 0) {
            const auto& presets = type->m_variations[object->m_variation].m_sizePresets;
            if (object->m_sizePreset < static_cast<int>(presets.size())) return presets[object->m_sizePreset];
        }
    }
    return object->m_ownSize;
}

namespace {

// Real size of the object's current size relative to the reference; 1 when real sizes are off or the
// reference is missing.
double RealSizeRatio(const CPellanorView& view, int index) {
    if (!view.m_useRealSizes) return 1.0;
    const double reference = GetReferenceRealSize();
    if (reference <= 0.0) return 1.0;
    // A real size of 150 against a reference of 300 gives 0.5.
    return view.GetObjectSize(index).m_realSize / reference;
}

}  // namespace

float CPellanorView::GetObjectFactorX(int index) const {
    const C3DObject* object = Get3DO(index);
    if (!object) return 0.0f;
    // A text's factor scales its measured width: width 3 at factor 0.5 gives 1.5. The object's
    // m_scaleX is not included; callers multiply by it where they need it.
    return object->m_type == kTextType ? object->m_textWidth * object->m_sizeFactorX : object->m_sizeFactorX;
}

float CPellanorView::GetObjectFactorY(int index) const {
    const C3DObject* object = Get3DO(index);
    if (!object) return 0.0f;
    return object->m_type == kTextType ? object->m_textHeight * object->m_sizeFactorY : object->m_sizeFactorY;
}

float CPellanorView::GetObjectFactorZ(int index) const {
    const C3DObject* object = Get3DO(index);
    if (!object) return 0.0f;
    // For type 5 the Z factor is relative to X: 0.2 with an X factor of 2 gives 0.4.
    return object->m_type == 5 ? object->m_sizeFactorZ * object->m_sizeFactorX : object->m_sizeFactorZ;
}

float CPellanorView::GetObjectRealFactorY(int index) const {
    if (!Get3DO(index)) return 0.0f;
    return static_cast<float>(GetObjectFactorY(index) * RealSizeRatio(*this, index));
}

void CPellanorView::UpdateObjectFloorOffset(int index) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    const double ratio = RealSizeRatio(*this, index);
    const double w = static_cast<double>(GetObjectFactorX(index)) * ratio * object->m_scaleX;
    const double h = static_cast<double>(GetObjectRealFactorY(index)) * object->m_scaleY;
    const double d = static_cast<double>(GetObjectFactorZ(index)) * ratio * object->m_scaleZ;
    const double a = FoldAngle(object->m_transform.m_rotZ);
    // The extents count from the box's centre, and -r1 is its vertical reach after the Z rotation.
    // That rotation comes first because drawing applies Z to the object before X; rotation about
    // the vertical Y axis cannot change the reach.
    const double r1 = -std::sqrt(w * w + h * h) * std::sin(a * kPi / 180.0 + std::atan2(h, w));
    const double b = FoldAngle(object->m_transform.m_rotX);
    const double r2 = -std::sqrt(r1 * r1 + d * d) * std::sin(b * kPi / 180.0 + std::atan2(-r1, d));
    // Upright, r2 is -h and the offset is 0. With w 3, h 1, d 1 and a Z rotation of 90, r1 and r2
    // are -3 and the offset is -2, so h minus the offset gives the true reach of 3.
    object->m_floorOffset = static_cast<float>(h + r2);
}

float CPellanorView::GetFloorDepth() const {
    float level = 0.0f;
    for (int i = 0; i < GetObjectCount(); ++i) {
        const C3DObject* object = m_objects[i];
        // The object reaching furthest down sets the floor. Reaches of 1 and 3 give 3, and an
        // empty scene gives 0.
        level = std::max(level, GetObjectRealFactorY(i) * object->m_scaleY - object->m_floorOffset);
    }
    return level;
}

int CPellanorView::FindSizePresetByName(const std::string& name, int index) const {
    const C3DObject* object = Get3DO(index);
    if (name.empty() || !object) return 0;
    const CModelType* type = FindModelType(object->m_type, object->m_variation);
    if (!type || object->m_variation < 0) return 0;
    const auto& presets = type->m_variations[object->m_variation].m_sizePresets;
    for (int i = 0; i < static_cast<int>(presets.size()); ++i)
        if (presets[i].m_name == name) return i;
    // Not found looks the same as a match on the first preset.
    return 0;
}

int CPellanorView::GetSideCount(int index) const {
    const C3DObject* object = Get3DO(index);
    if (!object) return 0;
    if (object->m_type == kTextType) return static_cast<int>(object->m_inlineTextures.size());
    const CModelType* type = FindModelType(object->m_type);
    return type ? type->GetSideCount(object->m_variation) : 0;
}

int CPellanorView::GetSideSlotId(int side, int index) const {
    const C3DObject* object = Get3DO(index);
    if (!object) return -1;
    if (object->m_type == kTextType) {
        if (side < 0 || side >= static_cast<int>(object->m_inlineTextures.size())) return -1;
        return object->m_inlineTextures[side].m_slotId;
    }
    // Matches the slots appended for a model's textures: side 3 is slot 23. The side is not
    // checked against the model's texture count.
    if (object->m_type == kImportedModelType) return side + 20;
    const CModelType* type = FindModelType(object->m_type);
    return type ? type->GetSideSlotId(object->m_variation, side) : -1;
}

// ---- texture-slot accessors ------------------------------------------------------------------------

CTextureSlot* CPellanorView::GetTextureSlot(int slot, int index) const {
    C3DObject* object = Get3DO(index);
    // SetModel and SetCustomModelFile can resize the slot list, so do not keep the pointer across
    // them.
    return object ? object->GetSlot(slot) : nullptr;
}

int CPellanorView::GetSlotKind(int slot, int index) const {
    const CTextureSlot* s = GetTextureSlot(slot, index);
    return s ? s->m_kind : 0;
}

int CPellanorView::GetSlotFlags(int slot, int index) const {
    const CTextureSlot* s = GetTextureSlot(slot, index);
    return s ? s->m_flags : 0;
}

RECT CPellanorView::GetSlotCropRect(int slot, int index) const {
    const CTextureSlot* s = GetTextureSlot(slot, index);
    return s ? s->m_cropRect : RECT{0, 0, 0, 0};
}

std::string CPellanorView::GetSlotSpec(int slot, int index) const {
    const CTextureSlot* s = GetTextureSlot(slot, index);
    return s ? s->m_spec : std::string();
}

std::string CPellanorView::GetSlotFile(int slot, int index) const {
    const std::string spec = GetSlotSpec(slot, index);
    // Without a semicolon find returns npos and the whole spec is kept; "wood.jpg;1" gives
    // "wood.jpg".
    return spec.substr(0, spec.find(';'));
}

std::string CPellanorView::GetSlotGradientSpec(int slot, int index) const {
    const CTextureSlot* s = GetTextureSlot(slot, index);
    return s && s->m_kind == CTextureSlot::kKindGradient ? s->m_spec : std::string();
}

std::uint32_t CPellanorView::GetSlotSolidColor(int slot, int index) const {
    const CTextureSlot* s = GetTextureSlot(slot, index);
    // A result of 0 can also be a stored colour; GetSlotKind tells the cases apart.
    return s && s->m_kind == CTextureSlot::kKindSolidColor ? s->m_mainColor : 0;
}

std::uint32_t CPellanorView::GetSlotMainColor(int slot, int index) const {
    const CTextureSlot* s = GetTextureSlot(slot, index);
    return s ? s->m_mainColor : 0;
}

int CPellanorView::GetSlotImageWidth(int slot, int index) const {
    const CTextureSlot* s = GetTextureSlot(slot, index);
    return s ? s->m_width : 0;
}

int CPellanorView::GetSlotImageHeight(int slot, int index) const {
    const CTextureSlot* s = GetTextureSlot(slot, index);
    return s ? s->m_height : 0;
}

// ---- camera distance and scene extent -------------------------------------------------------------

double CPellanorView::GetSceneExtent(int excluded, int withOffsets) const {
    // Here -1 leaves out the current object, whereas kWholeScene is passed to leave out none.
    if (excluded == -1) excluded = m_currentObject;
    const double reference = withOffsets ? GetReferenceRealSize() : 0.0;
    double result = 0.0;
    for (int i = 0; i < GetObjectCount(); ++i) {
        if (i == excluded) continue;
        const C3DObject* object = m_objects[i];
        const double value = GetObjectSize(i).GetLargestSizeMm();
        double extent = value;
        if (object->m_type == kTextType) {
            // With value 100, text width 6 and scale 1, w is 300. At a reference of 300 and x
            // position 2, the offset adds another 300.
            double w = value * object->m_textWidth * 0.5 * object->m_scaleX;
            if (withOffsets) w += std::fabs(reference * object->m_transform.m_posX * 0.5);
            extent = std::max({value, w, value * object->m_textHeight * object->m_scaleY});
        }
        result = std::max(result, extent);
    }
    return result;
}

void CPellanorView::UpdateCameraDistance(int index) {
    const double reference = GetReferenceRealSize();
    // Without the catalogue's reference size there is nothing to measure against: keep the distances.
    if (reference <= 0.0) return;
    double horizontal = 0.0;
    double vertical = 0.0;
    // Below -1 means the whole scene; -1 itself reaches Get3DO and measures the current object.
    if (index < -1) {
        horizontal = GetSceneExtent(kWholeScene, 0);
        vertical = GetSceneExtent(kWholeScene, 1);
    } else if (Get3DO(index)) {
        horizontal = vertical = GetObjectSize(index).m_realSize;
    }
    // An extent equal to the reference puts the camera at -5, twice the reference at -10.
    m_camera.m_posZ = horizontal * -5.0 / reference;
    m_shadowCameraDistance = static_cast<float>(vertical * -5.0 / reference);
}

void CPellanorView::DivideCameraDistance(float factor) {
    // A factor of 2 moves the camera from -10 to -5. The shadow camera's distance stays, and the
    // next automatic update overwrites the result.
    if (factor != 0.0f) m_camera.m_posZ /= factor;
}

void CPellanorView::UpdateAutoCameraDistances() {
    if (m_useRealSizes && m_autoCameraDistance) UpdateCameraDistance(kWholeScene);
}

void CPellanorView::SetDisplayListsEnabled(int on) {
    if (on) {
        // Nothing is compiled yet; RenderPrimaryImage makes each list when it first draws that
        // stage.
        m_displayListsEnabled = 1;
        return;
    }
    m_displayListsEnabled = 0;
    // Drawing with lists off drops only the list of the stage being drawn. Deleting them all here
    // keeps an outdated one from being replayed once lists are enabled again.
    for (C3DObject* object : m_objects) object->DeleteDisplayLists();
}
