#include "engine/text/font_3d.h"

#include <GL/osmesa.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "engine/gl_functions.h"
#include "engine/object_3d.h"
#include "engine/text/glyph_geometry.h"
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
    return font.m_glyphs ? font.m_glyphs->m_font.get() : nullptr;
}

CFontDC* GetObjectFontDC(C3DObject& object, bool create) {
    if (!object.m_fontContext && create) object.m_fontContext = std::make_shared<CFontDC>();
    return static_cast<CFontDC*>(object.m_fontContext.get());
}

namespace {

struct CGlyphSetKey {
    const void* context;
    std::string faceName;
    int charset, italic, bold, underline, strike;
    bool operator<(const CGlyphSetKey& o) const {
        return std::tie(context, faceName, charset, italic, bold, underline, strike) <
               std::tie(o.context, o.faceName, o.charset, o.italic, o.bold, o.underline, o.strike);
    }
};

// The glyph sets alive, by font and GL context. Objects hold the sets; an entry whose set is gone is
// replaced by the next lookup.
std::mutex g_GlyphSetsMutex;
std::map<CGlyphSetKey, std::weak_ptr<C3DGlyphSet>> g_GlyphSets;

// The glyph sink's font context for measuring a new set's metrics (one per thread: layouts of several
// views may run at once).
CFontDC& MeasuringDC() {
    thread_local CFontDC dc;
    return dc;
}

// The metrics of the fonts measured so far, by font without the GL context: measuring outlines the
// first 256 glyphs and a sample text, which every new set of a font measured again (a project load, a
// new text object, a font picked again).
struct CGlyphSetMetrics {
    int glyphCount;
    float height, ascent, descent, maxCharWidth;
};
std::mutex g_MetricsMutex;
std::map<CGlyphSetKey, CGlyphSetMetrics> g_Metrics;  // keys without a context

std::atomic<unsigned long> g_FontsNotMade{0};
std::mutex g_LastFontNotMadeMutex;
std::string g_LastFontNotMade;

void NoteFontNotMade(const std::string& faceName, int charset) {
    {
        std::lock_guard lock(g_LastFontNotMadeMutex);
        g_LastFontNotMade = FaceNameToUtf8(faceName, charset);
    }
    g_FontsNotMade.fetch_add(1);
}

void MeasureGlyphSet(C3DGlyphSet& set, const std::string& faceName, int charset, int italic, int bold,
                     int underline, int strike) {
    std::shared_ptr<CFontFace> outline =
        CreateOutlineFont(faceName, -2000, charset, italic, bold, underline, strike);
    // A face without outlines (bitmap or colour-bitmap fonts) cannot make letters: the same error
    // as a font that cannot be created, instead of letters that silently never appear.
    OUTLINETEXTMETRIC otm;
    if (outline && !outline->GetOutlineTextMetrics(otm)) outline.reset();
    // A damaged face can be opened and still give no letter: not one of the printable codes below 127
    // has an outline (a code the font does not map gives its empty-box glyph, which has one).
    if (outline) {
        const bool wide = CharsetToCodePage(charset) != 0;
        bool anyGlyph = false;
        for (unsigned code = 33; code < 127 && !anyGlyph; ++code) {
            GLYPHMETRICS gm;
            const std::uint32_t size = outline->GetGlyphOutline(code, wide, GGO_NATIVE, &gm, nullptr, 0);
            anyGlyph = size != GDI_ERROR && size > 0;
        }
        if (!anyGlyph) outline.reset();
    }
    if (!outline) {
        NoteFontNotMade(faceName, charset);
        ShowInternalError("Error: CreateFont", MB_ICONERROR, kProductName);
    }
    set.m_font = outline;
    const CGlyphSetKey key{nullptr, faceName, charset, italic, bold, underline, strike};
    if (outline) {
        std::lock_guard lock(g_MetricsMutex);
        if (const auto known = g_Metrics.find(key); known != g_Metrics.end()) {
            const CGlyphSetMetrics& m = known->second;
            set.m_glyphCount = m.glyphCount;
            set.m_height = m.height;
            set.m_ascent = m.ascent;
            set.m_descent = m.descent;
            set.m_maxCharWidth = m.maxCharWidth;
            return;
        }
    }

    CFontDC& dc = MeasuringDC();
    CFontFace* previous = dc.SelectFont(outline.get());

    // Advances of the first codes, measured only (no list is made): they scale the sample text below.
    std::vector<GLYPHMETRICSFLOAT> metrics;
    std::vector<float> advances;
    const bool doubleByte = CharsetToCodePage(charset) != 0;
    GLYPHSET ranges;
    if (doubleByte && outline && outline->GetFontUnicodeRanges(ranges) && !ranges.ranges.empty()) {
        const WCRANGE& last = ranges.ranges.back();
        set.m_glyphCount = last.wcLow + last.cGlyphs;
        advances.assign(std::min(set.m_glyphCount, 256), 0.0f);
        for (const WCRANGE& r : ranges.ranges) {
            if (r.wcLow >= advances.size()) break;
            const int count = std::min<int>(r.cGlyphs, static_cast<int>(advances.size()) - r.wcLow);
            metrics.assign(count, GLYPHMETRICSFLOAT());
            UseFontOutlines(&dc, r.wcLow, count, 0, 0.001f, 1.0f, 0, metrics.data(), 1);
            for (int i = 0; i < count; ++i) advances[r.wcLow + i] = metrics[i].gmfCellIncX;
            if (r.wcLow + r.cGlyphs - 1 >= 127) break;
        }
    } else {
        set.m_glyphCount = 65536;
        advances.assign(256, 0.0f);
        metrics.assign(256, GLYPHMETRICSFLOAT());
        UseFontOutlines(&dc, 0, 256, 0, 0.001f, 1.0f, 0, metrics.data(), doubleByte ? 1 : 0);
        for (int i = 0; i < 256; ++i)
            if (std::fabs(metrics[i].gmfCellIncX) < 1000.0f) advances[i] = metrics[i].gmfCellIncX;
    }

    // The line height and the vertical metrics come from a small font: the extent of a sample text
    // at 14 pixels, scaled to the outline units by the same text's advances.
    const bool unicode = doubleByte;
    const int from = unicode ? 32 : 0;
    const int to = unicode ? std::min(set.m_glyphCount, 127) : 256;
    std::string text;
    double sum = 0.0;
    for (int c = from; c < to && c < static_cast<int>(advances.size()); ++c)
        if (advances[c] > 0.0f) {
            text += static_cast<char>(c);
            sum += advances[c];
        }
    std::shared_ptr<CFontFace> small =
        CreateOutlineFont(faceName, 14, charset, italic, bold, underline, strike);
    SIZE extent{0, 0};
    TEXTMETRIC tm;
    if (small) {
        dc.SelectFont(small.get());
        extent = small->GetTextExtentPoint32(text);
        small->GetTextMetrics(tm);
    }
    if (extent.cy == 0) {
        extent.cy = 2000;
        extent.cx = 2000 * static_cast<int>(text.size());
    }
    if (extent.cx > 0 && sum > 0.0 && small) {
        set.m_height = static_cast<float>(extent.cy * sum / extent.cx);
        set.m_ascent = static_cast<float>(tm.tmAscent * set.m_height / extent.cy);
        set.m_descent = static_cast<float>(tm.tmDescent * set.m_height / extent.cy);
        set.m_maxCharWidth = static_cast<float>(tm.tmMaxCharWidth * set.m_height / extent.cy);
    } else {
        // Nothing measurable (no font, no glyph): one line height of typical proportions, so the
        // layout never divides by zero.
        set.m_height = 1.0f;
        set.m_ascent = 0.8f;
        set.m_descent = 0.2f;
        set.m_maxCharWidth = 1.0f;
    }
    dc.SelectFont(previous);
    if (outline) {
        std::lock_guard lock(g_MetricsMutex);
        if (g_Metrics.size() >= 256) g_Metrics.clear();  // fonts by the hundred: start over
        g_Metrics[key] =
            CGlyphSetMetrics{set.m_glyphCount, set.m_height, set.m_ascent, set.m_descent, set.m_maxCharWidth};
    }
}

}  // namespace

C3DGlyphSet::~C3DGlyphSet() {
    for (const auto& [code, entry] : m_lists)
        if (entry.list != 0) glDeleteLists(entry.list, 1);
}

GLuint C3DGlyphSet::List(unsigned code) const {
    const auto it = m_lists.find(code);
    return it == m_lists.end() ? 0 : it->second.list;
}

const C3DGlyphExtent* C3DGlyphSet::Extent(unsigned code) const {
    const auto it = m_lists.find(code);
    return it == m_lists.end() ? nullptr : &it->second.extent;
}

namespace {

// Passes the glyph builder's calls on and notes what the list being built does.
class CExtentSink final : public IGlyphSink {
public:
    explicit CExtentSink(IGlyphSink& next) : m_next(next) { m_extent.skippable = true; }
    const C3DGlyphExtent& Extent() const { return m_extent; }

    void Begin(GLenum mode) override { m_next.Begin(mode); }
    void End() override { m_next.End(); }
    void Vertex(float x, float y, float z) override {
        m_next.Vertex(x, y, z);
        const std::array<float, 3> v{x, y, z};
        if (!m_extent.hasGeometry) {
            m_extent.lo = m_extent.hi = v;
            m_extent.hasGeometry = true;
        }
        for (int i = 0; i < 3; ++i) {
            m_extent.lo[i] = std::min(m_extent.lo[i], v[i]);
            m_extent.hi[i] = std::max(m_extent.hi[i], v[i]);
        }
    }
    void Normal(float x, float y, float z) override {
        m_next.Normal(x, y, z);
        m_extent.setsNormal = true;
        m_extent.normal = {x, y, z};
    }
    void BindTexture(GLuint texture) override {
        m_next.BindTexture(texture);
        m_extent.skippable = false;
    }
    void NewList(GLuint list) override { m_next.NewList(list); }
    void EndList() override { m_next.EndList(); }
    void Translate(float x, float y, float z) override {
        m_next.Translate(x, y, z);
        // A move before the geometry would shift the box; glyphs move only at their end.
        if (m_extent.moves) m_extent.skippable = false;
        m_extent.moves = true;
        m_extent.move = {x, y, z};
    }
    bool BeginPathTexturing(double hw, double hh) override {
        m_extent.skippable = false;
        return m_next.BeginPathTexturing(hw, hh);
    }
    void MirrorPathTexturing(double hw) override { m_next.MirrorPathTexturing(hw); }
    void EndPathTexturing() override { m_next.EndPathTexturing(); }
    GLenum TakeError() override { return m_next.TakeError(); }

private:
    IGlyphSink& m_next;
    C3DGlyphExtent m_extent;
};

}  // namespace

bool C3DGlyphSet::BuildGlyph(CFontDC* dc, unsigned code, bool wide) {
    if (code >= static_cast<unsigned>(m_glyphCount)) return false;
    if (m_lists.count(code)) return true;
    if (!dc || !m_font) return false;
    // One list per glyph in use: a whole code page of lists per font cost megabytes of GL memory per
    // object, and a GL that has no list left answers 0, which must not become list 0 + code.
    const GLuint list = g_GL.GenLists(1);
    if (list == 0) return false;
    CFontFace* old = dc->SelectFont(m_font.get());
    GLYPHMETRICSFLOAT gm;
    CExtentSink extent(GetGlyphSink());
    IGlyphSink* previous = SetGlyphSink(&extent);
    const bool built = UseFontOutlines(dc, code, 1, list, 0.001f, 1.0f, 1, &gm, wide ? 1 : 0) != 0;
    SetGlyphSink(previous);
    dc->SelectFont(old);
    // A glyph the font cannot outline keeps its (empty) list and its advance, as every later use of
    // the code would only fail the same way.
    if (m_advances.size() <= code) m_advances.resize(std::max<std::size_t>(code + 1, 256), 0.0f);
    m_advances[code] = gm.gmfCellIncX;
    CGlyphEntry& entry = m_lists[code];
    entry.list = list;
    entry.extent = extent.Extent();
    // A glyph whose building failed part way may have left anything in its list.
    entry.extent.skippable = entry.extent.skippable && built;
    return built;
}

std::shared_ptr<C3DGlyphSet> FindGlyphSet(const std::string& faceName, int charset, int italic, int bold,
                                          int underline, int strike) {
    const CGlyphSetKey key{OSMesaGetCurrentContext(), faceName, charset, italic, bold, underline, strike};
    std::lock_guard lock(g_GlyphSetsMutex);
    if (auto known = g_GlyphSets[key].lock()) return known;
    auto set = std::make_shared<C3DGlyphSet>();
    MeasureGlyphSet(*set, faceName, charset, italic, bold, underline, strike);
    g_GlyphSets[key] = set;
    // Entries of sets that are gone are dropped now and then, so the map does not grow without end.
    for (auto it = g_GlyphSets.begin(); it != g_GlyphSets.end();)
        it = it->second.expired() ? g_GlyphSets.erase(it) : std::next(it);
    return set;
}

std::size_t CountGlyphSets() {
    std::lock_guard lock(g_GlyphSetsMutex);
    std::size_t alive = 0;
    for (const auto& [key, set] : g_GlyphSets) alive += set.expired() ? 0 : 1;
    return alive;
}

unsigned long FontsNotMadeCount() { return g_FontsNotMade.load(); }

std::string LastFontNotMade() {
    std::lock_guard lock(g_LastFontNotMadeMutex);
    return g_LastFontNotMade;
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
    record.m_glyphs = FindGlyphSet(faceName, charset, italic, bold, underline, strike);
    record.m_glyphCount = record.m_glyphs->m_glyphCount;
    record.m_height = record.m_glyphs->m_height;
    record.m_ascent = record.m_glyphs->m_ascent;
    record.m_descent = record.m_glyphs->m_descent;
    record.m_maxCharWidth = record.m_glyphs->m_maxCharWidth;
    GetObjectFontDC(object, true);
    object.m_fonts.push_back(std::move(record));
    return object.m_fonts.back().m_id;
}
