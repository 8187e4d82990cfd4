// Thin slabs with rounded corners: the plain card, the card with a slot or round hole (an outline
// path flattened and extruded), and the business card with two radii per corner.
#include <algorithm>
#include <cmath>

#include "engine/shapes/shape_builders.h"
#include "engine/shapes/shape_dispatch.h"
#include "engine/text/glyph_geometry.h"
#include "imaging/svg/svg_document.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Name 0 is skipped, not bound, so a side without a texture is drawn with whatever texture was
// bound last.
void Bind(GLuint texture) {
    if (texture) glBindTexture(GL_TEXTURE_2D, texture);
}

// Planar mapping of the card faces; the back is mirrored so it reads from behind.
struct CardMapping {
    // Half extents, which must be above zero because U and V divide by them; both card builders
    // return early otherwise. With W = 1, x = 0.5 gives U = 0.75 on the front and 1 - 0.75 = 0.25
    // on the back.
    float W, H;
    float U(float x) const { return (x + W) / (2 * W); }
    float V(float y) const { return (y + H) / (2 * H); }
};

void FrontRect(const CardMapping& m, float x0, float y0, float x1, float y1, float z) {
    DrawQuadZ(x0, y0, x1, y1, z, m.U(x0), m.V(y0), m.U(x1), m.V(y1), true);
}

void BackRect(const CardMapping& m, float x0, float y0, float x1, float y1, float z) {
    DrawQuadZ(x0, y0, x1, y1, z, 1 - m.U(x0), m.V(y0), 1 - m.U(x1), m.V(y1), false);
}

// Fills one card corner with a quarter ellipse centred at (cx, cy). The depth is passed as 2 * d
// because DrawRoundedCorner splits it around z = 0, which puts the caps at +d and -d, level with
// the flat rects. The texture radii use the same scale as U and V, so the picture runs on across
// the seam.
void Corner(const CardMapping& m, float cx, float cy, float rx, float ry, float d, double a0, double a1,
            const CShapeTextures& T) {
    const float uF = m.U(cx);
    DrawRoundedCorner(cx, cy, 0, rx, ry, 2 * d, a0, a1, uF, 1 - uF, m.V(cy), rx / (2 * m.W), ry / (2 * m.H), T(0),
                      T(1), T(2));
}

// The upper limit is applied last, so it wins if the range is inverted.
double Clamp(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

}  // namespace

// Draws a wedge of an elliptical cylinder: the curved wall, then the two caps as fans around the
// centre. Angle 0 points to -y and grows towards +x, so 0 to pi/2 is the lower right quarter and
// pi to 1.5 pi the upper left one. The back texture, if there is one, stays bound on return, so a
// caller has to bind again before it draws another face.
void DrawRoundedCorner(float cx, float cy, float cz, float rx, float ry, float depth, double startAngle,
                       double endAngle, float uF, float uB, float vC, float uR, float vR, GLuint frontTexture,
                       GLuint backTexture, GLuint sideTexture) {
    if (rx < 0 || ry < 0 || depth < 0) return;
    double sn[33], cs[33];
    // 33 samples bound 32 segments, and both end angles are included so that the arc reaches the
    // adjoining flat strips.
    for (int i = 0; i <= 32; ++i) {
        const float t = static_cast<float>(startAngle + i * (endAngle - startAngle) / 32);
        sn[i] = std::sin(t);
        cs[i] = std::cos(t);
    }
    const float zf = cz + depth / 2, zb = cz - depth / 2;
    auto px = [&](int i) { return static_cast<float>(cx + rx * sn[i]); };
    auto py = [&](int i) { return static_cast<float>(cy - ry * cs[i]); };
    Bind(sideTexture);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 32; ++i) {
        // This is the ellipse gradient (sin / rx, -cos / ry) multiplied by rx * ry, which gives
        // the outward direction without dividing by a radius that may be zero.
        glNormal3d(ry * sn[i], -rx * cs[i], 0);
        glTexCoord2f(0, 1);
        glVertex3f(px(i), py(i), zf);
        glTexCoord2f(0, 0);
        glVertex3f(px(i), py(i), zb);
    }
    glEnd();
    Bind(frontTexture);
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, 1);
    glTexCoord2f(uF, vC);
    glVertex3f(cx, cy, zf);
    for (int i = 0; i <= 32; ++i) {
        glTexCoord2d(uF + uR * sn[i], vC - vR * cs[i]);
        glVertex3f(px(i), py(i), zf);
    }
    glEnd();
    Bind(backTexture);
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, -1);
    glTexCoord2f(uB, vC);
    glVertex3f(cx, cy, zb);
    // The arc runs backwards so that the fan is counter-clockwise when seen from -z, and u is
    // subtracted because the back picture is mirrored.
    for (int i = 32; i >= 0; --i) {
        glTexCoord2d(uB - uR * sn[i], vC - vR * cs[i]);
        glVertex3f(px(i), py(i), zb);
    }
    glEnd();
}

void DrawCard(float W, float H, float d, const std::vector<float>& params, const CShapeTextures& T) {
    if (W <= 0 || H <= 0) return;
    glPushMatrix();
    ScaleTexGenPlanes(W, H, d, 1.0f);
    const int k = params.empty() ? 0 : static_cast<int>(params[0]);
    const double p = params.size() >= 2 ? params[1] : 0.0;
    // R is twice the clamped parameter, so capping r at half of W and of H keeps R within both
    // half extents. With W = 1, H = 0.6 and p = 0.5, r becomes 0.3 and R = 0.6, which turns the
    // two short sides into half circles.
    double r = Clamp(p, 0.0, W / 2.0);
    r = Clamp(r, 0.0, H / 2.0);
    const float R = static_cast<float>(std::min(2 * r, static_cast<double>(std::min(W, H))));
    const CardMapping m{W, H};
    if (k == 0) {
        if (r > 0) {
            Corner(m, R - W, H - R, R, R, d, kPi, 1.5 * kPi, T);
            Corner(m, R - W, R - H, R, R, d, 1.5 * kPi, 2 * kPi, T);
            Corner(m, W - R, H - R, R, R, d, 0.5 * kPi, kPi, T);
            Corner(m, W - R, R - H, R, R, d, 0, 0.5 * kPi, T);
        }
        for (int face = 0; face < 2; ++face) {
            Bind(face == 0 ? T(0) : T(1));
            auto rect = [&](float x0, float y0, float x1, float y1) {
                if (face == 0) FrontRect(m, x0, y0, x1, y1, d);
                else BackRect(m, x0, y0, x1, y1, -d);
            };
            rect(R - W, R - H, W - R, H - R);
            // Without rounding the centre rect already covers the whole face and these four strips
            // would have no area.
            if (r > 0) {
                rect(R - W, -H, W - R, R - H);
                rect(R - W, H - R, W - R, H);
                rect(-W, R - H, R - W, H - R);
                rect(W - R, R - H, W, H - R);
            }
        }
        // The flat walls stop at distance R from each card corner, where the curved walls of the
        // corner pieces take over.
        Bind(T(2));
        DrawQuadY(R - W, -d, W - R, d, -H, 0, 0, 0, 0, true);
        DrawQuadY(R - W, -d, W - R, d, H, 0, 0, 0, 0, false);
        DrawQuadX(R - H, -d, H - R, d, -W, 0, 0, 0, 0, true);
        glBegin(GL_QUADS);
        glNormal3f(1, 0, 0);
        glTexCoord2f(0, 0);
        glVertex3f(W, R - H, -d);
        glVertex3f(W, H - R, -d);
        glVertex3f(W, H - R, d);
        glVertex3f(W, R - H, d);
        glEnd();
    } else {
        CSvgDocument doc;
        // The box starts at 0 although the path is centred on the origin; FlattenSvgPath subtracts
        // the box origin, so a zero origin leaves the outline centred.
        const double box[4] = {0, 0, 2.0 * W, 2.0 * H};
        doc.SetViewport(static_cast<int>(2 * W), static_cast<int>(2 * H), box);
        doc.BeginPath(SvgKind::Shape);
        doc.AddRoundedRect(-W, -H, 2 * W, 2 * H, R, R);
        // Another kind, or fewer than five parameters, leaves the rounded outline without a hole.
        if (params.size() >= 5 && k >= 1 && k <= 3) {
            // The margin keeps the clamp ranges below valid: a <= H - e gives a + e <= H <= 2 * H
            // - a - e, and the same holds for W.
            constexpr double e = 0.0001;
            const double p2 = params[2], p3 = params[3], p4 = params[4];
            if (k == 1) {
                // Horizontal slot centred on x = 0, with half length p2 and half height a. Its
                // height is measured from the y = -H edge: with H = 0.6, p2 = 0.2, p3 = 0.05 and
                // p4 = 0.5, a = 0.05 and cy = 1.0 - 0.6 = 0.4, and the end arcs bulge out to x =
                // 0.2 and -0.2.
                const double a = std::min({p2, p3, H - e});
                const double cy = Clamp(2 * p4, a + e, 2 * H - a - e) - H;
                doc.MoveTo(p2 - a, cy + a);
                doc.ArcTo(a, a, 0, false, false, p2 - a, cy - a);
                doc.HLineTo(a - p2);
                doc.ArcTo(a, a, 0, false, false, a - p2, cy + a);
                doc.HLineTo(p2 - a);
                doc.ClosePath();
            } else if (k == 2) {
                // Vertical slot centred on y = 0. The half length L is limited first, so that a,
                // which is at most L, cannot make the straight sides run backwards.
                const double L = std::min(p2, H - e);
                const double a = std::min({L, p3, W - e});
                const double cx = Clamp(2 * p4, a + e, 2 * W - a - e) - W;
                doc.MoveTo(cx - a, L - a);
                doc.ArcTo(a, a, 0, false, false, cx + a, L - a);
                doc.VLineTo(a - L);
                doc.ArcTo(a, a, 0, false, false, cx - a, a - L);
                doc.VLineTo(L - a);
                doc.ClosePath();
            } else {
                // Round hole made of two half circles, because an SVG arc whose end equals its
                // start draws nothing.
                const double a = std::min({p2, W - e, H - e});
                const double cx = Clamp(2 * p3, a + e, 2 * W - a - e) - W;
                const double cy = Clamp(2 * p4, a + e, 2 * H - a - e) - H;
                doc.MoveTo(cx - a, cy);
                doc.ArcTo(a, a, 0, false, false, cx + a, cy);
                doc.ArcTo(a, a, 0, false, false, cx - a, cy);
                doc.ClosePath();
            }
        }
        doc.EndPath(SvgKind::Shape);
        agg::path_storage outline;
        // A negative size turns off the fit scaling, so the outline keeps the card's own units for
        // the extrusion.
        FlattenSvgPath(doc, outline, -1.0, 1.0);
        ExtrudePath(-1, outline, W, H, d, T(0), T(1), T(2), 1);
    }
    glPopMatrix();
}

void DrawBusinessCard(float W, float H, float d, const float k[8], int keep, const CShapeTextures& T) {
    if (W <= 0 || H <= 0) return;
    glPushMatrix();
    ScaleTexGenPlanes(W, H, d, 1.0f);
    const float M = std::max(W, H);
    // Both axes are scaled by the longer half side, so equal factors give a circular corner
    // whatever the card's proportions. The values are half of the drawn radii, which is why the
    // limits below are W and H and not the full sides.
    float blx = M * k[0], bly = M * k[1], brx = M * k[2], bry = M * k[3];
    float trx = M * k[4], tyr = M * k[5], tlx = M * k[6], tly = M * k[7];
    for (float* v : {&blx, &bly, &brx, &bry, &trx, &tyr, &tlx, &tly}) *v = std::max(*v, 0.0f);
    // Shrinks two radii that share a side until their sum equals the limit. With limit 1, 0.8 and
    // 0.4 become about 0.667 and 0.333. With keep set, the other radius of both corners shrinks by
    // the same share, which preserves each corner's shape.
    auto test = [&](float& a, float& b, float limit, float& pa, float& pb) {
        const float S = a + b;
        if (S > limit && S > 0) {
            const float f = (S - limit) / S;
            a -= f * a;
            b -= f * b;
            if (keep) {
                pa -= f * pa;
                pb -= f * pb;
            }
        }
    };
    test(blx, brx, W, bly, bry);
    test(trx, tlx, W, tly, tyr);
    test(bly, tly, H, blx, tlx);
    test(bry, tyr, H, brx, trx);
    // The diagonal pairs are limited too, so the tallest bottom corner and the tallest top corner
    // fit above each other and yB stays at or below yT, apart from rounding. Later calls only
    // shrink values, so the limits already met still hold.
    test(bly, tyr, H, blx, trx);
    test(bry, tly, H, brx, tlx);
    const CardMapping m{W, H};
    if (blx > 0 && bly > 0) Corner(m, 2 * blx - W, 2 * bly - H, 2 * blx, 2 * bly, d, 1.5 * kPi, 2 * kPi, T);
    if (brx > 0 && bry > 0) Corner(m, W - 2 * brx, 2 * bry - H, 2 * brx, 2 * bry, d, 0, 0.5 * kPi, T);
    if (trx > 0 && tyr > 0) Corner(m, W - 2 * trx, H - 2 * tyr, 2 * trx, 2 * tyr, d, 0.5 * kPi, kPi, T);
    if (tlx > 0 && tly > 0) Corner(m, 2 * tlx - W, H - 2 * tly, 2 * tlx, 2 * tly, d, kPi, 1.5 * kPi, T);
    const float xL = std::max(2 * blx, 2 * tlx) - W, xR = W - std::max(2 * brx, 2 * trx);
    const float yB = std::max(2 * bly, 2 * bry) - H, yT = H - std::max(2 * tly, 2 * tyr);
    auto rect = [&](float x0, float y0, float x1, float y1) {
        Bind(T(0));
        FrontRect(m, x0, y0, x1, y1, d);
        Bind(T(1));
        BackRect(m, x0, y0, x1, y1, -d);
    };
    // There is no diagonal limit in x, so xL can pass xR: blx = trx = 0.9 * W with the other two
    // at 0 gives xL = 0.8 * W and xR = -0.8 * W. The centre rect is then skipped, and the left
    // rect ends at xR, where the right one starts.
    if (xL < xR) rect(xL, std::min(yB, yT), xR, std::max(yB, yT));
    if (bly > 0 || bry > 0) rect(2 * blx - W, -H, W - 2 * brx, std::min(yB, yT));
    if (tly > 0 || tyr > 0) rect(2 * tlx - W, std::max(yB, yT), W - 2 * trx, H);
    if ((blx > 0 || tlx > 0) && yB < yT) rect(-W, yB, std::min(xL, xR), yT);
    if ((brx > 0 || trx > 0) && yB < yT) rect(xR, yB, W, yT);
    Bind(T(2));
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    // Each wall uses the two radii on its own side, not xL, xR, yB or yT, so that it ends exactly
    // where its corner arcs begin.
    float x0 = 2 * blx - W, x1 = W - 2 * brx;
    glNormal3f(0, -1, 0);
    glVertex3f(x0, -H, -d); glVertex3f(x1, -H, -d); glVertex3f(x1, -H, d); glVertex3f(x0, -H, d);
    x0 = 2 * tlx - W;
    x1 = W - 2 * trx;
    glNormal3f(0, 1, 0);
    glVertex3f(x0, H, -d); glVertex3f(x0, H, d); glVertex3f(x1, H, d); glVertex3f(x1, H, -d);
    float y0 = 2 * bly - H, y1 = H - 2 * tly;
    glNormal3f(-1, 0, 0);
    glVertex3f(-W, y0, -d); glVertex3f(-W, y0, d); glVertex3f(-W, y1, d); glVertex3f(-W, y1, -d);
    y0 = 2 * bry - H;
    y1 = H - 2 * tyr;
    glNormal3f(1, 0, 0);
    glVertex3f(W, y0, -d); glVertex3f(W, y1, -d); glVertex3f(W, y1, d); glVertex3f(W, y0, d);
    glEnd();
    glPopMatrix();
}
