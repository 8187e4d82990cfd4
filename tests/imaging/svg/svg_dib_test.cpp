// CSvgDib: canvas sizes, the document cache, gradients built in code, filled rectangles, loading.
#include "imaging/svg/svg_dib.h"

#include "foundation/data_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each test picture is one flat colour from edge to edge, so a single sampled pixel is enough to
// tell whether it was drawn.
const char* kSquare = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10' viewBox='0 0 20 10'>"
                      "<rect width='20' height='10' fill='#f00'/></svg>";
// Same geometry as kSquare, so only the colour can show which of the two documents was used.
const char* kBlueSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10' viewBox='0 0 20 10'>"
                    "<rect width='20' height='10' fill='#00f'/></svg>";

TEST(SvgDib, CanvasSizeFromNegativePixelsOrPositiveFactors)
{
    // A negative value is a size in pixels and a positive one is a factor on the document's own 20
    // x 10. The axes are independent: {1.0, -7} gives 20 * 1 = 20 wide and 7 high, and -31.5 shows
    // a fractional size ending up as 32.
    struct Case { double w, h; int ew, eh; } cases[] = {
        {-32, -32, 32, 32}, {2.0, 2.0, 40, 20}, {-31.5, -31.5, 32, 32}, {1.0, -7, 20, 7}};
    for (const Case& c : cases) {
        CSvgDib dib;
        ASSERT_EQ(dib.LoadMemory("", kSquare, 0, true, c.w, c.h), 1);
        EXPECT_EQ(dib.GetWidth(), c.ew) << c.w;
        EXPECT_EQ(dib.GetHeight(), c.eh) << c.h;
        EXPECT_EQ(dib.GetPixel(dib.GetWidth() / 2, dib.GetHeight() / 2), 0xFFFF0000u);
    }
}

TEST(SvgDib, NamedDocumentsAreCachedReplacedAndRenderedAsIcons)
{
    CSvgDib dib;
    // An unknown name gives null instead of an empty icon, and the object's own bitmap is not
    // touched.
    EXPECT_EQ(dib.MakeIcon("missing", 16, 16), nullptr);
    EXPECT_FALSE(dib.IsValid());   // unchanged

    // A non-empty name stores the document under that name, and MakeIcon later renders it to an
    // image of its own. With an empty name, as in the size test, the picture is drawn at once.
    ASSERT_EQ(dib.LoadMemory("icon", kSquare, 0, true, 1, 1), 1);
    EXPECT_FALSE(dib.IsValid());   // caching renders nothing
    auto red = dib.MakeIcon("icon", 16, 8);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->GetWidth(), 16);
    EXPECT_EQ(red->GetHeight(), 8);
    EXPECT_EQ(red->GetPixel(8, 4), 0xFFFF0000u);

    // Loading again under the same name must replace the stored document; if the first one were
    // kept, the icon below would still be red.
    ASSERT_EQ(dib.LoadMemory("icon", kBlueSvg, 0, true, 1, 1), 1);
    auto blue = dib.MakeIcon("icon", 16, 8);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->GetPixel(8, 4), 0xFF0000FFu);
}

TEST(SvgDib, BrokenTextReturnsZeroAndLeavesTheCachedDocumentEmpty)
{
    CSvgDib dib;
    // X is no path command, so reading fails. The name stays in the cache with a document of no
    // records, which means a non-null CachedDocument does not prove that the load worked.
    EXPECT_EQ(dib.LoadMemory("bad", "<svg><path d='M 0 0 X'/></svg>", 0, true, 1, 1), 0);
    ASSERT_NE(dib.CachedDocument("bad"), nullptr);
    EXPECT_EQ(dib.CachedDocument("bad")->RecordCount(), 0u);
    EXPECT_EQ(dib.LoadMemory("", "not svg at all", 0, true, 1, 1), 0);
}

TEST(SvgDib, FilledRectanglesAndCodeGradients)
{
    CSvgDib dib;
    ASSERT_TRUE(dib.CreateCanvas(100, 100));
    // An empty fill is the default: opaque black.
    dib.RenderFilledRect(10, 10, 20, 20, "");
    EXPECT_EQ(dib.GetPixel(20, 20), 0xFF000000u);
    EXPECT_EQ(dib.GetPixel(5, 5), 0u);
    // The fill must be a colour or the id of a known gradient; any other text throws.
    EXPECT_THROW(dib.RenderFilledRect(0, 0, 5, 5, "nothing"), agg::exception);

    // Top-to-bottom gradient, then the same turned by 90 degrees: first stop on the right edge.
    const std::vector<GradientStop> stops = {{0xFFFF0000, 0.0}, {0xFF0000FF, 1.0}};
    for (int angle : {0, 90}) {
        CSvgDib g;
        ASSERT_TRUE(g.CreateCanvas(100, 100));
        g.SetGradient(stops, angle, 0.5, 0.5, 100, 0, 0, 0, "grd");
        g.RenderFilledRect(0, 0, 100, 100, "grd");
        // The samples lie just inside the edges, where the ramp has already moved a little: 1.5
        // pixels into 100 leaves about 251 of 255, hence the limit of 240 below.
        const uint32_t first = angle == 0 ? g.GetPixel(50, 1) : g.GetPixel(98, 50);
        const uint32_t last = angle == 0 ? g.GetPixel(50, 98) : g.GetPixel(1, 50);
        EXPECT_GT((first >> 16) & 0xFF, 240u) << angle;
        EXPECT_GT(last & 0xFF, 240u) << angle;
    }
}

TEST(SvgDib, GradientSizeAndFilterRules)
{
    // The scale is size / 100, but size 0 means full size and size 2 is raised from 0.02 to 0.05.
    // The filter is switched on by a hue or light shift, or by a colour count of 255; counts of 0
    // and 256 leave it off.
    struct Case { double size, hue, light; int colours; int filter; double scale; } cases[] = {
        {0, 0, 0, 0, 0, 1.0}, {2, 0, 0, 0, 0, 0.05}, {50, 0, 0, 256, 0, 0.5},
        {100, 0, 0, 255, 1, 1.0}, {100, 5, 0, 0, 1, 1.0}, {100, 0, 5, 0, 1, 1.0}};
    for (const Case& c : cases) {
        CSvgDib dib;
        ASSERT_TRUE(dib.CreateCanvas(10, 10));
        dib.SetGradient({{0xFF000000, 0}, {0xFFFFFFFF, 1}}, 0, 0.5, 0.5, c.size, c.hue, c.light, c.colours, "g");
        CSvgDocument& doc = dib.EmbeddedDocument();
        // SetGradient adds its gradient to the embedded document as an ordinary record, which is
        // where a fill can find it by id.
        ASSERT_EQ(doc.RecordCount(), 1u);
        const SvgAttributes& g = doc.Record(0);
        EXPECT_EQ(g.id, "g");
        EXPECT_EQ(g.gradientFilter, c.filter) << c.size << " " << c.colours;
        EXPECT_NEAR(g.transform.sx, c.scale, 1e-12) << c.size;
        dib.ResetDocument();
        EXPECT_EQ(dib.EmbeddedDocument().RecordCount(), 0u);
    }
}

TEST(SvgDib, LoadFileFromPlainFilesAndArchiveEntries)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumivex_svgdib_test";
    std::filesystem::create_directories(dir);
    const std::string plain = (dir / "pic.svg").string();
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // LoadFile opens it.
    std::ofstream(plain) << kSquare;
    const std::string archive = (dir / "pics.dat").string();
    {
        // The inner block destroys the archive object before the same file is opened for reading
        // through the "archive|entry" form of the path.
        CDataArchive a(archive, 1);
        ASSERT_NE(a.AddEntryFromMemory(kBlueSvg, std::strlen(kBlueSvg), "blue.svg"), nullptr);
    }
    CSvgDib dib;
    EXPECT_EQ(dib.LoadFile("", plain, 1, 1), 1);
    EXPECT_EQ(dib.GetPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(dib.LoadFile("", archive + "|blue.svg", 1, 1), 1);
    EXPECT_EQ(dib.GetPixel(5, 5), 0xFF0000FFu);
    // A bar as the first character is part of a plain file name; missing files give 0.
    EXPECT_EQ(dib.LoadFile("", "|" + plain, 1, 1), 0);
    EXPECT_EQ(dib.LoadFile("", (dir / "missing.svg").string(), 1, 1), 0);
    EXPECT_EQ(dib.GetPixel(5, 5), 0xFF0000FFu);   // unchanged
    std::filesystem::remove_all(dir);
}

TEST(SvgDib, CompositingDocumentsComeBackAsStraightAlpha)
{
    // The multiply rectangle covers only x below 5, so the pixel read at x = 8 shows the red one
    // alone, within a document that needs compositing.
    const char* svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
                      "<rect width='10' height='10' fill='#ff0000' fill-opacity='0.5'/>"
                      "<rect width='5' height='10' fill='#ffffff' comp-op='multiply'/></svg>";
    CSvgDib dib;
    ASSERT_EQ(dib.LoadMemory("", svg, 0, true, 1, 1), 1);
    const uint32_t p = dib.GetPixel(8, 5);   // only the half-transparent red
    EXPECT_NEAR(int(p >> 24), 128, 1);
    // Premultiplied red would be near 128 here; a value near 255 proves that the colour was
    // divided by its alpha again, with some room for rounding.
    EXPECT_GE(int((p >> 16) & 0xFF), 250);
    EXPECT_EQ(p & 0xFFFF, 0u);
}

} // namespace
