/*
 * Checks how the huge-page setting gets into GLIBC_TUNABLES and how the caller's own value is
 * given back. A table covers the string rule, then the prepare and restore pair runs inside the
 * test process. After that come the search for a launcher beside a program and the built launcher
 * run as a real process. The environment is shared by the whole process, so the tests that change
 * these variables hold a CTunablesKeeper.
 */
#include "platform/launch_environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/scratch_folder.h"

namespace {

// Keeps an unset variable apart from an empty one; the restore test depends on that difference.
std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void SetEnv(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// Keeps the test process's own GLIBC_TUNABLES as it was.
struct CTunablesKeeper {
    // Read on construction, so the keeper has to be declared before the test's first change. Its
    // destructor also runs when a failed ASSERT leaves the test early.
    std::optional<std::string> saved = Env("GLIBC_TUNABLES");
    ~CTunablesKeeper() {
        SetEnv("GLIBC_TUNABLES", saved);
        unsetenv("LUMIVEX_CALLER_TUNABLES");
    }
};

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(LaunchEnvironment, HugePagesJoinTheCallersTunablesUnlessTheyNameThem) {
    // Null and empty give the setting alone, without a leading colon; other values get it appended
    // after one. A caller who already names the setting keeps their value, even 0. In the last
    // case hugetlbx only begins with the same name, so the whole name must be compared.
    const struct {
        const char* current;
        const char* expected;
    } cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2",
         "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2"},
        {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TunablesWithHugePages(c.current), c.expected) << (c.current ? c.current : "(none)");
}

TEST(LaunchEnvironment, TheProgramGivesOnTheEnvironmentItsCallerHad) {
    CTunablesKeeper keep;
    for (const std::optional<std::string>& caller :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("glibc.malloc.arena_max=2")}) {
        SetEnv("GLIBC_TUNABLES", caller);
        PrepareProgramEnvironment();
        EXPECT_EQ(Env("GLIBC_TUNABLES"), TunablesWithHugePages(caller ? caller->c_str() : nullptr));
        RestoreLaunchEnvironment();
        // The three callers differ in kind: unset must come back as unset and empty as empty. The
        // helper variable must be gone as well, or child processes would inherit it.
        EXPECT_EQ(Env("GLIBC_TUNABLES"), caller) << (caller ? *caller : "(none)");
        EXPECT_EQ(Env("LUMIVEX_CALLER_TUNABLES"), std::nullopt);
    }
    // Started directly, the program leaves the environment alone.
    setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
    // No prepare step came before this call, so the value stays even though it equals what that
    // step would have set.
    RestoreLaunchEnvironment();
    EXPECT_EQ(Env("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=1");
}

TEST(LaunchEnvironment, TheLauncherBesideAProgramIsFoundWhenItIsThere) {
    CScratchFolder folder("lumivex-launch");
    const std::filesystem::path base = folder.Path();
    const std::string program = (base / kProgramName).string();
    const std::string launcher = (base / kLauncherName).string();
    // As long as no executable launcher lies beside it, the program's own path is the answer.
    EXPECT_EQ(LauncherBeside(program), program);
    std::ofstream(launcher) << "#!/bin/sh\n";
    EXPECT_EQ(LauncherBeside(program), program);  // not executable
    chmod(launcher.c_str(), 0755);
    EXPECT_EQ(LauncherBeside(program), launcher);
    EXPECT_EQ(LauncherBeside(launcher), launcher);
    EXPECT_EQ(LauncherBeside("lumivex-bin"), "lumivex-bin");
}

// The built launcher, copied beside a stand-in program that records what it was started with.
TEST(LaunchEnvironment, TheLauncherStartsTheProgramBesideItWithItsArgumentsAndStatus) {
    const std::filesystem::path built = std::filesystem::path(LUMIVEX_BINARY_DIR) / kLauncherName;
    if (!std::filesystem::exists(built)) GTEST_SKIP() << "the launcher is not built";
    CScratchFolder folder("lumivex-launcher");
    const std::filesystem::path base = folder.Path();
    const auto launcher = base / kLauncherName;
    std::filesystem::copy_file(built, launcher);
    const auto record = base / "record.txt";
    const auto program = base / kProgramName;
    std::ofstream(program) << "#!/bin/sh\n"
                              "{ printf '%s|' \"$@\"; echo; echo \"$GLIBC_TUNABLES\"; "
                              "echo \"${LUMIVEX_CALLER_TUNABLES-unset}\"; } > '"
                           << record.string() << "'\nexit 3\n";
    chmod(program.c_str(), 0755);

    CTunablesKeeper keep;
    setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=2", 1);
    ProcessResult r = RunProcess({launcher.string(), "-b", "a b.lvp", "$(id)"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    // "$(id)" arriving literally shows that no shell expanded it. In the last line the caller's
    // original value stands behind an added equals sign.
    EXPECT_EQ(
        ReadAll(record),
        "-b|a b.lvp|$(id)|\nglibc.malloc.arena_max=2:glibc.malloc.hugetlb=1\n=glibc.malloc.arena_max=2\n");

    // Without the program beside it, the launcher fails (and says why on standard error).
    std::filesystem::remove(program);
    r = RunProcess({launcher.string(), "-b", "x.lvp"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 127);
}
