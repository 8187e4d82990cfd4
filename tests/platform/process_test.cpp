/*
 * Runs small system programs and checks their arguments, exit codes, time limit and output cap.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    // printf repeats its format for each argument, so a bar closes each one. A shell would have
    // expanded $(id) and split at the semicolon.
    const ProcessResult r = RunProcess({"printf", "%s|", "a b", "$(id)", "x;y", "*"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "a b|$(id)|x;y|*|");
}

TEST(Process, ExitCodesTimeoutsAndMissingPrograms) {
    EXPECT_EQ(RunProcess({"false"}).exitCode, 1);
    const ProcessResult missing = RunProcess({"lumivex-no-such-program"});
    EXPECT_FALSE(missing.started);
    const ProcessResult slow = RunProcess({"sleep", "5"}, 100);
    EXPECT_TRUE(slow.started);
    EXPECT_TRUE(slow.timedOut);
    // A run stopped by the time limit counts as started but has no exit code of its own.
    EXPECT_EQ(slow.exitCode, -1);
    const ProcessResult big = RunProcess({"head", "-c", "100000", "/dev/zero"}, 5000, 1000);
    EXPECT_EQ(big.output.size(), 1000u);  // capped, and the child still finished
    EXPECT_EQ(big.exitCode, 0);
    EXPECT_FALSE(FindOnPath("sh").empty());
    EXPECT_EQ(FindOnPath("lumivex-no-such-program"), "");
}
