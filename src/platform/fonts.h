// Installed fonts in the shape the Windows font calls gave them: fontconfig chooses the face for a
// family, weight and italic flag, FreeType supplies text metrics, outline metrics, native glyph
// outlines (TrueType polygon/curve records), advances, kerning pairs and Unicode ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

// Character sets (the values stored in RTF "\fcharset" words and in projects).
inline constexpr int ANSI_CHARSET = 0;
inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int SYMBOL_CHARSET = 2;
inline constexpr int MAC_CHARSET = 77;
inline constexpr int SHIFTJIS_CHARSET = 128;
inline constexpr int HANGUL_CHARSET = 129;
inline constexpr int JOHAB_CHARSET = 130;
inline constexpr int GB2312_CHARSET = 134;
inline constexpr int CHINESEBIG5_CHARSET = 136;
inline constexpr int GREEK_CHARSET = 161;
inline constexpr int TURKISH_CHARSET = 162;
inline constexpr int VIETNAMESE_CHARSET = 163;
inline constexpr int HEBREW_CHARSET = 177;
inline constexpr int ARABIC_CHARSET = 178;
inline constexpr int BALTIC_CHARSET = 186;
inline constexpr int RUSSIAN_CHARSET = 204;
inline constexpr int THAI_CHARSET = 222;
inline constexpr int EASTEUROPE_CHARSET = 238;
inline constexpr int OEM_CHARSET = 255;

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

// GetGlyphOutline formats and the native outline's record types.
inline constexpr unsigned GGO_METRICS = 0;
inline constexpr unsigned GGO_NATIVE = 2;
inline constexpr std::uint32_t GDI_ERROR = 0xFFFFFFFFu;
inline constexpr std::uint32_t TT_POLYGON_TYPE = 24;
inline constexpr std::uint16_t TT_PRIM_LINE = 1;
inline constexpr std::uint16_t TT_PRIM_QSPLINE = 2;
inline constexpr std::uint16_t TT_PRIM_CSPLINE = 3;

// 16.16 fixed-point number as the native outline stores it (fract is the low half).
struct FIXED {
    std::uint16_t fract = 0;
    std::int16_t value = 0;
};
struct POINTFX {
    FIXED x;
    FIXED y;
};
// Native outline layout: per contour a TTPOLYGONHEADER (cb = bytes of the contour including the
// header), then TTPOLYCURVE records (wType, cpfx, cpfx points) up to the contour's end. Coordinates are
// device pixels of the font's size, y up, origin at the glyph's pen position on the baseline.
struct TTPOLYGONHEADER {
    std::uint32_t cb = 0;
    std::uint32_t dwType = TT_POLYGON_TYPE;
    POINTFX pfxStart;
};
struct TTPOLYCURVE {
    std::uint16_t wType = 0;
    std::uint16_t cpfx = 0;
    POINTFX apfx[1];
};
static_assert(sizeof(TTPOLYGONHEADER) == 16 && sizeof(POINTFX) == 8, "native outline layout");

inline double FixedToDouble(FIXED f) {
    return f.value + f.fract / 65536.0;
}
inline FIXED DoubleToFixed(double v) {
    const std::int32_t raw = static_cast<std::int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
    FIXED f;
    f.fract = static_cast<std::uint16_t>(raw & 0xFFFF);
    f.value = static_cast<std::int16_t>(raw >> 16);
    return f;
}

struct GLYPHMETRICS {
    unsigned gmBlackBoxX = 0;
    unsigned gmBlackBoxY = 0;
    POINT gmptGlyphOrigin;  // left and top of the black box, y up from the baseline
    std::int16_t gmCellIncX = 0;
    std::int16_t gmCellIncY = 0;
};

struct TEXTMETRIC {
    int tmHeight = 0;  // ascent + descent in pixels
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;  // tmHeight - em height
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmWeight = FW_NORMAL;
    int tmOverhang = 0;
    int tmDigitizedAspectX = 96;
    int tmDigitizedAspectY = 96;
    unsigned tmFirstChar = 0;
    unsigned tmLastChar = 0;
    unsigned tmDefaultChar = 0;
    unsigned tmBreakChar = 32;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};

struct OUTLINETEXTMETRIC {
    unsigned otmSize = sizeof(OUTLINETEXTMETRIC);
    TEXTMETRIC otmTextMetrics;
    unsigned otmfsSelection = 0;
    unsigned otmfsType = 0;
    int otmsCharSlopeRise = 1;
    int otmsCharSlopeRun = 0;
    int otmItalicAngle = 0;    // tenths of a degree, counter-clockwise from vertical
    unsigned otmEMSquare = 0;  // font design units per em
    int otmAscent = 0;         // typographic values, pixels
    int otmDescent = 0;
    unsigned otmLineGap = 0;
    unsigned otmsCapEmHeight = 0;
    unsigned otmsXHeight = 0;
    RECT otmrcFontBox;
    int otmMacAscent = 0;
    int otmMacDescent = 0;
    unsigned otmMacLineGap = 0;
    unsigned otmusMinimumPPEM = 0;
    int otmsStrikeoutSize = 0;
    int otmsStrikeoutPosition = 0;
    int otmsUnderscoreSize = 0;
    int otmsUnderscorePosition = 0;
    std::string familyName;
    std::string faceName;  // family and style
    std::string styleName;
    std::string fullName;
};

struct KERNINGPAIR {
    std::uint16_t wFirst = 0;  // UTF-16 codes
    std::uint16_t wSecond = 0;
    int iKernAmount = 0;  // pixels, added to the advance of wFirst
};

// GetFontUnicodeRanges: runs of consecutive supported UTF-16 codes.
struct WCRANGE {
    std::uint16_t wcLow = 0;
    std::uint16_t cGlyphs = 0;
};
struct GLYPHSET {
    unsigned cGlyphsSupported = 0;
    std::vector<WCRANGE> ranges;
};

// What CreateFont receives. A negative height is the em height in pixels, a positive one the cell
// height (ascent + descent), 0 a default of 12 pixels em.
struct LOGFONT {
    int lfHeight = 0;
    int lfWidth = 0;
    int lfWeight = FW_NORMAL;
    bool lfItalic = false;
    bool lfUnderline = false;
    bool lfStrikeOut = false;
    int lfCharSet = DEFAULT_CHARSET;
    std::string lfFaceName;
};

// The face file fontconfig chose for a family, weight and italic flag.
struct CFontFileMatch {
    std::string path;
    int index = 0;             // face index inside a collection file
    std::string family;        // the family of the chosen face
    bool exactFamily = false;  // the chosen face belongs to the family asked for (after the aliases)
    bool scalable = true;
};

// Windows family names that stand for metric-compatible fonts installed here (Arial -> Liberation Sans,
// Times New Roman -> Liberation Serif, Courier New -> Liberation Mono); other names are returned as is.
std::string MapFontFamily(const std::string& family);

// Chooses the face file; false only when fontconfig has no font at all.
bool FindFontFile(const std::string& family, int weight, bool italic, CFontFileMatch& out,
                  int charSet = DEFAULT_CHARSET);

// Whether any installed font has a glyph for the code point (answers are kept for the process).
bool AnyFontHasCharacter(char32_t c);

// The families of the installed fonts (scalable ones only when asked), sorted, without duplicates.
std::vector<std::string> EnumFontFamilies(bool scalableOnly = true);

// The code page that the 8-bit codes of a character set are read in (1252 for ANSI and DEFAULT,
// 932/949/1361/936/950 for the double-byte sets, 0 for SYMBOL: codes are taken as they are).
// Conversions themselves are in platform/codepage.h.
int CharSetToAnsiCodePage(int charSet);

// A created font (the HFONT stand-in): one FreeType face at one pixel size.
class CFontFace {
public:
    ~CFontFace();
    CFontFace(const CFontFace&) = delete;
    CFontFace& operator=(const CFontFace&) = delete;

    // CreateFont: null when no face file could be opened. A face without outlines (bitmap or colour
    // bitmap fonts) is created too, but answers GetOutlineTextMetrics with false and has no outlines.
    static std::unique_ptr<CFontFace> Create(const LOGFONT& lf);

    const LOGFONT& GetLogFont() const { return m_logFont; }
    const CFontFileMatch& GetMatch() const { return m_match; }
    bool IsScalable() const;
    // The em height in pixels that this font was sized to.
    double GetEmPixels() const { return m_emPixels; }

    void GetTextMetrics(TEXTMETRIC& tm) const;
    bool GetOutlineTextMetrics(OUTLINETEXTMETRIC& otm) const;

    // GetGlyphOutlineW (wide) or GetGlyphOutlineA: the code is a UTF-16 code, or the 8-bit code
    // (a double-byte code with the lead byte in the high byte) of the font's character set.
    // GGO_METRICS fills `gm` and returns 0; GGO_NATIVE with a null buffer returns the size of the
    // outline, with a buffer of at least that size fills it. GDI_ERROR on failure. Cubic outlines
    // (CFF) are converted to quadratic splines within 1/16 pixel, so only TT_PRIM_LINE and
    // TT_PRIM_QSPLINE records occur. Hinting is off: outlines are the scaled design outlines.
    std::uint32_t GetGlyphOutline(unsigned code, bool wide, unsigned format, GLYPHMETRICS* gm, void* buffer,
                                  std::uint32_t size) const;

    // Horizontal advance of a UTF-16 code in pixels (rounded as the cell increment is).
    int GetCharAdvance(char32_t code) const;
    // GetTextExtentPoint32 of 8-bit text in the font's character set: the sum of the advances and
    // tmHeight.
    SIZE GetTextExtentPoint32(const std::string& text) const;
    // The same for UTF-8 text.
    SIZE GetTextExtentUtf8(const std::string& text) const;

    // The pairs of the font's 'kern' table (as GetKerningPairs gives them) and one pair's amount.
    std::vector<KERNINGPAIR> GetKerningPairs() const;
    int GetKerning(char32_t first, char32_t second) const;

    // GetFontUnicodeRanges (codes up to U+FFFF).
    bool GetFontUnicodeRanges(GLYPHSET& out) const;

    // Maps a code of the font's character set (see GetGlyphOutline) to a Unicode code point.
    char32_t CodeToUnicode(unsigned code, bool wide) const;
    // Whether the face has a glyph of its own for the code point (not the empty box of a missing one).
    bool HasCharacter(char32_t c) const;

private:
    struct Impl;
    CFontFace() = default;
    std::unique_ptr<Impl> m_impl;
    LOGFONT m_logFont;
    CFontFileMatch m_match;
    double m_emPixels = 0.0;
};

// The memory device context of the Windows program: holds the selected font.
class CFontDC {
public:
    // Selects `font` (not owned) and returns the previous selection.
    CFontFace* SelectFont(CFontFace* font) {
        CFontFace* old = m_font;
        m_font = font;
        return old;
    }
    CFontFace* GetFont() const { return m_font; }

private:
    CFontFace* m_font = nullptr;
};
