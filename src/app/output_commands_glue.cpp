/*
 * Connects a CPellanorDlg to the save commands by packing its view, paths and callbacks into a
 * context built anew for each run.
 */
#include "app/output_commands_glue.h"

#include "app/pellanor_dlg.h"
#include "app/preview_window.h"
#include "output/dialogs/output_commands.h"

COutputContext OutputContextOf(CPellanorDlg& window) {
    COutputContext context;
    context.owner = &window;
    context.view = &window.GetPreview();
    context.preview = window.GetPreviewWindow();
    context.projectPath = window.GetProjectPath();
    context.folders = &window.GetFoldersHistory();
    // The lambdas hold the window by reference, so neither the context nor a copy may be used
    // after the window is destroyed.
    context.setBusy = [&window](bool busy) { window.SetBusy(busy, true); };
    context.svgIcon = [&window](const std::string& name, int width, int height) {
        return window.CreateSvgIcon(name, width, height);
    };
    // The flag separates the two kinds of result: false for an image, true for an animation.
    context.imageSaved = [&window](const std::string& path) { window.SetLastSaved(false, path); };
    context.animationSaved = [&window](const std::string& path) { window.SetLastSaved(true, path); };
    context.showImage = [&window](const std::string& path) { window.ShowImageView(path); };
    return context;
}

// The context is a temporary that ends with this call, so anything running later needs its own
// copy.
void RunSaveImageDialog(CPellanorDlg& window) { RunSaveImageCommand(OutputContextOf(window)); }

void RunSaveAnimationDialog(CPellanorDlg& window) { RunSaveAnimationCommand(OutputContextOf(window)); }
