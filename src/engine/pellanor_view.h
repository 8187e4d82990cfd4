// CPellanorView: the scene. It owns the objects, the camera, five lights, the floor shadow and floor
// reflection settings, the fade gradients and the shadow image, and renders them on its off-screen GL
// view by accumulation. The preview control owns the one instance; everything else reaches the scene
// through it.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl_view3d.h"
#include "engine/model_size.h"
#include "engine/transform_3d.h"
#include "platform/win_types.h"

class C3DObject;
class CDib;
class CMask8;
class CTextureSlot;

// Progress of a render: called with the 0-based sample index and the caller's base unchanged (never a
// negative step from a renderer); a non-zero result cancels the render. May be called while g_GLLock
// is held, in the rendering thread.
using RenderProgressCallback = int (*)(int step, int base);

// Why a scene draws nothing of its objects: what is named ("Camera/Scale x", or "Camera") and why.
// Empty when something can be seen.
struct CSceneViewProblem {
    std::string m_subject;
    std::string m_reason;
    bool Empty() const { return m_subject.empty(); }
};

class CPellanorView : public GLView3D {
public:
    static constexpr int kTextType = 9999;
    static constexpr int kImportedModelType = 10000;
    static constexpr int kDuplicateType = 1000000;
    // Object index meaning "the whole scene" (no object excluded).
    static constexpr int kWholeScene = -999;
    static constexpr int kLightCount = 5;
    // Layer mask bits of RenderScene.
    static constexpr int kLayerObjects = 1;
    static constexpr int kLayerShadow = 2;
    static constexpr int kLayerReflection = 4;
    // Display-list ids (render stages).
    static constexpr int kListFlat = 0;
    static constexpr int kListShadowFade = 1;
    static constexpr int kListObjects = 2;
    static constexpr int kListReflection = 3;
    static constexpr int kDefaultRandomSeed = 13185;

    CPellanorView();
    ~CPellanorView() override;

    // ---- virtual slots after the view's own ----
    // Sub-passes per jitter point: 10 with focus blur, 8 with reflection blur on the reflection layer,
    // else 1.
    virtual int GetPassCount(int layerMask);
    // Renders the layers of `layerMask` at `quality` (0 preview, 1-4 accumulation with 4, 8, 15, 24
    // jitter points) into the frame. Returns 1 when complete, 0 when the callback cancelled.
    virtual int RenderScene(int layerMask, int quality, int prePass, std::uint32_t prePassColor,
                            RenderProgressCallback callback, int base);
    // Draws object `index` (the current object when out of range) through its display-list cache for
    // the current render stage. Type and variation -1: the object's own.
    virtual void RenderPrimaryImage(int index, int type, int variation);

    // ---- objects ----
    // Index 0 .. count-1 selects that object; any other index the current object when that is in the
    // list; else null.
    C3DObject* Get3DO(int index) const;
    int GetObjectCount() const { return static_cast<int>(m_objects.size()); }
    const std::vector<C3DObject*>& GetObjects() const { return m_objects; }
    int GetCurrentObject() const { return m_currentObject; }
    void SetCurrentObject(int index) { m_currentObject = index; }
    // Appends a new object of catalogue type `type`, or with kDuplicateType a copy of object `index`.
    int AddObject(int type, int index);
    // Only an index inside the list counts; the current index is not changed.
    void DeleteObject(int index);
    void DeleteAllObjects();

    int GetObjectType(int index) const;
    int GetObjectVariation(int index) const;
    float GetObjectScaleX(int index) const;
    float GetObjectScaleY(int index) const;
    float GetObjectScaleZ(int index) const;
    CTransform3D* GetObjectTransform(int index) const;
    // The chosen size preset of the object's variation, or its own size.
    CModelSize GetObjectSize(int index) const;
    // Width, height and depth factors of the geometry (text: times the laid-out text block).
    float GetObjectFactorX(int index) const;
    float GetObjectFactorY(int index) const;
    float GetObjectFactorZ(int index) const;
    // Height factor times real size / reference size when real sizes are used.
    float GetObjectRealFactorY(int index) const;
    void UpdateObjectFloorOffset(int index);
    // The floor level: the largest real height x scale y - floor offset over all objects, at least 0.
    float GetFloorDepth() const;
    int FindSizePresetByName(const std::string& name, int index) const;
    int GetSideCount(int index) const;
    int GetSideSlotId(int side, int index) const;

    // ---- texture-slot accessors (0 or empty when the slot does not exist) ----
    CTextureSlot* GetTextureSlot(int slot, int index) const;
    int GetSlotKind(int slot, int index) const;
    int GetSlotFlags(int slot, int index) const;
    RECT GetSlotCropRect(int slot, int index) const;
    std::string GetSlotSpec(int slot, int index) const;
    std::string GetSlotFile(int slot, int index) const;
    std::string GetSlotGradientSpec(int slot, int index) const;
    std::uint32_t GetSlotSolidColor(int slot, int index) const;
    std::uint32_t GetSlotMainColor(int slot, int index) const;
    int GetSlotImageWidth(int slot, int index) const;
    int GetSlotImageHeight(int slot, int index) const;

    // ---- texture-slot operations ----
    int SetSideImage(int slot, const std::string& spec, int clearOnFailure, int index);
    int ReloadSlotImage(int slot, int index);
    void SetSlotColor(int slot, std::uint32_t color, int index);
    void ClearSlotTexture(int slot, int index, int withFlags);
    CTextureSlot* SetSlotCrop(int slot, int index, int left, int top, int right, int bottom);
    // Returns the previous flags without the two flip bits.
    int ChangeSlotFlags(int slot, int index, int bits, int set);
    void ResetSlotCrop(int slot, int index);
    void SetSlotCropRect(int slot, int index, int left, int top, int right, int bottom);
    void SetSlotFlags(int slot, int index, int flags);
    int ReplaceSlotImageFile(int slot, const std::string& file, int reload, int index);
    // Reads a slot's texture back into `target`; `out` is (0, 0, width, height), empty on failure.
    void ReadSlotTexture(RECT& out, int slot, CDib& target, int index);

    // ---- object setters ----
    void SetObjectSizePreset(int preset, int index);
    void SetObjectSizeFactors(float x, float y, float z, int index);
    void SetCustomSize(float x, float y, float z, int unit, float realSize, int index);
    void SetCustomSizeUnit(int unit, int index);
    void SetCustomSizeX(float value, int index);
    void SetCustomSizeY(float value, int index);
    void SetCustomSizeZ(float value, int index);
    float GetObjectCustomSizeRealMm(int index) const;
    float GetObjectCustomSizeX(int index) const;
    float GetObjectCustomSizeY(int index) const;
    float GetObjectCustomSizeZ(int index) const;
    void SetObjectModel(int type, int variation, int index);
    void SetObjectVariation(int variation, int index);
    void SetUseRealSizes(int flag) { m_useRealSizes = flag; }
    int GetUseRealSizes() const { return m_useRealSizes; }
    void SetObjectParam(int n, float value, int index);
    void SetObjectParams(const std::vector<float>& params, int index);
    float GetObjectParam(int n, int index) const;
    void SetObjectColor(std::uint32_t color, int index);
    void SetObjectText(const std::string& rtf, const std::vector<CTextureSlot*>* textures, int recheck,
                       int index);
    void SetLineSpacing(float spacing, int index);
    void SetObjectTransform(const CTransform3D* transform, int index);
    void SetObjectScaleX(float value, int index);
    void SetObjectScaleY(float value, int index);
    void SetObjectScaleZ(float value, int index);
    int SetCustomModelFile(const std::string& path, int index, std::string* error = nullptr);

    // ---- camera distance and scene extent ----
    // Camera distance and floor (shadow) camera distance from the whole scene (index below -1) or from
    // one object's real size.
    void UpdateCameraDistance(int index);
    void DivideCameraDistance(float factor);
    // Largest object extent in millimetres; `excluded` -1 = the current object, kWholeScene = none.
    double GetSceneExtent(int excluded, int withOffsets) const;
    // Returns the previous flag.
    int SetAutoCameraDistance(int on, int recompute);
    int GetAutoCameraDistance() const { return m_autoCameraDistance; }
    void SetDisplayListsEnabled(int on);
    int GetDisplayListsEnabled() const { return m_displayListsEnabled; }
    // Whether renders leave out pieces that cannot show (on by default); off draws everything, for
    // comparing the two.
    void SetDrawCulling(bool on) { m_drawCulling = on; }

    // Judged from bounding boxes through the view and projection a render sets up, within the part of
    // the frame a picture shows: a camera value that is no finite number or a camera scale of 0 (named
    // by its key), or objects with geometry none of which lies in view ("Camera"). A text is judged
    // letter by letter above the floor, and the reflection and the shadow count as seen. Nothing when
    // something can be seen, when no object has geometry (an empty text) or before the view has a
    // size. No GL call.
    CSceneViewProblem FindNothingInView() const;

    // ---- camera, lights, shadow, reflection ----
    void SetCameraTransform(const CTransform3D* transform);
    const CTransform3D& GetCameraTransform() const { return m_camera; }
    void RotateSceneYaw(float angle);
    void SetFocusBlur(float value);
    float GetFocusBlur() const { return m_focusBlur; }
    void SetFocusShift(float value) { m_focusShift = value; }
    float GetFocusShift() const { return m_focusShift; }
    // Field 0 angle 1 (wraps into 0 .. 359), 1 angle 2 (clamped to -90 .. 90), 2 distance, 3 intensity.
    void SetLightAngle(int light, int field, float value);
    void SetLightDistance(int light, float distance);
    float GetLightParam(int light, int field) const;
    const float* GetLightPosition(int light) const;
    void SetLightEnabled(int light, int on);
    int GetLightEnabled(int light) const;
    void SetAmbientLevel(float level) { m_ambientLevel = level; }
    float GetAmbientLevel() const { return m_ambientLevel; }
    void SetLightPlacement(int fixedToCamera) { m_lightPlacement = fixedToCamera; }
    int GetLightPlacement() const { return m_lightPlacement; }
    // n 0 direction (wraps below 450), 1 elevation (then clamped to 30 .. 90).
    void SetShadowAngle(int n, float value);
    float GetShadowAngle(int n) const { return n == 0 ? m_shadowDirection : m_shadowElevation; }
    void SetShadowDepthBlur(int n, float value);
    float GetShadowDepthBlur(int n) const { return m_shadowSpread[n == 0 ? 0 : 1]; }
    void SetShadowBlur(float value);
    float GetShadowBlur() const { return m_shadowBlur; }
    void SetShadowIntensity(float value);
    float GetShadowIntensity() const { return m_shadowIntensity; }
    void SetShadowOpacity(float value);
    float GetShadowOpacity() const { return m_shadowOpacity; }
    void SetShadowTextureComplete(int flag) { m_shadowComplete = flag; }
    int GetShadowTextureComplete() const { return m_shadowComplete; }
    void SetShadowEnabled(int on) { m_shadowEnabled = on; }
    int GetShadowEnabled() const { return m_shadowEnabled; }
    void SetShadowType(int type) { m_shadowType = type; }
    int GetShadowType() const { return m_shadowType; }
    int GetShadowDirty() const { return m_shadowDirty; }
    void SetShadowDirty(int dirty) { m_shadowDirty = dirty; }
    const float* GetShadowLightVector() const { return m_shadowLight; }
    float GetShadowCameraDistance() const { return m_shadowCameraDistance; }
    void SetReflectionBlur(float value);
    float GetReflectionBlur() const { return m_reflectionBlur; }
    void SetReflectionIntensity(float value);
    float GetReflectionIntensity() const { return m_reflectionIntensity; }
    void SetReflectionOpacity(float value);
    float GetReflectionOpacity() const { return m_reflectionOpacity; }
    void SetReflectionEnabled(int on) { m_reflectionEnabled = on; }
    int GetReflectionEnabled() const { return m_reflectionEnabled; }
    void SetBackgroundColor(std::uint32_t argb) { m_backgroundColor = argb; }
    std::uint32_t GetBackgroundColor() const { return m_backgroundColor; }
    void SetRandomSeed(int seed) { m_randomSeed = seed; }
    int GetRandomSeed() const { return m_randomSeed; }
    int GetRenderStage() const { return m_renderStage; }

    // ---- render passes ----
    // Scene set-up once the context exists: catalogue, default object, lights, shadow, reflection,
    // fixed GL state and the fade-gradient textures.
    void InitScene();
    // Per pass: scales the scene to the view, clears the frame (to the background colour when
    // `clearColor`, else only depth and stencil) and sets the cull face. Given rectangles, only they
    // are cleared.
    void PrepareFrame(int clearColor, const std::vector<RECT>* clearRects = nullptr);
    // Clears `mask` in each of `rects` (window rectangles), or wherever the scissor box lets it when
    // there are none.
    void ClearRects(GLbitfield mask, const std::vector<RECT>* rects);
    void RenderObjects();
    void RenderObject(int index);
    // Sample -1 pre-pass, -2 preview, 0 or more accumulation sample.
    void RenderReflection(int sample);
    void DrawShadowFloor();
    // The floor rectangle (x1..x2 by z1..z2 at the floor's depth, in the scene's frame) that the shadow
    // image covers where it holds shadow; false when no shadow image is made.
    bool GetShadowFloorArea(double& x1, double& x2, double& z1, double& z2) const;
    // Calls `visit` with the floor rectangle of each small block of the shadow image that holds
    // shadow, widened by the blur, until it answers true; true then. False when no block does or no
    // shadow image is made.
    bool AnyShadowPatch(const std::function<bool(double x1, double x2, double z1, double z2)>& visit) const;
    // Creates the shadow texture and renders it unless `render` is false (then the first render that
    // needs it renders it: see GetShadowRendered).
    void CreateShadowTexture(bool render = true);
    // Whether the shadow texture has been rendered since it was created.
    bool GetShadowRendered() const { return m_shadowRendered; }
    void RenderShadowTexture(int steps, RenderProgressCallback callback, int base);
    void RenderShadowSilhouettes(int secondImage, int steps, RenderProgressCallback callback, int base);
    void BlurShadowTexture();
    void UpdateShadowGradient();
    void UpdateReflectionGradient();
    // Blurs the rendered frame's content in place with filter width `radius`. With `needed` (frame
    // coordinates) only the blurred pixels inside them are made: the rest keep the frame's own.
    void ReadFrame(int radius, const std::vector<RECT>& needed = {});

protected:
    // The diffuse level of each enabled light; the others switched off.
    void ApplyLightLevels();
    // The camera's transform onto the current matrix, its position moved down by `yShift`.
    void ApplyCameraTransform(double yShift);
    void RecomputeLightPosition(int light);
    void RecomputeShadowLight();
    // Camera distances from the whole scene when both scene flags are on.
    void UpdateAutoCameraDistances();

public:
    // ---- scene state (read by the passes of the engine) ----
    std::vector<C3DObject*> m_objects;
    int m_currentObject = 0;
    int m_autoCameraDistance = 1;
    int m_useRealSizes = 1;
    // Glyph-outline context of the text module (opaque here).
    std::shared_ptr<void> m_memoryDC;
    CTransform3D m_camera;
    float m_focusBlur = 0.0f;
    float m_focusShift = 0.0f;
    // "Lights fixed": non-zero applies the light positions before the camera rotations.
    int m_lightPlacement = 0;
    float m_ambientLevel = 0.25f;
    float m_lightPositions[kLightCount][4] = {};
    // Horizontal angle, vertical angle, distance, intensity.
    float m_lightParams[kLightCount][4] = {{180, 30, 2, 0.5f}, {180, 0, 2, 0.5f}, {}, {}, {}};
    int m_lightEnabled[kLightCount] = {1, 1, 0, 0, 0};
    int m_shadowEnabled = 1;
    int m_shadowType = 1;
    // x, y, z and w (0: directional).
    float m_shadowLight[4] = {};
    float m_shadowDirection = 220.0f;
    float m_shadowElevation = 45.0f;
    float m_shadowOpacity = 0.5f;
    float m_shadowIntensity = 0.5f;
    std::unique_ptr<CDib> m_shadowGradient;
    GLuint m_shadowGradientTexture = 0;
    std::unique_ptr<CDib> m_reflectionGradient;
    GLuint m_reflectionGradientTexture = 0;
    float m_shadowBlur = 3.0f;
    // Soft-shadow spread angles ("Depth blur 0" and "Depth blur 1").
    float m_shadowSpread[2] = {45.0f, 30.0f};
    int m_shadowComplete = 0;
    std::unique_ptr<CMask8> m_shadowImage;
    int m_shadowDirty = 0;
    std::unique_ptr<CMask8> m_shadowImage2;
    GLuint m_shadowTexture = 0;
    // The shadow image is drawn in a target of its own while m_shadowTargetBound is set: the silhouettes
    // are drawn without depth or stencil test and only the alpha is read back.
    CRenderTarget m_shadowTarget{CRenderTarget::EKind::kAlphaMask};
    bool m_shadowTargetBound = false;
    bool m_shadowRendered = false;
    RECT m_shadowContentRect{0, 0, 0, 0};
    // Camera distance from the vertical extent; positions the shadow camera and the shadow floor.
    float m_shadowCameraDistance = -5.0f;
    int m_reflectionEnabled = 1;
    float m_reflectionOpacity = 0.5f;
    float m_reflectionIntensity = 0.1f;
    float m_reflectionBlur = 0.0f;
    std::uint32_t m_backgroundColor = 0xFFFFFFFF;
    // The current display-list id while a pass draws.
    int m_renderStage = 0;
    std::uint32_t m_objectPassColor = 0xFFFFFFFF;
    int m_randomSeed = kDefaultRandomSeed;
    int m_displayListsEnabled = 0;
    bool m_drawCulling = true;
    // While a pass is drawn once (the quick preview, a render's pre-pass, the shadow capture), each object
    // goes to the rasteriser as soon as it is drawn, so that its threads fill it in while the next one is set
    // up; the samples of a full render are paced a sample at a time instead (CSampleSum).
    bool m_flushEachObject = false;
    class CFlushEachObject {
    public:
        explicit CFlushEachObject(CPellanorView& view) : m_view(view), m_was(view.m_flushEachObject) {
            view.m_flushEachObject = true;
        }
        ~CFlushEachObject() { m_view.m_flushEachObject = m_was; }

    private:
        CPellanorView& m_view;
        bool m_was;
    };
};

// The fixed GL state the scene's passes expect of the current context: texturing, smooth shading,
// separate specular colour, both lights, the depth test and back-face culling.
void ApplySceneGlState();
