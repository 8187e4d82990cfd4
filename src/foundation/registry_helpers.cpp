/*
 * Wraps the registry calls so that callers need not handle error codes: a null key or a failed
 * call becomes null, false or the default. Because a null key is accepted throughout, the result
 * of a failed open can go straight into a read or write.
 */
#include "foundation/registry_helpers.h"

HKEY CreateRegKey(HKEY parent, const std::string& subKey, REGSAM access) {
    if (!parent) return nullptr;
    HKEY key = nullptr;
    return RegCreateKeyEx(parent, subKey, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

HKEY OpenRegKey(HKEY parent, const std::string& subKey, REGSAM access) {
    if (!parent) return nullptr;
    HKEY key = nullptr;
    return RegOpenKeyEx(parent, subKey, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

bool RegValueExists(HKEY key, const std::string& name) {
    return key && RegQueryValueEx(key, name, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string ReadRegString(HKEY key, const std::string& name, const char* defaultValue) {
    const std::string fallback = defaultValue ? defaultValue : "";
    if (!key) return fallback;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (RegQueryValueEx(key, name, &type, &data) != ERROR_SUCCESS || type != REG_SZ) return fallback;
    std::string text(data.begin(), data.end());
    // The stored data includes the terminating zero that WriteRegString adds: "abc" comes back as
    // 4 bytes and is cut to 3.
    if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text;
}

std::string ReadRegString(HKEY key, const std::string& name, const std::string& defaultValue) {
    return ReadRegString(key, name, defaultValue.c_str());
}

bool WriteRegDword(HKEY key, const std::string& name, DWORD value) {
    if (!key) return false;
    // The lowest byte goes first whatever the machine's byte order: 0x12345678 is stored as 78 56
    // 34 12.
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return RegSetValueEx(key, name, REG_DWORD, bytes, sizeof bytes) == ERROR_SUCCESS;
}

bool WriteRegString(HKEY key, const std::string& name, const std::string& text) {
    if (!key) return false;
    return RegSetValueEx(key, name, REG_SZ, text.c_str(), text.size() + 1) == ERROR_SUCCESS;
}
