// The main window's Save Image and Save Animation commands, handed the window's services.
#pragma once

#include "output/dialogs/output_dialog_support.h"

class CPellanorDlg;

// The services the output commands take from the main window: its preview, project, folders, busy
// state, icons and the record of what was saved last.
COutputContext OutputContextOf(CPellanorDlg& window);

void RunSaveImageDialog(CPellanorDlg& window);
void RunSaveAnimationDialog(CPellanorDlg& window);
