/*
 * Catches fatal signals and leaves a short text report behind before the process ends.
 * InstallCrashHandler resolves and creates the report folder, copies its path into a fixed global
 * buffer, registers an alternate stack and hooks the signals, keeping the former actions. When a
 * signal arrives, OnFatalSignal builds a file name and header in local arrays with the small
 * Append helpers, writes them with raw descriptor calls, adds the backtrace and raises the signal
 * again. The folder buffer must be filled before the hooks go in, because the handler reads it
 * without a check.
 */
#include "platform/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/version.h"
#include "platform/xdg_dirs.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler needs is prepared before a crash: it may only call async-signal-safe functions.
char g_ReportFolder[1024];
bool g_Installed = false;
struct sigaction g_Previous[std::size(kSignals)];
alignas(16) char g_AltStack[64 * 1024];

// The buffer must already hold a terminated string, which is why callers zero their arrays first.
// Text that does not fit is cut, and one byte stays reserved for the terminator.
void AppendText(char* buffer, size_t size, const char* text) {
    size_t used = std::strlen(buffer);
    while (*text && used + 1 < size) buffer[used++] = *text++;
    buffer[used] = 0;
}

void AppendNumber(char* buffer, size_t size, unsigned long value) {
    char digits[24];
    int n = 0;
    // Digits come out lowest first, so 4096 is collected as 6, 9, 0, 4 and reversed below. The
    // body runs once even for zero, which gives "0".
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && n < 23);
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    AppendText(buffer, size, text);
}

void WriteAll(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t written = write(fd, text, left);
        // An error ends the output quietly; a short write continues with the rest.
        if (written <= 0) return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
    // A save in progress leaves no temporary beside its target.
    RemovePendingTemporaryFiles();
    // The folder takes at most 1023 characters, so the time, process id and extension still fit.
    char path[1200] = {0};
    AppendText(path, sizeof path, g_ReportFolder);
    AppendText(path, sizeof path, "crash-");
    AppendNumber(path, sizeof path, static_cast<unsigned long>(time(nullptr)));
    AppendText(path, sizeof path, "-");
    AppendNumber(path, sizeof path, static_cast<unsigned long>(getpid()));
    AppendText(path, sizeof path, ".txt");

    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char head[256] = {0};
        AppendText(head, sizeof head, kProductName);
        AppendText(head, sizeof head, " ");
        AppendText(head, sizeof head, kProgramVersion);
        AppendText(head, sizeof head, " crash report\nsignal: ");
        AppendNumber(head, sizeof head, static_cast<unsigned long>(sig));
        AppendText(head, sizeof head, "\naddress: ");
        AppendNumber(head, sizeof head, reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr));
        AppendText(head, sizeof head, "\nbacktrace:\n");
        WriteAll(fd, head);
        void* frames[64];
        int count = backtrace(frames, 64);
        // Writes straight to the descriptor, without the allocation that backtrace_symbols() would
        // need.
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }
    // Let the default action end the process with the same signal (and a core file where enabled).
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending and takes effect on
    // return.
    raise(sig);
}

}  // namespace

std::string DefaultCrashReportFolder() {
    const std::string base = XdgHomeDir("XDG_STATE_HOME", ".local/state");
    return (base.empty() ? std::string("/tmp") : base) + "/lumivex/";
}

bool InstallCrashHandler(const std::string& reportFolder) {
    std::string folder = reportFolder.empty() ? DefaultCrashReportFolder() : reportFolder;
    if (folder.back() != '/') folder += '/';
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A folder of 1023 characters is the longest accepted, as the terminator is copied too.
    if (ec || folder.size() >= sizeof g_ReportFolder) return false;
    std::memcpy(g_ReportFolder, folder.c_str(), folder.size() + 1);

    // A stack overflow leaves no stack for the handler: give it its own.
    stack_t stack{};
    stack.ss_sp = g_AltStack;
    stack.ss_size = sizeof g_AltStack;
    sigaltstack(&stack, nullptr);

    // backtrace() loads libgcc on first use, which is not safe inside a handler: do it now.
    void* warm[1];
    backtrace(warm, 1);

    struct sigaction action{};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &g_Previous[i]);
    g_Installed = true;
    return true;
}

void UninstallCrashHandler() {
    if (!g_Installed) return;
    // Restores what was active before the install, which need not be the default action.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_Previous[i], nullptr);
    g_Installed = false;
}
