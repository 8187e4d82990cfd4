// Content bounds of an image and drawing an image over the rendered frame.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>

#include "platform/win_types.h"

class CDib;

// The smallest rectangle of `region` (null: the whole image) holding every pixel that differs from
// `background` (0: any pixel with alpha counts); an empty result gives a 50 x 50 square around the
// region's centre, and false.
bool FindContentBounds(const CDib& image, RECT& out, std::uint32_t background, const RECT* region = nullptr);

// Where the content of `image` (counted as FindContentBounds counts it) runs along each outermost line
// of `outer`, a piece of that line: about the middle of the longest run of at least `shortest` content
// pixels, at most `length` long, never on the line's first or last pixel, so that the pieces of two
// sides never share a corner. An empty rectangle for a side without such a run. Order: left, top,
// right, bottom.
std::array<RECT, 4> ContentOnEdges(const CDib& image, const RECT& outer, std::uint32_t background, int length,
                                   int shortest);

// Draws `pixels` (image width x height, `rowLength` pixels per row) over the frame rectangle
// (left, top, right, bottom), replacing what is there. Needs a current context.
void DrawImageQuad(int left, int top, int right, int bottom, int imageWidth, int imageHeight, int rowLength,
                   GLenum format, GLenum type, const void* pixels);
