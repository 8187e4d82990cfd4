/* The floor of drawing an imported model of 1,000,000 triangles: a bare OSMesa program that draws the
 * same triangles as bench/model_parts.cpp's grid (1000 x 500 quads of two triangles, a normal per
 * vertex, centred, scaled and mirrored as the program places a model) from one vertex buffer, lit by one
 * light, for the same passes at the same size. Prints the milliseconds of the passes.
 * Built and run by bench/run-model-parts against libOSMesa.
 *   model_triangles_floor [passes] [width] [height] */
#define GL_GLEXT_PROTOTYPES
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { GRID_X = 1000, GRID_Y = 500 };

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
    const int passes = argc > 1 ? atoi(argv[1]) : 8;
    const int w = argc > 2 ? atoi(argv[2]) : 200, h = argc > 3 ? atoi(argv[3]) : 150;
    const int row = GRID_X + 1;
    const size_t points = (size_t)row * (GRID_Y + 1);
    float *grid = malloc(points * 6 * sizeof(float));
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int y = 0; y <= GRID_Y; ++y)
        for (int x = 0; x <= GRID_X; ++x) {
            float *p = grid + ((size_t)y * row + x) * 6;
            const float z = 0.002f * (float)((x * 7 + y * 13) % 17);
            p[0] = x * 0.002f, p[1] = y * 0.002f, p[2] = z;
            p[3] = 0.0f, p[4] = z, p[5] = 1.0f;
            for (int k = 0; k < 3; ++k) {
                if (p[k] < lo[k]) lo[k] = p[k];
                if (p[k] > hi[k]) hi[k] = p[k];
            }
        }
    float c = 0.0f;
    for (int k = 0; k < 3; ++k) c = hi[k] - lo[k] > c ? hi[k] - lo[k] : c;
    const float g = 2.0f / c;
    for (size_t i = 0; i < points; ++i) {
        float *p = grid + i * 6;
        p[0] = (p[0] - (lo[0] + hi[0]) * 0.5f) * g;
        p[1] = -(p[1] - (lo[1] + hi[1]) * 0.5f) * g;
        p[2] = (p[2] - (lo[2] + hi[2]) * 0.5f) * g;
        p[4] = -p[4];
    }
    /* Every triangle's own three vertices, as the importer gives them. */
    const size_t vertices = (size_t)GRID_X * GRID_Y * 6;
    float *data = malloc(vertices * 6 * sizeof(float));
    size_t at = 0;
    for (int y = 0; y < GRID_Y; ++y)
        for (int x = 0; x < GRID_X; ++x) {
            const size_t a = (size_t)y * row + x, b = a + 1, cc = a + row, d = cc + 1;
            const size_t corners[6] = {a, b, d, a, d, cc};
            for (int k = 0; k < 6; ++k, ++at)
                for (int j = 0; j < 6; ++j) data[at * 6 + j] = grid[corners[k] * 6 + j];
        }
    free(grid);

    void *buffer = calloc((size_t)w * h, 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 8, 0, NULL);
    if (!context || !buffer || !OSMesaMakeCurrent(context, buffer, GL_UNSIGNED_BYTE, w, h)) return 1;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.4, 1.4, -1.05, 1.05, -5.0, 5.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat light[4] = {0.3f, 0.5f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices * 6 * sizeof(float)), data, GL_STATIC_DRAW);
    free(data);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), (const void *)0);
    glNormalPointer(GL_FLOAT, 6 * sizeof(float), (const void *)(3 * sizeof(float)));
    /* The first draw uploads the buffer and compiles the pipeline: not part of the passes (the
     * benchmark times the program's first draw apart too). */
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)vertices);
    glFinish();
    const double t0 = now_ms();
    for (int pass = 0; pass < passes; ++pass) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)vertices);
    }
    glFinish();
    printf("ms %.3f\n", now_ms() - t0);
    OSMesaDestroyContext(context);
    free(buffer);
    return 0;
}
