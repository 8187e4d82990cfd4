// Writes a crash report (signal, version, backtrace) when the process dies of a fatal signal, into
// $XDG_STATE_HOME/lumivex/ (~/.local/state/lumivex/ by default). Nothing is sent anywhere. The
// handlers are process-wide, so the render and update-check threads are covered too.
#pragma once

#include <string>

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. An empty folder means the
// default one, created when missing. False when the folder cannot be made; start-up goes on anyway.
bool InstallCrashHandler(const std::string& reportFolder = std::string());
// Puts the default actions back.
void UninstallCrashHandler();
// The folder reports go to: $XDG_STATE_HOME/lumivex/ or ~/.local/state/lumivex/.
std::string DefaultCrashReportFolder();
