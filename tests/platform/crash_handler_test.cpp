/*
 * Crashes child processes on purpose and checks, from the surviving parent, what the installed
 * handler leaves on disk. One test reads the report written after a SIGSEGV. The next forks a
 * child for each of several signals, lets it die halfway through an atomic save and then looks at
 * the folder. The last stays in the test process and compares the default report folder with an
 * environment variable.
 */
#include "platform/crash_handler.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A frame of our own that must show up in the report's backtrace.
[[gnu::noinline]] void CrashHere() { std::raise(SIGSEGV); }

}  // namespace

TEST(CrashHandlerDeathTest, WritesReportWithBacktrace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fixed name: the death test runs the statement in a re-executed child with another pid.
    const fs::path folder = fs::temp_directory_path() / "lumivex-crash-handler-test";
    // Reports of an earlier run would upset the count of exactly one below. The re-executed child
    // passes this line too before it crashes, so it also starts without old reports.
    fs::remove_all(folder);

    // The empty pattern matches any error output, so only the death is checked here; the parent
    // reads the report afterwards.
    EXPECT_DEATH(
        {
            InstallCrashHandler(folder.string());
            CrashHere();
        },
        "");

    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(folder)) reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    std::ifstream in(reports[0]);
    std::stringstream stream;
    stream << in.rdbuf();
    const std::string text = stream.str();
    EXPECT_NE(text.find("Lumivex 7.0.0 crash report"), std::string::npos);
    EXPECT_NE(text.find("signal: 11"), std::string::npos);
    EXPECT_NE(text.find("backtrace:"), std::string::npos);
    // At least a few frames follow the heading.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 5);
    fs::remove_all(folder);
}

// A crash in the middle of a save leaves the old file and no temporary beside it.
TEST(CrashHandler, ACrashDuringASaveRemovesTheTemporary) {
    const CScratchFolder scratch("lumivex-crash-save");
    const fs::path folder = scratch.Path();
    fs::create_directories(folder / "reports");
    const std::string target = (folder / "project.lvp").string();
    std::ofstream(target) << "old";
    for (const int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(sig);
        const pid_t pid = fork();
        if (pid == 0) {
            const struct rlimit noCore {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            InstallCrashHandler((folder / "reports").string());
            CAtomicOutputFile file;
            // Exit codes 3 and 4 mark a failed setup and a survived signal. Both make WIFSIGNALED
            // false, and the raw status is printed: 768 for 3, 1024 for 4.
            if (!file.Open(target) || !file.Write("half", 4)) _exit(3);
            // Moves the four bytes out of the stdio buffer, so the save has really begun when the
            // signal arrives.
            std::fflush(file.File());
            std::raise(sig);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        // The handler may not turn the crash into a plain exit: the parent must still see the
        // original signal.
        EXPECT_EQ(WTERMSIG(status), sig);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        // Directory order is unspecified, hence the sort. The listing is not recursive, so the
        // crash reports inside "reports" do not appear in it.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"project.lvp", "reports"}));
        std::ifstream in(target);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "old");
    }
}

TEST(CrashHandler, DefaultFolderFollowsXdgStateHome) {
    setenv("XDG_STATE_HOME", "/tmp/state-test", 1);
    EXPECT_EQ(DefaultCrashReportFolder(), "/tmp/state-test/lumivex/");
    unsetenv("XDG_STATE_HOME");
}
