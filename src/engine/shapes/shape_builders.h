// The shape builders: catalogue models whose code is a shape in braces are drawn by code with
// immediate-mode GL into the display list that the object pass has open. Each builder draws in object
// units from the object's half extents and binds the textures of the model's sides.
#pragma once

#include <GL/gl.h>

#include <vector>

class CModelType;

// The GL texture of each side of the model (indexed by side number, not slot id); 0 leaves the current
// binding.
struct CShapeTextures {
    std::vector<GLuint> m_side;
    GLuint operator()(int side) const {
        return side >= 0 && side < static_cast<int>(m_side.size()) ? m_side[side] : 0;
    }
};

// Largest segment count any builder uses; the angle tables hold one entry more.
inline constexpr int kMaxShapeSegments = 239;
// Hole radius of the disc shape (relative to its outer radius).
inline constexpr float kDiscHoleRatio = 0.10989010334014893f;

// A cylinder, cone or ring segment about `axis` (0 x, 1 y, 2 z).
void DrawMesh(int axis, const float centre[3], const float halfSize[3], double startAngle, double endAngle,
              bool swapTexAxes, float uStart, float uEnd, float vStart, float vEnd, float startFactor,
              float endFactor, bool startCap, bool endCap, GLuint sideTexture, GLuint startCapTexture,
              GLuint endCapTexture, bool smooth, int segments);

void DrawQuadZ(float x0, float y0, float x1, float y1, float z, float ua, float va, float ub, float vb, bool facing);
void DrawQuadY(float x0, float z0, float x1, float z1, float y, float ua, float va, float ub, float vb, bool facing);
void DrawQuadX(float y0, float z0, float y1, float z1, float x, float ua, float va, float ub, float vb, bool facing);

void DrawBox(float w, float h, float d, const CShapeTextures& textures);
void DrawCylinder(float w, float h, float d, float startFactor, float endFactor, const CShapeTextures& textures);
// Parameter 0: side count (below 3 is clamped to 3), parameter 1: rotation in degrees. `type` (may be
// null) gets the prism's fit multipliers.
void DrawPrism(float w, float h, float d, const std::vector<float>& params, const CShapeTextures& textures,
               CModelType* type);
void DrawPyramid(float w, float h, float d, const CShapeTextures& textures);
void DrawSphere(const float centre[3], float radius, float radiusY, float radiusZ, double lonStart, double lonEnd,
                double latStart, double latEnd, bool polarMapping, float uStart, float uEnd, float vStart,
                float vEnd, GLuint texture, int lonSegments, int latSegments);
void DrawDisc(const float centre[3], float w, float h, float d, float holeRadius, GLuint frontTexture,
              GLuint backTexture);
void DrawScreenshot(float w, float h, float d, float xOffset, float zOffset, float ua, float va, float ub,
                    float vb, const CShapeTextures& textures);

// Box with rounded edges and corners; see rounded_box.cpp.
void DrawRoundedBox(float w, float h, float d, const std::vector<float>& params, int quality,
                    const CShapeTextures& textures);

// Cards (object units, no scaling).
void DrawRoundedCorner(float cx, float cy, float cz, float rx, float ry, float depth, double startAngle,
                       double endAngle, float uF, float uB, float vC, float uR, float vR, GLuint frontTexture,
                       GLuint backTexture, GLuint sideTexture);
void DrawCard(float w, float h, float d, const std::vector<float>& params, const CShapeTextures& textures);
void DrawBusinessCard(float w, float h, float d, const float factors[8], int keepProportions,
                      const CShapeTextures& textures);

// Folded and bent sheets.
void DrawBooklet(float w, float h, float d, int mirrored, int panels, float thickness, const CShapeTextures& textures);
void DrawCurvedScreenshot(float w, float h, float d, int outside, const CShapeTextures& textures, CModelType* type);

// Divides the object-linear texture-generation planes by the drawing size so generated coordinates
// follow the object: T planes of unit 1 always, of unit 0 when its T generation is on.
void ScaleTexGenPlanes(float x, float y, float z, float w);
