// The object pass hands each object's drawing to the module that knows its geometry: the 3D text
// renderer for text objects, the shape dispatch of the model type for everything else. Those modules
// install their entry points here (the scene set-up does it once); tests install simple shapes.
// An unset entry draws nothing.
#pragma once

#include <GL/gl.h>

#include <vector>

#include "engine/draw_cull.h"

class C3DObject;
class CModelType;

// Draws a text object for list id `listId` (0 untextured, 1 with the gradient texture, else textured).
using DrawTextObjectFn = void (*)(C3DObject& object, int listId, GLuint gradientTexture);
// Draws variation `variation` of `type` at the object's size factors with its parameters and its side
// textures (indexed by slot id) into the current GL state; `listId` is the render stage.
using DrawModelObjectFn = void (*)(CModelType& type, int variation, C3DObject& object, float sizeX,
                                   float sizeY, float sizeZ, const std::vector<float>& params,
                                   const std::vector<GLuint>& textures, int listId);

struct CObjectDrawHooks {
    DrawTextObjectFn drawText = nullptr;
    DrawModelObjectFn drawModel = nullptr;
    // Set by the scene render while it draws: which pieces the drawing may leave out.
    CDrawCull cull;
};

extern CObjectDrawHooks g_ObjectDrawHooks;
