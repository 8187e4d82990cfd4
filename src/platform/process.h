// Starting helper programs (xdg-mime, xdg-open, localedef, ffmpeg probes) with an argument vector through
// posix_spawn: never a shell, so no argument can change what runs.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    bool started = false;   // the program could be started
    bool timedOut = false;  // it was killed after the timeout
    int exitCode = -1;      // its exit status; -1 when it did not exit normally
    std::string output;     // what it wrote to standard output (at most maxOutput bytes)
};

// Runs argv[0] (looked up on PATH when it has no '/') with the arguments, standard input from /dev/null
// and standard error discarded, and waits at most `timeoutMs` milliseconds (then kills it).
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs = 10000,
                         std::size_t maxOutput = 1 << 20);
// Starts it without waiting (standard streams to /dev/null; the child is reaped in the background).
bool StartProcess(const std::vector<std::string>& argv);
// The full path of a program on PATH; "" when not found.
std::string FindOnPath(const std::string& program);
