// The environment the small launcher `lumivex` starts the program (`lumivex-bin`, beside it) with, and
// the way back for what the program starts in turn. The software rasteriser writes and frees a great
// deal of bin memory for every picture; glibc's malloc, told by the tunable glibc.malloc.hugetlb to ask
// for transparent huge pages, takes that memory in 2 MiB pages instead of faulting it in 4 KiB at a time.
// glibc reads its tunables only when a process starts, hence a launcher that sets them before the
// program's own start.
#pragma once

#include <string>

// The launcher's name and the program's, in one folder.
inline constexpr const char* kLauncherName = "lumivex";
inline constexpr const char* kProgramName = "lumivex-bin";

// The value of GLIBC_TUNABLES the program starts with: the caller's value (nullptr: none) with huge pages
// asked of malloc, unless the caller already says something of glibc.malloc.hugetlb, which then stands.
std::string TunablesWithHugePages(const char* current);

// In the launcher: sets GLIBC_TUNABLES for the program and keeps the caller's own value aside.
void PrepareProgramEnvironment();

// In the program, first thing: puts the caller's GLIBC_TUNABLES back (or removes it), so that what the
// program starts (ffmpeg, a batch of its own) sees the environment it was started in.
void RestoreLaunchEnvironment();

// The path to start this program by: the launcher beside `programPath` when there is one, else
// `programPath` itself.
std::string LauncherBeside(const std::string& programPath);
