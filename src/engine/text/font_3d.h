// C3DFont: one font and style combination of a text object, whose glyph display lists are shared with
// every object of the same font (C3DGlyphSet), and C3DTextLine, the measurements of one laid-out line.
// The text module fills them.
#pragma once

#include <GL/gl.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CFontFace;
class CFontDC;

// What a glyph's list does, known without replaying it: the box its vertices fill, the pen move at its
// end and the normal it leaves current. Drawing that leaves out a glyph nobody can see does the move
// and the normal itself.
struct C3DGlyphExtent {
    // The list holds nothing but geometry, normals and the move: leaving it out is allowed.
    bool skippable = false;
    bool hasGeometry = false;
    std::array<float, 3> lo{};
    std::array<float, 3> hi{};
    bool setsNormal = false;
    std::array<float, 3> normal{};
    bool moves = false;
    std::array<float, 3> move{};
};

// The glyphs of one font and style in one GL context, shared by every text object that uses that font:
// the outline font, the metrics, and one display list per glyph, made the first time a text uses the
// glyph. Released (lists deleted) with the last object that holds it.
struct C3DGlyphSet {
    C3DGlyphSet() = default;
    ~C3DGlyphSet();
    C3DGlyphSet(const C3DGlyphSet&) = delete;
    C3DGlyphSet& operator=(const C3DGlyphSet&) = delete;

    // Builds the glyph's display list (and its advance) when it has none; `dc` is the caller's font
    // context. False when the glyph cannot be made, the GL has no list to give, or it reported an error.
    bool BuildGlyph(CFontDC* dc, unsigned code, bool wide);
    // The glyph's list, 0 when it is not built.
    GLuint List(unsigned code) const;
    // What the glyph's list does; null when it is not built.
    const C3DGlyphExtent* Extent(unsigned code) const;
    // The glyph's advance in outline units; 0.0 when it is not built.
    float Advance(unsigned code) const { return code < m_advances.size() ? m_advances[code] : 0.0f; }
    std::size_t BuiltGlyphs() const { return m_lists.size(); }

    // Codes below this may be built.
    int m_glyphCount = 0;
    std::shared_ptr<CFontFace> m_font;
    float m_height = 0.0f;
    float m_descent = 0.0f;
    float m_ascent = 0.0f;
    float m_maxCharWidth = 0.0f;

private:
    std::vector<float> m_advances;
    struct CGlyphEntry {
        GLuint list = 0;
        C3DGlyphExtent extent;
    };
    std::unordered_map<unsigned, CGlyphEntry> m_lists;
    friend std::shared_ptr<C3DGlyphSet> FindGlyphSet(const std::string&, int, int, int, int, int);
};

// One font and style combination of a text object; its glyphs live in the shared glyph set.
struct C3DFont {
    int m_id = 0;
    std::string m_faceName;
    int m_charset = 0;
    int m_bold = 0;
    int m_italic = 0;
    int m_underline = 0;
    int m_strike = 0;
    std::shared_ptr<C3DGlyphSet> m_glyphs;
    // Copies of the glyph set's metrics, constant for the font.
    int m_glyphCount = 0;
    float m_height = 0.0f;
    float m_descent = 0.0f;
    float m_ascent = 0.0f;
    float m_maxCharWidth = 0.0f;

    float Advance(unsigned code) const { return m_glyphs ? m_glyphs->Advance(code) : 0.0f; }
    GLuint List(unsigned code) const { return m_glyphs ? m_glyphs->List(code) : 0; }
    const C3DGlyphExtent* Extent(unsigned code) const { return m_glyphs ? m_glyphs->Extent(code) : nullptr; }
};

// The glyph set of this font in the current GL context, created (outline font of em height 2000,
// metrics measured, no glyph built yet) when no object holds one.
std::shared_ptr<C3DGlyphSet> FindGlyphSet(const std::string& faceName, int charset, int italic, int bold,
                                          int underline, int strike);
// How many glyph sets are alive (all contexts); for tests and benchmarks.
std::size_t CountGlyphSets();

// Fonts for letters that could not be made so far ("Error: CreateFont"), by any thread, and the name of
// the last one asked for: a batch tells which font a file needed when its letters cannot be drawn.
unsigned long FontsNotMadeCount();
std::string LastFontNotMade();

class C3DObject;

// The key of the object's 3D font with exactly this face name, character set and style, created (on
// the shared glyph set of that font) when there is none. The reference device context of the Windows
// program has no counterpart here.
int Find3DFont(C3DObject& object, void* referenceDC, const std::string& faceName, int charset, int italic,
               int bold, int underline, int strike);

// The platform font of a record (null when it could not be created) and the object's font context
// (created on first use when asked).
CFontFace* Get3DFontFace(const C3DFont& font);
CFontDC* GetObjectFontDC(C3DObject& object, bool create);

struct C3DTextLine {
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_ascent = 0.0f;
    // How far the line's glyphs reach below its baseline (text units).
    float m_descent = 0.0f;
};
