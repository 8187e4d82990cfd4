// The main window's Save Image and Save Animation commands, handed the window's services.
#pragma once

class CPellanorDlg;

void RunSaveImageDialog(CPellanorDlg& window);
void RunSaveAnimationDialog(CPellanorDlg& window);
