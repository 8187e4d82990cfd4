/*
 * Finds programs on PATH and starts them with posix_spawn, either waiting for the result or
 * leaving them to run. Both ways resolve argv[0] first and give up before creating anything if it
 * is empty or not found. The waiting form reads the child's output through a pipe and then
 * collects its exit status, with one deadline covering both stages.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

// Hands this process's own environment on to the child.
extern char** environ;

namespace {

// The pointers borrow the strings in `argv`, which must outlive the result. posix_spawn needs the
// closing null pointer.
std::vector<char*> MakeArgv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::string FindOnPath(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` lets a trailing colon count as an empty entry: for "/bin:" the second pass starts at 5,
    // the length, and tries the current folder.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty PATH entry means the current folder.
        const std::string candidate =
            (end == start ? std::string(1, '.') : dirs.substr(start, end - start)) + "/" + program;
        struct stat st {};
        // A searchable folder passes the X_OK test too, so the file type is checked as well.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs, std::size_t maxOutput) {
    ProcessResult result;
    if (argv.empty()) return result;
    const std::string exe = FindOnPath(argv[0]);
    if (exe.empty()) return result;

    int pipeFd[2];
    // Close-on-exec keeps the pipe out of children that other threads spawn meanwhile; a stray
    // copy of the write end would hold back the end of file. The dup2 copy on descriptor 1 does
    // not carry the flag.
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
    // child.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    std::vector<char*> args = MakeArgv(argv);
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFd[1]);
    // The parent's write end is closed by now; otherwise the read loop would not see the end of
    // the output.
    if (rc != 0) {
        ::close(pipeFd[0]);
        return result;
    }
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool open = true;
    char buf[4096];
    while (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd pfd{pipeFd[0], POLLIN, 0};
        const int n = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        const ssize_t got = ::read(pipeFd[0], buf, sizeof buf);
        if (got > 0) {
            // Past the limit, bytes are still read but dropped, so the child does not block on a
            // full pipe. With a limit of 5000, a first read of 4096 is kept whole and the next
            // adds at most 904.
            const std::size_t room = maxOutput > result.output.size() ? maxOutput - result.output.size() : 0;
            result.output.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(got)));
        } else if (got == 0 || errno != EINTR) {
            open = false;
        }
    }
    ::close(pipeFd[0]);

    // The output is closed (or the time is up): wait for the exit, killing the child at the deadline.
    if (result.timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    // A child may close its output and run on, so the wait polls instead of blocking, and the
    // deadline still applies. After a kill the loop goes on until the child is reaped.
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) return result;
        if (w == 0) {
            if (!result.timedOut && std::chrono::steady_clock::now() >= deadline) {
                result.timedOut = true;
                ::kill(pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

bool StartProcess(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    const std::string exe = FindOnPath(argv[0]);
    if (exe.empty()) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // In a session of its own the child does not get the terminal's Ctrl+C or hang-up.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    std::vector<char*> args = MakeArgv(argv);
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    // Reap it in the background so it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
