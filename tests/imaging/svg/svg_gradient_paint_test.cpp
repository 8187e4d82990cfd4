/*
 * Renders rectangles through PaintGradient into small in-memory canvases and checks the pixels
 * that come out. Each case fills a SvgGradientPaintInput, by hand or through LinearBox, whose
 * colour table is a borrowed pointer to four bytes per entry, so the vector behind it has to stay
 * alive until painting is done. Canvas owns the pixel buffer; Paint draws into it and At reads it
 * back. A fresh canvas is all zero, and the cases that expect nothing to be painted depend on
 * that.
 */
#include "imaging/svg/svg_gradient_paint.h"
#include "imaging/svg/svg_pixfmt.h"

#include <agg_path_storage.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A canvas with one filled rectangle painted by a gradient; pixels read back as R, G, B, A.
struct Canvas
{
    int w, h;
    // Zeroed at construction, so a pixel that was never painted reads back with alpha 0.
    std::vector<uint8_t> px;
    agg::rendering_buffer rb;
    // The rendering buffer keeps a raw pointer into px, with w * 4 bytes per row, so px must not
    // be resized once it is attached.
    Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_ * 4, 0) { rb.attach(px.data(), w, h, w * 4); }
    // The rectangle given here is only the shape to fill. Percentages in the gradient refer to the
    // bounds inside the input, so a caller that changes the canvas height also sets boundsBottom.
    void Paint(const SvgGradientPaintInput& in, double x1, double y1, double x2, double y2, double paintOpacity = 1.0)
    {
        SvgPixfmtPlain pf(rb);
        SvgRendererBase ren(pf);
        SvgRasterizer ras;
        SvgScanline sl;
        agg::path_storage p;
        p.move_to(x1, y1);
        p.line_to(x2, y1);
        p.line_to(x2, y2);
        p.line_to(x1, y2);
        p.close_polygon();
        ras.add_path(p);
        // The identity transform makes gradient units equal to canvas pixels.
        PaintGradient(ras, sl, ren, in, agg::trans_affine(), paintOpacity);
    }
    std::array<int, 4> At(int x, int y) const
    {
        // Bytes lie in memory as B, G, R, A, hence the swapped indices in the result. On a canvas
        // 200 wide, pixel (100, 50) starts at byte (50 * 200 + 100) * 4 = 40400.
        const uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
        return {p[2], p[1], p[0], p[3]};
    }
};

std::vector<uint8_t> Ramp(std::initializer_list<std::array<uint8_t, 4>> colours)
{
    std::vector<uint8_t> t;
    for (auto& c : colours)
        t.insert(t.end(), c.begin(), c.end());
    return t;
}

// Red to blue ramp of 256 entries.
std::vector<uint8_t> RedBlue()
{
    std::vector<uint8_t> t;
    for (int i = 0; i < 256; ++i)
        t.insert(t.end(), {uint8_t(255 - i), 0, uint8_t(i), 255});
    return t;
}

// Horizontal gradient in percent of a 200 x 100 box: the geometry slots are x1, y1, x2, y2, and
// unit 1 marks a percentage. Only the address of the table is stored, so a temporary vector must
// not be passed in.
SvgGradientPaintInput LinearBox(const std::vector<uint8_t>& table, double x2Percent = 100)
{
    SvgGradientPaintInput in;
    in.type = 0;
    in.objectBoundingBox = true;
    in.geometry[0] = 0; in.geometryUnit[0] = 1;
    in.geometry[1] = 0; in.geometryUnit[1] = 1;
    in.geometry[2] = x2Percent; in.geometryUnit[2] = 1;
    in.geometry[3] = 0; in.geometryUnit[3] = 1;
    in.colorTable = table.data();
    in.colorCount = int(table.size() / 4);
    in.boundsLeft = 0; in.boundsTop = 0; in.boundsRight = 200; in.boundsBottom = 100;
    return in;
}

TEST(SvgGradientPaint, LinearBoundingBoxRunsAcrossTheBoxWhateverItsAspect)
{
    const auto table = RedBlue();
    Canvas c(200, 100);
    c.Paint(LinearBox(table), 0, 0, 200, 100);
    EXPECT_GT(c.At(1, 50)[0], 245);
    EXPECT_LT(c.At(1, 50)[2], 10);
    EXPECT_LT(c.At(198, 50)[0], 10);
    EXPECT_GT(c.At(198, 50)[2], 245);
    // The middle pixel falls near entry 128 of the ramp, which is (127, 0, 128); the tolerance
    // covers rounding of the position.
    EXPECT_NEAR(c.At(100, 50)[0], 128, 4);
    // constant down each column
    EXPECT_EQ(c.At(100, 5), c.At(100, 95));
    EXPECT_EQ(c.At(100, 50)[3], 255);
}

TEST(SvgGradientPaint, FewColoursGiveHardBandsUnlessFiltered)
{
    const auto table = Ramp({{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}});
    Canvas hard(200, 20);
    SvgGradientPaintInput in = LinearBox(table);
    in.boundsBottom = 20;
    hard.Paint(in, 0, 0, 200, 20);
    std::vector<int> levels;
    // A level is recorded only when it differs from the one before, so 200 pixels shrink to the
    // sequence of bands, 50 pixels each, and a band out of order would show.
    for (int x = 0; x < 200; ++x)
        if (levels.empty() || levels.back() != hard.At(x, 10)[0])
            levels.push_back(hard.At(x, 10)[0]);
    EXPECT_EQ(levels, (std::vector<int>{0, 85, 170, 255}));

    Canvas soft(200, 20);
    in.gradientFilter = 1;
    soft.Paint(in, 0, 0, 200, 20);
    int intermediate = 0;
    for (int x = 0; x < 200; ++x) {
        const int v = soft.At(x, 10)[0];
        if (v != 0 && v != 85 && v != 170 && v != 255)
            ++intermediate;
        // Neighbouring entries differ by 85, so filtering may move a pixel by at most one step,
        // plus one for rounding.
        EXPECT_NEAR(v, hard.At(x, 10)[0], 86) << x;
    }
    // Four bands meet at three edges: at least one blended pixel for each, and no more than four.
    EXPECT_GE(intermediate, 3);    // each edge smoothed over about a pixel
    EXPECT_LE(intermediate, 12);
    EXPECT_EQ(soft.At(10, 10)[0], 0);
    EXPECT_EQ(soft.At(190, 10)[0], 255);
}

TEST(SvgGradientPaint, SpreadModes)
{
    const auto table = RedBlue();
    struct Case { int spread; std::array<int, 3> redAt; } cases[] = {
        // x = 25% (mid first half), 49%, 75% (mid second half), 99%
        {0, {128, 0, 0}},    // pad: second half stays blue
        {1, {128, 0, 128}},  // reflect: back to red at 100%
        {2, {128, 255, 128}} // repeat: restarts red after 50%
    };
    for (const Case& k : cases) {
        Canvas c(200, 10);
        // With x2 at 50% the gradient covers pixels 0 to 99. Pixel 50 is halfway through it, 101
        // lies just past its end, and 150 is halfway through what would be the second run.
        SvgGradientPaintInput in = LinearBox(table, 50);
        in.boundsBottom = 10;
        in.spread = k.spread;
        c.Paint(in, 0, 0, 200, 10);
        EXPECT_NEAR(c.At(50, 5)[0], k.redAt[0], 8) << k.spread;
        if (k.spread == 2)
            EXPECT_GT(c.At(101, 5)[0], 240) << "repeat restarts at red";
        else
            EXPECT_LT(c.At(101, 5)[0], 12) << k.spread;
        EXPECT_NEAR(c.At(150, 5)[0], k.redAt[2], 8) << k.spread;
    }
    // Pad before the start: a gradient from 50% to 100% keeps the first colour on the left half.
    Canvas c(200, 10);
    SvgGradientPaintInput in = LinearBox(table);
    in.geometry[0] = 50;
    in.boundsBottom = 10;
    c.Paint(in, 0, 0, 200, 10);
    EXPECT_EQ(c.At(20, 5)[0], 255);
    EXPECT_GE(c.At(199, 5)[2], 250);
}

TEST(SvgGradientPaint, RadialCentredIsSymmetricAndFocusKeepsFirstEntry)
{
    const auto table = RedBlue();
    SvgGradientPaintInput in;
    in.type = 1;
    in.objectBoundingBox = true;
    // For a radial gradient the four slots are centre x, centre y, focus x and focus y, all in the
    // middle of the box here.
    for (int i = 0; i < 4; ++i) { in.geometry[i] = 50; in.geometryUnit[i] = 1; }
    in.radius = 50; in.radiusUnit = 1;
    in.colorTable = table.data();
    in.colorCount = 256;
    in.boundsRight = 100; in.boundsBottom = 100;
    Canvas c(100, 100);
    c.Paint(in, 0, 0, 100, 100);
    EXPECT_GT(c.At(50, 50)[0], 240);
    // The centre x = 50 is the border between pixels 49 and 50, so 50 + d mirrors 49 - d: for d =
    // 10, pixels 60 and 39 are both 10.5 away.
    for (int d : {10, 25, 40})
        EXPECT_NEAR(c.At(50 + d, 50)[0], c.At(49 - d, 50)[0], 4) << d;
    EXPECT_NEAR(c.At(50, 50 + 25)[0], c.At(50 + 25, 50)[0], 4);

    in.geometry[2] = 90;   // focus near the right edge
    Canvas f(100, 100);
    f.Paint(in, 0, 0, 100, 100);
    EXPECT_GT(f.At(88, 50)[0], 230);
    EXPECT_LT(f.At(12, 50)[0], f.At(88, 50)[0]);
}

TEST(SvgGradientPaint, OpacityFoldsIntoTheTableAlpha)
{
    // One entry gives every pixel the same colour, so only the opacity can change the alpha: 255 *
    // 0.5 rounds to 128.
    const auto table = Ramp({{10, 20, 30, 255}});
    SvgGradientPaintInput in = LinearBox(table);
    in.opacity = 0.5;
    Canvas c(200, 100);
    c.Paint(in, 0, 0, 200, 100);
    EXPECT_EQ(c.At(100, 50)[3], 128);
    Canvas none(200, 100);
    in.opacity = 1.0;
    // The opacity passed to the paint call acts separately from the one in the input; at 0 it
    // leaves the canvas transparent even though the input is fully opaque.
    none.Paint(in, 0, 0, 200, 100, 0.0);
    EXPECT_EQ(none.At(100, 50)[3], 0);
}

TEST(SvgGradientPaint, DegenerateGradientsPaintNothing)
{
    const auto table = RedBlue();
    SvgGradientPaintInput radial;
    radial.type = 1;
    radial.objectBoundingBox = true;
    for (int i = 0; i < 4; ++i) { radial.geometry[i] = 50; radial.geometryUnit[i] = 1; }
    radial.colorTable = table.data();
    radial.colorCount = 256;
    radial.boundsRight = 100; radial.boundsBottom = 100;
    radial.radius = 30; radial.focalRadius = 30;          // equal focal and outer radius
    SvgGradientPaintInput zeroRadius = radial;
    zeroRadius.radius = 0; zeroRadius.focalRadius = 0;
    SvgGradientPaintInput emptyTable = LinearBox(table);
    // The table pointer stays valid here; the count alone says that there is no colour.
    emptyTable.colorCount = 0;
    SvgGradientPaintInput zeroBox = LinearBox(table);
    zeroBox.boundsRight = 0;                              // zero-width box
    // The filter is switched on as well, so the zero-width box is also tried with smoothing
    // requested.
    zeroBox.gradientFilter = 1;
    for (const SvgGradientPaintInput* in : {&radial, &zeroRadius, &emptyTable, &zeroBox}) {
        Canvas c(100, 100);
        c.Paint(*in, 0, 0, 100, 100);
        EXPECT_EQ(c.At(50, 50)[3], 0);
    }
}

} // namespace
