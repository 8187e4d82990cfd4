// Camera, light, shadow and reflection setters: they store values and the vectors derived from them;
// stopping renders, undo and re-rendering are the preview control's business.
#include <algorithm>
#include <cmath>

#include "engine/pellanor_view.h"

namespace {

// Limits and stores the view's camera, light, shadow and reflection values and refreshes what
// depends on them. Light and shadow directions are held in degrees, and the two Recompute methods
// turn them into points on a sphere of radius 30 when an angle is set. Other setters rebuild a
// gradient, blur the shadow texture again or set m_shadowDirty, and those with nothing derived
// only store.
constexpr double kPi = 3.14159265358979323846;
constexpr double kLightRadius = 30.0;

double Rad(double degrees) {
    return degrees * kPi / 180.0;
}

// Horizontal light angles live in 0 .. 359: only values above 359 lose a turn.
float WrapLightAngle(float v) {
    while (v < 0.0f) v += 360.0f;
    while (v > 359.0f) v -= 360.0f;
    return v;
}

// Shadow angles wrap below 450, so that a direction just past a full turn keeps its value.
float WrapShadowAngle(float v) {
    while (v < 0.0f) v += 360.0f;
    while (v >= 450.0f) v -= 360.0f;
    return v;
}

// min(v, 1) first; anything not above 0 (NaN included) becomes 0.
float ClampUnit(float v) {
    v = std::min(v, 1.0f);
    return v > 0.0f ? v : 0.0f;
}

}  // namespace

// The azimuth is 270 minus p[0] and the height is negated: angles 0 and 0 give (0, 0, -30), while
// p[1] = -90 gives y = 30. p[2] becomes w, by which OpenGL divides a light's position, so 0 makes
// the light directional and 2 puts it 15 units away.
void CPellanorView::RecomputeLightPosition(int light) {
    const float* p = m_lightParams[light];
    float* out = m_lightPositions[light];
    out[0] = static_cast<float>(std::cos(Rad(270.0 - p[0])) * std::cos(Rad(-p[1])) * kLightRadius);
    out[1] = static_cast<float>(std::sin(Rad(-p[1])) * kLightRadius);
    out[2] = static_cast<float>(std::sin(Rad(270.0 - p[0])) * std::cos(Rad(-p[1])) * kLightRadius);
    out[3] = p[2];
}

// Here a positive elevation points up, unlike p[1] of the lights: direction 0 with elevation 30
// gives about (26, 15, 0).
void CPellanorView::RecomputeShadowLight() {
    const double dir = Rad(m_shadowDirection);
    const double elev = Rad(m_shadowElevation);
    m_shadowLight[0] = static_cast<float>(std::cos(dir) * std::cos(elev) * kLightRadius);
    m_shadowLight[1] = static_cast<float>(std::sin(elev) * kLightRadius);
    m_shadowLight[2] = static_cast<float>(std::sin(dir) * std::cos(elev) * kLightRadius);
}

void CPellanorView::SetCameraTransform(const CTransform3D* transform) {
    if (transform) m_camera = *transform;
}

void CPellanorView::RotateSceneYaw(float angle) {
    m_camera.m_rotY += angle;
    for (int light = 0; light < 2; ++light) {
        // Lowering this angle raises the azimuth, which is 270 minus it, so the lights turn the
        // same way as the shadow direction below.
        m_lightParams[light][0] = WrapLightAngle(m_lightParams[light][0] - angle);
        RecomputeLightPosition(light);
    }
    m_shadowDirection = WrapShadowAngle(m_shadowDirection + angle);
    RecomputeShadowLight();
    m_shadowDirty = 1;
}

// Returns the previous setting so that a caller can put it back. The second branch also runs when
// recompute is 0, and copies the present camera distance for the shadow.
int CPellanorView::SetAutoCameraDistance(int on, int recompute) {
    const int previous = m_autoCameraDistance;
    m_autoCameraDistance = on;
    if (recompute && m_useRealSizes && on) {
        UpdateCameraDistance(kWholeScene);
    } else {
        for (int i = 0; i < GetObjectCount(); ++i) UpdateObjectFloorOffset(i);
        m_shadowCameraDistance = static_cast<float>(m_camera.m_posZ);
    }
    return previous;
}

void CPellanorView::SetFocusBlur(float value) {
    value = std::min(value, 1.0f);
    // NaN passes through std::min and fails this test, so it becomes 0. Any value above 0 makes
    // GetPassCount ask for 10 passes per jitter point.
    m_focusBlur = value > 0.0f ? value : 0.0f;
}

void CPellanorView::SetLightAngle(int light, int field, float value) {
    if (light < 0 || light >= kLightCount || field < 0 || field > 3) return;
    if (field == 0)
        value = WrapLightAngle(value);
    else if (field == 1)
        value = std::clamp(value, -90.0f, 90.0f);
    m_lightParams[light][field] = value;
    // Storing the unchanged distance again is what recomputes the position, whichever field was
    // set.
    SetLightDistance(light, m_lightParams[light][2]);
}

void CPellanorView::SetLightDistance(int light, float distance) {
    if (light < 0 || light >= kLightCount) return;
    m_lightParams[light][2] = distance;
    RecomputeLightPosition(light);
}

float CPellanorView::GetLightParam(int light, int field) const {
    if (light < 0 || light >= kLightCount || field < 0 || field > 3) return 0.0f;
    return m_lightParams[light][field];
}

const float* CPellanorView::GetLightPosition(int light) const {
    // An index out of range is clamped, not refused, so the pointer is always into the array; it
    // shows later changes of the light.
    return m_lightPositions[std::clamp(light, 0, kLightCount - 1)];
}

void CPellanorView::SetLightEnabled(int light, int on) {
    if (light >= 0 && light < kLightCount) m_lightEnabled[light] = on;
}

int CPellanorView::GetLightEnabled(int light) const {
    return light >= 0 && light < kLightCount ? m_lightEnabled[light] : 0;
}

void CPellanorView::SetShadowAngle(int n, float value) {
    // The wrap comes before the elevation's clamp: 10 becomes 30, but -10 becomes 350 and then 90.
    value = WrapShadowAngle(value);
    if (n == 1)
        m_shadowElevation = std::clamp(value, 30.0f, 90.0f);
    else
        m_shadowDirection = value;
    RecomputeShadowLight();
    m_shadowDirty = 1;
}

void CPellanorView::SetShadowDepthBlur(int n, float value) {
    value = std::min(value, 360.0f);
    value = value > 0.0f ? value : 0.0f;
    if (n == 1) value = std::min(value, 120.0f);
    m_shadowSpread[n == 1 ? 1 : 0] = value;
}

void CPellanorView::SetShadowBlur(float value) {
    m_shadowBlur = value;
    BlurShadowTexture();
}

void CPellanorView::SetShadowIntensity(float value) {
    m_shadowIntensity = ClampUnit(value);
    m_shadowDirty = 1;
    UpdateShadowGradient();
}

void CPellanorView::SetShadowOpacity(float value) {
    m_shadowOpacity = ClampUnit(value);
}

void CPellanorView::SetReflectionBlur(float value) {
    m_reflectionBlur = ClampUnit(value);
}

void CPellanorView::SetReflectionIntensity(float value) {
    m_reflectionIntensity = ClampUnit(value);
    // The gradient holds the intensity, so it must be rebuilt; once its texture exists this makes
    // GL calls and needs the context current.
    UpdateReflectionGradient();
}

void CPellanorView::SetReflectionOpacity(float value) {
    // RenderReflection reads the opacity at each draw, so nothing is rebuilt.
    m_reflectionOpacity = ClampUnit(value);
}
