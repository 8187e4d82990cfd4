// Path data, transform lists, number lists and url() references of the SVG reader.

#include "imaging/svg/svg_path_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_reader_helpers.h"
#include "imaging/svg/svg_transform.h"

namespace {

// Magnitudes below 5e-7 print as 0, so a rounding remainder such as -1e-17 cannot turn an expected
// "0" into "-1e-17" or "-0". The format keeps six significant digits, which is why 1e9 appears as
// "1e+09" in the expected texts.
std::string Fmt(double v) {
    if (std::fabs(v) < 5e-7) v = 0;
    char b[32];
    std::snprintf(b, sizeof(b), "%.6g", v);
    return b;
}

// "M10,10 L30,10 Z" style listing of everything in the storage.
std::string Listing(const CSvgDocument& doc) {
    std::string s;
    // The listing covers the outline that begins at vertex 0; SvgOutline ends it at the first stop
    // command.
    for (const SvgVertex& v : SvgOutline(doc, 0)) {
        if (!s.empty()) s += ' ';
        // This test comes before the numeric comparisons because an end-of-polygon command can
        // carry flag bits, such as the close flag, and has no coordinates to print.
        if (agg::is_end_poly(v.cmd)) {
            s += 'Z';
            continue;
        }
        // The numbers are AGG's move-to, line-to, curve3 and curve4 commands. A curve stores one
        // vertex per control point and one for its end, so one cubic shows as three C entries and
        // one quadratic as two Q entries.
        s += v.cmd == 1 ? 'M' : v.cmd == 2 ? 'L' : v.cmd == 3 ? 'Q' : v.cmd == 4 ? 'C' : '?';
        s += Fmt(v.x) + "," + Fmt(v.y);
    }
    return s;
}

// The caller's document keeps the vertices added before an error and can be inspected afterwards.
// Only AGG exceptions become text; another kind escapes and fails the test.
std::string ReadPath(const char* d, CSvgDocument& doc) {
    CSvgPathTokenizer tok;
    tok.SetText(d);
    try {
        doc.ReadPathData(tok);
    } catch (const agg::exception& e) {
        return std::string("error: ") + e.msg();
    }
    return Listing(doc);
}

// A new document for each call keeps the vertices of an earlier path out of the listing.
std::string ReadPath(const char* d) {
    CSvgDocument doc;
    return ReadPath(d, doc);
}

}  // namespace

// Smooth commands mirror the last control point about the current point: after Q with control
// (5,10) and end (10,0), T uses (15,-10). Without a preceding curve the control point is the
// current point itself. Segments that end where they start add no vertex, as "H10" from x=10
// shows. H, V and S with no current point add nothing, while an arc there becomes a move-to its
// end point.
TEST(SvgPathData, CommandsProduceTheExpectedVertices) {
    struct Case {
        const char* d;
        const char* expected;
    } cases[] = {
        // the first "m" is absolute and its further pairs are line-to pairs
        {"m 10 10 20 0 0 20 z", "M10,10 L30,10 L30,30 Z"},
        {"M10 10 20 20", "M10,10 L20,20"},
        // after z a relative command starts from the first point of the closed sub-path
        {"M10 10 L20 10 L20 20 Z l 5 5", "M10,10 L20,10 L20,20 Z L15,15"},
        {"M10 10 L20 10 Z m 1 1", "M10,10 L20,10 Z M11,11"},
        {"M10 10 H10 H20", "M10,10 L20,10"},
        {"M10 10 h5 v5 V15", "M10,10 L15,10 L15,15"},
        {"H5 V5", ""},
        {"M0 0 A0 10 0 0 1 10 10", "M0,0 L10,10"},
        {"M0 0 A10 10 0 0 1 0 0", "M0,0"},
        {"A10 10 0 0 1 5 5", "M5,5"},
        {"M10 10 c1 1 2 2 3 3", "M10,10 C11,11 C12,12 C13,13"},
        {"M0 0 S10 10 20 0", "M0,0 C0,0 C10,10 C20,0"},
        {"S10 10 20 0", ""},
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", "M0,0 C0,10 C10,10 C10,0 C10,-10 C20,-10 C20,0"},
        {"M0 0 Q5 10 10 0 T20 0", "M0,0 Q5,10 Q10,0 Q15,-10 Q20,0"},
        {"M0 0 L10 0 T20 0", "M0,0 L10,0 Q10,0 Q20,0"},
        {"M1 1 q1 1 2 0", "M1,1 Q2,2 Q3,1"},
        {"M0 0 L1e1 1E+1", "M0,0 L10,10"},
        {"M10-5", "M10,-5"},
        {"M0,0l10-5", "M0,0 L10,-5"},
        {"M.5 .5", "M0.5,0.5"},
        {"  M 1 , 2\tL\n3\r4  ", "M1,2 L3,4"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadPath(c.d), c.expected) << c.d;
}

TEST(SvgPathData, CompactNumbersSplitWhereTheGrammarEndsThem) {
    // Minifiers drop every separator they can: a second "." and a sign outside an exponent start the
    // next number, and arc flags are one character each.
    struct Case {
        const char* compact;
        const char* spaced;
    } cases[] = {
        {"M2 2l.5.5 10 0 0 10z", "M2 2 l 0.5 0.5 10 0 0 10 z"},
        {"M.5.5", "M 0.5 0.5"},
        {"M1.5.5", "M 1.5 0.5"},
        {"M1.5.5.5.5", "M 1.5 0.5 0.5 0.5"},
        {"M1e2.5", "M 100 0.5"},
        {"M1E+2.5", "M 100 0.5"},
        {"M1e-2-3", "M 0.01 -3"},
        {"M-.5-.5", "M -0.5 -0.5"},
        {"M0 0h.5.5v-.5-.5", "M0 0 h 0.5 h 0.5 v -0.5 v -0.5"},
        {"M0 0a1 1 0 00.5.5", "M0 0 a 1 1 0 0 0 0.5 0.5"},
        {"M0 0a1 1 0 11.5.5", "M0 0 a 1 1 0 1 1 0.5 0.5"},
        {"M0 0a1 1 0 1,0.5.5", "M0 0 a 1 1 0 1 0 0.5 0.5"},
        {"M0 0a1 1 30 0 1 5 5", "M0 0 a 1 1 30 0 1 5 5"},
        {"M0 0c.1.2.3.4.5.6", "M0 0 c 0.1 0.2 0.3 0.4 0.5 0.6"},
    };
    for (const Case& c : cases) {
        const std::string compact = ReadPath(c.compact);
        // Checked separately, because two spellings that fail with the same message would compare
        // equal below.
        EXPECT_EQ(compact.rfind("error", 0), std::string::npos) << c.compact << ": " << compact;
        EXPECT_EQ(compact, ReadPath(c.spaced)) << c.compact;
    }
    // Literal vertices back up the comparisons above, which would also pass if both spellings were
    // misread alike. The relative pairs add up from (2,2): +0.5,+0.5 gives (2.5,2.5), +10,0 gives
    // (12.5,2.5) and 0,+10 gives (12.5,12.5).
    EXPECT_EQ(ReadPath("M2 2l.5.5 10 0 0 10z"), "M2,2 L2.5,2.5 L12.5,2.5 L12.5,12.5 Z");
    EXPECT_EQ(ReadPath("M1e2.5"), "M100,0.5");
    // A flag is one character: "0.5" where a flag belongs is the flag 0 and then the number .5.
    EXPECT_EQ(ReadPath("M0 0a1 1 0 0.5 1 1"), ReadPath("M0 0 a1 1 0 0 .5 1 1"));
}

// The message depends on where reading stops. "M10" runs out of text, whereas "M10 L20 20" meets a
// new command while a coordinate is still due. F and p pass the tokenizer and are refused by the
// path reader; X and # are refused by the tokenizer. Numbers have a magnitude limit that lets 1e9
// through and stops 5e9.
TEST(SvgPathData, ErrorsNameTheFailingCommand) {
    struct Case {
        const char* d;
        const char* expected;
    } cases[] = {
        {"M10", "error: parse_path: Unexpected end of path"},
        {"M10 L20 20", "error: parse_path: Command M: bad or missing parameters"},
        {"M0 0 C1 2 3 4 5", "error: parse_path: Unexpected end of path"},
        {"10 10", "error: parse_path: Invalid Command "},
        {"F10 10", "error: parse_path: Invalid Command F"},
        {"M0 0 p1 1", "error: parse_path: Invalid Command p"},
        {"M10 10 #", "error: path_tokenizer::next : Invalid Character #"},
        {"X1", "error: path_tokenizer::next : Invalid Character X"},
        {"M1e999 0", "error: parse_number: Number out of range '1e999'"},
        {"M-2e308 0", "error: parse_number: Number out of range '-2e308'"},
        {"M5e9 0", "error: parse_number: Number out of range '5e9'"},
        {"M1e9 -1e9", "M1e+09,-1e+09"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadPath(c.d), c.expected) << c.d;

    // Vertices appended before the error stay in the storage.
    CSvgDocument doc;
    // The overload that takes a document is used so that the storage outlives the error. M and L
    // are complete and leave two vertices; Q fails before adding one.
    EXPECT_EQ(ReadPath("M1 2 L3 4 Q", doc), "error: parse_path: Unexpected end of path");
    EXPECT_EQ(doc.PathStorage().total_vertices(), 2u);
}

TEST(SvgPathData, TokenizerAcceptsLettersThePathReaderRejects) {
    for (const char* text : {"F", "f", "P", "p"}) {
        CSvgPathTokenizer tok;
        tok.SetText(text);
        // Asserted rather than expected, since the last command means something only after a token
        // was read.
        ASSERT_TRUE(tok.Next(false)) << text;
        EXPECT_EQ(tok.LastCommand(), text[0]);
        // The single letter was the whole text, so a second call has to report the end instead of
        // raising an error.
        EXPECT_FALSE(tok.Next(false));
    }
}

TEST(SvgPathData, ArcRotationTurnsTheEllipse) {
    // A half ellipse from (0,0) to (0,40): turned by 90 degrees, the 20-radius axis is vertical and
    // the arc bulges by the other radius (10); unturned the radii must be scaled up to reach.
    auto bulge = [](const char* d) {
        // Errors are not caught here, so a path that cannot be read fails the test instead of
        // giving a bulge of 0.
        CSvgDocument doc;
        CSvgPathTokenizer tok;
        tok.SetText(d);
        doc.ReadPathData(tok);
        double m = 0;
        // The maximum runs over control points as well as points on the curve, so the expected
        // values hold only while no control point lies farther out than the arc itself.
        for (const SvgVertex& v : SvgOutline(doc, 0)) m = std::max(m, std::fabs(v.x));
        return m;
    };
    // The end points are 40 apart, so the vertical radius must be at least 20. The turned ellipse
    // has exactly 20 there, and its radii stay as given.
    EXPECT_NEAR(bulge("M0 0 A20 10 90 0 1 0 40"), 10.0, 1e-6);
    // Here the vertical radius is 10, half of what is needed. Both radii are doubled to 40 and 20,
    // and the arc bulges by 40.
    EXPECT_NEAR(bulge("M0 0 A20 10 0 0 1 0 40"), 40.0, 1e-6);
    // The end point is reached exactly.
    CSvgDocument doc;
    ReadPath("M0 0 a20 10 90 0 1 0 40", doc);
    auto v = SvgOutline(doc, 0);
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // read.
    ASSERT_FALSE(v.empty());
    EXPECT_NEAR(v.back().x, 0.0, 1e-9);
    EXPECT_NEAR(v.back().y, 40.0, 1e-9);
}

TEST(SvgPathData, ShapeOutlines) {
    CSvgDocument doc;
    // The arguments are position and size: the far corner is (1+10, 2+20) = (11,22).
    doc.AddRect(1, 2, 10, 20);
    EXPECT_EQ(Listing(doc), "M1,2 L11,2 L11,22 L1,22 Z");

    CSvgDocument rounded;
    // With both corner radii 0 the outline has to be the same four corners as a plain rectangle,
    // without any curve entries.
    rounded.AddRoundedRect(0, 0, 100, 50, 0, 0);
    EXPECT_EQ(Listing(rounded), "M0,0 L100,0 L100,50 L0,50 Z");

    CSvgDocument circle;
    circle.AddCircle(50, 50, 10);
    auto v = SvgOutline(circle, 0);
    ASSERT_GT(v.size(), 4u);
    EXPECT_EQ(v.front().cmd, unsigned(agg::path_cmd_move_to));
    // The outline starts at the leftmost point, 50 - 10 = 40.
    EXPECT_DOUBLE_EQ(v.front().x, 40);
    EXPECT_TRUE(agg::is_end_poly(v.back().cmd) && agg::is_closed(v.back().cmd));
    for (const SvgVertex& p : v) {
        // The closing entry has no coordinates, so measuring its distance would be meaningless.
        if (!agg::is_vertex(p.cmd)) continue;
        // The corner of the square around the circle lies at 10 x 1.4142 from the centre. The
        // factor 1.42 just admits a control point there and refuses one farther out.
        EXPECT_LE(std::hypot(p.x - 50, p.y - 50), 10 * 1.42) << "control points stay near the circle";
    }
}

TEST(SvgTransformList, FunctionsAndOrder) {
    struct Case {
        const char* list;
        double x, y, ex, ey;
    } cases[] = {
        {"translate(10)", 1, 1, 11, 1},
        {"translate(10, 0)", 1, 1, 11, 1},
        {"translate(10-5)", 1, 1, 11, 1},  // one number in a transform argument list
        {"scale(2)", 1, 1, 2, 2},
        {"scale(2, 3)", 1, 1, 2, 3},
        {"rotate(90, 10, 10)", 20, 10, 10, 20},
        {"rotate(90)", 1, 0, 0, 1},
        {"translate(10,0) scale(2)", 1, 1, 12, 2},
        {"matrix(1 0 0 1 5 6)", 0, 0, 5, 6},
        {"skewX(45)", 0, 1, 1, 1},
        {"skewY(45)", 1, 0, 1, 1},
        {"translateX(3)", 0, 0, 3, 0},
        {"translateY(3)", 0, 0, 0, 3},
        {"scaleX(2)", 1, 1, 2, 1},
        {"scaleY(2)", 1, 1, 1, 2},
        {"foo(3) translate(1)", 0, 0, 1, 0},
        {"", 4, 5, 4, 5},
    };
    // The rightmost function acts on the point first: "translate(10,0) scale(2)" takes (1,1) to
    // (2,2) and then to (12,2); the other order would give (22,2). Rotation about (10,10) takes
    // (20,10), which is 10 to the right of the centre, to (10,20). An unknown function is skipped
    // and the rest of the list still applies.
    for (const Case& c : cases) {
        CSvgDocument doc;
        doc.BeginPath(SvgKind::Shape);
        ReadTransformList(doc, c.list);
        // transform() overwrites its arguments, so it works on copies and the table stays
        // unchanged.
        double x = c.x, y = c.y;
        doc.CurrentTransform().transform(&x, &y);
        EXPECT_NEAR(x, c.ex, 1e-9) << c.list;
        EXPECT_NEAR(y, c.ey, 1e-9) << c.list;
        // The flag is expected for each list in the table, including the empty one, which leaves
        // the point where it was.
        EXPECT_TRUE(doc.CurrentAttributes().setFlags & kSvgSetTransform);
    }
}

// Two stages can refuse a count. The argument reader stops at the function's maximum, so a third
// number for translate fails there. "rotate(1 2)" stays within rotate's limit of three and is
// refused by the function itself, which takes one number or three.
TEST(SvgTransformList, ErrorTexts) {
    struct Case {
        const char* list;
        const char* expected;
    } cases[] = {
        {"matrix(1 2 3)", "parse_matrix: Invalid number of arguments"},
        {"matrix(1 2 3 4 5 6 7)", "parse_transform_args: Too many arguments"},
        {"rotate(1 2)", "parse_rotate: Invalid number of arguments"},
        {"translate(1 2 3)", "parse_transform_args: Too many arguments"},
        {"translate(1", "parse_transform_args: Invalid syntax"},
        {"translate 1", "parse_transform_args: Invalid syntax"},
    };
    for (const Case& c : cases) {
        CSvgDocument doc;
        doc.BeginPath(SvgKind::Shape);
        try {
            ReadTransformList(doc, c.list);
            // Reached only when no exception was thrown; without it an accepted list would pass
            // unnoticed.
            ADD_FAILURE() << c.list << " was accepted";
        } catch (const agg::exception& e) {
            EXPECT_STREQ(e.msg(), c.expected) << c.list;
        }
    }
}

TEST(SvgNumberList, NumbersAndErrors) {
    double v[4];
    unsigned n = 0;
    // A sign directly after the exponent letter belongs to the number, in either letter case.
    ReadNumberList("1e-5 1E+3", v, 4, n);
    ASSERT_EQ(n, 2u);
    EXPECT_DOUBLE_EQ(v[0], 1e-5);
    EXPECT_DOUBLE_EQ(v[1], 1000);
    ReadNumberList("10-5", v, 4, n);  // numbers need a separator outside the number characters
    ASSERT_EQ(n, 1u);
    EXPECT_DOUBLE_EQ(v[0], 10);
    // Comma, semicolon and blank all separate numbers. Four numbers fill the capacity of four
    // exactly, which is not yet an error.
    ReadNumberList("0,0;300 150", v, 4, n);
    EXPECT_EQ(n, 4u);
    EXPECT_DOUBLE_EQ(v[3], 150);

    auto error = [](const char* text, unsigned capacity) -> std::string {
        double out[4];
        unsigned count = 0;
        try {
            // The capacity is passed separately from the array's real size, so a limit of 2 can be
            // tested while the array has room for 4.
            ReadNumberList(text, out, capacity, count);
        } catch (const agg::exception& e) {
            return e.msg();
        }
        return "";
    };
    // An empty number list is an error, unlike an empty transform list, which is accepted.
    EXPECT_EQ(error("", 4), "parse_args: Invalid syntax");
    EXPECT_EQ(error("abc", 4), "parse_args: Invalid syntax");
    EXPECT_EQ(error("1 2 3", 2), "parse_args: Too many arguments");
}

TEST(SvgUrl, IdsAndErrors) {
    struct Case {
        const char* text;
        const char* id;
    } cases[] = {
        {"url(#abc)", "abc"}, {"url( '#abc' )", "abc"}, {"url(\"#a\")", "a"},
        {"url(abc)", ""},     {"url(#)", ""},
    };
    // Blanks and quotes around the reference are dropped. A reference without "#", or with nothing
    // after it, gives an empty id rather than an error.
    for (const Case& c : cases) {
        char id[513];
        ReadUrl(c.text, id, sizeof(id));
        EXPECT_STREQ(id, c.id) << c.text;
    }
    char small[4];
    // The size counts the terminator, so a buffer of 4 holds three characters. A longer id is cut
    // without an error.
    ReadUrl("url(#abcdef)", small, sizeof(small));
    EXPECT_STREQ(small, "abc");

    auto error = [](const char* text) -> std::string {
        char id[16];
        try {
            ReadUrl(text, id, sizeof(id));
        } catch (const agg::exception& e) {
            return e.msg();
        }
        return "";
    };
    EXPECT_EQ(error("url#abc"), "parse_url: Invalid syntax ('(' not found)");
    EXPECT_EQ(error("url(#abc"), "parse_url: Invalid syntax (')' not found)");
}
