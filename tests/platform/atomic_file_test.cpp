// The one way files are replaced: permissions kept, nothing partial left behind (an unnamed file leaves
// nothing even when the process is killed outright; a named temporary is removed when a signal ends the
// process), and a write past the file-size limit fails instead of killing.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
