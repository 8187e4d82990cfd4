// lumivex-svg render IN.svg OUT.png [WIDTH [HEIGHT]]: renders a picture with the program's SVG renderer
// and writes it as a 32-bit PNG. Without a size the picture's own size is used; with WIDTH alone the
// height keeps the picture's aspect ratio.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/svg/svg_dib.h"
#include "svg_tool_commands.h"

static bool ParseSize(const char* text, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v <= 0 || v > 16384)
        return false;
    out = int(v);
    return true;
}

static int RunRender(int argc, char** argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: lumivex-svg render IN.svg OUT.png [WIDTH [HEIGHT]]\n");
        return 2;
    }
    int width = 0, height = 0;
    if (argc >= 4 && !ParseSize(argv[3], width)) {
        std::fprintf(stderr, "lumivex-svg: invalid width '%s'\n", argv[3]);
        return 2;
    }
    if (argc == 5 && !ParseSize(argv[4], height)) {
        std::fprintf(stderr, "lumivex-svg: invalid height '%s'\n", argv[4]);
        return 2;
    }
    CSvgDib dib;
    // Parse once under a name, then render at the size asked for.
    if (!dib.LoadFile("picture", argv[1], 1.0, 1.0)) {
        std::fprintf(stderr, "lumivex-svg: cannot read '%s'\n", argv[1]);
        return 1;
    }
    CSvgDocument* doc = dib.CachedDocument("picture");
    if (!doc || doc->ViewportWidth() <= 0 || doc->ViewportHeight() <= 0) {
        std::fprintf(stderr, "lumivex-svg: '%s' has no size\n", argv[1]);
        return 1;
    }
    if (width == 0) {
        width = doc->ViewportWidth();
        height = doc->ViewportHeight();
    } else if (height == 0) {
        height = std::max(1, int(std::lround(double(width) * doc->ViewportHeight() / doc->ViewportWidth())));
    }
    if (!dib.RenderDocument(*doc, true, -double(width), -double(height)) || !dib.IsValid()) {
        std::fprintf(stderr, "lumivex-svg: cannot render '%s'\n", argv[1]);
        return 1;
    }
    if (!dib.SavePng(argv[2], 32, 96)) {
        std::fprintf(stderr, "lumivex-svg: cannot write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}

static const CSvgToolCommand g_Render("render", "render IN.svg OUT.png [WIDTH [HEIGHT]]", RunRender);
