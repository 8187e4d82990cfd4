/*
 * Asks for the newest version on a worker thread and words the result for the windows.
 * BuildUpdateCheckUrl makes the address, CUpdateCheck runs a fetcher on it and stores what
 * ParseUpdateAnswer makes of the body, and the report and label functions compare that answer with
 * the running version. The version "error" stands for every failure on this path, so the wording
 * functions test for it. The answer is guarded by the mutex, while the flags are atomic and can be
 * polled without it.
 */
#include "app/logic/update_check.h"

#include <chrono>

#include "app/logic/main_window_rules.h"
#include "app/logic/shell_services.h"
#include "foundation/string_conversions.h"
#include "platform/web_grab.h"

namespace {

void RemoveChar(std::string& text, char c) {
    std::erase(text, c);
}

// The menu and unknown values share "main".
const char* SourceValue(int source) {
    switch (source) {
        case kUpdateAtStartup: return "auto";
        case kUpdateFromAbout: return "about";
        default: return "main";
    }
}

// An empty version and "error" are ruled out before the comparison, so neither is ever announced
// as news.
bool IsNewer(const SUpdateAnswer& answer, const std::string& running) {
    return !answer.version.empty() && answer.version != "error" && CompareVersions(answer.version, running) > 0;
}

std::string WithoutFinalDot(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

std::string BuildUpdateCheckUrl(const std::string& site, bool testMode, const std::string& languageSuffix,
                                int source, const std::string& version) {
    std::string url = site + "/_version/?prd=lumivex&fmt=2";
    if (testMode) ReplaceAll(url, "www.", "test.");
    url += "&lng=" + languageSuffix;
    url += std::string("&src=") + SourceValue(source);
    url += "&ver=" + version;
    return url;
}

std::string UpdateNotesToText(const std::string& html) {
    std::string text = html;
    // Line feeds in the source go first; from here on only <br> and </li> make line breaks. The
    // known tags must be replaced before the loop below, which removes whatever tags remain.
    // "<li>Fix</li>" becomes "-  Fix" and a line feed.
    RemoveChar(text, '\n');
    ReplaceAll(text, "<br>", "\n");
    ReplaceAll(text, "<span class=\"btn\">", "\"");
    ReplaceAll(text, "<span class=\"mdl\">", "\"");
    ReplaceAll(text, "</span>", "\"");
    ReplaceAll(text, "<li>", "-  ");
    ReplaceAll(text, "</li>", "\n");
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            plain += text[i];
            continue;
        }
        const std::size_t close = text.find('>', i);
        if (close == std::string::npos) break;  // an unclosed tag drops the rest
        // The loop's own increment then steps past the bracket.
        i = close;
    }
    // Every line ends in a line feed, the last one too.
    if (!plain.empty() && plain.back() != '\n') plain += '\n';
    return plain;
}

SUpdateAnswer ParseUpdateAnswer(bool downloaded, const std::string& body) {
    SUpdateAnswer answer;
    if (!downloaded) {
        answer.version = "error";
        return answer;
    }
    std::string text = body;
    RemoveChar(text, '\r');
    RemoveChar(text, '\t');
    const std::size_t feed = text.find('\n');
    // The first line is the version and the rest the notes. The notes are split off before the
    // test for '<' below, so their markup does not turn a good answer into an error.
    if (feed != std::string::npos && feed >= 1) {
        answer.notes = UpdateNotesToText(text.substr(feed + 1));
        text.resize(feed);
    }
    // An HTML page in place of an answer (a proxy's login page, an error page).
    if (text.find('<') != std::string::npos) return SUpdateAnswer{"error", ""};
    answer.version = text;
    return answer;
}

std::string UpdateDownloadAddress(const std::string& site) {
    return site + "$LNG/lumivex/download/";
}

SUpdateReport BuildUpdateReport(const SUpdateAnswer& answer, int source, const std::string& running,
                                const TranslateFn& translate) {
    SUpdateReport report;
    const bool automatic = source == kUpdateAtStartup;
    const std::string question = translate("check_opendownload", "Open the download page?");
    if (IsNewer(answer, running)) {
        report.kind = SUpdateReport::kNewVersion;
        std::string text =
            FormatStringInText(translate("check_versionavailable", "New version %s is available."), answer.version);
        // The notes end in a line feed, so the question that follows starts on its own line.
        // Without notes a final colon has nothing to introduce and becomes a full stop.
        if (!answer.notes.empty()) {
            text += "\n\n" + answer.notes;
        } else {
            if (!text.empty() && text.back() == ':') text.back() = '.';
            text += ' ';
        }
        report.text = text + question;
        report.style = 0x24;
        if (automatic) report.style |= 0x100 | 0x800000 | 0x4000000;
        // The version is part of the key, so an answer remembered for one version does not cover
        // the next.
        report.answerKey = "New version info " + answer.version;
        report.downloadSource = automatic ? "check_auto" : "check_menu";
        return report;
    }
    if (automatic) return report;  // the automatic check stays silent unless there is news
    // Also reached when the published version is older than the running one.
    if (!answer.version.empty() && answer.version != "error") {
        report.kind = SUpdateReport::kUpToDate;
        report.text = translate("check_uptodate", "Your version is up to date.");
        report.style = 0x40;
        return report;
    }
    // An empty version counts as a failure here just as "error" does.
    report.kind = SUpdateReport::kFailed;
    report.text = translate("check_error", "Error occurred while checking new version.") + " " + question;
    report.style = 0x34;
    report.downloadSource = "check_menu";
    return report;
}

std::string BuildAboutUpdateLabel(const SUpdateAnswer& answer, const std::string& running,
                                  const TranslateFn& translate, bool* link) {
    // Set first, so that the paths below which return no link leave a defined value. The pointer
    // may be null.
    if (link) *link = false;
    if (IsNewer(answer, running)) {
        if (link) *link = true;
        return WithoutFinalDot(FormatStringInText(
            translate("check_versionavailable", "New version (%s) is available."), answer.version));
    }
    if (!answer.version.empty() && answer.version != "error")
        return WithoutFinalDot(translate("check_uptodate", "Your version is up to date."));
    return WithoutFinalDot(translate("check_error", "Error occurred while checking new version."));
}

CUpdateCheck::~CUpdateCheck() {
    // The flag must be set before the join: it ends the start delay at its next 20 ms slice and is
    // what the fetcher watches. The thread uses this object, so it has to be gone before the
    // members are.
    m_abort = true;
    Join();
}

void CUpdateCheck::Join() {
    if (m_thread.joinable()) m_thread.join();
}

bool CUpdateCheck::Start(const std::string& url, Fetcher fetcher, int delayMs) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Test and claim happen under one lock, so two callers cannot both start a thread. The
        // previous answer stays readable until the new one replaces it.
        if (m_running) return false;
        m_running = true;
        m_finished = false;
    }
    Join();  // the thread of the previous check has done its work
    m_abort = false;
    m_thread = std::thread([this, url, fetcher = std::move(fetcher), delayMs] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        while (!m_abort && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Preset to failure, so a check aborted during the delay still finishes with a defined
        // answer.
        SUpdateAnswer answer{"error", ""};
        if (!m_abort) {
            // An exception leaving a thread function would end the whole program, so it becomes a
            // failed check.
            try {
                std::string body;
                const bool downloaded = fetcher && fetcher(url, body, m_abort);
                answer = ParseUpdateAnswer(downloaded, body);
            } catch (...) {
                answer = SUpdateAnswer{"error", ""};
            }
        }
        // The answer, then the finished flag; a new start waits for both.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_answer = answer;
        m_running = false;
        // Set last: whoever sees this flag and then calls GetAnswer gets the new answer.
        m_finished = true;
    });
    return true;
}

SUpdateAnswer CUpdateCheck::GetAnswer() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_answer;
}

CUpdateCheck::Fetcher WebUpdateFetcher(const std::string& caFile) {
    return [caFile](const std::string& url, std::string& body, const std::atomic<bool>& abort) {
        SWebGrabOptions options;
        options.caFile = caFile;
        // Points at the flag inside CUpdateCheck, which outlives the fetch because the destructor
        // joins the thread.
        options.abort = &abort;
        return CWebGrab(options).GetString(url, body);
    };
}
