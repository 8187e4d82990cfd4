#include "output/animation_export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "document/static_gl_view.h"
#include "engine/transform_3d.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "output/animation_frames.h"
#include "output/format_tables.h"
#include "platform/atomic_file.h"
#include "platform/message_sink.h"
#include "platform/process.h"

namespace {

// The export whose messages the render callback pumps (renders take a plain function pointer).
CAnimationExportProgress* g_ExportProgress = nullptr;

std::string Text(const char* key, const char* defaultText) {
    return g_Language.Translate("Messages", key, defaultText);
}

void Error(const std::string& text) { ShowMessage(text, MB_OK | MB_ICONERROR); }

// The scene values an export turns and puts back.
struct CSavedScene {
    float light0 = 0.0f;
    float light1 = 0.0f;
    float shadowDirection = 0.0f;
    CTransform3D camera;
    RECT scissor{0, 0, 0, 0};
};

CSavedScene SaveScene(CStaticGLView& view) {
    CPellanorView& scene = view.GetScene();
    CSavedScene s;
    s.light0 = scene.GetLightParam(0, 0);
    s.light1 = scene.GetLightParam(1, 0);
    s.shadowDirection = scene.GetShadowAngle(0);
    s.camera = scene.GetCameraTransform();
    s.scissor = scene.GetScissorRect();
    return s;
}

void RestoreScene(CStaticGLView& view, const CSavedScene& s, bool shadowTurned) {
    CPellanorView& scene = view.GetScene();
    scene.SetLightAngle(0, 0, s.light0);
    scene.SetLightAngle(1, 0, s.light1);
    scene.SetShadowAngle(0, s.shadowDirection);
    scene.SetCameraTransform(&s.camera);
    view.m_cameraCopy.Assign(s.camera);
    scene.SetScissorRect(s.scissor.left, s.scissor.top, s.scissor.right, s.scissor.bottom);
    // The floor shadow depends on the lights and the shadow direction, not on the camera: when only the
    // camera turned, the finished shadow texture is still right and is kept (rebuilding it would make
    // the next full render compute it again).
    if (!scene.GetShadowTextureComplete() || shadowTurned) view.RecomputeShadowTexture();
}

void TurnOneStep(CStaticGLView& view, int rotateType, float stepAngle) {
    if (rotateType == 1) {
        view.SetCameraRotation(1, view.GetCameraRotation(1) + stepAngle, 0);
    } else {
        view.RotateSceneYaw(stepAngle, 0);
        view.RecomputeShadowTexture();
    }
}

// Copies `box` of the render buffer into `frame` (width x height of the box); pixels outside the buffer
// take `outside`.
void CropFrame(const CDib& buffer, const RECT& box, CDib& frame, std::uint32_t outside) {
    const int w = frame.GetWidth(), h = frame.GetHeight();
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = frame.GetRow(y);
        const int sy = box.top + y;
        for (int x = 0; x < w; ++x) {
            const int sx = box.left + x;
            const bool inside = sy >= 0 && sy < buffer.GetHeight() && sx >= 0 && sx < buffer.GetWidth();
            row[x] = inside ? buffer.GetPixel(sx, sy) : outside;
        }
    }
}

// Moves [lo, hi) back inside [0, limit) without changing its length (which must fit).
void ShiftInside(int& lo, int& hi, int limit) {
    if (lo < 0) hi -= lo, lo = 0;
    if (hi > limit) lo -= hi - limit, hi = limit;
}

}  // namespace

CAnimationExportSettings AnimationSettingsFromView(const CStaticGLView& view) {
    CAnimationExportSettings s;
    s.rotateType = view.m_videoRotateType;
    s.rotateDirection = view.m_videoRotateDirection;
    s.centerScene = view.m_videoCenterScene;
    s.customSize = view.m_videoCustomSize;
    s.widthGiven = view.m_videoCustomSize;
    s.heightGiven = view.m_videoCustomSize;
    s.width = view.m_videoWidth;
    s.height = view.m_videoHeight;
    s.frames = view.m_videoFrames;
    s.frameRate = view.m_videoFrameRate;
    s.formatRow = AnimationFormatRowFromId(view.m_videoFormat);
    s.fileName = view.m_videoFileName;
    return s;
}

int PumpRenderMessages(int step, int base) {
    (void)step, (void)base;
    if (g_ExportProgress) g_ExportProgress->PumpMessages(2);
    return 0;
}

int PumpExportProgress(int step, int base, CAnimationExportProgress* progress) {
    if (ReportRenderProgress(step, base, 1) == 0) return 0;
    if (progress) progress->PumpMessages(2);
    return 0;
}

void MakeBoxSymmetric(int& left, int& right, int bufferSize) {
    if (left < bufferSize - right)
        right = bufferSize - left;
    else
        left = bufferSize - right;
}

void PadToDivisor(int& lo, int& hi, int divisor) {
    if (divisor <= 0) return;
    const int remainder = (hi - lo) % divisor;
    if (remainder == 0) return;
    const int pad = divisor - remainder;
    lo -= pad / 2;
    hi += (pad + 1) / 2;
}

void FitBoxToSize(int& left, int& top, int& right, int& bottom, int width, int height) {
    // A growing box gains its odd pixel on the right and on the top, a shrinking one loses it on the left
    // and on the bottom (divisions truncate toward zero).
    const int dw = width - (right - left);
    if (dw > 0) {
        left -= dw / 2;
        right += (dw + 1) / 2;
    } else if (dw < 0) {
        left -= (dw - 1) / 2;
        right += dw / 2;
    }
    const int dh = height - (bottom - top);
    if (dh > 0) {
        top -= (dh + 1) / 2;
        bottom += dh / 2;
    } else if (dh < 0) {
        top -= dh / 2;
        bottom += (dh - 1) / 2;
    }
}

EAnimationExportResult ExportAnimation(CStaticGLView& view, CAnimationExportSettings& settings,
                                       CAnimationExportProgress* progressIn) {
    const int bufferSize = view.GetBufferSize();
    const int frames = settings.frames;
    const bool rowValid = settings.formatRow >= 0 && settings.formatRow < static_cast<int>(AnimationFormatList.size());

    // ---- refusals: nothing is rendered or written ----
    std::string refusal;
    if (!rowValid)
        refusal = "Unknown animation format.";
    else if (!std::isfinite(settings.frameRate) || settings.frameRate < 1.0f)
        refusal = "The frame rate must be at least 1 frame per second.";
    else if (frames < 1)
        refusal = "The animation needs at least one frame.";
    else if (AnimationFormatList[static_cast<size_t>(settings.formatRow)].frameLimit > 0 &&
             frames > AnimationFormatList[static_cast<size_t>(settings.formatRow)].frameLimit)
        refusal = "Too many frames for this animation format (at most " +
                  std::to_string(AnimationFormatList[static_cast<size_t>(settings.formatRow)].frameLimit) + ").";
    else if (settings.fileName.empty())
        refusal = "No file name given.";
    else if (settings.customSize &&
             ((settings.widthGiven && (settings.width < 1 || settings.width > bufferSize)) ||
              ((!settings.widthGiven || settings.heightGiven) && (settings.height < 1 || settings.height > bufferSize))))
        refusal = "The animation size must be between 1 and " + std::to_string(bufferSize) + " pixels.";
    // A scene that shows nothing of its objects would give frames of the background alone.
    if (refusal.empty()) {
        const CSceneViewProblem unseen = view.GetScene().FindNothingInView();
        if (!unseen.Empty()) refusal = unseen.m_subject + ": " + unseen.m_reason;
    }
    if (!refusal.empty()) {
        Error(refusal);
        return EAnimationExportResult::kRefused;
    }
    const CAnimationFormatInfo& format = AnimationFormatList[static_cast<size_t>(settings.formatRow)];
    IPreviewHost& host = view.GetHost();

    // 1-2: undo recording off; the progress log continues an existing one after a blank line.
    view.SuspendUndo(1, 0);
    const int savedModified = view.IsModified();
    CAnimationExportProgress ownProgress;
    CAnimationExportProgress* progress = progressIn ? progressIn : &ownProgress;
    CAnimationExportProgress* const outerProgress = g_ExportProgress;
    g_ExportProgress = progress;
    std::string log = progress->GetLogText();
    if (!log.empty()) log += "\r\n\r\n";

    // 3: the temporary file beside the target (beside the file a link names, where it is replaced). A
    // target the user may not replace is refused now rather than after the whole render.
    std::string target;
    int targetError = 0;
    if (!ResolveSaveTarget(settings.fileName, target, &targetError) ||
        (targetError = CheckReplaceable(target)) != 0) {
        Error("Can't save " + settings.fileName + "!\n\n" + SaveErrorText(targetError));
        g_ExportProgress = outerProgress;
        view.SuspendUndo(0, 0);
        return EAnimationExportResult::kFailed;
    }
    // A hidden name, locked while the export runs: one that a killed export left is removed by the next
    // export (or save) of the same target.
    auto temp = std::make_unique<CSaveTemporary>();
    if (!temp->Create(target)) {
        const int tempError = temp->GetError() != 0 ? temp->GetError() : EIO;
        Error(std::string("Can't create temporary file!\n\n") + SaveErrorText(tempError));
        g_ExportProgress = outerProgress;
        view.SuspendUndo(0, 0);
        return EAnimationExportResult::kFailed;
    }
    const std::string tempPath = temp->GetPath();

    // 4-6: save the scene, start the progress, measure on an opaque background.
    const CSavedScene saved = SaveScene(view);
    const float stepAngle = static_cast<float>(2 * settings.rotateDirection - 1) * (360.0f / static_cast<float>(frames));
    log += Text("calcmaximagesize", "Calculating maximum image size...");
    progress->SetLogText(log);
    // The measuring pass and the render pass are two phases of the bar, each running over the frames:
    // the measuring renders are quick ones, and a bar shared with the slow render pass stood at half
    // way after its first frame.
    PumpExportProgress(-1, frames, progress);
    const int savedTransparent = view.GetTransparentBackground();
    view.SetTransparentBackground(0, 0);
    const bool batch = host.IsBatchMode();

    bool cancelled = false;
    bool failed = false;
    bool refused = false;
    bool renderPassReached = false;
    std::unique_ptr<CAnimationFrameWriter> writer;

    // 7: the measuring pass.
    RECT unionBox{bufferSize, bufferSize, 0, 0};
    for (int i = 0; i < frames; ++i) {
        if (progress->IsCancelled()) {
            cancelled = true;
            break;
        }
        PumpExportProgress(i, 0, progress);
        view.StartRender(0, 0, PumpRenderMessages, 1);
        RECT box;
        view.GetContentBounds(&box, 1, nullptr);
        // Centre scene keeps the scene where the preview shows it, as a saved image does; off, every frame
        // is cropped to the tight box so the content sits in the middle of the animation.
        if (settings.centerScene) MakeBoxSymmetric(box.left, box.right, bufferSize);
        unionBox.left = std::min(unionBox.left, box.left);
        unionBox.top = std::min(unionBox.top, box.top);
        unionBox.right = std::max(unionBox.right, box.right);
        unionBox.bottom = std::max(unionBox.bottom, box.bottom);
        if (!batch) view.m_frameRect = unionBox;
        host.Repaint(true);
        TurnOneStep(view, settings.rotateType, stepAngle);
    }

    // 8: end of the measuring pass.
    if (!batch) {
        view.m_frameRect = RECT{0, 0, 0, 0};
        host.Repaint(true);
    }
    if (format.transparency) view.SetTransparentBackground(savedTransparent, 0);
    RestoreScene(view, saved, settings.rotateType != 1);

    int width = 0, height = 0;
    RECT outBox{0, 0, 0, 0};
    if (!cancelled) {
        // 10: the output box.
        const RECT renderBox = unionBox;
        if (settings.customSize) {
            // The dimension the user did not fix follows the content's proportions (the width when
            // neither is fixed).
            if (!settings.widthGiven)
                settings.width = view.GetProportionalWidth(settings.height, unionBox);
            else if (!settings.heightGiven)
                settings.height = view.GetProportionalHeight(settings.width, unionBox);
            outBox = RECT{0, 0, settings.width, settings.height};
        } else {
            outBox = unionBox;
        }
        // 11: the format's size divisor.
        const int d = format.sizeDivisor;
        const int w0 = outBox.right - outBox.left, h0 = outBox.bottom - outBox.top;
        PadToDivisor(outBox.left, outBox.right, d);
        PadToDivisor(outBox.top, outBox.bottom, d);
        width = outBox.right - outBox.left;
        height = outBox.bottom - outBox.top;
        if (settings.customSize) {
            settings.width = width;
            settings.height = height;
            if ((width != w0 && settings.widthGiven) || (height != h0 && settings.heightGiven))
                ShowMessage("For this animation format width and height must be divisible by " + std::to_string(d),
                            MB_OK | MB_ICONWARNING);
        } else {
            // Padding at the buffer's edge moves the box inward instead of reading outside the buffer.
            ShiftInside(outBox.left, outBox.right, bufferSize);
            ShiftInside(outBox.top, outBox.bottom, bufferSize);
        }
        if (width < 1 || height < 1 || width > bufferSize || height > bufferSize) {
            Error("The animation size must be between 1 and " + std::to_string(bufferSize) + " pixels.");
            refused = true;
        }

        if (!refused) {
            // 12: the log.
            log += " " + Text("actionok", "OK") + "\r\n" + Text("videosize", "Video size:") + " " +
                   std::to_string(width) + " x " + std::to_string(height) + "\r\n" +
                   Text("renderfinalvideo", "Rendering final animation...");
            progress->SetLogText(log);

            // 13: the writer of the format.
            CAnimationFrameSettings fs;
            fs.formatId = format.formatId;
            fs.width = width;
            fs.height = height;
            fs.frames = frames;
            fs.frameRate = settings.frameRate;
            fs.target = settings.fileName;
            fs.tempPath = tempPath;
            fs.transparent = format.transparency && view.IsBackgroundTransparent() != 0;
            fs.background = view.GetBackgroundColor();
            fs.swfQuality = view.m_videoSwfQuality;
            fs.webpQuality = view.m_videoWebpQuality;
            fs.mp4Quality = view.m_videoMp4Quality;
            fs.gifErrorDiffusion = view.m_videoGifErrorDiffusion;
            fs.aviCodec = view.m_videoAviCodec;
            fs.aviQuality = view.m_videoAviQuality;
            fs.aviFlip = view.m_videoAviFlip;
            fs.ffmpegPath = settings.ffmpegPath;
            const bool transparentFrames = fs.transparent;
            const std::uint32_t background = fs.background;
            writer = std::make_unique<CAnimationFrameWriter>(fs, std::move(temp));
            failed = !writer->Setup();

            // 14: the render pass, a phase of its own on the bar: after frame i it stands at (i + 1) / frames.
            renderPassReached = true;
            PumpExportProgress(-1, frames, progress);
            PumpExportProgress(0, 0, progress);
            for (int i = 0; i < frames && !failed; ++i) {
                progress->SetLogText(log + " " + std::to_string(i + 1) + "/" + std::to_string(frames));
                if (progress->IsCancelled()) {
                    cancelled = true;
                    break;
                }
                RECT box = renderBox;
                if (settings.customSize) {
                    view.RenderForOutput(width, height, &box, PumpRenderMessages);
                    FitBoxToSize(box.left, box.top, box.right, box.bottom, width, height);
                } else {
                    box = outBox;
                    view.GetScene().SetScissorRect(box.left, box.top, box.right, box.bottom);
                    view.StartRender(1, 0, PumpRenderMessages, 0);
                    host.Repaint(true);
                }
                PumpExportProgress(i + 1, 0, progress);
                if (view.GetRenderState() != CStaticGLView::kDone) {
                    // The render did not complete: the buffer holds no usable frame.
                    Error("Rendering the animation frame failed.");
                    failed = true;
                    break;
                }
                CDib frame;
                if (!frame.Create(width, height, true)) {
                    Error("Out of memory.");
                    failed = true;
                    break;
                }
                const RECT used{box.left, box.top, box.left + width, box.top + height};
                CropFrame(view.GetRenderBuffer(used), box, frame, transparentFrames ? 0u : (background | 0xFF000000u));
                if (transparentFrames) {
                    if (format.formatId == kAnimFormatGif) frame.FlattenOnto(background, 1, false);
                } else {
                    // Opaque output: the accumulation buffer may leave alpha a step below 255.
                    const std::size_t n = static_cast<std::size_t>(width) * height;
                    std::uint32_t* p = frame.GetPixels();
                    for (std::size_t k = 0; k < n; ++k) p[k] |= 0xFF000000u;
                }
                if (!writer->AddFrame(i, frame)) failed = true;
                progress->FrameWritten(i, frames);
                TurnOneStep(view, settings.rotateType, stepAngle);
            }
        }
    }

    // 15: end of the progress; finish the format unless cancelled.
    if (renderPassReached || !cancelled) PumpExportProgress(-2, 0, progress);
    if (writer && !cancelled) {
        if (!writer->Finish()) failed = true;
    }

    // 16: the result file.
    bool done = false;
    if (writer && !cancelled && !failed && !refused) {
        done = writer->Commit();
        if (!done) failed = true;
    }
    writer.reset();  // removes every temporary that was not committed
    temp.reset();    // the export's own, when no writer took it over
    if (done && settings.openWhenDone && !batch) {
        const std::string program = CPathParts(settings.fileName).GetAssociatedExecutable();
        if (!program.empty()) StartProcess({"xdg-open", settings.fileName});
    }

    // 17-18: put everything back.
    view.SetTransparentBackground(savedTransparent, 0);
    RestoreScene(view, saved, settings.rotateType != 1);
    host.UpdateWindowTitle(-1);
    view.RequestRender(0);
    // Turning the scene and putting it back is no change of the project.
    view.SetModified(savedModified, 0);
    view.SuspendUndo(0, 0);
    g_ExportProgress = outerProgress;

    if (done) return EAnimationExportResult::kDone;
    if (cancelled) return EAnimationExportResult::kCancelled;
    if (refused) return EAnimationExportResult::kRefused;
    return EAnimationExportResult::kFailed;
}
