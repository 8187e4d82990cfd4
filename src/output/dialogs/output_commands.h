// The main window's output commands: Save Image (dialog, then the render and write with a progress
// window) and Save Animation (dialog, then the export with a progress window). While either works, only
// its progress window takes input.
#pragma once

#include "output/dialogs/output_dialog_support.h"

// Runs the Save Image dialog and, on Save, renders and writes the image; a failure is said in a box,
// and a written image is shown in the program's image viewer when the dialog asked for that.
// Returns the result of the save (1 written, 0 failed, -1 cancelled) or -2 when the dialog was cancelled.
int RunSaveImageCommand(const COutputContext& context);
// Runs the Save Animation dialog and, on Save, the export with a progress window.
void RunSaveAnimationCommand(const COutputContext& context);
