// The program started with a display and a command line it cannot run: "-b" with nothing to run gives
// the usage on standard error and a failing exit status, and shows no window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct CRun {
    int status = -1;
    std::string out, err;
};

// Runs the built program with `args`, a scratch settings folder and the test's display; both output
// streams go to files. Killed after a minute.
CRun RunProgram(const std::vector<std::string>& args, const fs::path& scratch) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_STATE_HOME=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    env.push_back("XDG_STATE_HOME=" + (scratch / "state").string());
    std::vector<std::string> argv = {std::string(LUMIVEX_BINARY_DIR) + "/lumivex"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path out = scratch / "out.txt", err = scratch / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    CRun run;
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
        int status = 0;
        for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    run.out = read(out);
    run.err = read(err);
    return run;
}

}  // namespace

TEST(CommandLine, BatchWithNothingToRunGivesTheUsageWithADisplay) {
    const std::string program = std::string(LUMIVEX_BINARY_DIR) + "/lumivex";
    if (!fs::exists(program)) GTEST_SKIP() << "program not built";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const fs::path scratch = fs::temp_directory_path() / ("lumivex_cmdline_" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    // "-b" alone, and "-b" whose list ends at once at an empty argument.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-b"}, {"-b", "", "card.lvp"}}) {
        const CRun run = RunProgram(args, scratch);
        EXPECT_EQ(run.status, 1) << args.size() << " " << run.err;
        EXPECT_NE(run.err.find("lumivex: -b needs a project file or mask"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("lumivex -b [--] PROJECT-OR-MASK [OPTION...]"), std::string::npos) << run.err;
    }
    fs::remove_all(scratch);
}

// With a display the batch runs in the main window: a mistyped option ends it with status 2 before
// anything is written, and start-up switches may stand before "-b".
TEST(CommandLine, BatchMistakesEndTheWindowRunWithTheirStatus) {
    const std::string program = std::string(LUMIVEX_BINARY_DIR) + "/lumivex";
    const std::string card = std::string(LUMIVEX_BINARY_DIR) + "/examples/card.lvp";
    if (!fs::exists(program) || !fs::exists(card)) GTEST_SKIP() << "program or sample projects not built";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const fs::path scratch = fs::temp_directory_path() / ("lumivex_cmdline_batch_" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const std::string out = (scratch / "r.png").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text;
        bool written;
    };
    const Case cases[] = {
        {{"-b", card, "-iw", "40", "-ih", "30", "-imagewidht", "400", "-res", out}, 2, "Unknown option -imagewidht", false},
        {{"-b", card, "-iw", "40x", "-ih", "30", "-res", out}, 1, "Refused -imagewidth 40x", false},
        {{"--nocrashreport", "-b", card, "-iw", "40", "-ih", "30", "-res", out}, 0, "Result image: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 4]);
        fs::remove(out);
        const CRun run = RunProgram(c.args, scratch);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.text), std::string::npos) << run.out << run.err;
        EXPECT_EQ(fs::exists(out), c.written);
    }
    fs::remove_all(scratch);
}
