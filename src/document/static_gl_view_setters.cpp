// The editing setters of the preview control. Each follows one contract: an unchanged value does
// nothing; otherwise stop the worker, mark the project modified, update the title (interactive),
// apply, show the change (interactive) or mark the shadow stale, and record one undo state.
#include <cmath>

#include "document/static_gl_view.h"
#include "engine/object_3d.h"
#include "engine/text/rtf_reader.h"

namespace {

// 0 stays 0: never -0.
double Negate(double v) { return v == 0.0 ? 0.0 : -v; }

}  // namespace

// ---- camera and view ----

double CStaticGLView::GetCameraRotation(int axis) {
    // Reading the rotation also refreshes m_cameraCopy, which is why this getter isn't const. The
    // axis is passed on unchecked here, while the setter rejects anything outside 0 to 2.
    m_cameraCopy = m_scene.GetCameraTransform();
    return NormalizeAngle(m_cameraCopy.GetRotation(axis));
}

// Turns the camera to an absolute angle about one axis. The requested and the stored angle both go
// through NormalizeAngle before they are compared, so a difference in notation alone doesn't count
// as a change.
void CStaticGLView::SetCameraRotation(int axis, double degrees, int interactive) {
    if (axis < 0 || axis > 2) return;
    const double value = NormalizeAngle(degrees);
    if (NearlyEqual(value, NormalizeAngle(m_scene.GetCameraTransform().GetRotation(axis)))) return;
    BeginChange(interactive);
    // The whole transform is fetched, one axis is replaced and all of it is written back, so the
    // other axes keep their values and m_cameraCopy ends up equal to what the scene was given.
    m_cameraCopy = m_scene.GetCameraTransform();
    m_cameraCopy.SetRotation(axis, value);
    m_scene.SetCameraTransform(&m_cameraCopy);
    EndChange(interactive, false);
}

// Exact inverse of the formula in SetZoom; change both together, or the unchanged test there
// compares different scales.
float CStaticGLView::GetZoom() const { return 220.0f * m_scene.GetZoom() - 10.0f; }

void CStaticGLView::SetZoom(float zoom, int interactive) {
    // The negated test also catches NaN, which fails every comparison, so NaN and negative zooms
    // both become 0.
    if (!(zoom >= 0.0f)) zoom = 0.0f;
    if (NearlyEqual(zoom, GetZoom())) return;
    BeginChange(interactive);
    // Equals (zoom + 10) / 220. A zoom of 100 gives 110 / 110 * 0.5 = 0.5, which GetZoom turns
    // back into 220 * 0.5 - 10 = 100. A zoom of 0 still gives about 0.045, so the scene's factor
    // stays above zero.
    m_scene.SetZoom((zoom + 10.0f) / 110.0f * 0.5f);
    EndChange(interactive, false);
}

void CStaticGLView::SetPerspective(double value, int interactive) {
    if (NearlyEqual(value, m_scene.GetPerspective())) return;
    BeginChange(interactive);
    m_scene.SetPerspective(value);
    EndChange(interactive, false);
}

void CStaticGLView::SetProjectionMode(int mode, int interactive) {
    if (mode == m_scene.GetProjectionMode()) return;
    BeginChange(interactive);
    m_scene.SetProjectionMode(mode);
    EndChange(interactive, false);
}

void CStaticGLView::SetFocusBlur(float value, int interactive) {
    if (NearlyEqual(value, m_scene.GetFocusBlur())) return;
    BeginChange(interactive);
    m_scene.SetFocusBlur(value);
    EndChange(interactive, false);
}

void CStaticGLView::SetFocusShift(float value, int interactive) {
    if (value == 0.0f) value = 0.0f;  // -0 becomes 0
    if (NearlyEqual(value, m_scene.GetFocusShift())) return;
    BeginChange(interactive);
    m_scene.SetFocusShift(value);
    EndChange(interactive, false);
}

// Turns the scene by a relative amount, so there is no stored value to compare with and even 0
// degrees runs the full sequence.
void CStaticGLView::RotateSceneYaw(float degrees, int interactive) {
    // Must come before the loops: subtracting 360 from infinity leaves infinity, so the first loop
    // would never end. NaN would slip through both loops and reach the scene.
    if (!std::isfinite(degrees)) return;
    // Large values are reduced by fmod because a float near 1e10 has steps of 1024, so subtracting
    // 360 would round back to the same number and the loop would hang. For example, -3700 becomes
    // -100 here and 260 after the loops; exactly 360 stays 360.
    if (std::fabs(degrees) > 3600.0f) degrees = std::fmod(degrees, 360.0f);
    while (degrees > 360.0f) degrees -= 360.0f;
    while (degrees < 0.0f) degrees += 360.0f;
    BeginChange(interactive);
    m_scene.RotateSceneYaw(degrees);
    // The scene made the turn itself, so the local copy is fetched again in case the camera
    // transform changed with it.
    m_cameraCopy = m_scene.GetCameraTransform();
    EndChange(interactive, true);
}

// Works outside the BeginChange and EndChange pair, so it records no undo state itself. The
// previous value is returned so that a caller can put it back.
int CStaticGLView::SetDpi(int dpi, int render) {
    // The projection is read by the worker: never change it under a running render.
    StopForChange("Error (sc): rendering not stopped!");
    const int previous = m_scene.SetDpi(dpi);
    if (render == 1) RequestRender(0);
    return previous;
}

// ---- lights ----

namespace {
// There are two lights, 0 and 1. The setters test this first, and the short-circuit keeps a bad
// number from reaching the scene's getters.
bool ValidLight(int n) { return n >= 0 && n < 2; }
}  // namespace

void CStaticGLView::SetLightEnabled(int light, int on, int interactive) {
    if (!ValidLight(light) || on == m_scene.GetLightEnabled(light)) return;
    BeginChange(interactive);
    m_scene.SetLightEnabled(light, on);
    EndChange(interactive, false);
}

// The light parameters share one row per light: entries 0 and 1 are the angles chosen by which, 2
// is the distance and 3 the intensity. The light setters compare exactly, so even a tiny step
// counts as a change.
void CStaticGLView::SetLightAngle(int light, int which, float degrees, int interactive) {
    if (!ValidLight(light) || which < 0 || which > 1 || degrees == m_scene.GetLightParam(light, which)) return;
    BeginChange(interactive);
    m_scene.SetLightAngle(light, which, degrees);
    EndChange(interactive, false);
}

void CStaticGLView::SetLightDistance(int light, float distance, int interactive) {
    if (!ValidLight(light) || distance == m_scene.GetLightParam(light, 2)) return;
    BeginChange(interactive);
    m_scene.SetLightDistance(light, distance);
    EndChange(interactive, false);
}

void CStaticGLView::SetLightIntensity(int light, float intensity, int interactive) {
    if (!ValidLight(light) || intensity == m_scene.GetLightParam(light, 3)) return;
    BeginChange(interactive);
    // Written straight into the scene's array without a scene setter, so the ValidLight test above
    // is what keeps the index in range.
    m_scene.m_lightParams[light][3] = intensity;
    EndChange(interactive, false);
}

void CStaticGLView::SetLightsFixed(int fixed, int interactive) {
    if (fixed == m_scene.GetLightPlacement()) return;
    BeginChange(interactive);
    m_scene.SetLightPlacement(fixed);
    EndChange(interactive, false);
}

void CStaticGLView::SetGlobalLight(float level, int interactive) {
    if (level == m_scene.GetAmbientLevel()) return;
    BeginChange(interactive);
    m_scene.SetAmbientLevel(level);
    EndChange(interactive, false);
}

// ---- floor shadow and reflection ----

int CStaticGLView::SetShadowType(int type, int interactive) {
    // Type 0 means no shadow; any other type needs the shadow to be both on and of that type. With
    // the shadow off and a stored type of 2, asking for type 2 is therefore still a change.
    const bool unchanged = type != 0 ? (m_scene.GetShadowEnabled() && m_scene.GetShadowType() == type)
                                     : !m_scene.GetShadowEnabled();
    if (unchanged) return 0;
    BeginChange(interactive);
    m_scene.SetShadowEnabled(type != 0 ? 1 : 0);
    // Switching off leaves the stored type alone; only the enabled state changes.
    if (type != 0) m_scene.SetShadowType(type);
    // False is passed only when the shadow is switched off without interactive being 1, since a
    // shadow that is off needs no new calculation then.
    EndChange(interactive, interactive == 1 || type != 0);
    return 1;
}

// The shadow's angle, depth blur and intensity pass true to EndChange, because they alter the
// calculated shadow itself.
void CStaticGLView::SetShadowAngle(int n, float value, int interactive) {
    if (NearlyEqual(value, m_scene.GetShadowAngle(n))) return;
    BeginChange(interactive);
    m_scene.SetShadowAngle(n, value);
    EndChange(interactive, true);
}

void CStaticGLView::SetShadowDepthBlur(int n, float value, int interactive) {
    if (NearlyEqual(value, m_scene.GetShadowDepthBlur(n))) return;
    BeginChange(interactive);
    m_scene.SetShadowDepthBlur(n, value);
    EndChange(interactive, true);
}

void CStaticGLView::SetShadowIntensity(float value, int interactive) {
    if (NearlyEqual(value, m_scene.GetShadowIntensity())) return;
    BeginChange(interactive);
    m_scene.SetShadowIntensity(value);
    EndChange(interactive, true);
}

// Unlike the intensity, the opacity passes false: the calculated shadow isn't treated as outdated
// by it.
void CStaticGLView::SetShadowOpacity(float value, int interactive) {
    if (NearlyEqual(value, m_scene.GetShadowOpacity())) return;
    BeginChange(interactive);
    m_scene.SetShadowOpacity(value);
    EndChange(interactive, false);
}

void CStaticGLView::SetShadowBlur(float value, int interactive) {
    if (NearlyEqual(value, m_scene.GetShadowBlur())) return;
    BeginChange(interactive);
    // OpenGL calls act on the context current in the calling thread, and a context can be current
    // in only one thread at a time. It is therefore taken after BeginChange has stopped the worker
    // and before the scene setter runs.
    m_scene.MakeCurrent();
    m_scene.SetShadowBlur(value);
    EndChange(interactive, false);
}

// Returns 1 when the state was changed and 0 when it already had that value, as SetShadowType
// does.
int CStaticGLView::SetReflectionEnabled(int on, int interactive) {
    if (on == m_scene.GetReflectionEnabled()) return 0;
    BeginChange(interactive);
    m_scene.SetReflectionEnabled(on);
    EndChange(interactive, false);
    return 1;
}

void CStaticGLView::SetReflectionIntensity(float value, int interactive) {
    if (NearlyEqual(value, m_scene.GetReflectionIntensity())) return;
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.SetReflectionIntensity(value);
    EndChange(interactive, false);
}

void CStaticGLView::SetReflectionOpacity(float value, int interactive) {
    if (NearlyEqual(value, m_scene.GetReflectionOpacity())) return;
    BeginChange(interactive);
    m_scene.SetReflectionOpacity(value);
    EndChange(interactive, false);
}

void CStaticGLView::SetReflectionBlur(float value, int interactive) {
    if (NearlyEqual(value, m_scene.GetReflectionBlur())) return;
    BeginChange(interactive);
    m_scene.SetReflectionBlur(value);
    EndChange(interactive, false);
}

// ---- objects ----

void CStaticGLView::RefreshObjectPlacement(int object) {
    // Some callers pass an object number and others an index already resolved by ObjectIndex, so
    // ObjectIndex has to return a resolved index unchanged.
    const int index = ObjectIndex(object);
    m_scene.UpdateObjectFloorOffset(index);
    // Copied after the floor offset update so that the copy includes its effect. Without a
    // transform the previous copy stays.
    if (const CTransform3D* t = m_scene.GetObjectTransform(index)) m_objectTransformCopy = *t;
}

// Axis 1 has the opposite sign outside the scene. The getter flips it on the way out and the
// setter on the way in, so 5 is stored as -5 and read back as 5. A missing object reads as 0, and
// a successful read also refreshes m_objectTransformCopy.
double CStaticGLView::GetObjectPosition(int axis, int object) {
    const CTransform3D* t = m_scene.GetObjectTransform(ObjectIndex(object));
    if (!t) return 0.0;
    m_objectTransformCopy = *t;
    const double v = t->GetPosition(axis);
    return axis == 1 ? Negate(v) : v;
}

void CStaticGLView::SetObjectPosition(int axis, double value, int object, int interactive) {
    // The object test also protects the unconditional dereference of its transform further down.
    if (axis < 0 || axis > 2 || !GetObject(object)) return;
    if (NearlyEqual(value, GetObjectPosition(axis, object))) return;
    BeginChange(interactive);
    const int index = ObjectIndex(object);
    // A full copy is edited and written back, so the other axes, the rotation and the rest of the
    // transform survive.
    CTransform3D t = *m_scene.GetObjectTransform(index);
    t.SetPosition(axis, axis == 1 ? Negate(value) : value);
    m_scene.SetObjectTransform(&t, index);
    EndChange(interactive, true);
}

// Here axis 0 is the one with the flipped sign, not axis 1 as for positions. The flip comes after
// normalizing, and SetObjectRotation mirrors it, so both speak the caller's convention.
double CStaticGLView::GetObjectRotation(int axis, int object) const {
    const CTransform3D* t = m_scene.GetObjectTransform(ObjectIndex(object));
    if (!t) return 0.0;
    const double v = NormalizeAngle(t->GetRotation(axis));
    return axis == 0 ? Negate(v) : v;
}

void CStaticGLView::SetObjectRotation(int axis, double degrees, int object, int interactive) {
    if (axis < 0 || axis > 2 || !GetObject(object)) return;
    // Normalized before the comparison, because GetObjectRotation returns a normalized angle as
    // well.
    const double value = NormalizeAngle(degrees);
    if (NearlyEqual(value, GetObjectRotation(axis, object))) return;
    BeginChange(interactive);
    const int index = ObjectIndex(object);
    CTransform3D t = *m_scene.GetObjectTransform(index);
    t.SetRotation(axis, axis == 0 ? Negate(value) : value);
    m_scene.SetObjectTransform(&t, index);
    // A turned object can reach further down or less far, so its offset from the floor is worked
    // out again from the new rotation.
    RefreshObjectPlacement(index);
    EndChange(interactive, true);
}

float CStaticGLView::GetObjectScaleX(int object) const { return m_scene.GetObjectScaleX(ObjectIndex(object)); }

void CStaticGLView::SetObjectScaleX(float value, int object, int interactive) {
    // The object is tested before its scale is read; a missing object ends the call before the
    // worker is stopped.
    if (!GetObject(object) || NearlyEqual(value, m_scene.GetObjectScaleX(ObjectIndex(object)))) return;
    BeginChange(interactive);
    m_scene.SetObjectScaleX(value, ObjectIndex(object));
    // Has to follow the new scale, since the floor offset depends on the object's size.
    RefreshObjectPlacement(object);
    EndChange(interactive, true);
}

void CStaticGLView::SetObjectScaleY(float value, int object, int interactive) {
    if (!GetObject(object) || NearlyEqual(value, m_scene.GetObjectScaleY(ObjectIndex(object)))) return;
    BeginChange(interactive);
    m_scene.SetObjectScaleY(value, ObjectIndex(object));
    RefreshObjectPlacement(object);
    EndChange(interactive, true);
}

void CStaticGLView::SetObjectScaleZ(float value, int object, int interactive) {
    if (!GetObject(object) || NearlyEqual(value, m_scene.GetObjectScaleZ(ObjectIndex(object)))) return;
    BeginChange(interactive);
    m_scene.SetObjectScaleZ(value, ObjectIndex(object));
    RefreshObjectPlacement(object);
    EndChange(interactive, true);
}

// Scales all three axes as one change. Calling the three single-axis setters instead would stop
// the worker and record an undo state for each axis that differs.
void CStaticGLView::SetObjectScale(float value, int object, int interactive) {
    if (!GetObject(object)) return;
    const int index = ObjectIndex(object);
    // All three axes have to match already; an object scaled 2, 2, 1 still changes when asked for
    // 2.
    if (NearlyEqual(value, m_scene.GetObjectScaleX(index)) && NearlyEqual(value, m_scene.GetObjectScaleY(index)) &&
        NearlyEqual(value, m_scene.GetObjectScaleZ(index)))
        return;
    BeginChange(interactive);
    m_scene.SetObjectScaleX(value, index);
    m_scene.SetObjectScaleY(value, index);
    m_scene.SetObjectScaleZ(value, index);
    RefreshObjectPlacement(index);
    EndChange(interactive, true);
}

int CStaticGLView::GetObjectSizePreset(int object) const {
    const C3DObject* o = GetObject(object);
    return o ? o->m_sizePreset : 0;
}

void CStaticGLView::SetObjectSizePreset(int preset, int object, int interactive) {
    if (!GetObject(object) || preset == GetObjectSizePreset(object)) return;
    BeginChange(interactive);
    m_scene.SetObjectSizePreset(preset, ObjectIndex(object));
    RefreshObjectPlacement(object);
    EndChange(interactive, true);
}

// A negative preset means the object uses its own custom size. A missing object has preset 0 and
// so counts as not using one.
bool CStaticGLView::CustomSizeInUse(int object) const { return GetObjectSizePreset(object) < 0; }

// The custom size is kept even while a preset is in force. The setters of its unit and dimensions
// store the value in either case, but update the placement and pass true to EndChange only when
// that size is in use.
void CStaticGLView::SetCustomSizeUnit(int unit, int object, int interactive) {
    const C3DObject* o = GetObject(object);
    if (!o || unit == o->m_ownSize.m_unit) return;
    BeginChange(interactive);
    m_scene.SetCustomSizeUnit(unit, ObjectIndex(object));
    const bool inUse = CustomSizeInUse(object);
    if (inUse) RefreshObjectPlacement(object);
    EndChange(interactive, inUse);
}

void CStaticGLView::SetCustomSizeX(float value, int object, int interactive) {
    if (!GetObject(object) || NearlyEqual(value, m_scene.GetObjectCustomSizeX(ObjectIndex(object)))) return;
    BeginChange(interactive);
    m_scene.SetCustomSizeX(value, ObjectIndex(object));
    const bool inUse = CustomSizeInUse(object);
    if (inUse) RefreshObjectPlacement(object);
    EndChange(interactive, inUse);
}

void CStaticGLView::SetCustomSizeY(float value, int object, int interactive) {
    if (!GetObject(object) || NearlyEqual(value, m_scene.GetObjectCustomSizeY(ObjectIndex(object)))) return;
    BeginChange(interactive);
    m_scene.SetCustomSizeY(value, ObjectIndex(object));
    const bool inUse = CustomSizeInUse(object);
    if (inUse) RefreshObjectPlacement(object);
    EndChange(interactive, inUse);
}

void CStaticGLView::SetCustomSizeZ(float value, int object, int interactive) {
    if (!GetObject(object) || NearlyEqual(value, m_scene.GetObjectCustomSizeZ(ObjectIndex(object)))) return;
    BeginChange(interactive);
    m_scene.SetCustomSizeZ(value, ObjectIndex(object));
    const bool inUse = CustomSizeInUse(object);
    if (inUse) RefreshObjectPlacement(object);
    EndChange(interactive, inUse);
}

// Sets the three dimensions, the unit and the real size as one change, skipped only if all five
// already match.
void CStaticGLView::SetCustomSize(float x, float y, float z, int unit, float realSize, int object,
                                  int interactive) {
    const C3DObject* o = GetObject(object);
    if (!o) return;
    const int index = ObjectIndex(object);
    if (unit == o->m_ownSize.m_unit && NearlyEqual(x, m_scene.GetObjectCustomSizeX(index)) &&
        NearlyEqual(y, m_scene.GetObjectCustomSizeY(index)) && NearlyEqual(z, m_scene.GetObjectCustomSizeZ(index)) &&
        NearlyEqual(realSize, m_scene.GetObjectCustomSizeRealMm(index)))
        return;
    BeginChange(interactive);
    m_scene.SetCustomSize(x, y, z, unit, realSize, index);
    const bool inUse = CustomSizeInUse(index);
    if (inUse) RefreshObjectPlacement(index);
    EndChange(interactive, inUse);
}

// Returns a copy, so editing the result doesn't touch the object; a missing object gives an empty
// list.
std::vector<float> CStaticGLView::GetObjectParams(int object) const {
    const C3DObject* o = GetObject(object);
    return o ? o->m_params : std::vector<float>{};
}

void CStaticGLView::SetObjectParam(int k, float value, int object, int interactive) {
    if (!GetObject(object) || NearlyEqual(value, m_scene.GetObjectParam(k, ObjectIndex(object)))) return;
    BeginChange(interactive);
    m_scene.SetObjectParam(k, value, ObjectIndex(object));
    EndChange(interactive, true);
}

void CStaticGLView::SetObjectModel(int type, int variation, int object, int interactive) {
    const C3DObject* o = GetObject(object);
    if (!o) return;
    // Clamped before the comparison, so asking for -1 on an object with variation 0 counts as
    // unchanged.
    if (variation < 0) variation = 0;
    // An imported model is applied every time: its shape comes from a file, so an equal type and
    // variation don't prove that the model is the same.
    if (type != CPellanorView::kImportedModelType && type == o->m_type && variation == o->m_variation) return;
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.SetObjectModel(type, variation, ObjectIndex(object));
    RefreshObjectPlacement(object);
    EndChange(interactive, true);
}

int CStaticGLView::GetObjectVariation(int object) const { return m_scene.GetObjectVariation(ObjectIndex(object)); }

void CStaticGLView::SetObjectVariation(int variation, int object, int interactive) {
    if (!GetObject(object) || variation == GetObjectVariation(object)) return;
    BeginChange(interactive);
    const int index = ObjectIndex(object);
    m_scene.MakeCurrent();
    m_scene.SetObjectVariation(variation, index);
    // A preset of 0 or more goes back to 0 for the new variation, while a negative one, the custom
    // size, is kept: 3 becomes 0 and -1 stays. If the preset is already 0, the nested call returns
    // at once.
    if (GetObjectSizePreset(index) >= 0) SetObjectSizePreset(0, index, 0);
    RefreshObjectPlacement(index);
    EndChange(interactive, true);
}

std::uint32_t CStaticGLView::GetObjectColor(int object) const {
    const C3DObject* o = GetObject(object);
    return o ? o->m_color : 0;
}

void CStaticGLView::SetObjectColor(std::uint32_t color, int object, int interactive) {
    // GetObjectColor returns 0 for a missing object, which is also a possible colour, so existence
    // is tested separately and first.
    if (!GetObject(object) || color == GetObjectColor(object)) return;
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.SetObjectColor(color, ObjectIndex(object));
    EndChange(interactive, false);
}

void CStaticGLView::SetObjectText(const std::string& rtf, const std::vector<CTextureSlot*>* textures, int recheck,
                                  int object, int interactive) {
    const C3DObject* o = GetObject(object);
    if (!o) return;
    // Empty text is replaced by a question mark, so the object always has something to show.
    const std::string text = rtf.empty() ? std::string("?") : rtf;
    // Both simplified texts are taken before SetObjectText runs, because it replaces the stored
    // text that the old one is read from.
    const std::string oldShape = CRtfReader(o->m_text).GetSimplifiedText();
    const std::string newShape = CRtfReader(text).GetSimplifiedText();
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.SetObjectText(text, textures, recheck, ObjectIndex(object));
    RefreshObjectPlacement(object);
    // The shadow is affected only if the simplified texts differ; a change that this
    // simplification drops leaves it valid.
    EndChange(interactive, oldShape != newShape);
}

int CStaticGLView::GetTextAlign(int object) const {
    const C3DObject* o = GetObject(object);
    return o ? o->m_alignment : 0;
}

void CStaticGLView::SetTextAlign(int align, int object, int interactive) {
    C3DObject* o = GetObject(object);
    if (!o || align == o->m_alignment) return;
    BeginChange(interactive);
    // Written directly to the object, and only after BeginChange, so that the worker can't be
    // laying out text with it at that moment.
    o->m_alignment = align;
    // The laid-out lines are cached in the display lists: draw them again.
    m_scene.MakeCurrent();
    o->DeleteDisplayLists();
    EndChange(interactive, true);
}

float CStaticGLView::GetLineSpacing(int object) const {
    const C3DObject* o = GetObject(object);
    return o ? o->m_lineSpacing : 0.0f;
}

void CStaticGLView::SetLineSpacing(float spacing, int object, int interactive) {
    // Negative values and NaN both become 0 before the comparison, so NaN on an object with
    // spacing 0 is no change.
    if (!(spacing >= 0.0f)) spacing = 0.0f;
    if (!GetObject(object) || spacing == GetLineSpacing(object)) return;
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.SetLineSpacing(spacing, ObjectIndex(object));
    RefreshObjectPlacement(object);
    EndChange(interactive, true);
}

// Calls PushUndoState directly instead of EndChange, so the new name is recorded without a render
// request or a stale shadow mark from here.
void CStaticGLView::SetObjectName(int object, const std::string& name, int interactive) {
    BeginChange(interactive);
    if (C3DObject* o = GetObject(object)) o->m_name = name;
    PushUndoState();
}

// Gives up with -1 if the worker doesn't stop, leaving the model untouched; error may be null. It
// records no undo state itself, and otherwise the scene's own result is returned.
int CStaticGLView::SetCustomModelFile(const std::string& path, int object, std::string* error) {
    if (!StopRender()) {
        if (error) *error = "the rendering could not be stopped";
        return -1;
    }
    m_scene.MakeCurrent();
    return m_scene.SetCustomModelFile(path, ObjectIndex(object), error);
}

// Stores the text without recording an undo state here; a missing object is ignored, but only
// after the worker has been stopped.
void CStaticGLView::StoreRtfText(const std::string& rtf, int object) {
    // The worker reads the text while it draws: wait for it rather than change the text under it.
    StopForChange("Error (sc): rendering not stopped!");
    if (C3DObject* o = GetObject(object)) o->StoreRtfText(rtf);
}

// ---- texture slots ----

int CStaticGLView::SetSideImage(int slot, const std::string& spec, int flag, int object, int interactive) {
    // Like the next three setters, this one has no test for an unchanged value. A repeated call
    // does the work again, and PushUndoState drops the state if the document text is the same.
    BeginChange(interactive);
    m_scene.MakeCurrent();
    const int result = m_scene.SetSideImage(slot, spec, flag, ObjectIndex(object));
    EndChange(interactive, false);
    return result;
}

int CStaticGLView::ReplaceSlotImageFile(int slot, const std::string& file, int flag, int object, int interactive) {
    BeginChange(interactive);
    m_scene.MakeCurrent();
    const int result = m_scene.ReplaceSlotImageFile(slot, file, flag, ObjectIndex(object));
    EndChange(interactive, false);
    return result;
}

void CStaticGLView::SetSlotColor(int slot, std::uint32_t color, int object, int interactive) {
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.SetSlotColor(slot, color, ObjectIndex(object));
    EndChange(interactive, false);
}

void CStaticGLView::ClearSlotTexture(int slot, int object, int interactive) {
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.ClearSlotTexture(slot, ObjectIndex(object), 1);
    EndChange(interactive, false);
}

RECT CStaticGLView::GetSlotCropRect(int slot, int object) const {
    return m_scene.GetSlotCropRect(slot, ObjectIndex(object));
}

int CStaticGLView::GetSlotFlags(int slot, int object) const { return m_scene.GetSlotFlags(slot, ObjectIndex(object)); }

std::string CStaticGLView::GetSideImagePath(int slot, int object) const {
    return m_scene.GetSlotSpec(slot, ObjectIndex(object));
}

// Returns 1 when the crop is in force, including when it already was, and 0 when the image
// couldn't be loaded again.
int CStaticGLView::SetSlotCrop(int slot, int object, const RECT& crop, int reload, int interactive) {
    const int index = ObjectIndex(object);
    // Bit 1 of the flags marks the crop as active. The same rectangle with that bit clear is still
    // a change, because the crop has to be switched on.
    if ((GetSlotFlags(slot, index) & 1) && GetSlotCropRect(slot, index) == crop) return 1;
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.SetSlotCrop(slot, index, crop.left, crop.top, crop.right, crop.bottom);
    if (reload == 1 && !m_scene.ReloadSlotImage(slot, index)) {
        // The crop is switched off again because the image couldn't be reloaded with it. Returning
        // before EndChange means that no undo state is recorded for the failed attempt.
        m_scene.ChangeSlotFlags(slot, index, 1, 0);
        return 0;
    }
    EndChange(interactive, false);
    return 1;
}

int CStaticGLView::ChangeSlotFlags(int slot, int object, int bits, int set, int reload, int interactive) {
    const int index = ObjectIndex(object);
    // Kept for two uses: the unchanged test, and putting back every flag if the reload fails.
    const int flags = GetSlotFlags(slot, index);
    // Setting is unnecessary only if all the bits are on, clearing only if all are off. With flags
    // 1 and bits 3, 1 & 3 is 1, neither 3 nor 0, so both directions are a change.
    if (set ? (flags & bits) == bits : (flags & bits) == 0) return 1;
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.ChangeSlotFlags(slot, index, bits, set);
    if (reload == 1 && !m_scene.ReloadSlotImage(slot, index)) {
        m_scene.SetSlotFlags(slot, index, flags);
        return 0;
    }
    EndChange(interactive, false);
    return 1;
}

void CStaticGLView::ResetSlotCrop(int slot, int object, int reload, int interactive) {
    const int index = ObjectIndex(object);
    // Nothing to reset only if no flag at all is set and the rectangle is empty; a slot with any
    // flag still goes through, even without a crop.
    if (GetSlotFlags(slot, index) == 0 && GetSlotCropRect(slot, index).IsEmpty()) return;
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.ResetSlotCrop(slot, index);
    if (reload == 1) m_scene.ReloadSlotImage(slot, index);
    EndChange(interactive, false);
}

void CStaticGLView::SetSlotCropRect(int slot, int object, const RECT& crop, int reload, int interactive) {
    const int index = ObjectIndex(object);
    // Only the rectangle decides here, whereas SetSlotCrop also looks at bit 1 of the flags.
    if (GetSlotCropRect(slot, index) == crop) return;
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.SetSlotCropRect(slot, index, crop.left, crop.top, crop.right, crop.bottom);
    // The result of the reload is not used: the new rectangle stays and the change is recorded
    // either way.
    if (reload == 1) m_scene.ReloadSlotImage(slot, index);
    EndChange(interactive, false);
}

// Loads the slot's image again without recording an undo state. The scene's result goes back to
// the caller, and a render is requested only if render is exactly 1, whatever that result is.
int CStaticGLView::ReloadSlotImage(int slot, int object, int render) {
    // The reload replaces a texture the worker may be drawing with: wait for the worker first.
    StopForChange("Error (sc): rendering not stopped!");
    m_scene.MakeCurrent();
    const int result = m_scene.ReloadSlotImage(slot, ObjectIndex(object));
    if (render == 1) RequestRender(0);
    return result;
}
