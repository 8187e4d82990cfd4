#include "engine/text/glyph_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/text/glyph_outlines.h"
#include "platform/fonts.h"
#include "text_test_helpers.h"

namespace {

// A native outline written by hand: contours of points with line records, or with one quadratic
// spline record per contour whose control points are the given ones.
struct NativeBuilder {
    std::vector<unsigned char> bytes;
    void Put(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    using Points = std::vector<std::pair<double, double>>;
    // A contour from a start point and records of (type, points).
    void Records(std::pair<double, double> start,
                 const std::vector<std::pair<std::uint16_t, Points>>& records) {
        const size_t at = bytes.size();
        TTPOLYGONHEADER h;
        h.pfxStart.x = DoubleToFixed(start.first);
        h.pfxStart.y = DoubleToFixed(start.second);
        Put(&h, sizeof h);
        for (const auto& [type, pts] : records) {
            const std::uint16_t head[2] = {type, static_cast<std::uint16_t>(pts.size())};
            Put(head, sizeof head);
            for (const auto& p : pts) {
                POINTFX f;
                f.x = DoubleToFixed(p.first);
                f.y = DoubleToFixed(p.second);
                Put(&f, sizeof f);
            }
        }
        const std::uint32_t cb = static_cast<std::uint32_t>(bytes.size() - at);
        std::memcpy(&bytes[at], &cb, 4);
    }
    void Contour(const Points& pts, std::uint16_t type = TT_PRIM_LINE) {
        Records(pts[0], {{type, Points(pts.begin() + 1, pts.end())}});
    }
};

// A clockwise square (y up), as TrueType writes outer contours.
std::vector<std::pair<double, double>> Square(double x0, double y0, double s) {
    return {{x0, y0}, {x0, y0 + s}, {x0 + s, y0 + s}, {x0 + s, y0}};
}

std::vector<std::pair<double, double>> Circle(double cx, double cy, double r, int n, bool clockwise) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < n; ++i) {
        const double a = (clockwise ? -1 : 1) * 2 * M_PI * i / n;
        pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return pts;
}

class GlyphGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        m_old = SetGlyphSink(&m_sink);
        g_OutlineScale = 1.0f;
    }
    void TearDown() override { SetGlyphSink(m_old); }
    CGlyphRecorder m_sink;
    IGlyphSink* m_old = nullptr;
};

}  // namespace

TEST_F(GlyphGeometry, SquareHasSharpCornersAndBothCaps) {
    NativeBuilder b;
    b.Contour(Square(0, 0, 1));
    ASSERT_TRUE(DrawGlyph(b.bytes.data(), b.bytes.size(), 0.001f, 1.0f, 1));
    const auto strips = m_sink.Prims(GL_QUAD_STRIP);
    ASSERT_EQ(strips.size(), 1u);
    // Four corners plus the closing one, each with two normals and two vertices per normal.
    ASSERT_EQ(strips[0]->v.size(), 5u * 4u);
    for (size_t i = 0; i < strips[0]->v.size(); i += 2) {
        const auto& a = strips[0]->v[i];
        const auto& c = strips[0]->v[i + 1];
        EXPECT_FLOAT_EQ(a.x, c.x);
        EXPECT_FLOAT_EQ(a.z, -1.0f);  // clockwise glyph: the back vertex first
        EXPECT_FLOAT_EQ(c.z, 0.0f);
        // Normals are axis-aligned and point away from the square's centre.
        EXPECT_FLOAT_EQ(std::fabs(a.nx) + std::fabs(a.ny), 1.0f);
        EXPECT_GT(a.nx * (a.x - 0.5f) + a.ny * (a.y - 0.5f), 0.0f);
    }
    // The caps cover the square once each, front facing +z and back facing -z.
    EXPECT_NEAR(m_sink.CapArea(0.0f), 1.0, 1e-5);
    EXPECT_NEAR(m_sink.CapArea(-1.0f), -1.0, 1e-5);
    EXPECT_TRUE(m_sink.CapNormalsAre(0.0f, 1.0f));
    EXPECT_TRUE(m_sink.CapNormalsAre(-1.0f, -1.0f));
    EXPECT_EQ(g_TessError, 0u);
}

TEST_F(GlyphGeometry, RoundContourGetsOneSmoothedNormalPerPoint) {
    NativeBuilder b;
    b.Contour(Circle(0, 0, 1, 24, true));
    ASSERT_TRUE(DrawGlyph(b.bytes.data(), b.bytes.size(), 0.001f, 0.5f, 1));
    const auto strips = m_sink.Prims(GL_QUAD_STRIP);
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_EQ(strips[0]->v.size(), 25u * 2u);
    for (const auto& v : strips[0]->v) {
        // The averaged normal of a point on a circle is radial.
        const double len = std::hypot(v.nx, v.ny);
        EXPECT_NEAR((v.nx * v.x + v.ny * v.y) / len, 1.0, 1e-3);
    }
}

TEST_F(GlyphGeometry, ClosingPointEqualToStartMakesNoZeroLengthQuad) {
    auto pts = Square(0, 0, 1);
    pts.push_back(pts[0]);
    NativeBuilder b;
    b.Contour(pts);
    ASSERT_TRUE(DrawGlyph(b.bytes.data(), b.bytes.size(), 0.001f, 1.0f, 1));
    const auto strips = m_sink.Prims(GL_QUAD_STRIP);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->v.size(), 5u * 4u);
    for (const auto& v : strips[0]->v) EXPECT_TRUE(std::isfinite(v.nx) && std::isfinite(v.ny));
}

TEST_F(GlyphGeometry, ZeroExtrusionDrawsTheFrontFaceOnly) {
    NativeBuilder b;
    b.Contour(Square(0, 0, 1));
    ASSERT_TRUE(DrawGlyph(b.bytes.data(), b.bytes.size(), 0.001f, 0.0f, 1));
    EXPECT_TRUE(m_sink.Prims(GL_QUAD_STRIP).empty());
    for (const auto& p : m_sink.prims)
        for (const auto& v : p.v) EXPECT_EQ(v.z, 0.0f);
    EXPECT_NEAR(m_sink.CapArea(0.0f), 1.0, 1e-5);
}

TEST_F(GlyphGeometry, LineAndSplineRecordsGiveTheSameContourStructure) {
    // The same square once as lines and once as spline records whose control points lie on its
    // edges; format 0 shows the contours as line loops.
    NativeBuilder lines, splines;
    lines.Contour(Square(0, 0, 1));
    lines.Contour(Square(2, 0, 1));
    for (double x0 : {0.0, 2.0})
        splines.Records({x0, 0}, {{TT_PRIM_QSPLINE, {{x0, 0.5}, {x0, 1}}},
                                  {TT_PRIM_QSPLINE, {{x0 + 0.5, 1}, {x0 + 1, 1}}},
                                  {TT_PRIM_QSPLINE, {{x0 + 1, 0.5}, {x0 + 1, 0}}},
                                  {TT_PRIM_QSPLINE, {{x0 + 0.5, 0}, {x0, 0}}}});
    ASSERT_TRUE(DrawGlyph(lines.bytes.data(), lines.bytes.size(), 0.001f, 1.0f, 0));
    const auto lineLoops = m_sink.Prims(GL_LINE_LOOP);
    ASSERT_EQ(lineLoops.size(), 2u);
    m_sink.Clear();
    ASSERT_TRUE(DrawGlyph(splines.bytes.data(), splines.bytes.size(), 0.001f, 1.0f, 0));
    const auto splineLoops = m_sink.Prims(GL_LINE_LOOP);
    ASSERT_EQ(splineLoops.size(), 2u);
    for (const auto* loop : splineLoops)
        for (const auto& v : loop->v) {
            // Every flattened point lies on the square's border.
            const float fx = v.x >= 2 ? v.x - 2 : v.x;
            const bool onBorder = std::fabs(fx) < 1e-4 || std::fabs(fx - 1) < 1e-4 || std::fabs(v.y) < 1e-4 ||
                                  std::fabs(v.y - 1) < 1e-4;
            EXPECT_TRUE(onBorder) << v.x << "," << v.y;
        }
    // Solid: same caps.
    m_sink.Clear();
    ASSERT_TRUE(DrawGlyph(splines.bytes.data(), splines.bytes.size(), 0.001f, 1.0f, 1));
    EXPECT_NEAR(m_sink.CapArea(0.0f), 2.0, 1e-4);
}

TEST_F(GlyphGeometry, MalformedOutlinesFail) {
    NativeBuilder good;
    good.Contour(Square(0, 0, 1));
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    {
        NativeBuilder cubic;
        cubic.Contour(Square(0, 0, 1), TT_PRIM_CSPLINE);
        cases.push_back({"curve type 3", cubic.bytes});
    }
    {
        auto b = good.bytes;
        b[4] = 25;  // polygon type
        cases.push_back({"polygon type", b});
    }
    {
        auto b = good.bytes;
        b[0] = 200;  // contour size beyond the data
        cases.push_back({"contour size", b});
    }
    {
        auto b = good.bytes;
        b.resize(b.size() - 3);  // cut inside a point
        cases.push_back({"truncated", b});
    }
    {
        auto b = good.bytes;
        b[18] = 0xFF;  // point count beyond the contour
        cases.push_back({"point count", b});
    }
    for (const Case& c : cases)
        EXPECT_FALSE(DrawGlyph(c.bytes.data(), c.bytes.size(), 0.001f, 1.0f, 1)) << c.what;
    EXPECT_FALSE(DrawGlyph(good.bytes.data(), good.bytes.size(), 0.001f, 1.0f, 2));
    EXPECT_TRUE(DrawGlyph(nullptr, 0, 0.001f, 1.0f, 1));  // an empty glyph (a space)
}

TEST_F(GlyphGeometry, CombinePoolOverflowFailsTheGlyph) {
    // A grid of crossing bars: every crossing of two bars makes four intersection vertices.
    auto grid = [](int bars) {
        NativeBuilder b;
        for (int i = 0; i < bars; ++i) {
            const double p = i * 2.0;
            b.Contour({{p, -1}, {p, 2.0 * bars}, {p + 1, 2.0 * bars}, {p + 1, -1}});
            b.Contour({{-1, p}, {-1, p + 1}, {2.0 * bars, p + 1}, {2.0 * bars, p}});
        }
        return b.bytes;
    };
    const auto small = grid(20);  // 1600 intersections
    ASSERT_TRUE(DrawGlyph(small.data(), small.size(), 0.001f, 0.0f, 1));
    EXPECT_EQ(g_TessError, 0u);
    EXPECT_GT(GetCombinePoolCount(), 3 * 1000);
    const auto large = grid(30);  // 3600 intersections: more than 2666 fit
    EXPECT_FALSE(DrawGlyph(large.data(), large.size(), 0.001f, 0.0f, 1));
    EXPECT_EQ(g_TessError, static_cast<GLenum>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(GetCombinePoolCount(), kCombinePoolSize);  // filled to the last float
}

TEST_F(GlyphGeometry, LetterOFromAFontHasTwoWallsFacingAwayFromTheInk) {
    for (const char* face : {"Liberation Sans", "FreeSans"}) {  // TrueType and CFF outlines
        SCOPED_TRACE(face);
        m_sink.Clear();
        LOGFONT lf;
        lf.lfFaceName = face;
        lf.lfHeight = -2000;
        auto font = CFontFace::Create(lf);
        ASSERT_TRUE(font);
        CFontDC dc;
        dc.SelectFont(font.get());
        GLYPHMETRICSFLOAT gm;
        ASSERT_EQ(UseFontOutlines(&dc, 'O', 1, 500, 0.001f, 1.0f, 1, &gm, 1), 1);
        EXPECT_EQ(m_sink.lists, (std::vector<GLuint>{500}));
        EXPECT_EQ(m_sink.listsEnded, 1);
        ASSERT_EQ(m_sink.translates.size(), 1u);
        EXPECT_FLOAT_EQ(m_sink.translates[0], gm.gmfCellIncX);
        const auto walls = m_sink.Prims(GL_QUAD_STRIP);
        ASSERT_EQ(walls.size(), 2u);
        // Centre of the letter from its metrics; the outer wall faces out, the inner one into the hole.
        const float cx = gm.gmfptGlyphOriginX + gm.gmfBlackBoxX / 2;
        const float cy = gm.gmfptGlyphOriginY - gm.gmfBlackBoxY / 2;
        int outward[2] = {0, 0};
        for (int w = 0; w < 2; ++w)
            for (const auto& v : walls[w]->v)
                outward[w] += (v.nx * (v.x - cx) + v.ny * (v.y - cy)) > 0 ? 1 : -1;
        EXPECT_EQ(outward[0], static_cast<int>(walls[0]->v.size()));
        EXPECT_EQ(outward[1], -static_cast<int>(walls[1]->v.size()));
        // The caps: a ring, front towards +z; letters are about 0.7 line heights tall.
        const double front = m_sink.CapArea(0.0f);
        EXPECT_GT(front, 0.05);
        EXPECT_LT(front, gm.gmfBlackBoxX * gm.gmfBlackBoxY * 0.6);
        EXPECT_NEAR(m_sink.CapArea(-1.0f), -front, 1e-4);
        EXPECT_GT(gm.gmfBlackBoxY, 0.6f);
        EXPECT_LT(gm.gmfBlackBoxY, 0.8f);
    }
}

TEST_F(GlyphGeometry, UseFontOutlinesMeasuresWithoutLists) {
    LOGFONT lf;
    lf.lfFaceName = "Arial";
    lf.lfHeight = -2000;
    auto font = CFontFace::Create(lf);
    CFontDC dc;
    EXPECT_EQ(UseFontOutlines(&dc, 'A', 1, 1, 0.001f, 1.0f, 0, nullptr, 0), 0);  // no font selected
    dc.SelectFont(font.get());
    EXPECT_EQ(UseFontOutlines(&dc, 'A', 0, 1, 0.001f, 1.0f, 1, nullptr, 0), 1);
    EXPECT_TRUE(m_sink.prims.empty());
    GLYPHMETRICSFLOAT gm[3];
    ASSERT_EQ(UseFontOutlines(&dc, 'A', 3, 1, 0.001f, 1.0f, 0, gm, 0), 1);
    EXPECT_TRUE(m_sink.prims.empty());
    EXPECT_TRUE(m_sink.lists.empty());
    TEXTMETRIC tm;
    font->GetTextMetrics(tm);
    EXPECT_FLOAT_EQ(g_OutlineScale, 1.0f / tm.tmHeight);
    EXPECT_NEAR(gm[0].gmfCellIncX, font->GetCharAdvance(U'A') / float(tm.tmHeight), 1e-6);
    EXPECT_GT(gm[1].gmfCellIncX, 0.5f);  // 'B'
    EXPECT_EQ(gm[2].gmfCellIncY, 0.0f);
}

TEST_F(GlyphGeometry, ExtrudedPathWithHole) {
    agg::path_storage path;
    path.move_to(-1, -1);
    path.line_to(1, -1);
    path.line_to(1, 1);
    path.line_to(-1, 1);
    path.close_polygon();
    path.move_to(-0.5, -0.5);
    path.line_to(-0.5, 0.5);
    path.line_to(0.5, 0.5);
    path.line_to(0.5, -0.5);
    path.close_polygon();
    ExtrudePath(7, path, 1.0, 1.0, 0.25, 11, 12, 13, 1);
    EXPECT_EQ(m_sink.lists, (std::vector<GLuint>{7}));
    EXPECT_EQ(m_sink.listsEnded, 1);
    EXPECT_EQ(m_sink.binds, (std::vector<GLuint>{11, 13, 12}));
    EXPECT_EQ(m_sink.texturing, "begin mirror end");
    EXPECT_NEAR(m_sink.CapArea(0.25f), 4.0 - 1.0, 1e-5);  // odd winding: the inner contour is a hole
    EXPECT_NEAR(m_sink.CapArea(-0.25f), -3.0, 1e-5);
    const auto walls = m_sink.Prims(GL_QUAD_STRIP);
    ASSERT_EQ(walls.size(), 2u);
    // Sharp corners: the first point only with the new edge, the closing one only with the previous.
    EXPECT_EQ(walls[0]->v.size(), 4u * 4u);
    EXPECT_FLOAT_EQ(walls[0]->v[0].z, 0.25f);
    EXPECT_FLOAT_EQ(walls[0]->v[1].z, -0.25f);

    m_sink.Clear();
    ExtrudePath(-1, path, 1.0, 1.0, 0.25, 11, 12, 13, 0);
    EXPECT_TRUE(m_sink.lists.empty());
    EXPECT_EQ(m_sink.Prims(GL_LINE_LOOP).size(), 2u);
    m_sink.Clear();
    ExtrudePath(-1, path, 1.0, 1.0, 0.25, 11, 12, 13, 5);
    EXPECT_TRUE(m_sink.prims.empty());
}

TEST_F(GlyphGeometry, OutlineLargerThanTheFirstBufferIsBuilt) {
    // The florette of FreeSans: a CFF glyph whose native outline outgrows the first 10240 bytes.
    LOGFONT lf;
    lf.lfFaceName = "FreeSans";
    lf.lfHeight = -2000;
    auto font = CFontFace::Create(lf);
    ASSERT_TRUE(font);
    GLYPHMETRICS gm;
    ASSERT_GT(font->GetGlyphOutline(0x2740, true, GGO_NATIVE, &gm, nullptr, 0), 10240u);
    CFontDC dc;
    dc.SelectFont(font.get());
    GLYPHMETRICSFLOAT m;
    ASSERT_EQ(UseFontOutlines(&dc, 0x2740, 1, 9, 0.001f, 1.0f, 1, &m, 1), 1);
    EXPECT_EQ(m_sink.lists, (std::vector<GLuint>{9}));
    EXPECT_GT(m_sink.CapArea(0.0f), 0.05);
    EXPECT_NEAR(m_sink.CapArea(-1.0f), -m_sink.CapArea(0.0f), 1e-4);
}
