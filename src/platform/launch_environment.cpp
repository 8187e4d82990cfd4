/*
 * Carries the caller's glibc tunables from launcher to program in one extra environment variable.
 * The launcher side copies the old value there before overwriting the real one; the program side
 * restores from the copy, then deletes it. A separate lookup finds the launcher next to a given
 * program path.
 */
#include "platform/launch_environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePages = "glibc.malloc.hugetlb=1";
// The caller's GLIBC_TUNABLES while the program starts: "=" and the value when it had one, empty when it
// had none.
constexpr const char* kSaved = "LUMIVEX_CALLER_TUNABLES";

bool NamesHugePages(std::string_view tunables) {
    for (std::size_t start = 0; start <= tunables.size();) {
        // For the last entry find gives npos, clamped here to the size, so start becomes size + 1
        // and the loop ends.
        const std::size_t end = std::min(tunables.find(':', start), tunables.size());
        if (tunables.substr(start, end - start).starts_with("glibc.malloc.hugetlb=")) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string TunablesWithHugePages(const char* current) {
    if (!current || !*current) return kHugePages;
    const std::string value = current;
    if (NamesHugePages(value)) return value;
    return value + ":" + kHugePages;
}

void PrepareProgramEnvironment() {
    const char* current = std::getenv(kTunables);
    const std::string saved = current ? std::string("=") + current : std::string();
    setenv(kSaved, saved.c_str(), 1);
    setenv(kTunables, TunablesWithHugePages(current).c_str(), 1);
}

void RestoreLaunchEnvironment() {
    const char* saved = std::getenv(kSaved);
    if (!saved) return;  // started directly, not by the launcher
    if (saved[0] == '=')
        setenv(kTunables, saved + 1, 1);
    else
        unsetenv(kTunables);
    // Removed so that child processes do not inherit the mark and restore from a stale value.
    unsetenv(kSaved);
}

std::string LauncherBeside(const std::string& programPath) {
    const std::size_t slash = programPath.rfind('/');
    if (slash == std::string::npos) return programPath;
    const std::string launcher = programPath.substr(0, slash + 1) + kLauncherName;
    if (launcher == programPath || access(launcher.c_str(), X_OK) != 0) return programPath;
    return launcher;
}
