/*
 * Saves the view as one still image. CImageSaveJob::LoadFromView copies the view's settings, finds
 * the content box and derives the output size; RenderAndSaveImage then copies that box plus
 * margins into a new CDib and passes it to WriteStillImage. A custom size is rendered anew during
 * the save, but any other size starts no render there, so the buffer must already hold the
 * finished picture. Renders report through PumpImageRenderProgress, which finds the log and its
 * cancel flag in the global g_ProcessDialog, set for each render by a CProcessLogScope.
 */
#include "output/image_save.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/static_gl_view.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "imaging/dib.h"
#include "output/format_tables.h"
#include "output/process_log.h"
#include "output/save_dialog_logic.h"
#include "platform/atomic_file.h"
#include "platform/message_sink.h"

// The project reader takes the format ids of these tables and no other.
static_assert([] {
    // A new table row needs the matching count in CStaticGLView raised as well, or the build stops
    // here.
    for (std::size_t row = 0; row < ImageFormatList.size(); ++row)
        if (ImageFormatList[row].formatId < 0 ||
            ImageFormatList[row].formatId >= CStaticGLView::kImageFormatCount)
            return false;
    for (std::size_t row = 0; row < AnimationFormatList.size(); ++row)
        if (AnimationFormatList[row].formatId < 0 ||
            AnimationFormatList[row].formatId >= CStaticGLView::kAnimationFormatCount)
            return false;
    return ImageFormatList.size() == CStaticGLView::kImageFormatCount &&
           AnimationFormatList.size() == CStaticGLView::kAnimationFormatCount;
}());

namespace {

// A project path equal to this name counts as no path, so LoadFromView derives no file name from
// it.
constexpr const char* kNeverSavedProject = "newproject.lvp";

// g_ProcessDialog for the length of a scope.
class CProcessLogScope {
public:
    // The old pointer is saved in the initialiser, before the body overwrites the global.
    // Restoring it in the destructor covers early returns and lets scopes nest.
    explicit CProcessLogScope(CProcessLog* log) : m_saved(g_ProcessDialog) { g_ProcessDialog = log; }
    ~CProcessLogScope() { g_ProcessDialog = m_saved; }

private:
    CProcessLog* m_saved;
};

}  // namespace

// Widens the box sideways until both side gaps match; it never cuts content. In a buffer 1000
// wide, left 100 and right 800 leave a gap of 200, so right becomes 900; with left 300 instead,
// left becomes 200. A difference of one pixel is left alone. Top and bottom stay as they are.
RECT MakeSymmetric(RECT r, int bufferSize) {
    const int gap = bufferSize - r.right;
    if (std::abs(r.left - gap) < 2) return r;
    if (r.left < gap)
        r.right = bufferSize - r.left;
    else
        r.left = gap;
    return r;
}

// Returns 1 once the current log is cancelled and 0 otherwise. The log may be null, in which case
// there is nothing to cancel.
int PumpImageRenderProgress(int step, int base) {
    if (g_ProcessDialog && g_ProcessDialog->cancelled.load() == 1) {
        ReportRenderProgress(-2, 0, 1);
        return 1;
    }
    if (ReportRenderProgress(step, base, 1) == 0) return 0;
    // Keeps a progress window's Cancel alive; headless nothing is installed and nothing happens.
    PumpWindowMessages(2);
    return 0;
}

// Returns at once when a finished render is held, so calling it again costs nothing. A null
// `progress` is allowed and hides any outer log for the duration.
void RenderPreviewForBatch(CStaticGLView& view, CProcessLog* progress) {
    if (view.HoldsFinishedRender()) return;
    CProcessLogScope scope(progress);
    view.StartRender(1, 0, PumpImageRenderProgress, 1);
}

// A custom size is rendered again at save time, and without a visible preview nobody sees the
// first picture, so its bounds are enough.
bool SaveNeedsOnlyContentBox(CStaticGLView& view) {
    return view.m_imageCustomSize != 0 && view.GetHost().IsBatchMode() && !view.GetHost().IsPreviewShown();
}

RECT CImageSaveJob::SourceRect(int bufferSize) const { return clip ? content : MakeSymmetric(content, bufferSize); }

// A custom size already includes the margins, whereas otherwise they are added to the content: 400
// wide with margins of 10 and 20 gives 430. The proportion rule runs last and works on the result.
void CImageSaveJob::ApplySizeRules(CStaticGLView& view) {
    const RECT src = SourceRect(view.GetBufferSize());
    if (custom) {
        width = view.m_imageWidth;
        height = view.m_imageHeight;
    } else {
        width = src.Width() + marginX1 + marginX2;
        height = src.Height() + marginY1 + marginY2;
    }
    // Both lambdas hold references to the local src and to view, so they are valid only during
    // this call.
    ApplyKeepProportion(
        *this, src, [&](int w) { return view.GetProportionalHeight(w, src); },
        [&](int h) { return view.GetProportionalWidth(h, src); });
}

void CImageSaveJob::LoadFromView(CStaticGLView& view, const std::string& projectPath, CProcessLog* progress) {
    custom = view.m_imageCustomSize;
    contentMeasured = true;
    // The content box comes from the cheapest source that will do: a user-defined area, a
    // bounds-only pass, or a full preview render. A save without custom size always takes the last
    // branch, since it needs the pixels too.
    if (custom && view.HasCustomOutputArea()) {
        content = view.GetOutputContentRect();
    } else if (!view.HoldsFinishedRender() && SaveNeedsOnlyContentBox(view)) {
        CProcessLogScope scope(progress);
        contentMeasured = view.RenderPreviewContentBounds(&content, PumpImageRenderProgress);
    } else {
        if (!view.HoldsFinishedRender()) {
            CProcessLogScope scope(progress);
            view.StartRender(1, 0, PumpImageRenderProgress, 1);
            // An unfinished render clears contentMeasured, but the bounds are still read, so
            // callers must check the flag before relying on the box.
            contentMeasured = view.GetRenderState() == CStaticGLView::kDone;
        }
        view.GetContentBounds(&content, 1, nullptr);
    }
    fileName = view.m_imageFileName;
    marginX1 = view.m_imageMarginX1;
    marginY1 = view.m_imageMarginY1;
    marginX2 = view.m_imageMarginX2;
    marginY2 = view.m_imageMarginY2;
    keepProportion = view.m_imageKeepProportion;
    drivingDimension = view.m_imageKeepProportionSize;
    clip = view.m_imageCenterScene ? 0 : 1;
    dpi = view.m_imageDpi;
    formatRow = ImageFormatRowFromId(view.m_imageFormat);
    // A name already set is kept. Otherwise project "scene.lvp" with the PNG row proposes
    // "scene.png"; formatRow must be set first, and is a valid index because unknown ids give row
    // 0.
    if (fileName.empty() && !projectPath.empty() && projectPath != kNeverSavedProject) {
        fileName = CPathParts(projectPath).GetPathWithoutExtension() +
                   std::string(ImageFormatList[static_cast<size_t>(formatRow)].extension);
    }
    // Must stay last: it reads the content, margins, clip and proportion fields filled in above.
    ApplySizeRules(view);
}

// Takes the format id, not the table row. `transparent` matters only to PNG and BMP, where it
// selects 32 instead of 24 bits; GIF and WebP are not given the dpi.
bool WriteStillImage(CDib& image, int formatId, const std::string& path, bool transparent, int dpi,
                     const CStaticGLView& view) {
    if (path.empty()) return false;
    switch (formatId) {
        case 0:
            return image.SavePng(path, transparent ? 32 : 24, dpi);
        case 1:
            return image.SaveJpeg(path, true, view.m_imageJpegQuality, dpi);
        case 2:
            return image.SaveGif(path, view.m_imageGifErrorDiffusion != 0);
        case 3:
            return image.SaveBmp(path, transparent ? 32 : 24, false, dpi);
        case 4:
            return image.SaveWebP(path, view.m_imageWebpQuality);
        default:
            // A format without a writer writes nothing, so it must not be reported as saved.
            return false;
    }
}

// Every return goes through `finish`, and outputRect is non-empty only when the file was written.
int RenderAndSaveImage(CStaticGLView& view, CImageSaveJob& job, CProcessLog* progress) {
    view.SuspendUndo(1, 0);
    const int bufferSize = view.GetBufferSize();
    const int x1 = job.marginX1, y1 = job.marginY1, x2 = job.marginX2, y2 = job.marginY2;
    RECT src = job.SourceRect(bufferSize);
    // The job's size includes the margins, so they come off to give the area to render, which is
    // then capped per side.
    int innerW = std::min(job.width - x1 - x2, kMaxOutputSide);
    int innerH = std::min(job.height - y1 - y2, kMaxOutputSide);
    int result = kImageSaveWritten;
    const bool transparent = view.IsBackgroundTransparent() != 0;
    const std::uint32_t background = view.GetBackgroundColor();
    // An invalid row becomes -1, which WriteStillImage refuses.
    const int formatId = (job.formatRow >= 0 && job.formatRow < static_cast<int>(ImageFormatList.size()))
                             ? ImageFormatList[static_cast<size_t>(job.formatRow)].formatId
                             : -1;

    // Ends the undo suspension begun at the top, so a new exit must use it too. It also writes the
    // size back, so the caller sees any capping of the inner area.
    auto finish = [&](int code) {
        job.width = innerW + x1 + x2;
        job.height = innerH + y1 + y2;
        view.SuspendUndo(0, 0);
        view.GetHost().UpdateWindowTitle(-1);
        return code;
    };

    // A scene that shows nothing of its objects would be written as a picture of the background alone.
    if (view.NoteNothingInView()) {
        job.outputRect = RECT{0, 0, 0, 0};
        return finish(kImageSaveFailed);
    }
    if (job.custom) {
        // Margins that leave no inner area cannot be rendered: nothing is written.
        if (innerW < 1 || innerH < 1) {
            job.outputRect = RECT{0, 0, 0, 0};
            return finish(kImageSaveFailed);
        }
        // Without a caller's log a local one is used, so the code below can test `cancelled`
        // without a null check. It is declared before the scope and thus outlives it.
        CProcessLog ownLog;
        CProcessLog* log = progress ? progress : &ownLog;
        CProcessLogScope scope(log);
        log->AppendBlock(g_Language.Translate("Messages", "rendercustomsizeimage", "Rendering custom size image...") +
                         " (" + std::to_string(innerW + x1 + x2) + " x " + std::to_string(innerH + y1 + y2) + ")");
        view.RenderForOutput(innerW, innerH, &src, PumpImageRenderProgress);
        // Tested before the render state, because a cancelled render may also be unfinished and
        // would otherwise be reported as failed.
        if (log->cancelled.load()) {
            job.outputRect = RECT{0, 0, 0, 0};
            return finish(kImageSaveCancelled);
        }
        if (view.GetRenderState() != CStaticGLView::kDone) {
            // The render did not complete (stopped or refused): the buffer holds no usable picture.
            job.outputRect = RECT{0, 0, 0, 0};
            return finish(kImageSaveFailed);
        }
        RECT content;
        // The box is measured again because the new render has a different scale from the one the
        // job was loaded with.
        view.GetContentBounds(&content, 0, &src);
        if (!job.clip) content = MakeSymmetric(content, bufferSize);
        RECT r = content;
        // Centres the content in the inner area, with an odd pixel going right or down: dw = 5
        // moves left by 2 and right by 3. Floor keeps the sum exact for negative values too: dw =
        // -3 moves left in by 2 and right in by 1.
        const int dw = innerW - r.Width();
        const int fw = static_cast<int>(std::floor(dw / 2.0));
        r.left -= fw;
        r.right += dw - fw;
        const int dh = innerH - r.Height();
        const int fh = static_cast<int>(std::floor(dh / 2.0));
        r.top -= fh;
        r.bottom += dh - fh;
        // Stale pixels of earlier renders inside the saved area but outside the content are cleared.
        const std::uint32_t fill = transparent ? 0u : background;
        CDib& buffer = view.GetRenderBuffer(r);
        const RECT& c = content;
        if (r.left < c.left) buffer.FillRect(r.left, r.top, c.left - 1, r.bottom, fill);
        if (r.top < c.top) buffer.FillRect(c.left, r.top, c.right, c.top - 1, fill);
        if (r.right > c.right) buffer.FillRect(c.right, r.top, r.right, r.bottom, fill);
        if (r.bottom > c.bottom) buffer.FillRect(c.left, c.bottom, c.right, r.bottom, fill);
        // From here on both size modes share one path, copying src plus margins.
        src = r;
    }

    const int w = std::max(src.Width(), 0), h = std::max(src.Height(), 0);
    // At least one pixel each way, so that empty content or large negative margins still give a
    // valid size.
    const int outW = std::max(w + x1 + x2, 1), outH = std::max(h + y1 + y2, 1);
    auto image = std::make_unique<CDib>();
    if (!image->Create(outW, outH, true)) {
        job.outputRect = RECT{0, 0, 0, 0};
        return finish(kImageSaveFailed);
    }
    // Pixels the copy below does not reach keep this 0.
    image->FillRectCopy(0, 0, outW - 1, outH - 1, 0);
    const CDib& buffer = view.GetRenderBuffer(src);
    for (int y = 0; y < h; ++y) {
        const int sy = src.top + y, dy = y1 + y;
        // Source and target are both checked, since centring can push the box past the buffer. A
        // negative margin crops: with x1 = -10 the first ten columns have no target and are
        // skipped.
        if (sy < 0 || sy >= buffer.GetHeight() || dy < 0 || dy >= outH) continue;
        for (int x = 0; x < w; ++x) {
            const int sx = src.left + x, dx = x1 + x;
            if (sx < 0 || sx >= buffer.GetWidth() || dx < 0 || dx >= outW) continue;
            image->GetRow(dy)[dx] = buffer.GetPixel(sx, sy);
        }
    }

    // Of the transparent pictures, only JPEG and GIF are flattened onto the background here, each
    // with its own mode; other formats keep their alpha.
    if (transparent) {
        if (formatId == 1) image->FlattenOnto(background, 0, false);
        if (formatId == 2) image->FlattenOnto(background, 1, false);
    } else {
        // The accumulation buffer returns opaque alpha as 254: an opaque picture is opaque.
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) image->GetRow(y)[x] |= 0xFF000000u;
        // Margins are painted only for opaque pictures; in a transparent one they keep the 0 from
        // above. The upper and lower strips leave out the side margins, which are already filled.
        if (x1 >= 1) image->FillRectCopy(0, 0, x1 - 1, outH, background);
        if (x2 >= 1) image->FillRectCopy(outW - x2, 0, outW - 1, outH, background);
        if (y1 >= 1) image->FillRectCopy(x1, 0, outW - x2 - 1, y1 - 1, background);
        if (y2 >= 1) image->FillRectCopy(x1, outH - y2, outW - x2 - 1, outH - 1, background);
    }

    // Back to the preview after the output render; a headless batch shows no preview.
    if (job.custom && !(view.GetHost().IsBatchMode() && !view.GetHost().IsPreviewShown())) view.RequestRender(0);

    // A negative count turns this check off. Otherwise any change in the error count since the
    // caller noted it stops the save before a file is written.
    if (job.internalErrorsBefore >= 0 &&
        static_cast<long long>(InternalErrorCount()) != job.internalErrorsBefore) {
        job.outputRect = RECT{0, 0, 0, 0};
        return finish(kImageSaveFailed);
    }
    // Cleared first, so that the error read after a failed write cannot be left over from an
    // earlier save.
    ClearLastSaveError();
    const bool written = WriteStillImage(*image, formatId, job.fileName, transparent, job.dpi, view);
    job.writeError = written ? 0 : LastSaveError();
    result = written ? kImageSaveWritten : kImageSaveFailed;
    job.outputRect = written ? RECT{0, 0, outW, outH} : RECT{0, 0, 0, 0};
    return finish(result);
}
