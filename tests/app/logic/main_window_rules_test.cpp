/*
 * Checks the small decisions of the main window that need no window: what the command line asks
 * for, how far a wheel turn zooms, which frame rate a text means, whether this is the Japanese
 * edition, and how a number gets into a message. Each test passes plain values and compares the
 * plain result, so the tests share no state and can run in any order.
 */
#include "app/logic/main_window_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupDispatch, FirstArgumentDecides) {
    using K = CStartupDispatch;
    // Element 0 is the program's own name, so the deciding argument is the one after it.
    EXPECT_EQ(DispatchStartupArguments({"lumivex"}).kind, K::kNone);
    EXPECT_EQ(DispatchStartupArguments({"lumivex", ""}).kind, K::kNone);
    EXPECT_EQ(DispatchStartupArguments({"lumivex", "-test"}).kind, K::kTest);
    EXPECT_EQ(DispatchStartupArguments({"lumivex", "--updateprojectfile"}).kind, K::kIgnored);
    EXPECT_EQ(DispatchStartupArguments({"lumivex", "--loadtime"}).kind, K::kIgnored);
    const CStartupDispatch open = DispatchStartupArguments({"lumivex", "/home/ann/Card.lvp"});
    EXPECT_EQ(open.kind, K::kOpen);
    EXPECT_EQ(open.path, "/home/ann/Card.lvp");
}

// The batch list is the command line as typed (the option parser decides what is an option name);
// empty arguments at its end are dropped.
TEST(StartupDispatch, BatchListKeepsTheArgumentsAsTyped) {
    const CStartupDispatch d = DispatchStartupArguments(
        {"lumivex", "-b", "/Data/My Card.LVP", "-IW", "400", "-Res", "-Out.PNG", "-ih", "30", ""});
    EXPECT_EQ(d.kind, CStartupDispatch::kBatch);
    const std::vector<std::string> expected = {"/Data/My Card.LVP", "-IW", "400", "-Res",
                                               "-Out.PNG",          "-ih", "30"};
    EXPECT_EQ(d.batchArgs, expected);
    // After start-up switches, and with "--" before a project whose name begins with "-".
    const CStartupDispatch after = DispatchStartupArguments({"lumivex", "--wire", "-b", "--", "-Dash.lvp", "-IW", "4"});
    EXPECT_EQ(after.kind, CStartupDispatch::kBatch);
    EXPECT_EQ(after.batchArgs, (std::vector<std::string>{"-Dash.lvp", "-IW", "4"}));
    // Here a project name comes before -b, so the switch no longer starts a batch, and the project
    // is not opened either.
    EXPECT_EQ(DispatchStartupArguments({"lumivex", "--wire", "a.lvp", "-b"}).kind, CStartupDispatch::kIgnored);
}

// Twenty wheel units make one step: 120 / 20 = 6. For -19 the result is 0, where rounding down
// would give -1, so small turns act alike in both directions.
TEST(WheelZoomStep, TruncatesTowardsZero) {
    const int cases[][2] = {{120, 6}, {-120, -6}, {10, 0}, {-19, 0}, {-20, -1}, {240, 12}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(WheelZoomStep(c[0]), c[1]) << c[0];
}

TEST(ParseFrameRate, DecimalOrZero) {
    EXPECT_FLOAT_EQ(ParseFrameRate("25"), 25.0f);
    EXPECT_FLOAT_EQ(ParseFrameRate("12.5"), 12.5f);
    EXPECT_FLOAT_EQ(ParseFrameRate("fast"), 0.0f);
    EXPECT_FLOAT_EQ(ParseFrameRate(""), 0.0f);
    // "nan" can parse as a floating-point value, yet it has to end as 0 like other unusable text.
    EXPECT_FLOAT_EQ(ParseFrameRate("nan"), 0.0f);
}

TEST(JapaneseEdition, VersionOrSingleJapaneseLanguage) {
    EXPECT_TRUE(IsJapaneseEdition("7.0.0JE", {"English", "Deutsch"}));
    EXPECT_TRUE(IsJapaneseEdition("7.0.0", {"JAPANESE (Nihongo)"}));
    // Japanese beside a second language does not count; it must be the list's sole entry.
    EXPECT_FALSE(IsJapaneseEdition("7.0.0", {"Japanese", "English"}));
    EXPECT_FALSE(IsJapaneseEdition("7.0.0", {}));
    EXPECT_FALSE(IsJapaneseEdition("7.0.0", {"English"}));
}

TEST(FormatNumberInText, ReplacesFirstPlaceholderOnly) {
    EXPECT_EQ(FormatNumberInText("err %d.", 2), "err 2.");
    EXPECT_EQ(FormatNumberInText("%d and %d", -1), "-1 and %d");
    EXPECT_EQ(FormatNumberInText("no number", 5), "no number");
}

}  // namespace
