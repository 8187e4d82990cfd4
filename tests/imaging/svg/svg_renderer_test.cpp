// Renderer behaviour on small documents: fitting, opacity, masks, clip paths, filters, compositing.
#include "imaging/svg/svg_dib.h"
#include "imaging/svg/svg_renderer.h"

#include "foundation/base64.h"
#include "imaging/dib.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <array>
#include <string>

namespace {

// Renders SVG text into a fresh image of its own viewport size (factor 1).
struct Rendered
{
    CSvgDib dib;
    // The factors are passed straight to the loader and scale the document's own size. The length
    // argument is 0 because the text is zero-terminated.
    explicit Rendered(const std::string& svg, double w = 1.0, double h = 1.0)
    {
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // failed load is recorded and the test goes on.
        EXPECT_EQ(dib.LoadMemory("", svg.c_str(), 0, true, w, h), 1) << svg;
    }
    // R, G, B, A
    std::array<int, 4> At(int x, int y) const
    {
        const uint32_t p = dib.GetPixel(x, y);
        // The pixel is one 32-bit value with alpha in the top byte, then red, green and blue.
        // Alpha moves to the end here to match the order of the expected arrays.
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), int(p >> 24)};
    }
    int Alpha(int x, int y) const { return At(x, y)[3]; }
};

std::string Svg(int w, int h, const std::string& body, const std::string& viewBox = "")
{
    // Without an explicit view box one user unit is one pixel, so the coordinates in the test
    // pictures can be read as pixel positions.
    const std::string vb = viewBox.empty() ? "0 0 " + std::to_string(w) + " " + std::to_string(h) : viewBox;
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\" viewBox=\"" + vb + "\">" + body + "</svg>";
}

TEST(SvgRenderer, WideViewBoxIsScaledToTheWidthAndCentredVertically)
{
    // The smaller of the factors 100/200 and 100/100 is used, so the picture becomes 100 x 50. The
    // 50 rows left over are split evenly, which puts it in rows 25 to 74.
    Rendered r(Svg(100, 100, "<rect x='0' y='0' width='200' height='100' fill='#f00'/>", "0 0 200 100"));
    EXPECT_EQ(r.Alpha(50, 10), 0);
    EXPECT_EQ(r.Alpha(50, 89), 0);
    EXPECT_EQ(r.At(50, 30), (std::array<int, 4>{255, 0, 0, 255}));
    // Row 74 is the last one covered and has to be fully opaque, without a soft edge.
    EXPECT_EQ(r.At(1, 74), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(r.dib.LastRendered().top, 25);
    EXPECT_GE(r.dib.LastRendered().bottom, 75);   // the rasteriser may report the edge's empty cell row
    EXPECT_LE(r.dib.LastRendered().bottom, 76);
}

TEST(SvgRenderer, GroupOpacityGoesThroughALayerShapeOpacityIntoTheFill)
{
    // The left square is drawn opaque into the group's layer, which is then blended at half
    // strength. The right one has no layer and carries the opacity in its fill colour. The
    // different rounding of 127.5 tells the two routes apart.
    Rendered r(Svg(40, 20, "<g opacity='0.5'><rect x='0' y='0' width='20' height='20' fill='#00f'/></g>"
                           "<rect x='20' y='0' width='20' height='20' fill='#00f' opacity='0.5'/>"));
    EXPECT_EQ(r.Alpha(10, 10), 127);   // layer alpha 0.5 x 255 truncated
    EXPECT_EQ(r.Alpha(30, 10), 128);   // fill alpha 0.5 x 255 rounded
    // Overlapping shapes inside a group layer do not show through each other.
    Rendered g(Svg(20, 20, "<g opacity='0.5'><rect width='20' height='20' fill='#f00'/>"
                           "<rect width='20' height='20' fill='#00f'/></g>"));
    // Blue covers red completely inside the layer before the opacity is applied. Applying it to
    // each shape instead would leave some red here.
    EXPECT_EQ(g.At(10, 10)[0], 0);
    EXPECT_EQ(g.At(10, 10)[2], 255);
}

TEST(SvgRenderer, MaskLuminanceScalesTheElement)
{
    // The expected alpha is the mask's luminance times the opaque element: white keeps it, black
    // removes it, and the grey 0x80 leaves 128.
    struct Case { const char* fill; int alpha; } cases[] = {{"#fff", 255}, {"#000", 0}, {"#808080", 128}};
    for (const Case& c : cases) {
        Rendered r(Svg(20, 20, std::string("<mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' width='20' height='20'>"
                                           "<rect width='20' height='20' fill='") + c.fill + "'/></mask>"
                                           "<rect width='20' height='20' fill='#0a0' mask='url(#m)'/>"));
        EXPECT_NEAR(r.Alpha(10, 10), c.alpha, 1) << c.fill;
        // At alpha 0 the colour carries no information, so it is compared only where something is
        // visible. The green of #0a0 is 0xAA, or 170.
        if (c.alpha)
            EXPECT_EQ(r.At(10, 10)[1], 170) << c.fill;
    }
}

TEST(SvgRenderer, ClipPathsDrawTheirShapesOpaqueWithTheirRule)
{
    // fill="none" in a clip path hides the element; a gradient fill counts as opaque black.
    Rendered none(Svg(20, 20, "<clipPath id='c'><rect width='20' height='20' fill='none'/></clipPath>"
                              "<rect width='20' height='20' fill='#f00' clip-path='url(#c)'/>"));
    EXPECT_EQ(none.Alpha(10, 10), 0);
    Rendered half(Svg(20, 20, "<clipPath id='c'><rect width='10' height='20' fill='#123456' fill-opacity='0.1'/></clipPath>"
                              "<rect width='20' height='20' fill='#f00' clip-path='url(#c)'/>"));
    // The clip shape's fill-opacity of 0.1 must not weaken the element; only the shape's area
    // counts.
    EXPECT_EQ(half.Alpha(5, 10), 255);
    EXPECT_EQ(half.Alpha(15, 10), 0);
    // Even-odd rule of the clip path: the inner square is a hole.
    Rendered eo(Svg(30, 30, "<clipPath id='c' clip-rule='evenodd'><path d='M0 0H30V30H0Z M10 10H20V20H10Z'/></clipPath>"
                            "<rect width='30' height='30' fill='#f00' clip-path='url(#c)'/>"));
    // (5,5) lies inside the outer square only and is painted. (15,15) lies inside both, an even
    // count, and stays empty.
    EXPECT_EQ(eo.Alpha(5, 5), 255);
    EXPECT_EQ(eo.Alpha(15, 15), 0);
    // Mask and clip path together: masked only.
    Rendered both(Svg(20, 20, "<mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' width='20' height='20'>"
                              "<rect width='20' height='20' fill='#fff'/></mask>"
                              "<clipPath id='c'><rect width='5' height='5'/></clipPath>"
                              "<rect width='20' height='20' fill='#f00' mask='url(#m)' clip-path='url(#c)'/>"));
    // The point lies outside the 5 x 5 clip square but inside the mask, so full alpha shows that
    // the clip path was not applied.
    EXPECT_EQ(both.Alpha(15, 15), 255);
}

TEST(SvgRenderer, DisplayNoneIsSkippedButDrawnInsideMasks)
{
    Rendered r(Svg(20, 20, "<rect width='20' height='20' fill='#f00' display='none'/>"));
    EXPECT_EQ(r.Alpha(10, 10), 0);
    Rendered m(Svg(20, 20, "<mask id='m' maskUnits='userSpaceOnUse' x='0' y='0' width='20' height='20'>"
                           "<rect width='20' height='20' fill='#fff' display='none'/></mask>"
                           "<rect width='20' height='20' fill='#f00' mask='url(#m)'/>"));
    // The mask's rectangle is white, so full alpha is possible only if it was drawn despite
    // display='none'.
    EXPECT_EQ(m.Alpha(10, 10), 255);
}

TEST(SvgRenderer, BlurSpreadsTheElementWithinTheFilterRegion)
{
    // The box spans 20 to 40 and the region adds 2 units on each side, giving 18 to 42. Pixel 18
    // is therefore the first that can receive blur and pixel 17 the last that cannot.
    Rendered r(Svg(60, 60, "<filter id='f'><feGaussianBlur stdDeviation='3'/></filter>"
                           "<rect x='20' y='20' width='20' height='20' fill='#00f' filter='url(#f)'/>"));
    // The centre is 10 units from each edge, more than three standard deviations, so hardly any
    // alpha is lost.
    EXPECT_GT(r.Alpha(30, 30), 240);
    // Pixel 19 sits just outside the edge, where a blurred step has fallen to a little under half.
    // The wide limits leave room for different approximations of the Gaussian.
    EXPECT_GT(r.Alpha(19, 30), 60);
    EXPECT_LT(r.Alpha(19, 30), 200);
    EXPECT_GT(r.Alpha(18, 30), 0);
    // The default region is the box widened by 10% on each side: nothing beyond it.
    EXPECT_EQ(r.Alpha(17, 30), 0);
    EXPECT_EQ(r.At(30, 30)[2], 255);
}

TEST(SvgRenderer, ColourMatrixGreysAndLuminanceToAlpha)
{
    Rendered r(Svg(20, 20, "<filter id='g'><feColorMatrix type='saturate' values='0'/></filter>"
                           "<rect width='20' height='20' fill='#f00' filter='url(#g)'/>"));
    const auto p = r.At(10, 10);
    // Saturation 0 must give a pure grey, so the three channels are equal whatever the exact
    // weight is.
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_NEAR(p[0], 54, 2);   // 0.213 x 255
    Rendered l(Svg(20, 20, "<filter id='l'><feColorMatrix type='luminanceToAlpha'/></filter>"
                           "<rect width='20' height='20' fill='#fff' filter='url(#l)'/>"));
    EXPECT_EQ(l.Alpha(10, 10), 255);
    // The luminance goes into alpha alone, and the colour channels become 0 even for a white
    // source.
    EXPECT_EQ(l.At(10, 10)[0], 0);
}

TEST(SvgRenderer, CompositingModeAppliesTheOperations)
{
    const std::string body = "<rect width='20' height='20' fill='#ff8000'/>"
                             "<rect width='20' height='20' fill='#8080ff' comp-op='multiply'/>";
    Rendered r(Svg(20, 20, body));
    EXPECT_TRUE(r.dib.EmbeddedDocument().CompOpUsed());
    // Multiply takes the product of the channels over 255: red 255 x 128 / 255 = 128, green 128 x
    // 128 / 255 = 64, blue 0.
    const auto p = r.At(10, 10);
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_NEAR(p[1], 64, 2);
    EXPECT_NEAR(p[2], 0, 2);
    EXPECT_EQ(p[3], 255);
    // dst-out with half alpha leaves half of the destination, still straight alpha.
    Rendered d(Svg(20, 20, "<rect width='20' height='20' fill='#00ff00'/>"
                           "<rect width='20' height='20' fill='#000' fill-opacity='0.5' comp-op='dst-out'/>"));
    EXPECT_NEAR(d.Alpha(10, 10), 128, 2);
    // Straight alpha keeps green at full strength while alpha halves; a premultiplied pixel would
    // show about 128 here.
    EXPECT_NEAR(d.At(10, 10)[1], 255, 3);
}

TEST(SvgRenderer, ExpandWidthGrowsFilledOutlinesByHalfOfIt)
{
    const std::string svg = Svg(40, 40, "<rect x='10' y='10' width='20' height='20' fill='#000'/>");
    CSvgDib a, b;
    ASSERT_EQ(a.LoadMemory("", svg.c_str(), 0, true, 1.0, 1.0, 0.00005), 1);
    // A width of 2 moves each edge outwards by 1, so the square from 10 to 30 covers 9 to 31.
    // Pixels 9 and 30 become full, while 8 and 31 stay empty. The tiny width used for the first
    // image leaves pixel 9 untouched.
    ASSERT_EQ(b.LoadMemory("", svg.c_str(), 0, true, 1.0, 1.0, 2.0), 1);
    EXPECT_EQ(a.GetPixel(9, 20) >> 24, 0u);
    EXPECT_EQ(b.GetPixel(9, 20) >> 24, 255u);
    EXPECT_EQ(b.GetPixel(30, 20) >> 24, 255u);
    EXPECT_EQ(b.GetPixel(8, 20) >> 24, 0u);
    EXPECT_EQ(b.GetPixel(31, 20) >> 24, 0u);
}

TEST(SvgRenderer, ZeroSizedViewBoxDrawsNothing)
{
    // A view box without size offers no scale to fit by. The load must still succeed, which the
    // helper checks, and leave a transparent image.
    Rendered r(Svg(20, 20, "<rect width='20' height='20' fill='#f00'/>", "0 0 0 0"));
    EXPECT_EQ(r.Alpha(10, 10), 0);
}

TEST(SvgRenderer, HostileValuesDrawNothingOrClippedNeverCrash)
{
    const char* bodies[] = {
        // The reader refuses numbers above 1e9; a transform can still multiply them far beyond.
        "<rect x='-5e8' y='-5e8' width='1e9' height='1e9' fill='#f00'/>",
        "<path d='M 1e9 1e9 L -1e9 5 L 10 -1e9 Z' fill='#f00' stroke='#000' stroke-width='1e9'/>",
        "<g transform='scale(1e9)'><path d='M -1e9 -1e9 C 1e9 -1e9 1e9 1e9 -1e9 1e9 Z' fill='#f00'/></g>",
        "<filter id='f'><feGaussianBlur stdDeviation='1e9'/></filter><rect width='20' height='20' filter='url(#f)'/>",
        "<text x='5' y='15' font-size='0' font-family='DejaVu Sans'>zero</text>",
        "<radialGradient id='g' r='0'><stop offset='0' stop-color='#f00'/></radialGradient>"
        "<rect width='20' height='20' fill='url(#g)'/>",
        "<radialGradient id='g' r='30%' fr='30%'><stop offset='0' stop-color='#f00'/><stop offset='1' stop-color='#00f'/>"
        "</radialGradient><rect width='20' height='20' fill='url(#g)'/>",
    };
    for (const char* body : bodies) {
        // The helper also requires a successful load, so these values have to pass the reader and
        // be dealt with while drawing.
        Rendered r(Svg(20, 20, body));
        EXPECT_TRUE(r.dib.IsValid()) << body;
    }
    // The whole plane filled by a rectangle of astronomic size is still just the canvas.
    Rendered big(Svg(20, 20, bodies[0]));
    // The rectangle reaches from -5e8 to 5e8 in both directions, so it must cover each pixel of
    // the canvas rather than be dropped for its size.
    EXPECT_EQ(big.Alpha(10, 10), 255);
    // Sizes no image can have leave the image empty instead of overflowing.
    CSvgDib dib;
    // The load reports success because the document itself was read. Only the image could not be
    // made, so callers have to check IsValid() as well as the return value.
    EXPECT_EQ(dib.LoadMemory("", Svg(20, 20, "<rect width='5' height='5'/>").c_str(), 0, true, 1e300, 1e300), 1);
    EXPECT_FALSE(dib.IsValid());
}

TEST(SvgRenderer, TransformedBoxBoundsRoundsOutwards)
{
    // The first four arguments are two corners, not a position and a size: the right edge is 10.2
    // x 2 = 20.4 and becomes 21. Edges that land on whole numbers, such as 5.0 x 2 = 10, are not
    // widened.
    const RECT r = TransformedBoxBounds(0.5, 0.5, 10.2, 5.0, agg::trans_affine_scaling(2.0));
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 21);
    EXPECT_EQ(r.bottom, 10);
    const RECT q = TransformedBoxBounds(0, 0, 10, 10, agg::trans_affine_rotation(3.141592653589793 / 4));
    // The corner (0,10) turns to x = -7.07 and is expected as -7, while (10,0) turns to 7.07 and
    // is expected as 8.
    EXPECT_EQ(q.left, -7);
    EXPECT_EQ(q.right, 8);
}

TEST(SvgRenderer, PlainBlendUsesTheIntegerFormula)
{
    // Half-transparent red over opaque blue: D = (128 + 255) x 256 - 128 x 255.
    uint8_t p[4] = {255, 0, 0, 255};   // B, G, R, A
    SvgBlenderPlain::blend_pix(p, 255, 0, 0, 128, 255);
    // D is 383 x 256 - 32640 = 65408, the combined alpha scaled by 256. Dividing by it brings the
    // colours back to straight alpha.
    const unsigned D = (128 + 255) * 256 - 128 * 255;
    // Integer division truncates: 65408 / 256 is 255.5 and gives 255. Red and blue both come out
    // as 127.
    EXPECT_EQ(p[3], D / 256);
    EXPECT_EQ(p[2], (255u * 256 * 128) / D);
    EXPECT_EQ(p[0], (255u * 255 * (256 - 128)) / D);
    // Coverage scales alpha as a x (cover + 1) / 256; full alpha and coverage copy.
    uint8_t q[4] = {0, 0, 0, 0};
    SvgBlenderPlain::blend_pix(q, 10, 20, 30, 255, 255);
    // Red is at index 2 because the bytes are stored as B, G, R, A, while the blender takes its
    // colour arguments as R, G, B.
    EXPECT_EQ(q[2], 10);
    EXPECT_EQ(q[3], 255);
    uint8_t s[4] = {0, 0, 0, 0};
    SvgBlenderPlain::blend_pix(s, 10, 20, 30, 255, 127);
    // 255 x (127 + 1) / 256 is 127.5, truncated to 127. The pixel was empty, so this is also its
    // final alpha.
    EXPECT_EQ(s[3], 127);
}

TEST(SvgRenderer, ElementsWithoutGeometryPaintNothing)
{
    // Each empty element stands right before an outlined square; its own fill must not reach it.
    const char* empties[] = {
        "<circle cx='50' cy='50' fill='red'/>",
        "<ellipse cx='50' cy='50' fill='red'/>",
        "<path d='' fill='red'/>",
        "<polygon fill='red'/>",
        "<polyline fill='red'/>",
        "<image width='0' height='30' href='x.png' fill='red'/>",
        "<text x='5' y='50' fill='red'>   </text>",
    };
    for (const char* empty : empties) {
        Rendered r(Svg(100, 100, std::string(empty) +
                                     "<rect x='10' y='10' width='80' height='80' fill='none' stroke='black' stroke-width='4'/>"
                                     "<circle cx='50' cy='50' r='0' fill='red'/>"));
        // The square has no fill and the last circle has radius 0, so the centre stays transparent
        // unless a red fill is applied to the square's outline.
        EXPECT_EQ(r.Alpha(50, 50), 0) << empty;
        // The stroke is 4 wide around x = 10 and covers 8 to 12, so this pixel is solid black and
        // shows that the square itself was still drawn.
        EXPECT_EQ(r.At(10, 50), (std::array<int, 4>{0, 0, 0, 255})) << empty;
    }
}

TEST(SvgRenderer, SemiTransparentPictureKeepsItsColour)
{
    // One straight-alpha pixel (230, 230, 230, 128) stretched over white: 230 x 128/255 + 255 x 127/255.
    CScratchFolder dir;
    // All pixels share one colour, so stretching the image to 40 x 40 cannot change it by mixing
    // neighbours.
    CDib pixel;
    ASSERT_TRUE(pixel.Create(2, 2, true));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            pixel.SetPixelCopy(x, y, 0x80E6E6E6u);
    ASSERT_TRUE(pixel.SavePng(dir / "p.png", 32, 0));
    std::ifstream in(dir / "p.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string data = Base64Encode(bytes.data(), bytes.size());
    // The XML reader turns the character reference into a real line feed, so the base64 decoding
    // has to skip it together with the two blanks.
    data.insert(data.size() / 2, "&#10;  ");   // a line break inside the data, as mail tools write it
    Rendered r(Svg(40, 40, "<rect width='40' height='40' fill='white'/>"
                           "<image x='0' y='0' width='40' height='40' preserveAspectRatio='none' href='data:image/png;base64," +
                               data + "'/>"));
    const auto c = r.At(20, 20);
    for (int k = 0; k < 3; ++k) {
        // The exact value is 115.45 + 127 = 242.45. Multiplying the colour by alpha twice would
        // give about 185, far outside the limits.
        EXPECT_GE(c[k], 241) << k;
        EXPECT_LE(c[k], 243) << k;
    }
    EXPECT_EQ(c[3], 255);
    // Alone on a transparent canvas the colour stays the picture's straight colour.
    Rendered alone(Svg(40, 40, "<image x='0' y='0' width='40' height='40' preserveAspectRatio='none' href='data:image/png;base64," +
                                   Base64Encode(bytes.data(), bytes.size()) + "'/>"));
    const auto a = alone.At(20, 20);
    // A value near 115 here would mean that the colour had been left multiplied by alpha.
    EXPECT_NEAR(a[0], 230, 2);
    EXPECT_NEAR(a[3], 128, 1);
}

} // namespace
