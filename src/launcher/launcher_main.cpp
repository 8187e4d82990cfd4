// `lumivex`: starts the program beside it (lumivex-bin) with the same arguments, in the same process, with
// malloc's huge pages asked for (platform/launch_environment.h). It links nothing but the C and C++ run-time
// libraries, so that it adds next to nothing to the program's start.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/launch_environment.h"

int main(int, char** argv) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "lumivex: cannot find its own folder: %s\n", std::strerror(errno));
        return 127;
    }
    self[n] = '\0';
    std::string program = self;
    program = program.substr(0, program.rfind('/') + 1) + kProgramName;
    PrepareProgramEnvironment();
    execv(program.c_str(), argv);
    std::fprintf(stderr, "lumivex: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
