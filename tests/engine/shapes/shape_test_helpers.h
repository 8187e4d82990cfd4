// Off-screen GL for the shape tests: a context of its own on an RGBA buffer, a lit camera for one
// cell of a contact sheet, and GL feedback to see what a builder emits.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shape_test {

class CGlBuffer {
public:
    CGlBuffer(int width, int height);
    ~CGlBuffer();
    CGlBuffer(const CGlBuffer&) = delete;
    CGlBuffer& operator=(const CGlBuffer&) = delete;
    bool Ok() const { return m_context != nullptr; }
    // Makes this buffer's context the current one again.
    bool MakeCurrent();
    // RGBA rows top-down of the rectangle (x, y, w, h), y counted from the top.
    std::vector<std::uint8_t> Read(int x, int y, int w, int h) const;
    int width, height;

private:
    void* m_context = nullptr;
    std::vector<std::uint8_t> m_pixels;
};

// Viewport on the cell, perspective camera looking at the origin from a raised corner (with +y down on
// the picture, as in the scene), two lights,
// texturing on; the modelview is left ready for the shape.
void SetUpCell(int x, int y, int w, int h, int bufferHeight, double distance = 5.5);

// A texture of `size` x `size` in `color` (0xRRGGBB) with a darker grid and a marker in its first
// quarter, so orientation and stretching show.
GLuint MakeGridTexture(std::uint32_t color, int size = 32);

// Vertices (object coordinates, through an identity projection on a viewport of 2 x 2) of every
// polygon the drawing emits; polygons with their vertex counts in `counts`, and each vertex's texture
// coordinates (s, t) in `texCoords`.
std::vector<std::array<float, 3>> Feedback(const std::function<void()>& draw, std::vector<int>* counts = nullptr,
                                           std::vector<std::array<float, 2>>* texCoords = nullptr);

}  // namespace shape_test
