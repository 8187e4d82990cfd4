// The output commands' view of a test's main window, as the window itself hands it to its dialogs.
#pragma once

#include "app/pellanor_dlg.h"
#include "output/dialogs/output_dialog_support.h"

inline COutputContext MainWindowOutputContext(CPellanorDlg& dlg) {
    COutputContext context;
    context.owner = &dlg;
    context.view = &dlg.GetPreview();
    context.projectPath = dlg.GetProjectPath();
    context.folders = &dlg.GetFoldersHistory();
    context.setBusy = [&dlg](bool busy) { dlg.SetBusy(busy, true); };
    context.svgIcon = [&dlg](const std::string& name, int w, int h) { return dlg.CreateSvgIcon(name, w, h); };
    return context;
}
