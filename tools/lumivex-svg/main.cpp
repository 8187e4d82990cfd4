// lumivex-svg COMMAND ARGS...: reads SVG files with the program's own SVG reader for tests and
// inspection. Commands register themselves (svg_tool_commands.h).

#include <cstdio>
#include <cstring>

#include "svg_tool_commands.h"

std::map<std::string, SvgToolCommandEntry>& SvgToolCommands() {
    static std::map<std::string, SvgToolCommandEntry> table;
    return table;
}

static int Usage() {
    std::fprintf(stderr, "usage: lumivex-svg COMMAND ARGS...\ncommands:\n");
    for (const auto& [name, entry] : SvgToolCommands()) std::fprintf(stderr, "  %s\n", entry.usage.c_str());
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return Usage();
    auto it = SvgToolCommands().find(argv[1]);
    if (it == SvgToolCommands().end()) {
        std::fprintf(stderr, "lumivex-svg: unknown command '%s'\n", argv[1]);
        return Usage();
    }
    return it->second.run(argc - 1, argv + 1);
}
