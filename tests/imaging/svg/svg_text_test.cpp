// SVG text layout: font choice, anchors, lengths, rotation, text on a path.
#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The layout tests here load a small SVG from memory and check the records and the shared path
// storage that text layout leaves behind, while the font test asks CSvgFontEngine directly. Doc
// wraps the given body in a 400 by 200 root element and loads it in its constructor, so a test can
// look up records by id straight away. Widths and glyph counts are derived from a record's bounds
// and subList. Expected values come from a second text laid out with the same font, or carry a
// tolerance, so that they do not hang on exact glyph metrics.
struct Doc
{
    CSvgDocument doc;
    explicit Doc(const std::string& body)
    {
        const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200' viewBox='0 0 400 200'>" +
                                body + "</svg>";
        doc.Load(svg.c_str(), svg.size());
    }
    const SvgAttributes& Get(const std::string& id) const
    {
        for (const SvgAttributes& r : doc.Records())
            if (r.id == id)
                return r;
        // Get returns a reference, so the empty record must outlive the call. ADD_FAILURE marks
        // the test as failed but lets it run on with this record.
        static SvgAttributes none;
        ADD_FAILURE() << "no record " << id;
        return none;
    }
    double Width(const std::string& id) const { return Get(id).bounds[2] - Get(id).bounds[0]; }
    // subList holds where each glyph after the first begins, hence the one added: "Anchor" has
    // five entries and six glyphs. A hidden record counts as 0, not 1.
    size_t Glyphs(const std::string& id) const { return Get(id).display ? Get(id).subList.size() + 1 : 0; }
};

TEST(SvgText, OnlySpacesIsHiddenWithoutOutline)
{
    Doc d("<text id='t' x='10' y='50' font-family='DejaVu Sans'>   </text><text id='e' x='0' y='0'></text>");
    EXPECT_EQ(d.Get("t").display, 0);
    EXPECT_EQ(d.Get("e").display, 0);
    // Each empty text keeps an empty outline of its own: no vertex that draws anything.
    for (unsigned i = 0; i < d.doc.PathStorage().total_vertices(); ++i) {
        double x = 0, y = 0;
        EXPECT_TRUE(agg::is_stop(d.doc.PathStorage().vertex(i, &x, &y))) << i;
    }
}

TEST(SvgText, AnchorsMoveTheStartByHalfOrAllOfTheWidth)
{
    Doc d("<text id='s' x='200' y='50' font-family='DejaVu Sans' font-size='20'>Anchor</text>"
          "<text id='m' x='200' y='80' font-family='DejaVu Sans' font-size='20' text-anchor='middle'>Anchor</text>"
          "<text id='e' x='200' y='110' font-family='DejaVu Sans' font-size='20' text-anchor='end'>Anchor</text>");
    const double left = d.Get("s").bounds[0];
    const double w = d.Width("s");
    // The start-anchored text gives the reference edge instead of x=200, so a gap between the
    // anchor and the first outline cancels out. With a width of 60, the middle text begins 30
    // further left and the end text 60.
    EXPECT_NEAR(d.Get("m").bounds[0], left - w / 2, 2.0);
    EXPECT_NEAR(d.Get("e").bounds[0], left - w, 2.0);
    EXPECT_EQ(d.Glyphs("s"), 6u);
}

TEST(SvgText, TextLengthStretchesGlyphsOrGaps)
{
    Doc d("<text id='n' x='10' y='50' font-family='DejaVu Sans' font-size='20'>WWW</text>"
          "<text id='g' x='10' y='80' font-family='DejaVu Sans' font-size='20' textLength='200' lengthAdjust='spacingAndGlyphs'>WWW</text>"
          "<text id='s' x='10' y='110' font-family='DejaVu Sans' font-size='20' textLength='200'>WWW</text>");
    // spacingAndGlyphs scales the record's transform horizontally
    const SvgAttributes& g = d.Get("g");
    const double natural = d.Width("n");
    // The bounds are scaled by the transform to get the drawn width: a natural width of 60 would
    // need sx of about 3.33 to fill 200.
    EXPECT_NEAR(g.transform.sx * natural, 200.0, 6.0);
    EXPECT_NEAR(d.Get("s").transform.sx, 1.0, 1e-12);
    // spacing: the outline spans the wider length, glyphs keep their size
    EXPECT_NEAR(d.Width("s"), 200.0 - (natural - d.Width("n")), 8.0);
    EXPECT_GT(d.Width("s"), natural * 1.5);
}

TEST(SvgText, ShortRotateListRepeatsItsLastValue)
{
    Doc a("<text id='t' x='10' y='50' font-family='DejaVu Sans' font-size='20' rotate='0 90'>lll</text>");
    Doc b("<text id='t' x='10' y='50' font-family='DejaVu Sans' font-size='20' rotate='0 90 90'>lll</text>");
    // Fatal on a mismatch, because the loop below indexes both storages with the count of the
    // first.
    ASSERT_EQ(a.doc.PathStorage().total_vertices(), b.doc.PathStorage().total_vertices());
    for (unsigned i = 0; i < a.doc.PathStorage().total_vertices(); ++i) {
        double ax, ay, bx, by;
        a.doc.PathStorage().vertex(i, &ax, &ay);
        b.doc.PathStorage().vertex(i, &bx, &by);
        EXPECT_DOUBLE_EQ(ax, bx);
        EXPECT_DOUBLE_EQ(ay, by);
    }
    // The last glyph is turned too: it differs from the unrotated layout.
    Doc plain("<text id='t' x='10' y='50' font-family='DejaVu Sans' font-size='20'>lll</text>");
    // The last entry of subList is the vertex index at which the third glyph begins. The same
    // index serves the plain layout, as turning a glyph moves its vertices without changing their
    // number.
    const unsigned last = a.Get("t").subList.back();
    double ax, ay, px, py;
    a.doc.PathStorage().vertex(last + 1, &ax, &ay);
    plain.doc.PathStorage().vertex(last + 1, &px, &py);
    EXPECT_GT(std::fabs(ax - px) + std::fabs(ay - py), 1.0);
}

TEST(SvgText, FamilyListFallsBackToInstalledEntries)
{
    EXPECT_FALSE(CSvgFontEngine::IsInstalled("Foo Bar Not A Font"));
    EXPECT_TRUE(CSvgFontEngine::IsInstalled("DejaVu Sans"));
    EXPECT_TRUE(CSvgFontEngine::IsInstalled("Arial"));   // stands for Liberation Sans
    EXPECT_FALSE(CSvgFontEngine::IsInstalled(std::string(40, 'x')));
    CSvgFontEngine engine;
    // The first entry is not installed, so the second is taken, and SelectedFamily names the font
    // that Arial stands for, not the name asked for.
    ASSERT_TRUE(engine.CreateFont("'Foo Bar', Arial", 400, false, 600));
    EXPECT_EQ(engine.SelectedFamily(), "Liberation Sans");
    // A list whose only entry is missing still makes a font (the platform substitutes one).
    ASSERT_TRUE(engine.CreateFont("Foo Bar Not A Font", 700, true, 600));
    // Which font is substituted depends on the machine, so only a non-empty name is expected.
    EXPECT_FALSE(engine.SelectedFamily().empty());
}

TEST(SvgText, TextPathShowsOnlyGlyphsThatEndOnThePath)
{
    Doc d("<path id='p' d='M10 100 L70 100' fill='none'/>"
          "<text font-family='DejaVu Sans' font-size='20'><textPath id='t' href='#p'>abcdefghij</textPath></text>"
          "<path id='long' d='M10 150 L390 150' fill='none'/>"
          "<text font-family='DejaVu Sans' font-size='20'><textPath id='u' href='#long'>abcdefghij</textPath></text>");
    // The short path is 60 units long, too little for ten letters at size 20; the long one has 380
    // and shows them all.
    EXPECT_GE(d.Glyphs("t"), 2u);
    EXPECT_LE(d.Glyphs("t"), 6u);
    EXPECT_EQ(d.Glyphs("u"), 10u);
    // The path ends at x=70; the other 2 units are tolerance.
    EXPECT_LE(d.Get("t").bounds[2], 72.0);
}

TEST(SvgText, CharactersBeyondAsciiUseTheirGlyphs)
{
    Doc d("<text id='t' x='10' y='50' font-family='DejaVu Sans' font-size='20'>\xC3\x9C\xE2\x82\xAC</text>");  // Ü€
    // The text is five bytes of UTF-8, two for the first character and three for the second, so
    // reading it byte by byte would give five glyphs.
    EXPECT_EQ(d.Glyphs("t"), 2u);
    EXPECT_GT(d.Width("t"), 15.0);
}

} // namespace
