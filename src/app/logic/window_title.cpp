/*
 * Builds the texts and the start folder that the main window and its dialogs show, from plain
 * strings and without state. IsNewProjectPath is the shared test: a project never saved has
 * neither a name for the title nor a folder of its own.
 */
#include "app/logic/window_title.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

std::string ProjectFileName(const std::string& projectPath) {
    const std::size_t slash = projectPath.find_last_of("/\\");
    return slash == std::string::npos ? projectPath : projectPath.substr(slash + 1);
}

bool IsNewProjectPath(const std::string& projectPath) {
    // The whole path decides: a new project's path is the bare name, while a project the user saved is
    // known by its full path, whatever its file is called.
    const std::string name = kNewProjectPath;
    // Equal sizes make the indexing below valid. Only the path's letters are folded, so the
    // constant has to stay in lower case.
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
    // Zero and negative values show no percentage.
    if (percent > 0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d%% - ", percent);
        title = buffer;
    }
    if (modified) title += "* ";
    if (!IsNewProjectPath(projectPath)) title += ProjectFileName(projectPath) + " - ";
    return title + kProductTitle;
}

std::string CommandTitle(const std::string& menuText) {
    const std::string text = menuText.substr(0, menuText.find('\t'));
    std::string title;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // Takes the second mark and steps over it, so "&&" gives one "&" and a single mark
            // gives nothing.
            if (i + 1 < text.size() && text[i + 1] == '&') title += text[++i];
            continue;
        }
        title += text[i];
    }
    while (!title.empty() && (title.back() == '.' || title.back() == ' ')) title.pop_back();
    return title;
}

std::string ProjectDialogFolder(const std::string& projectPath, const std::string& lastProjectFolder,
                                const std::string& fallback) {
    std::error_code ec;
    // The error-code overload answers false for an unreadable path instead of throwing.
    auto usable = [&](const std::string& folder) { return !folder.empty() && std::filesystem::is_directory(folder, ec); };
    if (!IsNewProjectPath(projectPath)) {
        const std::size_t slash = projectPath.find_last_of("/\\");
        if (slash != std::string::npos) {
            // The slash is kept, so a project in the root folder yields "/" and not an empty
            // string.
            const std::string folder = projectPath.substr(0, slash + 1);
            if (usable(folder)) return folder;
        }
    }
    if (usable(lastProjectFolder)) return lastProjectFolder;
    return fallback;
}
