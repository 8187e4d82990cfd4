// Path macros: the folders a stored path depends on (data, textures, project, program) written as
// "<DAT_FOLDER>", "<TEX_FOLDER>", "<PRJ_FOLDER>", "<EXE_FOLDER>", so that a project moved together with
// its images, or opened on another machine, still finds them.
#pragma once

#include <string>

// toMacros true: the real folders become macros; false: the macros become the real folders and a path
// written on Windows (backslash separators, IsWindowsStoredPath) is mapped to '/'. An empty project
// folder replaces nothing.
std::string InsertPathMacros(bool toMacros, const std::string& path, const std::string& projectFolder);
// Brings a path of an older project ("{DAT_FOLDER}" and friends, images in the data folder, "#" entry
// separators) into the current macro form.
std::string ExpandPathMacros(const std::string& path);
// Whether a stored path was written on Windows, where a backslash separates folders: it starts with a
// drive letter or a network share, or holds no '/' at all. Every path this program stores holds a '/'
// (InsertPathMacros marks the few that would not), so the backslashes of its own paths are characters
// of their file names and stay.
bool IsWindowsStoredPath(const std::string& path);
// A stored path with its Windows separators mapped to '/' (only where IsWindowsStoredPath).
std::string MapStoredPath(const std::string& path);
// The program's own folder, with its trailing separator.
std::string GetProgramFolder();
