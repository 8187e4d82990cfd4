/*
 * Reads the base-folder variables under the rule that a path counts when it starts with a slash.
 * XdgDir applies it to a single folder and AbsoluteEntries to a list; DropRelativeXdgVariables
 * uses both to write the same result back into the environment.
 */
#include "platform/xdg_dirs.h"

#include <cstdlib>

namespace {

// The base-folder variables; XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP and the like are no folders.
constexpr const char* kFolderVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                            "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
constexpr const char* kListVariables[] = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};

std::vector<std::string> AbsoluteEntries(const std::string& list) {
    std::vector<std::string> entries;
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // The length is tested first, so an empty entry is skipped: "/a::b:/c" gives "/a" and
        // "/c".
        if (end > start && list[start] == '/') entries.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

}  // namespace

std::string XdgDir(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string XdgHomeDir(const char* variable, const std::string& underHome) {
    std::string dir = XdgDir(variable);
    if (!dir.empty()) return dir;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return std::string(home) + "/" + underHome;
}

std::vector<std::string> XdgDirList(const char* variable, const std::string& defaults) {
    const char* value = std::getenv(variable);
    // The defaults replace an unset or empty value; a value with just relative entries gives an
    // empty list.
    return AbsoluteEntries(value && *value ? std::string(value) : defaults);
}

void DropRelativeXdgVariables() {
    for (const char* variable : kFolderVariables)
        if (std::getenv(variable) && XdgDir(variable).empty()) unsetenv(variable);
    for (const char* variable : kListVariables) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        std::string kept;
        for (const std::string& entry : AbsoluteEntries(value)) kept += (kept.empty() ? "" : ":") + entry;
        // "x:/a" is rewritten as "/a", "x" is removed, and a list that was already absolute is
        // left untouched.
        if (kept.empty())
            unsetenv(variable);
        else if (kept != value)
            setenv(variable, kept.c_str(), 1);
    }
}
