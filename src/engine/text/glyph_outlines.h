// UseFontOutlines: this program's counterpart of wglUseFontOutlines on the off-screen context. For a
// run of character codes it measures each glyph of the font selected in a font context and, when
// asked, compiles one display list per glyph that draws the solid letter and moves the pen on.
#pragma once

#include "platform/fonts.h"

// The metrics of one glyph in outline units (1.0 = the font's text-metric height).
struct GLYPHMETRICSFLOAT {
    float gmfBlackBoxX = 0.0f;
    float gmfBlackBoxY = 0.0f;
    float gmfptGlyphOriginX = 0.0f;
    float gmfptGlyphOriginY = 0.0f;
    float gmfCellIncX = 0.0f;
    float gmfCellIncY = 0.0f;
};

// Codes first .. first + count - 1 of the font selected in `dc`; glyph i gets list listBase + i and
// metrics[i]. wide: the codes are UTF-16, else 8-bit codes of the font's character set. mode 0 only
// measures. 1 on success; 0 when the font has no outlines, a glyph cannot be built (the lists of
// the codes before it stay compiled) or GL reported an error.
int UseFontOutlines(CFontDC* dc, unsigned first, unsigned count, unsigned listBase, float deviation,
                    float extrusion, int mode, GLYPHMETRICSFLOAT* metrics, int wide);
