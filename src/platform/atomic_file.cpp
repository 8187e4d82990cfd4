#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace {

// Temporaries that are being written, for the signal handler. A slot is claimed (1) while its path is
// copied in and only then published (2), so the handler never reads a half-written path.
constexpr int kPendingSlots = 64;
constexpr std::size_t kPendingPathMax = 4096;
struct CPendingTemp {
    std::atomic<int> state{0};
    char path[kPendingPathMax];
};
CPendingTemp g_Pending[kPendingSlots];

int RegisterPending(const std::string& path) {
    if (path.size() >= kPendingPathMax) return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = 0;
        if (g_Pending[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_Pending[i].path, path.c_str(), path.size() + 1);
            g_Pending[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void ReleasePending(int slot) {
    if (slot >= 0 && slot < kPendingSlots) g_Pending[slot].state.store(0);
}

extern "C" void RemovePendingAndDie(int sig) {
    // Only async-signal-safe calls: unlink, sigaction, raise.
    RemovePendingTemporaryFiles();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    raise(sig);
}

// With a handler installed (not SIG_IGN, which children would inherit) a write past the file-size
// limit fails with EFBIG, and the save reports that.
extern "C" void IgnoreFileSizeSignal(int) {}

void InstallIfDefault(int sig, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// The permission bits a newly created file gets from the process umask (mkstemp makes 0600).
mode_t UmaskMode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// What the system answered to the last save of this thread that failed.
thread_local int t_LastSaveError = 0;

// Whether saves start in an unnamed file; cleared only by tests of the named way.
std::atomic<bool> g_UnnamedTemporaries{true};

// The path through which a process opens its own descriptor: for an unnamed file the only one.
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// "folder/.name." followed by six characters from [A-Za-z0-9], as mkstemp would choose them.
std::string TemporaryName(const std::string& folder, const std::string& name) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex mutex;
    static std::minstd_rand random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              (static_cast<long long>(::getpid()) << 16)));
    std::string out = folder + "." + name + ".";
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = 0; i < 6; ++i) out += kChars[random() % (sizeof(kChars) - 1)];
    return out;
}

// Every signal whose default action ends the process and that a handler can catch, except SIGXFSZ
// (a failed write instead, below); the real-time signals are added at run time.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
};
}  // namespace

void RemovePendingTemporaryFiles() {
    for (CPendingTemp& p : g_Pending)
        if (p.state.load() == 2) ::unlink(p.path);
}

void InstallTemporaryFileCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : kEndingSignals) InstallIfDefault(sig, RemovePendingAndDie);
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallIfDefault(sig, RemovePendingAndDie);
        InstallIfDefault(SIGXFSZ, IgnoreFileSizeSignal);
    });
}

CAtomicOutputFile::~CAtomicOutputFile() {
    if (m_error != 0) t_LastSaveError = m_error;
    Abort();
}

bool ResolveSaveTarget(const std::string& path, std::string& target, int* error) {
    if (error) *error = 0;
    std::string current = path;
    // As the system itself does, a chain of links longer than this is taken for a loop.
    constexpr int kMaxLinks = 40;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (links == kMaxLinks) {
            if (error) *error = ELOOP;
            return false;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
            if (error) *error = length < 0 ? errno : EIO;
            return false;
        }
        std::string next(buffer.data(), static_cast<std::size_t>(length));
        // A relative link names its target from the folder the link is in.
        if (next[0] != '/') {
            const std::size_t slash = current.find_last_of('/');
            if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
        }
        current = std::move(next);
    }
    target = std::move(current);
    return true;
}

int CheckReplaceable(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return 0;
    // A rename needs only the folder's permission, so a file the user may not write would be replaced
    // all the same; a redirection or cp refuses it, and so does every save here.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
        return EACCES;
    return 0;
}

bool MoveFileOverTarget(const std::string& from, const std::string& path, int* error) {
    int failure = 0;
    std::string target;
    if (!ResolveSaveTarget(path, target, &failure) || (failure = CheckReplaceable(target)) != 0) {
        if (error) *error = failure;
        t_LastSaveError = failure;
        return false;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(from.c_str(), st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
    if (std::rename(from.c_str(), target.c_str()) == 0) {
        if (error) *error = 0;
        return true;
    }
    failure = errno;
    if (failure == EXDEV) {
        // The link led to another file system: the content is copied there, replacing the file in one step.
        std::string data;
        if (std::FILE* in = std::fopen(from.c_str(), "rb")) {
            char buffer[65536];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, got);
            const bool readOk = !std::ferror(in);
            std::fclose(in);
            if (readOk && WriteFileAtomically(target, data, CAtomicOutputFile::kUmaskMode, &failure)) {
                std::remove(from.c_str());
                if (error) *error = 0;
                return true;
            }
        }
    }
    if (error) *error = failure != 0 ? failure : EIO;
    t_LastSaveError = failure != 0 ? failure : EIO;
    return false;
}

void SetUnnamedTemporaryFiles(bool enabled) {
    g_UnnamedTemporaries.store(enabled);
}

bool CAtomicOutputFile::OpenTarget(const std::string& requested, int newFileMode) {
    Abort();
    m_error = 0;
    if (requested.empty()) {
        m_error = ENOENT;
        return false;
    }
    InstallTemporaryFileCleanup();
    // A link is kept and the file it names is replaced, as editors do: the temporary goes beside
    // that file, so the rename stays in its folder.
    if (!ResolveSaveTarget(requested, m_path, &m_error)) return false;
    if ((m_error = CheckReplaceable(m_path)) != 0) return false;
    const std::string& path = m_path;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    struct stat st {};
    // The set-user-ID and set-group-ID bits were given to the old content, not to what replaces it
    // (a write into the file would clear them as well).
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        m_mode = st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    else
        m_mode = newFileMode >= 0 ? static_cast<mode_t>(newFileMode) : UmaskMode();
    int fd = -1;
    // An unnamed file in the target's folder: a process killed before the rename (even by SIGKILL,
    // which no handler sees) leaves nothing behind. It gets its name only in Commit, through its
    // /proc path; without /proc, or on a file system that has no unnamed files, the named way follows.
    if (g_UnnamedTemporaries.load() && ::access("/proc/self/fd", X_OK) == 0) {
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, m_mode & 0777);
        if (fd >= 0) {
            m_fd = fd;
            m_tempPath = DescriptorPath(fd);
            fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) {
                m_error = errno;
                Abort();
                return false;
            }
        }
    }
    if (m_fd < 0) {
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string pattern = folder + "." + name + ".XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // Signals are held while the temporary is created and registered, so that no interrupt can fall
        // between the two and leave an unlisted file behind.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        fd = mkostemp(buffer.data(), O_CLOEXEC);
        if (fd < 0) m_error = errno;
        if (fd >= 0) {
            m_tempPath = buffer.data();
            m_slot = RegisterPending(m_tempPath);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (fd < 0) return false;
    }
    ::fchmod(fd, m_mode);
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        m_error = errno;
        ::close(fd);
        Abort();
        return false;
    }
    return true;
}

bool CAtomicOutputFile::Write(const void* data, std::size_t size) {
    if (!m_file) return false;
    if (size == 0 || std::fwrite(data, 1, size, m_file) == size) return true;
    if (m_error == 0) m_error = errno != 0 ? errno : EIO;
    t_LastSaveError = m_error;
    return false;
}

bool CAtomicOutputFile::Open(const std::string& path, int newFileMode) {
    if (OpenTarget(path, newFileMode)) return true;
    t_LastSaveError = m_error != 0 ? m_error : EIO;
    return false;
}

bool CAtomicOutputFile::Commit() {
    if (CommitTarget()) return true;
    t_LastSaveError = m_error != 0 ? m_error : EIO;
    return false;
}

void CAtomicOutputFile::NoteError(int error) {
    m_error = error;
    if (error != 0) t_LastSaveError = error;
}

int LastSaveError() {
    return t_LastSaveError;
}

void ClearLastSaveError() {
    t_LastSaveError = 0;
}

void CAtomicOutputFile::ReleaseStream() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool CAtomicOutputFile::LinkUnnamedOverTarget() {
    const std::size_t slash = m_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // rename() is what replaces the target in one step, and it needs a name to move: the file is
    // linked under a fresh temporary name for the moment between link and rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TemporaryName(folder, name);
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        int linked = ::linkat(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno != EEXIST)
            linked = ::linkat(m_fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH);
        const int slot = linked == 0 ? RegisterPending(temp) : -1;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (linked != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool renamed = std::rename(temp.c_str(), m_path.c_str()) == 0;
        if (!renamed) ::unlink(temp.c_str());
        ReleasePending(slot);
        return renamed;
    }
    return false;
}

bool CAtomicOutputFile::CommitTarget() {
    if (m_tempPath.empty()) return false;
    // What the failing call answers is what the save reports.
    errno = 0;
    bool ok = true;
    if (m_fd >= 0) {
        // Unnamed: the stream (a second descriptor) goes first; the file lives on in m_fd.
        if (m_file) {
            ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
            ok = (std::fclose(m_file) == 0) && ok;
            m_file = nullptr;
        }
        ok = ok && ::fchmod(m_fd, m_mode) == 0 && ::fsync(m_fd) == 0;
        ok = ok && LinkUnnamedOverTarget();
    } else {
        if (m_file) {
            ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
            ok = ok && ::fsync(::fileno(m_file)) == 0;
            ok = (std::fclose(m_file) == 0) && ok;
            m_file = nullptr;
        } else {
            // Written by the caller, who may have put a new file in its place: the mode is set again.
            const int fd = ::open(m_tempPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            ok = fd >= 0 && ::fchmod(fd, m_mode) == 0 && ::fsync(fd) == 0;
            if (fd >= 0) ::close(fd);
        }
        ok = ok && std::rename(m_tempPath.c_str(), m_path.c_str()) == 0;
    }
    if (ok) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        ReleasePending(m_slot);
        m_slot = -1;
        m_tempPath.clear();
        // The rename itself is made durable with the folder.
        const std::size_t slash = m_path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : m_path.substr(0, slash + 1);
        if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }
    if (m_error == 0) m_error = errno != 0 ? errno : EIO;
    Abort();
    return false;
}

void CAtomicOutputFile::Abort() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_fd >= 0) {
        // An unnamed file goes with its last descriptor.
        ::close(m_fd);
        m_fd = -1;
    } else if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
    }
    m_tempPath.clear();
    ReleasePending(m_slot);
    m_slot = -1;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, int newFileMode, int* error) {
    CAtomicOutputFile file;
    const bool written = file.Open(path, newFileMode) && file.Write(data.data(), data.size()) && file.Commit();
    if (error) *error = written ? 0 : file.GetError();
    return written;
}
