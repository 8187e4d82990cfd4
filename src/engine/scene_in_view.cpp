// Whether the camera sees anything of the scene: the objects' bounding boxes (a text's, letter by
// letter), their reflections' and the shadow's taken through the view and the projection that a render
// sets up, in plain arithmetic (no GL call, so nothing a render reads is touched). A render of a scene
// that fails here makes a picture of the background alone.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/draw_cull.h"
#include "engine/model/imported_model.h"
#include "engine/model/model_cache.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "engine/text/text_render.h"
#include "foundation/language.h"

namespace {

// How far above the floor the object pass's clip plane lies.
constexpr double kFloorClearance = 0.0001;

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

// An object's turns about x and z and its scale, as its draw applies them after the turn about y;
// `realFactor` is the share of its real size it is drawn at (1 without real sizes).
void TurnAndScale(CMatrix& m, const C3DObject& object, double realFactor) {
    Rotate(m, object.m_transform.m_rotX, 0);
    Rotate(m, object.m_transform.m_rotZ, 2);
    Scale(m, object.m_scaleX, object.m_scaleY, object.m_scaleZ);
    Scale(m, realFactor, realFactor, realFactor);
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

// A plane that keeps everything, for BoxFacesInView.
constexpr std::array<double, 4> kKeepAll{0.0, 0.0, 0.0, 1.0};

// The part of the view a picture shows, as bounds on x / w (left, right) and y / w (bottom, top).
using CKeptBounds = std::array<double, 4>;

// Whether some point of the box's faces (lo..hi in the frame of `mvp`) lies inside the view volume
// with its sides at `bounds`, on the kept side of the plane `keep` (a x + b y + c z + d >= 0 in the
// box's frame; 0, 0, 0, 1 keeps everything). Each face is clipped against the planes in clip space, so
// that a face reaching from in front of the eye to behind it is judged by its part in front. A box that
// wholly holds the volume shows none of its faces; the far plane leaves no room for that with the
// boxes of letters this is used for.
bool BoxFacesInView(const CMatrix& mvp, const CKeptBounds& bounds, const std::array<double, 4>& keep,
                    const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
    // Clip coordinates, and the distance from the kept plane, which varies along a face as they do.
    using CPoint = std::array<double, 5>;
    std::array<CPoint, 8> corners{};
    int inside = 0;
    for (int i = 0; i < 8; ++i) {
        const double p[3] = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
        CPoint& c = corners[static_cast<std::size_t>(i)];
        for (int r = 0; r < 4; ++r)
            c[r] = mvp[r] * p[0] + mvp[4 + r] * p[1] + mvp[8 + r] * p[2] + mvp[12 + r];
        c[4] = keep[0] * p[0] + keep[1] * p[1] + keep[2] * p[2] + keep[3];
        const double w = c[3];
        if (c[0] >= bounds[0] * w && c[0] <= bounds[1] * w && c[1] >= bounds[2] * w &&
            c[1] <= bounds[3] * w && c[2] >= -w && c[2] <= w && c[4] >= 0.0)
            ++inside;
    }
    if (inside > 0) return true;
    // The signed distance of a point from each plane of the volume: inside where all are 0 or more.
    auto distance = [&](const CPoint& c, int plane) {
        switch (plane) {
            case 0:
                return c[0] - bounds[0] * c[3];
            case 1:
                return bounds[1] * c[3] - c[0];
            case 2:
                return c[1] - bounds[2] * c[3];
            case 3:
                return bounds[3] * c[3] - c[1];
            case 4:
                return c[3] + c[2];
            case 5:
                return c[3] - c[2];
            default:
                return c[4];
        }
    };
    constexpr int kPlanes = 7;
    // All corners beyond one plane: no face can reach into the volume.
    for (int plane = 0; plane < kPlanes; ++plane) {
        bool allBeyond = true;
        for (const CPoint& c : corners) allBeyond = allBeyond && distance(c, plane) < 0.0;
        if (allBeyond) return false;
    }
    static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    // A quadrilateral clipped by seven planes keeps at most eleven corners.
    std::array<CPoint, 12> polygon{}, clipped{};
    for (const auto& face : kFaces) {
        std::size_t count = 0;
        for (int k : face) polygon[count++] = corners[static_cast<std::size_t>(k)];
        for (int plane = 0; plane < kPlanes && count > 0; ++plane) {
            std::size_t kept = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const CPoint& a = polygon[k];
                const CPoint& b = polygon[(k + 1) % count];
                const double da = distance(a, plane), db = distance(b, plane);
                if (da >= 0.0) clipped[kept++] = a;
                if ((da >= 0.0) != (db >= 0.0)) {
                    const double t = da / (da - db);
                    CPoint& cut = clipped[kept++];
                    for (int r = 0; r < 5; ++r) cut[r] = a[r] + t * (b[r] - a[r]);
                }
            }
            polygon.swap(clipped);
            count = kept;
        }
        if (count > 0) return true;
    }
    return false;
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

    // The reflection pass's camera: lifted by a gap of a three-hundredth of the tallest object, and
    // the scene turned upside down.
    double tallest = 0.0;
    for (int i = 0; i < GetObjectCount(); ++i)
        if (m_objects[static_cast<std::size_t>(i)])
            tallest = std::max(tallest, static_cast<double>(GetObjectRealFactorY(i)) *
                                            m_objects[static_cast<std::size_t>(i)]->m_scaleY);
    CMatrix mirrored = Identity();
    Scale(mirrored, s, s, s);
    Translate(mirrored, cam.m_posX, cam.m_posY - tallest / 300.0, cam.m_posZ * m_perspectiveScale);
    Scale(mirrored, cam.m_scaleX, cam.m_scaleY, cam.m_scaleZ);
    Rotate(mirrored, cam.m_rotX, 0);
    Rotate(mirrored, cam.m_rotY, 1);
    Rotate(mirrored, cam.m_rotZ, 2);
    Scale(mirrored, 1.0, -1.0, 1.0);

    const double floor = GetFloorDepth();
    const double reference = m_useRealSizes ? GetReferenceRealSize() : 0.0;
    // The GL viewport reaches half a frame beyond the frame on each side; a picture shows the part of
    // the frame the scissor box keeps (the preview area), as the render does.
    const double viewport[4] = {static_cast<double>(m_glViewport[0]), static_cast<double>(m_glViewport[1]),
                                static_cast<double>(vw), static_cast<double>(vh)};
    const RECT keep = m_scissor.IsEmpty() ? RECT{0, 0, m_frameWidth, m_frameHeight} : m_scissor;
    // Two pixels of room on each side, as the drawing's own leaving out of pieces keeps.
    constexpr double kMargin = 2.0;
    const CKeptBounds bounds{2.0 * (keep.left - kMargin - viewport[0]) / vw - 1.0,
                             2.0 * (keep.right + kMargin - viewport[0]) / vw - 1.0,
                             2.0 * (keep.top - kMargin - viewport[1]) / vh - 1.0,
                             2.0 * (keep.bottom + kMargin - viewport[1]) / vh - 1.0};
    // A shadow shows on the floor where its image holds shadow; before the image is made, where it
    // will fall is not known, and the scene counts as seen.
    bool shadowSeen = false;
    if (m_shadowEnabled) {
        double x1 = 0.0, x2 = 0.0, z1 = 0.0, z2 = 0.0;
        const CMatrix sceneMvp = Multiply(projection, view);
        shadowSeen = !GetShadowFloorArea(x1, x2, z1, z2) ||
                     AnyShadowPatch([&](double px1, double px2, double pz1, double pz2) {
                         return BoxFacesInView(sceneMvp, bounds, kKeepAll, {px1, floor, pz1}, {px2, floor, pz2});
                     });
    }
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
        // The object's place in the scene, then in the eye's frame.
        CMatrix placed = Identity();
        const double h = static_cast<double>(GetObjectRealFactorY(i)) * object->m_scaleY;
        Translate(placed, t.m_posX, floor - (h - object->m_floorOffset) + t.m_posY, t.m_posZ);
        Rotate(placed, t.m_rotY, 1);
        const double realFactor = reference > 0.0 ? GetObjectSize(i).m_realSize / reference : 1.0;
        TurnAndScale(placed, *object, realFactor);
        const CMatrix m = Multiply(view, placed);
        const CMatrix mvp = Multiply(projection, m);
        if (!Finite(mvp)) continue;
        // The object's reflection (RenderReflection): placed as far below the floor as the object
        // stands above it, turned about y; the turns about x and z and the scale follow a shear that
        // a blurred reflection gives it, by up to s times the height about the object's base.
        const double d = h - object->m_floorOffset;
        CMatrix mirrorPlaced = Identity();
        Translate(mirrorPlaced, t.m_posX, t.m_posY - (d + floor), t.m_posZ);
        Rotate(mirrorPlaced, t.m_rotY, 1);
        CMatrix mirrorInner = Identity();
        TurnAndScale(mirrorInner, *object, realFactor);
        const CMatrix mirrorMvp = Multiply(projection, Multiply(mirrored, mirrorPlaced));
        // In the mirrored scene the reflection keeps what lies below the floor's mirror line.
        const std::array<double, 4> belowMirror{-mirrorPlaced[1], -mirrorPlaced[5], -mirrorPlaced[9],
                                                -mirrorPlaced[13] - floor};
        const double shear = m_reflectionBlur > 0.0f ? std::pow(2.0, 2.0 * m_reflectionBlur) - 1.0 : 0.0;
        const double shearBase = d - t.m_posY;
        auto reflectionInView = [&](const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
            if (!m_reflectionEnabled || !Finite(mirrorMvp)) return false;
            std::array<double, 3> flo{}, fhi{};
            for (int k = 0; k < 8; ++k) {
                const double p[3] = {(k & 1) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1],
                                     (k & 4) ? hi[2] : lo[2]};
                for (int r = 0; r < 3; ++r) {
                    const double v = mirrorInner[r] * p[0] + mirrorInner[4 + r] * p[1] +
                                     mirrorInner[8 + r] * p[2] + mirrorInner[12 + r];
                    flo[r] = k == 0 ? v : std::min(flo[r], v);
                    fhi[r] = k == 0 ? v : std::max(fhi[r], v);
                }
            }
            if (shear > 0.0) {
                const double reach =
                    shear * std::max(std::fabs(flo[1] - shearBase), std::fabs(fhi[1] - shearBase));
                flo[0] -= reach, fhi[0] += reach, flo[2] -= reach, fhi[2] += reach;
                flo[1] -= 0.02;
            }
            return BoxFacesInView(mirrorMvp, bounds, belowMirror, flo, fhi);
        };
        // The camera inside a solid sees the inside of its faces, which are not drawn: an object (or a
        // letter) whose box holds the eye counts as unseen. In an orthographic view the eye lies at no
        // point of the scene.
        std::array<double, 3> eye{};
        const bool eyeKnown = m_projectionMode != 1 && EyeIn(m, eye);
        auto holdsEye = [&](const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
            return eyeKnown && eye[0] > lo[0] && eye[0] < hi[0] && eye[1] > lo[1] && eye[1] < hi[1] &&
                   eye[2] > lo[2] && eye[2] < hi[2];
        };
        // A text is judged letter by letter: the block's box holds the gaps between its letters, and
        // letters large enough to surround the camera leave it looking through such a gap.
        if (object->m_type == kTextType) {
            // The objects are drawn above the floor only (+y points down).
            const std::array<double, 4> above{-placed[1], -placed[5], -placed[9],
                                              floor + kFloorClearance - placed[13]};
            const EGlyphWalk walk = ForEachGlyphBox(
                *object, [&](const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
                    return (!holdsEye(lo, hi) && BoxFacesInView(mvp, bounds, above, lo, hi)) ||
                           reflectionInView(lo, hi);
                });
            if (walk == EGlyphWalk::kStopped) return {};
            if (walk == EGlyphWalk::kDone) continue;
        }
        // Drawing may reach a little beyond the factors (the overhang of letters, a bevel): the box is
        // taken half as large again, so that only a scene wholly out of view is named.
        constexpr double kLoose = 1.5;
        const std::array<double, 3> lo{-half[0] * kLoose, -half[1] * kLoose, -half[2] * kLoose};
        const std::array<double, 3> hi{half[0] * kLoose, half[1] * kLoose, half[2] * kLoose};
        if (reflectionInView(lo, hi)) return {};
        if (holdsEye({-half[0], -half[1], -half[2]}, {half[0], half[1], half[2]})) continue;
        if (!BoxOutsideView(mvp.data(), viewport, keep, RECT{}, kMargin, lo, hi)) return {};
    }
    if (!anyGeometry || shadowSeen) return {};
    return {"Camera", Message("nothinginview", "Nothing of the scene lies in view of the camera")};
}
