#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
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

// Temporaries are named after a hash of the target's name, not the name itself: the name of the
// temporary stays short however long the target's is, and a later save of the same target finds one
// a killed process left. ".lumivex-" followed by 16 hexadecimal digits, ".", a slot number and the
// extension; a save takes the first free slot, so saves of one target at the same time do not meet.
constexpr int kTemporarySlots = 64;

std::string SlotName(const std::string& folder, const std::string& name, int slot,
                     const std::string& extension) {
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (const unsigned char c : name) hash = (hash ^ c) * 0x100000001b3ull;
    char text[48];
    std::snprintf(text, sizeof text, ".lumivex-%016llx.%d", static_cast<unsigned long long>(hash), slot);
    return folder + text + extension;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file at `path` is still the one `fd` holds.
bool NamesDescriptor(const std::string& path, int fd) {
    struct stat named {};
    struct stat held {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && SameFile(named, held);
}

// Every temporary is locked (flock) by its writer for as long as it exists. One whose lock can be had
// is what a process that has ended left behind: it is removed. Only a regular file of the name is
// touched, never a link or anything else.
bool RemoveIfStale(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held {};
    bool removed = false;
    if (::fstat(fd, &held) == 0 && SameFile(st, held) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        NamesDescriptor(path, fd))
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Gives a temporary of the file `name` in `folder` a free slot: `make` makes the temporary under the
// name it is given and answers 0, or an errno value (EEXIST when the name is taken). A name held by a
// stale temporary is freed and tried again; stale ones in the slots after the one taken go as well.
int ClaimSlot(const std::string& folder, const std::string& name, const std::string& extension,
              const std::function<int(const std::string&)>& make, std::string& claimed) {
    claimed.clear();
    int slot = 0;
    for (; slot < kTemporarySlots; ++slot) {
        const std::string candidate = SlotName(folder, name, slot, extension);
        int result = make(candidate);
        if (result == EEXIST && RemoveIfStale(candidate)) result = make(candidate);
        if (result == 0) {
            claimed = candidate;
            break;
        }
        if (result != EEXIST) return result;
    }
    if (claimed.empty()) return EEXIST;
    for (++slot; slot < kTemporarySlots; ++slot) {
        const std::string candidate = SlotName(folder, name, slot, extension);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) break;
        RemoveIfStale(candidate);
    }
    return 0;
}

// The folder of `path` with its slash ("" for a bare name) and the name in it.
void SplitFolder(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates, locks and lists (for the signal handlers) a named temporary of `target` (links followed
// already): the descriptor, or -1 with an errno value in `error`.
int CreateNamedTemporary(const std::string& target, const std::string& extension, mode_t mode,
                         std::string& path, int& slot, int& error) {
    std::string folder, name;
    SplitFolder(target, folder, name);
    int fd = -1;
    // Signals are held while the temporary is created and listed, so that no interrupt can fall
    // between the two and leave an unlisted file behind.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    error = ClaimSlot(
        folder, name, extension,
        [&](const std::string& candidate) {
            const int made = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
            if (made < 0) return errno;
            // Locked at once; a stale-file check of another save that came in between took it away.
            if (::flock(made, LOCK_EX | LOCK_NB) != 0 || !NamesDescriptor(candidate, made)) {
                ::close(made);
                return EEXIST;
            }
            fd = made;
            return 0;
        },
        path);
    slot = fd >= 0 ? RegisterPending(path) : -1;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return fd;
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
    // No file yet is no obstacle; a name the system cannot look up (too long, a folder that may not be
    // searched) fails now with its reason rather than when the file is put in place.
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    // Only a regular file is replaced: a rename would put a file in place of a folder's entry for a
    // FIFO or a device (or, through a link, of /dev/null itself).
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kNotRegularFileError;
    // A rename needs only the folder's permission, so a file the user may not write would be replaced
    // all the same; a redirection or cp refuses it, and so does every save here.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
        return EACCES;
    return 0;
}

std::string SaveErrorText(int error) {
    if (error == kNotRegularFileError) return "Not a regular file";
    return std::strerror(error);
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
    // The writer that made `from` may not have flushed it to disk: it is, before it takes the place of
    // the old file, and the rename is made durable with the folder.
    if (const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
        const bool synced = ::fsync(fd) == 0;
        const int why = errno;
        ::close(fd);
        if (!synced) {
            if (error) *error = why;
            t_LastSaveError = why;
            return false;
        }
    }
    if (std::rename(from.c_str(), target.c_str()) == 0) {
        std::string folder, name;
        SplitFolder(target, folder, name);
        if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        if (error) *error = 0;
        return true;
    }
    failure = errno;
    if (failure == EXDEV) {
        // The link led to another file system: the content is copied there as a stream (never held
        // whole in memory) into a save of its own, which replaces the file in one step.
        failure = 0;
        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (in < 0) failure = errno;
        CAtomicOutputFile out;
        if (in >= 0 && out.Open(target)) {
            std::vector<char> buffer(1 << 16);
            bool ok = true;
            for (;;) {
                const ssize_t got = ::read(in, buffer.data(), buffer.size());
                if (got == 0) break;
                if (got < 0) {
                    if (errno == EINTR) continue;
                    failure = errno;
                    ok = false;
                    break;
                }
                if (!out.Write(buffer.data(), static_cast<std::size_t>(got))) {
                    ok = false;
                    break;
                }
            }
            if (ok && out.Commit()) {
                ::close(in);
                std::remove(from.c_str());
                if (error) *error = 0;
                return true;
            }
            out.Abort();
        }
        if (failure == 0) failure = out.GetError();
        if (in >= 0) ::close(in);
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
    std::string folder, name;
    SplitFolder(path, folder, name);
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
            // Locked as every temporary is, for the moment it has a name in Commit.
            ::flock(m_fd, LOCK_EX | LOCK_NB);
            fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) {
                m_error = errno;
                Abort();
                return false;
            }
        }
    }
    if (m_fd < 0) {
        fd = CreateNamedTemporary(path, ".tmp", 0600, m_tempPath, m_slot, m_error);
        if (fd < 0) {
            m_tempPath.clear();
            return false;
        }
        // The stream's descriptor goes in Commit before the rename; this one keeps the lock until after.
        m_lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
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
    if (CommitTarget(true)) return true;
    t_LastSaveError = m_error != 0 ? m_error : EIO;
    return false;
}

bool CAtomicOutputFile::CommitNew() {
    if (CommitTarget(false)) return true;
    t_LastSaveError = m_error != 0 ? m_error : EIO;
    return false;
}

void CAtomicOutputFile::CloseLock() {
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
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

// Gives the unnamed file a temporary name beside the target (0, or an errno value).
int CAtomicOutputFile::NameUnnamed(std::string& temp, int& slot) {
    std::string folder, name;
    SplitFolder(m_path, folder, name);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    const int result = ClaimSlot(
        folder, name, ".tmp",
        [&](const std::string& candidate) {
            int linked =
                ::linkat(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno != EEXIST)
                linked = ::linkat(m_fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
            return linked == 0 ? 0 : errno;
        },
        temp);
    slot = result == 0 ? RegisterPending(temp) : -1;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

bool CAtomicOutputFile::LinkUnnamedOverTarget(bool replace) {
    if (!replace) {
        // A new file only: the link fails (EEXIST) when another process made the target meanwhile.
        if (::linkat(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, m_path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == EEXIST) return false;
        if (::linkat(m_fd, "", AT_FDCWD, m_path.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) return false;
    }
    // rename() is what replaces the target in one step, and it needs a name to move: the file is
    // linked under a temporary name for the moment between link and rename.
    std::string temp;
    int slot = -1;
    if (const int result = NameUnnamed(temp, slot); result != 0) {
        errno = result;
        return false;
    }
    const bool moved = MoveTemporary(temp, replace);
    const int why = errno;
    if (!moved) ::unlink(temp.c_str());
    ReleasePending(slot);
    errno = why;
    return moved;
}

// Moves the temporary `from` onto the target: over it, or with `replace` false only where there is
// no target yet (EEXIST otherwise).
bool CAtomicOutputFile::MoveTemporary(const std::string& from, bool replace) {
    if (replace) return std::rename(from.c_str(), m_path.c_str()) == 0;
    if (::link(from.c_str(), m_path.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    // A file system without hard links: the rename that never replaces.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, m_path.c_str(), RENAME_NOREPLACE) == 0;
}

bool CAtomicOutputFile::CommitTarget(bool replace) {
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
        ok = ok && LinkUnnamedOverTarget(replace);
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
        ok = ok && MoveTemporary(m_tempPath, replace);
    }
    if (ok) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        CloseLock();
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
    CloseLock();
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

bool CreateFileAtomically(const std::string& path, std::string_view data, int newFileMode, int* error) {
    CAtomicOutputFile file;
    const bool written =
        file.Open(path, newFileMode) && file.Write(data.data(), data.size()) && file.CommitNew();
    if (error) *error = written ? 0 : file.GetError();
    return written;
}

CSaveTemporary::~CSaveTemporary() {
    Remove();
}

bool CSaveTemporary::Create(const std::string& path, const std::string& extension) {
    Remove();
    m_error = 0;
    InstallTemporaryFileCleanup();
    std::string target;
    if (!ResolveSaveTarget(path, target, &m_error)) return false;
    m_fd =
        CreateNamedTemporary(target, extension.empty() ? ".tmp" : extension, 0600, m_path, m_slot, m_error);
    if (m_fd < 0) {
        m_path.clear();
        return false;
    }
    return true;
}

void CSaveTemporary::Remove() {
    // Only while the name is still this temporary's, or (a writer put a new file there) when no other
    // save holds the file now: once moved away, another save may have taken the name.
    if (m_fd >= 0 && NamesDescriptor(m_path, m_fd))
        ::unlink(m_path.c_str());
    else if (!m_path.empty())
        RemoveIfStale(m_path);
    Release();
}

void CSaveTemporary::Unlock() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void CSaveTemporary::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    ReleasePending(m_slot);
    m_slot = -1;
    m_path.clear();
}
