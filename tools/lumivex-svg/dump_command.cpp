// lumivex-svg dump IN.svg: reads a picture and prints the parsed document (records, attributes,
// gradient ramps, outline vertices after transforms). A reading error is printed and exits with 1.

#include <cstdio>

#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_document_dump.h"
#include "svg_tool_commands.h"

static int RunDump(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumivex-svg dump IN.svg\n");
        return 2;
    }
    CSvgDocument document;
    try {
        document.Load(argv[1], 0);
    } catch (const agg::exception& e) {
        std::printf("error: %s\n", e.msg());
        return 1;
    }
    std::fputs(DumpSvgDocument(document).c_str(), stdout);
    return 0;
}

static const CSvgToolCommand g_Dump("dump", "dump IN.svg", RunDump);
