// The SVG reader: colours, presentation attributes, styles, fonts, elements, use, and error texts.

#include "imaging/svg/svg_code_page.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "imaging/svg/svg_color.h"
#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_reader_helpers.h"

namespace {

// Writes a colour as eight hex digits, red first and alpha last, so expectations read like web
// colours: opaque red is ff0000ff.
std::string Hex(agg::rgba8 c) {
    char b[16];
    std::snprintf(b, sizeof(b), "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return b;
}

// The last record of a parsed text (the element under test is written last).
const SvgAttributes& Last(const CSvgDocument& doc) {
    // The outer svg always supplies one record, which keeps the index valid. If the element under
    // test creates no record, this returns the svg's own.
    return doc.Record(doc.RecordCount() - 1);
}

}  // namespace

TEST(SvgColor, ValuesAndKeywords) {
    // Channels are cut to whole numbers and clamped: 300 becomes ff, -5 becomes 00 and 12.9
    // becomes 0c. 100% is read as 100, hex 64. Of eight hex digits the leading two are dropped.
    // Names are case-sensitive and an unknown one gives opaque black; the run of z is the one name
    // here that gives full transparency.
    struct Case {
        const char* text;
        const char* rgba;
        bool alphaGiven;
    } cases[] = {
        {"#f00", "ff0000ff", false},
        {"#ff0000", "ff0000ff", false},
        {"#abc", "aabbccff", false},
        {"#12345678", "345678ff", false},
        {"rgb(300,0,0)", "ff0000ff", false},
        {"rgb(-5, 12.9, 255)", "000cffff", false},
        {"rgb(100%,0%,0%)", "640000ff", false},   // percentages are plain numbers
        {"rgba(255,0,0,0.5)", "ff000000", true},  // alpha on the 0..255 scale
        {"rgba(1,2,3,128)", "01020380", true},
        {"red", "ff0000ff", false},
        {"  blue", "0000ffff", false},
        {"Red", "000000ff", false},
        {"transparent", "000000ff", false},
        {"currentColor", "000000ff", false},
        {"zzzzzzzzzzz", "00000000", false},
        {"aliceblue", "f0f8ffff", false},
        {"yellowgreen", "9acd32ff", false},
        {"lightgoldenrodyellow", "fafad2ff", false},
        {"darkslategrey", "2f4f4fff", false},
        {"greenyellow", "adff2fff", false},
        {"grey", "808080ff", false},
        {"gray", "808080ff", false},
    };
    for (const Case& c : cases) {
        // Preset to the opposite of the expected answer, so the check also fails when the reader
        // leaves the flag untouched.
        bool given = !c.alphaGiven;
        EXPECT_EQ(Hex(ReadSvgColor(c.text, &given)), c.rgba) << c.text;
        EXPECT_EQ(given, c.alphaGiven) << c.text;
    }

    // Turns the outcome into text: the message of the exception, or an empty string when the
    // colour was accepted. The alpha flag is left out here, as it is optional.
    auto error = [](const char* text) -> std::string {
        try {
            ReadSvgColor(text);
        } catch (const agg::exception& e) {
            return e.msg();
        }
        return "";
    };
    EXPECT_EQ(error("rgb(1,2)"), "parse_color: Invalid color 'rgb(1,2)'");
    EXPECT_EQ(error("rgb()"), "parse_color: Invalid color 'rgb()'");
    EXPECT_EQ(error("rgba(1,2,3)"), "parse_color: Invalid color 'rgba(1,2,3)'");
    // At 22 characters a name is refused outright instead of being looked up; the next line holds
    // the limit from the other side with 21.
    EXPECT_EQ(error("abcdefghijklmnopqrstuv"), "parse_color: Invalid color name 'abcdefghijklmnopqrstuv'");
    EXPECT_EQ(error("abcdefghijklmnopqrstu"), "");  // 21 characters: looked up, unknown, black
}

TEST(SvgColor, CompOpNames) {
    // The result is the operator's number, which is also what a record stores in compOp. Matching
    // is case-sensitive, and -1 stands for an unknown name.
    EXPECT_EQ(FindSvgCompOp("clear"), 0);
    EXPECT_EQ(FindSvgCompOp("src-over"), 3);
    EXPECT_EQ(FindSvgCompOp("multiply"), 14);
    EXPECT_EQ(FindSvgCompOp("invert-rgb"), 27);
    EXPECT_EQ(FindSvgCompOp("Multiply"), -1);
}

TEST(SvgAttributes, DocumentOrderDecides) {
    // Attributes and style entries are applied one after the other as written, and the later one
    // wins; unlike in CSS, style has no precedence over an attribute. Since a colour sets its
    // alpha too, opacity only lasts when it follows the colour: 0.5 then gives hex 80.
    struct Case {
        const char* element;
        const char* fill;
    } cases[] = {
        {"<rect width='1' height='1' fill='red' style='fill:blue'/>", "0000ffff"},
        {"<rect width='1' height='1' style='fill:blue' fill='red'/>", "ff0000ff"},
        {"<rect width='1' height='1' style=' fill : blue ;; stroke:red; '/>", "0000ffff"},
        // fill-opacity before fill is overwritten by the colour's alpha; after it, it stays
        {"<rect width='1' height='1' fill-opacity='0.5' fill='red'/>", "ff0000ff"},
        {"<rect width='1' height='1' fill='red' fill-opacity='0.5'/>", "ff000080"},
        {"<rect width='1' height='1' fill='transparent'/>", "000000ff"},
        {"<rect width='1' height='1' fill='zzzzzzzzzzz'/>", "00000000"},
    };
    for (const Case& c : cases) {
        CSvgDocument doc;
        ASSERT_EQ(ParseSvgText(doc, SvgWrap(c.element)), "") << c.element;
        EXPECT_EQ(Hex(Last(doc).fillColor), c.fill) << c.element;
    }
}

TEST(SvgAttributes, PresentationValues) {
    CSvgDocument doc;
    ASSERT_EQ(
        ParseSvgText(doc, SvgWrap("<path d='M0 0 L1 1' opacity='2' stroke='red' stroke-width='3' "
                                  "stroke-linecap='round' stroke-linejoin='bevel' stroke-miterlimit='7' "
                                  "stroke-opacity='0.25' fill='none' fill-rule='evenodd' comp-op='multiply' "
                                  "text-anchor='middle' display='none'/>")),
        "");
    const SvgAttributes& r = Last(doc);
    // The value 2 in the text is clamped to 1.
    EXPECT_EQ(r.opacity, 1.0);
    EXPECT_TRUE(r.strokeOn);
    // The opacity follows the colour in the text, so it holds: 0.25 * 255 = 63.75 rounds to 64,
    // hex 40.
    EXPECT_EQ(Hex(r.strokeColor), "ff000040");
    EXPECT_EQ(r.strokeWidth, 3.0);
    EXPECT_EQ(r.lineCap, 2);
    EXPECT_EQ(r.lineJoin, 3);
    EXPECT_EQ(r.miterLimit, 7.0);
    EXPECT_FALSE(r.fillOn);
    EXPECT_TRUE(r.fillEvenOdd);
    EXPECT_EQ(r.compOp, 14);
    EXPECT_EQ(r.textAnchor, 1);
    EXPECT_EQ(r.display, 0);
    EXPECT_TRUE(doc.CompOpUsed());
    // The mask remembers which properties the element gave itself. It is compared as a whole, so
    // an extra bit fails as well as a missing one: fill='none' counts as given, while display was
    // given too and adds no bit.
    EXPECT_EQ(r.setFlags, kSvgSetOpacity | kSvgSetStroke | kSvgSetStrokeWidth | kSvgSetLineCap |
                              kSvgSetLineJoin | kSvgSetMiterLimit | kSvgSetStrokeOpacity | kSvgSetFill |
                              kSvgSetFillRule | kSvgSetCompOp | kSvgSetTextAnchor);

    // Neither the default operator nor an unknown name counts as using a blend mode.
    CSvgDocument plain;
    ASSERT_EQ(ParseSvgText(plain, SvgWrap("<rect width='1' height='1' comp-op='src-over'/>"
                                          "<rect width='1' height='1' comp-op='no-such-op'/>")),
              "");
    EXPECT_FALSE(plain.CompOpUsed());
}

TEST(SvgAttributes, AspectRatio) {
    // Min, Mid and Max are stored as 0, 1 and 2 on each axis, and 'none' as -1 on both. What
    // cannot be read falls back to the middle: 'xMin' alone keeps x = 0 and gets y = 1. Several
    // blanks before 'slice' are accepted.
    struct Case {
        const char* value;
        int x, y, slice;
    } cases[] = {
        {"none", -1, -1, 0}, {"xMinYMax slice", 0, 2, 1}, {"xMaxYMid", 2, 1, 0},
        {"bogus", 1, 1, 0},  {"xMin", 0, 1, 0},           {"xMidYMin  slice", 1, 0, 1},
    };
    for (const Case& c : cases) {
        CSvgDocument doc;
        std::string e = std::string("<g preserveAspectRatio='") + c.value + "'/>";
        ASSERT_EQ(ParseSvgText(doc, SvgWrap(e)), "") << c.value;
        EXPECT_EQ(Last(doc).alignX, c.x) << c.value;
        EXPECT_EQ(Last(doc).alignY, c.y) << c.value;
        EXPECT_EQ(Last(doc).slice, c.slice) << c.value;
    }
}

TEST(SvgAttributes, Fonts) {
    // Points are converted at 96 to 72, so 12pt gives 12 * 4 / 3 = 16, while px and bare numbers
    // are taken as they are. A negative size, a weight above 1000 and an empty family leave the
    // defaults of 16, 400 and Times New Roman. In the font shorthand, style and weight may come in
    // either order, and the family runs to the end with its commas.
    struct Case {
        const char* attrs;
        const char* family;
        double size;
        int weight;
        int italic;
    } cases[] = {
        {"font-size='12pt'", "Times New Roman", 16, 400, 0},
        {"font-size='12px'", "Times New Roman", 12, 400, 0},
        {"font-size='12'", "Times New Roman", 12, 400, 0},
        {"font-size='-3'", "Times New Roman", 16, 400, 0},
        {"font='italic bold 20px Arial'", "Arial", 20, 700, 1},
        {"font='bold italic 9px Liberation Sans, serif'", "Liberation Sans, serif", 9, 700, 1},
        {"font='600 14px Foo'", "Foo", 14, 600, 0},
        {"font-weight='bold'", "Times New Roman", 16, 700, 0},
        {"font-weight='normal'", "Times New Roman", 16, 400, 0},
        {"font-weight='300'", "Times New Roman", 16, 300, 0},
        {"font-weight='1001'", "Times New Roman", 16, 400, 0},
        {"font-weight='bolder'", "Times New Roman", 16, 700, 0},  // "bold" is matched as a prefix
        {"font-style='italic'", "Times New Roman", 16, 400, 1},
        {"font-family='DejaVu Sans   '", "DejaVu Sans", 16, 400, 0},
        {"font-family=''", "Times New Roman", 16, 400, 0},
        {"style='font-family: Courier New; font-size: 30px'", "Courier New", 30, 400, 0},
    };
    for (const Case& c : cases) {
        CSvgDocument doc;
        ASSERT_EQ(ParseSvgText(doc, SvgWrap(std::string("<g ") + c.attrs + "/>")), "") << c.attrs;
        const SvgAttributes& r = Last(doc);
        EXPECT_EQ(r.fontFamily, c.family) << c.attrs;
        EXPECT_EQ(r.fontSize, c.size) << c.attrs;
        EXPECT_EQ(r.fontWeight, c.weight) << c.attrs;
        EXPECT_EQ(r.italic, c.italic) << c.attrs;
    }
}

TEST(SvgElements, ViewportFromTheOuterSvg) {
    // The pixel size is a whole number and the view box is not: a width of 100.9 gives 100 pixels
    // and a view box of 100.9. Percentages and omitted sizes refer to the view box, so 50% of 300
    // is 150; without one, 256 is used. A negative width gives 0 pixels but stays in the view box.
    // A nested svg decides the size only when the outer one came to zero.
    struct Case {
        const char* svg;
        int w, h;
        double vbw, vbh;
    } cases[] = {
        {"<svg width='100' height='50'/>", 100, 50, 100, 50},
        {"<svg width='100.9' height='50'/>", 100, 50, 100.9, 50},
        {"<svg viewBox='0 0 300 150'/>", 300, 150, 300, 150},
        {"<svg width='50%' viewBox='0 0 300 150'/>", 150, 150, 300, 150},
        {"<svg width='50%'/>", 256, 256, 256, 256},
        {"<svg/>", 256, 256, 256, 256},
        {"<svg width='10' height='10' viewBox='0 0 0 0'/>", 10, 10, 0, 0},
        {"<svg width='-10' height='10'/>", 0, 10, -10, 10},
        {"<svg width='0' height='0'><svg width='40' height='30'/></svg>", 40, 30, 40, 30},
        {"<svg width='20' height='10'><svg width='40' height='30'/></svg>", 20, 10, 20, 10},
    };
    for (const Case& c : cases) {
        CSvgDocument doc;
        // These texts bring their own outer svg, which is the element under test, so they are not
        // wrapped.
        ASSERT_EQ(ParseSvgText(doc, c.svg), "") << c.svg;
        EXPECT_EQ(doc.ViewportWidth(), c.w) << c.svg;
        EXPECT_EQ(doc.ViewportHeight(), c.h) << c.svg;
        // Slots 2 and 3 of the view box are its width and height.
        EXPECT_EQ(doc.ViewBox()[2], c.vbw) << c.svg;
        EXPECT_EQ(doc.ViewBox()[3], c.vbh) << c.svg;
    }
    // Exactly four numbers are required; three, five or none at all are refused.
    EXPECT_EQ(SvgError("<svg viewBox='0 0 300'/>"), "parse_svg: Invalid number of arguments (viewBox)");
    EXPECT_EQ(SvgError("<svg viewBox='0 0 300 1 1'/>"), "parse_svg: Invalid number of arguments (viewBox)");
    EXPECT_EQ(SvgError("<svg viewBox='none'/>"), "parse_svg: Invalid number of arguments (viewBox)");
}

TEST(SvgElements, BasicShapes) {
    {
        // A rect with only rx stays square-cornered; percentages follow the view box.
        CSvgDocument doc;
        ASSERT_EQ(ParseSvgText(doc, SvgWrap("<rect x='10%' y='10%' width='50%' height='50%' rx='5'/>")), "");
        // pathStart is where the record's outline begins in the document's shared path storage.
        auto v = SvgOutline(doc, unsigned(Last(doc).pathStart));
        // Four corners and the closing command make five; rounded corners would add more.
        ASSERT_EQ(v.size(), 5u);
        // The wrapper's view box is 200 x 100, so 10% is 20 across and 10 down. Vertex 2 is the
        // opposite corner: 20 + 100 = 120 and 10 + 50 = 60.
        EXPECT_DOUBLE_EQ(v[0].x, 20);
        EXPECT_DOUBLE_EQ(v[0].y, 10);
        EXPECT_DOUBLE_EQ(v[2].x, 120);
        EXPECT_DOUBLE_EQ(v[2].y, 60);
    }
    {
        CSvgDocument doc;
        // A view box with unequal sides shows which side a percentage refers to: 10% for ry is 20
        // by the height, where the width would give 10.
        ASSERT_EQ(ParseSvgText(doc,
                               "<svg width='100' height='200' viewBox='0 0 100 200'>"
                               "<rect width='50' height='50' rx='4' ry='10%'/></svg>"),
                  "");
        auto v = SvgOutline(doc, unsigned(Last(doc).pathStart));
        ASSERT_GT(v.size(), 5u);
        // The outline starts on the left edge, just below the top-left curve, so its y shows the
        // vertical radius directly.
        EXPECT_DOUBLE_EQ(v[0].x, 0);
        EXPECT_DOUBLE_EQ(v[0].y, 20);  // vertical radius 10% of 200
    }
    // A polygon has one vertex more than its points, for the closing command, and a polyline does
    // not. A rect without width still writes its full outline, while circles and ellipses of
    // radius zero write nothing.
    struct Case {
        const char* element;
        size_t vertices;
    } cases[] = {
        {"<rect width='0' height='5'/>", 5},
        {"<circle r='0'/>", 0},
        {"<ellipse rx='0' ry='0'/>", 0},
        {"<line x1='1' y1='2' x2='3' y2='4'/>", 2},
        {"<polyline points='1 2 3 4 5 6'/>", 3},
        {"<polygon points='1,2 3,4 5,6'/>", 4},
        {"<polygon/>", 0},
    };
    for (const Case& c : cases) {
        CSvgDocument doc;
        ASSERT_EQ(ParseSvgText(doc, SvgWrap(c.element)), "") << c.element;
        EXPECT_EQ(SvgOutline(doc, unsigned(Last(doc).pathStart)).size(), c.vertices) << c.element;
    }
}

TEST(SvgElements, UnknownElementsAreReadThrough) {
    CSvgDocument doc;
    ASSERT_EQ(ParseSvgText(doc, SvgWrap("<symbol><a><rect width='5' height='5' fill='red'/></a></symbol>"
                                        "<style>rect { fill: blue }</style>")),
              "");
    // Only the svg and the rect have records: the reader passes through symbol and a without
    // storing them but still reads their children. The style sheet's text has no effect, so the
    // rect stays red.
    ASSERT_EQ(doc.RecordCount(), 2u);
    EXPECT_EQ(Last(doc).display, 1);
    EXPECT_EQ(Hex(Last(doc).fillColor), "ff0000ff");
}

TEST(SvgElements, DefsAreStoredButHidden) {
    CSvgDocument doc;
    ASSERT_EQ(
        ParseSvgText(doc,
                     SvgWrap("<defs><rect id='r' width='5' height='5'/></defs><rect width='1' height='1'/>")),
        "");
    // The svg and both rects. The defs element has no record itself; its effect shows in the
    // hidden display of the rect inside it.
    ASSERT_EQ(doc.RecordCount(), 3u);
    EXPECT_EQ(doc.Record(1).display, 0);
    EXPECT_EQ(doc.Record(2).display, 1);
    EXPECT_EQ(doc.StackDepth(), 0u);
}

TEST(SvgElements, ErrorTexts) {
    // Messages are matched word for word, prefixes included, so changing one in the reader means
    // changing it here. Numbers in them are printed with six decimals. The range check is far
    // tighter than that of a double: 1e10 is refused just as 1e400 is.
    struct Case {
        const char* body;
        const char* expected;
    } cases[] = {
        {"<path d='M0 0'><path d='M1 1'/></path>", "start_element: Nested path"},
        {"<rect width='-1' height='2'/>", "parse_rect: Invalid width: -1.000000"},
        {"<rect width='1' height='-2'/>", "parse_rect: Invalid height: -2.000000"},
        {"<circle r='-1'/>", "parse_cycle: Invalid radius: -1.000000"},
        {"<ellipse rx='-1' ry='2'/>", "parse_ellipse: Invalid radius: -1.000000 2.000000"},
        {"<polyline points='1'/>", "parse_poly: Too few coordinates"},
        {"<polyline points='1 2 3'/>", "parse_poly: Odd number of coordinates"},
        {"<use href='#nothing'/>", "parse_use : href element not found"},
        {"<rect width='1' height='1' fill='url(#nothing)'/>", "fill : Url not found"},
        {"<rect width='1' height='1' stroke='url(#nothing)'/>", "stroke : Url not found"},
        {"<rect width='1' height='1' mask='url(#nothing)'/>", "mask : Url not found"},
        {"<rect width='1' height='1' clip-path='url(#nothing)'/>", "clip : Url not found"},
        {"<rect width='1' height='1' filter='url(#nothing)'/>", "mask : Url not found"},
        {"<rect width='1' height='1' fill='url(#)'/>", "fill : Url not found"},
        {"<rect width='1' height='1' fill='rgb(1,2)'/>", "parse_color: Invalid color 'rgb(1,2)'"},
        {"<rect width='1' height='1' transform='rotate(1 2)'/>", "parse_rotate: Invalid number of arguments"},
        {"<rect width='1' height='1' stop-color='red'/>", "color_gradient : 'gradient' or 'stop' not opened"},
        {"<stop offset='0'/>", "color_gradient : 'gradient' not opened"},
        {"<feGaussianBlur stdDeviation='2'/>", "filter_color_matrix : 'filter' not opened"},
        {"<textPath xlink:href='#p'>x</textPath>", "parse_text_path : href not set"},
        {"<rect width='1e400' height='1'/>", "parse_number: Number out of range '1e400'"},
        {"<rect width='1e10' height='1'/>", "parse_number: Number out of range '1e10'"},
        {"<rect width='1' height='1' transform='scale(-2e9)'/>", "parse_number: Number out of range '-2e9'"},
    };
    for (const Case& c : cases) EXPECT_EQ(SvgError(SvgWrap(c.body)), c.expected) << c.body;

    // Syntax errors from the XML parser carry the line number and end in a newline, unlike the
    // reader's own messages above. The second text breaks on its third line, after two line
    // breaks.
    EXPECT_EQ(SvgError("<svg><g></svg>"), "mismatched tag at line 1\n");
    EXPECT_EQ(SvgError("<svg>\n\n<rect</svg>"), "not well-formed (invalid token) at line 3\n");
}

TEST(SvgElements, ReadsFilesInChunks) {
    // Larger than one 512-byte chunk, with content across the chunk borders.
    std::string body;
    // Each rect takes 34 or 35 characters, about 2090 in all, so the file spans several chunks and
    // some elements are cut by a border.
    for (int i = 0; i < 60; ++i) body += "<rect x='" + std::to_string(i) + "' width='1' height='1'/>";
    std::string path = std::string(LUMIVEX_BINARY_DIR) + "/svg_reader_chunks.svg";
    {
        // The inner scope closes the stream, so the whole text is on disk before Load opens the
        // file.
        std::ofstream f(path, std::ios::binary);
        f << SvgWrap(body);
    }
    CSvgDocument doc;
    // Length 0 makes Load take its first argument as a file name; with a length it is the SVG text
    // itself.
    doc.Load(path.c_str(), 0);
    // Sixty rects and the outer svg: an element lost or doubled at a chunk border would change the
    // count.
    EXPECT_EQ(doc.RecordCount(), 61u);
    EXPECT_EQ(doc.SourceName(), path);
    std::remove(path.c_str());

    CSvgDocument missing;
    try {
        missing.Load("/no/such/file.svg", 0);
        ADD_FAILURE();
    } catch (const agg::exception& e) {
        EXPECT_STREQ(e.msg(), "Couldn't open file /no/such/file.svg");
    }
}

TEST(SvgElements, CurrentAnsiEncoding) {
    // Bytes of the single-byte code page arrive as their Unicode characters (UTF-8 in the document).
    std::string svg =
        "<?xml version='1.0' encoding='current-ansi'?><svg width='1' height='1'>"
        "<g id='caf\xE9\x80'/></svg>";
    CSvgDocument doc;
    ASSERT_EQ(ParseSvgText(doc, svg), "");
    EXPECT_GE(doc.RecordCount(), 2u);
    // Byte E9 became U+00E9, two bytes in UTF-8, and byte 80 became the euro sign U+20AC, three
    // bytes.
    EXPECT_EQ(doc.Record(1).id, "caf\xC3\xA9\xE2\x82\xAC");

    // The encoding name is matched with its case, so in capitals it is unknown.
    EXPECT_EQ(SvgError("<?xml version='1.0' encoding='CURRENT-ANSI'?><svg/>"),
              "unknown encoding at line 1\n");
}

TEST(SvgElements, CodePageAgreesWithThePlatformConversionBothWays) {
    // SVG reading and every other reader of "ANSI" text decode the same bytes to the same characters.
    for (int b = 1; b < 256; ++b) {
        // Each byte but zero is converted alone, as a text of length one, so the result can be
        // compared character by character.
        const char byte = char(b);
        const std::u16string u = CodePageToUtf16(std::string_view(&byte, 1), kAnsiCodePage);
        ASSERT_EQ(u.size(), 1u) << b;
        // U+FFFD marks a byte for which the platform's code page has no character. The SVG table
        // maps such a byte to the code point of the same number instead, so the two are expected
        // to differ there.
        if (u[0] != 0xFFFD) EXPECT_EQ(SvgCodePageToUnicode(static_cast<unsigned char>(b)), unsigned(u[0])) << b;
        else EXPECT_EQ(SvgCodePageToUnicode(static_cast<unsigned char>(b)), unsigned(b)) << b;
        std::string back;
        // The way back: the byte goes to UTF-8 through the platform and returns through the SVG
        // conversion. Bytes without a character only have to convert without failing, as U+FFFD
        // cannot lead back to them.
        ASSERT_TRUE(SvgUtf8ToCodePage(CodePageToUtf8(std::string_view(&byte, 1), kAnsiCodePage).c_str(),
                                      CodePageToUtf8(std::string_view(&byte, 1), kAnsiCodePage).size(), back));
        if (u[0] != 0xFFFD) EXPECT_EQ(back, std::string(1, byte)) << b;
    }
    std::string out;
    // A character that the code page lacks does not fail the conversion: the euro sign becomes
    // byte 80, and U+4E00 becomes a question mark.
    EXPECT_TRUE(SvgUtf8ToCodePage("\xE2\x82\xAC\xE4\xB8\x80", 6, out));
    EXPECT_EQ(out, "\x80?");
    // The first two bytes of a three-byte character are malformed UTF-8, and that does fail.
    EXPECT_FALSE(SvgUtf8ToCodePage("\xE2\x82", 2, out));
}
