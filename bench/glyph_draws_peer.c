/* What one draw per glyph costs in the renderer's GL (OSMesa, llvmpipe): N glyph-sized pieces of
 * geometry (about 300 vertices each, as the letters of the text sample have, in strips of tiny
 * triangles, lit by two lights, depth tested, back faces culled) drawn as
 *   per glyph:  one display list per glyph that ends with its pen move (how text is drawn today);
 *   merged:     every glyph's vertices, already moved, in one list (one draw for the whole text).
 * Prints the best of RUNS frames of each, in ms, for an 800 x 600 buffer. Built by bench/run-glyph-draws
 * against libosmesa. */
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

/* Ten strips of 30 vertices within one letter cell from x = ox. */
static void Glyph(float ox) {
    glNormal3f(0.0f, 0.0f, 1.0f);
    for (int p = 0; p < 10; ++p) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < 30; ++i)
            glVertex3f(ox + i * 0.01f + p * 0.003f, (i & 1) * 0.02f + p * 0.01f, 0.0f);
        glEnd();
    }
}

int main(int argc, char** argv) {
    enum { W = 800, H = 600, PerLine = 40 };
    const int n = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 8;
    void* buffer = calloc((size_t)W * H, 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 32, 1, 1, NULL);
    if (!context || !buffer || !OSMesaMakeCurrent(context, buffer, GL_UNSIGNED_BYTE, W, H)) return 1;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glMatrixMode(GL_PROJECTION);
    glFrustum(-1.0, 1.0, -0.75, 0.75, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    const GLuint glyph = glGenLists(1);
    glNewList(glyph, GL_COMPILE);
    Glyph(0.0f);
    glTranslatef(0.4f, 0.0f, 0.0f);
    glEndList();
    GLuint lists[2];
    for (int k = 0; k < 2; ++k) {
        lists[k] = glGenLists(1);
        glNewList(lists[k], GL_COMPILE);
        for (int i = 0; i < n; ++i) {
            if (k == 1) {
                if (i % PerLine == 0 && i) glTranslatef(0.0f, -0.05f, 0.0f);
                Glyph((i % PerLine) * 0.4f - 8.0f);
                continue;
            }
            if (i % PerLine == 0) glTranslatef(i ? -16.0f : -8.0f, i ? -0.05f : 0.0f, 0.0f);
            glCallList(glyph);
        }
        glEndList();
    }
    static const char* names[2] = {"per glyph", "merged"};
    double best[2];
    for (int k = 0; k < 2; ++k) {
        best[k] = 1e9;
        for (int r = 0; r < runs; ++r) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glLoadIdentity();
            glTranslatef(0.0f, 0.0f, -5.0f);
            glScalef(0.25f, 0.25f, 0.25f);
            const double start = Now();
            glCallList(lists[k]);
            glFinish();
            const double t = Now() - start;
            if (t < best[k]) best[k] = t;
        }
        printf("%-10s %8.2f ms for %d glyphs\n", names[k], best[k] * 1e3, n);
    }
    printf("ratio per glyph / merged: %.2f; per draw: %.2f us more than merged\n", best[0] / best[1],
           (best[0] - best[1]) * 1e6 / n);
    OSMesaDestroyContext(context);
    free(buffer);
    return 0;
}
