#include "app/logic/window_title.h"

#include <cstdio>

std::string ProjectFileName(const std::string& projectPath) {
    const std::size_t slash = projectPath.find_last_of("/\\");
    return slash == std::string::npos ? projectPath : projectPath.substr(slash + 1);
}

bool IsNewProjectPath(const std::string& projectPath) {
    // The file name decides, so a project saved as NEWPROJECT.LVP anywhere reads as never saved.
    const std::string file = ProjectFileName(projectPath);
    const std::string name = kNewProjectPath;
    if (file.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = file[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

std::string BuildWindowTitle(int percent, bool modified, const std::string& projectPath) {
    std::string title;
    if (percent > 0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d%% - ", percent);
        title = buffer;
    }
    if (modified) title += "* ";
    if (!IsNewProjectPath(projectPath)) title += ProjectFileName(projectPath) + " - ";
    return title + kProductTitle;
}
