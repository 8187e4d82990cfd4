/*
 * Runs the two save commands from dialog to finished file. Each shows its dialog modally, stops if
 * that is cancelled, does the work and reports a success through the optional callbacks of the
 * context. The image command also turns a failure into one message, assembled from the path, the
 * write error and what the scene fails to show.
 */
#include "output/dialogs/output_commands.h"

#include <wx/utils.h>

#include "output/write_error_reason.h"
#include "document/static_gl_view.h"
#include "foundation/language.h"
#include "output/dialogs/process_dialog.h"
#include "output/dialogs/save_image_dialog.h"
#include "output/dialogs/save_video_dialog.h"
#include "platform/message_sink.h"

namespace {

// The one "%s" of a translated text filled with a file name.
std::string FillPath(const std::string& format, const std::string& path) {
    // Replaces the first "%s" only; a translation without one gets the path appended, so the file
    // name is never lost.
    const std::size_t at = format.find("%s");
    return at == std::string::npos ? format + path : format.substr(0, at) + path + format.substr(at + 2);
}

// Gives MessageText the plain two-string signature that WriteErrorReason is handed as its
// translator.
std::string TranslatedMessage(const char* key, const char* english) {
    return MessageText(key, english);
}

}  // namespace

int RunSaveImageCommand(const COutputContext& context) {
    CSaveImageDialog dialog(context);
    if (dialog.ShowModal() != wxID_OK) return -2;
    const int result = dialog.RenderAndSave(nullptr);
    if (result == 0) {
        std::string text =
            FillPath(MessageText("imagenotsaved", "Could not save image:\n%s"), dialog.m_job.fileName);
        const std::string reason = WriteErrorReason(dialog.m_job.writeError, TranslatedMessage);
        if (!reason.empty()) text += "\n\n" + reason;
        // A scene that shows nothing of its objects is not written: the box says why.
        if (context.view) {
            const CSceneViewProblem unseen = context.view->GetScene().FindNothingInView();
            if (!unseen.Empty()) text += "\n\n" + unseen.m_subject + ": " + unseen.m_reason;
        }
        ShowMessage(text, MB_OK | MB_ICONERROR, "Lumivex");
    } else if (result > 0) {
        // Each callback may be empty and is tested before the call. A negative result, a cancelled
        // save, passes both branches silently.
        if (context.imageSaved) context.imageSaved(dialog.m_job.fileName);
        if (dialog.m_open && context.showImage) context.showImage(dialog.m_job.fileName);
    }
    return result;
}

// Needs a non-null `context.view`, which the export dereferences.
void RunSaveAnimationCommand(const COutputContext& context) {
    CSaveVideoDialog dialog(context);
    if (dialog.ShowModal() != wxID_OK) return;
    CAnimationExportSettings settings = dialog.Settings();
    auto* progress = new CProcessDialog(context.owner);
    progress->ShowAndPaint();
    {
        // Only the progress window takes input during the export: Cancel works, nothing else can
        // change the scene.
        wxWindowDisabler disabler(progress);
        const EAnimationExportResult result = ExportAnimation(*context.view, settings, &progress->ExportProgress());
        if (result == EAnimationExportResult::kDone && context.animationSaved) context.animationSaved(settings.fileName);
    }
    // Destroyed only after the disabler's scope has ended, so the other windows accept input again
    // before the progress window goes.
    progress->Destroy();
}
