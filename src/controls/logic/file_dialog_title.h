// The titles of file and folder choosers that their caller does not name: the program's own texts in
// the current language, so that no chooser shows the toolkit's English prompt. Toolkit-free.
#pragma once

#include <string>

enum class EFileDialogTitle { Open, SaveAs, Folder };

// "Open", "Save As" or "Select Folder" from the language file ("Messages").
std::string FileDialogTitle(EFileDialogTitle kind);
