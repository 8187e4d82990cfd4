#include "output/mp4_ffmpeg.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string HexCode(unsigned long code) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lX", code);
    return buf;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Starts argv[0] (used as a path, never looked up) with standard input from `inputFd` (or /dev/null
// when -1) and standard output and error on /dev/null. The child gets the default SIGPIPE action and
// an empty signal mask whatever this process uses. Returns 0 or the errno of the failure.
int SpawnProgram(const std::vector<std::string>& argv, int inputFd, pid_t& pid) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &set);
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attr, &set);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

// Waits for the child at most timeoutMs by polling waitpid. True with its status when it ended;
// false on time-out (the child still runs).
bool WaitBounded(pid_t pid, int timeoutMs, int& status) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) return true;
        if (w < 0 && errno != EINTR) {
            // Someone else reaped it (ECHILD): it has ended, with an unknown result.
            status = -1;
            return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void KillAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// What a waitpid status says about how FFmpeg ended; "" for exit code 0.
std::string DescribeExit(int status, const std::string& nonZeroPrefix) {
    if (status == -1) return "FFmpeg process was reaped elsewhere; its result is unknown";
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return {};
        return nonZeroPrefix + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) return "FFmpeg was ended by signal " + std::to_string(WTERMSIG(status));
    return "FFmpeg ended abnormally";
}

// Cleans an environment value or PATH entry: surrounding white space goes, and a value quoted as a
// whole loses its quotes.
std::string CleanEnvValue(std::string value) {
    const char* space = " \t\r\n\v\f";
    const auto first = value.find_first_not_of(space);
    if (first == std::string::npos) return {};
    value = value.substr(first, value.find_last_not_of(space) - first + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? CleanEnvValue(v) : std::string();
}

std::string Join(const std::string& base, std::initializer_list<const char*> parts) {
    fs::path p(base);
    for (const char* part : parts) p /= part;
    return p.string();
}

// SIGPIPE is held back for this thread while it writes to FFmpeg, so a dead FFmpeg shows up as EPIPE
// rather than ending the program; a SIGPIPE raised by our own write is taken back afterwards.
class CSigpipeGuard {
public:
    CSigpipeGuard() {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, &m_old);
    }
    ~CSigpipeGuard() {
        if (!m_wasPending) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t only;
                sigemptyset(&only);
                sigaddset(&only, SIGPIPE);
                const timespec zero{0, 0};
                while (sigtimedwait(&only, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    CSigpipeGuard(const CSigpipeGuard&) = delete;
    CSigpipeGuard& operator=(const CSigpipeGuard&) = delete;

private:
    sigset_t m_old;
    bool m_wasPending = false;
};

}  // namespace

std::string NormalizeFFmpegPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return (fs::path(path) / kFFmpegProgramName).string();
    return path;
}

bool CheckFFmpegExecutable(const std::string& path, std::string& message, int timeoutMs) {
    if (!IsRegularFile(path)) {
        message = "ffmpeg does not exist: " + path;
        return false;
    }
    // A bare name would be taken from the current folder by the check but looked up elsewhere by a
    // reader of the settings: say which file is meant.
    const std::string exe = path.find('/') == std::string::npos ? "./" + path : path;
    pid_t pid = -1;
    if (SpawnProgram({exe, "-hide_banner", "-version"}, -1, pid) != 0) {
        message = "posix_spawn(ffmpeg -version) failed for: " + path;
        return false;
    }
    int status = 0;
    if (!WaitBounded(pid, timeoutMs, status)) {
        KillAndReap(pid);
        message = "ffmpeg -version timed out: " + path;
        return false;
    }
    if (status == -1 || !WIFEXITED(status)) {
        message = "ffmpeg -version did not exit normally: " + path;
        return false;
    }
    if (WEXITSTATUS(status) != 0) {
        message = "ffmpeg -version returned non-zero exit code: " + std::to_string(WEXITSTATUS(status));
        return false;
    }
    message.clear();
    return true;
}

std::vector<std::string> FindFFmpegCandidates(const std::string& programPath) {
    std::vector<std::string> list;
    std::vector<std::string> seen;
    auto add = [&](const std::string& candidate) {
        if (candidate.empty()) return;
        // Linux file names are case-sensitive: only the same spelling after lexical clean-up is a
        // duplicate.
        std::string key = fs::path(candidate).lexically_normal().string();
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) return;
        seen.push_back(std::move(key));
        list.push_back(candidate);
    };

    if (!programPath.empty() && programPath.size() < 4096) {
        const fs::path folder = fs::path(programPath).parent_path();
        add(Join(folder.string(), {kFFmpegProgramName}));
        add(Join(folder.string(), {"ffmpeg", "bin", kFFmpegProgramName}));
        add(Join(folder.string(), {"third_party", "ffmpeg", kFFmpegProgramName}));
        add(Join(folder.parent_path().string(), {"third_party", "ffmpeg", kFFmpegProgramName}));
    }
    add(Env("FFMPEG_PATH"));
    if (const std::string home = Env("FFMPEG_HOME"); !home.empty()) {
        add(Join(home, {kFFmpegProgramName}));
        add(Join(home, {"bin", kFFmpegProgramName}));
    }
    if (const char* path = std::getenv("PATH")) {
        const std::string dirs = path;
        std::size_t start = 0;
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            const std::string entry = CleanEnvValue(dirs.substr(start, end - start));
            if (!entry.empty()) add(Join(entry, {kFFmpegProgramName}));
            start = end + 1;
        }
    }
    return list;
}

std::vector<std::string> BuildFFmpegArguments(const std::string& ffmpegPath, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t frameRate,
                                              const std::string& codecName, std::uint32_t bitRate,
                                              const std::string& outputPath) {
    return {ffmpegPath,
            "-y",
            "-loglevel",
            "error",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "bgra",
            "-s",
            std::to_string(width) + "x" + std::to_string(height),
            "-r",
            std::to_string(frameRate),
            "-i",
            "-",
            "-an",
            "-c:v",
            codecName,
            "-pix_fmt",
            "yuv420p",
            "-b:v",
            std::to_string(bitRate),
            outputPath};
}

CFFmpegProcess::~CFFmpegProcess() {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
    Kill();
}

void CFFmpegProcess::Kill() {
    if (m_pid > 0 && !m_exited) KillAndReap(m_pid);
    m_pid = -1;
}

bool CFFmpegProcess::Start(const std::vector<std::string>& argv, std::string& message) {
    if (argv.empty()) {
        message = "No FFmpeg command";
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        message = "pipe(stdin) failed: " + HexCode(static_cast<unsigned long>(errno));
        return false;
    }
    pid_t pid = -1;
    const int rc = SpawnProgram(argv, fds[0], pid);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        message = "posix_spawn(ffmpeg) failed for: " + argv[0] + " (error " +
                  HexCode(static_cast<unsigned long>(rc)) + ")";
        return false;
    }
    // Non-blocking, so a writer waiting for FFmpeg can notice that it stopped reading.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    m_pid = pid;
    m_input = fds[1];
    m_exited = false;
    m_exitStatus = 0;
    message = "FFmpeg backend opened";
    return true;
}

bool CFFmpegProcess::Write(const void* data, std::size_t size, int timeoutMs, std::string& message) {
    if (m_input < 0 || m_pid <= 0) {
        message = "FFmpeg is not running";
        return false;
    }
    CSigpipeGuard guard;
    const auto* p = static_cast<const unsigned char*>(data);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        const ssize_t n = ::write(m_input, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            continue;
        }
        if (n == 0) {
            message = "Writing to FFmpeg wrote nothing";
            return false;
        }
        if (errno == EINTR) continue;
        if (errno == EPIPE) {
            // FFmpeg has closed its input: it has ended or is about to. Reap it for the message.
            int status = 0;
            if (WaitBounded(m_pid, 1000, status)) {
                m_exited = true;
                m_exitStatus = status;
                const std::string how = DescribeExit(status, "FFmpeg returned non-zero exit code: ");
                message = "FFmpeg stopped reading frames" + (how.empty() ? std::string() : " (" + how + ")");
            } else {
                message = "FFmpeg closed its input";
            }
            return false;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            message = "Writing to FFmpeg failed: " + HexCode(static_cast<unsigned long>(errno));
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // It neither reads nor ends: a hung encoder. End it now, the stream is lost anyway.
            ::close(m_input);
            m_input = -1;
            Kill();
            message = "FFmpeg accepted no input for " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        pollfd pfd{m_input, POLLOUT, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
    return true;
}

bool CFFmpegProcess::Finish(int timeoutMs, std::string& message) {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
    if (m_pid <= 0) {
        message = "FFmpeg is not running";
        return false;
    }
    int status = m_exitStatus;
    if (!m_exited && !WaitBounded(m_pid, timeoutMs, status)) {
        Kill();
        message = "FFmpeg process timeout while finalizing";
        return false;
    }
    m_exited = true;
    m_pid = -1;
    message = DescribeExit(status, "FFmpeg returned non-zero exit code: ");
    return message.empty();
}
