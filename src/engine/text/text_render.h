// Render3DRtfText: draws a text object as solid 3D letters by calling its glyph display lists line
// by line (each line measured first for its alignment), following the runs' fonts, sizes, colours,
// inline textures and baseline shifts.
#pragma once

#include <GL/gl.h>

#include <array>
#include <functional>

class C3DObject;

// Draw modes: 0 geometry only; 1 with `texture` (a gradient) following the block; 2 with the runs'
// colours and inline textures; 3 as 2 with the reflection fade on texture unit 1. Needs the object's
// glyph lists in the current GL context.
void Render3DRtfText(C3DObject& object, int mode, GLuint texture);

// Makes the object pass draw text objects with Render3DRtfText.
void InstallTextDrawHook();

// The boxes of the letters Render3DRtfText draws, walked as it walks the text: each drawn glyph's
// vertex box taken through its place in the block, in the frame the drawing starts in (the object's
// own, after its scale). The block's frame only scales, moves and turns by half a turn, so each box
// stays aligned with the axes there. `visit` answers true to stop the walk. Nothing is drawn and no GL
// state is read; the glyphs must have been built by the text's layout.
enum class EGlyphWalk {
    kStopped,  // `visit` asked to stop
    kDone,     // every drawn glyph was visited (none, when the text draws no letter)
    kUnknown,  // a glyph's box is not known without replaying its list, or the text is not laid out
};
using GlyphBoxVisitor = std::function<bool(const std::array<double, 3>& lo, const std::array<double, 3>& hi)>;
EGlyphWalk ForEachGlyphBox(const C3DObject& object, const GlyphBoxVisitor& visit);
