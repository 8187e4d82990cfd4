// CStaticGLView: the preview control's core and the one editing interface of the scene. It owns the
// scene, the 4096 x 4096 render buffer the scene draws into, the render worker with its stop protocol,
// the output and batch settings and the background; every change goes through its setters, which stop
// the worker, mark the project modified, show the change and record one undo state.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/preview_host.h"
#include "document/scheduler.h"
#include "engine/pellanor_view.h"
#include "engine/transform_3d.h"
#include "imaging/dib.h"
#include "platform/win_types.h"

class C3DObject;
class CIniFile;
class CProjectText;
class CStaticGLView;

// The control that the render worker, the progress callbacks and ReportRenderProgress reach (the
// one preview control of the main window). Set by InitPreview, cleared by the destructor.
extern CStaticGLView* g_PreviewControl;

// The default progress callback of the worker: answers the cancel event and feeds the progress counters.
int RenderCancelCallback(int step, int base);
// Feeds the main window's progress bar and taskbar button; used by timer 700 and the output dialogs.
int ReportRenderProgress(int step, int base, int showPercentInTitle);
// The full render (the worker's body; also run directly for synchronous full renders). Exit codes:
// 5 cancelled at the start, 6 cancelled in the shadow texture, 7 a pass cancelled or stopped, 9 done.
int RenderThreadProc(RenderProgressCallback callback);
// Adds the deltas to the channels of 0xAARRGGBB, clamped to 0..255; dg or db -9999 = dr.
std::uint32_t ShiftColor(std::uint32_t color, int dr, int dg, int db, int da);
// |a - b| <= max(|a|, |b|) x 2^-23, in the type's own precision.
bool NearlyEqual(float a, float b);
bool NearlyEqual(double a, double b);
// While above 180 subtract 360, while below -180 add 360.
double NormalizeAngle(double degrees);

// Why the text of a file must not take templates (0 when it may): kIniUpdateNotIniText for a file that
// is no settings text (a project archive, a picture), kTemplateTargetIsProject for project text (its own
// scene section, one without a template suffix).
inline constexpr int kTemplateTargetIsProject = -3;
// A template save refused because another template of the collection holds sections of the same names.
inline constexpr int kTemplateSectionsTaken = -4;
int TemplateCollectionProblem(const std::string& text);

class CStaticGLView {
public:
    static constexpr int kControlId = 1000;
    static constexpr int kRenderBufferSize = 4096;
    // The ranges of the image output settings. The setters clamp every value into them, whether it comes
    // from a project file, an option or a dialog, so the size arithmetic of a save cannot overflow.
    static constexpr int kMaxImageSize = 100000;  // width and height (the render caps the inner area)
    static constexpr int kMaxImageMargin = 4000;   // each margin, never negative
    static constexpr int kMaxImageDpi = 65535;     // what every writer can store; 0 is "none"
    // The format ids of the output format tables run from 0 to these counts less one.
    static constexpr int kImageFormatCount = 5;
    static constexpr int kAnimationFormatCount = 9;
    // Render states.
    static constexpr int kIdle = 0;
    static constexpr int kRendering = 1;
    static constexpr int kDone = 2;
    static constexpr int kStopRequested = 3;
    static constexpr int kShadowTexture = 4;
    // Timers.
    static constexpr int kTimerStartRender = 66;
    static constexpr int kTimerRetryRender = 68;
    static constexpr int kTimerRetryRenderShadow = 69;
    static constexpr int kTimerProgress = 700;
    // How long a stop request waits for the worker.
    static constexpr int kStopWaitMs = 1000;

    // bufferSize is 4096 in the program; tests may choose a smaller buffer.
    explicit CStaticGLView(int bufferSize = kRenderBufferSize);
    ~CStaticGLView();
    CStaticGLView(const CStaticGLView&) = delete;
    CStaticGLView& operator=(const CStaticGLView&) = delete;

    // ---- wiring (window layer, batch engine, tests) ----
    // Not owned; null restores the headless host and a manual scheduler.
    void SetHost(IPreviewHost* host);
    IPreviewHost& GetHost() { return *m_host; }
    void SetScheduler(IRenderScheduler* scheduler);
    IRenderScheduler& GetScheduler() { return *m_scheduler; }
    // Observer called after each undo state that is actually recorded (tests count them).
    void SetUndoRecorder(std::function<void()> recorder) { m_undoRecorder = std::move(recorder); }
    // The control's client rectangle (window layer, on every size change).
    void SetClientRect(const RECT& rect);
    // The preview area stored in the project (used in batch mode).
    void SetProjectPreviewArea(const RECT& rect) { m_projectPreviewArea = rect; }
    const RECT& GetProjectPreviewArea() const { return m_projectPreviewArea; }
    // Program arguments after the program name ("--rendertime", "--updateprojectfile"); a new
    // control starts with the ones start-up handed to the engine.
    void SetArguments(std::vector<std::string> args) { m_arguments = std::move(args); }
    const std::vector<std::string>& GetArguments() const { return m_arguments; }

    // ---- set-up ----
    int InitPreview();
    void ResetScene(int interactive);
    void GetPreviewArea(RECT* out) const;
    void GetPreviewClientRect(RECT* out) const;
    void SetModified(int modified, int updateTitle);
    int IsModified() const { return m_modified; }
    void KillRenderTimers();

    // ---- undo history: whole-document snapshots in the short-key project form ----
    void PushUndoState();
    int SuspendUndo(int suspend, int recordWhenResumed);
    int GetUndoSuspendCount() const { return m_undoSuspend; }
    int CanStepUndo(int undo) const;
    int StepUndo(int undo);
    int RestoreUndoState(int index);
    void ResetUndoHistory();
    int GetUndoIndex() const { return m_undoIndex; }
    int GetUndoStateCount() const { return static_cast<int>(m_undoStates.size()); }

    // ---- project text (file form: fileMode 1; undo form: fileMode 0) ----
    void WriteProject(CIniFile& ini, int fileMode, const std::string& suffix, const std::string& projectFolder);
    // storeShadowTexture: the window layer's saves pass whether Shift is down; other saves store none.
    // The template form (a suffix) answers 0 by design; `templateWritten` then tells whether the
    // template's sections reached the file (one locked, atomic update of the whole collection).
    int SaveProject(const std::string& path, const std::string& suffix, bool storeShadowTexture = false,
                    bool* templateWritten = nullptr);
    // Why the last SaveProject failed: the system's answer (an errno value), for the template form also
    // kIniUpdateNotMergeable or TemplateCollectionProblem's answer for the file found under the lock; 0
    // when it saved or failed for another reason (a render that did not stop).
    int GetLastSaveError() const { return m_lastSaveError; }
    int ReadProject(CIniFile& ini, int fileMode, const std::string& suffix, int skipFlags, int loadImages,
                    const std::string& projectFolder);
    // 0 loaded; 1 the render did not stop; 2 missing or not a project; 3, 4, 5 an unusable model type;
    // 6 counts beyond the limits; 7 the texts need more graphics memory than there is. Any failure
    // leaves the document as it was. The loader shows its own box for 1, 2 and 6; the others are the
    // caller's to report.
    int LoadProject(const std::string& path, const std::string& suffix, int skipFlags, int interactive,
                    int loadImages);
    // For a LoadProject that answered 6 on the counts: the count beyond its limit and the limit.
    const std::string& GetLoadRefusal() const { return m_loadRefusal; }

    // ---- render protocol ----
    void RequestRender(int withShadow);
    // Arms the full render that follows every quick preview (200 ms from now, restarted by the next
    // change) when the preview renders by itself and no drag is on. For a caller whose own refresh
    // stopped the render the quick preview scheduled (the pages store the text they show again).
    void ScheduleFullRender();
    int RecomputeShadowTexture();
    void StartRender(int quality, int threaded, RenderProgressCallback callback, int limitArea);
    int StopRender();
    void ComposeRenderBuffer(CDib* target, int blend);
    void DrawBackgroundLayer(RECT* out, int draw);
    // Timer expiry handler (the window layer's timers call it too).
    void OnTimer(int id);
    // Whether a worker thread is held (running or ended but not yet collected).
    bool HasRenderThread() const { return m_thread.joinable(); }
    int GetRenderState() const { return m_renderState.load(); }
    void SetRenderState(int state) { m_renderState.store(state); }
    int GetProgressTotal() const { return m_progressTotal.load(); }
    int GetProgressPos() const { return m_progressPos.load(); }
    // The progress callback of the full renders that timer 66 starts (null: RenderCancelCallback).
    void SetWorkerCallback(RenderProgressCallback callback) { m_timerCallback = callback; }
    // How many full renders have been started (threaded or not).
    int GetFullRenderStarts() const { return m_fullRenderStarts; }
    // Whether the render buffer holds a finished full render of the scene as it is now: a change made
    // without a preview render since (a setter called with interactive 0, an output render) leaves an
    // older picture behind, whose content box is not the scene's.
    bool HoldsFinishedRender() const { return m_fullRender != 0 && !m_bufferStale.load(); }

    // ---- setters of the camera and the view ----
    void SetCameraRotation(int axis, double degrees, int interactive);
    double GetCameraRotation(int axis);
    void SetZoom(float zoom, int interactive);
    float GetZoom() const;
    void SetPerspective(double value, int interactive);
    void SetProjectionMode(int mode, int interactive);
    void SetFocusBlur(float value, int interactive);
    void SetFocusShift(float value, int interactive);
    void RotateSceneYaw(float degrees, int interactive);
    int SetDpi(int dpi, int render);

    // ---- lights ----
    void SetLightEnabled(int light, int on, int interactive);
    void SetLightAngle(int light, int which, float degrees, int interactive);
    void SetLightDistance(int light, float distance, int interactive);
    void SetLightIntensity(int light, float intensity, int interactive);
    void SetLightsFixed(int fixed, int interactive);
    void SetGlobalLight(float level, int interactive);

    // ---- floor shadow and reflection ----
    int SetShadowType(int type, int interactive);
    void SetShadowAngle(int n, float value, int interactive);
    void SetShadowDepthBlur(int n, float value, int interactive);
    void SetShadowIntensity(float value, int interactive);
    void SetShadowOpacity(float value, int interactive);
    void SetShadowBlur(float value, int interactive);
    int SetReflectionEnabled(int on, int interactive);
    void SetReflectionIntensity(float value, int interactive);
    void SetReflectionOpacity(float value, int interactive);
    void SetReflectionBlur(float value, int interactive);

    // ---- objects ----
    void SetObjectPosition(int axis, double value, int object, int interactive);
    double GetObjectPosition(int axis, int object);
    void SetObjectRotation(int axis, double degrees, int object, int interactive);
    double GetObjectRotation(int axis, int object) const;
    void SetObjectScaleX(float value, int object, int interactive);
    void SetObjectScaleY(float value, int object, int interactive);
    void SetObjectScaleZ(float value, int object, int interactive);
    void SetObjectScale(float value, int object, int interactive);
    float GetObjectScaleX(int object) const;
    void SetObjectSizePreset(int preset, int object, int interactive);
    int GetObjectSizePreset(int object) const;
    void SetCustomSizeUnit(int unit, int object, int interactive);
    void SetCustomSizeX(float value, int object, int interactive);
    void SetCustomSizeY(float value, int object, int interactive);
    void SetCustomSizeZ(float value, int object, int interactive);
    void SetCustomSize(float x, float y, float z, int unit, float realSize, int object, int interactive);
    void SetObjectParam(int k, float value, int object, int interactive);
    std::vector<float> GetObjectParams(int object) const;
    void SetObjectModel(int type, int variation, int object, int interactive);
    void SetObjectVariation(int variation, int object, int interactive);
    int GetObjectVariation(int object) const;
    void SetObjectColor(std::uint32_t color, int object, int interactive);
    std::uint32_t GetObjectColor(int object) const;
    void SetObjectText(const std::string& rtf, const std::vector<CTextureSlot*>* textures, int recheck,
                       int object, int interactive);
    void SetTextAlign(int align, int object, int interactive);
    int GetTextAlign(int object) const;
    void SetLineSpacing(float spacing, int object, int interactive);
    float GetLineSpacing(int object) const;
    void SetObjectName(int object, const std::string& name, int interactive);
    // Binds an imported model file to the object; the cache slot, or -1 with `error` (when given) telling
    // why it was not loaded.
    int SetCustomModelFile(const std::string& path, int object, std::string* error = nullptr);
    void StoreRtfText(const std::string& rtf, int object);
    void RefreshObjectPlacement(int object);

    // ---- texture slots ----
    int SetSideImage(int slot, const std::string& spec, int flag, int object, int interactive);
    int ReplaceSlotImageFile(int slot, const std::string& file, int flag, int object, int interactive);
    void SetSlotColor(int slot, std::uint32_t color, int object, int interactive);
    void ClearSlotTexture(int slot, int object, int interactive);
    int SetSlotCrop(int slot, int object, const RECT& crop, int reload, int interactive);
    int ChangeSlotFlags(int slot, int object, int bits, int set, int reload, int interactive);
    void ResetSlotCrop(int slot, int object, int reload, int interactive);
    void SetSlotCropRect(int slot, int object, const RECT& crop, int reload, int interactive);
    int ReloadSlotImage(int slot, int object, int render);
    RECT GetSlotCropRect(int slot, int object) const;
    int GetSlotFlags(int slot, int object) const;
    std::string GetSideImagePath(int slot, int object) const;

    // ---- object list ----
    int AddObject(int type, int makeCurrent, int interactive);
    int DuplicateObject(int object, int makeCurrent, int interactive);
    int DeleteObject(int object, int interactive);
    int MoveCurrentObject(int delta, int interactive);
    C3DObject* GetObject(int object) const;
    int GetObjectIconIndex(int typeOrObject, int variation, int fromObject) const;
    std::string GetObjectDisplayName(int typeOrObject, int variation, int fromObject, int variationOnly) const;
    std::string GetObjectName(int object, int fallback) const;
    std::string GetObjectRtf(int object) const;
    int FindMatchingTextureVariation(int object) const;

    // ---- output ----
    void GetContentBounds(RECT* out, int usePreviewArea, const RECT* area);
    // The content box that a full render of the preview area (StartRender(1, 0, callback, 1)) would
    // give, for a caller that needs nothing else of that render. After a quick preview the render draws
    // its samples only into bands along the edges of the quick preview's content and takes the box from
    // them when they decide it; otherwise it renders in full. The buffer then shows no finished preview.
    // False when the render did not complete.
    bool RenderPreviewContentBounds(RECT* out, RenderProgressCallback callback);
    bool HasCustomOutputArea() const;
    void RenderForOutput(int width, int height, RECT* area, RenderProgressCallback callback);
    // Notes in the load account a scene that shows nothing of its objects (a camera value that cannot
    // draw, or no object with geometry in view; CPellanorView::FindNothingInView): such a render would
    // be a picture of the background alone. True when it did.
    bool NoteNothingInView();
    void SetOutputContentRect(const RECT& rect) { m_outputContentRect = rect; }
    const RECT& GetOutputContentRect() const { return m_outputContentRect; }
    void SetBatchSettings(const std::string& projectFile, const std::vector<std::string>& params,
                          const std::vector<std::vector<std::string>>& textures, int interactive);

    // Image output settings.
    void SetImageFileName(const std::string& value);
    void SetImageFormat(int value);
    void SetImageCenterScene(int value);
    void SetImageCustomSize(int value);
    void SetImageWidth(int value);
    void SetImageHeight(int value);
    void SetImageMarginX1(int value);
    void SetImageMarginY1(int value);
    void SetImageMarginX2(int value);
    void SetImageMarginY2(int value);
    void SetImageMarginProportion(int value);
    void SetImageKeepProportion(int value);
    void SetImageKeepProportionSize(int value);
    void SetImageDpi(int value);
    void SetImageJpegQuality(int value);
    void SetImageWebpQuality(int value);
    void SetImageGifErrorDiffusion(int value);
    // Animation output settings.
    void SetVideoFileName(const std::string& value);
    void SetVideoCenterScene(int value);
    void SetVideoFormat(int value);
    void SetVideoWidth(int value);
    void SetVideoHeight(int value);
    void SetVideoCustomSize(int value);
    void SetVideoFrames(int value);
    void SetVideoFrameRate(float value);
    void SetVideoRotateType(int value);
    void SetVideoRotateDirection(int value);
    void SetVideoSwfQuality(int value);
    void SetVideoWebpQuality(int value);
    void SetVideoMp4Quality(int value);
    void SetVideoGifErrorDiffusion(int value);
    void SetVideoAviCodec(int value);
    void SetVideoAviQuality(int value);
    void SetVideoAviFlip(int value);

    // ---- background ----
    void SetBackgroundColor(std::uint32_t argb, int interactive);
    void SetTransparentBackground(int transparent, int interactive);
    int SetBackgroundImage(const std::string& path, int interactive);
    std::uint32_t GetBackgroundColor() const { return m_scene.GetBackgroundColor(); }
    const std::string& GetBackgroundImagePath() const { return m_backgroundPath; }
    SIZE GetBackgroundImageSize() const;
    int IsBackgroundTransparent() const { return m_transparentBackground ? 1 : 0; }
    int GetTransparentBackground() const { return m_transparentBackground; }
    bool HasBackgroundImage() const { return m_backgroundImage != nullptr; }
    void FitBackgroundImage();
    void GetFittedBackgroundRect(double* left, double* top, double* right, double* bottom) const;
    int GetProportionalHeight(int width, RECT area) const;
    int GetProportionalWidth(int height, RECT area) const;
    void UpdateCheckerPattern();
    const RECT& GetBackgroundPlacement() const { return m_backgroundPlacement; }
    const RECT& GetScaledBackgroundRect() const { return m_scaledBackgroundRect; }
    const CDib& GetFittedBackground() const { return m_fittedBackground; }

    // ---- the scene and the buffer ----
    CPellanorView& GetScene() { return m_scene; }
    const CPellanorView& GetScene() const { return m_scene; }
    // The render buffer; a caller that looks at one rectangle of it only passes that rectangle.
    CDib& GetRenderBuffer() { return GetRenderBuffer(RECT{0, 0, m_bufferSize, m_bufferSize}); }
    CDib& GetRenderBuffer(const RECT& used) {
        PrepareRenderBuffer(used);
        return m_renderBuffer;
    }
    const RECT& GetLastRenderRect() const { return m_lastRenderRect; }
    int GetBufferSize() const { return m_bufferSize; }

    // ---- fields the pages, the output and the batch engine read or write directly ----
    int m_editorSelection = 0;
    int m_texturePage = 0;
    // Image output settings.
    std::string m_imageFileName;
    int m_imageFormat = 0;
    int m_imageCenterScene = 0;
    int m_imageCustomSize = 0;
    int m_imageWidth = 512;
    int m_imageHeight = 512;
    int m_imageMarginX1 = 0;
    int m_imageMarginY1 = 0;
    int m_imageMarginX2 = 0;
    int m_imageMarginY2 = 0;
    int m_imageMarginProportion = 1;
    int m_imageKeepProportion = 0;
    int m_imageKeepProportionSize = 0;
    int m_imageDpi = 72;
    int m_imageJpegQuality = 95;
    int m_imageWebpQuality = 95;
    int m_imageGifErrorDiffusion = 1;
    // Custom-size scale memory ("sact", the remembered scale, two remembered rectangles).
    int m_customScaleMode = 0;
    double m_customScale = -1.0;
    RECT m_customScaleRect1{-1, -1, -1, -1};
    RECT m_customScaleRect2{-1, -1, -1, -1};
    // Animation output settings.
    std::string m_videoFileName;
    int m_videoCenterScene = 1;
    int m_videoFormat = 4;
    int m_videoWidth = 200;
    int m_videoHeight = 200;
    int m_videoCustomSize = 0;
    int m_videoFrames = 40;
    float m_videoFrameRate = 20.0f;
    int m_videoRotateType = 0;
    int m_videoRotateDirection = 1;
    int m_videoSwfQuality = 95;
    int m_videoWebpQuality = 95;
    int m_videoMp4Quality = 4000;
    int m_videoGifErrorDiffusion = 1;
    int m_videoAviCodec = 0;
    int m_videoAviQuality = 0;
    int m_videoAviFlip = 0;
    // Batch settings.
    std::string m_batchProjectFile;
    std::vector<std::string> m_batchParams;
    std::vector<std::vector<std::string>> m_batchTextures;
    std::vector<int> m_batchModels;
    int m_lastSaveError = 0;
    // The model files of the open project that could not be loaded, with the reason: undo, redo and
    // a second object of the same file take the failure as it was instead of reading the file again.
    // Forgotten when a project is opened (also the same one again).
    std::map<std::string, std::string> m_failedModels;
    // The design keys a stand-in keeps for the model that could not be loaded, as they are written for a
    // project in `projectFolder` (its pictures' paths put in that folder's terms when it is not the
    // folder they were read with).
    static std::vector<std::pair<std::string, std::string>> StandInDesign(const C3DObject& object,
                                                                          const std::string& projectFolder);
    // 1 while the render buffer holds a completed full render.
    int m_fullRender = 0;
    int m_autoPreview = 0;
    // Drag mode (kDrag...; 0 none), set through SetDragMode and the mouse handlers.
    int m_dragMode = 0;
    int m_shadowRecomputePostponed = 0;
    int m_dimmed = 0;
    int m_shadowStale = 1;
    RECT m_frameRect{0, 0, 0, 0};
    // Scratch copies used by the setters and the mouse handling.
    CTransform3D m_cameraCopy;
    CTransform3D m_objectTransformCopy;

    // Exposed to the worker functions.
    bool WaitCancel();
    void SetProgress(int total, int position);

private:
    friend int RenderThreadProc(RenderProgressCallback callback);

    // Setter contract, steps 2-4: stop (box on failure, then wait for the worker), modified, title.
    void BeginChange(int interactive);
    // Steps 6-7: render or mark the shadow stale, record undo.
    void EndChange(int interactive, bool affectsShadow);
    // Stops the worker for a change; when it does not stop in time the message is shown and the call
    // waits until the worker has ended, so the scene is never changed under it. A change of the picture
    // marks the render buffer as no longer showing the scene; output settings change no picture.
    void StopForChange(const char* message, bool pictureChanges = true);
    void WaitForWorker();
    void CollectThread();
    int ObjectIndex(int object) const;
    bool CustomSizeInUse(int object) const;
    template <typename T>
    void SetOutputValue(T& member, const T& value);
    void ShowBox(const std::string& text, const std::string& caption, unsigned style);
    RECT BackgroundTargetRect() const;
    // ComposeRenderBuffer into a target that covers the buffer from `origin` on.
    void ComposeInto(CDib* target, POINT origin, int blend);

    // ---- project reading helpers ----
    // Why the last LoadProject refused the file for its counts; empty otherwise.
    std::string m_loadRefusal;
    // LoadProject answers 2 for a missing file or one that is no project, and ReadProject and
    // LoadProject 6 for a text whose counts are out of range (besides 0, 1, 3, 4 and 5); every failed
    // load leaves the document as it was.
    // One object's sections: 0, or 3, 4, 5 when its model type cannot be used.
    int ReadProjectObject(const CProjectText& ini, int fileMode, const std::string& suffix, int loadImages,
                          const std::string& projectFolder, int object, int version, void* legacyState);
    void ReadProjectText(const CProjectText& ini, int fileMode, const std::string& suffix, int object, int version,
                         const std::string& projectFolder);
    void ReadProjectModel(const CProjectText& ini, int fileMode, const std::string& suffix, int loadImages,
                          const std::string& projectFolder, int object, int type, int variation, int version,
                          void* legacyState);
    void ReadProjectScene(const CProjectText& ini, int fileMode, const std::string& suffix, int skipFlags,
                          const std::string& projectFolder, int version, void* legacyState);
    // A real as the project stores it ("%g"), or exactly while a load keeps its snapshot.
    void PutProjectReal(CIniFile& ini, const std::string& section, const std::string& key, double value) const;
    bool m_exactProjectNumbers = false;
    // The project text the document was read from, or last saved as; empty for a new document. A save
    // starts from it, never from whatever the target path holds, so that what the program does not
    // write itself (keys of other versions, sections beyond the count) is the document's own.
    std::string m_projectSource;
    // The number of objects that text was read with (or saved with): its object sections of higher
    // indexes are no object's.
    int m_projectSourceObjects = 0;
    // The object sections of that text, by base name, kept under each object's serial while the
    // document is open: they follow their object when others are deleted, and come back with it on undo.
    std::map<int, std::map<std::string, std::map<std::string, std::string>>> m_keptObjectSections;
    // Takes `text` as the document's own, each object i's sections with object i.
    void KeepProjectSource(const CIniFile& text);
    // The text a save of the archive form starts from: the document's own, each object's kept sections
    // where the object now stands.
    void SeedProjectSave(CIniFile& ini) const;

    int m_bufferSize;
    // The buffer is the GL surface: it must outlive the scene's context, so it is declared first.
    CDib m_renderBuffer;
    // The buffer starts out opaque white. Filling all of it would map and write every page of a
    // 4096 x 4096 image, of which a process uses a frame or two, so it is filled where it is first
    // used: every read or write of the buffer goes through PrepareRenderBuffer with the rectangle it
    // touches, which fills what of the box around that rectangle and the part filled so far
    // (m_whiteRect) is not yet filled. Untouched pages stay unmapped.
    void PrepareRenderBuffer(const RECT& used);
    std::mutex m_whiteMutex;
    RECT m_whiteRect{0, 0, 0, 0};
    CDib m_layer;
    POINT m_layerOrigin{0, 0};
    CPellanorView m_scene;
    RECT m_lastRenderRect{0, 0, 0, 0};
    RECT m_clientRect{0, 0, 0, 0};
    RECT m_lastClientRect{0, 0, 0, 0};
    RECT m_projectPreviewArea{0, 0, 0, 0};
    RECT m_outputContentRect{0, 0, 0, 0};
    int m_modified = 0;
    int m_undoSuspend = 1;
    std::function<void()> m_undoRecorder;
    // Undo history: the state equal to the current document, and the states (complete INI texts).
    int m_undoIndex = -1;
    std::vector<std::vector<char>> m_undoStates;
    // The serials of each state's objects, in their order: an object an undo step brings back has its
    // kept project keys again.
    std::vector<std::vector<int>> m_undoSerials;
    std::vector<std::string> m_arguments;

    // Background.
    int m_transparentBackground = 0;
    std::string m_backgroundPath;
    std::unique_ptr<CDib> m_backgroundImage;
    CDib m_fittedBackground;
    RECT m_backgroundPlacement{0, 0, 0, 0};
    RECT m_scaledBackgroundRect{0, 0, 0, 0};

    // Worker.
    std::thread m_thread;
    std::atomic<int> m_renderState{0};
    // Set by a change of the picture and by an output render, cleared by the next preview render (quick
    // or full) that completes: while set, the buffer's content is no guide to the scene's.
    std::atomic<bool> m_bufferStale{false};
    std::atomic<int> m_progressTotal{0};
    std::atomic<int> m_progressPos{0};
    std::mutex m_workerMutex;
    std::condition_variable m_workerCv;
    bool m_cancelSignalled = false;
    bool m_workerFinished = true;
    // Set while a synchronous render runs in the user-interface thread: a render started from one of
    // its callbacks is refused.
    bool m_inSyncRender = false;
    RenderProgressCallback m_timerCallback = nullptr;
    int m_fullRenderStarts = 0;

    IPreviewHost m_defaultHost;
    CManualScheduler m_defaultScheduler;
    IPreviewHost* m_host = &m_defaultHost;
    IRenderScheduler* m_scheduler = &m_defaultScheduler;

public:
    // ---- mouse and window handling: the preview window forwards its events here ----
    // Drag modes: 0 none; 1 turn the camera (also the sliders of several pages); 2 zoom; 5 move and
    // 6 turn the current object; 1000 shadow sliders; 1001 reflection sliders; 1002 window sizing.
    static constexpr int kDragNone = 0;
    static constexpr int kDragCamera = 1;
    static constexpr int kDragZoom = 2;
    static constexpr int kDragMoveObject = 5;
    static constexpr int kDragTurnObject = 6;
    static constexpr int kDragShadowSlider = 1000;
    static constexpr int kDragReflectionSlider = 1001;
    static constexpr int kDragSizeMove = 1002;
    // Modifier flags of the mouse handlers.
    static constexpr int kMouseShift = 0x4;
    static constexpr int kMouseCtrl = 0x8;
    // The one cursor the preview shows.
    static constexpr int kCursorSizeAll = 1;
    // Beside a frame smaller than the client area.
    static constexpr std::uint32_t kBandColor = 0xFFC0C0C0;

    // Begin (mode not 0) or end (0) of an interactive change: a drag stops the render, draws cheaper
    // previews and suspends undo recording; its end records one state and lets the full render follow.
    void SetDragMode(int mode);
    int GetDragMode() const { return m_dragMode; }
    // Whether the preview's own mouse buttons began the running drag.
    bool IsMouseDragActive() const { return m_mouseDrag; }
    // Outside the frame rectangle (render-buffer coordinates) the preview is shaded.
    void SetFrameRect(int show, int left, int top, int right, int bottom, int redraw);
    // The translucent white veil over the preview while the main window is busy.
    void SetDimmed(int dimmed, int redraw);
    // The cursor the window shows over the preview (kCursorSizeAll).
    int UpdateCursor();

    // Mouse buttons and moves in client pixels; flags hold kMouseShift and kMouseCtrl.
    void OnLButtonDown(int x, int y, int flags);
    void OnLButtonUp(int x, int y, int flags);
    void OnRButtonDown(int x, int y, int flags);
    void OnRButtonUp(int x, int y, int flags);
    void OnMouseMove(int x, int y, int flags);
    // Ends a drag of the mouse buttons that the window can no longer finish (capture or focus lost, a box
    // raised in mid-drag), as a button-up would: recording and full renders never stay suspended.
    void CancelDrag();

    // A new client size; minimised when the main window is.
    void OnSize(int cx, int cy, bool minimised);
    bool IsMinimised() const { return m_minimised; }
    // The main window's size-move: quick previews while it lasts, one full render after it.
    void OnEnterSizeMove();
    void OnExitSizeMove();

    // What the client area shows: the preview area's frame (background, render, the shade outside the
    // frame rectangle, the veil) centred in a clientWidth x clientHeight image, grey bands beside a
    // smaller frame, the frame's middle part where the client is smaller. Opaque. False when empty.
    bool ComposeClientImage(CDib* out, int clientWidth, int clientHeight);
    // The frame alone, at the preview area's size.
    bool ComposePreviewFrame(CDib* frame);

private:
    void BeginMouseDrag(int mode, int x, int y);
    void EndMouseDrag();
    void DragCamera(int dx, int dy);
    void DragZoom(int dy);
    void DragMoveObject(int dx, int dy);
    void DragTurnObject(int dx, int dy);
    void RedrawNow() { m_host->Repaint(true); }

    POINT m_lastMouse{0, 0};
    bool m_mouseDrag = false;
    bool m_minimised = false;
    bool m_sizeChangedDuringMove = false;
};

// Process-wide tick count of the taskbar progress rule (0 = none).
extern std::atomic<std::uint64_t> g_RenderProgressTick;

// Whether the file is there but this user may not read it (a project refused for "Permission denied"
// rather than taken for damaged).
bool IsReadDenied(const std::string& path);
