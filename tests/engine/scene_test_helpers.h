// A small scene for the engine's tests: a view on its own buffer, a catalogue of one box type drawn in
// immediate mode through the object-draw hook, and read-back of the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model_type.h"
#include "engine/object_draw_hooks.h"
#include "engine/pellanor_view.h"

namespace engine_test {

// Fills `type` as the catalogue's text type (one variation at its own size), registers it and hooks the
// text drawing in; the caller erases it from g_ModelTypes once its scene is gone.
void RegisterTextType(CModelType& type);

// What the test box hook saw on its latest calls.
struct CBoxDrawLog {
    int calls = 0;
    std::vector<int> listIds;
    std::vector<GLuint> lastTextures;
    double lastModelView[16] = {};
    // Translation x of the modelview at every call.
    std::vector<double> translationsX;
    // When set, the hook throws after drawing (to test that an open display list is closed).
    bool throwAfterDraw = false;
};
extern CBoxDrawLog g_BoxLog;

// Draws a box of half extents (sx, sy, sz) with normals, in the current colour.
void DrawTestBox(CModelType& type, int variation, C3DObject& object, float sx, float sy, float sz,
                 const std::vector<float>& params, const std::vector<GLuint>& textures, int listId);


// A view with the scene's default camera and GL state, the test catalogue and the test box hook.
class CTestScene {
public:
    // Type ids of the test catalogue: a box (type 0, the reference type) and a second box type.
    static constexpr int kBoxType = 0;
    static constexpr int kOtherBoxType = 3;

    CTestScene(int bufferWidth = 256, int bufferHeight = 256);
    ~CTestScene();
    CTestScene(const CTestScene&) = delete;
    CTestScene& operator=(const CTestScene&) = delete;

    // Sets viewport and scissor to a w x h frame at the buffer's top-left corner.
    void SetFrame(int width, int height);
    // The scissor rectangle read back as R, G, B, A rows.
    std::vector<std::uint8_t> ReadRgba();
    // Writes the current frame to /tmp/<name>.png for looking at it.
    void SavePng(const std::string& name);
    std::uint32_t BufferPixel(int x, int y) const { return buffer[static_cast<std::size_t>(y) * width + x]; }

    int width;
    int height;
    std::vector<std::uint32_t> buffer;
    CPellanorView view;
    CModelType box;
    CModelType otherBox;
    CObjectDrawHooks savedHooks;
};

}  // namespace engine_test
