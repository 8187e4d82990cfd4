// CTextureSlot: what one side or part of an object shows (a picture, a composed picture, a solid colour,
// a gradient or a texture of its model) with its GL texture, crop rectangle and rotation/flip flags. Slot
// ids 0 to 19 are the sides of a catalogue model, 20 + n material n of an imported model; text objects
// keep their inline pictures as slots with the id the text gives.
//
// Spec strings (LoadImageSpec): empty; an existing file; "file;flags;crop" (effect flags as a decimal
// number and an optional crop rectangle "left,top,right,bottom", applied to the slot); "base;overlay;mask"
// (a picture composed from a base spec and two pictures named relative to the data folder); a colour
// token; a gradient text; any other text names a picture file or an archive member.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/load_account.h"
#include "imaging/gradient_text.h"
#include "imaging/image_files.h"
#include "platform/win_types.h"

class CDib;

class CTextureSlot {
public:
    static constexpr int kKindNone = 0;
    static constexpr int kKindImage = 1;
    static constexpr int kKindSolidColor = 2;
    static constexpr int kKindGradient = 4;

    static constexpr int kFlagCrop = 0x1;
    static constexpr int kFlagRotate90Cw = 0x2;
    static constexpr int kFlagRotate90Ccw = 0x4;
    static constexpr int kFlagRotate180 = 0x8;
    static constexpr int kFlagMirrorX = 0x10;
    static constexpr int kFlagFlipY = 0x20;

    // Deletes the texture (unless it belongs to a model), empties the spec and the kind; with
    // `withFlags` also the flags and the crop rectangle.
    void Clear(int withFlags);
    // False when the slot shows a texture of its model.
    bool OwnsTexture() const { return m_modelTextureName.empty(); }
    // Gives the GL texture up: deletes the slot's own, lets go of one shared with other slots (the last
    // slot to let go deletes it), leaves a model's alone. Needs the slot's GL context current.
    void ReleaseTexture();
    // False without a model-texture name; else true, with `checkSpec` only when the spec starts with '*'.
    bool HasDefaultSpec(int checkSpec) const;

    // Loads a spec (see the header comment); non-zero on success. Needs a current GL context.
    int LoadImageSpec(const std::string& spec, int clearOnFailure);
    // The composed picture: `base` (file, colour token or gradient) under the overlay picture through
    // the mask picture; overlay and mask are named relative to the data folder and may not leave it.
    int LoadComposedImage(const std::string& base, const std::string& overlay, const std::string& mask,
                          int clearOnFailure);
    // Renders a gradient text. With `target` only that image is made (n x n); otherwise the slot
    // becomes a gradient texture.
    void LoadGradient(const std::string& text, CDib* target);
    // With `target` only that image is made (8 x 8 of the colour). Otherwise the slot becomes an 8 x 8
    // solid colour (0 taken as opaque white).
    void SetColor(std::uint32_t color, CDib* target);
    // Crops (when asked and flagged), limits to the texture size, rotates and flips a copy of `image`,
    // records kind, spec and size, keeps a CPU copy and uploads the texture. False on failure (the
    // slot is cleared when asked, and always when GL reports an error).
    bool Upload(const CDib& image, const std::string& spec, int kind, int applyCrop, int clearOnFailure);

    // The picture last uploaded, as uploaded (null when none). Read-back uses it instead of the GL
    // texture, so that reading never touches the context another thread may be rendering with.
    std::shared_ptr<const CDib> GetImage() const { return m_image; }

    std::string m_defaultSpec;
    std::string m_modelTextureName;
    int m_wrapS = GL_CLAMP_TO_EDGE;
    int m_wrapT = GL_CLAMP_TO_EDGE;
    int m_magFilter = GL_LINEAR;
    int m_minFilter = GL_NEAREST;
    int m_kind = kKindNone;
    int m_slotId = -1;
    std::string m_spec;
    int m_width = 0;
    int m_height = 0;
    std::uint32_t m_mainColor = 0;
    GLuint m_texture = 0;
    int m_flags = 0;
    RECT m_cropRect{0, 0, 0, 0};
    // The size of the picture the last upload cut its crop rectangle from (0 when it cut none).
    int m_cropSourceWidth = 0;
    int m_cropSourceHeight = 0;
    std::vector<GradientStop> m_gradientStops;
    double m_gradientAngle = 0.0;
    double m_gradientScale = 100.0;
    double m_gradientHueNoise = 0.0;
    double m_gradientLightnessNoise = 0.0;
    int m_gradientColors = 0;
    // After a LoadImageSpec: every picture of the spec that could not be used, with its reason (the
    // file of a plain picture; the base, overlay and mask of a composed one). A composed picture
    // whose base is missing still shows its overlay, so a load can succeed and name a failure here.
    // The kind of each entry is set by ReportFailures.
    std::vector<CLoadFailure> m_failures;
    // Adds every entry of m_failures to the load account as `kind`; answers whether there was any.
    bool ReportFailures(CLoadFailure::EKind kind) const;

private:
    // Uploads `image` (4 components, BGRA) with the given filters into the slot's texture.
    bool UploadPixels(const CDib& image, int magFilter, int minFilter);
    // Takes the texture of `image` that another slot of the current context already uploaded with
    // the same wrap modes, or uploads it as one such slots can share.
    bool UseSharedTexture(const std::shared_ptr<const CDib>& image);
    void ClearContent();

    std::shared_ptr<const CDib> m_image;
    bool m_sharedTexture = false;
};

// Drops what is known of the shared textures of a GL context that is going away (its textures go with
// it).
void ForgetSharedTextures(const void* context);

// The largest texture side the context accepts (4096 when no context answers).
int GetMaxTextureSize();
// Test hook: a limit below the context's (0 = the context's own).
void SetMaxTextureSizeOverride(int size);

// The one-entry image cache: on (key "?", nothing cached) and off (key empty); both free the image.
void BeginImageCache();
void EndImageCache();

// Whether a picture named relative to the data folder stays inside it (no absolute path, no "..").
bool IsSafeDataRelativeName(const std::string& name);

// The strip of template preview pictures of a template name: a file path (a '.' after the first
// character) or "templates.dat|templates_" + name + ".png" in the data folder. The window layer makes an
// image list of it with square cells of `cellSize` (the strip's height). When nothing can be loaded,
// `fallbackResource` names the program's bitmap resource to use instead (name as a number + 252,
// cells 128 wide) and the result is false.
bool LoadTemplateImages(const std::string& name, CDib& strip, int& cellSize, int& fallbackResource);

// Fills an inline texture of a text object from the editor's spec (gradient text or picture; an 8 x 8
// opaque black picture stands in for a picture that cannot be loaded) and uploads it. Installed as the
// text layout's inline-texture loader by the scene set-up.
void LoadInlineTexture(CTextureSlot& slot, const std::string& spec);

class C3DObject;
// Loads texture `name` of the object's own model into `slot` (texture, wrap modes, filters, width and
// height); returns the width, or -1 when the object has no such model. Installed by the model cache.
using ModelTextureLoaderFn = int (*)(C3DObject& object, CTextureSlot& slot, const std::string& name);
extern ModelTextureLoaderFn g_ModelTextureLoader;
