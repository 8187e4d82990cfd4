// Moments of the window paths (splash painted, window painted, preview rendered) on stderr, for the
// benchmarks that time start-up and typing from outside the process. Off unless the environment sets
// LUMIVEX_TIMING; then each moment is one line "lumivex-timing <name> <ms>", the milliseconds on the
// steady clock (CLOCK_MONOTONIC), the clock a script reads with time.monotonic().
#pragma once

#include <functional>

namespace timing_trace {

// A program timing itself from inside (a benchmark) hears every moment here instead of on stderr.
using Listener = std::function<void(const char* name, double ms)>;
void SetListener(Listener listener);

bool Enabled();
// Writes the moment when tracing is on.
void Moment(const char* name);
// The same, the first time only for this name (names are string literals: compared by address).
void MomentOnce(const char* name);

}  // namespace timing_trace
