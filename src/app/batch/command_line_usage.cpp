#include "app/batch/command_line_usage.h"

#include <cstdio>

std::string CommandLineUsage() {
    return "Usage:\n"
           "  lumivex [PROJECT-OR-FOLDER]              open a project (or choose one in a folder)\n"
           "  lumivex -b PROJECT-OR-MASK [options]     run a batch\n"
           "  lumivex --finddiffs REFERENCE TARGET     compare language files\n";
}

void PrintCommandLineUsage(const std::string& problem) {
    std::string text;
    if (!problem.empty()) text = "lumivex: " + problem + "\n";
    text += CommandLineUsage();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}
