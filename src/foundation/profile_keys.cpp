/*
 * Lists and deletes the settings kept as registry keys below the program's root. Deletion passes
 * the name through IsPresetKeyName first, because it removes the whole tree under the key and a
 * one-part name would take an entire section.
 */
#include "foundation/profile_keys.h"

#include "platform/registry.h"

bool IsPresetKeyName(const std::string& subKey) {
    if (subKey.find("..") != std::string::npos) return false;
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        // After a trailing "\" start equals the size, so the last part is found empty: "A\" fails
        // with start and end both 2.
        const std::size_t sep = subKey.find('\\', start);
        const std::size_t end = sep == std::string::npos ? subKey.size() : sep;
        if (end == start) return false;  // an empty part: the store would skip it and address the parent
        ++parts;
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    return parts >= 2;
}

bool DeleteProfileSubKey(const std::string& subKey) {
    if (!IsPresetKeyName(subKey)) return false;
    HKEY root = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, GetRegistryRoot(), KEY_ALL_ACCESS, &root) != ERROR_SUCCESS)
        return false;
    const bool deleted = RegDeleteTree(root, subKey) == ERROR_SUCCESS;
    RegCloseKey(root);
    return deleted;
}

void EnumProfileSubKeys(const std::string& section, std::vector<std::string>& names) {
    HKEY key = nullptr;
    // No separator is added for an empty section, so the root's own sub-keys are listed.
    const std::string path = section.empty() ? GetRegistryRoot() : GetRegistryRoot() + "\\" + section;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::string name;
    for (std::size_t i = 0; RegEnumKey(key, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
    RegCloseKey(key);
}
