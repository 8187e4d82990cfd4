// Gradients: reading, href inheritance, the colour ramp and its reproducible noise.

#include <gtest/gtest.h>

#include <string>

#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_reader_helpers.h"

namespace {

const agg::rgba8 kRed(255, 0, 0, 255);
const agg::rgba8 kBlue(0, 0, 255, 255);

// Compares alpha too, so two equal colours with different opacity count as different.
bool Same(agg::rgba8 a, agg::rgba8 b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Finds a gradient record by id and gives null when the id is absent or belongs to something else,
// so callers assert the pointer before using it. It points into the document's records and must
// not outlive the document.
const SvgAttributes* Gradient(const CSvgDocument& doc, const char* id) {
    for (const SvgAttributes& r : doc.Records())
        if (r.id == id && r.isGradient) return &r;
    return nullptr;
}

}  // namespace

// The arguments after the stops are the wanted length, the hue noise and the lightness noise. With
// length 0 the ramp gets 256 entries for each segment, and a gap before the first stop or after
// the last one counts as a segment of its own.
TEST(SvgColorRamp, LengthsAndSegments) {
    auto two = BuildSvgColorRamp({{0, kRed}, {1, kBlue}}, 0, 0, 0);
    ASSERT_EQ(two.size(), 256u);
    EXPECT_TRUE(Same(two[0], kRed));
    EXPECT_TRUE(Same(two[255], kBlue));
    EXPECT_EQ(two[128].r, 126);  // J = 129: 255 + floor(-255 * 129 / 256)
    // Blue rises by the same rule: 0 + floor(255 * 129 / 256) = 128.
    EXPECT_EQ(two[128].b, 128);

    auto padded = BuildSvgColorRamp({{0.25, kRed}, {0.75, kBlue}}, 0, 0, 0);
    // Three segments: the pad before 0.25, the blend and the pad after 0.75. The stops land on
    // entries 0.25 * 768 = 192 and 0.75 * 768 = 576.
    ASSERT_EQ(padded.size(), 768u);
    EXPECT_TRUE(Same(padded[191], kRed));
    EXPECT_TRUE(Same(padded[192], kRed));  // the blend starts at the first colour
    EXPECT_FALSE(Same(padded[300], kRed));
    EXPECT_TRUE(Same(padded[575], kBlue));
    EXPECT_TRUE(Same(padded[576], kBlue));
    EXPECT_TRUE(Same(padded[767], kBlue));

    // A single stop has nothing to blend and gives one entry, wherever its offset lies.
    EXPECT_EQ(BuildSvgColorRamp({{0.5, kRed}}, 0, 0, 0).size(), 1u);
    EXPECT_EQ(BuildSvgColorRamp({{0, kRed}, {1, kBlue}}, 16, 0, 0).size(), 16u);
    EXPECT_EQ(BuildSvgColorRamp({{0, kRed}, {1, kBlue}}, -5, 0, 0).size(), 256u);  // negative: automatic
    EXPECT_EQ(BuildSvgColorRamp({{0, kRed}, {0.5, kBlue}, {1, kRed}}, 0, 0, 0).size(), 512u);
    // Requested lengths are capped at 2^20 entries, so a huge number in a document cannot ask for
    // a huge table.
    EXPECT_EQ(BuildSvgColorRamp({{0, kRed}, {1, kBlue}}, 2000000000, 0, 0).size(), size_t(1) << 20);

    // Alpha blends like the colours.
    auto fade = BuildSvgColorRamp({{0, agg::rgba8(0, 0, 0, 0)}, {1, agg::rgba8(0, 0, 0, 255)}}, 0, 0, 0);
    EXPECT_EQ(fade[0].a, 0);
    EXPECT_EQ(fade[255].a, 255);
    // Stops out of order write nothing for the segment that runs backwards.
    auto backwards = BuildSvgColorRamp({{0, kRed}, {1, kBlue}, {0.5, kRed}}, 0, 0, 0);
    // Three segments again: 0 to 1, the backward one from 1 to 0.5, and the pad from 0.5 on. The
    // last stop falls on entry 384, so entry 600 takes the pad's colour instead of the first
    // blend's.
    EXPECT_EQ(backwards.size(), 768u);
    EXPECT_TRUE(Same(backwards[600], kRed));  // the pad after the last stop
}

TEST(SvgColorRamp, NoiseIsReproducible) {
    // Both colours are saturated rather than grey, since a change of hue leaves grey as it is, and
    // their alphas differ so that the alpha check below runs over a real blend.
    const std::vector<SvgGradientStop> stops = {{0, agg::rgba8(200, 60, 60, 200)},
                                                {1, agg::rgba8(60, 60, 200, 100)}};
    auto plain = BuildSvgColorRamp(stops, 0, 0, 0);
    auto a = BuildSvgColorRamp(stops, 0, 0.1, 0.05);
    auto b = BuildSvgColorRamp(stops, 0, 0.1, 0.05);
    ASSERT_EQ(a.size(), plain.size());
    int changed = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(Same(a[i], b[i])) << i;
        EXPECT_EQ(a[i].a, plain[i].a) << "noise never touches alpha";
        changed += !Same(a[i], plain[i]);
    }
    // The first and last entries stay free of noise, so the ends of the ramp keep the exact stop
    // colours.
    EXPECT_TRUE(Same(a.front(), plain.front()));
    EXPECT_TRUE(Same(a.back(), plain.back()));
    EXPECT_GT(changed, 100);
    // The same seed for every ramp: a second gradient does not continue the first one's sequence.
    auto hueOnly = BuildSvgColorRamp(stops, 0, 0.1, 0);
    // Entry 1 is compared because entry 0 carries no noise and would match whatever the
    // generator's state was.
    EXPECT_TRUE(Same(hueOnly[1], BuildSvgColorRamp(stops, 0, 0.1, 0)[1]));
}

TEST(SvgGradientReading, ReadingAndHref) {
    CSvgDocument doc;
    // An empty string from ParseSvgText means that the text was read without an error; otherwise
    // it holds the message.
    ASSERT_EQ(ParseSvgText(doc, SvgWrap(R"(
        <linearGradient id='base' x2='1' spreadMethod='reflect' tellivar:hue-noise='10%' tellivar:colors='16.9'
                        tellivar:filter='2' gradientTransform='scale(2)'>
          <stop offset='0' stop-color='red'/><stop offset='100%' stop-color='blue'/>
        </linearGradient>
        <linearGradient id='copy' href='#base' y2='0.5' tellivar:lightness-noise='0.2'/>
        <linearGradient id='user' gradientUnits='userSpaceOnUse' x1='10' x2='190' spreadMethod='pad'>
          <stop stop-opacity='0.5' stop-color='red'/><stop offset='1' stop-color='rgba(0,0,255,64)' stop-opacity='1'/>
        </linearGradient>
        <radialGradient id='rad' cx='0.3' r='0.4' fr='5%'><stop offset='0.5' stop-color='lime'/></radialGradient>
        <radialGradient id='rad2' xlink:href='#rad' fy='0.9'/>
    )")),
              "");
    const SvgAttributes* base = Gradient(doc, "base");
    ASSERT_TRUE(base);
    // Gradients are stored as hidden records: they are only used through references.
    EXPECT_EQ(base->display, 0);
    EXPECT_EQ(base->gradientType, 0);
    EXPECT_EQ(base->geometry[2].value, 100);  // objectBoundingBox user units become percent
    EXPECT_EQ(base->geometry[2].unit, 1);
    EXPECT_EQ(base->spreadMethod, 1);
    EXPECT_DOUBLE_EQ(base->hueNoise, 0.1);
    // The fraction is cut off, 16.9 to 16, and the table below then has exactly that length.
    EXPECT_EQ(base->colorCount, 16);
    EXPECT_EQ(base->gradientFilter, 2);
    EXPECT_EQ(base->colorTable.size(), 16u);
    EXPECT_EQ(base->transform.sx, 2);

    const SvgAttributes* copy = Gradient(doc, "copy");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->hasHref);
    EXPECT_EQ(copy->geometry[2].value, 100);  // taken from base
    EXPECT_EQ(copy->geometry[3].value, 50);   // its own, in percent
    EXPECT_EQ(copy->spreadMethod, 1);
    EXPECT_EQ(copy->hueNoise, 0);  // noise, colours and filter are never taken over
    EXPECT_EQ(copy->colorCount, 0);
    EXPECT_DOUBLE_EQ(copy->lightnessNoise, 0.2);
    ASSERT_EQ(copy->colorTable.size(), base->colorTable.size());  // no stops: the referenced ramp
    for (size_t i = 0; i < copy->colorTable.size(); ++i)
        EXPECT_TRUE(Same(copy->colorTable[i], base->colorTable[i]));
    EXPECT_TRUE(copy->transform.is_identity());  // only its own gradientTransform

    const SvgAttributes* user = Gradient(doc, "user");
    ASSERT_TRUE(user);
    // In user space the coordinates stay plain numbers with unit 0, so x1 is 10 and not 1000
    // percent.
    EXPECT_EQ(user->gradientUnits, 0);
    EXPECT_EQ(user->geometry[0].value, 10);
    EXPECT_EQ(user->geometry[0].unit, 0);
    ASSERT_EQ(user->colorTable.size(), 256u);
    // The first stop gives its opacity before its colour: 0.5 becomes 128, and 'red' carries no
    // alpha of its own to replace it.
    EXPECT_EQ(user->colorTable[0].a, 128);    // stop-opacity before a colour without alpha survives
    // Here the colour comes first with alpha 64, and the stop-opacity of 1 written after it wins.
    EXPECT_EQ(user->colorTable[255].a, 255);  // a later stop-opacity overrides the colour's alpha

    const SvgAttributes* rad = Gradient(doc, "rad");
    ASSERT_TRUE(rad);
    EXPECT_EQ(rad->gradientType, 1);
    EXPECT_EQ(rad->geometry[0].value, 30);
    EXPECT_EQ(rad->geometry[2].value, 30);  // fx defaults to cx
    // Neither cy nor fy is given: cy falls back to the middle, and fy follows it.
    EXPECT_EQ(rad->geometry[3].value, 50);
    EXPECT_EQ(rad->radius.value, 40);
    EXPECT_EQ(rad->focalRadius.value, 5);
    EXPECT_EQ(rad->colorTable.size(), 1u);

    const SvgAttributes* rad2 = Gradient(doc, "rad2");
    ASSERT_TRUE(rad2);
    EXPECT_EQ(rad2->geometry[0].value, 30);
    // An attribute written on the referring gradient wins over the referenced one, while cx, r and
    // the ramp still come from 'rad'.
    EXPECT_EQ(rad2->geometry[3].value, 90);
    EXPECT_EQ(rad2->radius.value, 40);
    EXPECT_EQ(rad2->colorTable.size(), 1u);
}

TEST(SvgGradientReading, ErrorTexts) {
    struct Case {
        const char* body;
        const char* expected;
    } cases[] = {
        {"<linearGradient id='a'/>", "color_gradient : 'gradient' without 'stop'"},
        {"<linearGradient href='#none'><stop/></linearGradient>",
         "parse_linear_gradient : href element not found"},
        {"<radialGradient href='#none'><stop/></radialGradient>",
         "parse_linear_gradient : href element not found"},
        {"<linearGradient><stop offset='0'/><linearGradient/></linearGradient>",
         "color_gradient : Previous gradient not finished"},
    };
    // The wording is compared in full, prefix included. Linear and radial gradients share the
    // parse_linear_gradient prefix for a missing reference.
    for (const Case& c : cases) EXPECT_EQ(SvgError(SvgWrap(c.body)), c.expected) << c.body;

    // From here the document is driven directly, without the parser, to reach its own checks on
    // call order.
    CSvgDocument doc;
    doc.BeginPath(SvgKind::Svg);
    try {
        doc.SetStopColor(kRed, false);
        // Reached only if the call did not throw, which makes a missing exception a failure.
        ADD_FAILURE();
    } catch (const agg::exception& e) {
        EXPECT_STREQ(e.msg(), "color_gradient : 'gradient' or 'stop' not opened");
    }
    doc.BeginGradient();
    try {
        // The document looks up the reference itself and words the error differently from the
        // parser's check above.
        doc.SetLinearGradient({0, 1}, {0, 1}, {100, 1}, {0, 1}, 1, 0, 0, 0, 0, 0, "missing");
        ADD_FAILURE();
    } catch (const agg::exception& e) {
        EXPECT_STREQ(e.msg(), "gradient : Xlink element not found");
    }
}

// The order matters: the gradient is opened inside the outer svg, gets its geometry, id and stops,
// and is closed before the shape asks for it by name.
TEST(SvgGradientReading, BuiltInCodeLikeTheGradientText) {
    // The way gradients are made programmatically: begin, stops, end; then filled by url.
    CSvgDocument doc;
    const double vb[4] = {0, 0, 64, 64};
    doc.SetViewport(64, 64, vb);
    doc.BeginPath(SvgKind::Svg);
    doc.BeginGradient();
    // Each pair is a value and its unit, so this runs from (0%, 0%) to (0%, 100%), top to bottom.
    // The null at the end means that no other gradient is referenced.
    doc.SetLinearGradient({0, 1}, {0, 1}, {0, 1}, {100, 1}, 1, 0, 0.05, 0, 0, 1, nullptr);
    doc.SetId("grad");
    for (auto [offset, color] : {std::pair{0.0, kRed}, std::pair{1.0, kBlue}}) {
        doc.BeginStop();
        doc.SetStopColor(color, true);
        doc.SetStopOffset(offset);
        doc.EndStop();
    }
    doc.EndGradient();
    doc.BeginPath(SvgKind::Shape);
    doc.SetFillUrl("grad");
    doc.AddRect(0, 0, 64, 64);
    doc.EndPath(SvgKind::Shape);
    doc.EndPath(SvgKind::Svg);
    // Records are numbered in the order they are opened: svg 0, gradient 1, shape 2. Stops get no
    // record of their own, and the shape's fillGradient below holds the gradient's number.
    EXPECT_EQ(doc.Record(1).colorTable.size(), 256u);
    EXPECT_EQ(doc.Record(2).fillGradient, 1);
    EXPECT_TRUE(doc.Record(2).fillIsGradient);
    // Every begin has had its matching end, so nothing is left open on the stack.
    EXPECT_EQ(doc.StackDepth(), 0u);
}
