// The program's command-line usage: one text for every start that cannot go on with what it was given
// (a batch without a project, a start without a display).
#pragma once

#include <string>

// The problem of "-b" with nothing after it.
inline constexpr const char* kBatchWithoutProject = "-b needs a project file or mask";

// The usage lines, each ending in a line feed.
std::string CommandLineUsage();
// Writes "lumivex: " and the problem (when there is one), then the usage, to standard error.
void PrintCommandLineUsage(const std::string& problem);
