// The program's own description of its command line: the short usage text that "--help" prints (and
// that a start without a window shows), and the check of the first argument for options this program
// does not know. Toolkit-free; the manual page lumivex(1) describes the same options at length.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The usage text, lines ending with "\n": the ways to start the program, then every batch option with
// its short form and the range of its value.
const std::string& CommandLineUsage();

// Every switch of the program, as it is written ("--finddiffs", the start-up and diagnostic switches,
// "--help"); the manual page lumivex(1) describes each in its section START-UP SWITCHES.
std::span<const std::string_view> CommandLineSwitches();

// What start-up does with a command line (element 0 the program name) before anything else happens.
struct CommandLineCheck {
    enum Kind { kRun, kHelp, kUnknownOption };
    Kind kind = kRun;
    std::string error;  // kUnknownOption: the one-line message, without a line end
};

// "--help" as the first argument asks for the usage text. An argument that begins with "--" among the
// leading ones (the first, and those before "-b") and is none of the program's switches, in any letter
// case, is an unknown option. Everything else runs as before: a first argument with a single "-" that is
// not a switch is an ordinary argument (a project of that name), and options after "-b" belong to the
// batch, which refuses the ones it does not know.
CommandLineCheck CheckCommandLine(const std::vector<std::string>& args);

// The position of "-b" in a command line (element 0 the program name) that starts a batch: the first
// argument, or the first after start-up switches ("--shine" with its number); 0 when it is no batch.
size_t BatchSwitchPosition(const std::vector<std::string>& args);

// Exit statuses of a command-line start that ends before the program runs.
inline constexpr int kExitUsage = 2;

// The problem of a start that asks for the main window where none can be shown.
inline constexpr const char* kNoWindowHere =
    "No window can be shown here (no display, or a build without windows).";

// The problem of "-b" with nothing after it.
inline constexpr const char* kBatchWithoutProject = "-b needs a project file or mask";

// Writes "lumivex: " and the problem (when there is one), then the usage, to standard error.
void PrintCommandLineUsage(const std::string& problem);
