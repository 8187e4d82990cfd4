// Solid geometry from flat outlines: DrawGlyph turns one glyph's native outline into a tessellated
// front face, a side wall with smoothed normals and a back face; ExtrudePath does the same for a
// flattened path (card shapes). Both emit through a vertex sink: the GL one records immediate-mode
// calls into the open display list, tests install a recording one.
#pragma once

#include <GL/gl.h>

// AGG's headers mix enumeration types in bit operations, which C++20 flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <agg_path_storage.h>
#pragma GCC diagnostic pop

#include <cstddef>
#include <cstdint>

// Where the geometry goes. Every call of the geometry builders reaches GL through this interface.
class IGlyphSink {
public:
    virtual ~IGlyphSink() = default;
    virtual void Begin(GLenum mode) = 0;
    virtual void End() = 0;
    virtual void Vertex(float x, float y, float z) = 0;
    virtual void Normal(float x, float y, float z) = 0;
    virtual void BindTexture(GLuint texture) = 0;
    virtual void NewList(GLuint list) = 0;
    virtual void EndList() = 0;
    virtual void Translate(float x, float y, float z) = 0;
    // Object-linear texture generation for a path of half extents (hw, hh) when none is enabled yet;
    // true when this call enabled it (and saved the texture state).
    virtual bool BeginPathTexturing(double hw, double hh) = 0;
    // Mirrors the S plane for the back face (only after BeginPathTexturing returned true).
    virtual void MirrorPathTexturing(double hw) = 0;
    // Restores the texture state saved by BeginPathTexturing (also when it returned false).
    virtual void EndPathTexturing() = 0;
    // The first pending GL error, all pending errors cleared; 0 when none.
    virtual GLenum TakeError() = 0;
};

// The sink in use (the GL one unless a test installed another). Returns the previous sink; null
// restores the GL sink.
IGlyphSink* SetGlyphSink(IGlyphSink* sink);
IGlyphSink& GetGlyphSink();

// Outline units: the glyph-list builder sets this to 1 / the font's text-metric height before it
// calls DrawGlyph, so that 1.0 is one line height of the font.
extern float g_OutlineScale;
// The error code the tessellator reported for the glyph or path being built (0 = none).
extern GLenum g_TessError;

// Capacity of the combine pool in floats; every vertex the tessellator creates takes three.
inline constexpr int kCombinePoolSize = 8000;

// The GLU tessellator is linked directly; kept for the callers that check it.
bool LoadGlu();
// Allocates the combine pool on first use (never moved afterwards) and empties it; false when the
// allocation fails.
bool ResetCombineBuffer();
// Number of floats used in the combine pool.
int GetCombinePoolCount();

// Tessellator callbacks shared by DrawGlyph and ExtrudePath.
void TessBeginCallback(GLenum mode);
void TessEndCallback();
void TessVertexCallback(void* vertexData, void* polygonData);
void TessCombineCallback(const GLdouble coords[3], void* neighbours[4], const GLfloat weights[4], void** out);
void TessErrorCallback(GLenum error);

// Draws one glyph from its native outline (polygon headers with line and quadratic-spline records,
// 16.16 coordinates scaled by g_OutlineScale). Format 0: each contour as a line loop; format 1: the
// solid glyph from z = 0 (front) to z = -extrusion (back). False on malformed data, an unknown record
// type, another format or a tessellation error.
bool DrawGlyph(const void* data, std::size_t size, float deviation, float extrusion, int format);

// Draws a flattened path as a slab from z = +depth (front, front texture) to z = -depth (back, back
// texture) with side walls (side texture); with listName >= 0 the drawing is compiled into that list.
// Format 0 draws the contours as line loops, any other format than 0 and 1 nothing.
void ExtrudePath(int listName, agg::path_storage& path, double halfWidth, double halfHeight, double depth,
                 GLuint frontTexture, GLuint backTexture, GLuint sideTexture, int format);
