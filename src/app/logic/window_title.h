// The main window's title and its busy state, without the toolkit.
#pragma once

#include <string>

inline constexpr const char* kNewProjectPath = "newproject.lvp";
inline constexpr const char* kProductTitle = "Tellivar Lumivex";

// percent > 0 first ("42% - "), then "* " when modified, then the project's file name and " - " unless
// the project was never saved (its path is "newproject.lvp" in any letter case), then the product name.
std::string BuildWindowTitle(int percent, bool modified, const std::string& projectPath);

// The file name with extension of a path (after the last '/' or '\').
std::string ProjectFileName(const std::string& projectPath);
// Whether the path is the one a new project gets, "newproject.lvp" in any letter case (the project was
// never saved). A saved project has its full path, so a user's own <folder>/newproject.lvp is no new one.
bool IsNewProjectPath(const std::string& projectPath);

// A menu command's text as a window title: the shortcut after the tab, the mnemonic marks ("&&" stays one
// "&") and the dots at the end go ("Save Project &As...\tCtrl+Shift+S" is "Save Project As").
std::string CommandTitle(const std::string& menuText);

// The folder a project's file dialog starts in: the project's own folder once it was saved, else the
// last project folder, else `fallback` (the user's home); a folder that no longer exists is passed over.
std::string ProjectDialogFolder(const std::string& projectPath, const std::string& lastProjectFolder,
                                const std::string& fallback);

// Busy on and off around long operations. They nest: only the first "on" switches the window to busy
// and only the matching last "off" switches it back; an "off" without an "on" changes nothing.
class CBusyCounter {
public:
    // True when this call switches the window to busy.
    bool Enter() { return ++m_depth == 1; }
    // True when this call ends the busy state.
    bool Leave() {
        if (m_depth == 0) return false;
        return --m_depth == 0;
    }
    bool IsBusy() const { return m_depth > 0; }
    int Depth() const { return m_depth; }

private:
    int m_depth = 0;
};
