#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

// One contour of a native outline as the records give it.
struct ParsedContour {
    double startX = 0, startY = 0;
    std::vector<std::uint16_t> curveTypes;
    std::vector<std::pair<double, double>> points;  // every point of every record, in order
};

// Walks the native outline with the same rules a consumer of GetGlyphOutline uses and checks that
// every size field lines up exactly with the data.
bool ParseNative(const std::vector<unsigned char>& data, std::vector<ParsedContour>& out) {
    size_t at = 0;
    while (at < data.size()) {
        if (at + sizeof(TTPOLYGONHEADER) > data.size()) return false;
        TTPOLYGONHEADER h;
        std::memcpy(&h, &data[at], sizeof h);
        if (h.dwType != TT_POLYGON_TYPE || h.cb < sizeof h || at + h.cb > data.size()) return false;
        ParsedContour c;
        c.startX = FixedToDouble(h.pfxStart.x);
        c.startY = FixedToDouble(h.pfxStart.y);
        size_t p = at + sizeof h;
        const size_t end = at + h.cb;
        while (p < end) {
            if (p + 4 > end) return false;
            std::uint16_t type, count;
            std::memcpy(&type, &data[p], 2);
            std::memcpy(&count, &data[p + 2], 2);
            p += 4;
            if (count == 0 || p + count * sizeof(POINTFX) > end) return false;
            c.curveTypes.push_back(type);
            for (int i = 0; i < count; ++i, p += sizeof(POINTFX)) {
                POINTFX f;
                std::memcpy(&f, &data[p], sizeof f);
                c.points.emplace_back(FixedToDouble(f.x), FixedToDouble(f.y));
            }
        }
        out.push_back(c);
        at = end;
    }
    return true;
}

std::unique_ptr<CFontFace> MakeFont(const std::string& face, int height, bool bold = false,
                                    bool italic = false) {
    LOGFONT lf;
    lf.lfFaceName = face;
    lf.lfHeight = height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic;
    return CFontFace::Create(lf);
}

std::vector<unsigned char> Outline(const CFontFace& font, unsigned code, GLYPHMETRICS& gm) {
    const std::uint32_t size = font.GetGlyphOutline(code, true, GGO_NATIVE, &gm, nullptr, 0);
    EXPECT_NE(size, GDI_ERROR);
    if (size == GDI_ERROR) return {};
    std::vector<unsigned char> data(size);
    EXPECT_EQ(font.GetGlyphOutline(code, true, GGO_NATIVE, &gm, data.data(), size), size);
    return data;
}

}  // namespace

TEST(Fonts, WindowsFamiliesResolveToLiberationFaces) {
    struct Case {
        const char* family;
        int weight;
        bool italic;
        const char* file;
    } cases[] = {
        {"Arial", FW_NORMAL, false, "LiberationSans-Regular"},
        {"Arial", FW_BOLD, false, "LiberationSans-Bold"},
        {"Arial", FW_BOLD, true, "LiberationSans-BoldItalic"},
        {"Times New Roman", FW_NORMAL, true, "LiberationSerif-Italic"},
        {"Courier New", FW_NORMAL, false, "LiberationMono-Regular"},
        {"Liberation Sans", FW_NORMAL, false, "LiberationSans-Regular"},
        {"DejaVu Serif", FW_BOLD, false, "DejaVuSerif-Bold"},
    };
    for (const Case& c : cases) {
        CFontFileMatch m;
        ASSERT_TRUE(FindFontFile(c.family, c.weight, c.italic, m)) << c.family;
        EXPECT_NE(m.path.find(c.file), std::string::npos) << c.family << " -> " << m.path;
        EXPECT_TRUE(m.exactFamily) << c.family;
    }
    CFontFileMatch m;
    ASSERT_TRUE(FindFontFile("No Such Family 123", FW_NORMAL, false, m));
    EXPECT_FALSE(m.exactFamily);
    EXPECT_FALSE(m.path.empty());
}

TEST(Fonts, TextMetricsFollowTheWindowsModel) {
    // Liberation Sans: 2048 units per em, win ascent 1854, win descent 434.
    auto font = MakeFont("Arial", -2000);
    ASSERT_TRUE(font);
    TEXTMETRIC tm;
    font->GetTextMetrics(tm);
    EXPECT_EQ(tm.tmAscent, 1811);
    EXPECT_EQ(tm.tmDescent, 424);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 2000);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);

    // A positive height is the cell height.
    auto small = MakeFont("Arial", 14);
    ASSERT_TRUE(small);
    small->GetTextMetrics(tm);
    EXPECT_NEAR(tm.tmHeight, 14, 1);

    OUTLINETEXTMETRIC otm;
    ASSERT_TRUE(font->GetOutlineTextMetrics(otm));
    EXPECT_EQ(otm.otmEMSquare, 2048u);
    EXPECT_EQ(otm.otmTextMetrics.tmHeight, 2235);
    EXPECT_EQ(otm.familyName, "Liberation Sans");

    auto bold = MakeFont("Arial", -2000, true);
    bold->GetTextMetrics(tm);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
}

TEST(Fonts, NativeOutlineOfOHasTwoClosedQuadraticContours) {
    auto font = MakeFont("Arial", -2000);
    ASSERT_TRUE(font);
    GLYPHMETRICS gm;
    const auto data = Outline(*font, 'O', gm);
    std::vector<ParsedContour> contours;
    ASSERT_TRUE(ParseNative(data, contours));
    ASSERT_EQ(contours.size(), 2u);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& c : contours) {
        bool hasSpline = false;
        for (auto t : c.curveTypes) {
            EXPECT_TRUE(t == TT_PRIM_LINE || t == TT_PRIM_QSPLINE);
            hasSpline |= t == TT_PRIM_QSPLINE;
        }
        EXPECT_TRUE(hasSpline);
        for (auto [x, y] : c.points) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    // The control points of an 'O' lie on its box: the black box must enclose them tightly.
    EXPECT_NEAR(minX, gm.gmptGlyphOrigin.x, 1.0);
    EXPECT_NEAR(maxY, gm.gmptGlyphOrigin.y, 1.0);
    EXPECT_NEAR(maxX - minX, gm.gmBlackBoxX, 2.0);
    EXPECT_NEAR(maxY - minY, gm.gmBlackBoxY, 2.0);
    EXPECT_NEAR(minY, -25, 25);  // an 'O' overshoots the baseline a little
    EXPECT_GT(gm.gmCellIncX, 1400);
    EXPECT_LT(gm.gmCellIncX, 1700);
    EXPECT_EQ(gm.gmCellIncY, 0);

    // The buffer too small: error, nothing half-written is reported as success.
    std::vector<unsigned char> tooSmall(data.size() - 1);
    EXPECT_EQ(font->GetGlyphOutline('O', true, GGO_NATIVE, &gm, tooSmall.data(), tooSmall.size()), GDI_ERROR);
}

TEST(Fonts, LineOnlyGlyphAndEmptyGlyph) {
    auto font = MakeFont("Arial", -2000);
    GLYPHMETRICS gm;
    const auto data = Outline(*font, 'l', gm);
    std::vector<ParsedContour> contours;
    ASSERT_TRUE(ParseNative(data, contours));
    ASSERT_EQ(contours.size(), 1u);
    for (auto t : contours[0].curveTypes) EXPECT_EQ(t, TT_PRIM_LINE);
    // A rectangle: the start point and three more corners (the closing edge is implied).
    EXPECT_EQ(contours[0].points.size(), 3u);

    // The space has an advance and no outline.
    EXPECT_EQ(font->GetGlyphOutline(' ', true, GGO_NATIVE, &gm, nullptr, 0), 0u);
    EXPECT_GT(gm.gmCellIncX, 400);
    EXPECT_EQ(font->GetCharAdvance(U' '), gm.gmCellIncX);
}

TEST(Fonts, CubicCffOutlinesBecomeQuadraticRecordsCloseToTheCurve) {
    auto font = MakeFont("FreeSans", -2000);
    ASSERT_TRUE(font);
    ASSERT_NE(font->GetMatch().path.find(".otf"), std::string::npos) << font->GetMatch().path;
    OUTLINETEXTMETRIC otm;
    ASSERT_TRUE(font->GetOutlineTextMetrics(otm));
    GLYPHMETRICS gm;
    const auto data = Outline(*font, 'O', gm);
    std::vector<ParsedContour> contours;
    ASSERT_TRUE(ParseNative(data, contours));
    ASSERT_EQ(contours.size(), 2u);
    // Every record is a line or a quadratic piece, and the pieces stay on the round letter: the
    // on-curve points of the outer contour lie near an ellipse fitted to the black box.
    const double cx = gm.gmptGlyphOrigin.x + gm.gmBlackBoxX / 2.0;
    const double cy = gm.gmptGlyphOrigin.y - gm.gmBlackBoxY / 2.0;
    const double rx = gm.gmBlackBoxX / 2.0, ry = gm.gmBlackBoxY / 2.0;
    const ParsedContour& outer = contours[0];
    int checked = 0;
    size_t idx = 0;
    for (auto t : outer.curveTypes) {
        ASSERT_TRUE(t == TT_PRIM_LINE || t == TT_PRIM_QSPLINE);
        (void)t;
    }
    for (; idx < outer.points.size(); idx += 2) {
        // Quadratic pieces come as (control, end): look at the ends.
        if (idx + 1 >= outer.points.size()) break;
        auto [x, y] = outer.points[idx + 1];
        const double r = std::hypot((x - cx) / rx, (y - cy) / ry);
        EXPECT_NEAR(r, 1.0, 0.08);
        ++checked;
    }
    EXPECT_GT(checked, 4);
}

TEST(Fonts, BoldAndItalicChooseOtherOutlines) {
    auto regular = MakeFont("Arial", -2000);
    auto bold = MakeFont("Arial", -2000, true);
    auto italic = MakeFont("Arial", -2000, false, true);
    GLYPHMETRICS r, b, i;
    Outline(*regular, 'H', r);
    Outline(*bold, 'H', b);
    Outline(*italic, 'H', i);
    EXPECT_GT(b.gmBlackBoxX, r.gmBlackBoxX);
    EXPECT_GT(i.gmBlackBoxX, r.gmBlackBoxX);  // the slanted stems widen the box
}

TEST(Fonts, CodePagesAndEightBitCodes) {
    EXPECT_EQ(CharSetToAnsiCodePage(SHIFTJIS_CHARSET), 932);
    EXPECT_EQ(CharSetToAnsiCodePage(RUSSIAN_CHARSET), 1251);

    // GetGlyphOutlineA reads its code in the font's character set: 0x80 is the euro in 1252 and
    // the Cyrillic capital DJE in 1251.
    LOGFONT lf;
    lf.lfFaceName = "Arial";
    lf.lfHeight = -2000;
    auto western = CFontFace::Create(lf);
    lf.lfCharSet = RUSSIAN_CHARSET;
    auto cyrillic = CFontFace::Create(lf);
    EXPECT_EQ(western->CodeToUnicode(0x80, false), U'\u20AC');
    EXPECT_EQ(cyrillic->CodeToUnicode(0x80, false), U'\u0402');
    EXPECT_EQ(western->CodeToUnicode(0x81, false), U'\u0081') << "a byte the code page leaves out stands for itself";
    // Every single byte of both code pages reads as its own conversion.
    for (const auto& [face, cp] : {std::pair{western.get(), 1252}, std::pair{cyrillic.get(), 1251}})
        for (unsigned b = 0; b < 256; ++b) {
            const std::u16string u = CodePageToUtf16(std::string(1, static_cast<char>(b)), cp);
            EXPECT_EQ(face->CodeToUnicode(b, false), u.empty() || u[0] == 0xFFFD ? b : char32_t(u[0])) << cp << " " << b;
        }
    GLYPHMETRICS a, w;
    ASSERT_NE(western->GetGlyphOutline(0x80, false, GGO_METRICS, &a, nullptr, 0), GDI_ERROR);
    ASSERT_NE(western->GetGlyphOutline(0x20AC, true, GGO_METRICS, &w, nullptr, 0), GDI_ERROR);
    EXPECT_EQ(a.gmCellIncX, w.gmCellIncX);
    EXPECT_EQ(a.gmBlackBoxX, w.gmBlackBoxX);
}

TEST(Fonts, UnicodeRangesExtentsKerningAndEnumeration) {
    auto font = MakeFont("Arial", -2000);
    GLYPHSET gs;
    ASSERT_TRUE(font->GetFontUnicodeRanges(gs));
    ASSERT_FALSE(gs.ranges.empty());
    EXPECT_LE(gs.ranges[0].wcLow, 0x20);
    unsigned total = 0;
    for (auto r : gs.ranges) total += r.cGlyphs;
    EXPECT_EQ(total, gs.cGlyphsSupported);

    const SIZE ext = font->GetTextExtentPoint32("AV");
    EXPECT_EQ(ext.cx, font->GetCharAdvance(U'A') + font->GetCharAdvance(U'V'));
    EXPECT_EQ(font->GetTextExtentUtf8("\xE2\x82\xAC").cx, font->GetCharAdvance(U'\u20AC'));

    // Kerning comes from the 'kern' table when the font has one; pairs and single look-ups agree.
    for (const KERNINGPAIR& kp : font->GetKerningPairs()) {
        EXPECT_EQ(font->GetKerning(kp.wFirst, kp.wSecond), kp.iKernAmount);
        break;
    }

    const auto families = EnumFontFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
}
