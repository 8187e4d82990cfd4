/*
 * Renders into plain memory through OSMesa so that tests can inspect pixels, or captures the
 * emitted geometry without making a picture. A buffer has to be current before the free functions
 * run, since they issue GL calls to whichever context is bound. For a picture, SetUpCell comes
 * first, then the drawing, then Read on the same buffer. Feedback replaces the viewport and both
 * matrices and does not put them back, so a cell drawn after it needs SetUpCell again.
 */
#include "engine/shapes/shape_test_helpers.h"

#include <GL/glu.h>
#include <GL/osmesa.h>

#include <algorithm>

#include "engine/gl_functions.h"

namespace shape_test {

CGlBuffer::CGlBuffer(int w, int h) : width(w), height(h), m_pixels(static_cast<size_t>(w) * h * 4, 0) {
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    if (!context) return;
    // OSMesa draws straight into m_pixels and keeps the pointer, so the vector must not be resized
    // while the context lives. If either step fails, m_context stays null and Ok() returns false.
    if (!OSMesaMakeCurrent(context, m_pixels.data(), GL_UNSIGNED_BYTE, w, h)) {
        OSMesaDestroyContext(context);
        return;
    }
    // Applies to the current context, hence after the bind. Row 0 in memory is then the top row,
    // which Read relies on.
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    m_context = context;
    LoadGLFunctions();
}

bool CGlBuffer::MakeCurrent() {
    if (!m_context) return false;
    const bool ok = OSMesaMakeCurrent(static_cast<OSMesaContext>(m_context), m_pixels.data(), GL_UNSIGNED_BYTE, width,
                                      height) != 0;
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    return ok;
}

CGlBuffer::~CGlBuffer() {
    if (!m_context) return;
    // Unbinds whichever context is current, so another buffer needs MakeCurrent afterwards.
    // m_pixels is released after this body and so outlives the context.
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(static_cast<OSMesaContext>(m_context));
}

std::vector<std::uint8_t> CGlBuffer::Read(int x, int y, int w, int h) const {
    // Finishes pending drawing in the current context, which must be this buffer's. The rectangle
    // is not checked, so the caller must keep it inside the buffer.
    glFinish();
    std::vector<std::uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row)
        std::copy_n(&m_pixels[(static_cast<size_t>(y + row) * width + x) * 4], static_cast<size_t>(w) * 4,
                    &out[static_cast<size_t>(row) * w * 4]);
    return out;
}

void SetUpCell(int x, int y, int w, int h, int bufferHeight, double distance) {
    // The buffer's rows run top-down (Y_UP off) while GL counts y from the bottom.
    const int glY = bufferHeight - y - h;
    // A 96-pixel cell at y = 96 in a buffer 768 high gets glY = 576.
    glViewport(x, glY, w, h);
    glScissor(x, glY, w, h);
    // glClear ignores the viewport but obeys the scissor box; without it, clearing one cell would
    // wipe its neighbours.
    glEnable(GL_SCISSOR_TEST);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(32.0, static_cast<double>(w) / h, 0.5, 50.0);
    glFrontFace(GL_CCW);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    const GLfloat pos0[4] = {-3.0f, 4.0f, 6.0f, 0.0f}, pos1[4] = {4.0f, -1.0f, 3.0f, 0.0f};
    const GLfloat white[4] = {0.85f, 0.85f, 0.85f, 1}, dim[4] = {0.35f, 0.35f, 0.35f, 1};
    const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1};
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    // GL transforms a light position by the modelview matrix of this moment. Set under the
    // identity, the lights stay fixed to the camera instead of turning with the shape.
    glLightfv(GL_LIGHT0, GL_POSITION, pos0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT1, GL_POSITION, pos1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, dim);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const GLfloat matDiffuse[4] = {1, 1, 1, 1}, matAmbient[4] = {0.6f, 0.6f, 0.6f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, matDiffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, matAmbient);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The scene models +y pointing down on the picture; flipping y here shows the shapes as it does.
    glScaled(1, -1, 1);
    glTranslated(0, 0, -distance);
    glRotated(-22, 1, 0, 0);
    glRotated(-32, 0, 1, 0);
}

GLuint MakeGridTexture(std::uint32_t color, int size) {
    std::vector<std::uint8_t> px(static_cast<size_t>(size) * size * 4);
    const int r = (color >> 16) & 255, g = (color >> 8) & 255, b = color & 255;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool line = x % 8 == 0 || y % 8 == 0;
            const bool marker = x < size / 4 && y < size / 4;
            // The marker wins over the grid lines. At size 32 it covers 8 x 8 texels, and a
            // channel of 176 becomes 123 on a line and 61 in the marker, fractions dropped.
            const double f = marker ? 0.35 : (line ? 0.7 : 1.0);
            std::uint8_t* p = &px[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = static_cast<std::uint8_t>(r * f);
            p[1] = static_cast<std::uint8_t>(g * f);
            p[2] = static_cast<std::uint8_t>(b * f);
            p[3] = 255;
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete and not applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return texture;
}

std::vector<std::array<float, 3>> Feedback(const std::function<void()>& draw, std::vector<int>* counts,
                                           std::vector<std::array<float, 2>>* texCoords) {
    std::vector<GLfloat> buffer(1 << 22);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps x and y to window values 100 higher. Geometry beyond 100 units on an axis is clipped
    // before it is reported.
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With texture coordinates each vertex also carries its RGBA colour and four texture coordinates.
    const int stride = texCoords ? 3 + 4 + 4 : 3;
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), texCoords ? GL_3D_COLOR_TEXTURE : GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Gives the number of floats written, or a negative value if the buffer overflowed; the loop
    // then does not run and the result is empty.
    const int n = glRenderMode(GL_RENDER);
    std::vector<std::array<float, 3>> out;
    for (int i = 0; i < n;) {
        const auto token = static_cast<GLenum>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const int k = static_cast<int>(buffer[i++]);
            if (counts) counts->push_back(k);
            for (int j = 0; j < k; ++j, i += stride) {
                // Undoes the projection: z = 50 arrives as depth 0.25, and -(0.5 - 1) * 100 is 50
                // again.
                out.push_back({buffer[i] - 100.0f, buffer[i + 1] - 100.0f, -(2.0f * buffer[i + 2] - 1.0f) * 100.0f});
                if (texCoords) texCoords->push_back({buffer[i + 7], buffer[i + 8]});
            }
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += stride;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 2 * stride;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            // The length of an unknown record is not known, so parsing cannot go on past it.
            break;
        }
    }
    return out;
}

}  // namespace shape_test
