// Object setters and accessors: sizes, model, parameters, colour, text, transform and scale. They
// store values and keep the automatic camera distances up to date.
#include <algorithm>

#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"

namespace {

// Size value that corresponds to a factor of 1, so that size = factor x reference. Unit 0 works in
// hundredths, unit 1 in the unit of the real size, and any other unit divides by 25.4, millimetres
// to inches. With a real size of 254 the references are 100, 254 and about 10. A real size of 0
// gives 0 for every unit but 0, so callers must test before dividing.
double UnitReference(int unit, double realSize) {
    return unit == 0 ? 100.0 : unit == 1 ? realSize : realSize / 25.4f;
}

}  // namespace

// A negative preset switches to the object's own size, any other takes over that preset's factors
// and parameter values.
void CPellanorView::SetObjectSizePreset(int preset, int index) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    // Must run before m_sizePreset changes: GetObjectSize still answers with the size in force, so
    // the custom size starts from what is drawn now and the factors and parameters can stay as
    // they are.
    if (preset < 0) object->m_ownSize = GetObjectSize(index);
    object->m_sizePreset = preset;
    if (preset >= 0) {
        CModelSize size = GetObjectSize(index);
        SetObjectSizeFactors(size.m_factorX, size.m_factorY, size.m_factorZ, index);
        object->m_params = size.m_params;
    }
    UpdateAutoCameraDistances();
}

// Sets only the factors the object is drawn with, not its stored own size. The camera distances
// are left to the caller, which updates them once its other changes are made.
void CPellanorView::SetObjectSizeFactors(float x, float y, float z, int index) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    object->m_sizeFactorX = x, object->m_sizeFactorY = y, object->m_sizeFactorZ = z;
}

// Stores the own size even while a preset is in force; the drawn factors follow only when the
// preset is negative.
void CPellanorView::SetCustomSize(float x, float y, float z, int unit, float realSize, int index) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    CModelSize& size = object->m_ownSize;
    size.m_unit = unit;
    size.m_sizeX = x, size.m_sizeY = y, size.m_sizeZ = z;
    double reference = 0.0;
    if (realSize > 0.0f) {
        size.m_realSize = realSize;
        reference = UnitReference(unit, realSize);
    } else {
        // Without a real size the largest side supplies it and gets factor 1. For unit 2 and sides
        // 4, 2, 1 the real size becomes 101.6, the reference 4 and the factors 1, 0.5 and 0.25.
        const float m = std::max({x, y, z});
        size.m_realSize = unit == 2 ? m * 25.4f : m;
        reference = unit == 0 ? 100.0 : unit == 1 || unit == 2 ? m : m / 25.4f;
    }
    // With all sides 0 and no real size the reference can be 0; the previous factors then stay
    // instead of becoming infinite or NaN.
    if (reference != 0.0) {
        size.m_factorX = static_cast<float>(x / reference);
        size.m_factorY = static_cast<float>(y / reference);
        size.m_factorZ = static_cast<float>(z / reference);
    }
    if (object->m_sizePreset < 0) SetObjectSizeFactors(size.m_factorX, size.m_factorY, size.m_factorZ, index);
    UpdateAutoCameraDistances();
}

// Expresses the same size in another unit: factors and real size stay, only the three size values
// are recomputed. With real size 254 and factor 0.5 a side reads 50 in unit 0, 127 in unit 1 and
// about 5 in unit 2. The drawn shape does not change, so the camera distances need no update.
void CPellanorView::SetCustomSizeUnit(int unit, int index) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    CModelSize& size = object->m_ownSize;
    size.m_unit = unit;
    const double u = UnitReference(unit, size.m_realSize);
    size.m_sizeX = static_cast<float>(u * size.m_factorX);
    size.m_sizeY = static_cast<float>(u * size.m_factorY);
    size.m_sizeZ = static_cast<float>(u * size.m_factorZ);
}

namespace {

// Changes one side against the stored real size, which stays as it is, so the other two sides keep
// their factors. In unit 1 with real size 200, a value of 50 gives factor 0.25. The axis must be 0
// to 2, as it indexes the arrays unchecked.
void SetCustomAxis(CPellanorView& view, int axis, float value, int index) {
    C3DObject* object = view.Get3DO(index);
    if (!object) return;
    CModelSize& size = object->m_ownSize;
    const double u = UnitReference(size.m_unit, size.m_realSize);
    float* custom[3] = {&size.m_sizeX, &size.m_sizeY, &size.m_sizeZ};
    float* factor[3] = {&size.m_factorX, &size.m_factorY, &size.m_factorZ};
    *custom[axis] = value;
    // With a reference of 0 the new size value is stored but the factor keeps its old value.
    if (u != 0.0) *factor[axis] = static_cast<float>(value / u);
    if (object->m_sizePreset < 0) {
        float* drawn[3] = {&object->m_sizeFactorX, &object->m_sizeFactorY, &object->m_sizeFactorZ};
        *drawn[axis] = *factor[axis];
    }
}

}  // namespace

void CPellanorView::SetCustomSizeX(float value, int index) {
    SetCustomAxis(*this, 0, value, index);
    UpdateAutoCameraDistances();
}
void CPellanorView::SetCustomSizeY(float value, int index) {
    SetCustomAxis(*this, 1, value, index);
    UpdateAutoCameraDistances();
}
void CPellanorView::SetCustomSizeZ(float value, int index) {
    SetCustomAxis(*this, 2, value, index);
    UpdateAutoCameraDistances();
}

// This and the next three getters read the object's own size, even while a preset is in force, and
// give 0 when there is no object.
float CPellanorView::GetObjectCustomSizeRealMm(int index) const {
    const C3DObject* object = Get3DO(index);
    return object ? object->m_ownSize.m_realSize : 0.0f;
}
float CPellanorView::GetObjectCustomSizeX(int index) const {
    const C3DObject* object = Get3DO(index);
    return object ? object->m_ownSize.m_sizeX : 0.0f;
}
float CPellanorView::GetObjectCustomSizeY(int index) const {
    const C3DObject* object = Get3DO(index);
    return object ? object->m_ownSize.m_sizeY : 0.0f;
}
float CPellanorView::GetObjectCustomSizeZ(int index) const {
    const C3DObject* object = Get3DO(index);
    return object ? object->m_ownSize.m_sizeZ : 0.0f;
}

namespace {

// A custom size survives a change of variation only when the new variation's parameters are the same
// kind and name, position by position, and no more than the current one's: the size's parameter values
// keep their meaning.
bool ParamDefinitionsCompatible(int type, int fromVariation, int toVariation) {
    const CModelType* model = FindModelType(type);
    // An unknown type or a variation outside the list leaves nothing to compare and counts as
    // compatible, which keeps the custom size.
    if (!model) return true;
    const int count = model->GetVariationCount();
    if (fromVariation < 0 || fromVariation >= count || toVariation < 0 || toVariation >= count) return true;
    const auto& from = model->m_variations[fromVariation].m_paramDefs;
    const auto& to = model->m_variations[toVariation].m_paramDefs;
    // Fewer parameters are accepted, more are not: the custom size would have no values for the
    // added ones.
    if (to.size() > from.size()) return false;
    for (size_t i = 0; i < to.size(); ++i)
        if (to[i].m_kind != from[i].m_kind || to[i].m_name != from[i].m_name) return false;
    return true;
}

}  // namespace

void CPellanorView::SetObjectModel(int type, int variation, int index) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    if (type != kTextType && type < 1) type = 0;
    // Decided before SetModel, while the object still holds the old type and variation to compare
    // with.
    const bool keepCustom = object->m_sizePreset < 0 && type == object->m_type &&
                            ParamDefinitionsCompatible(type, object->m_variation, variation);
    // The size name is read from the old model and looked up again in the new one after SetModel,
    // since a preset index means something only within its own variation.
    const std::string name = keepCustom ? std::string() : GetObjectSize(index).m_name;
    object->SetModel(type, variation);
    if (!keepCustom) SetObjectSizePreset(FindSizePresetByName(name, index), index);
}

// Keeps the type, and raises a negative variation to 0. A custom size stays in force without the
// parameter comparison that SetObjectModel makes; a preset is carried over by name.
void CPellanorView::SetObjectVariation(int variation, int index) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    variation = std::max(variation, 0);
    const bool keepCustom = object->m_sizePreset < 0;
    const std::string name = keepCustom ? std::string() : GetObjectSize(index).m_name;
    object->SetModel(object->m_type, variation);
    if (!keepCustom) SetObjectSizePreset(FindSizePresetByName(name, index), index);
}

// Changes an existing parameter only; a number outside the list is ignored and never extends it.
void CPellanorView::SetObjectParam(int n, float value, int index) {
    C3DObject* object = Get3DO(index);
    if (object && n >= 0 && n < static_cast<int>(object->m_params.size())) object->m_params[n] = value;
}

// Replaces the whole list, so its length also sets which numbers SetObjectParam and GetObjectParam
// accept afterwards.
void CPellanorView::SetObjectParams(const std::vector<float>& params, int index) {
    if (C3DObject* object = Get3DO(index)) object->m_params = params;
}

float CPellanorView::GetObjectParam(int n, int index) const {
    const C3DObject* object = Get3DO(index);
    if (!object || n < 0 || n >= static_cast<int>(object->m_params.size())) return 0.0f;
    return object->m_params[n];
}

void CPellanorView::SetObjectColor(std::uint32_t color, int index) {
    if (C3DObject* object = Get3DO(index)) object->SetColor(color);
}

void CPellanorView::SetObjectText(const std::string& rtf, const std::vector<CTextureSlot*>* textures,
                                  int recheck, int index) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    object->SetRtfText(rtf, textures, recheck);
    UpdateAutoCameraDistances();
}

void CPellanorView::SetLineSpacing(float spacing, int index) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    object->m_lineSpacing = spacing;
    const int font = object->FindFontIndex(object->m_tallestFontId);
    if (font >= 0) {
        const float h = object->m_fonts[font].m_height;
        // Each line after the first adds a spaced line height, and half a height is added once: 3
        // lines of height 2 at spacing 1.5 give 2 x 2 x 1.5 + 1 = 7. For a single line the spacing
        // has no effect. When the tallest font is not found, the old height stays.
        object->m_textHeight = (object->m_lineCount - 1) * h * spacing + h * 0.5f;
    }
    UpdateAutoCameraDistances();
}

void CPellanorView::SetObjectTransform(const CTransform3D* transform, int index) {
    C3DObject* object = Get3DO(index);
    if (!object || !transform) return;
    object->m_transform = *transform;
    // Moving an object can change the extent of the scene, so the distances are recomputed from
    // all objects when both flags are on. Otherwise the shadow camera distance takes the camera's
    // own z position.
    if (m_useRealSizes && m_autoCameraDistance)
        UpdateCameraDistance(kWholeScene);
    else
        m_shadowCameraDistance = static_cast<float>(m_camera.m_posZ);
}

// The three scale setters store the value unclamped and update the camera distances even when no
// object was found.
void CPellanorView::SetObjectScaleX(float value, int index) {
    if (C3DObject* object = Get3DO(index)) object->m_scaleX = value;
    UpdateAutoCameraDistances();
}
void CPellanorView::SetObjectScaleY(float value, int index) {
    if (C3DObject* object = Get3DO(index)) object->m_scaleY = value;
    UpdateAutoCameraDistances();
}
void CPellanorView::SetObjectScaleZ(float value, int index) {
    if (C3DObject* object = Get3DO(index)) object->m_scaleZ = value;
    UpdateAutoCameraDistances();
}

// Returns -1 when there is no object, otherwise the object's own result; `error` may be null.
int CPellanorView::SetCustomModelFile(const std::string& path, int index, std::string* error) {
    C3DObject* object = Get3DO(index);
    if (!object && error) *error = "there is no such object";
    return object ? object->SetCustomModelFile(path, error) : -1;
}
