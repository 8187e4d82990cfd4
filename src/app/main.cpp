// lumivex: the program's entry point.
#include <cstdio>
#include <cstring>

#include "platform/version.h"

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--version") == 0)) {
        std::printf("%s %s\n", kProductName, kProgramVersion);
        return 0;
    }
    std::printf("%s %s\n", kProductName, kProgramVersion);
    std::printf("usage: lumivex [PROJECT.lvp]\n"
                "       lumivex -b PROJECT-OR-MASK [options]\n"
                "       lumivex --finddiffs A.lng B.lng\n");
    return 0;
}
