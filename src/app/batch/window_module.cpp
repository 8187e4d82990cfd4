/*
 * Finds and opens the shared library that holds the windows and puts it behind the start-up hooks.
 * InstallWindowModuleEntries sets three forwarders around one shared state; the toolkit start and
 * the main window load the module on first use and then call through the table it filled. When
 * loading fails, the toolkit start returns 1, which start-up takes as no windows. The hooks have
 * to be set before CPellanorApp::Run looks at them.
 */
#include "app/batch/window_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "app/batch/pellanor_app.h"
#include "foundation/path_parts.h"

std::vector<std::string> WindowModuleCandidates(const std::string& programPath) {
    if (programPath.empty() || programPath.front() != '/') return {};
    // The last slash stays in the folder: "/opt/lumivex/lumivex" gives "/opt/lumivex/" and so
    // "/opt/lumivex/modules/lumivex-windows.so".
    const std::string folder = programPath.substr(0, programPath.rfind('/') + 1);
    return {folder + kWindowModuleFolder + kWindowModuleName};
}

bool LoadWindowModule(const std::vector<std::string>& candidates, CWindowEntries& entries,
                      std::string& error) {
    error.clear();
    for (const std::string& path : candidates) {
        if (!FileExists(path)) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            error = why ? why : path + ": cannot be opened";
            return false;
        }
        // Clears an error left by earlier calls, so that the text read after a failed dlsym
        // belongs to this lookup.
        dlerror();
        auto fill = reinterpret_cast<WindowEntriesFunction>(dlsym(handle, kWindowEntriesSymbol));
        if (!fill) {
            const char* why = dlerror();
            error = why ? why : path + ": no " + kWindowEntriesSymbol;
            dlclose(handle);
            return false;
        }
        // The table starts zeroed, so an entry the module does not set is null and fails the check
        // below. The caller's entries change only once that check has passed.
        CWindowEntries filled{};
        fill(&filled);
        if (filled.version != kWindowEntriesVersion || !filled.start || !filled.stop ||
            !filled.runMainWindow) {
            error = path + ": the window module belongs to another build (entry version " +
                    std::to_string(filled.version) + ", expected " + std::to_string(kWindowEntriesVersion) +
                    ")";
            // Not closed: its entry ran, and whatever it set up must not point into unmapped code.
            return false;
        }
        entries = filled;
        return true;
    }
    error = "no " + std::string(kWindowModuleName) + " found";
    if (!candidates.empty()) {
        error += " (looked for";
        for (size_t i = 0; i < candidates.size(); ++i) error += (i ? ", " : " ") + candidates[i];
        error += ")";
    }
    return false;
}

namespace {

// The module's state, shared by the three forwarders. Loading is tried once: a module that failed to
// load is not looked for again.
struct CWindowModuleState {
    std::vector<std::string> candidates;
    CWindowEntries entries{};
    bool tried = false;
    bool loaded = false;

    bool Load() {
        if (tried) return loaded;
        tried = true;
        std::string error;
        loaded = LoadWindowModule(candidates, entries, error);
        if (!loaded)
            std::fprintf(stderr, "lumivex: windows are not available, running headless: %s\n", error.c_str());
        return loaded;
    }
};

}  // namespace

void InstallWindowModuleEntries(std::vector<std::string> candidates) {
    // The three lambdas hold copies of this pointer, so the state lives as long as one of the
    // hooks does.
    auto state = std::make_shared<CWindowModuleState>();
    state->candidates = std::move(candidates);
    // The hooks stay the same forwarders for the life of the process: none of them is reassigned while
    // it runs.
    g_WindowToolkitStart = [state](CPellanorApp& app) {
        return state->Load() ? state->entries.start(&app) : 1;
    };
    g_WindowToolkitStop = [state] {
        // Asks for the flag instead of calling Load, so that shutting down never opens the module.
        if (state->loaded) state->entries.stop();
    };
    g_MainWindowEntry = [state](CPellanorApp& app) {
        return state->Load() ? state->entries.runMainWindow(&app) : 1;
    };
}
