/*
 * Hands named moments, stamped in steady-clock milliseconds, to the listener if one is set and
 * otherwise to stderr; a listener turns tracing on even without the environment variable.
 */
#include "platform/timing_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

namespace timing_trace {

namespace {

// Set on the user-interface thread before anything is timed.
Listener& TheListener() {
    static Listener listener;
    return listener;
}

}  // namespace

void SetListener(Listener listener) { TheListener() = std::move(listener); }

bool Enabled() {
    // Read once, at the first call: unset, empty or a leading '0' means off.
    static const bool enabled = [] {
        const char* value = std::getenv("LUMIVEX_TIMING");
        return value && *value && *value != '0';
    }();
    return enabled || TheListener();
}

void Moment(const char* name) {
    if (!Enabled()) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (TheListener()) {
        TheListener()(name, ms);
        return;
    }
    std::fprintf(stderr, "lumivex-timing %s %.3f\n", name, ms);
    std::fflush(stderr);
}

void MomentOnce(const char* name) {
    // Tested before the name is remembered, so a call made while tracing is off does not use up
    // its one report.
    if (!Enabled()) return;
    static std::mutex mutex;
    static std::set<const char*> seen;
    {
        std::lock_guard lock(mutex);
        if (!seen.insert(name).second) return;
    }
    Moment(name);
}

}  // namespace timing_trace
