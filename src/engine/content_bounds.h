// Content bounds of an image and drawing an image over the rendered frame.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "platform/win_types.h"

class CDib;

// The smallest rectangle of `region` (null: the whole image) holding every pixel that differs from
// `background` (0: any pixel with alpha counts); an empty result gives a 50 x 50 square around the
// region's centre, and false.
bool FindContentBounds(const CDib& image, RECT& out, std::uint32_t background, const RECT* region = nullptr);

// Draws `pixels` (image width x height, `rowLength` pixels per row) over the frame rectangle
// (left, top, right, bottom), replacing what is there. Needs a current context.
void DrawImageQuad(int left, int top, int right, int bottom, int imageWidth, int imageHeight, int rowLength,
                   GLenum format, GLenum type, const void* pixels);
