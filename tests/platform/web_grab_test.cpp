/*
 * Exercises CWebGrab against a loopback HTTPS server whose constructor argument picks the answer:
 * a given body, a status code, an oversized reply or none at all. Tests that use the server start
 * it, skip when it is not running, build options from its certificate file and then check what
 * GetString returns and leaves in its output strings. The server is declared before the grabber,
 * so it outlives the transfer.
 */
#include "platform/web_grab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/loopback_https.h"

using lumivex_test::CLoopbackHttps;

namespace {

SWebGrabOptions Trusting(const CLoopbackHttps& server) {
    SWebGrabOptions options;
    options.caFile = server.CaFile();
    options.connectTimeoutMs = 2000;
    options.totalTimeoutMs = 3000;
    return options;
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in: here it has
// to leave the test body itself. Inside a loop it ends the whole test, not just that round.
#define REQUIRE_SERVER(server) \
    if (!(server).IsRunning()) GTEST_SKIP() << "openssl or python3 missing: no loopback HTTPS server"

TEST(WebGrab, ReadsTheAnswerOfATrustedServer) {
    CLoopbackHttps server("body", "7.1.0\nnotes");
    REQUIRE_SERVER(server);
    CWebGrab grab(Trusting(server));
    std::string body;
    std::string error;
    ASSERT_TRUE(grab.GetString(server.Address() + "/_version/?prd=lumivex", body, &error)) << error;
    EXPECT_EQ(body, "7.1.0\nnotes");
    // The log holds one line per request, so this also proves that a single request was made and
    // that its query string arrived unchanged.
    EXPECT_EQ(server.RequestLog(), "/_version/?prd=lumivex\n");
}

// The server's own certificate is trusted only where the test says so: the system's store refuses it.
TEST(WebGrab, RefusesACertificateItDoesNotTrust) {
    CLoopbackHttps server("body", "7.1.0");
    REQUIRE_SERVER(server);
    SWebGrabOptions options = Trusting(server);
    options.caFile.clear();
    CWebGrab grab(options);
    // Filled beforehand so that the emptiness check shows a failed call clears old content.
    std::string body = "stale";
    EXPECT_FALSE(grab.GetString(server.Address() + "/", body));
    EXPECT_TRUE(body.empty());
}

TEST(WebGrab, EveryStatusButOkIsAFailure) {
    // 204 is a success code in HTTP, yet it must fail here like 404 and 500.
    for (const char* mode : {"status:404", "status:500", "status:204"}) {
        CLoopbackHttps server(mode);
        REQUIRE_SERVER(server);
        CWebGrab grab(Trusting(server));
        std::string body;
        std::string error;
        EXPECT_FALSE(grab.GetString(server.Address() + "/", body, &error)) << mode;
        EXPECT_TRUE(body.empty()) << mode;
        EXPECT_FALSE(error.empty()) << mode;
    }
}

TEST(WebGrab, OnlyHttpsIsFetched) {
    CWebGrab grab;
    std::string body;
    for (const char* url : {"http://127.0.0.1:9/", "file:///etc/passwd", "ftp://127.0.0.1/x"})
        EXPECT_FALSE(grab.GetString(url, body)) << url;
}

TEST(WebGrab, AServerThatNeverAnswersEndsWithinTheTotalLimit) {
    CLoopbackHttps server("hang");
    REQUIRE_SERVER(server);
    SWebGrabOptions options = Trusting(server);
    options.totalTimeoutMs = 1500;
    CWebGrab grab(options);
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(grab.GetString(server.Address() + "/", body));
    // Generous: only that it ends, not how fast.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST(WebGrab, AnAnswerOverTheCapIsAFailureAndKeepsNothing) {
    CLoopbackHttps server("big");
    REQUIRE_SERVER(server);
    SWebGrabOptions options = Trusting(server);
    // The error text is checked below because a timeout would also return false with an empty
    // body.
    options.maxBytes = 100000;
    CWebGrab grab(options);
    std::string body;
    std::string error;
    EXPECT_FALSE(grab.GetString(server.Address() + "/", body, &error));
    EXPECT_TRUE(body.empty());
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST(WebGrab, AbortEndsARunningDownload) {
    CLoopbackHttps server("hang");
    REQUIRE_SERVER(server);
    SWebGrabOptions options = Trusting(server);
    // Twice the 30 seconds allowed below, so running into this limit cannot pass for a working
    // Abort.
    options.totalTimeoutMs = 60000;
    CWebGrab grab(options);
    // The pause gives GetString on the main thread time to get going before Abort is called from
    // this one.
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        grab.Abort();
    });
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(grab.GetString(server.Address() + "/", body));
    // The thread uses grab by reference, and destroying a joinable std::thread terminates the
    // process, so it is joined before either goes out of scope.
    aborter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
