// Whether the camera sees anything of the scene: the objects' bounding boxes taken through the view and
// the projection that a render sets up, in plain arithmetic (no GL call, so nothing a render reads is
// touched). A render of a scene that fails here makes a picture of the background alone.
#include <array>
#include <cmath>
#include <numbers>

#include "engine/draw_cull.h"
#include "engine/model/imported_model.h"
#include "engine/model/model_cache.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "foundation/language.h"

namespace {

// Column-major, as GL keeps its matrices.
using CMatrix = std::array<double, 16>;

CMatrix Identity() {
    CMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

CMatrix Multiply(const CMatrix& a, const CMatrix& b) {
    CMatrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
    return out;
}

void Translate(CMatrix& m, double x, double y, double z) {
    CMatrix t = Identity();
    t[12] = x, t[13] = y, t[14] = z;
    m = Multiply(m, t);
}

void Scale(CMatrix& m, double x, double y, double z) {
    CMatrix s = Identity();
    s[0] = x, s[5] = y, s[10] = z;
    m = Multiply(m, s);
}

// A turn by `degrees` about axis 0 (x), 1 (y) or 2 (z), as glRotated about that axis.
void Rotate(CMatrix& m, double degrees, int axis) {
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    CMatrix r = Identity();
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r[i * 4 + i] = c, r[j * 4 + i] = -s;
    r[i * 4 + j] = s, r[j * 4 + j] = c;
    m = Multiply(m, r);
}

bool Finite(const CMatrix& m) {
    for (double v : m)
        if (!std::isfinite(v)) return false;
    return true;
}

// The point of the eye (the origin of eye space) in the frame of `m`; false when `m` has no inverse.
bool EyeIn(const CMatrix& m, std::array<double, 3>& eye) {
    // The upper 3 x 3 part's inverse applied to minus the translation.
    const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return false;
    const double inv[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                           (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                           (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
    const double t[3] = {-m[12], -m[13], -m[14]};
    for (int r = 0; r < 3; ++r) eye[r] = inv[r * 3] * t[0] + inv[r * 3 + 1] * t[1] + inv[r * 3 + 2] * t[2];
    return std::isfinite(eye[0]) && std::isfinite(eye[1]) && std::isfinite(eye[2]);
}

std::string Message(const char* key, const char* english) {
    return g_Language.TranslateText("Messages", key, english);
}

}  // namespace

CSceneViewProblem CPellanorView::FindNothingInView() const {
    const CTransform3D& cam = m_camera;
    static const char* const kAxes[3] = {" x", " y", " z"};
    const double rotation[3] = {cam.m_rotX, cam.m_rotY, cam.m_rotZ};
    const double position[3] = {cam.m_posX, cam.m_posY, cam.m_posZ};
    const double scale[3] = {cam.m_scaleX, cam.m_scaleY, cam.m_scaleZ};
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(rotation[axis]))
            return {std::string("Camera/Rotation") + kAxes[axis], Message("cameranotfinite", "is no finite number")};
        if (!std::isfinite(position[axis]))
            return {std::string("Camera/Position") + kAxes[axis], Message("cameranotfinite", "is no finite number")};
        if (!std::isfinite(scale[axis]) || scale[axis] == 0.0)
            return {std::string("Camera/Scale") + kAxes[axis],
                    Message("camerascalezero", "a camera scale of 0 (or none given) leaves nothing to draw")};
    }

    const int vw = m_glViewport[2], vh = m_glViewport[3];
    if (vw <= 0 || vh <= 0) return {};

    // The projection of a render's first sample without its jitter (GLView3D::AccPerspective).
    const double zoom = static_cast<double>(m_zoom) * m_dpi / 96.0 * 0.25;
    double top = kNear * std::tan(m_fieldOfView * std::numbers::pi / 360.0) / zoom;
    if (m_projectionMode == 1) top *= 600.0;
    const double right = top * (static_cast<double>(vw) / vh);
    CMatrix projection{};
    if (m_projectionMode == 1) {
        projection[0] = 1.0 / right, projection[5] = 1.0 / top;
        projection[10] = -2.0 / (kFar + kNear), projection[14] = -(kFar - kNear) / (kFar + kNear);
        projection[15] = 1.0;
    } else {
        projection[0] = kNear / right, projection[5] = kNear / top;
        projection[10] = -(kFar + kNear) / (kFar - kNear), projection[14] = -2.0 * kFar * kNear / (kFar - kNear);
        projection[11] = -1.0;
    }

    // The frame's scale (PrepareFrame) and the camera (ApplyCameraTransform).
    CMatrix view = Identity();
    double s = 0.1;
    if (m_projectionMode == 1) s = cam.m_posZ != 0.0 ? -5.0 / cam.m_posZ : 1.0;
    Scale(view, s, s, s);
    Translate(view, cam.m_posX, cam.m_posY, cam.m_posZ * m_perspectiveScale);
    Scale(view, cam.m_scaleX, cam.m_scaleY, cam.m_scaleZ);
    Rotate(view, cam.m_rotX, 0);
    Rotate(view, cam.m_rotY, 1);
    Rotate(view, cam.m_rotZ, 2);

    const double floor = GetFloorDepth();
    const double reference = m_useRealSizes ? GetReferenceRealSize() : 0.0;
    const double viewport[4] = {0.0, 0.0, static_cast<double>(vw), static_cast<double>(vh)};
    const RECT keep{0, 0, vw, vh};
    bool anyGeometry = false;
    for (int i = 0; i < GetObjectCount(); ++i) {
        const C3DObject* object = m_objects[static_cast<std::size_t>(i)];
        if (!object) continue;
        // An empty text has nothing to draw and asks for nothing to be seen.
        if (object->m_type == kTextType &&
            (object->m_text.empty() || object->m_lineCount <= 0 || !(object->m_textWidth > 0.0f)))
            continue;
        anyGeometry = true;
        // The geometry's half extents (the text block and the shapes span their factors each way); a
        // model file whose corners lie on one line or at one point covers no pixel.
        double half[3] = {GetObjectFactorX(i), GetObjectFactorY(i), GetObjectFactorZ(i)};
        const double scales[3] = {object->m_scaleX, object->m_scaleY, object->m_scaleZ};
        const CModel* model = object->m_type == kImportedModelType ? GetCachedModel(object->m_variation) : nullptr;
        int spread = 0;
        for (int axis = 0; axis < 3; ++axis)
            if (half[axis] * scales[axis] != 0.0 && (!model || model->m_extents[axis] > 0.0f)) ++spread;
        // Geometry that spans less than two axes (a line, a point) covers no pixel.
        if (spread < 2) continue;
        const CTransform3D& t = object->m_transform;
        CMatrix m = view;
        const double h = static_cast<double>(GetObjectRealFactorY(i)) * object->m_scaleY;
        Translate(m, t.m_posX, floor - (h - object->m_floorOffset) + t.m_posY, t.m_posZ);
        Rotate(m, t.m_rotY, 1);
        Rotate(m, t.m_rotX, 0);
        Rotate(m, t.m_rotZ, 2);
        Scale(m, object->m_scaleX, object->m_scaleY, object->m_scaleZ);
        if (reference > 0.0) {
            const double f = GetObjectSize(i).m_realSize / reference;
            Scale(m, f, f, f);
        }
        const CMatrix mvp = Multiply(projection, m);
        if (!Finite(mvp)) continue;
        // The camera inside the object's own box (a solid, or the slab of a text's letters) sees the
        // inside of its faces, which are not drawn.
        std::array<double, 3> eye{};
        if (m_projectionMode != 1 && EyeIn(m, eye) && std::fabs(eye[0]) < half[0] && std::fabs(eye[1]) < half[1] &&
            std::fabs(eye[2]) < half[2])
            continue;
        // Drawing may reach a little beyond the factors (the overhang of letters, a bevel): the box is
        // taken half as large again, so that only a scene wholly out of view is named.
        constexpr double kLoose = 1.5;
        const std::array<double, 3> lo{-half[0] * kLoose, -half[1] * kLoose, -half[2] * kLoose};
        const std::array<double, 3> hi{half[0] * kLoose, half[1] * kLoose, half[2] * kLoose};
        if (!BoxOutsideView(mvp.data(), viewport, keep, RECT{}, 2.0, lo, hi)) return {};
    }
    if (!anyGeometry) return {};
    return {"Camera", Message("nothinginview", "Nothing of the scene lies in view of the camera")};
}
