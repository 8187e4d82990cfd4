// C3DFont: one font and style combination of a text object with the display lists of its glyphs, and
// C3DTextLine, the measurements of one laid-out line. The text module fills both.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

struct C3DFont {
    int m_id = 0;
    // First of a block of display lists, one per character code below m_glyphCount.
    GLuint m_listBase = 0;
    int m_glyphCount = 0;
    // Advance per code; 0.0 means the glyph is not built yet.
    std::vector<float> m_advances;
    std::string m_faceName;
    int m_charset = 0;
    int m_bold = 0;
    int m_italic = 0;
    int m_underline = 0;
    int m_strike = 0;
    // The outline font of the platform layer (opaque here; released with the record).
    std::shared_ptr<void> m_font;
    float m_height = 0.0f;
    float m_descent = 0.0f;
    float m_ascent = 0.0f;
    float m_maxCharWidth = 0.0f;
};

class C3DObject;
class CFontDC;
class CFontFace;

// The key of the object's 3D font with exactly this face name, character set and style, created
// (outline font of em height 2000, glyph display lists reserved, metrics measured) when there is
// none. The reference device context of the Windows program has no counterpart here.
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
