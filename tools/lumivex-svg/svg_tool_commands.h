#pragma once
// The command table of lumivex-svg. A command lives in a .cpp file of its own in this folder and
// registers itself with a static object, so adding a command needs no change to main.cpp:
//
//     static int RunRender(int argc, char** argv);   // argv[0] is the command name
//     static const CSvgToolCommand g_Render("render", "render IN.svg OUT.png [WIDTH [HEIGHT]]", RunRender);
//
// The tool is an executable, so every object file is linked and every registration runs before main.
// A command returns the process exit code (0 success, 1 failure, 2 usage error).

#include <map>
#include <string>

using SvgToolFunction = int (*)(int argc, char** argv);

struct SvgToolCommandEntry {
    std::string usage;
    SvgToolFunction run = nullptr;
};

// The table, built on first use so that registrations from any file's static objects are safe.
std::map<std::string, SvgToolCommandEntry>& SvgToolCommands();

class CSvgToolCommand {
public:
    CSvgToolCommand(const char* name, const char* usage, SvgToolFunction run) {
        SvgToolCommands()[name] = SvgToolCommandEntry{usage, run};
    }
};
