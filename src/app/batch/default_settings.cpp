/*
 * Imports a settings script, laid out like a registry export, into the program's own registry
 * keys. The two entry points differ only in where the script comes from, a text in memory or an
 * entry of models.dat in the data folder; both read it as an INI file and pass it to ImportScript.
 * A section or value that cannot be used is logged and skipped while the rest is still imported.
 * Afterwards the program version is recorded whatever the outcome.
 */
#include "app/batch/default_settings.h"

#include <cstdlib>
#include <string_view>

#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "foundation/registry_helpers.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "platform/version.h"

namespace {

// The prefix includes its closing backslash, so "HKEY_CURRENT_USER\" does not match a section
// under "HKEY_CURRENT_USER_LOCAL_SETTINGS\", and cutting it off leaves a path relative to the
// root.
struct RootPrefix {
    const char* prefix;
    HKEY root;
};

constexpr std::string_view kIfAbsentSuffix = ";ifdoesntexist";

// Removes every quote at both ends but none inside; a text made of quotes alone becomes empty.
std::string StripQuotes(std::string text) {
    size_t begin = text.find_first_not_of('"');
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of('"');
    return text.substr(begin, end - begin + 1);
}

// Folds only A to Z, so the result does not depend on the locale.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The script may only seed the program's own settings: a key path outside the program's root has no
// meaning here and must not reach other keys.
bool IsBelowProgramRoot(const std::string& keyPath) {
    const std::string root = GetRegistryRoot();
    if (!StartsWithNoCase(keyPath, root)) return false;
    // The character after the root must be a backslash: with a root "Software\App",
    // "Software\App2" shares the prefix but is a different key and is refused.
    return keyPath.size() == root.size() || keyPath[root.size()] == '\\';
}

bool ImportScript(const CIniFile& script) {
    const RootPrefix roots[] = {
        {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
        {"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT},
        {"HKEY_USERS\\", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG\\", HKEY_CURRENT_CONFIG},
        {"HKEY_CURRENT_USER_LOCAL_SETTINGS\\", HKEY_CURRENT_USER_LOCAL_SETTINGS},
    };

    bool failed = false;
    CRegistryBatch group;  // one write of the store for the whole script
    for (const auto& [sectionName, values] : script.GetSections()) {
        std::string name = sectionName;
        bool onlyIfAbsent = false;
        // The suffix has to come off before the name serves as a key path.
        if (name.size() > kIfAbsentSuffix.size() &&
            name.compare(name.size() - kIfAbsentSuffix.size(), kIfAbsentSuffix.size(), kIfAbsentSuffix) == 0) {
            name.erase(name.size() - kIfAbsentSuffix.size());
            onlyIfAbsent = true;
        }
        HKEY root = nullptr;
        for (const RootPrefix& row : roots) {
            if (name.rfind(row.prefix, 0) == 0) {
                root = row.root;
                name.erase(0, std::string_view(row.prefix).size());
                break;
            }
        }
        if (root == nullptr) {
            LogLine("Settings import: section without a registry root skipped: [" + sectionName + "]");
            failed = true;
            continue;
        }
        // Unlike a section with no known root, this one does not count as a failure, so the import
        // can still succeed.
        if (root != HKEY_CURRENT_USER || !IsBelowProgramRoot(name)) {
            LogLine("Settings import: section outside the program's settings skipped: [" + sectionName + "]");
            continue;
        }
        HKEY key = CreateRegKey(root, name, KEY_ALL_ACCESS);
        if (key == nullptr) {
            LogLine("Settings import: cannot create key " + name);
            failed = true;
            continue;
        }
        for (const auto& [rawName, rawValue] : values) {
            const std::string valueName = StripQuotes(rawName);
            // Decided value by value: an existing key still receives the values it lacks.
            if (onlyIfAbsent && RegValueExists(key, valueName)) continue;
            bool ok;
            if (rawValue.rfind("dword:", 0) == 0) {
                // Signed conversion, as the script format always had: values above 7FFFFFFF saturate.
                long number = std::strtol(rawValue.c_str() + 6, nullptr, 16);
                // Where long has 64 bits strtol does not saturate at this limit: "dword:ffffffff"
                // arrives as 4294967295 and is cut to 2147483647 here.
                if (number > 0x7FFFFFFFL) number = 0x7FFFFFFFL;
                if (number < -0x7FFFFFFFL - 1) number = -0x7FFFFFFFL - 1;
                ok = WriteRegDword(key, valueName, static_cast<DWORD>(static_cast<int32_t>(number)));
            } else {
                ok = WriteRegString(key, valueName, StripQuotes(rawValue));
            }
            if (!ok) {
                LogLine("Settings import: cannot write " + name + "\\" + valueName);
                failed = true;
            }
        }
        RegCloseKey(key);
    }
    return !failed;
}

}  // namespace

bool ImportDefaultSettingsText(const std::string& scriptText) {
    CIniFile script(std::string(), true, true);
    script.Parse(scriptText.data(), scriptText.size(), true, true);
    const bool ok = ImportScript(script);
    // Written even after a failure: the failures are in the log, and a rerun at every start would
    // overwrite the user's own settings each time.
    WriteProfileString("", "Version", kProgramVersion);
    return ok;
}

bool ImportDefaultSettings() {
    // The name is appended directly, so g_DataFolder must be set beforehand and bring its own
    // trailing separator.
    CIniFile script(g_DataFolder + "models.dat|_lumivex_settings.reg", true, true);
    const bool ok = ImportScript(script);
    WriteProfileString("", "Version", kProgramVersion);
    return ok;
}
