/* The floor of a rendering process: a bare program that makes one OSMesa context (the same pixel
 * format, depth, stencil and accumulation bits as the renderer asks for) current on an 800 x 600
 * buffer, clears it once and exits. Built by bench/run-process-start against libosmesa. */
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <stdlib.h>

int main(void) {
    enum { W = 800, H = 600 };
    void *buffer = calloc((size_t)W * H, 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 32, 1, 1, NULL);
    if (!context || !buffer || !OSMesaMakeCurrent(context, buffer, GL_UNSIGNED_BYTE, W, H)) return 1;
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    OSMesaDestroyContext(context);
    free(buffer);
    return 0;
}
