// Drawing of catalogue entries: the dispatch from a variation's code to its shape builder or to the
// mesh renderer, the T-plane rescaling shared by text and shapes, and the flattening of path
// documents into outlines that the card shapes extrude.
#pragma once

#include <GL/gl.h>

#include <vector>

// AGG's headers mix enumeration types in bit operations, which C++20 flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <agg_path_storage.h>
#pragma GCC diagnostic pop

class C3DObject;
class CModelType;
class CSvgDocument;

// Draws variation `variation` of `type` at size factors (sx, sy, sz) with the object's parameter
// values and its side textures (indexed by slot id) in draw mode `mode` (0 to 3). Nothing for a
// variation out of range.
void RenderModelType(CModelType& type, int variation, float sx, float sy, float sz, const std::vector<float>& params,
                     const std::vector<GLuint>& textures, int mode);

// The variation's file arguments with every object-parameter reference (-20010 .. -20001) replaced by
// that parameter's value (0 when the object lacks it).
std::vector<float> ResolveShapeArguments(const std::vector<float>& fileArgs, const std::vector<float>& params);

// Divides the T object plane of texture unit 0 (when its T generation is on) and of unit 1 by
// (a, b, c, d); unit 0 is active afterwards.
void ScaleTexGenPlanesT(float a, float b, float c, float d);

// Appends the document's filled shapes, curves flattened, to `out`, fitted so the document spans
// `size` (a negative size keeps scale 1). `scale` sharpens the curve approximation.
void FlattenSvgPath(CSvgDocument& document, agg::path_storage& out, double size, double scale);

// Draws a variation that is a mesh or an imported model; installed by the mesh module. Unset: nothing.
using DrawMeshVariationFn = void (*)(CModelType& type, int variation, float sx, float sy, float sz,
                                     const std::vector<GLuint>& textures, int mode);
extern DrawMeshVariationFn g_DrawMeshVariation;

// Installs RenderModelType as the object pass's model drawing hook, and the mesh module (ASE loader
// of the catalogue, mesh drawing); call it before the catalogue is loaded.
void InstallModelDrawHook();
