// The output commands' view of a test's main window, as the window itself hands it to its dialogs.
#pragma once

#include "app/output_commands_glue.h"
#include "app/pellanor_dlg.h"

inline COutputContext MainWindowOutputContext(CPellanorDlg& dlg) { return OutputContextOf(dlg); }
