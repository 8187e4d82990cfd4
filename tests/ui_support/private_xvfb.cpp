/*
 * Spawns an Xvfb child, reads the display number it reports through a pipe into DISPLAY, and keeps
 * its pid in one global so that the stop function can end and reap it.
 */
#include "ui_support/private_xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

pid_t g_Xvfb = -1;

}  // namespace

bool StartPrivateXvfb(int dpi) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    // The same physical screen at every DPI: 1600x1200 pixels at 96.
    const int scale = std::max(dpi, 96);
    // At 144 DPI this gives 2400x1800x24; below 96 the size stays 1600x1200 while -dpi still gets
    // the caller's value.
    const std::string screen = std::to_string(1600 * scale / 96) + "x" + std::to_string(1200 * scale / 96) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0", screen, "-nolisten",
                                     "tcp",  "-dpi",       std::to_string(dpi), "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&g_Xvfb, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading: otherwise a server that
    // exits without reporting would leave the loop below waiting forever instead of meeting end of
    // file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        g_Xvfb = -1;
        return false;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        StopPrivateXvfb();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void StopPrivateXvfb() {
    if (g_Xvfb > 0) {
        kill(g_Xvfb, SIGTERM);
        waitpid(g_Xvfb, nullptr, 0);
        g_Xvfb = -1;
    }
}
