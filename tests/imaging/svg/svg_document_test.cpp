// The SVG document model: records and the attribute stack, bounds, inheritance, use, length
// conversion, and the limits that keep hostile pictures bounded.

#include "imaging/svg/svg_document.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/svg/svg_reader_helpers.h"

namespace {

// Runs f on a fresh document and returns the message of the agg::exception it throws, or an empty
// string if it throws none. The parameter is a plain function pointer, so the lambdas passed in
// cannot capture anything.
std::string ErrorOf(void (*f)(CSvgDocument&)) {
    CSvgDocument doc;
    try {
        f(doc);
    } catch (const agg::exception& e) {
        return e.msg();
    }
    return "";
}

// Compares the four bounds in the order left, top, right, bottom. The comparison is exact, which
// suits the whole-number coordinates of the callers, and the label tells which call failed.
void ExpectBounds(const SvgAttributes& r, double l, double t, double rr, double b, const char* what) {
    EXPECT_EQ(r.bounds[0], l) << what;
    EXPECT_EQ(r.bounds[1], t) << what;
    EXPECT_EQ(r.bounds[2], rr) << what;
    EXPECT_EQ(r.bounds[3], b) << what;
}

}  // namespace

TEST(SvgDocument, EmptyStackErrors) {
    EXPECT_EQ(ErrorOf([](CSvgDocument& d) { d.CurrentAttributes(); }), "cur_attr : Attribute stack is empty");
    // The setter reaches the stack through the current attributes, so it reports the same error as
    // CurrentAttributes.
    EXPECT_EQ(ErrorOf([](CSvgDocument& d) { d.SetFillNone(); }), "cur_attr : Attribute stack is empty");
    EXPECT_EQ(ErrorOf([](CSvgDocument& d) { d.PopAttributes(); }), "pop_attr : Attribute stack is empty");
    EXPECT_EQ(ErrorOf([](CSvgDocument& d) { d.EndPath(0); }), "end_path : The path was not begun");
    EXPECT_EQ(ErrorOf([](CSvgDocument& d) { d.EndPath(2); }), "end_path : The path was not begun");
    EXPECT_EQ(ErrorOf([](CSvgDocument& d) { d.FindRecordIndex("a"); }),
              "find_attr_index : Attribute stack is empty");
    EXPECT_EQ(ErrorOf([](CSvgDocument& d) { d.FindRecord("a"); }), "find_attr : Attribute stack is empty");
    // BeginPath adds a record first, so the lookup fails because the id is unknown and not because
    // there is nothing to search.
    EXPECT_EQ(ErrorOf([](CSvgDocument& d) {
                  d.BeginPath(0);
                  d.AttachUse("x", SvgLength(0, 0), SvgLength(0, 0));
              }),
              "use : href element not found");
}

TEST(SvgDocument, GroupBoundsCoverStrokedChildren) {
    CSvgDocument doc;
    // Records are numbered in document order with the svg element as 0: the group is 1, its
    // rectangles 2 and 3, the clip path 4 and its rectangle 5.
    ASSERT_EQ(
        ParseSvgText(doc,
                     SvgWrap("<g id='g'><rect x='10' y='10' width='10' height='10'/>"
                             "<rect x='30' y='10' width='10' height='10' stroke='red' stroke-width='4'/></g>"
                             "<clipPath id='c'><rect x='10' y='10' width='10' height='10' stroke='red' "
                             "stroke-width='4'/></clipPath>")),
        "");
    ExpectBounds(doc.Record(2), 10, 10, 20, 20, "plain rect");
    ExpectBounds(doc.Record(3), 30, 10, 40, 20, "stroked rect, own bounds");
    // Half of stroke width 4 is 2, so the second rectangle counts as 28, 8 to 42, 22. Joined with
    // the plain one at 10, 10 to 20, 20 this gives 10, 8, 42, 22, while the stroked record itself
    // keeps its bare outline.
    ExpectBounds(doc.Record(1), 10, 8, 42, 22, "group widened by half the stroke");
    ExpectBounds(doc.Record(4), 10, 10, 20, 20, "clip path not widened");
    // The left edge of 8 comes from the stroked rectangle in the clip path, 10 - 2; the group
    // alone would start at 10.
    ExpectBounds(doc.Record(0), 8, 8, 42, 22, "svg: the clip path's content widens it as any shape does");
    EXPECT_EQ(doc.Record(1).subList, (std::vector<unsigned>{2, 3}));
    // A sub-list holds all descendants and not just direct children: 2, 3 and 5 are here as well
    // as in their own containers.
    EXPECT_EQ(doc.Record(0).subList, (std::vector<unsigned>{1, 2, 3, 4, 5}));

    // An outline that draws no line has no bounds.
    CSvgDocument empty;
    ASSERT_EQ(ParseSvgText(empty, SvgWrap("<path d='M5 5'/>")), "");
    // Empty bounds are recognised by a right edge that lies left of the left edge.
    EXPECT_LT(empty.Record(1).bounds[2], empty.Record(1).bounds[0]);
}

TEST(SvgDocument, MaskedGroupBoundsAreCutToTheMask) {
    CSvgDocument doc;
    ASSERT_EQ(ParseSvgText(
                  doc, SvgWrap("<mask id='m'><rect x='0' y='0' width='15' height='15' fill='white'/></mask>"
                               "<g mask='url(#m)'><rect x='10' y='10' width='10' height='10'/></g>")),
              "");
    // The rectangle spans 10 to 20 and the mask's content 0 to 15 on both axes, which leaves 10 to
    // 15.
    ExpectBounds(doc.Record(3), 10, 10, 15, 15, "group bounds intersected with the mask's");
    EXPECT_EQ(doc.Record(1).kind, SvgKind::Mask);
    // The mask is kept as a record for reference but is not displayed as a shape of its own.
    EXPECT_EQ(doc.Record(1).display, 0);
}

TEST(SvgDocument, ContainerEffectsAreNotInherited) {
    CSvgDocument doc;
    ASSERT_EQ(
        ParseSvgText(
            doc,
            SvgWrap(
                "<mask id='m'/><clipPath id='c'/><filter id='f'><feGaussianBlur stdDeviation='1'/></filter>"
                "<g opacity='0.5' mask='url(#m)' clip-path='url(#c)' filter='url(#f)' fill='red'>"
                "<rect width='1' height='1'/></g>")),
        "");
    // The mask, clip path and filter take records 1 to 3, and the blur inside the filter adds
    // none, so the group is 4 and its rectangle 5.
    const SvgAttributes& group = doc.Record(4);
    const SvgAttributes& child = doc.Record(5);
    EXPECT_EQ(group.opacity, 0.5);
    EXPECT_TRUE(group.hasMask && group.hasClip && group.hasFilter);
    // These effects act on the group as a whole. If the child inherited them they would act twice,
    // for example opacity 0.5 * 0.5 = 0.25.
    EXPECT_EQ(child.opacity, 1.0);
    EXPECT_FALSE(child.hasMask || child.hasClip || child.hasFilter);
    EXPECT_EQ(child.fillColor.r, 255);  // ordinary attributes are inherited
    // The inherited red does not count as set by the child itself.
    EXPECT_EQ(child.setFlags, 0u);
}

TEST(SvgDocument, MaskAndClipContentStartsUntransformed) {
    CSvgDocument doc;
    ASSERT_EQ(ParseSvgText(doc, SvgWrap("<g transform='translate(50,0)'><clipPath id='c'>"
                                        "<rect width='1' height='1' transform='scale(2)'/></clipPath></g>")),
              "");
    EXPECT_EQ(doc.Record(3).transform.tx, 0.0);  // not moved by the group around the clip path
    // The rectangle's own scale still applies; only what surrounds the clip path is left out.
    EXPECT_EQ(doc.Record(3).transform.sx, 2.0);
}

TEST(SvgDocument, LengthConversion) {
    CSvgDocument doc;
    const double vb[4] = {0, 0, 300, 400};
    doc.SetViewport(300, 400, vb);
    // The second argument tells how to read the number: 1 is a percentage, here 50% of 300, and 0
    // is a plain value in user units. Kind 2 gives 0 below.
    EXPECT_EQ(doc.ToUserWidth(50, 1), 150);
    EXPECT_EQ(doc.ToUserX(50, 1), 150);
    EXPECT_EQ(doc.ToUserHeight(50, 1), 200);
    EXPECT_EQ(doc.ToUserX(7, 0), 7);
    // An unset length converts to 0, so the marker value never reaches the geometry.
    EXPECT_EQ(doc.ToUserX(kSvgUnset, 0), 0);
    EXPECT_EQ(doc.ToUserWidth(50, 2), 0);
    // A radius belongs to neither axis, so its percentage is taken of sqrt((w * w + h * h) / 2),
    // about 353.55 for 300 x 400.
    EXPECT_NEAR(doc.ToUserRadius(100, 1), std::sqrt((300.0 * 300 + 400.0 * 400) / 2), 1e-9);

    SvgAttributes r;
    r.bounds[0] = 10;
    r.bounds[1] = 20;
    r.bounds[2] = 110;
    r.bounds[3] = 70;
    // Given a record, positions count from its bounds, here 100 x 50 at 10, 20: 10 + 50% of 100 =
    // 60. Widths and heights get no such offset.
    EXPECT_EQ(doc.ToUserX(50, 1, &r), 60);
    EXPECT_EQ(doc.ToUserY(0, 0, &r), 20);
    EXPECT_EQ(doc.ToUserY(3, 0, &r), 23);
    EXPECT_EQ(doc.ToUserWidth(50, 1, &r), 50);
    EXPECT_EQ(doc.ToUserHeight(3, 0, &r), 3);
    // With the stroke on, the reference box grows by half the stroke width on each side: the left
    // edge moves from 10 to 5, the width becomes 110 and the height 60.
    r.strokeOn = 1;
    r.strokeWidth = 10;
    EXPECT_EQ(doc.ToUserX(0, 1, &r), 5);
    EXPECT_EQ(doc.ToUserWidth(100, 1, &r), 110);
    EXPECT_NEAR(doc.ToUserRadius(100, 1, &r), std::sqrt((110.0 * 110 + 60.0 * 60) / 2), 1e-9);
}

TEST(SvgDocument, UseCopiesOnlyWhatTheReferenceSet) {
    CSvgDocument doc;
    // The defs element takes no record: the two rectangles are 1 and 2, the group is 3 and the
    // three uses are 4, 5 and 6.
    ASSERT_EQ(ParseSvgText(
                  doc, SvgWrap("<defs><rect id='r' width='10' height='10' fill='red' stroke-opacity='0.5'/>"
                               "<rect id='plain' width='10' height='10'/></defs>"
                               "<g stroke='blue' stroke-width='3'>"
                               "<use href='#r' x='5' y='6' fill='lime' stroke-width='7'/></g>"
                               "<use xlink:href='#plain' fill='lime' style='stroke:navy'/>"
                               "<use href='#r' style='fill:lime'/>")),
              "");
    // use of r inside the group: r's fill wins over the use's own, its stroke-opacity joins the
    // group's stroke colour, the use's stroke-width applies because r did not set one.
    const SvgAttributes& u1 = doc.Record(4);
    EXPECT_EQ(u1.fillColor.r, 255);
    EXPECT_EQ(u1.fillColor.g, 0);
    EXPECT_EQ(u1.fillColor.a, 255);
    EXPECT_EQ(u1.strokeColor.b, 255);
    // Colour and opacity are merged separately: blue comes from the group, and 0.5 * 255 rounded
    // to 128 comes from the referenced rectangle.
    EXPECT_EQ(u1.strokeColor.a, 128);
    EXPECT_EQ(u1.strokeWidth, 7);
    EXPECT_EQ(u1.pathStart, doc.Record(1).pathStart);  // the geometry is shared, not copied
    EXPECT_EQ(u1.transform.tx, 5);
    EXPECT_EQ(u1.transform.ty, 6);
    EXPECT_EQ(u1.display, 1);
    // The offset of 5, 6 is kept in the transform alone, so the bounds stay in the outline's own
    // coordinates.
    ExpectBounds(u1, 0, 0, 10, 10, "bounds of the shared outline");

    const SvgAttributes& u2 = doc.Record(5);
    // The plain rectangle set no fill, so the lime of the use applies here, unlike in the first
    // use.
    EXPECT_EQ(u2.fillColor.g, 255);
    EXPECT_EQ(u2.strokeColor.b, 128);
    EXPECT_TRUE(u2.strokeOn);

    const SvgAttributes& u3 = doc.Record(6);
    EXPECT_EQ(u3.fillColor.g, 255);  // style declarations are applied normally on a use
}

TEST(SvgDocument, UseReplaysAContainer) {
    CSvgDocument doc;
    ASSERT_EQ(ParseSvgText(
                  doc, SvgWrap("<defs><g id='g' transform='scale(2)' fill='red'><rect width='1' height='1'/>"
                               "<g><rect x='2' width='1' height='1'/></g></g></defs>"
                               "<use href='#g' x='10' y='0'/>")),
              "");
    // defs content: records 1 (g), 2 (rect), 3 (g), 4 (rect); the use adds 5 (g) with 6, 7 (g), 8.
    ASSERT_EQ(doc.RecordCount(), 9u);
    EXPECT_EQ(doc.Record(5).kind, SvgKind::Group);
    EXPECT_EQ(doc.Record(5).subList, (std::vector<unsigned>{6, 7, 8}));
    EXPECT_EQ(doc.Record(7).subList, (std::vector<unsigned>{8}));
    EXPECT_EQ(doc.Record(6).pathStart, doc.Record(2).pathStart);
    EXPECT_EQ(doc.Record(8).pathStart, doc.Record(4).pathStart);
    EXPECT_EQ(doc.Record(6).display, 1);
    // The container's scale acts once; the use's offset is in the container's space.
    double x = 1, y = 1;
    // The point goes through the offset first and the scale second: (1 + 10) * 2 = 22 and (1 + 0)
    // * 2 = 2. An offset added after the scale would give 12 for x.
    doc.Record(6).transform.transform(&x, &y);
    EXPECT_DOUBLE_EQ(x, 22);
    EXPECT_DOUBLE_EQ(y, 2);
    // The replay must pop each level it pushes, or elements read later would inherit from the
    // copied group.
    EXPECT_EQ(doc.StackDepth(), 0u);
}

TEST(SvgDocument, ClearEmptiesEverything) {
    CSvgDocument doc;
    // The text breaks off inside an attribute while a gradient is still open, so the document is
    // left half read, with state that Clear has to reset.
    ASSERT_NE(
        ParseSvgText(doc, SvgWrap("<linearGradient><stop offset='0'/><stop offset='1' stop-color='bad(")),
        "");
    doc.Clear();
    EXPECT_EQ(doc.RecordCount(), 0u);
    EXPECT_EQ(doc.PathStorage().total_vertices(), 0u);
    EXPECT_FALSE(doc.IsGradientOpen());
    EXPECT_EQ(doc.ViewportWidth(), 0);
    // A second reading of the same document starts clean.
    ASSERT_EQ(ParseSvgText(doc, SvgWrap("<linearGradient id='a'><stop offset='0'/></linearGradient>")), "");
    // One stop gives one entry; stops left over from the broken text would make the table longer.
    EXPECT_EQ(doc.Record(1).colorTable.size(), 1u);
}

TEST(SvgDocument, HostileInputStaysBounded) {
    // Deep nesting of drawn containers ends in an error, not in quadratic work.
    std::string deep;
    // The groups are left unclosed on purpose: the depth error must come before the parser could
    // complain about missing end tags.
    for (int i = 0; i < 20000; ++i) deep += "<g>";
    EXPECT_EQ(SvgError(SvgWrap(deep)), "push_attr : Elements nested too deeply");

    // Deep nesting of unknown elements costs nothing.
    std::string unknown;
    for (int i = 0; i < 20000; ++i) unknown += "<x>";
    for (int i = 0; i < 20000; ++i) unknown += "</x>";
    EXPECT_EQ(SvgError(SvgWrap(unknown)), "");

    // A use that refers to the group it stands in replays what the group held so far, once.
    CSvgDocument cyc;
    ASSERT_EQ(ParseSvgText(
                  cyc, SvgWrap("<g id='a'><rect width='1' height='1'/><use href='#a'/><use href='#a'/></g>")),
              "");
    // The bound is deliberately loose. It catches a replay that feeds on its own output without
    // fixing the exact number of records.
    EXPECT_LT(cyc.RecordCount(), 20u);

    // Uses that double at every level: stopped by the element limit.
    std::string laughs = "<defs><g id='l0'><rect width='1' height='1'/><rect width='1' height='1'/></g>";
    // Each level uses the one below twice, so level i stands for 2^(i + 1) rectangles, about a
    // billion at level 29, from only a few kilobytes of text.
    for (int i = 1; i < 30; ++i)
        laughs += "<g id='l" + std::to_string(i) + "'><use href='#l" + std::to_string(i - 1) +
                  "'/><use href='#l" + std::to_string(i - 1) + "'/></g>";
    laughs += "</defs>";
    EXPECT_EQ(SvgError(SvgWrap(laughs)), "begin_path : Too many elements");

    // Entity expansion: expat's amplification guard refuses it.
    std::string entities =
        "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>";
    const char* prev = "a";
    std::string names[10] = {"b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    // Each entity repeats the previous one ten times, so after ten rounds k stands for 10^10
    // copies of a. The loop variable has to be a reference: prev keeps a pointer into the array
    // element, which must outlive the round.
    for (auto& n : names) {
        entities += "<!ENTITY " + n + " '";
        for (int k = 0; k < 10; ++k) entities += std::string("&") + prev + ";";
        entities += "'>";
        prev = n.c_str();
    }
    entities += "]><svg width='1' height='1'><text>&k;</text></svg>";
    EXPECT_NE(SvgError(entities).find("amplification"), std::string::npos) << SvgError(entities);

    // Numbers no picture needs are refused (they would make flattening and rasterising run without
    // end); large ones within the limit are kept and bounded where they are used.
    EXPECT_EQ(SvgError("<svg width='1e400' height='1'/>"), "parse_number: Number out of range '1e400'");
    // 1e400 does not fit a double, but 1e300 does and is refused all the same, so the check is on
    // size and not only on overflow. The path data below goes through it too.
    EXPECT_EQ(SvgError("<svg width='1e300' height='1'/>"), "parse_number: Number out of range '1e300'");
    EXPECT_EQ(SvgError(SvgWrap("<path d='M0 0 L1e308 0'/>")), "parse_number: Number out of range '1e308'");
    CSvgDocument huge;
    ASSERT_EQ(ParseSvgText(huge, "<svg width='1e9' height='-1e9'><path d='M0 0 L1e9 0 L0 1e9 z'/>"
                                 "<linearGradient tellivar:colors='1e9'><stop/><stop offset='1'/></linearGradient>"
                                 "<rect width='1e9' height='1e9' rx='1e9' ry='1e9'/></svg>"),
              "");
    EXPECT_EQ(huge.ViewportWidth(), 1000000000);
    // A negative height ends as 0 instead of being carried on as a negative size.
    EXPECT_EQ(huge.ViewportHeight(), 0);
    // A billion colours are asked for, but the table is capped at 2^20 = 1048576 entries.
    EXPECT_EQ(huge.Record(2).colorTable.size(), size_t(1) << 20);
    CSvgDocument zero;
    // Percentages of an empty view box have nothing to refer to; the picture must still be read
    // without an error and with width 0.
    ASSERT_EQ(ParseSvgText(zero, "<svg viewBox='0 0 0 0'><rect width='50%' height='50%'/></svg>"), "");
    EXPECT_EQ(zero.ViewportWidth(), 0);

    // Curves of the largest size allowed do not make the bounds pass subdivide without end.
    CSvgDocument big;
    // The coordinates stay within the accepted range, so the number check does not stop them. The
    // test passes once the bounds pass returns; the bounds themselves are not compared.
    ASSERT_EQ(
        ParseSvgText(
            big, SvgWrap("<path d='M0 0 C 9e8 9e8 -9e8 9e8 1 1 Q 9e8 -9e8 0 0 C 1e9 -1e9 1e9 1e9 0 0"
                         " A 1e9 1e9 0 0 1 1e-300 5'/>")),
        "");
}
