// The generic pieces (frustum emitter, axis-aligned quads) and the simple solid shapes.
#include "engine/shapes/shape_builders.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/gl_functions.h"
#include "engine/model_type.h"
#include "engine/shapes/shape_dispatch.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A zero texture name leaves the previously bound texture in place instead of unbinding it, so a
// face without its own texture is drawn with whatever was bound last. GL forbids binding inside
// glBegin/glEnd, which is why the callers bind before opening a batch.
void Bind(GLuint texture) {
    if (texture) glBindTexture(GL_TEXTURE_2D, texture);
}

// Scales a per-turn segment count to the angle covered: half a turn at 128 per 2*pi gives 64. A
// reversed span gives a negative count, which the callers reject with their n < 1 test.
int AutoSegments(double span, double perTurn, double turn) {
    return static_cast<int>(std::lround(span * perTurn / turn));
}

}  // namespace

void ScaleTexGenPlanes(float x, float y, float z, float w) {
    ScaleTexGenPlanesT(x, y, z, w);
}

// Sweeps a circle along one axis as bands of quads, with the radius going linearly from
// startFactor to endFactor, then closes the ends with fans. Angle 0 points along -q and a quarter
// turn along +p. The cross-section is circular in local space; DrawCylinder and DrawPrism get
// ellipses from the glScalef they set first.
void DrawMesh(int axis, const float centre[3], const float halfSize[3], double startAngle, double endAngle,
              bool swapTexAxes, float uStart, float uEnd, float vStart, float vEnd, float startFactor,
              float endFactor, bool startCap, bool endCap, GLuint sideTexture, GLuint startCapTexture,
              GLuint endCapTexture, bool smooth, int segments) {
    if (axis < 0 || axis > 2) return;
    // p and q are the two remaining axes in ascending order: y and z for axis 0, x and z for axis
    // 1, x and y for axis 2.
    const int p = axis == 0 ? 1 : 0;
    const int q = axis == 2 ? 1 : 2;
    int n = segments != 0 ? segments : AutoSegments(endAngle - startAngle, 128.0, 2.0 * kPi);
    // The cap protects the fixed sine and cosine arrays below, which hold one entry more than
    // kMaxShapeSegments.
    n = std::min(n, kMaxShapeSegments);
    if (n < 1) return;
    // A straight side needs a single band. A tapering one is cut into 32, so the texture is
    // interpolated over many short quads instead of one long trapezoid.
    const int rings = startFactor == endFactor ? 1 : 32;
    // Just one of the two radial half sizes is read, so the other has no influence on the result.
    const double radial = axis == 0 ? halfSize[1] : halfSize[0];
    const double length = 2.0 * halfSize[axis];
    const double r0 = radial * startFactor, r1 = radial * endFactor;
    if (r0 < 0 || r1 < 0 || length < 0) return;
    const double slant = std::sqrt((r1 - r0) * (r1 - r0) + length * length);
    // Both a zero length and equal radii are needed to get here; the normals below divide by the
    // slant. A flat ring with different radii still passes.
    if (slant == 0) return;

    // Entry n repeats the starting angle on a full turn, but keeps its own column so that the
    // texture can end at uEnd there instead of wrapping back to uStart.
    double sn[kMaxShapeSegments + 1], cs[kMaxShapeSegments + 1];
    for (int i = 0; i <= n; ++i) {
        const double t = startAngle + i * (endAngle - startAngle) / n;
        sn[i] = std::sin(t);
        cs[i] = std::cos(t);
    }
    const double S = halfSize[axis];
    // Ring 0 lies at the negative end for axis 1 and at the positive end for axes 0 and 2. The
    // flip offsets the changed handedness of (axis, p, q), so the same vertex order stays
    // counter-clockwise from outside on all three axes.
    auto ringPos = [&](int k) {
        return axis == 1 ? centre[axis] - S + 2.0 * S * k / rings : centre[axis] + S - 2.0 * S * k / rings;
    };
    auto point = [&](int i, int k, float out[3]) {
        const double r = r0 + (r1 - r0) * k / rings;
        out[axis] = static_cast<float>(ringPos(k));
        out[p] = static_cast<float>(centre[p] + r * sn[i]);
        out[q] = static_cast<float>(centre[q] - r * cs[i]);
    };
    auto tex = [&](int i, int k) {
        const float u = uStart + (uEnd - uStart) * i / n;
        const float v = vStart + (vEnd - vStart) * k / rings;
        if (swapTexAxes) glTexCoord2f(v, u); else glTexCoord2f(u, v);
    };
    // The normal leans away from the end where the shape widens. With axis 1, radii 0 to 1 and
    // length 2, the slant is 2.236, the axial part -0.447 and the radial part 0.894, which
    // together have unit length.
    const double axial = (axis == 1 ? -1.0 : 1.0) * (r1 - r0) / slant;
    auto normal = [&](int i, float out[3]) {
        out[axis] = static_cast<float>(axial);
        out[p] = static_cast<float>(sn[i] * length / slant);
        out[q] = static_cast<float>(-cs[i] * length / slant);
    };

    Bind(sideTexture);
    float a[3], b[3], nA[3], nB[3];
    for (int k = 0; k < rings; ++k) {
        // Smooth sides give each column its own normal, so the light blends around the curve. Flat
        // sides need separate quads, because neighbouring facets cannot share a normal at their
        // common edge.
        if (smooth) {
            glBegin(GL_QUAD_STRIP);
            for (int i = 0; i <= n; ++i) {
                normal(i, nA);
                glNormal3fv(nA);
                tex(i, k);
                point(i, k, a);
                glVertex3fv(a);
                tex(i, k + 1);
                point(i, k + 1, a);
                glVertex3fv(a);
            }
            glEnd();
        } else {
            glBegin(GL_QUADS);
            for (int i = 0; i < n; ++i) {
                normal(i, nA);
                normal(i + 1, nB);
                // The sum of the two edge normals points through the middle of the facet. It is
                // not scaled back to unit length, so even lighting relies on GL normalising it.
                glNormal3f(nA[0] + nB[0], nA[1] + nB[1], nA[2] + nB[2]);
                tex(i, k); point(i, k, a); glVertex3fv(a);
                tex(i, k + 1); point(i, k + 1, a); glVertex3fv(a);
                tex(i + 1, k + 1); point(i + 1, k + 1, b); glVertex3fv(b);
                tex(i + 1, k); point(i + 1, k, b); glVertex3fv(b);
            }
            glEnd();
        }
    }
    const float away = axis == 1 ? -1.0f : 1.0f;
    // Draws an end as a fan around its centre, mapping the texture's inscribed circle onto it. The
    // far end walks the angles backwards so that it also winds counter-clockwise from outside, and
    // flips v to suit its opposite facing.
    auto cap = [&](int k, double r, float dir, GLuint texture, bool reverse) {
        Bind(texture);
        float nn[3] = {0, 0, 0};
        nn[axis] = dir;
        glBegin(GL_TRIANGLE_FAN);
        glNormal3fv(nn);
        glTexCoord2f(0.5f, 0.5f);
        float c[3];
        c[axis] = static_cast<float>(ringPos(k));
        c[p] = centre[p];
        c[q] = centre[q];
        glVertex3fv(c);
        for (int j = 0; j <= n; ++j) {
            const int i = reverse ? n - j : j;
            glTexCoord2f(static_cast<float>(0.5 + 0.5 * sn[i]),
                         static_cast<float>(reverse ? 0.5 + 0.5 * cs[i] : 0.5 - 0.5 * cs[i]));
            c[p] = static_cast<float>(centre[p] + r * sn[i]);
            c[q] = static_cast<float>(centre[q] - r * cs[i]);
            glVertex3fv(c);
        }
        glEnd();
    };
    if (startCap) cap(0, r0, away, startCapTexture, false);
    if (endCap) cap(rings, r1, -away, endCapTexture, true);
}

// With x0 < x1 and y0 < y1 the corner table runs counter-clockwise seen from +z. For the other
// facing it is read backwards, so winding and normal turn together while each corner keeps its
// texture coordinates.
void DrawQuadZ(float x0, float y0, float x1, float y1, float z, float ua, float va, float ub, float vb, bool facing) {
    const float c[4][4] = {{x0, y0, ua, va}, {x1, y0, ub, va}, {x1, y1, ub, vb}, {x0, y1, ua, vb}};
    glBegin(GL_QUADS);
    glNormal3f(0, 0, facing ? 1.0f : -1.0f);
    for (int j = 0; j < 4; ++j) {
        const int i = facing ? j : 3 - j;
        glTexCoord2f(c[i][2], c[i][3]);
        glVertex3f(c[i][0], c[i][1], z);
    }
    glEnd();
}

// Here the table order is counter-clockwise seen from -y, so facing means -y, unlike the +z of
// DrawQuadZ.
void DrawQuadY(float x0, float z0, float x1, float z1, float y, float ua, float va, float ub, float vb, bool facing) {
    const float c[4][4] = {{x0, z0, ua, va}, {x1, z0, ub, va}, {x1, z1, ub, vb}, {x0, z1, ua, vb}};
    glBegin(GL_QUADS);
    glNormal3f(0, facing ? -1.0f : 1.0f, 0);
    for (int j = 0; j < 4; ++j) {
        const int i = facing ? j : 3 - j;
        glTexCoord2f(c[i][2], c[i][3]);
        glVertex3f(c[i][0], y, c[i][1]);
    }
    glEnd();
}

// Facing means -x. The texture's u follows z and its v follows y, so ua and ub belong to z0 and z1
// although the y limits come first in the parameters.
void DrawQuadX(float y0, float z0, float y1, float z1, float x, float ua, float va, float ub, float vb, bool facing) {
    const float c[4][4] = {{y0, z0, ua, va}, {y0, z1, ub, va}, {y1, z1, ub, vb}, {y1, z0, ua, vb}};
    glBegin(GL_QUADS);
    glNormal3f(facing ? -1.0f : 1.0f, 0, 0);
    for (int j = 0; j < 4; ++j) {
        const int i = facing ? j : 3 - j;
        glTexCoord2f(c[i][2], c[i][3]);
        glVertex3f(x, c[i][0], c[i][1]);
    }
    glEnd();
}

// The unit cube spans -1 to 1, so w, h and d act as half sizes.
void DrawBox(float w, float h, float d, const CShapeTextures& T) {
    glPushMatrix();
    glScalef(w, h, d);
    struct Face { float n[3]; float v[4][5]; };
    // The row index is the texture slot: 0 is +z, 1 is -x, 2 is -y, 3 is +x, 4 is -z and 5 is +y.
    // Reordering rows would move textures to other faces. Each vertex holds x, y, z, u, v.
    static const Face faces[6] = {
        {{0, 0, 1}, {{-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}, {1, 1, 1, 1, 1}, {-1, 1, 1, 0, 1}}},
        {{-1, 0, 0}, {{-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}}},
        {{0, -1, 0}, {{1, -1, 1, 1, 1}, {-1, -1, 1, 0, 1}, {-1, -1, -1, 0, 0}, {1, -1, -1, 1, 0}}},
        {{1, 0, 0}, {{1, -1, -1, 1, 0}, {1, 1, -1, 1, 1}, {1, 1, 1, 0, 1}, {1, -1, 1, 0, 0}}},
        {{0, 0, -1}, {{-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1}, {1, 1, -1, 0, 1}, {1, -1, -1, 0, 0}}},
        {{0, 1, 0}, {{-1, 1, -1, 0, 1}, {-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, -1, 1, 1}}},
    };
    for (int s = 0; s < 6; ++s) {
        Bind(T(s));
        glBegin(GL_QUADS);
        glNormal3fv(faces[s].n);
        for (const auto& v : faces[s].v) {
            glTexCoord2f(v[3], v[4]);
            glVertex3f(v[0], v[1], v[2]);
        }
        glEnd();
    }
    glPopMatrix();
}

void DrawCylinder(float w, float h, float d, float startFactor, float endFactor, const CShapeTextures& T) {
    glPushMatrix();
    glScalef(w, h, d);
    const float c[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    // Caps use slots 2 and 5, the same -y and +y slots as the box. The u range runs from 1 down to
    // 0 because angles start at -z: +x gets 0.75 and +z gets 0.5, putting the picture's middle on
    // the +z side.
    DrawMesh(1, c, s, 0.0, 2.0 * kPi, false, 1.0f, 0.0f, 0.0f, 1.0f, startFactor, endFactor, true, true, T(0),
             T(2), T(5), true, 0);
    glPopMatrix();
}

// Draws a flat-shaded DrawMesh with one segment per side, and as a side effect updates the fit
// factors of the model type.
void DrawPrism(float w, float h, float d, const std::vector<float>& params, const CShapeTextures& T,
               CModelType* type) {
    // A prism needs at least three sides; fewer (or a missing count) is clamped so the entry stays drawable.
    int n = params.empty() ? 6 : static_cast<int>(params[0]);
    n = std::clamp(n, 3, kMaxShapeSegments);
    const double rotation = params.size() > 1 ? params[1] : 0.0;
    const double a = 2.0 * kPi / n;
    // Length of one side for corners on the unit circle: 1 for six sides, about 1.414 for four.
    const double side = std::sqrt((1 - std::cos(a)) * (1 - std::cos(a)) + std::sin(a) * std::sin(a));
    if (type) {
        // This is two divided by the perimeter, so six sides give 1/3. It is written to every
        // variation whose code starts with {PRISM}, so those entries share the value of the prism
        // drawn last.
        const float fit = static_cast<float>(1.0 / (side * n / 2.0));
        for (auto& v : type->m_variations)
            if (v.m_code.rfind("{PRISM}", 0) == 0) {
                v.m_fitMul[0] = fit;
                v.m_fitMul[2] = fit;
            }
    }
    glPushMatrix();
    glScalef(w, h, d);
    const float c[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    // The rotation is in degrees and lowers the start angle: 0 puts the first corner at +x, 90
    // puts it at -z.
    const double start = (0.5 - rotation / 180.0) * kPi;
    DrawMesh(1, c, s, start, start + 2.0 * kPi, false, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, true, true, T(0), T(2),
             T(5), false, n);
    glPopMatrix();
}

// The apex is at y = -1 and the base at y = 1. Sides use the same slots as the box; slot 2 stays
// unused because there is no -y face.
void DrawPyramid(float w, float h, float d, const CShapeTextures& T) {
    glPushMatrix();
    glScalef(w, h, d);
    auto tri = [&](int s, float nx, float ny, float nz, float ax, float az, float bx, float bz) {
        Bind(T(s));
        glBegin(GL_TRIANGLES);
        glNormal3f(nx, ny, nz);
        glTexCoord2f(0.5f, 0.0f);
        glVertex3f(0, -1, 0);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(ax, 1, az);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(bx, 1, bz);
        glEnd();
    };
    tri(0, 0, -d, 2 * h, 1, 1, -1, 1);
    tri(4, 0, -d, -2 * h, -1, -1, 1, -1);
    tri(1, -2 * h, -w, 0, -1, 1, -1, -1);
    tri(3, 2 * h, -w, 0, 1, -1, 1, 1);
    Bind(T(5));
    glBegin(GL_QUADS);
    glNormal3f(0, 1, 0);
    glTexCoord2f(0, 1); glVertex3f(-1, 1, -1);
    glTexCoord2f(0, 0); glVertex3f(-1, 1, 1);
    glTexCoord2f(1, 0); glVertex3f(1, 1, 1);
    glTexCoord2f(1, 1); glVertex3f(1, 1, -1);
    glEnd();
    glPopMatrix();
}

// Latitude is measured from the +y pole, so pi/2 is the equator and pi the -y pole; longitude 0
// points to -z. Partial ranges give domes or wedges, without closing surfaces. The two unnamed
// floats have no effect.
void DrawSphere(const float centre[3], float radius, float, float, double lonStart, double lonEnd, double latStart,
                double latEnd, bool polarMapping, float uStart, float uEnd, float vStart, float vEnd, GLuint texture,
                int lonSegments, int latSegments) {
    Bind(texture);
    int n = lonSegments != 0 ? lonSegments : AutoSegments(lonEnd - lonStart, 128.0, 2.0 * kPi);
    int m;
    // An explicit latitude count wins. Otherwise it is half the longitude count, or 1 below four
    // segments; with neither given, 64 bands cover pole to pole.
    if (latSegments != 0) m = latSegments;
    else if (lonSegments != 0) m = lonSegments < 4 ? 1 : lonSegments / 2;
    else m = AutoSegments(latEnd - latStart, 64.0, kPi);
    n = std::min(n, kMaxShapeSegments);
    m = std::min(m, kMaxShapeSegments);
    if (n < 1 || m < 1 || radius < 0) return;
    double sLon[kMaxShapeSegments + 1], cLon[kMaxShapeSegments + 1];
    double sLat[kMaxShapeSegments + 1], cLat[kMaxShapeSegments + 1];
    for (int i = 0; i <= n; ++i) {
        const double t = lonStart + i * (lonEnd - lonStart) / n;
        sLon[i] = std::sin(t);
        cLon[i] = std::cos(t);
    }
    for (int j = 0; j <= m; ++j) {
        const double t = latStart + j * (latEnd - latStart) / m;
        sLat[j] = std::sin(t);
        cLat[j] = std::cos(t);
    }
    const bool lower = latStart >= kPi / 2;
    const double cu = (uStart + uEnd) / 2.0, cv = (vStart + vEnd) / 2.0;
    const double du = (uEnd - uStart) / 2.0, dv = (vEnd - vStart) / 2.0;
    const double sgn = lower ? 1.0 : -1.0;
    auto emit = [&](int i, int j) {
        const double nx = sLat[j] * sLon[i], ny = cLat[j], nz = -sLat[j] * cLon[i];
        if (polarMapping) {
            // f is the distance from the pole in texture space, 0 at the pole and 1 at the rim. A
            // range starting at or past the equator reaches its pole at j = m, so the fraction is
            // reversed, and sgn flips v for the opposite view.
            const double f = lower ? 1.0 - static_cast<double>(j) / m : static_cast<double>(j) / m;
            glTexCoord2d(cu + sLon[i] * f * du, cv - cLon[i] * f * dv * sgn);
        } else {
            glTexCoord2f(uStart + (uEnd - uStart) * i / n, vStart + (vEnd - vStart) * j / m);
        }
        glNormal3d(nx, ny, nz);
        glVertex3d(centre[0] + radius * nx, centre[1] + radius * ny, centre[2] + radius * nz);
    };
    for (int j = 0; j < m; ++j) {
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= n; ++i) {
            // The row nearer -y goes first, which keeps the strip counter-clockwise from outside.
            emit(i, j + 1);
            emit(i, j);
        }
        glEnd();
    }
}

// Draws a ring with outer radius 1 and hole radius k before scaling, from z = -1 to 1. The front
// texture also covers the outer rim and the wall of the hole.
void DrawDisc(const float centre[3], float w, float h, float d, float k, GLuint front, GLuint back) {
    if (w == 0 || h == 0 || d == 0) return;
    glPushMatrix();
    glScalef(w, h, d);
    // The translation is applied inside the scale, so dividing first keeps the centre in unscaled
    // units: centre 3 with w = 2 moves by 1.5, which scales back to 3. This is why zero sizes
    // return early.
    glTranslatef(centre[0] / w, centre[1] / h, centre[2] / d);
    constexpr int kSectors = 180;
    const bool same = front == back;
    auto O = [](double a) { glTexCoord2d(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)); };
    // The hole's edge samples a fixed texture radius of 0.0625 whatever k is; the proportions
    // match the outer edge's 0.5 exactly at k = 0.125.
    auto I = [](double a) { glTexCoord2d(0.5 + 0.0625 * std::cos(a), 0.5 + 0.0625 * std::sin(a)); };
    auto V = [](double r, double a, double z) { glVertex3d(r * std::cos(a), r * std::sin(a), z); };
    // One texture allows a single batch for the whole ring. Two textures force a separate batch
    // for each part of every sector, since the binding cannot change inside glBegin/glEnd.
    if (same) {
        Bind(front);
        glBegin(GL_QUADS);
    }
    for (int i = 0; i < kSectors; ++i) {
        // The added constant is 2*pi/180, one sector, and must change together with kSectors.
        const double a = 2.0 * kPi * i / kSectors, b = a + 0.03490658503988659;
        if (!same) {
            Bind(front);
            glBegin(GL_QUADS);
        }
        glNormal3f(0, 0, 1);
        I(a); V(k, a, 1); O(a); V(1, a, 1); O(b); V(1, b, 1); I(b); V(k, b, 1);
        glNormal3d(std::cos(a), std::sin(a), 0); O(a); V(1, a, 1); V(1, a, -1);
        glNormal3d(std::cos(b), std::sin(b), 0); O(b); V(1, b, -1); V(1, b, 1);
        glNormal3d(-std::cos(a), -std::sin(a), 0); I(a); V(k, a, -1); V(k, a, 1);
        glNormal3d(-std::cos(b), -std::sin(b), 0); I(b); V(k, b, 1); V(k, b, -1);
        if (!same) {
            glEnd();
            Bind(back);
            glBegin(GL_QUADS);
        }
        glNormal3f(0, 0, -1);
        I(b); V(k, b, -1); O(b); V(1, b, -1); O(a); V(1, a, -1); I(a); V(k, a, -1);
        if (!same) glEnd();
    }
    if (same) glEnd();
    glPopMatrix();
}

void DrawScreenshot(float w, float h, float d, float xOffset, float zOffset, float ua, float va, float ub, float vb,
                    const CShapeTextures& T) {
    if (w == 0 || d == 0) return;
    glPushMatrix();
    glScalef(w, h, d);
    // Offsets are divided by the scale so that they stay in the caller's units: w = 2 with xOffset
    // = 1 gives -0.5 to 1.5, which scales to -1 to 3, centred on 1.
    const float x0 = xOffset / w - 1, x1 = xOffset / w + 1, z0 = zOffset / d - 1, z1 = zOffset / d + 1;
    // Moves the edge samples slightly inside the picture area, so filtering is less likely to pull
    // in what lies beyond its border.
    constexpr float e = 0.00095f;
    Bind(T(0));
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(ua, va); glVertex3f(x0, -1, z1);
    glTexCoord2f(ub, va); glVertex3f(x1, -1, z1);
    glTexCoord2f(ub, vb); glVertex3f(x1, 1, z1);
    glTexCoord2f(ua, vb); glVertex3f(x0, 1, z1);
    // Edges sample one border row or column of the front picture.
    glNormal3f(-1, 0, 0);
    glTexCoord2f(ua + e, va + e); glVertex3f(x0, -1, z0);
    glTexCoord2f(ua + e, va + e); glVertex3f(x0, -1, z1);
    glTexCoord2f(ua + e, vb - e); glVertex3f(x0, 1, z1);
    glTexCoord2f(ua + e, vb - e); glVertex3f(x0, 1, z0);
    glNormal3f(0, -1, 0);
    glTexCoord2f(ua + e, va + e); glVertex3f(x0, -1, z0);
    glTexCoord2f(ub - e, va + e); glVertex3f(x1, -1, z0);
    glTexCoord2f(ub - e, va + e); glVertex3f(x1, -1, z1);
    glTexCoord2f(ua + e, va + e); glVertex3f(x0, -1, z1);
    glNormal3f(1, 0, 0);
    glTexCoord2f(ub - e, va + e); glVertex3f(x1, -1, z1);
    glTexCoord2f(ub - e, va + e); glVertex3f(x1, -1, z0);
    glTexCoord2f(ub - e, vb - e); glVertex3f(x1, 1, z0);
    glTexCoord2f(ub - e, vb - e); glVertex3f(x1, 1, z1);
    glNormal3f(0, 1, 0);
    glTexCoord2f(ua + e, vb - e); glVertex3f(x0, 1, z1);
    glTexCoord2f(ub - e, vb - e); glVertex3f(x1, 1, z1);
    glTexCoord2f(ub - e, vb - e); glVertex3f(x1, 1, z0);
    glTexCoord2f(ua + e, vb - e); glVertex3f(x0, 1, z0);
    glEnd();
    Bind(T(1));
    glBegin(GL_QUADS);
    glNormal3f(0, 0, -1);
    // Mirroring u makes the back picture read the right way round from behind: with ua = 0 the x0
    // side, seen there on the opposite hand, gets u = 1.
    glTexCoord2f(1 - ua, va); glVertex3f(x0, -1, z0);
    glTexCoord2f(1 - ua, vb); glVertex3f(x0, 1, z0);
    glTexCoord2f(1 - ub, vb); glVertex3f(x1, 1, z0);
    glTexCoord2f(1 - ub, va); glVertex3f(x1, -1, z0);
    glEnd();
    glPopMatrix();
}
