#include "engine/shapes/shape_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "engine/model_type.h"
#include "engine/shapes/shape_dispatch.h"
#include "engine/shapes/shape_test_helpers.h"
#include "imaging/svg/svg_document.h"

using shape_test::CGlBuffer;
using shape_test::Feedback;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Bounds {
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
};

Bounds BoundsOf(const std::vector<std::array<float, 3>>& v) {
    Bounds b;
    for (const auto& p : v)
        for (int i = 0; i < 3; ++i) {
            b.lo[i] = std::min(b.lo[i], p[i]);
            b.hi[i] = std::max(b.hi[i], p[i]);
        }
    return b;
}

class ShapeBuilders : public ::testing::Test {
protected:
    void SetUp() override {
        gl = std::make_unique<CGlBuffer>(64, 64);
        ASSERT_TRUE(gl->Ok());
    }
    std::unique_ptr<CGlBuffer> gl;
};

}  // namespace

TEST(ShapeArguments, ParameterReferencesAreReplacedAndMissingOnesReadZero) {
    // "%p0" is stored as -20010, "%p3" as -20007; values outside the reserved range pass unchanged.
    const std::vector<float> args{2.0f, -20010.0f, 0.5f, -20007.0f, -20011.0f};
    const auto out = ResolveShapeArguments(args, {12.5f, 1.0f});
    ASSERT_EQ(out.size(), 5u);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 12.5f);
    EXPECT_FLOAT_EQ(out[2], 0.5f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);  // the object has no parameter 3
    EXPECT_FLOAT_EQ(out[4], -20011.0f);
}

TEST_F(ShapeBuilders, BoxCoversItsHalfExtentsOnEverySide) {
    CShapeTextures T;
    std::vector<int> counts;
    const auto v = Feedback([&] { DrawBox(2, 1, 0.5f, T); }, &counts);
    const Bounds b = BoundsOf(v);
    EXPECT_NEAR(b.lo[0], -2, 1e-3);
    EXPECT_NEAR(b.hi[0], 2, 1e-3);
    EXPECT_NEAR(b.lo[1], -1, 1e-3);
    EXPECT_NEAR(b.hi[1], 1, 1e-3);
    EXPECT_NEAR(b.lo[2], -0.5, 1e-3);
    EXPECT_NEAR(b.hi[2], 0.5, 1e-3);
    EXPECT_EQ(counts.size(), 12u);  // six quads, two triangles each
}

// Segment and ring counts of the frustum emitter: automatic, clamped, one band or 32.
TEST_F(ShapeBuilders, MeshSegmentsAndRings) {
    struct Case {
        int segments;
        float f0, f1;
        size_t triangles;
    } cases[] = {
        {0, 1, 1, 128 * 2},       // automatic over a full turn, one band
        {500, 1, 1, 239 * 2},     // cut to the largest count
        {8, 0.5f, 1, 8 * 32 * 2}, // different radii: 32 bands
        {-3, 1, 1, 0},            // a negative count draws nothing
    };
    const float c[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    for (const Case& k : cases) {
        std::vector<int> counts;
        Feedback([&] { DrawMesh(1, c, s, 0, 2 * kPi, false, 0, 1, 0, 1, k.f0, k.f1, false, false, 0, 0, 0, true, k.segments); },
                 &counts);
        EXPECT_EQ(counts.size(), k.triangles) << k.segments << " " << k.f0;
    }
}

TEST_F(ShapeBuilders, ConeNormalsLeanAwayFromTheApex) {
    // Smooth cone about y with its apex at y = -1: the side normal's y part must be negative (toward
    // the apex side is wrong), matching the outward slant of the wall.
    const float c[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    glNewList(1, GL_COMPILE);
    glEndList();
    GLfloat normal[4] = {0, 0, 0, 0};
    Feedback([&] {
        DrawMesh(1, c, s, 0, 2 * kPi, false, 0, 1, 0, 1, 0, 1, false, false, 0, 0, 0, true, 16);
        glGetFloatv(GL_CURRENT_NORMAL, normal);
    });
    EXPECT_LT(normal[1], 0.0f);
    EXPECT_GT(std::hypot(normal[0], normal[2]), 0.5f);
}

TEST_F(ShapeBuilders, PrismFitMultipliersFollowTheSideCountAndZeroSidesAreClamped) {
    CModelType type;
    type.m_variations.resize(2);
    type.m_variations[0].m_code = "{PRISM}";
    type.m_variations[1].m_code = "{BOX}";
    CShapeTextures T;
    std::vector<int> counts;
    Feedback([&] { DrawPrism(1, 1, 1, {3, 0}, T, &type); }, &counts);
    EXPECT_NEAR(type.m_variations[0].m_fitMul[0], 1.0 / (1.5 * std::sqrt(3.0)), 1e-5);
    EXPECT_NEAR(type.m_variations[0].m_fitMul[2], 1.0 / (1.5 * std::sqrt(3.0)), 1e-5);
    EXPECT_FLOAT_EQ(type.m_variations[1].m_fitMul[0], 1.0f);
    EXPECT_EQ(counts.size(), 3u * 2 + 2 * 3);  // three side quads and two triangle caps
    // Zero (or missing) sides would divide by zero in the fit; the prism keeps three.
    counts.clear();
    Feedback([&] { DrawPrism(1, 1, 1, {0, 0}, T, &type); }, &counts);
    EXPECT_EQ(counts.size(), 3u * 2 + 2 * 3);
    EXPECT_TRUE(std::isfinite(type.m_variations[0].m_fitMul[0]));
}

TEST_F(ShapeBuilders, RoundedBoxStaysInsideItsExtentsAndRoundsTheCorners) {
    CShapeTextures T;
    const auto v = Feedback([&] { DrawRoundedBox(1, 1, 0.2f, {0.25f}, 5, T); });
    const Bounds b = BoundsOf(v);
    for (int i = 0; i < 3; ++i) {
        const float e = i == 2 ? 0.2f : 1.0f;
        EXPECT_NEAR(b.lo[i], -e, 1e-3) << i;
        EXPECT_NEAR(b.hi[i], e, 1e-3) << i;
    }
    // Radius 0.2 (limited by the depth): no vertex lies in the cut-off corner region.
    for (const auto& p : v) {
        const double dx = std::max(0.0, std::fabs(p[0]) - 0.8), dy = std::max(0.0, std::fabs(p[1]) - 0.8);
        EXPECT_LE(std::hypot(dx, dy), 0.2 + 1e-3);
    }
}

TEST_F(ShapeBuilders, CardCornerRadiusAndHoles) {
    CShapeTextures T;
    // Radius parameter above half the short side: the short sides become half circles.
    auto v = Feedback([&] { DrawCard(1, 0.5f, 0.01f, {0, 10}, T); });
    Bounds b = BoundsOf(v);
    EXPECT_NEAR(b.hi[0], 1, 1e-3);
    EXPECT_NEAR(b.hi[1], 0.5, 1e-3);
    for (const auto& p : v) {
        const double dx = std::max(0.0, std::fabs(p[0]) - 0.5);
        EXPECT_LE(std::hypot(dx, p[1]), 0.5 + 1e-3);
    }
    // A round hole asked at the corner is moved inward and stays inside the card.
    std::vector<int> plain, holed;
    Feedback([&] { DrawCard(1, 1, 0.01f, {3, 0.1f, 0.2f, 0, 0}, T); }, &holed);
    Feedback([&] { DrawCard(1, 1, 0.01f, {3, 0.1f}, T); }, &plain);
    EXPECT_GT(holed.size(), plain.size());
    v = Feedback([&] { DrawCard(1, 1, 0.01f, {3, 0.1f, 0.2f, 0, 0}, T); });
    b = BoundsOf(v);
    EXPECT_NEAR(b.lo[0], -1, 1e-3);
    EXPECT_NEAR(b.hi[0], 1, 1e-3);
}

TEST_F(ShapeBuilders, BusinessCardWithLargeFactorsBecomesACircle) {
    CShapeTextures T;
    const float k[8] = {0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f};
    const auto v = Feedback([&] { DrawBusinessCard(1, 1, 0.01f, k, 1, T); });
    ASSERT_FALSE(v.empty());
    for (const auto& p : v) EXPECT_LE(std::hypot(p[0], p[1]), 1.0 + 1e-3);
}

TEST_F(ShapeBuilders, CurvedScreenshotFitAndFlatFallback) {
    CModelType type;
    type.m_variations.resize(1);
    type.m_variations[0].m_code = "{CURVED_SCREENSHOT_OUTSIDE}";
    CShapeTextures T;
    auto v = Feedback([&] { DrawCurvedScreenshot(1, 1, 0.25f, 1, T, &type); });
    EXPECT_NEAR(type.m_variations[0].m_fitMul[0], 0.86327, 1e-4);
    Bounds b = BoundsOf(v);
    EXPECT_NEAR(b.hi[2] - b.lo[2], 0.5, 0.01);
    Feedback([&] { DrawCurvedScreenshot(1, 1, 0.75f, 1, T, &type); });
    EXPECT_NEAR(type.m_variations[0].m_fitMul[0], 0.47746, 1e-4);
    // Too small a bend: the flat screenshot of depth 0.001.
    v = Feedback([&] { DrawCurvedScreenshot(1, 1, 0.001f, 1, T, &type); });
    b = BoundsOf(v);
    EXPECT_NEAR(b.hi[2], 0.001, 1e-4);
}

TEST_F(ShapeBuilders, BookletPanelsFoldIntoTheDepth) {
    CShapeTextures T;
    // Two panels, not mirrored: an L whose end cap lies in the plane z = -1.
    auto v = Feedback([&] { DrawBooklet(1, 1, 1, 0, 2, 0.01f, T); });
    Bounds b = BoundsOf(v);
    EXPECT_NEAR(b.lo[0], -1, 1e-3);
    EXPECT_NEAR(b.hi[0], 1, 1e-3);
    EXPECT_NEAR(b.lo[2], -1, 1e-3);
    EXPECT_NEAR(b.hi[2], 1, 1e-3);
    // Nothing for zero panels.
    v = Feedback([&] { DrawBooklet(1, 1, 1, 0, 0, 0.01f, T); });
    EXPECT_TRUE(v.empty());
}

// Every count, mirrored or not, folds into a closed sheet inside the object's box: the caps at both
// ends meet the faces, so each edge of the emitted triangles is shared by exactly two of them, and
// the end cap stands where the last panel ends.
TEST_F(ShapeBuilders, BookletSheetsAreClosedAndStayInsideTheirBox) {
    CShapeTextures T;
    const float x = 0.02f;  // thickness parameter: the sheet is 0.04 thick, 0.04 in the unit frame
    const float t = 2 * x;
    for (const int mirrored : {0, 1}) {
        for (int n = 1; n <= 5; ++n) {
            SCOPED_TRACE("panels " + std::to_string(n) + (mirrored ? ", mirrored" : ""));
            std::vector<int> counts;
            std::vector<std::array<float, 2>> st;
            const auto v = Feedback([&] { DrawBooklet(1, 1, 1, mirrored, n, x, T); }, &counts, &st);
            ASSERT_FALSE(v.empty());
            ASSERT_EQ(st.size(), v.size());
            const Bounds b = BoundsOf(v);
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(b.lo[i], -1 - 1e-4) << "axis " << i;
                EXPECT_LE(b.hi[i], 1 + 1e-4) << "axis " << i;
            }
            // The sheet spans the whole width; from two panels on, the whole depth.
            EXPECT_NEAR(b.lo[0], -1, 1e-4);
            EXPECT_NEAR(b.hi[0], 1, 1e-4);
            EXPECT_NEAR(b.hi[2] - b.lo[2], n == 1 ? t : 2, 1e-4);

            // Closed: every edge of every triangle is shared by exactly two triangles.
            auto key = [](const std::array<float, 3>& p) {
                return std::array<long, 3>{std::lround(p[0] * 1e3), std::lround(p[1] * 1e3),
                                           std::lround(p[2] * 1e3)};
            };
            std::map<std::pair<std::array<long, 3>, std::array<long, 3>>, int> edges;
            size_t at = 0;
            for (const int count : counts) {
                ASSERT_EQ(count, 3);
                for (int k = 0; k < 3; ++k) {
                    auto a = key(v[at + k]), c = key(v[at + (k + 1) % 3]);
                    if (c < a) std::swap(a, c);
                    ++edges[{a, c}];
                }
                at += 3;
            }
            int open = 0;
            for (const auto& [edge, uses] : edges) open += uses != 2;
            EXPECT_EQ(open, 0) << "edges not shared by two triangles";

            // The sheet's end: an odd count ends with an across panel whose edge at x = -1 lies at the
            // front for one panel unmirrored or any larger count mirrored, at the back otherwise; an even
            // count ends with a deep panel in the plane z = -1, or z = +1 mirrored.
            const bool odd = n % 2 == 1;
            const bool endsAtFront = odd ? (n == 1) != (mirrored != 0) : mirrored != 0;
            int atEnd = 0;
            for (const auto& p : v) {
                if (odd && std::fabs(p[0] + 1) < 1e-4) {
                    ++atEnd;
                    EXPECT_TRUE(endsAtFront ? p[2] >= 1 - t - 1e-4 : p[2] <= -1 + t + 1e-4) << p[2];
                }
                if (!odd && std::fabs(p[2] - (endsAtFront ? 1 : -1)) < 1e-4) {
                    ++atEnd;
                    EXPECT_LE(p[0], -1 + t + 1e-4) << p[0];
                }
            }
            EXPECT_GT(atEnd, 0);

            // Each print runs over its faces from u = 0 to 1 without a gap or an overlap, each face taking
            // the next piece. The faces are the triangles whose t is 0 or 1 (edges and caps sample a
            // border row or column); their winding tells the front print's side (outward in z across,
            // s in x deep, s = +1 mirrored) from the back's.
            const float s = mirrored ? 1.0f : -1.0f;
            std::vector<std::pair<float, float>> pieces[2];
            at = 0;
            for (size_t tri = 0; tri < counts.size(); ++tri, at += 3) {
                bool face = true;
                float lo = 2, hi = -1;
                for (int k = 0; k < 3; ++k) {
                    face = face && (std::fabs(st[at + k][1]) < 1e-6f || std::fabs(st[at + k][1] - 1) < 1e-6f);
                    lo = std::min(lo, st[at + k][0]);
                    hi = std::max(hi, st[at + k][0]);
                }
                if (!face) continue;
                const auto& p0 = v[at];
                const auto& p1 = v[at + 1];
                const auto& p2 = v[at + 2];
                const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                const float nx = e1[1] * e2[2] - e1[2] * e2[1];
                const float nz = e1[0] * e2[1] - e1[1] * e2[0];
                const bool front = std::fabs(nz) > std::fabs(nx) ? nz > 0 : nx * s > 0;
                auto& list = pieces[front ? 0 : 1];
                if (std::find(list.begin(), list.end(), std::make_pair(lo, hi)) == list.end()) list.emplace_back(lo, hi);
            }
            for (int side = 0; side < 2; ++side) {
                SCOPED_TRACE(side == 0 ? "front print" : "back print");
                auto& list = pieces[side];
                ASSERT_EQ(list.size(), static_cast<size_t>(n));
                std::sort(list.begin(), list.end());
                EXPECT_NEAR(list.front().first, 0, 1e-4);
                EXPECT_NEAR(list.back().second, 1, 1e-4);
                for (size_t k = 1; k < list.size(); ++k) EXPECT_NEAR(list[k].first, list[k - 1].second, 1e-4);
            }
        }
    }
}

TEST_F(ShapeBuilders, FlattenScalesTheDocumentToTheSize) {
    CSvgDocument doc;
    const double box[4] = {0, 0, 200, 100};
    doc.SetViewport(200, 100, box);
    doc.BeginPath(SvgKind::Shape);
    doc.AddRect(0, 0, 200, 100);
    doc.EndPath(SvgKind::Shape);
    agg::path_storage out;
    FlattenSvgPath(doc, out, 2.0, 1.0);
    double maxX = 0, maxY = 0;
    for (unsigned i = 0; i < out.total_vertices(); ++i) {
        double x, y;
        if (agg::is_vertex(out.vertex(i, &x, &y))) {
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    EXPECT_NEAR(maxX, 2.0, 1e-9);
    EXPECT_NEAR(maxY, 1.0, 1e-9);
}

TEST_F(ShapeBuilders, DispatchDrawsNothingOutOfRangeAndHonoursCardArguments) {
    CModelType type;
    type.m_variations.resize(1);
    type.m_variations[0].m_code = "{CARD}";
    type.m_sideSlotIds = {0, 4, 2};
    EXPECT_TRUE(Feedback([&] { RenderModelType(type, 1, 1, 1, 0.01f, {}, {}, 2); }).empty());
    EXPECT_TRUE(Feedback([&] { RenderModelType(type, -1, 1, 1, 0.01f, {}, {}, 2); }).empty());
    // No arguments: corner radius 0.078 on each corner.
    const auto v = Feedback([&] { RenderModelType(type, 0, 1, 1, 0.01f, {}, {}, 2); });
    for (const auto& p : v) {
        const double dx = std::max(0.0, std::fabs(p[0]) - (1 - 0.078)), dy = std::max(0.0, std::fabs(p[1]) - (1 - 0.078));
        EXPECT_LE(std::hypot(dx, dy), 0.078 + 1e-3);
    }
    // An empty hole card draws nothing; a booklet code with 0 pages and arguments takes its count.
    type.m_variations[0].m_code = "{CARD_HOLE}";
    EXPECT_TRUE(Feedback([&] { RenderModelType(type, 0, 1, 1, 0.01f, {}, {}, 2); }).empty());
    type.m_variations[0].m_code = "{BOOKLET_Z_0}";
    type.m_variations[0].m_params = {0.002f, -20010.0f};
    std::vector<int> six, none;
    Feedback([&] { RenderModelType(type, 0, 1, 1, 1, {6}, {}, 2); }, &six);
    Feedback([&] { RenderModelType(type, 0, 1, 1, 1, {0}, {}, 2); }, &none);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(six.size(), 2u * (1 + 6 * 4 + 1));  // caps and four quads per panel, two triangles each
}
