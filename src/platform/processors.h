// How many processors the process may run its threads on: those of its affinity mask (taskset, a
// container's CPU set), which may be fewer than the machine has.
#pragma once

// At least 1.
int UsableProcessors();
