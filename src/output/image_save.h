// Still-image render and save: the core service behind the Save Image dialog and the batch run. It
// cuts the scene out of the preview's render buffer (or renders it anew at a custom size), adds the
// margins, flattens a transparent background where the format needs it and writes the file through
// the format's writer (temporary file beside the target, renamed over it when complete).
#pragma once

#include <string>

#include "platform/win_types.h"

class CDib;
class CProcessLog;
class CStaticGLView;

inline constexpr int kMaxOutputSide = 4000;

// The working values of one save: what the Save Image dialog edits and RenderAndSaveImage reads.
struct CImageSaveJob {
    RECT content{0, 0, 0, 0};  // bounds of the rendered scene in the render buffer
    int clip = 0;              // 1: the tight content box; 0: made symmetric about the centre column
    int custom = 0;            // custom size on
    int keepProportion = 1;
    int drivingDimension = 0;  // 0: the width drives the height, 1: the height drives the width
    int width = 0;             // whole image, margins included
    int height = 0;
    int marginX1 = 0, marginY1 = 0, marginX2 = 0, marginY2 = 0;
    int dpi = 0;
    int formatRow = 0;  // row of ImageFormatList
    std::string fileName;
    // (0, 0, W, H) after a successful write, empty after a failed one.
    RECT outputRect{0, 0, 0, 0};
    // What the system answered to the failed write (an errno value); 0 after a success or when the
    // failure was no system call's (an encoder's, a render's).
    int writeError = 0;
    // False when LoadFromView had to render the preview to measure the content and that render did not
    // complete (cancelled or refused): the content is no measure then.
    bool contentMeasured = true;
    // When 0 or more: the count of internal errors (InternalErrorCount) before the work on this picture
    // began. A render that raised one since drew something other than the project, and is not written.
    long long internalErrorsBefore = -1;

    // What the dialog's initialisation does: takes the remembered output area or measures the content
    // of the preview (rendering it fully first unless it holds a finished render), loads the working
    // values from the preview control's image output settings, proposes a file name from projectPath
    // (unless it is "newproject.lvp") when none is stored, and computes width and height.
    void LoadFromView(CStaticGLView& view, const std::string& projectPath, CProcessLog* progress);
    // The source rectangle: the content, made symmetric unless clip is set.
    RECT SourceRect(int bufferSize) const;
    // Width and height from the custom flag, keep proportion and the source rectangle (the dialog's size
    // logic): inner sizes capped at kMaxOutputSide, margins added back.
    void ApplySizeRules(CStaticGLView& view);
};

// Results of RenderAndSaveImage.
inline constexpr int kImageSaveWritten = 1;
inline constexpr int kImageSaveFailed = 0;
inline constexpr int kImageSaveCancelled = -1;

// Renders (custom size) or cuts out the image, adds margins and background, and writes
// job.fileName in the format of job.formatRow. 1 written, 0 failed (writer failure, a format without a
// writer, no file name, an internal error since job.internalErrorsBefore), -1 cancelled during the custom
// render (nothing written). A given progress log receives the "Rendering custom size image..." line and its
// cancelled flag is honoured; none given: a private one is used. Undo recording is suspended throughout and
// no undo state is recorded.
int RenderAndSaveImage(CStaticGLView& view, CImageSaveJob& job, CProcessLog* progress);

// The progress callback of image renders: 1 (cancel) when g_ProcessDialog's cancelled flag is set.
int PumpImageRenderProgress(int step, int base);

// Brings the preview to a finished full render (nothing when it already holds one).
void RenderPreviewForBatch(CStaticGLView& view, CProcessLog* progress);

// Whether a save renders its own picture and takes no more from the preview than the content box, with
// nobody looking at the preview: a custom size in a batch without a preview window. LoadFromView then
// measures the content without finishing the preview.
bool SaveNeedsOnlyContentBox(CStaticGLView& view);

// A rectangle made symmetric about the render buffer's centre column: with gap = size - right, when
// left < gap the right edge becomes size - left, else the left edge becomes gap; unchanged when left
// and gap differ by less than 2.
RECT MakeSymmetric(RECT r, int bufferSize);

// Writes an image with the writer of a still-image format id (0 PNG, 1 JPEG, 2 GIF, 3 BMP, 4 WebP),
// taking the qualities from the preview control. False for an unknown id or a failed write.
bool WriteStillImage(CDib& image, int formatId, const std::string& path, bool transparent, int dpi,
                     const CStaticGLView& view);
