#include "engine/model/model_import.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "engine/model/import/model_import_answer.h"
#include "foundation/data_folder.h"
#include "platform/file_read.h"

extern char** environ;

namespace {

constexpr const char* kHelperName = "lumivex-import";

// The helper program as found (or as a test set it: g_helperFixed), and whether the last look found a
// candidate that is there but not executable.
std::mutex g_helperMutex;
std::string g_helperPath;
bool g_helperFixed = false;
bool g_helperNotExecutable = false;

bool HelperNotExecutable() {
    std::lock_guard<std::mutex> lock(g_helperMutex);
    return g_helperNotExecutable;
}

// How long one wait for the helper lasts at most before the wait hook is asked again.
constexpr long long kWaitSliceMs = 50;
ModelImportWaitHook g_waitHook;
thread_local bool g_lastCancelled = false;

long long ClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string FolderOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool SendAll(int fd, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

bool IsProgram(const std::string& path) {
    return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

// The processor time the running process `pid` has used so far, in milliseconds; -1 when it cannot be
// told.
long long ProcessorMs(pid_t pid) {
    if (pid <= 0) return -1;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    // The fields after the command name (which may hold anything up to its last parenthesis): the
    // state, then 10 others, then the user and system time in clock ticks.
    const char* at = std::strrchr(text, ')');
    if (!at) return -1;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return -1;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<long long>((user + system) * 1000 / static_cast<unsigned long long>(ticks))
                     : -1;
}

std::string Seconds(long long ms) {
    return std::to_string((ms + 999) / 1000);
}

// A helper that has started and waits for its one model on its standard input (a socket, so that a
// helper gone meanwhile gives an error instead of SIGPIPE); its answer comes through a pipe.
struct CWaitingHelper {
    pid_t pid = -1;
    int request = -1;
    int answer = -1;
    // A memory file the helper may put a large answer in (its descriptor 3); -1: none.
    int shared = -1;
};

bool SpawnHelper(const std::string& program, CWaitingHelper& helper, std::string& error) {
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("the importer could not be started (") + std::strerror(errno) + ")";
        return false;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
        error = std::string("the importer could not be started (") + std::strerror(errno) + ")";
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    // Fewer, larger reads for a large scene.
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    // A large scene goes through memory both processes map, so that it is not copied through the pipe.
    // Sealing lets this process keep the helper from shrinking it while it is read.
    const int shared = ::memfd_create("lumivex-model", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[1], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (shared >= 0) posix_spawn_file_actions_adddup2(&actions, shared, model_import::kSharedFd);
    // Nothing else of this process reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, shared >= 0 ? model_import::kSharedFd + 1 : 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string wait = "--wait";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(wait.c_str()), nullptr};
    std::vector<std::string> environment = ModelImportHelperEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int rc = ::posix_spawn(&helper.pid, program.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[1]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[0]);
        ::close(out[0]);
        if (shared >= 0) ::close(shared);
        helper = CWaitingHelper();
        error = std::string("the importer could not be started (") + std::strerror(rc) + ")";
        return false;
    }
    helper.request = in[0];
    helper.answer = out[0];
    helper.shared = shared;
    return true;
}

void CloseAll(CWaitingHelper& helper) {
    if (helper.request >= 0) ::close(helper.request);
    if (helper.answer >= 0) ::close(helper.answer);
    if (helper.shared >= 0) ::close(helper.shared);
}

void Discard(CWaitingHelper& helper) {
    CloseAll(helper);
    if (helper.pid > 0) {
        ::kill(helper.pid, SIGKILL);
        int status = 0;
        while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    helper = CWaitingHelper();
}

// One helper is kept started ahead, so that the next model does not wait for a process to start and
// load the importer. It reads one model only, like any other. The program's end ends it
// (StopModelImportAhead, also at exit), and a helper that ends while it waits is reaped at once.
std::mutex g_waitingMutex;
CWaitingHelper g_waiting;

// The thread that reaps the waiting helper when it ends before it is used (its parent thread ended, it
// was killed): it waits on a descriptor of that one process, so no other child's status is taken from
// the code that started it. Started with the first waiting helper, stopped by StopModelImportAhead.
class CHelperWatch {
public:
    // After g_waiting changed (g_waitingMutex held): the thread watches the new one.
    void Changed() {
        if (!m_thread.joinable()) {
            m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (m_wake < 0) return;
            m_thread = std::thread([this] { Run(); });
            return;
        }
        Wake();
    }

    // Ends the thread (g_waitingMutex not held).
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(g_waitingMutex);
            if (!m_thread.joinable()) return;
            m_stop = true;
            Wake();
        }
        if (m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
        else
            m_thread.detach();
        std::lock_guard<std::mutex> lock(g_waitingMutex);
        ::close(m_wake);
        m_wake = -1;
        m_stop = false;
    }

private:
    void Wake() {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    void Run() {
        for (;;) {
            pid_t pid = -1;
            int process = -1;
            {
                std::lock_guard<std::mutex> lock(g_waitingMutex);
                if (m_stop) return;
                pid = g_waiting.pid;
                // While the lock is held the waiting helper is not reaped by anyone else, so the pid
                // still names it.
                if (pid > 0) process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
            }
            pollfd fds[2] = {{m_wake, POLLIN, 0}, {process, POLLIN, 0}};
            // Without a process descriptor (an old kernel) the helper is looked at twice a second.
            const int timeout = pid > 0 && process < 0 ? 500 : -1;
            if (::poll(fds, process >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) {
                if (process >= 0) ::close(process);
                return;
            }
            std::uint64_t count = 0;
            if (fds[0].revents & POLLIN) (void)!::read(m_wake, &count, sizeof count);
            if (process >= 0) ::close(process);
            if (pid <= 0) continue;
            std::lock_guard<std::mutex> lock(g_waitingMutex);
            if (g_waiting.pid != pid) continue;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                CloseAll(g_waiting);
                g_waiting = CWaitingHelper();
            }
        }
    }

    std::thread m_thread;
    int m_wake = -1;
    bool m_stop = false;
};

CHelperWatch g_watch;
// The process that started the waiting helper and its watch: a forked child that exits (a death test's)
// has neither, and must leave its parent's alone.
std::atomic<pid_t> g_watchOwner{-1};

// Starts the waiting helper (g_waitingMutex held) unless one waits.
void SpawnWaiting(const std::string& program) {
    if (g_waiting.pid > 0) return;
    std::string ignored;
    if (!SpawnHelper(program, g_waiting, ignored)) return;
    g_watchOwner = ::getpid();
    static const bool stopAtExit = (std::atexit(StopModelImportAhead), true);
    (void)stopAtExit;
    g_watch.Changed();
}

// A child process reading one model; its answer arrives through a pipe.
class CHelperRun {
public:
    ~CHelperRun() {
        if (m_fd >= 0) ::close(m_fd);
        if (m_mapped) ::munmap(m_mapped, m_mappedSize);
        if (m_shared >= 0) ::close(m_shared);
        Reap(true);
    }

    // Hands the request (address-space limit in MiB, processor seconds, path) to a helper: the one
    // started ahead when there is one, else a new one; then starts the next one ahead. The helper's
    // `limitMs` run from here.
    bool Start(const std::string& program, const std::string& request, long long limitMs,
               std::string& error) {
        std::lock_guard<std::mutex> lock(g_waitingMutex);
        for (int attempt = 0; attempt < 2; ++attempt) {
            CWaitingHelper helper = g_waiting;
            g_waiting = CWaitingHelper();
            if (helper.pid <= 0 && !SpawnHelper(program, helper, error)) return false;
            if (SendAll(helper.request, request)) {
                ::close(helper.request);
                m_pid = helper.pid;
                m_fd = helper.answer;
                m_shared = helper.shared;
                m_limitMs = limitMs;
                m_deadline = ClockMs() + limitMs;
                // What the helper used to start (its libraries, its warm heap) is not this model's.
                m_startCpuMs = std::max(ProcessorMs(m_pid), 0ll);
                SpawnWaiting(program);
                return true;
            }
            // Gone while it waited (its parent thread ended, or it was killed): a new one.
            Discard(helper);
        }
        error = "the importer could not be started";
        return false;
    }

    // Reads exactly `size` bytes before the deadline. False at the end of the output, on a read error or
    // when the time is up (m_timedOut).
    bool Read(char* into, std::size_t size) {
        while (size > 0) {
            const long long left = m_deadline - ClockMs();
            if (left <= 0 && Expired()) {
                m_timedOut = true;
                return false;
            }
            if (Cancelled()) return false;
            pollfd pfd{m_fd, POLLIN, 0};
            // Past the deadline the helper's processor time is looked at every slice.
            const long long slice = left <= 0    ? kWaitSliceMs
                                    : g_waitHook ? std::min(left, kWaitSliceMs)
                                                 : left;
            const int n = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(slice, INT_MAX)));
            if (n < 0 && errno != EINTR) return false;
            if (n <= 0) continue;
            const ssize_t got = ::read(m_fd, into, std::min<std::size_t>(size, std::size_t(1) << 30));
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) return false;
            into += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    // Waits for the child's end until the deadline (`wait`; else not at all), then kills it. Always
    // reaps it.
    void Finish(bool wait = true) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        while (m_pid > 0 && !m_timedOut) {
            int status = 0;
            rusage usage{};
            const pid_t w = ::wait4(m_pid, &status, WNOHANG, &usage);
            if (w == m_pid) {
                Reaped(status, usage);
                return;
            }
            if (w < 0 && errno != EINTR) {
                m_pid = -1;
                return;
            }
            if (!wait) break;
            if (ClockMs() >= m_deadline && Expired()) {
                m_timedOut = true;
                break;
            }
            if (Cancelled()) break;
            ::usleep(1000);
        }
        Reap(m_timedOut || m_cancelled || !wait);
    }

    // Asks the wait hook (at most every kWaitSliceMs); once it said cancel, stays cancelled. The time
    // the hook takes (the window drawing, a box it shows) is the program's, not the helper's: the
    // deadline moves on by it.
    bool Cancelled() {
        if (m_cancelled) return true;
        if (!g_waitHook) return false;
        const long long now = ClockMs();
        if (now - m_lastAsked < kWaitSliceMs) return false;
        m_cancelled = g_waitHook();
        m_lastAsked = ClockMs();
        m_deadline += m_lastAsked - now;
        return m_cancelled;
    }
    bool WasCancelled() const { return m_cancelled; }

    // The answer of `size` bytes the helper put in the shared memory file, mapped; null when it holds
    // no such answer. The file is sealed against shrinking first, so that no later change of the
    // helper's can take the mapped pages away while they are read.
    const char* MapShared(std::uint64_t size) {
        if (m_shared < 0 || size == 0 || size > SIZE_MAX) return nullptr;
        struct stat file {};
        if (::fcntl(m_shared, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0 ||
            ::fstat(m_shared, &file) != 0 || static_cast<std::uint64_t>(file.st_size) < size)
            return nullptr;
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, m_shared, 0);
        if (mapped == MAP_FAILED) return nullptr;
        m_mapped = mapped;
        m_mappedSize = size;
        return static_cast<const char*>(mapped);
    }

    // Whether the helper's time is up. The limit guards against a helper that hangs, so it counts the
    // processor time the helper used: on a busy machine (the program's other threads, other programs)
    // a good file that gets little of the processor is not refused for the wall-clock time that
    // passed meanwhile. A helper that waits without using the processor is stopped at four times the
    // limit of wall-clock time.
    bool Expired() const {
        if (ClockMs() >= m_deadline + 3 * m_limitMs) return true;
        const long long used = ProcessorMs(m_pid);
        return used < 0 || used - m_startCpuMs >= m_limitMs;
    }

    bool TimedOut() const { return m_timedOut; }
    // Whether this process killed the child (on time, or for a cancel or a damaged answer).
    bool Killed() const { return m_killed; }
    int Status() const { return m_status; }
    // The processor time the child used, in milliseconds.
    long long CpuMs() const { return m_cpuMs; }

private:
    void Reap(bool kill) {
        if (m_pid <= 0) return;
        if (kill) {
            ::kill(m_pid, SIGKILL);
            m_killed = true;
        }
        int status = 0;
        rusage usage{};
        while (::wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        Reaped(status, usage);
    }

    void Reaped(int status, const rusage& usage) {
        m_status = status;
        m_pid = -1;
        auto ms = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
        m_cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    }

    long long m_deadline = 0;
    long long m_limitMs = 0;
    long long m_startCpuMs = 0;
    long long m_cpuMs = 0;
    bool m_killed = false;
    pid_t m_pid = -1;
    int m_fd = -1;
    int m_shared = -1;
    void* m_mapped = nullptr;
    std::size_t m_mappedSize = 0;
    int m_status = 0;
    bool m_timedOut = false;
    bool m_cancelled = false;
    long long m_lastAsked = 0;
};

// Why a child that gave no whole answer failed. `cpuLimitMs`: the processor time it was allowed.
std::string ChildFailure(const CHelperRun& run, long long limitMs, long long cpuLimitMs) {
    if (run.WasCancelled()) {
        g_lastCancelled = true;
        return "the import was cancelled";
    }
    const int status = run.Status();
    if (run.TimedOut() || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        return "the importer took longer than " + Seconds(limitMs) + " s";
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGKILL && !run.Killed()) {
            // The processor-time limit's hard end; else someone else killed it, most often the kernel
            // when the machine's memory ran out.
            if (run.CpuMs() >= cpuLimitMs) return "the importer took longer than " + Seconds(limitMs) + " s";
            return "the importer was killed (signal 9); the memory may have run out";
        }
        return "the importer crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case model_import::kExitOutOfMemory:
                return "the importer ran out of memory";
            case 0:
                return "the importer's answer was cut short";
            default:
                return "the importer failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
        }
    }
    return "the importer failed";
}

CScenePtr ImportIsolated(const std::string& path, std::uint64_t bytes, std::string& error,
                         long long limitMs, std::vector<model_import::CModelNote>* notes) {
    const std::string& program = ModelImportHelperPath();
    if (program.empty()) {
        error = std::string("the model importer (") + kHelperName + ") " +
                (HelperNotExecutable() ? "is not executable" : "was not found");
        return nullptr;
    }
    g_lastCancelled = false;
    const std::uint64_t addressMiB = ModelImportAddressLimit(bytes) >> 20;
    const long long cpuSeconds = (limitMs + 999) / 1000 + 1;
    CHelperRun run;
    if (!run.Start(program, std::to_string(addressMiB) + " " + std::to_string(cpuSeconds) + "\n" + path,
                   limitMs, error))
        return nullptr;

    char header[model_import::kHeaderBytes];
    if (!run.Read(header, sizeof header) ||
        std::memcmp(header, model_import::kMagic, sizeof model_import::kMagic) != 0 ||
        (header[4] != model_import::kSceneStatus && header[4] != model_import::kErrorStatus &&
         header[4] != model_import::kSharedStatus)) {
        run.Finish();
        error = ChildFailure(run, limitMs, cpuSeconds * 1000);
        return nullptr;
    }
    std::uint64_t length = 0;
    for (int i = 12; i >= 5; --i) length = (length << 8) | static_cast<unsigned char>(header[i]);
    // The helper cannot have made more than its memory holds.
    if (length > (addressMiB << 20) || length > (std::uint64_t(1) << 40)) {
        run.Finish(false);
        error = "the importer's answer is damaged";
        return nullptr;
    }
    // The answer: in the output after the header, or whole (with a header of its own) in the shared file.
    const bool shared = header[4] == model_import::kSharedStatus;
    std::unique_ptr<char[]> payload;
    if (!shared) {
        payload.reset(new (std::nothrow) char[length + 1]);
        if (!payload) {
            run.Finish(false);
            error = "not enough memory for the model";
            return nullptr;
        }
    }
    const bool whole = shared || run.Read(payload.get(), length);
    // A whole answer is followed by the end of the output (the helper closes it before it exits).
    char extra = 0;
    const bool more = whole && run.Read(&extra, 1);
    if (!whole || run.TimedOut()) {
        run.Finish();
        error = ChildFailure(run, limitMs, cpuSeconds * 1000);
        return nullptr;
    }
    const char* data = payload.get();
    char status = header[4];
    if (shared && !more) {
        const char* frame = run.MapShared(length);
        std::uint64_t inner = 0;
        if (frame && length >= model_import::kHeaderBytes)
            for (int i = 12; i >= 5; --i) inner = (inner << 8) | static_cast<unsigned char>(frame[i]);
        if (!frame || length < model_import::kHeaderBytes ||
            std::memcmp(frame, model_import::kMagic, sizeof model_import::kMagic) != 0 ||
            (frame[4] != model_import::kSceneStatus && frame[4] != model_import::kErrorStatus) ||
            inner != length - model_import::kHeaderBytes) {
            run.Finish(false);
            error = "the importer's answer is damaged";
            return nullptr;
        }
        status = frame[4];
        data = frame + model_import::kHeaderBytes;
        length = inner;
    }
    if (more) {
        run.Finish(false);
        error = "the importer's answer is damaged";
        return nullptr;
    }
    if (status == model_import::kErrorStatus) {
        run.Finish();
        error.assign(data, length);
        if (error.empty()) error = "the model could not be read";
        return nullptr;
    }
    // The scene is read while the helper ends; it is reaped after.
    CScenePtr scene = model_import::SceneFromPayload(data, length, error, notes);
    run.Finish();
    return scene;
}

}  // namespace

// The helper's environment: this process's, with glibc's allocator asked to keep what it takes (a large
// top pad, large blocks from the heap, no trimming) and to use huge pages. A fresh process that builds a
// scene of many small blocks otherwise spends a good part of its time on page faults.
std::vector<std::string> ModelImportHelperEnvironment() {
    constexpr const char* kTunables =
        "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864:glibc.malloc.mmap_threshold=33554432:"
        "glibc.malloc.trim_threshold=268435456";
    std::vector<std::string> out;
    std::string tunables = kTunables;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("GLIBC_TUNABLES=", 0) == 0) {
            // The caller's own settings first; ours, later in the list, win.
            if (entry.size() > 15) tunables = entry.substr(15) + ":" + kTunables;
            continue;
        }
        out.push_back(entry);
    }
    out.push_back("GLIBC_TUNABLES=" + tunables);
    return out;
}

void SetModelImportWaitHook(ModelImportWaitHook hook) {
    g_waitHook = std::move(hook);
}

bool ModelImportWasCancelled() {
    return g_lastCancelled;
}

void StartModelImportAhead() {
    const std::string& program = ModelImportHelperPath();
    if (program.empty()) return;
    std::lock_guard<std::mutex> lock(g_waitingMutex);
    SpawnWaiting(program);
}

void StopModelImportAhead() {
    if (g_watchOwner != ::getpid()) return;
    g_watch.Stop();
    std::lock_guard<std::mutex> lock(g_waitingMutex);
    Discard(g_waiting);
}

pid_t ModelImportWaitingHelper() {
    std::lock_guard<std::mutex> lock(g_waitingMutex);
    return g_waiting.pid;
}

std::vector<std::string> ModelImporterExtensions() {
    std::string list;
    Assimp::Importer().GetExtensionList(list);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string extension = list.substr(start, end - start);
        start = end + 1;
        if (extension.rfind("*.", 0) == 0) extension = extension.substr(2);
        if (!extension.empty()) out.push_back(extension);
    }
    return out;
}

long long ModelImportTimeLimitMs(std::uint64_t bytes) {
    constexpr long long kBaseMs = 10000;
    constexpr long long kPerMiBMs = 1000;
    return kBaseMs + static_cast<long long>((bytes * kPerMiBMs) >> 20);
}

std::uint64_t ModelImportAddressLimit(std::uint64_t bytes) {
    constexpr std::uint64_t kBase = std::uint64_t(2) << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t memory =
        pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                                  : kBase;
    const std::uint64_t wanted = kBase + std::min<std::uint64_t>(bytes, std::uint64_t(1) << 34) * 64;
    return std::max(kBase, std::min(wanted, memory));
}

const std::string& ModelImportHelperPath() {
    std::lock_guard<std::mutex> lock(g_helperMutex);
    g_helperNotExecutable = false;
    // A candidate that is there but may not be run is told as such, not as missing.
    auto take = [](const std::string& candidate) {
        if (IsProgram(candidate)) return true;
        if (IsRegularFile(candidate)) g_helperNotExecutable = true;
        return false;
    };
    if (g_helperFixed) {
        static std::string none;
        return take(g_helperPath) ? g_helperPath : none;
    }
    if (!g_helperPath.empty()) return g_helperPath;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        const std::string beside = FolderOf(std::string(self, static_cast<std::size_t>(n))) + kHelperName;
        if (take(beside)) return g_helperPath = beside;
    }
    // The data folder as start-up sets it; before start-up has set it (programs that use the engine
    // alone, such as the tests), the folder it would be set from.
    std::string data = g_DataFolder;
    if (data.empty())
        if (const char* env = std::getenv("LUMIVEX_DATA"); env && *env) data = env;
    if (!data.empty()) {
        const std::string above = FolderOf(data) + kHelperName;
        if (take(above)) return g_helperPath = above;
    }
    return g_helperPath;
}

void SetModelImportHelperPath(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(g_helperMutex);
        g_helperPath = path;
        g_helperFixed = !path.empty();
    }
    // The helper that waits is the old program's.
    StopModelImportAhead();
}

namespace {

// An importer's error text as a reason: one line of at most 300 bytes (some importers quote what they
// could not parse).
std::string ShortReason(std::string text) {
    constexpr std::size_t kMax = 300;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (text.size() > kMax) {
        std::size_t cut = kMax;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    return text;
}

CScenePtr ImportAny(Assimp::Importer& importer, const std::string& path, std::uint64_t bytes,
                    std::string& error, const CModelImportOptions& options,
                    std::vector<model_import::CModelNote>* notes) {
    const long long limitMs = options.timeLimitMs > 0 ? options.timeLimitMs : ModelImportTimeLimitMs(bytes);
    switch (options.mode) {
        case EModelImport::kInProcess:
            if (!model_import::ReadModelFile(importer, path, error)) return nullptr;
            if (notes) *notes = model_import::ModelNotes(importer, path);
            return CScenePtr(importer.GetOrphanedScene());
        case EModelImport::kInProcessThroughDump:
            try {
                model_import::CAnswer answer;
                model_import::ReadAndDump(path, answer);
                if (answer.status != model_import::kSceneStatus) {
                    error = answer.error;
                    return nullptr;
                }
                const std::vector<char> frame = model_import::AnswerBytes(answer);
                return model_import::SceneFromPayload(frame.data() + model_import::kHeaderBytes,
                                                      frame.size() - model_import::kHeaderBytes, error, notes);
            } catch (const std::bad_alloc&) {
                error = "the importer ran out of memory";
                return nullptr;
            }
        case EModelImport::kIsolated:
        default:
            return ImportIsolated(path, bytes, error, limitMs, notes);
    }
}

}  // namespace

CScenePtr ImportModel(Assimp::Importer& importer, const std::string& path, std::uint64_t bytes,
                      std::string& error, const CModelImportOptions& options,
                      std::vector<model_import::CModelNote>* notes) {
    error.clear();
    if (notes) notes->clear();
    CScenePtr scene = ImportAny(importer, path, bytes, error, options, notes);
    if (!scene) error = ShortReason(error.empty() ? std::string("the model could not be read") : error);
    return scene;
}
