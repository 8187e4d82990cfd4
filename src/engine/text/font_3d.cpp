#include "engine/text/font_3d.h"

#include <cmath>

#include "engine/object_3d.h"
#include "engine/text/glyph_outlines.h"
#include "engine/text/rtf_reader.h"
#include "platform/codepage.h"
#include "platform/fonts.h"
#include "platform/message_sink.h"
#include "platform/version.h"

namespace {

bool IsValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= s.size() + (extra == 0)) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Face names in RTF keep the bytes of the font's character set; the font lookup wants UTF-8.
std::string FaceNameToUtf8(const std::string& name, int charset) {
    if (IsValidUtf8(name)) return name;
    const int cp = CharSetToAnsiCodePage(charset);
    return CodePageToUtf8(name, cp == 0 ? kAnsiCodePage : cp);
}

std::shared_ptr<CFontFace> CreateOutlineFont(const std::string& faceName, int height, int charset, int italic,
                                             int bold, int underline, int strike) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic != 0;
    lf.lfUnderline = underline != 0;
    lf.lfStrikeOut = strike != 0;
    lf.lfCharSet = charset;
    lf.lfFaceName = FaceNameToUtf8(faceName, charset);
    std::unique_ptr<CFontFace> font = CFontFace::Create(lf);
    return std::shared_ptr<CFontFace>(std::move(font));
}

}  // namespace

CFontFace* Get3DFontFace(const C3DFont& font) {
    return static_cast<CFontFace*>(font.m_font.get());
}

CFontDC* GetObjectFontDC(C3DObject& object, bool create) {
    if (!object.m_fontContext && create) object.m_fontContext = std::make_shared<CFontDC>();
    return static_cast<CFontDC*>(object.m_fontContext.get());
}

int Find3DFont(C3DObject& object, void* /*referenceDC*/, const std::string& faceName, int charset, int italic,
               int bold, int underline, int strike) {
    for (const C3DFont& f : object.m_fonts) {
        if (f.m_faceName == faceName && f.m_charset == charset && f.m_italic == italic && f.m_bold == bold &&
            f.m_strike == strike && f.m_underline == underline) {
            if (f.m_id >= 0) return f.m_id;
            break;
        }
    }

    C3DFont record;
    record.m_id = object.m_nextFontKey++;
    record.m_faceName = faceName;
    record.m_charset = charset;
    record.m_bold = bold;
    record.m_italic = italic;
    record.m_underline = underline;
    record.m_strike = strike;
    std::shared_ptr<CFontFace> outline =
        CreateOutlineFont(faceName, -2000, charset, italic, bold, underline, strike);
    // A face without outlines (bitmap or colour-bitmap fonts) cannot make letters: the same error
    // as a font that cannot be created, instead of letters that silently never appear.
    OUTLINETEXTMETRIC otm;
    if (outline && !outline->GetOutlineTextMetrics(otm)) outline.reset();
    if (!outline) ShowMessage("Error: CreateFont", MB_ICONERROR, kProductName);
    record.m_font = outline;

    CFontDC* dc = GetObjectFontDC(object, true);
    CFontFace* previous = dc->SelectFont(outline.get());

    std::vector<GLYPHMETRICSFLOAT> metrics;
    const bool doubleByte = CharsetToCodePage(charset) != 0;
    GLYPHSET ranges;
    if (doubleByte && outline && outline->GetFontUnicodeRanges(ranges) && !ranges.ranges.empty()) {
        const WCRANGE& last = ranges.ranges.back();
        record.m_glyphCount = last.wcLow + last.cGlyphs;
        record.m_listBase = glGenLists(record.m_glyphCount);
        record.m_advances.assign(record.m_glyphCount, 0.0f);
        for (const WCRANGE& r : ranges.ranges) {
            metrics.assign(r.cGlyphs, GLYPHMETRICSFLOAT());
            UseFontOutlines(dc, r.wcLow, r.cGlyphs, record.m_listBase + r.wcLow, 0.001f, 1.0f, 0,
                            metrics.data(), 1);
            for (int i = 0; i < r.cGlyphs; ++i) record.m_advances[r.wcLow + i] = metrics[i].gmfCellIncX;
            if (r.wcLow + r.cGlyphs - 1 >= 127) break;
        }
    } else {
        record.m_glyphCount = 65536;
        record.m_listBase = glGenLists(record.m_glyphCount);
        record.m_advances.assign(record.m_glyphCount, 0.0f);
        metrics.assign(256, GLYPHMETRICSFLOAT());
        UseFontOutlines(dc, 0, 256, record.m_listBase, 0.001f, 1.0f, 0, metrics.data(), doubleByte ? 1 : 0);
        for (int i = 0; i < 256; ++i)
            if (std::fabs(metrics[i].gmfCellIncX) < 1000.0f) record.m_advances[i] = metrics[i].gmfCellIncX;
    }

    // The line height and the vertical metrics come from a small font: the extent of a sample text
    // at 14 pixels, scaled to the outline units by the same text's advances.
    const bool unicode = doubleByte;
    const int from = unicode ? 32 : 0;
    const int to = unicode ? std::min(record.m_glyphCount, 127) : 256;
    std::string text;
    double sum = 0.0;
    for (int c = from; c < to && c < record.m_glyphCount; ++c)
        if (record.m_advances[c] > 0.0f) {
            text += static_cast<char>(c);
            sum += record.m_advances[c];
        }
    std::shared_ptr<CFontFace> small =
        CreateOutlineFont(faceName, 14, charset, italic, bold, underline, strike);
    SIZE extent{0, 0};
    TEXTMETRIC tm;
    if (small) {
        dc->SelectFont(small.get());
        extent = small->GetTextExtentPoint32(text);
        small->GetTextMetrics(tm);
    }
    if (extent.cy == 0) {
        extent.cy = 2000;
        extent.cx = 2000 * static_cast<int>(text.size());
    }
    if (extent.cx > 0 && sum > 0.0 && small) {
        record.m_height = static_cast<float>(extent.cy * sum / extent.cx);
        record.m_ascent = static_cast<float>(tm.tmAscent * record.m_height / extent.cy);
        record.m_descent = static_cast<float>(tm.tmDescent * record.m_height / extent.cy);
        record.m_maxCharWidth = static_cast<float>(tm.tmMaxCharWidth * record.m_height / extent.cy);
    } else {
        // Nothing measurable (no font, no glyph): one line height of typical proportions, so the
        // layout never divides by zero.
        record.m_height = 1.0f;
        record.m_ascent = 0.8f;
        record.m_descent = 0.2f;
        record.m_maxCharWidth = 1.0f;
    }

    std::fill(record.m_advances.begin(), record.m_advances.end(), 0.0f);
    dc->SelectFont(outline.get());
    object.m_fonts.push_back(std::move(record));
    dc->SelectFont(previous);
    return object.m_fonts.back().m_id;
}
