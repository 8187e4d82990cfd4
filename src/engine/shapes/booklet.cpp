// Thin printed sheets: the booklet folded into a zig-zag of panels and the screen bent into an arc.
// The front picture runs over the whole unfolded (or unbent) length on one side, the back picture on
// the other, and the narrow edges sample a border row of the front picture.
#include <algorithm>
#include <cmath>

#include "engine/model_type.h"
#include "engine/shapes/shape_builders.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kLo = 0.00095f, kHi = 0.99905f;

void Bind(GLuint texture) {
    if (texture) glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace

void DrawBooklet(float w, float h, float d, int mirrored, int n, float x, const CShapeTextures& T) {
    if (n < 1 || w <= 0 || d <= 0) return;
    n = std::min(n, 64);
    glPushMatrix();
    glScalef(w, h, d);
    const float t = 2 * x;
    const float tx = t / w, tz = t / d, hx = tx / 2, hz = tz / 2;
    const float s = mirrored ? 1.0f : -1.0f;
    const int nx = (n + 1) / 2, nz = n / 2;
    const bool odd = n % 2 == 1;

    Bind(T(0));
    {
        const float Z = -s * (1 - hz);
        glBegin(GL_QUADS);
        glNormal3f(1, 0, 0);
        glTexCoord2f(kHi, kLo);
        glVertex3f(1, -1, Z + hz);
        glVertex3f(1, -1, Z - hz);
        glTexCoord2f(kHi, kHi);
        glVertex3f(1, 1, Z - hz);
        glVertex3f(1, 1, Z + hz);
        glEnd();
    }
    // Unfolded lengths: what the faces add up to, so that each print spans the whole sheet. One panel
    // covers only the width. An even count ends on a deep panel whose outer face is the long one: the
    // front face unmirrored, the back face mirrored (the sheet then runs from the back to the front).
    float L, Lb;
    if (n == 1) {
        L = Lb = 2 * w;
    } else if (odd) {
        L = Lb = 2 * w + 2 * d - t;
    } else if (mirrored) {
        L = 2 * w + 2 * d - 2 * t;
        Lb = 2 * w + 2 * d;
    } else {
        L = 2 * w + 2 * d;
        Lb = L - 2 * t;
    }
    float RF = L, RB = Lb;
    float X = 1 - hx, Z = -s * (1 - hz);
    for (int i = 0; i < n; ++i) {
        const bool across = i % 2 == 0;
        const bool last = i == n - 1;
        const float X0 = X, Z0 = Z;
        if (across) X -= (2 - tx) / nx;
        else Z += s * (2 - (odd ? tz : 0.0f)) / std::max(nz, 1);
        // Back face. A last deep panel's faces both end in the sheet's end plane z = s (mirrored, the
        // centre line has gone half a thickness past it).
        const float a = (i == 0 && mirrored) ? tx : 0.0f;
        const float b = (last && odd && !mirrored) ? tx : 0.0f;
        const float xA = X0 - s * hx + a, zA = Z0 - hz;
        const float xB = X - s * hx - b, zB = (last && !odd) ? s : Z - hz;
        float len = across ? std::fabs(xB - xA) * w : std::fabs(zB - zA) * d;
        float u0 = 1 - RB / Lb;
        RB -= len;
        float u1 = 1 - RB / Lb;
        Bind(T(1));
        glBegin(GL_QUADS);
        if (across) glNormal3f(0, 0, -1); else glNormal3f(-s, 0, 0);
        glTexCoord2f(u0, 0); glVertex3f(xA, -1, zA);
        glTexCoord2f(u1, 0); glVertex3f(xB, -1, zB);
        glTexCoord2f(u1, 1); glVertex3f(xB, 1, zB);
        glTexCoord2f(u0, 1); glVertex3f(xA, 1, zA);
        glEnd();
        if (odd && last) X = -1 - s * hx;
        // Front face.
        const float a2 = (i == 0 && !mirrored) ? tx : 0.0f;
        const float xD = X0 + s * hx + a2, zD = Z0 + hz;
        const float xC = X + s * hx, zC = (last && !odd) ? s : Z + hz;
        len = across ? std::fabs(xC - xD) * w : std::fabs(zC - zD) * d;
        u0 = RF / L;
        RF -= len;
        u1 = RF / L;
        Bind(T(0));
        glBegin(GL_QUADS);
        if (across) glNormal3f(0, 0, 1); else glNormal3f(s, 0, 0);
        glTexCoord2f(u1, 0); glVertex3f(xC, -1, zC);
        glTexCoord2f(u0, 0); glVertex3f(xD, -1, zD);
        glTexCoord2f(u0, 1); glVertex3f(xD, 1, zD);
        glTexCoord2f(u1, 1); glVertex3f(xC, 1, zC);
        glNormal3f(0, 1, 0);
        glTexCoord2f(u0, kHi); glVertex3f(xD, 1, zD); glVertex3f(xA, 1, zA);
        glTexCoord2f(u1, kHi); glVertex3f(xB, 1, zB); glVertex3f(xC, 1, zC);
        glNormal3f(0, -1, 0);
        glTexCoord2f(u0, kLo); glVertex3f(xA, -1, zA); glVertex3f(xD, -1, zD);
        glTexCoord2f(u1, kLo); glVertex3f(xC, -1, zC); glVertex3f(xB, -1, zB);
        glEnd();
    }
    // End cap where the last panel ends: an across panel's edge at x = -1 (for one panel on the side
    // where the sheet started), a deep panel's edge in the plane z = s facing out of the box.
    glBegin(GL_QUADS);
    if (odd) {
        const float zE = Z - hz;
        glNormal3f(-1, 0, 0);
        glTexCoord2f(kLo, kLo);
        glVertex3f(-1, -1, zE);
        glVertex3f(-1, -1, zE + tz);
        glTexCoord2f(kLo, kHi);
        glVertex3f(-1, 1, zE + tz);
        glVertex3f(-1, 1, zE);
    } else if (!mirrored) {
        glNormal3f(0, 0, -1);
        glTexCoord2f(kLo, kLo);
        glVertex3f(tx - 1, -1, -1);
        glVertex3f(-1, -1, -1);
        glTexCoord2f(kLo, kHi);
        glVertex3f(-1, 1, -1);
        glVertex3f(tx - 1, 1, -1);
    } else {
        glNormal3f(0, 0, 1);
        glTexCoord2f(kLo, kLo);
        glVertex3f(-1, -1, 1);
        glVertex3f(tx - 1, -1, 1);
        glTexCoord2f(kLo, kHi);
        glVertex3f(tx - 1, 1, 1);
        glVertex3f(-1, 1, 1);
    }
    glEnd();
    glPopMatrix();
}

void DrawCurvedScreenshot(float w, float h, float d, int outside, const CShapeTextures& T, CModelType* type) {
    double e0 = 0.0;
    if (d < 0.5) {
        const double a = std::atan2(1.0, 2.0 * d);
        e0 = static_cast<float>(std::sin(kPi / 2 - (kPi - 2 * a)) * 0.002 * 0.5);
    }
    if (e0 + 0.002 > d || w <= 0) {
        DrawScreenshot(w, h, std::min(d, 0.001f), 0, 0, 0, 0, 1, 1, T);
        return;
    }
    const double e = e0 / w, tw = 0.002 / w, dp = d - e;
    glPushMatrix();
    glScaled(w, h, 2.0 * w * dp);
    const double q = (outside ? 1.0 : -1.0) / (2 * dp);
    double alpha, R, c;
    if (dp < 0.5) {
        alpha = kPi - 2.0 * static_cast<float>(std::atan2(1.0, 2 * dp));
        R = 1.0 / std::sin(alpha);
        c = std::sqrt(R * R - 1) - e;
    } else {
        alpha = kPi - static_cast<float>(std::acos(2 * dp - 1));
        R = 1.0;
        c = std::cos(alpha);
    }
    const double k = dp + c;
    if (type) {
        const float fit = static_cast<float>(1.0 / (alpha * R));
        for (auto& v : type->m_variations)
            if (v.m_code.rfind("{CURVED_SCREENSHOT", 0) == 0) v.m_fitMul[0] = fit;
    }
    const double rA = outside ? R : R - tw, rB = outside ? R - tw : R;
    double cs[65], sn[65];
    double theta = kPi / 2 + alpha;
    for (int i = 0; i <= 64; ++i) {
        cs[i] = std::cos(theta);
        sn[i] = std::sin(theta);
        theta -= 2 * alpha / 64;
    }
    auto pt = [&](int i, double r, double y) { glVertex3d(r * cs[i], y, q * (r * sn[i] - k)); };
    Bind(T(0));
    if (tw > 0) {
        glBegin(GL_QUADS);
        glNormal3d(-rA * sn[0], 0, q * rA * cs[0]);
        glTexCoord2d(kLo, 0); pt(0, rB, -1); pt(0, rA, -1);
        glTexCoord2d(kLo, 1); pt(0, rA, 1); pt(0, rB, 1);
        glNormal3d(rA * sn[64], 0, -q * rA * cs[64]);
        glTexCoord2d(kHi, 0); pt(64, rA, -1); pt(64, rB, -1);
        glTexCoord2d(kHi, 1); pt(64, rB, 1); pt(64, rA, 1);
        glEnd();
    }
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 64; ++i) {
        glNormal3d(q * rA * cs[i], 0, rA * sn[i]);
        glTexCoord2d(i / 64.0, 1); pt(i, rA, 1);
        glTexCoord2d(i / 64.0, 0); pt(i, rA, -1);
    }
    glEnd();
    if (tw > 0) {
        glBegin(GL_QUAD_STRIP);
        glNormal3f(0, 1, 0);
        for (int i = 0; i <= 64; ++i) {
            glTexCoord2d(i / 64.0, kHi);
            pt(i, rB, 1);
            pt(i, rA, 1);
        }
        glEnd();
        glBegin(GL_QUAD_STRIP);
        glNormal3f(0, -1, 0);
        for (int i = 0; i <= 64; ++i) {
            glTexCoord2d(i / 64.0, kLo);
            pt(i, rA, -1);
            pt(i, rB, -1);
        }
        glEnd();
    }
    Bind(T(1));
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 64; ++i) {
        glNormal3d(-q * rB * cs[i], 0, -rB * sn[i]);
        glTexCoord2d(i / 64.0, 0); pt(i, rB, -1);
        glTexCoord2d(i / 64.0, 1); pt(i, rB, 1);
    }
    glEnd();
    glPopMatrix();
}
