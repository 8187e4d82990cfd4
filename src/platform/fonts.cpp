/*
 * Provides GDI-style font services on top of fontconfig and FreeType. A LOGFONT goes through
 * FindFontFile, which picks a file, and CFontFace::Create, which opens it and settles the scale,
 * the synthetic styles and the character mapping. The metric, outline, width and kerning methods
 * then work mostly in font units and convert to pixels at the end with that one scale. Glyph loads
 * share the face's single glyph slot, so an outline has to be used before the next load. The
 * search results are cached for the life of the process.
 */
#include "platform/fonts.h"

#include <ft2build.h>

#include "platform/codepage.h"
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_SFNT_NAMES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

namespace {

// One FreeType library for the process. Creating and destroying faces goes through the lock; a face
// itself is used by one thread at a time (its owner).
std::mutex g_FtMutex;
FT_Library g_FtLibrary = nullptr;

// Call with g_FtMutex held, since the check and the initialisation are not synchronised here. A
// failed start leaves the pointer null, so the next call tries again.
FT_Library FtLibrary() {
    if (!g_FtLibrary && FT_Init_FreeType(&g_FtLibrary) != 0) g_FtLibrary = nullptr;
    return g_FtLibrary;
}

std::once_flag g_FcOnce;
void FcStart() {
    std::call_once(g_FcOnce, [] { FcInit(); });
}

// Changes ASCII letters only. The bytes of other UTF-8 characters stay as they are, so accented
// family names must match in case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Malformed input never stops the decoding: a bad lead byte, a sequence cut off by the end or a
// wrong continuation byte yields U+FFFD, and decoding resumes one byte further on.
std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // For a multi-byte sequence the last byte must lie inside the string. The added 1 keeps
        // this test from rejecting a plain ASCII byte, for which extra is 0.
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC, the euro
        // sign.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (t & 0x3F);
        }
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += c;
        i += extra + 1;
    }
    return out;
}

// Quadratic approximation of cubics: the error of one quadratic for a cubic piece is at most
// sqrt(3)/36 |P3 - 3P2 + 3P1 - P0|, and falls with the cube of the number of pieces.
constexpr double kCubicTolerancePixels = 1.0 / 16.0;

struct Pt {
    double x = 0, y = 0;
};
Pt Mid(Pt a, Pt b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}
Pt Lerp(Pt a, Pt b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Writes the native outline records; counts bytes when `out` is null.
class NativeWriter {
public:
    void BeginContour(Pt start) {
        FinishContour();
        m_headerAt = m_bytes.size();
        TTPOLYGONHEADER h;
        h.pfxStart = ToFx(start);
        Put(&h, sizeof h);
        // Forgets the record of the previous contour; otherwise a contour starting with a line
        // could add its points to that one, in front of the new header.
        m_curveType = 0;
        m_last = start;
        m_open = true;
    }
    void LineTo(Pt p) {
        // Successive lines share one record, as StartCurve does nothing while the type stays the
        // same.
        StartCurve(TT_PRIM_LINE);
        AddPoint(p);
    }
    // A quadratic spline record: control points with implied on-curve midpoints, then the end.
    void QSpline(const std::vector<Pt>& pts) {
        m_curveType = 0;  // a spline record never continues the previous one
        StartCurve(TT_PRIM_QSPLINE);
        for (const Pt& p : pts) AddPoint(p);
        m_curveType = 0;
    }
    // Starts from the last point written, so a contour must have been begun. The cubic is cut into
    // equal parameter steps and each piece is replaced by one quadratic.
    void CubicTo(Pt c1, Pt c2, Pt end) {
        const Pt p0 = m_last;
        const double dx = end.x - 3 * c2.x + 3 * c1.x - p0.x;
        const double dy = end.y - 3 * c2.y + 3 * c1.y - p0.y;
        const double err = std::sqrt(3.0) / 36.0 * std::hypot(dx, dy);
        // Solves err / n³ <= tolerance for n. If the difference vector is 100 pixels long, err is
        // about 4.81, divided by 1/16 gives 77, whose cube root 4.25 rounds up to 5 pieces. The
        // lower clamp matters for a cubic that is really a quadratic, where the result is 0; the
        // upper one bounds the output, even at the cost of the tolerance.
        int n = static_cast<int>(std::ceil(std::cbrt(err / kCubicTolerancePixels)));
        n = std::clamp(n, 1, 64);
        Pt a0 = p0, a1 = c1, a2 = c2, a3 = end;
        for (int i = 0; i < n; ++i) {
            // Split the remaining cubic at 1/(n-i): the first part is the next piece.
            const double t = 1.0 / (n - i);
            const Pt b01 = Lerp(a0, a1, t), b12 = Lerp(a1, a2, t), b23 = Lerp(a2, a3, t);
            const Pt b012 = Lerp(b01, b12, t), b123 = Lerp(b12, b23, t);
            const Pt split = Lerp(b012, b123, t);
            // The last piece takes the given end point itself, so rounding in the repeated splits
            // cannot leave the curve short of it.
            const Pt q0 = a0, q1 = b01, q2 = b012, q3 = (i == n - 1) ? a3 : split;
            // The control point is the mean of the two that the cubic's ends suggest, (3·q1 - q0)
            // / 2 and (3·q2 - q3) / 2. For q0 = 0, q1 = 4, q2 = 6, q3 = 6 it gives (30 - 6) / 4 =
            // 6, which is exact because that cubic is a raised quadratic.
            const Pt ctrl{(3 * (q1.x + q2.x) - q0.x - q3.x) / 4, (3 * (q1.y + q2.y) - q0.y - q3.y) / 4};
            QSpline({ctrl, q3});
            a0 = split;
            a1 = b123;
            a2 = b23;
        }
    }
    Pt Last() const { return m_last; }
    // Closes the last contour and hands the buffer over, so the writer is not meant to be used
    // afterwards.
    std::vector<unsigned char> Finish() {
        FinishContour();
        return std::move(m_bytes);
    }

private:
    static POINTFX ToFx(Pt p) {
        POINTFX f;
        f.x = DoubleToFixed(p.x);
        f.y = DoubleToFixed(p.y);
        return f;
    }
    void Put(const void* data, size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    void StartCurve(std::uint16_t type) {
        if (m_curveType == type) return;
        m_curveAt = m_bytes.size();
        // The second half is the point count. It starts at zero and AddPoint raises it in place.
        const std::uint16_t head[2] = {type, 0};
        Put(head, sizeof head);
        m_curveType = type;
    }
    void AddPoint(Pt p) {
        const POINTFX f = ToFx(p);
        Put(&f, sizeof f);
        std::uint16_t count;
        // Copied bytewise because a position in the byte vector need not be aligned for a 16-bit
        // access.
        std::memcpy(&count, &m_bytes[m_curveAt + 2], 2);
        ++count;
        std::memcpy(&m_bytes[m_curveAt + 2], &count, 2);
        m_last = p;
    }
    void FinishContour() {
        if (!m_open) return;
        // The length covers the header and all records after it: with the header at offset 100 and
        // 148 bytes in the buffer, 48 is stored in the header's first four bytes.
        const std::uint32_t cb = static_cast<std::uint32_t>(m_bytes.size() - m_headerAt);
        std::memcpy(&m_bytes[m_headerAt], &cb, 4);
        m_open = false;
    }

    std::vector<unsigned char> m_bytes;
    size_t m_headerAt = 0;
    size_t m_curveAt = 0;
    std::uint16_t m_curveType = 0;
    Pt m_last;
    bool m_open = false;
};

// Converts a FreeType outline (already in pixels, as doubles) contour by contour.
std::vector<unsigned char> BuildNative(const FT_Outline& outline, double scale, double shear) {
    NativeWriter w;
    int start = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int end = outline.contours[c];
        const int n = end - start + 1;
        if (n <= 0) {
            start = end + 1;
            continue;
        }
        auto point = [&](int i) {
            // Wraps the index into the contour, so the walk may start in the middle and run past
            // the end. With four points, 4 means point 0 and -1 means point 3.
            const FT_Vector& v = outline.points[start + ((i % n) + n) % n];
            return Pt{(v.x + v.y * shear) * scale, v.y * scale};
        };
        auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[start + ((i % n) + n) % n]); };
        // A single point encloses nothing, so no contour is written for it.
        if (n < 2) {
            start = end + 1;
            continue;
        }
        // Start at an on-curve point; a contour of conic points only starts at a virtual midpoint.
        int first = -1;
        for (int i = 0; i < n; ++i)
            if (tag(i) == FT_CURVE_TAG_ON) {
                first = i;
                break;
            }
        Pt startPt;
        int i0;
        if (first >= 0) {
            startPt = point(first);
            i0 = first + 1;
        } else {
            // Between two neighbouring conic points lies an implied on-curve point halfway, so the
            // midpoint of the last and the first control point is a true point of the outline.
            startPt = Mid(point(n - 1), point(0));
            i0 = 0;
        }
        w.BeginContour(startPt);
        const int stop = (first >= 0) ? first + n : n;  // index (mod n) at which we are back at start
        int i = i0;
        // Take the tags on, conic, on, on: the walk starts at point 0 with i = 1 and stop = 4.
        // Points 1 and 2 become one spline, point 3 a line, and at i = 4 the loop ends, leaving
        // the closing line to the format.
        while (i <= stop) {
            const bool atStart = (i == stop);
            if (atStart && first >= 0)
                break;  // the last segment to the start point is a line: closed implicitly
            const int t = atStart ? FT_CURVE_TAG_CONIC : tag(i);
            if (t == FT_CURVE_TAG_ON) {
                w.LineTo(point(i));
                ++i;
            } else if (t == FT_CURVE_TAG_CONIC) {
                // Collects a whole run of conic points, as one spline record can hold them with
                // their midpoints implied. The run ends at the next point of another kind or, at
                // the end of the contour, at the start point.
                std::vector<Pt> pts;
                while (i < stop && tag(i) == FT_CURVE_TAG_CONIC) pts.push_back(point(i++));
                if (i < stop) {
                    pts.push_back(point(i++));
                } else {
                    pts.push_back(startPt);
                    i = stop + 1;
                }
                if (pts.size() >= 2)
                    w.QSpline(pts);
                else
                    w.LineTo(pts.back());
            } else {  // cubic: two control points and an end
                const Pt c1 = point(i);
                const Pt c2 = (i + 1 < stop) ? point(i + 1) : c1;
                // The end point may be the start point itself. For one on-curve point followed by
                // two cubic ones, i is 1 and stop is 3, so the curve returns to the start and the
                // walk is over.
                const bool endIsStart = (i + 2 >= stop);
                const Pt e = endIsStart ? startPt : point(i + 2);
                w.CubicTo(c1, c2, e);
                i += 3;
                if (endIsStart) i = stop + 1;
            }
        }
        start = end + 1;
    }
    return w.Finish();
}

// Trusts the weight class of the OS/2 table where there is one, with 600 (semi-bold) and up
// counting as bold. FreeType's style flag serves faces without that table.
bool IsBoldFace(FT_Face face) {
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
        return os2->usWeightClass >= 600;
    return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

}  // namespace

// ------------------------------------------------------------------------------------------------

std::string MapFontFamily(const std::string& family) {
    // Keys must be in lower case, since the requested name is lowered before the comparison. The
    // Liberation families have the same character widths as the fonts they stand in for, so line
    // lengths are kept. A name not listed is returned unchanged, in its own case.
    static const std::pair<const char*, const char*> kMap[] = {
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"arial narrow", "Liberation Sans Narrow"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
    };
    const std::string key = Lower(family);
    for (const auto& [from, to] : kMap)
        if (key == from) return to;
    return family;
}

// The answer is fontconfig's nearest match, so success does not mean that the family exists;
// exactFamily tells that. Found matches are cached under all four request values, while a failed
// search is repeated the next time. On failure `out` is left as it was.
bool FindFontFile(const std::string& family, int weight, bool italic, CFontFileMatch& out, int charSet) {
    using Key = std::tuple<std::string, int, bool, int>;
    static std::mutex cacheMutex;
    static std::map<Key, CFontFileMatch> cache;
    const Key key{family, weight, italic, charSet};
    {
        // The lock is not held during the search itself. Two threads may then look up the same
        // font at once, and the later one merely stores its result over the other.
        std::lock_guard<std::mutex> lock(cacheMutex);
        auto it = cache.find(key);
        if (it != cache.end()) {
            out = it->second;
            return true;
        }
    }
    FcStart();
    const std::string mapped = MapFontFamily(family);
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    // Without a family name the pattern leaves the choice to fontconfig's defaults.
    if (!mapped.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(mapped.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT,
                        FcWeightFromOpenType(weight <= 0 ? FW_NORMAL : std::min(weight, 1000)));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    const char* lang = nullptr;
    // East Asian character sets are turned into a language, which steers the match towards a font
    // that covers it. Other character sets add no such wish.
    switch (charSet) {
        case SHIFTJIS_CHARSET:
            lang = "ja";
            break;
        case HANGUL_CHARSET:
        case JOHAB_CHARSET:
            lang = "ko";
            break;
        case GB2312_CHARSET:
            lang = "zh-cn";
            break;
        case CHINESEBIG5_CHARSET:
            lang = "zh-tw";
            break;
        default:
            break;
    }
    if (lang) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    // Both substitutions must precede the match: the first applies the user's configuration,
    // including aliases, and the second fills in properties still unset.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return false;
    CFontFileMatch m;
    // Strings fetched through this pointer belong to the pattern, so they are copied into `m`
    // before the match is destroyed.
    FcChar8* s = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &s) == FcResultMatch && s)
        m.path = reinterpret_cast<const char*>(s);
    FcPatternGetInteger(match, FC_INDEX, 0, &m.index);
    FcBool scalable = FcTrue;
    if (FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch) m.scalable = scalable != FcFalse;
    const std::string wanted = Lower(mapped);
    // A font may carry several family names, for instance in different languages. The first one is
    // reported, but a hit on any of them counts as the exact family.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &s) == FcResultMatch; ++i) {
        if (i == 0) m.family = reinterpret_cast<const char*>(s);
        if (Lower(reinterpret_cast<const char*>(s)) == wanted) m.exactFamily = true;
    }
    FcPatternDestroy(match);
    if (m.path.empty()) return false;
    std::lock_guard<std::mutex> lock(cacheMutex);
    cache[key] = m;
    out = m;
    return true;
}

// Asks fontconfig for scalable fonts whose character set contains the code. Both answers are
// remembered, so a font installed while the program runs does not change a character already asked
// for.
bool AnyFontHasCharacter(char32_t c) {
    static std::mutex knownMutex;
    static std::map<char32_t, bool> known;
    {
        std::lock_guard<std::mutex> lock(knownMutex);
        if (const auto it = known.find(c); it != known.end()) return it->second;
    }
    FcStart();
    bool found = false;
    FcPattern* pat = FcPatternCreate();
    FcCharSet* set = FcCharSetCreate();
    if (pat && set && FcCharSetAddChar(set, static_cast<FcChar32>(c))) {
        FcPatternAddCharSet(pat, FC_CHARSET, set);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        // Only the number of fonts matters here; the family is requested to keep the listed
        // patterns small.
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
        if (FcFontSet* fonts = FcFontList(nullptr, pat, os)) {
            found = fonts->nfont > 0;
            FcFontSetDestroy(fonts);
        }
        if (os) FcObjectSetDestroy(os);
    }
    if (set) FcCharSetDestroy(set);
    if (pat) FcPatternDestroy(pat);
    std::lock_guard<std::mutex> lock(knownMutex);
    known[c] = found;
    return found;
}

std::vector<std::string> EnumFontFamilies(bool scalableOnly) {
    FcStart();
    // The set removes the duplicates that the styles of one family produce, and gives the list its
    // order, which is by byte value.
    std::set<std::string> names;
    FcPattern* pat = FcPatternCreate();
    if (scalableOnly) FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(nullptr, pat, os);
    if (fs) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcChar8* s = nullptr;
            for (int k = 0; FcPatternGetString(fs->fonts[i], FC_FAMILY, k, &s) == FcResultMatch; ++k)
                names.insert(reinterpret_cast<const char*>(s));
        }
        FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return {names.begin(), names.end()};
}

// Zero is a special answer for symbol fonts: CodeToUnicode takes it as "do not convert". An
// unknown character set is treated as Western, 1252.
int CharSetToAnsiCodePage(int charSet) {
    switch (charSet) {
        case ANSI_CHARSET:
        case DEFAULT_CHARSET:
            return 1252;
        case SYMBOL_CHARSET:
            return 0;
        case MAC_CHARSET:
            return 10000;
        case SHIFTJIS_CHARSET:
            return 932;
        case HANGUL_CHARSET:
            return 949;
        case JOHAB_CHARSET:
            return 1361;
        case GB2312_CHARSET:
            return 936;
        case CHINESEBIG5_CHARSET:
            return 950;
        case GREEK_CHARSET:
            return 1253;
        case TURKISH_CHARSET:
            return 1254;
        case VIETNAMESE_CHARSET:
            return 1258;
        case HEBREW_CHARSET:
            return 1255;
        case ARABIC_CHARSET:
            return 1256;
        case BALTIC_CHARSET:
            return 1257;
        case RUSSIAN_CHARSET:
            return 1251;
        case THAI_CHARSET:
            return 874;
        case EASTEUROPE_CHARSET:
            return 1250;
        case OEM_CHARSET:
            return 437;
        default:
            return 1252;
    }
}

// ------------------------------------------------------------------------------------------------

struct CFontFace::Impl {
    // Owned, and released in the destructor. Loading a glyph overwrites the slot inside the face,
    // so even the const methods change it, which is why one face must not be used by two threads
    // at once.
    FT_Face face = nullptr;
    double scale = 1.0;  // pixels per font unit
    bool synthBold = false;
    double shear = 0.0;  // synthetic italic: x += y * shear (font units)
    int codePage = 1252;
    // Set when the face has no Unicode map but a symbol one; CharIndex then also tries the private
    // range.
    bool symbolCmap = false;

    ~Impl() {
        if (face) {
            // FT_Done_Face also changes the library's list of faces, which Create may be extending
            // in another thread.
            std::lock_guard<std::mutex> lock(g_FtMutex);
            FT_Done_Face(face);
        }
    }

    // Loads a glyph in font units with the synthetic styles applied. False when it has no outline.
    bool Load(FT_UInt index) const {
        // The slant is not applied here: callers add `shear` when they read the points.
        // Emboldening does change the outline in the slot. After success the outline and the
        // metrics stay valid until the next glyph is loaded.
        if (!FT_IS_SCALABLE(face)) return false;
        if (FT_Load_Glyph(
                face, index,
                FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) != 0)
            return false;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
        if (synthBold) {
            // One twenty-fourth of the em, for example 85 units of 2048. Only the horizontal
            // direction is thickened, so the glyph keeps its height.
            const FT_Pos strength = face->units_per_EM / 24;
            FT_Outline_EmboldenXY(&face->glyph->outline, strength, 0);
        }
        return true;
    }
    FT_Pos AdvanceUnits() const {
        FT_Pos adv = face->glyph->metrics.horiAdvance;
        // Emboldening the outline leaves the stored advance alone, so the same amount is added
        // here. The value belongs to the glyph loaded last, so Load must come first.
        if (synthBold) adv += face->units_per_EM / 24;
        return adv;
    }
};

CFontFace::~CFontFace() = default;

// Returns null when no file is found or FreeType cannot open it. The steps build on each other:
// the file match, the face, the character map, then the size, from which the scale follows.
std::unique_ptr<CFontFace> CFontFace::Create(const LOGFONT& lf) {
    CFontFileMatch match;
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    if (!FindFontFile(lf.lfFaceName, weight, lf.lfItalic, match, lf.lfCharSet)) return nullptr;
    auto impl = std::make_unique<Impl>();
    {
        std::lock_guard<std::mutex> lock(g_FtMutex);
        FT_Library lib = FtLibrary();
        if (!lib || FT_New_Face(lib, match.path.c_str(), match.index, &impl->face) != 0) {
            // With a null face the destructor of Impl has nothing to release and does not take the
            // lock.
            impl->face = nullptr;
            return nullptr;
        }
    }
    FT_Face face = impl->face;
    std::unique_ptr<CFontFace> font(new CFontFace());
    font->m_logFont = lf;
    font->m_match = match;
    // FreeType has opened the file, so its answer replaces the one reported by fontconfig.
    font->m_match.scalable = FT_IS_SCALABLE(face);

    // The Unicode map is preferred; the symbol map is tried only when selecting that one fails.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 &&
        FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0)
        impl->symbolCmap = true;
    impl->codePage = CharSetToAnsiCodePage(lf.lfCharSet);

    if (FT_IS_SCALABLE(face)) {
        double em;
        // As in GDI, a negative height is the em size itself, while a positive one is the height
        // of the whole cell, ascent plus descent. For a cell of 20, 2048 units per em and a
        // Windows ascent and descent of 2288 together, the em becomes 20 · 2048 / 2288, about 17.9
        // pixels. Height 0 gives an em of 12.
        if (lf.lfHeight < 0) {
            em = -static_cast<double>(lf.lfHeight);
        } else {
            const double cell = lf.lfHeight == 0 ? 0.0 : lf.lfHeight;
            double units = face->units_per_EM;
            if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
                os2 && os2->usWinAscent + os2->usWinDescent > 0)
                units = os2->usWinAscent + os2->usWinDescent;
            else if (face->ascender - face->descender > 0)
                units = face->ascender - face->descender;
            em = cell > 0 ? cell * face->units_per_EM / units : 12.0;
        }
        font->m_emPixels = em;
        impl->scale = em / face->units_per_EM;
        // A bold style is imitated only if the request is bold and the file found is not;
        // otherwise a true bold face would be thickened twice.
        impl->synthBold = weight >= 600 && !IsBoldFace(face);
        const bool faceItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        if (lf.lfItalic && !faceItalic)
            impl->shear = 0.2126;  // about 12 degrees, the slant GDI gives a synthetic italic
        // FreeType takes the size in 1/64 point, and at 72 dpi a point is a pixel: an em of 12 is
        // passed as 768.
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
    } else if (face->num_fixed_sizes > 0) {
        // Bitmap faces: the strike nearest to the asked height.
        const int want = std::abs(lf.lfHeight == 0 ? 12 : lf.lfHeight);
        // For a wanted height of 12 and strikes of 10, 13 and 16, the second wins with a distance
        // of 1. On a tie the earlier strike stays, as only a smaller distance replaces it.
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - want) <
                std::abs(face->available_sizes[best].height - want))
                best = i;
        FT_Select_Size(face, best);
        font->m_emPixels = face->available_sizes[best].y_ppem / 64.0;
        // Pure bitmap faces may have no units per em, and the fallback avoids a division by zero.
        impl->scale = face->units_per_EM ? font->m_emPixels / face->units_per_EM : 1.0;
    }
    font->m_impl = std::move(impl);
    return font;
}

bool CFontFace::IsScalable() const {
    return FT_IS_SCALABLE(m_impl->face);
}

// May load the glyph of "x" for the average width, which replaces whatever outline was in the
// slot. Callers that still need an outline must load it after this call.
void CFontFace::GetTextMetrics(TEXTMETRIC& tm) const {
    tm = TEXTMETRIC();
    FT_Face face = m_impl->face;
    const double s = m_impl->scale;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (FT_IS_SCALABLE(face)) {
        // FreeType counts the descender as negative below the baseline, while the metrics want a
        // positive depth.
        double asc = face->ascender, desc = -face->descender;
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            // Read as signed: a stored 65436 counts as -100.
            desc = static_cast<std::int16_t>(os2->usWinDescent);
        }
        tm.tmAscent = static_cast<int>(std::lround(asc * s));
        tm.tmDescent = static_cast<int>(std::lround(desc * s));
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        // The part of the cell that exceeds the em. A cell of 20 with an em of 17.9 leaves 20 - 18
        // = 2.
        tm.tmInternalLeading = tm.tmHeight - static_cast<int>(std::lround(m_emPixels));
        const double hheaHeight = face->ascender - face->descender;
        // The line gap less what the Windows ascent and descent already add over the face's own.
        // With a height of 2400, an own extent of 2300 and a Windows extent of 2350, the gap of
        // 100 shrinks to 50 units. A negative result is raised to zero below.
        const double ext = face->height - hheaHeight - ((asc + desc) - hheaHeight);
        tm.tmExternalLeading = std::max(0, static_cast<int>(std::lround(ext * s)));
        tm.tmMaxCharWidth = static_cast<int>(std::lround(face->max_advance_width * s));
        tm.tmAveCharWidth = os2 && os2->xAvgCharWidth > 0
                                ? static_cast<int>(std::lround(os2->xAvgCharWidth * s))
                                : GetCharAdvance(U'x');
        tm.tmPitchAndFamily = 2 | 4;  // vector, TrueType
    } else if (face->size) {
        // The metrics of a selected strike are in 1/64 pixel, hence the shift by six.
        tm.tmAscent = static_cast<int>(face->size->metrics.ascender >> 6);
        tm.tmDescent = static_cast<int>(-(face->size->metrics.descender >> 6));
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        tm.tmMaxCharWidth = static_cast<int>(face->size->metrics.max_advance >> 6);
        tm.tmAveCharWidth = tm.tmMaxCharWidth;
    }
    if (!FT_IS_FIXED_WIDTH(face))
        tm.tmPitchAndFamily |= 1;  // variable pitch (the flag's name says the opposite)
    // Imitated bold reports as bold, although the tables of the file still say otherwise.
    tm.tmWeight =
        m_impl->synthBold ? FW_BOLD : (os2 ? os2->usWeightClass : (IsBoldFace(face) ? FW_BOLD : FW_NORMAL));
    tm.tmItalic = m_logFont.lfItalic || (face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
    tm.tmUnderlined = m_logFont.lfUnderline ? 1 : 0;
    tm.tmStruckOut = m_logFont.lfStrikeOut ? 1 : 0;
    tm.tmCharSet = static_cast<BYTE>(m_logFont.lfCharSet);
    if (os2) {
        tm.tmFirstChar = os2->usFirstCharIndex;
        tm.tmLastChar = os2->usLastCharIndex;
    } else {
        tm.tmFirstChar = 32;
        tm.tmLastChar = 255;
    }
}

// Refusals happen before `otm` is touched. Otherwise the structure is reset first, so fields whose
// tables are missing keep their initial values.
bool CFontFace::GetOutlineTextMetrics(OUTLINETEXTMETRIC& otm) const {
    FT_Face face = m_impl->face;
    if (!FT_IS_SCALABLE(face)) return false;
    // Colour bitmap faces (emoji) may be flagged scalable but hold no outlines.
    if (FT_HAS_COLOR(face) && FT_HAS_FIXED_SIZES(face)) return false;
    otm = OUTLINETEXTMETRIC();
    GetTextMetrics(otm.otmTextMetrics);
    const double s = m_impl->scale;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    auto px = [&](double v) { return static_cast<int>(std::lround(v * s)); };
    otm.otmEMSquare = face->units_per_EM;
    if (os2) {
        otm.otmfsSelection = os2->fsSelection;
        otm.otmfsType = os2->fsType;
        otm.otmAscent = px(os2->sTypoAscender);
        otm.otmDescent = px(os2->sTypoDescender);
        // The target is unsigned, so a negative value from the font is held at zero instead of
        // wrapping to a huge number.
        otm.otmLineGap = static_cast<unsigned>(std::max(0, px(os2->sTypoLineGap)));
        otm.otmsCapEmHeight = static_cast<unsigned>(std::max(0, px(os2->sCapHeight)));
        otm.otmsXHeight = static_cast<unsigned>(std::max(0, px(os2->sxHeight)));
        otm.otmsStrikeoutSize = px(os2->yStrikeoutSize);
        otm.otmsStrikeoutPosition = px(os2->yStrikeoutPosition);
    } else {
        otm.otmAscent = px(face->ascender);
        otm.otmDescent = px(face->descender);
    }
    otm.otmMacAscent = px(face->ascender);
    otm.otmMacDescent = px(face->descender);
    otm.otmMacLineGap =
        static_cast<unsigned>(std::max(0, px(face->height - (face->ascender - face->descender))));
    // The y axis points up here, so the top of the box is the larger value.
    otm.otmrcFontBox =
        RECT{px(face->bbox.xMin), px(face->bbox.yMax), px(face->bbox.xMax), px(face->bbox.yMin)};
    otm.otmsUnderscoreSize = px(face->underline_thickness);
    otm.otmsUnderscorePosition = px(face->underline_position);
    if (post) {
        // The table stores degrees as 16.16 fixed point and the metric wants tenths: -12 degrees
        // becomes -120.
        otm.otmItalicAngle = static_cast<int>(std::lround(post->italicAngle / 65536.0 * 10.0));
    }
    // An upright file drawn with the synthetic slant still has angle 0 in its table. A shear of
    // 0.2126 corresponds to 12.0 degrees and is reported as -120, negative for a lean to the
    // right.
    if (m_impl->shear != 0.0 && otm.otmItalicAngle == 0)
        otm.otmItalicAngle = static_cast<int>(std::lround(-std::atan(m_impl->shear) * 1800.0 / M_PI));
    otm.familyName = face->family_name ? face->family_name : "";
    otm.styleName = face->style_name ? face->style_name : "";
    otm.faceName = otm.styleName.empty() ? otm.familyName : otm.familyName + " " + otm.styleName;
    otm.fullName = otm.faceName;
    return true;
}

namespace {

// The characters of the 256 single bytes of a code page, made once per code page: a conversion per
// glyph opened the converter anew each time. A byte the code page does not map stands for itself.
const std::array<char32_t, 256>& SingleByteCharacters(int codePage) {
    // The lock covers building and lookup. The returned reference outlives it because entries are
    // not removed or changed once filled, and each array sits in its own allocation, unaffected by
    // the map's growth.
    static std::mutex lock;
    static std::map<int, std::unique_ptr<std::array<char32_t, 256>>> tables;
    std::lock_guard guard(lock);
    std::unique_ptr<std::array<char32_t, 256>>& table = tables[codePage];
    if (!table) {
        table = std::make_unique<std::array<char32_t, 256>>();
        for (unsigned b = 0; b < 256; ++b) {
            const std::u16string u = CodePageToUtf16(std::string(1, static_cast<char>(b)), codePage);
            (*table)[b] = u.empty() || u[0] == 0xFFFD ? b : u[0];
        }
    }
    return *table;
}

}  // namespace

// Wide codes are UTF-16 units and pass through. Others are bytes of the font's code page: up to
// 0xFF through the prepared table, above that as a lead and trail byte. In code page 932, 0x82A0
// becomes the bytes 82 A0 and then U+3042. If the pair cannot be converted, its low byte is used.
char32_t CFontFace::CodeToUnicode(unsigned code, bool wide) const {
    if (wide) return static_cast<char32_t>(code & 0xFFFF);
    const int cp = m_impl->codePage;
    if (cp == 0) return code & 0xFF;  // symbol fonts: the code as it is
    if (code <= 0xFF) return SingleByteCharacters(cp)[code];
    std::string bytes;
    if (code > 0xFF) bytes += static_cast<char>((code >> 8) & 0xFF);
    bytes += static_cast<char>(code & 0xFF);
    const std::u16string u = CodePageToUtf16(bytes, cp);
    if (u.empty() || u[0] == 0xFFFD) return code & 0xFF;
    return u[0];
}

namespace {
FT_UInt CharIndex(FT_Face face, char32_t c, bool symbolCmap) {
    FT_UInt idx = FT_Get_Char_Index(face, c);
    // Symbol fonts usually place their glyphs at U+F000 to U+F0FF, so 0x41 is looked up again as
    // 0xF041. Index 0 means that the font has no glyph for the character.
    if (idx == 0 && symbolCmap && c < 0x100) idx = FT_Get_Char_Index(face, 0xF000 + c);
    return idx;
}
}  // namespace

bool CFontFace::HasCharacter(char32_t c) const {
    return m_impl && m_impl->face && CharIndex(m_impl->face, c, m_impl->symbolCmap) != 0;
}

// Works in two calls, as in GDI: without a buffer it returns the bytes needed, with one it fills
// the buffer. A buffer that is too small gives GDI_ERROR, though `gm` has been filled by then. A
// glyph without contours, such as a space, needs 0 bytes, which is not an error.
std::uint32_t CFontFace::GetGlyphOutline(unsigned code, bool wide, unsigned format, GLYPHMETRICS* gm,
                                         void* buffer, std::uint32_t size) const {
    if (format != GGO_METRICS && format != GGO_NATIVE) return GDI_ERROR;
    FT_Face face = m_impl->face;
    const FT_UInt index = CharIndex(face, CodeToUnicode(code, wide), m_impl->symbolCmap);
    if (!m_impl->Load(index)) return GDI_ERROR;
    const double s = m_impl->scale;
    const double shear = m_impl->shear;
    // A reference into the glyph slot, so no other glyph may be loaded before BuildNative has read
    // it.
    FT_Outline& outline = face->glyph->outline;
    if (gm) {
        *gm = GLYPHMETRICS();
        gm->gmCellIncX = static_cast<std::int16_t>(std::lround(m_impl->AdvanceUnits() * s));
        if (outline.n_points > 0) {
            double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
            FT_BBox box;
            FT_Outline_Get_BBox(&outline, &box);
            // The exact box of the sheared outline needs its points; the box corners suffice for the
            // upright case, the sheared one widens by the shear of the box's height.
            xMin = box.xMin + std::min(box.yMin * shear, box.yMax * shear);
            // With a box from -200 to 1400 units in height and a shear of 0.2126, the left edge
            // moves out by up to 42.5 units and the right edge by 297.6. Without a slant both
            // terms are zero.
            xMax = box.xMax + std::max(box.yMin * shear, box.yMax * shear);
            yMin = box.yMin;
            yMax = box.yMax;
            // Rounded outwards so that the box encloses the outline: edges at 0.4 and 7.2 pixels
            // give 0 and 8.
            const int left = static_cast<int>(std::floor(xMin * s));
            const int right = static_cast<int>(std::ceil(xMax * s));
            const int bottom = static_cast<int>(std::floor(yMin * s));
            const int top = static_cast<int>(std::ceil(yMax * s));
            gm->gmBlackBoxX = static_cast<unsigned>(std::max(1, right - left));
            gm->gmBlackBoxY = static_cast<unsigned>(std::max(1, top - bottom));
            gm->gmptGlyphOrigin = POINT{left, top};
        } else {
            gm->gmBlackBoxX = 1;
            gm->gmBlackBoxY = 1;
            gm->gmptGlyphOrigin = POINT{0, 0};
        }
    }
    if (format == GGO_METRICS) return 0;
    const std::vector<unsigned char> data = BuildNative(outline, s, shear);
    if (!buffer) return static_cast<std::uint32_t>(data.size());
    if (size < data.size()) return GDI_ERROR;
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    return static_cast<std::uint32_t>(data.size());
}

// Each advance is rounded to whole pixels, so the text extents below are sums of rounded widths. A
// glyph that cannot be loaded counts as 0.
int CFontFace::GetCharAdvance(char32_t code) const {
    FT_Face face = m_impl->face;
    const FT_UInt index = CharIndex(face, code, m_impl->symbolCmap);
    if (FT_IS_SCALABLE(face)) {
        if (!m_impl->Load(index)) return 0;
        return static_cast<int>(std::lround(m_impl->AdvanceUnits() * m_impl->scale));
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return 0;
    return static_cast<int>(face->glyph->advance.x >> 6);
}

SIZE CFontFace::GetTextExtentPoint32(const std::string& text) const {
    TEXTMETRIC tm;
    GetTextMetrics(tm);
    SIZE sz{0, tm.tmHeight};
    const bool dbcs = m_impl->codePage == 932 || m_impl->codePage == 936 || m_impl->codePage == 949 ||
                      m_impl->codePage == 950 || m_impl->codePage == 1361;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned code = static_cast<unsigned char>(text[i]);
        // A high byte may start a pair or stand alone, so the pair is converted as a test and
        // accepted only if it gives exactly one character. In code page 932, 82 A0 is one
        // character, while B1 41 gives two and B1 is measured by itself.
        if (dbcs && code >= 0x81 && i + 1 < text.size()) {
            const std::u16string u = CodePageToUtf16(std::string_view(text).substr(i, 2), m_impl->codePage);
            if (u.size() == 1 && u[0] != 0xFFFD) {
                code = (code << 8) | static_cast<unsigned char>(text[i + 1]);
                ++i;
            }
        }
        sz.cx += GetCharAdvance(CodeToUnicode(code, false));
    }
    return sz;
}

// Measures code points directly, without the font's code page. Malformed bytes are measured as
// U+FFFD, and kerning is not included.
SIZE CFontFace::GetTextExtentUtf8(const std::string& text) const {
    TEXTMETRIC tm;
    GetTextMetrics(tm);
    SIZE sz{0, tm.tmHeight};
    for (char32_t c : DecodeUtf8(text)) sz.cx += GetCharAdvance(c);
    return sz;
}

std::vector<KERNINGPAIR> CFontFace::GetKerningPairs() const {
    std::vector<KERNINGPAIR> pairs;
    FT_Face face = m_impl->face;
    if (!FT_IS_SFNT(face)) return pairs;
    FT_ULong length = 0;
    // With no buffer and a length of zero, FreeType only reports the size of the table. A font
    // without the table has no pairs to offer.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return pairs;
    std::vector<unsigned char> t(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, t.data(), &length) != 0) return pairs;
    // The table is big-endian. A read past the end yields 0, so a truncated table cannot lead
    // outside the vector.
    auto u16 = [&](size_t at) -> unsigned { return at + 2 <= t.size() ? (t[at] << 8) | t[at + 1] : 0; };
    // Glyph index -> first code that maps to it.
    std::map<FT_UInt, char32_t> codeOf;
    // The table names glyphs while callers want characters, so the map is inverted. Codes arrive
    // in ascending order and emplace keeps the first, so a glyph shared by several characters is
    // listed under the lowest. Codes above 0xFFFF do not fit the 16-bit fields of a pair.
    FT_UInt gi = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi))
        if (c <= 0xFFFF) codeOf.emplace(gi, static_cast<char32_t>(c));
    if (u16(0) != 0) return pairs;  // only the Windows (version 0) table
    const unsigned nTables = u16(2);
    size_t at = 4;
    for (unsigned k = 0; k < nTables && at + 6 <= t.size(); ++k) {
        const unsigned subLen = u16(at + 2);
        const unsigned coverage = u16(at + 4);
        if ((coverage >> 8) == 0 && (coverage & 1) &&
            !(coverage & 4)) {  // format 0, horizontal, no cross-stream
            const unsigned nPairs = u16(at + 6);
            // The subtable header takes 6 bytes, and the pair count with its three search fields
            // another 8. The pairs follow at offset 14, each with the left glyph, the right glyph
            // and the value in 6 bytes.
            size_t p = at + 14;
            for (unsigned i = 0; i < nPairs && p + 6 <= t.size(); ++i, p += 6) {
                auto l = codeOf.find(u16(p)), r = codeOf.find(u16(p + 2));
                // A glyph that no character maps to, such as a ligature, cannot be expressed as a
                // pair of codes.
                if (l == codeOf.end() || r == codeOf.end()) continue;
                KERNINGPAIR kp;
                kp.wFirst = static_cast<std::uint16_t>(l->second);
                kp.wSecond = static_cast<std::uint16_t>(r->second);
                // The value is signed: 0xFFB0 means -80 units, which at a scale of 0.01 is -0.8
                // and rounds to -1 pixel.
                kp.iKernAmount =
                    static_cast<int>(std::lround(static_cast<std::int16_t>(u16(p + 4)) * m_impl->scale));
                pairs.push_back(kp);
            }
        }
        // A zero length would not advance and would read the same subtable again, adding its pairs
        // twice.
        if (subLen == 0) break;
        at += subLen;
    }
    return pairs;
}

// Asks for the distance in font units and applies the face's own scale, so the result agrees with
// the advances. Characters without kerning between them, or a failed query, give 0.
int CFontFace::GetKerning(char32_t first, char32_t second) const {
    FT_Face face = m_impl->face;
    if (!FT_HAS_KERNING(face)) return 0;
    FT_Vector v{0, 0};
    if (FT_Get_Kerning(face, CharIndex(face, first, m_impl->symbolCmap),
                       CharIndex(face, second, m_impl->symbolCmap), FT_KERNING_UNSCALED, &v) != 0)
        return 0;
    return static_cast<int>(std::lround(v.x * m_impl->scale));
}

bool CFontFace::GetFontUnicodeRanges(GLYPHSET& out) const {
    out = GLYPHSET();
    FT_Face face = m_impl->face;
    if (!face->charmap) return false;
    FT_UInt gi = 0;
    long runStart = -1, runEnd = -1;
    // Stores the run collected so far, if there is one. A run of 65536 codes becomes one range of
    // 65535 and one of 1.
    auto flush = [&] {
        if (runStart < 0) return;
        // A range's glyph count is 16 bits wide: split longer runs.
        long from = runStart;
        while (from <= runEnd) {
            const long n = std::min<long>(runEnd - from + 1, 0xFFFF);
            out.ranges.push_back(WCRANGE{static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(n)});
            from += n;
        }
    };
    // Characters come in ascending order, so comparing with the end of the current run is enough
    // to find gaps. 0x20 to 0x7E followed by 0xA0 stores a range of 95 codes and starts a new one.
    // Codes beyond 16 bits are left out, as a range cannot hold them.
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0 && c <= 0xFFFF;
         c = FT_Get_Next_Char(face, c, &gi)) {
        ++out.cGlyphsSupported;
        if (runStart >= 0 && static_cast<long>(c) == runEnd + 1) {
            runEnd = static_cast<long>(c);
        } else {
            flush();
            runStart = runEnd = static_cast<long>(c);
        }
    }
    // A run is stored when the next one begins, so the last one has to be stored here.
    flush();
    return !out.ranges.empty();
}
