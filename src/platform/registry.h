// The settings store that stands in for the Windows registry: a tree of case-insensitive keys holding
// typed values (string, expandable string, dword, binary), kept in one text file in the .reg form under
// $XDG_CONFIG_HOME/lumivex/. Every change is written at once, atomically (temporary file, then rename),
// while a lock file keeps a second process from writing at the same time; readers see the other
// process's changes at their next call. The Win32-shaped functions below keep the callers close to the
// design; the class library's profile functions (section, entry under the program's root) sit on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

// An open key: a path in the store, not a pointer into it, so a reload never leaves a handle dangling.
struct RegKeyHandle;
using HKEY = RegKeyHandle*;
using LSTATUS = long;
using REGSAM = std::uint32_t;

// The predefined roots keep their Windows values. Only HKEY_CURRENT_USER is stored; the others exist so
// that names which mention them resolve, but they hold nothing and refuse writes.
extern const HKEY HKEY_CLASSES_ROOT;
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;
extern const HKEY HKEY_USERS;
extern const HKEY HKEY_CURRENT_CONFIG;
extern const HKEY HKEY_CURRENT_USER_LOCAL_SETTINGS;

inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_WRITE_FAULT = 29;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Access rights are accepted for the callers' sake; the store grants every right.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Where the store file lives. By default $XDG_CONFIG_HOME/lumivex/ (or ~/.config/lumivex/). Tests and
// the second process of a test point it at a folder of their own; the next call uses the new place.
void SetRegistryFolder(const std::string& folder);
std::string GetRegistryFolder();
// The full path of the store file ("lumivex.reg" in the folder).
std::string GetRegistryFilePath();
// How long a change waits for another process's lock on the store (default 10 seconds). When the wait
// runs out the store stays read-only for the rest of the session: changes are refused, with a log line.
void SetRegistryLockWait(int milliseconds);
// True once the store has gone read-only; SetRegistryFolder starts afresh.
bool IsRegistryReadOnly();
// A store file that cannot be read as a store (not a regular file, too large, not the .reg form) is moved
// aside to "lumivex.reg.damaged" with a log line, and the store starts from defaults.
// A store file that is there but cannot be read (no read permission, a read error) is kept as it is: the
// session sees defaults, and the store goes read-only with one log line, so nothing replaces it.

// Keys. Sub-key paths use backslashes ("Software\\Tellivar Development\\Lumivex\\Light"); a slash is
// part of a name. Names compare without regard to ASCII case and keep the case they were created with.
// An empty sub-key opens (a new handle to) the parent itself. The caller closes what it opens.
LSTATUS RegCreateKeyEx(HKEY parent, const std::string& subKey, REGSAM access, HKEY* result,
                       bool* created = nullptr);
LSTATUS RegOpenKeyEx(HKEY parent, const std::string& subKey, REGSAM access, HKEY* result);
LSTATUS RegCloseKey(HKEY key);
// Deletes the sub-key with everything below it.
LSTATUS RegDeleteTree(HKEY parent, const std::string& subKey);

// Values. An empty name is the key's default value. Data are the raw bytes as Windows keeps them:
// strings with their terminating zero, dwords as four little-endian bytes.
LSTATUS RegQueryValueEx(HKEY key, const std::string& name, DWORD* type, std::vector<BYTE>* data);
LSTATUS RegSetValueEx(HKEY key, const std::string& name, DWORD type, const void* data, std::size_t size);
LSTATUS RegDeleteValue(HKEY key, const std::string& name);

// Enumeration by index in the store's order (names sorted without regard to case).
LSTATUS RegEnumKey(HKEY key, std::size_t index, std::string* name);
LSTATUS RegEnumValue(HKEY key, std::size_t index, std::string* name, DWORD* type = nullptr,
                     std::vector<BYTE>* data = nullptr);

// The class library's profile functions: values of the section key below the program's registry root
// (an empty section addresses the root key itself). The root is set once at start-up.
void SetRegistryRoot(const std::string& subKeyPath);  // e.g. "Software\\Tellivar Development\\Lumivex"
std::string GetRegistryRoot();
std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue = std::string());
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
bool GetProfileBinary(const std::string& section, const std::string& entry, std::vector<BYTE>* data);
bool WriteProfileBinary(const std::string& section, const std::string& entry, const void* data,
                        std::size_t size);

// Groups many changes into one write of the store (the settings script, a history list): while an
// object lives, the calling thread holds the store and its lock file, and changes are written once when
// the outermost group ends. Other threads wait; keep groups short.
class CRegistryBatch {
public:
    CRegistryBatch();
    ~CRegistryBatch();
    CRegistryBatch(const CRegistryBatch&) = delete;
    CRegistryBatch& operator=(const CRegistryBatch&) = delete;
};

// Test and tool support: the store's text as it would be written, and dropping the cached copy so the
// next call reads the file again.
std::string RegExportText();
void RegFlushCache();
