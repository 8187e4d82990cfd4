// The arithmetic of the colour field selector: where the hue/saturation plane and the lightness strip lie
// in the client area, which colour a point picks, where the markers of a colour are drawn, and the
// pixels of the plane picture. Toolkit-free so that the mapping is tested without windows.
#pragma once

#include "imaging/color_hsl.h"

class CDib;

// The plane and the strip inside a client area of `width` x `height` pixels. The usable area is the
// client rectangle less 1 pixel on the left, top and right, the bottom reduced by 2; the strip takes
// the rightmost `stripWidth` columns.
struct SelectorGeometry {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int planeRight = 0;  // first column of the strip
    int stripWidth = 0;
};
SelectorGeometry SelectorGeometryFor(int width, int height, int stripWidth);

// The plane picture's size for an orientation (0: hue across, 1: hue down).
void SelectorPlaneSize(int orientation, int* width, int* height);
// Fills `plane` (re-created at its size) with the opaque hue/saturation plane at lightness 0.5.
bool BuildSelectorPlane(CDib& plane, int orientation);

// The colour at a client point, starting from a copy of `base`. part -1 decides by x, 0 forces the
// plane, 1 the strip. Picking in the plane from black or white gives lightness 0.5.
CColorHsl SelectorColorFromPoint(const SelectorGeometry& g, int orientation, int x, int y, int part,
                                 const CColorHsl& base);

// Which part a point starts a drag in: 0 plane (shrunk by 1), 1 strip, -1 none.
int SelectorPartAt(const SelectorGeometry& g, int x, int y);

// The cross-hair centre of a colour in client coordinates, for a client of `width` x `height`.
void SelectorCrossHair(int width, int height, int stripWidth, int orientation, CColorHsl colour, int* x,
                       int* y);
// The row (client y, top of a 3-pixel marker less 1) of the lightness marker.
int SelectorLightnessRow(int height, double lightness);
