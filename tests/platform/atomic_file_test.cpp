// The one way files are replaced: permissions kept, nothing partial left behind, temporaries removed
// when the process is ended by a signal, and a write past the file-size limit fails instead of killing.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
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

}  // namespace

TEST(AtomicFile, TheReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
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

// A process ended by a signal in the middle of a save leaves the old file and no ".name.XXXXXX"
// beside it: every signal whose default action ends the process. The fault signals are left to the
// crash handler's test (sanitizers take some of them over).
TEST(AtomicFile, TemporariesAreRemovedWhenASignalEndsTheProcess) {
    std::vector<int> signals = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                SIGUSR2, SIGTRAP, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
                                SIGPWR,  SIGSYS,  SIGRTMIN,  SIGRTMIN + 1, SIGRTMAX};
    for (const int sig : signals) {
        SCOPED_TRACE(sig);
        CScratchFolder folder;
        const std::string target = folder / "project.lvp";
        CScratchFolder::Write(target, "old");
        const pid_t pid = fork();
        if (pid == 0) {
            const struct rlimit noCore {0, 0};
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
