/*
 * Follows an update check from the request address to the words the user reads.
 * BuildUpdateCheckUrl makes the address, CUpdateCheck runs a fetcher on it in the background, and
 * ParseUpdateAnswer splits the body into version and notes. BuildUpdateReport and
 * BuildAboutUpdateLabel then turn that answer into a message or a label. Most tests feed one stage
 * directly; the later ones run CUpdateCheck with fake fetchers and finally with a real HTTPS
 * fetch. An answer is read only after WaitFinished has returned true.
 */
#include "app/logic/update_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/logic/shell_services.h"
#include "support/loopback_https.h"

namespace {

// Takes the place of the translation lookup: it ignores the key and returns the built-in text, so
// the expected strings do not depend on a language file.
std::string English(const std::string&, const std::string& defaultText) {
    return defaultText;
}

// Polls up to a deadline so that a stuck fetch fails the test instead of hanging it. The state is
// read once more at the end, so a check that finishes during the last sleep still counts.
bool WaitFinished(const CUpdateCheck& check, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!check.IsFinished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return check.IsFinished();
}

TEST(UpdateCheck, RequestCarriesItsKeysInOrder) {
    EXPECT_EQ(BuildUpdateCheckUrl("https://www.tellivar.example", false, "de", kUpdateFromMenu, "7.0.0"),
              "https://www.tellivar.example/_version/?prd=lumivex&fmt=2&lng=de&src=main&ver=7.0.0");
    EXPECT_EQ(BuildUpdateCheckUrl("https://www.tellivar.example", false, "", kUpdateAtStartup, "7.0.0"),
              "https://www.tellivar.example/_version/?prd=lumivex&fmt=2&lng=&src=auto&ver=7.0.0");
    EXPECT_EQ(BuildUpdateCheckUrl("https://www.tellivar.example", true, "", kUpdateFromAbout, "7.0.0"),
              "https://test.tellivar.example/_version/?prd=lumivex&fmt=2&lng=&src=about&ver=7.0.0");
}

// The first line is the version and the rest the notes. A failed download gives "error" whatever
// the body holds, and so does markup in the first line, as a login page would send. An empty body
// that did arrive gives an empty version, not "error". In the notes a list item becomes a dash
// line, and a tag that never closes swallows the text after it.
TEST(UpdateCheck, AnswersBecomeVersionAndNotes) {
    struct Case {
        bool downloaded;
        const char* body;
        const char* version;
        const char* notes;
    } cases[] = {
        {true, "7.1.0", "7.1.0", ""},
        {true, "7.1.0\r\n", "7.1.0", ""},
        {true, "7.1.0\n<li>Faster</li><li>New <span class=\"btn\">Export</span> button</li>", "7.1.0",
         "-  Faster\n-  New \"Export\" button\n"},
        {true, "7.1.0\r\n\tline one<br>line <b>two</b>", "7.1.0", "line one\nline two\n"},
        {true, "7.1.0\nkept <unclosed tag and the rest", "7.1.0", "kept \n"},
        {true, "<html><body>Proxy login</body></html>", "error", ""},
        {true, "<html>\n<body>login</body>", "error", ""},
        {false, "7.1.0", "error", ""},
        {true, "", "", ""},
    };
    for (const Case& c : cases) {
        const SUpdateAnswer answer = ParseUpdateAnswer(c.downloaded, c.body);
        EXPECT_EQ(answer.version, c.version) << c.body;
        EXPECT_EQ(answer.notes, c.notes) << c.body;
    }
}

// The answer and the source together choose the kind. A newer version is reported from both
// sources used here; an equal version or "error" is reported from the menu but becomes kNothing at
// start-up.
TEST(UpdateCheck, MainWindowReports) {
    // One line: the question follows the news after a blank.
    SUpdateReport r = BuildUpdateReport({"7.1.0", ""}, kUpdateFromMenu, "7.0.0", English);
    EXPECT_EQ(r.kind, SUpdateReport::kNewVersion);
    EXPECT_EQ(r.text, "New version 7.1.0 is available. Open the download page?");
    EXPECT_EQ(r.style, 0x24u);
    // The key contains the version, so an answer stored for 7.1.0 does not match the key of a
    // later release.
    EXPECT_EQ(r.answerKey, "New version info 7.1.0");
    EXPECT_EQ(r.downloadSource, "check_menu");
    // With notes, and from start-up: No is the default and the box offers to stay silent.
    r = BuildUpdateReport({"7.1.0", "-  Faster\n"}, kUpdateAtStartup, "7.0.0", English);
    EXPECT_EQ(r.text, "New version 7.1.0 is available.\n\n-  Faster\nOpen the download page?");
    EXPECT_EQ(r.style, 0x24u | 0x100u | 0x800000u | 0x4000000u);
    EXPECT_EQ(r.downloadSource, "check_auto");
    // A translation ending in ":" gets a full stop when there are no notes.
    r = BuildUpdateReport({"7.1.0", ""}, kUpdateFromMenu, "7.0.0",
                          [](const std::string& key, const std::string& d) {
                              return key == "check_versionavailable" ? std::string("Neu: %s:") : d;
                          });
    // Twelve characters cover "Neu: 7.1.0. " exactly: the last colon has become a full stop, while
    // the one after "Neu" stays.
    EXPECT_EQ(r.text.substr(0, 12), "Neu: 7.1.0. ");
    // A server's " beta" does not count less: 7.0.0 beta against 7.0.0 is not newer.
    r = BuildUpdateReport({"7.0.0 beta", ""}, kUpdateFromMenu, "7.0.0", English);
    EXPECT_EQ(r.kind, SUpdateReport::kUpToDate);
    EXPECT_EQ(r.text, "Your version is up to date.");
    EXPECT_EQ(r.style, 0x40u);
    r = BuildUpdateReport({"error", ""}, kUpdateFromMenu, "7.0.0", English);
    EXPECT_EQ(r.kind, SUpdateReport::kFailed);
    EXPECT_EQ(r.text, "Error occurred while checking new version. Open the download page?");
    EXPECT_EQ(r.style, 0x34u);
    // The automatic check says nothing unless there is news.
    EXPECT_EQ(BuildUpdateReport({"7.0.0", ""}, kUpdateAtStartup, "7.0.0", English).kind, SUpdateReport::kNothing);
    EXPECT_EQ(BuildUpdateReport({"error", ""}, kUpdateAtStartup, "7.0.0", English).kind, SUpdateReport::kNothing);
}

TEST(UpdateCheck, TestModeAlwaysFindsANewerVersion) {
    g_TestMode = true;
    const SUpdateReport r = BuildUpdateReport({"6.0.0", ""}, kUpdateFromMenu, "7.0.0", English);
    // The switch is global, so it goes back before the check on the result, and later tests
    // compare versions normally again.
    g_TestMode = false;
    EXPECT_EQ(r.kind, SUpdateReport::kNewVersion);
}

TEST(UpdateCheck, AboutLabels) {
    bool link = false;
    EXPECT_EQ(BuildAboutUpdateLabel({"7.1.0", ""}, "7.0.0", English, &link), "New version (7.1.0) is available");
    EXPECT_TRUE(link);
    EXPECT_EQ(BuildAboutUpdateLabel({"7.0.0", ""}, "7.0.0", English, &link), "Your version is up to date");
    // The call before left link true, so this also shows that the function clears it and does not
    // only set it.
    EXPECT_FALSE(link);
    EXPECT_EQ(BuildAboutUpdateLabel({"error", ""}, "7.0.0", English, &link),
              "Error occurred while checking new version");
    EXPECT_FALSE(link);
}

TEST(UpdateCheck, OneCheckAtATimeAndItsAnswerArrives) {
    CUpdateCheck check;
    // Atomic because the test's thread sets it while the fetch reads it in its loop.
    std::atomic<bool> release{false};
    auto slow = [&](const std::string& url, std::string& body, const std::atomic<bool>&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The address is echoed into the notes, so the notes "first" below prove that the refused
        // second start did not replace the running request.
        body = "7.1.0\n" + url;
        return true;
    };
    ASSERT_TRUE(check.Start("first", slow));
    EXPECT_FALSE(check.Start("second", slow));  // refused while the first runs
    EXPECT_FALSE(check.IsFinished());
    release = true;
    ASSERT_TRUE(WaitFinished(check));
    EXPECT_EQ(check.GetAnswer().version, "7.1.0");
    EXPECT_EQ(check.GetAnswer().notes, "first\n");
    // A new start after the first finished runs again.
    auto failing = [](const std::string&, std::string&, const std::atomic<bool>&) -> bool {
        // An exception that left a thread's function would end the whole program, so the check has
        // to catch it and turn it into the "error" version. That also replaces the 7.1.0 of the
        // earlier run.
        throw std::runtime_error("network");
    };
    ASSERT_TRUE(check.Start("third", failing));
    ASSERT_TRUE(WaitFinished(check));
    EXPECT_EQ(check.GetAnswer().version, "error");
}

// Dropping the check while its fetch hangs ends the fetch and never writes into freed memory (run
// under the sanitizers).
TEST(UpdateCheck, DroppingARunningCheckAbortsIt) {
    // The abort flag is the only way out of this loop, so the fetch ends only if dropping the
    // check sets it.
    auto hanging = [](const std::string&, std::string&, const std::atomic<bool>& abort) {
        while (!abort) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
    };
    auto check = std::make_unique<CUpdateCheck>();
    ASSERT_TRUE(check->Start("x", hanging, 0));
    // Gives the fetch time to enter its loop, so that the drop meets a running fetch.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    check.reset();
    SUCCEED();
}

TEST(UpdateCheck, OverHttpsFromALoopbackServer) {
    lumivex_test::CLoopbackHttps server("body", "7.1.0\n<li>Faster</li>");
    if (!server.IsRunning()) GTEST_SKIP() << "openssl or python3 missing";
    CUpdateCheck check;
    const std::string url = BuildUpdateCheckUrl(server.Address(), false, "", kUpdateFromMenu, "7.0.0");
    // The server's own CA file goes to the fetcher, since its certificate is not one the system
    // would trust.
    ASSERT_TRUE(check.Start(url, WebUpdateFetcher(server.CaFile())));
    ASSERT_TRUE(WaitFinished(check));
    EXPECT_EQ(check.GetAnswer().version, "7.1.0");
    EXPECT_EQ(check.GetAnswer().notes, "-  Faster\n");
    // Read before the second start, so the log holds just this one request, which shows that the
    // query reached the server unchanged.
    EXPECT_EQ(server.RequestLog(), "/_version/?prd=lumivex&fmt=2&lng=&src=main&ver=7.0.0\n");
    // The same server without the test's trust: an error, as from a network failure.
    ASSERT_TRUE(check.Start(url, WebUpdateFetcher()));
    ASSERT_TRUE(WaitFinished(check));
    EXPECT_EQ(check.GetAnswer().version, "error");
}

}  // namespace
