// Path macros: the folders a stored path depends on (data, textures, project, program) written as
// "<DAT_FOLDER>", "<TEX_FOLDER>", "<PRJ_FOLDER>", "<EXE_FOLDER>", so that a project moved together with
// its images, or opened on another machine, still finds them.
#pragma once

#include <string>

// toMacros true: the real folders become macros; false: the macros become the real folders and a path
// written on Windows (backslash separators) is mapped to '/'. An empty project folder replaces nothing.
std::string InsertPathMacros(bool toMacros, const std::string& path, const std::string& projectFolder);
// Brings a path of an older project ("{DAT_FOLDER}" and friends, images in the data folder, "#" entry
// separators) into the current macro form.
std::string ExpandPathMacros(const std::string& path);
// Windows separators of a stored path mapped to '/'.
std::string MapStoredPath(const std::string& path);
// The program's own folder, with its trailing separator.
std::string GetProgramFolder();
