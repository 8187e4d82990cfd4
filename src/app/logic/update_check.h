// The update check: one request to the maker's version service on a worker thread, its answer turned
// into a version and release notes, and what each of the three starts (the Help menu, start-up, the
// About box) shows for it. Toolkit-free; the windows poll the check from their own timers, so the result
// reaches them on the user-interface thread, and a window that closed meanwhile is never touched.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The three starts; the value travels in the request as "src".
enum EUpdateSource { kUpdateFromMenu = 100, kUpdateAtStartup = 101, kUpdateFromAbout = 102 };

// "<site>/_version/?prd=lumivex&fmt=2&lng=<suffix>&src=<main|auto|about>&ver=<version>"; under the test
// switch every "www." of the site becomes "test.".
std::string BuildUpdateCheckUrl(const std::string& site, bool testMode, const std::string& languageSuffix,
                                int source, const std::string& version);

struct SUpdateAnswer {
    std::string version;  // the newest version, or "error"
    std::string notes;    // the release notes as plain text (lines ending in a line feed), maybe empty
};

// The answer of a download (`downloaded` false: it failed) as version and notes.
SUpdateAnswer ParseUpdateAnswer(bool downloaded, const std::string& body);
// The release notes' markup as plain text.
std::string UpdateNotesToText(const std::string& html);

// What the main window shows for a finished check.
struct SUpdateReport {
    enum EKind {
        kNothing,     // an automatic check that found nothing new, or failed
        kNewVersion,  // the question whether to open the download page
        kUpToDate,    // an information box
        kFailed,      // the error with the same question
    };
    EKind kind = kNothing;
    std::string text;
    unsigned style = 0;          // message-box style word
    std::string answerKey;       // remembered-answer key of the question ("New version info 7.1.0")
    std::string downloadSource;  // the campaign source of the download page when the answer is Yes
};
using TranslateFn = std::function<std::string(const std::string& key, const std::string& defaultText)>;
// source: kUpdateFromMenu or kUpdateAtStartup; running: this program's version. translate reads the
// "Messages" section.
SUpdateReport BuildUpdateReport(const SUpdateAnswer& answer, int source, const std::string& running,
                                const TranslateFn& translate);
// The About box's label for a finished check; `link` tells whether it becomes the download link.
std::string BuildAboutUpdateLabel(const SUpdateAnswer& answer, const std::string& running,
                                  const TranslateFn& translate, bool* link);

// The download page of the maker's web site (before decoration).
std::string UpdateDownloadAddress(const std::string& site);

// One check at a time. Start runs the fetch on a worker thread; the starting window polls IsFinished
// and then reads the answer. A start while a check runs is refused and the caller polls that check's
// answer instead. Destroying the object aborts a running fetch and waits for the thread.
class CUpdateCheck {
public:
    // Fetches the address into the body; true on success. `abort` turns true when the check is dropped.
    using Fetcher = std::function<bool(const std::string& url, std::string& body, const std::atomic<bool>& abort)>;

    CUpdateCheck() = default;
    ~CUpdateCheck();
    CUpdateCheck(const CUpdateCheck&) = delete;
    CUpdateCheck& operator=(const CUpdateCheck&) = delete;

    // `delayMs` waits first (the start-up check waits a second). False when a check is running.
    bool Start(const std::string& url, Fetcher fetcher, int delayMs = 0);
    bool IsRunning() const { return m_running.load(); }
    bool IsFinished() const { return m_finished.load(); }
    // The last finished check's answer (empty before any).
    SUpdateAnswer GetAnswer() const;

private:
    void Join();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_abort{false};
    mutable std::mutex m_mutex;
    SUpdateAnswer m_answer;
};

// The default fetcher: CWebGrab over HTTPS with the agent "Tellivar" and its limits.
CUpdateCheck::Fetcher WebUpdateFetcher(const std::string& caFile = std::string());
