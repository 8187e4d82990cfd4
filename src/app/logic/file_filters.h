// The filters of the program's file dialogs in the framework's form ("caption|pattern|...||"), their
// conversion to the toolkit's wildcard, and the rules that turn a chosen file name into what is
// written: the default extension of a project and the format of a saved still image. Toolkit-free.
#pragma once

#include <string>
#include <vector>

#include "output/format_tables.h"

// Caption and pattern of every entry, each followed by '|', then one more '|'. An empty list gives "|".
// Captions are copied as they are: a '|' inside one splits its entry.
std::string JoinFileFilter(const std::vector<CFormatFilter>& entries);
// Still-image and animation formats in table order; captions from "Messages" "saveimage.<id>" and
// "savevideo.<id>" with the English description as default.
std::string BuildSaveImageFilter();
std::string BuildSaveAnimationFilter();
// Projects and all files (the open and save dialogs of projects).
std::string BuildProjectFilter();
// Every image kind the texture loaders read, and all files.
std::string BuildOpenImageFilter();

// The framework's filter as the toolkit's wildcard: the pairs without the closing bars, and the
// patterns of one entry joined by ';' without blanks ("*.png; *.jpg" -> "*.png;*.jpg").
std::string ToToolkitWildcard(const std::string& filter);

// `path` with `extension` (dot included) appended when its file name has none; else unchanged.
std::string AppendDefaultExtension(const std::string& path, const std::string& extension);
// Whether the file's extension is ".lvp" in any letter case.
bool IsProjectFileName(const std::string& path);

// What a save-image dialog's answer writes, and under which name. `filterIndex` counts from 1 (0 counts
// as 1); the typed extension wins over the filter when one row of the still-image table has it (in any
// letter case, ".jpeg" as ".jpg"); a name without such an extension gets the filter's format and its
// extension appended, so that no file holds another format's data under its name.
struct SImageSaveFormat {
    int formatId = -1;    // the writer; -1 when neither the filter nor the extension names a format
    int filterIndex = 0;  // the filter that selects this format next time (row + 1); the chosen one when none
    std::string path;     // the name to write
};
SImageSaveFormat ChooseImageSaveFormat(int filterIndex, const std::string& path);
