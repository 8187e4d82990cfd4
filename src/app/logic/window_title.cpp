#include "app/logic/window_title.h"

#include <cstdio>

std::string ProjectFileName(const std::string& projectPath) {
    const std::size_t slash = projectPath.find_last_of("/\\");
    return slash == std::string::npos ? projectPath : projectPath.substr(slash + 1);
}

bool IsNewProjectPath(const std::string& projectPath) {
    // The whole path decides: a new project's path is the bare name, while a project the user saved is
    // known by its full path, whatever its file is called.
    const std::string name = kNewProjectPath;
    if (projectPath.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = projectPath[i];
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
