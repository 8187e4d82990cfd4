// The animation export engine: turns the scene of a preview control step by step about the vertical axis,
// measures every frame, renders and crops it, and hands it to the writer of the chosen format. It writes
// beside the target and replaces the target only after a complete write; the scene is always put back.
#pragma once

#include <functional>
#include <string>

class CStaticGLView;

// What the Save Animation dialog (or a batch run) hands to the engine.
struct CAnimationExportSettings {
    int rotateType = 0;       // 0: the whole scene turns (camera, lights, shadow); 1: only the camera turns
    int rotateDirection = 1;  // 0: clockwise (negative step), 1: counterclockwise (positive step)
    int centerScene = 1;      // 1: box symmetric about the buffer's centre (as previewed); 0: tight box
    int customSize = 0;       // 1: the output size comes from width / height
    int widthGiven = 0;       // custom size: which dimension the user fixed (the other one follows)
    int heightGiven = 0;
    int width = 200;  // custom output size; with customSize the engine writes the final (padded) size back
    int height = 200;
    int frames = 40;
    float frameRate = 20.0f;
    int formatRow = 3;  // row of AnimationFormatList (not the format id)
    std::string fileName;
    int openWhenDone = 0;    // open the result in the associated program (never in batch mode)
    std::string ffmpegPath;  // the profile's "FFmpeg path" of "Save animation" ("" = search)
};

// The animation settings stored with the project in the preview control (m_video*), with the format id
// turned into its row. widthGiven / heightGiven are not stored: both are set with the custom size.
CAnimationExportSettings AnimationSettingsFromView(const CStaticGLView& view);

// The progress and log window of an export. The default keeps the log in memory and is never
// cancelled; the window layer and tests derive from it.
class CAnimationExportProgress {
public:
    virtual ~CAnimationExportProgress() = default;
    virtual std::string GetLogText() { return m_log; }
    virtual void SetLogText(const std::string& text) { m_log = text; }
    // Asked before every frame of the measuring pass and of the render pass.
    virtual bool IsCancelled() { return false; }
    // Dispatches at most `maxMessages` pending window messages (keeps Cancel alive); headless: nothing.
    virtual void PumpMessages(int maxMessages) { (void)maxMessages; }
    // Called after frame `frame` (from 0) of the render pass went to the writer.
    virtual void FrameWritten(int frame, int frames) { (void)frame, (void)frames; }

protected:
    std::string m_log;
};

enum class EAnimationExportResult {
    kDone = 0,       // the target holds the new animation
    kCancelled = 1,  // cancelled between frames; the old target is untouched
    kFailed = 2,     // a writer failed (its message was shown); the old target is untouched
    kRefused = 3,    // settings refused (message shown); nothing written
};

// Runs one export on `view` with `settings` (with a custom size, width / height receive the final output
// size). `progress` may be null (an in-memory log, never cancelled). Runs on the user-interface thread;
// a running render worker is stopped first. The camera, lights, shadow, transparent background, undo
// recording, the modified flag and the output settings are the same afterwards; no undo state is recorded.
// Refused up front: a frame rate below 1 or not finite, fewer than 1 frame, more frames than the format's
// limit, an empty file name, a given size not positive or larger than the render buffer; after measuring:
// a size that follows from the content's proportions or the padding and leaves those bounds.
EAnimationExportResult ExportAnimation(CStaticGLView& view, CAnimationExportSettings& settings,
                                       CAnimationExportProgress* progress = nullptr);

// The export's progress step: feeds the main window's progress bar and taskbar (with the percentage in
// the title) and pumps at most two messages through `progress`. Step -1 starts (base = range end),
// -2 ends. Always returns 0.
int PumpExportProgress(int step, int base, CAnimationExportProgress* progress);

// The render callback of the export's renders: never cancels a render (Cancel is honoured between frames).
int PumpRenderMessages(int step, int base);

// Box arithmetic of the engine, exposed for tests.
// Makes `left`/`right` symmetric about column bufferSize / 2 (the "scene keeps its place" rule).
void MakeBoxSymmetric(int& left, int& right, int bufferSize);
// Pads [lo, hi) to a multiple of `divisor` (0 = none): the odd pixel goes to the high side.
void PadToDivisor(int& lo, int& hi, int divisor);
// Grows or shrinks a rendered box to exactly `width` x `height` around its centre.
void FitBoxToSize(int& left, int& top, int& right, int& bottom, int width, int height);
