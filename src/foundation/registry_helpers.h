// Thin wrappers over the settings store (platform/registry) used by the history lists and start-up.
// Each returns null / false / the default on failure; the caller closes the keys it opens or creates.
#pragma once

#include <string>

#include "platform/registry.h"

// Creates the key, or opens it when it exists. A null parent gives null.
HKEY CreateRegKey(HKEY parent, const std::string& subKey, REGSAM access = KEY_ALL_ACCESS);
// Opens an existing key; null when it does not exist.
HKEY OpenRegKey(HKEY parent, const std::string& subKey, REGSAM access = KEY_ALL_ACCESS);
// True when the value exists, whatever its type.
bool RegValueExists(HKEY key, const std::string& name);
// A REG_SZ value cut at its first zero byte; a missing value or any other type (expandable strings
// too) gives the default; a null default gives "".
std::string ReadRegString(HKEY key, const std::string& name, const char* defaultValue);
std::string ReadRegString(HKEY key, const std::string& name, const std::string& defaultValue);
bool WriteRegDword(HKEY key, const std::string& name, DWORD value);
// Writes REG_SZ with its terminating zero.
bool WriteRegString(HKEY key, const std::string& name, const std::string& text);
