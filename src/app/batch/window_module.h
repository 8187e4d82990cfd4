// The window layers as a module the program opens on demand. A headless run (no display, a batch, the
// help) never loads the window toolkit: the program holds the core only, and the first call of a window
// hook opens modules/lumivex-windows.so in the program's folder, which fills CWindowEntries through its
// one C entry. Nothing here sees the toolkit.
#pragma once

#include <string>
#include <vector>

class CPellanorApp;

extern "C" {
// What the module hands over. `version` must equal kWindowEntriesVersion: the program and its module
// come from one build, and a stale module from another is refused rather than called.
struct CWindowEntries {
    int version;
    int (*start)(CPellanorApp* app);          // starts the toolkit; 0 = running
    void (*stop)();                           // stops it; safe when it never ran
    int (*runMainWindow)(CPellanorApp* app);  // the main window until it closes; the exit status
};
// The module's entry, looked up by name (kWindowEntriesSymbol).
typedef void (*WindowEntriesFunction)(CWindowEntries* out);
}

inline constexpr int kWindowEntriesVersion = 1;
inline constexpr const char* kWindowModuleName = "lumivex-windows.so";
inline constexpr const char* kWindowModuleFolder = "modules/";
inline constexpr const char* kWindowEntriesSymbol = "LumivexWindowEntries";

// Where the module may lie, in the order tried, for the program at `programPath` (an absolute path, as
// /proc/self/exe gives it, links resolved): modules/ in the program's folder, in the build tree as in the
// package (/usr/lib/lumivex/modules/; a folder of its own, so that packaging does not take the module
// for a library of the linker's cache). Empty for a path that is not absolute: the module is never
// looked for relative to the current folder.
std::vector<std::string> WindowModuleCandidates(const std::string& programPath);

// Opens the first candidate that exists (RTLD_NOW, so a missing symbol fails here and not in the middle
// of a run) and fills `entries`. A candidate that exists but cannot be opened, lacks the entry or has
// another version ends the search: false, with the reason (dlerror's text where it has one) in `error`.
// The module stays loaded for the life of the process.
bool LoadWindowModule(const std::vector<std::string>& candidates, CWindowEntries& entries,
                      std::string& error);

// Sets the start-up hooks (g_WindowToolkitStart, g_WindowToolkitStop, g_MainWindowEntry) to forwarders
// that load the module from `candidates` at their first call. When it cannot be loaded, one line goes
// to stderr and the toolkit start fails, so start-up goes on headless.
void InstallWindowModuleEntries(std::vector<std::string> candidates);
