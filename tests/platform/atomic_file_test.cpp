// The one way files are replaced: permissions kept, nothing partial left behind (an unnamed file leaves
// nothing even when the process is killed outright; a named temporary is removed when a signal ends the
// process), and a write past the file-size limit fails instead of killing.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Saves go through a named temporary (the way of file systems without unnamed files) while it lives.
class CNamedTemporaries {
public:
    explicit CNamedTemporaries(bool named) { SetUnnamedTemporaryFiles(!named); }
    ~CNamedTemporaries() { SetUnnamedTemporaryFiles(true); }
};

}  // namespace

TEST(AtomicFile, TheReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed file");
        const CNamedTemporaries way(named);
        CScratchFolder folder;
        const std::string secret = folder / "secret.ini";
        CScratchFolder::Write(secret, "old");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        ASSERT_TRUE(WriteFileAtomically(secret, "new"));
        EXPECT_EQ(CScratchFolder::Read(secret), "new");
        EXPECT_EQ(ModeOf(secret), 0600u);

        const mode_t mask = ::umask(022);
        ASSERT_TRUE(WriteFileAtomically(folder / "fresh.txt", "x"));
        EXPECT_EQ(ModeOf(folder / "fresh.txt"), 0644u);
        ASSERT_TRUE(WriteFileAtomically(folder / "private.reg", "x", 0600));
        EXPECT_EQ(ModeOf(folder / "private.reg"), 0600u);
        ::umask(mask);
        EXPECT_EQ(FolderEntries(folder.Path()).size(), 3u);  // no temporaries
    }
}

// A link stays a link and the file it names gets the save, however the link is spelt (relative,
// absolute, a chain); a link that points nowhere gets a new file where it points when that folder
// exists, and is refused with the system's reason otherwise, as is a loop of links. The same holds for
// writers that finish a temporary of their own and move it into place.
TEST(AtomicFile, ALinkIsKeptAndTheFileItNamesIsWritten) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link -> what it points at
        const char* written;                                     // the file that must get the save
        int error;                                               // expected errno when refused
    };
    const Case cases[] = {
        {"relative", {{"link.ini", "dot/real.ini"}}, "dot/real.ini", 0},
        {"absolute", {{"link.ini", "@/dot/real.ini"}}, "dot/real.ini", 0},
        {"chain", {{"link.ini", "dot/middle.ini"}, {"dot/middle.ini", "real.ini"}}, "dot/real.ini", 0},
        {"points nowhere", {{"link.ini", "dot/missing.ini"}}, "dot/missing.ini", 0},
        {"points into no folder", {{"link.ini", "gone/missing.ini"}}, nullptr, ENOENT},
        {"loop", {{"link.ini", "other.ini"}, {"other.ini", "link.ini"}}, nullptr, ELOOP},
    };
    enum Writer { kStream, kMove };
    for (const Writer writer : {kStream, kMove}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (writer == kStream ? " (stream)" : " (moved temporary)"));
            CScratchFolder folder;
            std::filesystem::create_directories(folder / "dot");
            CScratchFolder::Write(folder / "dot/real.ini", "old");
            ASSERT_EQ(::chmod((folder / "dot/real.ini").c_str(), 0640), 0);
            for (const auto& [link, to] : c.links) {
                const std::string target = to[0] == '@' ? folder.Path() + to.substr(1) : to;
                ASSERT_EQ(::symlink(target.c_str(), (folder / link).c_str()), 0);
            }
            const std::string path = folder / "link.ini";
            int error = -1;
            bool saved = false;
            if (writer == kStream) {
                saved = WriteFileAtomically(path, "new", CAtomicOutputFile::kUmaskMode, &error);
            } else {
                const std::string temp = folder / "made.tmp";
                CScratchFolder::Write(temp, "new");
                saved = MoveFileOverTarget(temp, path, &error);
                EXPECT_EQ(std::filesystem::exists(temp), saved ? false : true);
            }
            std::error_code ec;
            EXPECT_TRUE(std::filesystem::is_symlink(path, ec));
            if (c.written) {
                ASSERT_TRUE(saved) << std::strerror(error);
                EXPECT_EQ(CScratchFolder::Read(folder / c.written), "new");
                if (std::string(c.written) == "dot/real.ini") EXPECT_EQ(ModeOf(folder / c.written), 0640u);
            } else {
                EXPECT_FALSE(saved);
                EXPECT_EQ(error, c.error);
            }
            EXPECT_EQ(std::filesystem::is_regular_file(folder / "dot/real.ini") &&
                          CScratchFolder::Read(folder / "dot/real.ini") == "old",
                      c.written == nullptr || std::string(c.written) != "dot/real.ini");
            // Nothing but what the case made: no temporary beside the link or the target.
            for (const std::string& sub : {folder.Path(), folder / "dot"})
                for (const std::string& name : FolderEntries(sub))
                    EXPECT_NE(name[0], '.') << sub << "/" << name;
        }
    }
}

// A file the user may not write (another user's, mode 0444) is refused with EACCES and kept, as a
// redirection or cp would refuse it, even though the folder would let a rename replace it; the user's
// own file in the same folder is replaced and keeps its mode. Run by an unprivileged user in a child.
TEST(AtomicFile, AFileTheUserMayNotWriteIsRefusedAndKept) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user and to drop to uid 65534";
    CScratchFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    const std::string theirs = folder / "theirs.png", mine = folder / "mine.png";
    CScratchFolder::Write(theirs, "their picture");
    ASSERT_EQ(::chmod(theirs.c_str(), 0444), 0);
    CScratchFolder::Write(mine, "my picture");
    ASSERT_EQ(::chown(mine.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 0604), 0);
    const std::string temp = folder / "made.tmp";
    CScratchFolder::Write(temp, "new");
    ASSERT_EQ(::chown(temp.c_str(), 65534, 65534), 0);

    const pid_t pid = fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(100);
        // Each check failed adds its bit to the exit status.
        int failed = 0, error = 0;
        if (WriteFileAtomically(theirs, "new", CAtomicOutputFile::kUmaskMode, &error) || error != EACCES)
            failed |= 1;
        CAtomicOutputFile file;
        if (file.Open(theirs) || file.GetError() != EACCES) failed |= 2;
        if (MoveFileOverTarget(temp, theirs, &error) || error != EACCES) failed |= 4;
        if (!WriteFileAtomically(mine, "new")) failed |= 8;
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "could not drop to uid 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(CScratchFolder::Read(theirs), "their picture");
    EXPECT_EQ(ModeOf(theirs), 0444u);
    EXPECT_EQ(CScratchFolder::Read(mine), "new");
    EXPECT_EQ(ModeOf(mine), 0604u);
}

// Both ways write through the stream or, for the archive writer, through the path the file has while
// it is written, and only the named way shows a second file in the folder meanwhile.
TEST(AtomicFile, BothWaysCarryTheSaveAndOnlyTheNamedOneShowsInTheFolder) {
    for (const bool named : {false, true}) {
        for (const bool byPath : {false, true}) {
            SCOPED_TRACE(std::string(named ? "named temporary" : "unnamed file") +
                         (byPath ? ", by path" : ""));
            const CNamedTemporaries way(named);
            CScratchFolder folder;
            const std::string target = folder / "scene.lvp";
            CScratchFolder::Write(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
            CAtomicOutputFile file;
            ASSERT_TRUE(file.Open(target));
            if (byPath) {
                file.ReleaseStream();
                // As the archive writer opens it: read and write, the file kept.
                std::fstream out(file.GetTempPath(), std::ios::binary | std::ios::in | std::ios::out);
                ASSERT_TRUE(out.is_open()) << file.GetTempPath();
                out << "new data";
            } else {
                ASSERT_TRUE(file.Write("new data", 8));
                std::fflush(file.File());
            }
            const auto during = FolderEntries(folder.Path());
            if (named) {
                ASSERT_EQ(during.size(), 2u);
                EXPECT_EQ(std::filesystem::path(file.GetTempPath()).parent_path(), folder.Path());
            } else {
                EXPECT_EQ(during, std::vector<std::string>{"scene.lvp"});
            }
            EXPECT_EQ(CScratchFolder::Read(target), "old");
            ASSERT_TRUE(file.Commit());
            EXPECT_EQ(CScratchFolder::Read(target), "new data");
            EXPECT_EQ(ModeOf(target), 0640u);
            EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"scene.lvp"});
        }
    }
    // An abandoned save leaves the old file and nothing else.
    for (const bool named : {false, true}) {
        const CNamedTemporaries way(named);
        CScratchFolder folder;
        CScratchFolder::Write(folder / "a.txt", "old");
        {
            CAtomicOutputFile file;
            ASSERT_TRUE(file.Open(folder / "a.txt"));
            ASSERT_TRUE(file.Write("half", 4));
        }
        EXPECT_EQ(CScratchFolder::Read(folder / "a.txt"), "old");
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.txt"});
    }
}

// A save killed outright in the middle of its data (SIGKILL, which no handler sees) leaves the old file
// and nothing else beside it.
TEST(AtomicFile, ASaveKilledInTheMiddleLeavesNothingBehind) {
    CScratchFolder folder;
    const std::string target = folder / "project.lvp";
    CScratchFolder::Write(target, "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(ready[0]);
        CAtomicOutputFile file;
        const std::string block(1 << 20, 'x');  // a project's size
        if (!file.Open(target) || !file.Write(block.data(), block.size()) || std::fflush(file.File()) != 0)
            _exit(3);
        if (::write(ready[1], "w", 1) != 1) _exit(4);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char written = 0;
    const bool wrote = ::read(ready[0], &written, 1) == 1;
    ::close(ready[0]);
    EXPECT_TRUE(wrote) << "the child could not write its data";
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"project.lvp"})
        << "while the data is written";
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(CScratchFolder::Read(target), "old");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"project.lvp"});
}

// A process ended by a signal in the middle of a save leaves the old file and no ".name.XXXXXX"
// beside it: every signal whose default action ends the process. The fault signals are left to the
// crash handler's test (sanitizers take some of them over).
TEST(AtomicFile, TemporariesAreRemovedWhenASignalEndsTheProcess) {
    std::vector<int> signals = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                SIGUSR2, SIGTRAP, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
                                SIGPWR,  SIGSYS,  SIGRTMIN,  SIGRTMIN + 1, SIGRTMAX};
    for (const bool named : {false, true}) {
        const CNamedTemporaries way(named);
        for (const int sig : signals) {
            SCOPED_TRACE(std::to_string(sig) + (named ? " named temporary" : " unnamed file"));
            CScratchFolder folder;
            const std::string target = folder / "project.lvp";
            CScratchFolder::Write(target, "old");
            const pid_t pid = fork();
            if (pid == 0) {
                const struct rlimit noCore { 0, 0 };
                setrlimit(RLIMIT_CORE, &noCore);
                CAtomicOutputFile file;
                if (!file.Open(target) || !file.Write("half", 4)) _exit(3);
                std::fflush(file.File());
                raise(sig);
                _exit(4);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), sig);
            EXPECT_EQ(CScratchFolder::Read(target), "old");
            EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"project.lvp"});
        }
    }
}

TEST(AtomicFile, AWritePastTheFileSizeLimitFailsTheSave) {
    CScratchFolder folder;
    const std::string target = folder / "big.png";
    CScratchFolder::Write(target, "old");
    const pid_t pid = fork();
    if (pid == 0) {
        struct rlimit limit {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string data(100000, 'x');
        _exit(WriteFileAtomically(target, data) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(CScratchFolder::Read(target), "old");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"big.png"});
}

namespace {

enum class ESpecial { kFolder, kFifo, kSocket, kDevice };

// Makes a folder, FIFO, socket or character device (a copy of /dev/null's numbers, inside the scratch
// folder) at `path`; false when this system does not let the test make it.
bool MakeSpecial(ESpecial kind, const std::string& path) {
    switch (kind) {
        case ESpecial::kFolder:
            return ::mkdir(path.c_str(), 0755) == 0;
        case ESpecial::kFifo:
            return ::mkfifo(path.c_str(), 0644) == 0;
        case ESpecial::kSocket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return made;
        }
        case ESpecial::kDevice:
            return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    return false;
}

mode_t TypeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

}  // namespace

// Only a regular file is replaced: a folder, a FIFO, a socket or a device at the target, named directly
// or through a link or a chain of links, is refused with its reason by every way of saving, and stays
// what it was (a FIFO is never opened, so no save waits on it).
TEST(AtomicFile, ATargetThatIsNoRegularFileIsRefusedAndKept) {
    struct Case {
        const char* name;
        ESpecial kind;
        int links;  // 0: the special file itself; 1: a link to it; 2: a link to a link to it
        int error;
    };
    const Case cases[] = {
        {"folder", ESpecial::kFolder, 0, EISDIR},
        {"link to a folder", ESpecial::kFolder, 1, EISDIR},
        {"fifo", ESpecial::kFifo, 0, kNotRegularFileError},
        {"link to a fifo", ESpecial::kFifo, 1, kNotRegularFileError},
        {"chain ending in a fifo", ESpecial::kFifo, 2, kNotRegularFileError},
        {"socket", ESpecial::kSocket, 0, kNotRegularFileError},
        {"link to a device", ESpecial::kDevice, 1, kNotRegularFileError},
    };
    enum Writer { kStream, kNew, kMove };
    for (const bool named : {false, true}) {
        const CNamedTemporaries way(named);
        for (const Case& c : cases) {
            for (const Writer writer : {kStream, kNew, kMove}) {
                SCOPED_TRACE(std::string(c.name) + (named ? ", named" : ", unnamed") + ", writer " +
                             std::to_string(writer));
                CScratchFolder folder;
                const std::string special = folder / "out.png";
                if (!MakeSpecial(c.kind, special)) {
                    std::cout << "skipped (cannot make it here): " << c.name << "\n";
                    continue;
                }
                std::string path = special;
                for (int l = 0; l < c.links; ++l) {
                    const std::string link = folder / ("link" + std::to_string(l) + ".png");
                    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
                    path = link;
                }
                int error = -1;
                bool saved = false;
                if (writer == kStream) {
                    saved = WriteFileAtomically(path, "new", CAtomicOutputFile::kUmaskMode, &error);
                } else if (writer == kNew) {
                    saved = CreateFileAtomically(path, "new", CAtomicOutputFile::kUmaskMode, &error);
                    if (!saved && error == EEXIST) error = c.error;  // refused as existing: as good
                } else {
                    CScratchFolder other;
                    const std::string temp = other / "made.tmp";
                    CScratchFolder::Write(temp, "new");
                    saved = MoveFileOverTarget(temp, path, &error);
                }
                EXPECT_FALSE(saved);
                EXPECT_EQ(error, c.error) << SaveErrorText(error);
                EXPECT_EQ(TypeOf(special), c.kind == ESpecial::kFolder   ? S_IFDIR
                                           : c.kind == ESpecial::kFifo   ? S_IFIFO
                                           : c.kind == ESpecial::kSocket ? S_IFSOCK
                                                                         : S_IFCHR);
                for (const std::string& name : FolderEntries(folder.Path())) EXPECT_NE(name[0], '.') << name;
            }
        }
    }
    EXPECT_EQ(SaveErrorText(kNotRegularFileError), "Not a regular file");
}

// A name of up to 255 bytes saves by both ways: the temporary's name is short whatever the target's,
// and hidden.
TEST(AtomicFile, TheLongestLegalNameSavesAndTheTemporaryNameStaysShort) {
    for (const bool named : {false, true}) {
        for (const std::size_t length : {247u, 248u, 255u}) {
            SCOPED_TRACE(std::to_string(length) + (named ? " named" : " unnamed"));
            const CNamedTemporaries way(named);
            CScratchFolder folder;
            const std::string target = folder / (std::string(length - 4, 'n') + ".png");
            CScratchFolder::Write(target, "old");
            CAtomicOutputFile file;
            ASSERT_TRUE(file.Open(target)) << std::strerror(file.GetError());
            ASSERT_TRUE(file.Write("new", 3));
            if (named) {
                const std::string temp = std::filesystem::path(file.GetTempPath()).filename();
                EXPECT_EQ(temp[0], '.');
                EXPECT_LE(temp.size(), 40u) << temp;
            }
            ASSERT_TRUE(file.Commit()) << std::strerror(file.GetError());
            EXPECT_EQ(CScratchFolder::Read(target), "new");
            EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u);
            // The writers that finish a temporary of their own make theirs the same way.
            CSaveTemporary temp;
            ASSERT_TRUE(temp.Create(target, ".avi")) << std::strerror(temp.GetError());
            EXPECT_LE(std::filesystem::path(temp.GetPath()).filename().string().size(), 40u);
            CScratchFolder::Write(temp.GetPath(), "moved");
            int error = 0;
            ASSERT_TRUE(MoveFileOverTarget(temp.GetPath(), target, &error)) << std::strerror(error);
            temp.Release();
            EXPECT_EQ(CScratchFolder::Read(target), "moved");
            EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u);
        }
    }
    // One byte more is no legal name: refused before anything is written, with the system's reason.
    CScratchFolder folder;
    const std::string tooLong = folder / std::string(256, 'n');
    EXPECT_EQ(CheckReplaceable(tooLong), ENAMETOOLONG);
    int error = 0;
    EXPECT_FALSE(WriteFileAtomically(tooLong, "x", CAtomicOutputFile::kUmaskMode, &error));
    EXPECT_EQ(error, ENAMETOOLONG);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

// A temporary left by a process killed outright (SIGKILL, no handler runs) is removed by the next save
// of the same target, by either way and by a writer's own temporary. A temporary whose writer still
// runs, the temporary of another target and any other file stay.
TEST(AtomicFile, ALaterSaveOfTheTargetRemovesAStaleTemporaryAndNothingElse) {
    // A child that makes a temporary of `target` and either dies at once (SIGKILL) or keeps it while it
    // waits for its pipe to close; answers the temporary's path.
    struct CChild {
        pid_t pid = -1;
        int release = -1;
    };
    auto leave = [](const std::string& target, bool named, bool die, CChild& child) {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) return std::string();
        child.pid = fork();
        if (child.pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            std::string path;
            CSaveTemporary own;
            CAtomicOutputFile file;
            if (named) {
                SetUnnamedTemporaryFiles(false);
                if (!file.Open(target) || !file.Write("half", 4)) _exit(3);
                std::fflush(file.File());
                path = file.GetTempPath();
            } else {
                if (!own.Create(target)) _exit(3);
                path = own.GetPath();
            }
            path += '\n';
            if (::write(ready[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) _exit(4);
            if (die) ::kill(::getpid(), SIGKILL);
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        child.release = hold[1];
        std::string path;
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') path += c;
        ::close(ready[0]);
        if (die) {
            int status = 0;
            waitpid(child.pid, &status, 0);
            ::close(child.release);
            child.pid = -1;
        }
        return path;
    };
    for (const bool staleNamed : {false, true}) {
        for (const int laterWay : {0, 1, 2}) {  // unnamed save, named save, a writer's own temporary
            SCOPED_TRACE(std::string(staleNamed ? "left by a named save" : "left by a writer's temporary") +
                         ", removed by way " + std::to_string(laterWay));
            CScratchFolder folder;
            const std::string target = folder / "scene.gif";
            CScratchFolder::Write(target, "old");
            CScratchFolder::Write(folder / ".scene.gif.tmp", "someone's own");
            CChild dead, alive, other;
            const std::string held = leave(target, true, false, alive);
            ASSERT_TRUE(std::filesystem::exists(held));
            const std::string stale = leave(target, staleNamed, true, dead);
            ASSERT_FALSE(stale.empty());
            ASSERT_TRUE(std::filesystem::exists(stale));
            ASSERT_NE(held, stale);
            const std::string otherStale = leave(folder / "other.gif", staleNamed, true, other);

            const CNamedTemporaries way(laterWay == 1);
            if (laterWay == 2) {
                CSaveTemporary own;
                ASSERT_TRUE(own.Create(target));
            } else {
                ASSERT_TRUE(WriteFileAtomically(target, "new"));
                EXPECT_EQ(CScratchFolder::Read(target), "new");
            }
            EXPECT_FALSE(std::filesystem::exists(stale)) << stale;
            EXPECT_TRUE(std::filesystem::exists(held)) << "a running save's temporary went";
            EXPECT_TRUE(std::filesystem::exists(otherStale)) << "another target's temporary went";
            EXPECT_EQ(CScratchFolder::Read(folder / ".scene.gif.tmp"), "someone's own");
            ::close(alive.release);
            int status = 0;
            waitpid(alive.pid, &status, 0);
        }
    }
}

// A file that must not exist yet is made whole, or refused with EEXIST (and nothing changed) when
// another process made it first, also when the two reach it through different links.
TEST(AtomicFile, ANewFileIsMadeOnlyWhereNoneIs) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const CNamedTemporaries way(named);
        CScratchFolder folder;
        std::filesystem::create_directories(folder / "real");
        ASSERT_EQ(::symlink("real/coll.ini", (folder / "a.ini").c_str()), 0);
        ASSERT_EQ(::symlink((folder / "real").c_str(), (folder / "b").c_str()), 0);
        int error = 0;
        ASSERT_TRUE(CreateFileAtomically(folder / "a.ini", "first", CAtomicOutputFile::kUmaskMode, &error))
            << std::strerror(error);
        EXPECT_FALSE(
            CreateFileAtomically(folder / "b/coll.ini", "second", CAtomicOutputFile::kUmaskMode, &error));
        EXPECT_EQ(error, EEXIST);
        EXPECT_EQ(CScratchFolder::Read(folder / "real/coll.ini"), "first");
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "a.ini"));
        for (const std::string& sub : {folder.Path(), folder / "real"})
            for (const std::string& name : FolderEntries(sub)) EXPECT_NE(name[0], '.') << name;
    }
}

// A move onto another file system copies the file there as a stream: a file far larger than the
// memory the process may still take is moved whole, replacing the old one in one step and keeping its
// mode.
TEST(AtomicFile, AMoveToAnotherFileSystemStreamsTheFile) {
    CScratchFolder folder;
    const std::string shm = "/dev/shm";
    struct stat a {
    }, b{};
    if (::stat(folder.Path().c_str(), &a) != 0 || ::stat(shm.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    const std::string from = shm + "/lumivex-move-test-" + std::to_string(::getpid());
    constexpr std::size_t kSize = std::size_t(96) << 20;
    {
        std::ofstream out(from, std::ios::binary);
        const std::string block(1 << 20, 'm');
        for (std::size_t i = 0; i < kSize / block.size(); ++i) out << block;
        ASSERT_TRUE(out.good());
    }
    const std::string target = folder / "anim.avi";
    CScratchFolder::Write(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // Address space for what the process has now and 48 MiB more: half the file.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t(48) << 20);
        const struct rlimit space { limit, limit };
        if (setrlimit(RLIMIT_AS, &space) != 0) _exit(5);
        int error = 0;
        _exit(MoveFileOverTarget(from, target, &error) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::filesystem::remove(from);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::filesystem::file_size(target), kSize);
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"anim.avi"});
}
