// Render3DRtfText: draws a text object as solid 3D letters by calling its glyph display lists line
// by line (each line measured first for its alignment), following the runs' fonts, sizes, colours,
// inline textures and baseline shifts.
#pragma once

#include <GL/gl.h>

class C3DObject;

// Draw modes: 0 geometry only; 1 with `texture` (a gradient) following the block; 2 with the runs'
// colours and inline textures; 3 as 2 with the reflection fade on texture unit 1. Needs the object's
// glyph lists in the current GL context.
void Render3DRtfText(C3DObject& object, int mode, GLuint texture);

// Makes the object pass draw text objects with Render3DRtfText.
void InstallTextDrawHook();
