// SVG text layout: the font engine and CSvgDocument::TextEnd, which turns a text record's characters
// into glyph outlines in the document's path storage.
#include "imaging/svg/svg_text.h"
#include "imaging/svg/svg_code_page.h"

#include "imaging/svg/svg_document.h"

#include <agg_conv_curve.h>
#include <agg_conv_transform.h>
#include <agg_trans_single_path.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Windows family names and the metric-compatible families installed in their place.
const char* const kFamilyAliases[][2] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
};

// The comparison ignores case, and a name outside the table comes back unchanged: "arial" gives
// "Liberation Sans", "Verdana" stays "Verdana".
std::string MappedFamily(const std::string& family)
{
    for (const auto& a : kFamilyAliases)
        if (strcasecmp(family.c_str(), a[0]) == 0)
            return a[1];
    return family;
}

// fontconfig query: the best face for a family, weight (CSS 100..900) and italic flag.
bool MatchFace(const std::string& family, int weight, bool italic, std::string& path, int& index,
               std::string& matchedFamily)
{
    // FcInit does nothing once the configuration is loaded, so calling it for every query is
    // cheap.
    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // fontconfig has its own weight scale, so the CSS weight must be converted: 400 becomes 80 and
    // 700 becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch: the first applies the configured aliases
    // and fallbacks, the second fills in the properties left unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int idx = 0;
    // The strings fetched here belong to the match pattern, so they are copied into std::string
    // before the pattern is destroyed.
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) == FcResultMatch)
            index = idx;
        else
            index = 0;
        matchedFamily.clear();
        if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
            matchedFamily = reinterpret_cast<const char*>(fam);
    }
    FcPatternDestroy(match);
    return ok;
}


} // namespace

CSvgFontEngine::CSvgFontEngine() : m_engine(32), m_cache(m_engine, 32)
{
}

// FcFontMatch answers with the closest face even when the family is absent, so a successful match
// proves nothing by itself. The family it returned is therefore compared with the requested name
// and with its alias. Empty names and names of 32 bytes or more count as not installed.
bool CSvgFontEngine::IsInstalled(const std::string& family)
{
    if (family.empty() || family.size() >= 32)
        return false;
    std::string path, matched;
    int index = 0;
    if (!MatchFace(family, 400, false, path, index, matched))
        return false;
    return strcasecmp(matched.c_str(), family.c_str()) == 0 ||
           strcasecmp(matched.c_str(), MappedFamily(family).c_str()) == 0;
}

// Unlike IsInstalled, this accepts whatever face fontconfig finds closest, so out.family can
// differ from the family asked for.
bool CSvgFontEngine::FindFace(const std::string& family, int weight, bool italic, Face& out)
{
    std::string matched;
    if (!MatchFace(MappedFamily(family), weight, italic, out.path, out.index, matched))
        return false;
    out.family = matched;
    return true;
}

// Resolves the list to a face file, from m_fonts when the same request was seen before, then loads
// that face into the engine. Entries are tried in order, and on failure SelectedFamily keeps its
// earlier value.
bool CSvgFontEngine::CreateFont(const std::string& familyList, int weight, bool italic, double height)
{
    char tail[96];
    std::snprintf(tail, sizeof tail, "|%d|%d|%.3f", weight, italic ? 1 : 0, height);
    // Everything that identifies a request goes into the key: weight 700, italic, height 12.5
    // appends "|700|1|12.500" to the list.
    const std::string signature = familyList + tail;

    Face face;
    auto known = m_fonts.find(signature);
    if (known != m_fonts.end()) {
        face = known->second;
    } else {
        // Split the list; a trailing comma makes the entry before it the last one.
        std::vector<std::string> entries;
        size_t pos = 0;
        // The bound is inclusive because pos equals the size after a trailing comma; substr then
        // yields an empty entry, which is dropped below.
        while (pos <= familyList.size()) {
            const size_t comma = familyList.find(',', pos);
            std::string e = familyList.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            const size_t a = e.find_first_not_of(" \t\r\n");
            const size_t b = e.find_last_not_of(" \t\r\n");
            e = a == std::string::npos ? std::string() : e.substr(a, b - a + 1);
            if (e.size() >= 2 && e.front() == '\'' && e.back() == '\'')
                e = e.substr(1, e.size() - 2);
            else if (!e.empty() && (e.front() == '\'' || e.front() == '"'))
                e.erase(0, 1);
            // This removes the closing quote of a double-quoted name, whose opening quote went in
            // the branch above, and also a stray quote at the end.
            if (!e.empty() && (e.back() == '\'' || e.back() == '"'))
                e.pop_back();
            if (e.size() > 255)
                e.resize(255);
            if (!e.empty())
                entries.push_back(e);
            if (comma == std::string::npos)
                break;
            pos = comma + 1;
        }
        bool found = false;
        for (size_t i = 0; i < entries.size() && !found; ++i) {
            const bool last = i + 1 == entries.size();
            // Only entries before the last must really be installed. The last one is taken with
            // whatever face fontconfig offers, so an unknown family at the end still yields a
            // font.
            if (!last && !IsInstalled(entries[i]))
                continue;
            found = FindFace(entries[i], weight, italic, face);
        }
        if (!found)
            return false;
        // m_fonts and m_order hold the same signatures and must change together. The entry created
        // first is evicted, however recently it was used.
        if (m_order.size() >= 32) {
            m_fonts.erase(m_order.front());
            m_order.pop_front();
        }
        m_fonts[signature] = face;
        m_order.push_back(signature);
    }
    // The face is loaded on a cache hit too, because m_fonts remembers only where a face is, not
    // an opened font.
    if (!m_engine.load_font(face.path.c_str(), unsigned(face.index), agg::glyph_ren_outline))
        return false;
    m_engine.char_map(FT_ENCODING_UNICODE);
    m_engine.hinting(true);
    // Font outlines have y pointing up while SVG has it pointing down.
    m_engine.flip_y(true);
    m_engine.height(height);
    m_selectedFamily = face.family;
    // Without this the first glyph of the new font could be kerned against the last glyph of the
    // previous one.
    m_cache.reset_last_glyph();
    return true;
}

// Works in two passes over the same characters: the first measures the total advance, the second
// places the outlines on a straight line or along a path. Both passes must skip the same
// characters, since the length adjustment and the anchor rely on the measured advance and glyph
// count. Text with nothing to draw gets display 0; a missing open text or a font that cannot be
// created throws.
void CSvgDocument::TextEnd()
{
    if (m_textOpen <= 0)
        throw agg::exception("text_end : 'text' not opened");
    // Lowers the open count on every way out, including the early returns and the exceptions.
    struct Closer
    {
        int& count;
        ~Closer() { --count; }
    } closer{m_textOpen};

    SvgAttributes& R = CurrentAttributes();
    if (R.text.empty()) {
        R.display = 0;
        return;
    }

    // A zero (or non-finite) font size has no glyph size to scale to: the text is hidden.
    if (!(R.fontSize > 0.0) || !std::isfinite(R.fontSize)) {
        R.display = 0;
        return;
    }
    if (!m_fontEngine)
        m_fontEngine = std::make_shared<CSvgFontEngine>();
    CSvgFontEngine& fe = *m_fontEngine;
    const double fontSize = R.fontSize;
    // A negative m_glyphHeight is an absolute height, a positive one a multiple of the font size.
    // Glyph metrics are divided by scale to get user units: with -64 and font size 16, height is
    // 64 and scale 4, so an advance of 40 counts as 10.
    const double height = m_glyphHeight < 0 ? -m_glyphHeight : m_glyphHeight * fontSize;
    const double scale = height / fontSize;
    if (!fe.CreateFont(R.fontFamily, R.fontWeight, R.italic != 0, height))
        throw agg::exception("text_end : 'create_font' returned error");
    CSvgFontEngine::CacheManager& cache = fe.Cache();

    // Trim control characters and spaces at both ends.
    std::string text = R.text;
    size_t a = 0, b = text.size();
    while (a < b && static_cast<unsigned char>(text[a]) <= 32)
        ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) <= 32)
        --b;
    text = text.substr(a, b - a);

    // Measuring.
    double advance = 0.0;
    int glyphs = 0;
    bool anyOutline = false;
    cache.reset_last_glyph();
    for (unsigned char ch : text) {
        if (ch < 32)
            continue;
        const agg::glyph_cache* g = cache.glyph(SvgCodePageToUnicode(ch));
        if (!g)
            continue;
        double kx = 0, ky = 0;
        // add_kerning adds to its arguments, so they start at zero, and it uses the last two
        // glyphs fetched, so it must follow cache.glyph.
        cache.add_kerning(&kx, &ky);
        advance += (kx + g->advance_x) / scale;
        ++glyphs;
        if (g->data_size > 0 && g->bounds.x2 >= g->bounds.x1)
            anyOutline = true;
    }
    // Text made only of blanks has an advance but no outline. Leaving here, before StartNewPath,
    // keeps an empty path out of the storage.
    if (!anyOutline || glyphs == 0) {
        R.display = 0;
        return;
    }

    const unsigned start = StartNewPath();
    const int receiving = ReceivingRecordIndex();
    if (receiving >= 0 && size_t(receiving) < m_records.size())
        m_records[size_t(receiving)].pathStart = int(start);
    R.pathStart = int(start);
    R.subList.clear();

    agg::conv_curve<CSvgFontEngine::CacheManager::path_adaptor_type> curves(cache.path_adaptor());
    curves.approximation_scale(20.0);
    bool first = true;

    // The first glyph goes into the path already started; each later one starts its own path,
    // whose start is added to subList. Curves are flattened in glyph units, before glyphMtx is
    // applied. With onPath, a placed vertex is then bent: its x is the distance along the path and
    // its y the offset from it.
    auto appendGlyph = [&](const agg::glyph_cache* g, const agg::trans_affine& glyphMtx, agg::trans_single_path* onPath) {
        if (!first) {
            const unsigned s = StartNewPath();
            R.subList.push_back(s);
        }
        first = false;
        cache.init_embedded_adaptors(g, 0, 0);
        curves.rewind(0);
        double x, y;
        unsigned cmd;
        while (!agg::is_stop(cmd = curves.vertex(&x, &y))) {
            if (agg::is_vertex(cmd)) {
                glyphMtx.transform(&x, &y);
                if (onPath)
                    onPath->transform(&x, &y);
            }
            if (agg::is_move_to(cmd))
                m_storage.move_to(x, y);
            else if (agg::is_vertex(cmd))
                m_storage.line_to(x, y);
            else if (agg::is_end_poly(cmd))
                m_storage.end_poly(cmd & agg::path_flags_mask);
        }
        CheckVertexLimit();
    };

    const int count = glyphs;
    if (!R.onTextPath) {
        double x = ToUserX(R.geometry[0]);
        double y = ToUserY(R.geometry[1]);
        double extra = 0.0;
        double width = advance;
        // An unset length or a plain zero means no adjustment, and the advance must be positive
        // because it is the divisor of the ratio.
        if (!R.geometry[2].IsUnset() && !(R.geometry[2].value == 0.0 && R.geometry[2].unit == 0) &&
            advance > 0.0) {
            const double target = ToUserWidth(R.geometry[2]);
            // With advance 80, target 100 and 5 glyphs, mode 1 stretches the glyphs by 1.25, while
            // the other mode keeps their shape and adds 20 / 4 = 5 after each.
            if (R.lengthAdjust == 1) {
                const double ratio = target / advance;
                if (ratio != 0.0) {
                    agg::trans_affine t = agg::trans_affine_scaling(ratio, 1.0);
                    t *= R.transform;
                    R.transform = t;
                    // The stretch also applies to the start position, so x is divided beforehand:
                    // 50 becomes 40, which the ratio 1.25 brings back to 50.
                    x /= ratio;
                }
            } else {
                width = target;
                // A single glyph has no gap to widen, and the test avoids dividing by zero.
                if (count > 1)
                    extra = (width - advance) / (count - 1);
            }
        }
        if (R.textAnchor == 1)
            x -= std::round(width * 0.5);
        else if (R.textAnchor == 2)
            x -= width;

        // The measuring pass left the end of the text as the last glyph, which would otherwise be
        // kerned with the first one.
        cache.reset_last_glyph();
        int k = 0;
        for (unsigned char ch : text) {
            if (ch < 32)
                continue;
            const agg::glyph_cache* g = cache.glyph(SvgCodePageToUnicode(ch));
            if (!g)
                continue;
            double kx = 0, ky = 0;
            cache.add_kerning(&kx, &ky);
            kx /= scale;
            ky /= scale;
            // The order matters: scale to user units, rotate about the glyph's own origin, then
            // move into place. Rotating after the move would swing the glyph around the user
            // origin.
            agg::trans_affine m = agg::trans_affine_scaling(1.0 / scale);
            if (!R.rotate.empty())
                m *= agg::trans_affine_rotation(R.rotate[std::min(size_t(k), R.rotate.size() - 1)]);
            m *= agg::trans_affine_translation(x + kx, y + ky);
            appendGlyph(g, m, nullptr);
            x += kx + g->advance_x / scale + extra;
            y += ky + g->advance_y / scale;
            ++k;
        }
    } else {
        const double startOffset = R.geometry[3].IsUnset() ? 0.0 : ToUserX(R.geometry[3]);
        double extra = 0.0;
        agg::trans_single_path path;
        if (R.textPathIndex >= 0 && size_t(R.textPathIndex) < m_records.size()) {
            agg::conv_curve<agg::path_storage> flat(m_storage);
            flat.approximation_scale(20000.0);
            flat.rewind(unsigned(m_records[size_t(R.textPathIndex)].pathStart));
            double px, py;
            unsigned cmd;
            while (!agg::is_stop(cmd = flat.vertex(&px, &py))) {
                if (agg::is_move_to(cmd))
                    path.move_to(px, py);
                else if (agg::is_vertex(cmd))
                    path.line_to(px, py);
            }
        }
        // total_length is only available after the path is finalized.
        path.finalize_path();
        path.preserve_x_scale(true);
        const double L = path.total_length();
        if (!R.geometry[2].IsUnset() && !(R.geometry[2].value == 0.0 && R.geometry[2].unit == 0)) {
            const double target = ToUserWidth(R.geometry[2]);
            if (R.lengthAdjust == 1) {
                if (target > 0.0)
                    path.base_length(L * advance / target);
            } else if (count > 1) {
                extra = (target - advance) / (count - 1);
            }
        }
        double x = startOffset, y = 0.0;
        cache.reset_last_glyph();
        for (unsigned char ch : text) {
            if (ch < 32)
                continue;
            const agg::glyph_cache* g = cache.glyph(SvgCodePageToUnicode(ch));
            if (!g)
                continue;
            // Layout stops at the first glyph that would end beyond the path, and the rest of the
            // text is dropped: at x 195 with advance 10 and L 200 nothing more is placed.
            if (x + g->advance_x / scale > L)
                break;
            double kx = 0, ky = 0;
            cache.add_kerning(&kx, &ky);
            kx /= scale;
            ky /= scale;
            agg::trans_affine m = agg::trans_affine_scaling(1.0 / scale);
            m *= agg::trans_affine_translation(x + kx, y + ky);
            appendGlyph(g, m, &path);
            x += kx + g->advance_x / scale + extra;
            y += ky + g->advance_y / scale;
        }
        if (first)
            R.display = 0;   // nothing fitted on the path
    }
}
