// The box with rounded edges and corners. Each face is drawn as one patch that covers its flat part
// and the half of every adjacent rounding nearest to it, so the face's picture is stretched by arc
// length over the rounding and meets the neighbour's picture on the 45-degree line.
#include "engine/shapes/shape_builders.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Position along one face axis: flat offset and rounding angle, for an arc-length coordinate t in
// [-(f + a), f + a] where the flat half extent is f and a the arc of half a rounding of radius r.
struct AxisSample {
    double offset;
    double angle;
    double tex;
};

// Samples of one face axis: s segments over each half rounding, one over the flat part.
std::vector<AxisSample> SampleAxis(double flatLow, double flatHigh, double rLow, double rHigh, int sLow,
                                   int sHigh) {
    std::vector<AxisSample> out;
    const double aLow = rLow * kPi / 4, aHigh = rHigh * kPi / 4;
    const double total = aLow + flatLow + flatHigh + aHigh;
    if (total <= 0) return out;
    for (int i = 0; i <= sLow; ++i) {
        const double t = aLow * i / std::max(sLow, 1);
        const double ang = rLow > 0 ? -(aLow - t) / rLow : 0.0;
        out.push_back({-flatLow, ang, t / total});
        if (sLow == 0) break;
    }
    for (int i = 0; i <= sHigh; ++i) {
        const double t = aLow + flatLow + flatHigh + aHigh * i / std::max(sHigh, 1);
        const double ang = rHigh > 0 ? (t - aLow - flatLow - flatHigh) / rHigh : 0.0;
        out.push_back({flatHigh, ang, t / total});
        if (sHigh == 0) break;
    }
    return out;
}

int Segments(double r, int quality) {
    return quality ? 3 + static_cast<int>(4.0 * quality * r) : 8;
}

// Draws one face patch. (ax, ay) are the face's in-plane axes, `nAxis` its normal axis with sign
// `sign`; the samples run along ax and ay; `depth` is the flat half extent along the normal and
// `radius(iSide)` supplies the rounding radius of each in-plane direction. With `edgesOnly` the patch
// leaves out the corner cells (the front panel mode draws no corners).
void DrawFacePatch(int nAxis, double sign, int ax, int ay, bool flipU, bool flipV, const std::vector<AxisSample>& sx,
                   const std::vector<AxisSample>& sy, double depthLowX, double depthHighX, double depthLowY,
                   double depthHighY, double rxLow, double rxHigh, double ryLow, double ryHigh, double flatDepth,
                   bool edgesOnly) {
    auto emit = [&](const AxisSample& a, const AxisSample& b) {
        // Direction of the surface point from the flat box: tangent form keeps the 45-degree seams.
        const double tx = std::tan(a.angle), ty = std::tan(b.angle);
        double n[3];
        n[ax] = tx;
        n[ay] = ty;
        n[nAxis] = 1.0;
        const double len = std::sqrt(tx * tx + ty * ty + 1.0);
        for (double& c : n) c /= len;
        const double rx = a.angle < 0 ? rxLow : rxHigh;
        const double ry = b.angle < 0 ? ryLow : ryHigh;
        // On a rounding the radius of that direction applies; in a corner cell both are equal in the
        // uniform box, so either gives the sphere.
        double r = a.angle != 0 ? rx : (b.angle != 0 ? ry : std::max(rx, ry));
        double centreDepth = flatDepth;
        if (a.angle != 0) centreDepth = a.angle < 0 ? depthLowX : depthHighX;
        else if (b.angle != 0) centreDepth = b.angle < 0 ? depthLowY : depthHighY;
        if (a.angle == 0 && b.angle == 0) { r = 0; centreDepth = flatDepth + std::max(rx, ry); }
        double p[3];
        p[ax] = a.offset + r * n[ax];
        p[ay] = b.offset + r * n[ay];
        p[nAxis] = sign * (centreDepth + r * n[nAxis]);
        double nn[3] = {n[0], n[1], n[2]};
        nn[nAxis] *= sign;
        const double u = flipU ? 1.0 - a.tex : a.tex;
        const double v = flipV ? 1.0 - b.tex : b.tex;
        glTexCoord2d(u, v);
        glNormal3dv(nn);
        glVertex3dv(p);
    };
    // Order the strip so the quads face outward: (ax, ay, n) right-handed when sign is +1.
    const bool cyclic = (ay == (ax + 1) % 3) && (nAxis == (ay + 1) % 3);
    const bool reverse = (sign < 0) == cyclic;
    for (size_t j = 0; j + 1 < sy.size(); ++j) {
        glBegin(GL_QUADS);
        for (size_t i = 0; i + 1 < sx.size(); ++i) {
            const bool cornerX = sx[i].angle != 0 || sx[i + 1].angle != 0;
            const bool cornerY = sy[j].angle != 0 || sy[j + 1].angle != 0;
            if (edgesOnly && cornerX && cornerY) continue;
            if (!reverse) {
                emit(sx[i], sy[j]); emit(sx[i + 1], sy[j]); emit(sx[i + 1], sy[j + 1]); emit(sx[i], sy[j + 1]);
            } else {
                emit(sx[i], sy[j]); emit(sx[i], sy[j + 1]); emit(sx[i + 1], sy[j + 1]); emit(sx[i + 1], sy[j]);
            }
        }
        glEnd();
    }
}

}  // namespace

void DrawRoundedBox(float w, float h, float d, const std::vector<float>& params, int quality,
                    const CShapeTextures& T) {
    ScaleTexGenPlanes(w, h, d, 1.0f);
    if (params.empty() || (params.size() == 1 && params[0] == 0.0f)) {
        DrawBox(w, h, d, T);
        return;
    }
    if (params.size() == 1) {
        const double r = std::max(0.0, std::min({2.0 * params[0], static_cast<double>(w), static_cast<double>(h),
                                                 static_cast<double>(d)}));
        const double fx = w - r, fy = h - r, fz = d - r;
        const int s = r > 0 ? Segments(r, quality) : 0;
        const auto X = SampleAxis(fx, fx, r, r, s, s);
        const auto Y = SampleAxis(fy, fy, r, r, s, s);
        const auto Z = SampleAxis(fz, fz, r, r, s, s);
        // Sides in the order 0 front, 4 back, 1 left, 3 right, 2 bottom, 5 top; the texture orientation
        // follows the plain box (back and left mirrored in u).
        if (T(0)) glBindTexture(GL_TEXTURE_2D, T(0));
        DrawFacePatch(2, 1, 0, 1, false, false, X, Y, fz, fz, fz, fz, r, r, r, r, fz, false);
        if (T(4)) glBindTexture(GL_TEXTURE_2D, T(4));
        DrawFacePatch(2, -1, 0, 1, true, false, X, Y, fz, fz, fz, fz, r, r, r, r, fz, false);
        if (T(1)) glBindTexture(GL_TEXTURE_2D, T(1));
        DrawFacePatch(0, -1, 2, 1, false, false, Z, Y, fx, fx, fx, fx, r, r, r, r, fx, false);
        if (T(3)) glBindTexture(GL_TEXTURE_2D, T(3));
        DrawFacePatch(0, 1, 2, 1, true, false, Z, Y, fx, fx, fx, fx, r, r, r, r, fx, false);
        if (T(2)) glBindTexture(GL_TEXTURE_2D, T(2));
        DrawFacePatch(1, -1, 0, 2, false, false, X, Z, fy, fy, fy, fy, r, r, r, r, fy, false);
        if (T(5)) glBindTexture(GL_TEXTURE_2D, T(5));
        DrawFacePatch(1, 1, 0, 2, false, true, X, Z, fy, fy, fy, fy, r, r, r, r, fy, false);
        return;
    }
    // Front panel with one radius per side: a missing radius takes the already doubled first one,
    // then every radius is doubled.
    double r[6];
    r[0] = params[0];
    r[0] *= 2.0;
    for (int j = 1; j < 6; ++j) r[j] = (j < static_cast<int>(params.size()) ? params[j] : r[0]) * 2.0;
    for (double& v : r) v = std::max(0.0, std::min({v, static_cast<double>(w), static_cast<double>(h),
                                                   static_cast<double>(d)}));
    const auto X = SampleAxis(w - r[0], w - r[3], r[0], r[3], r[0] > 0 ? Segments(r[0], quality) : 0,
                              r[3] > 0 ? Segments(r[3], quality) : 0);
    const auto Y = SampleAxis(h - r[4], h - r[5], r[4], r[5], r[4] > 0 ? Segments(r[4], quality) : 0,
                              r[5] > 0 ? Segments(r[5], quality) : 0);
    if (T(0)) glBindTexture(GL_TEXTURE_2D, T(0));
    DrawFacePatch(2, 1, 0, 1, false, false, X, Y, d - r[0], d - r[3], d - r[4], d - r[5], r[0], r[3], r[4], r[5],
                  d - std::max({r[0], r[3], r[4], r[5]}), true);
}
