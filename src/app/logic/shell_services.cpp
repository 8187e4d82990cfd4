/*
 * Serves the shell's windows with version comparison, web and help addresses, and image names for
 * a scale. A web address travels as a template with "$LNG" in it until OpenWebUrl has
 * PrepareWebUrl fill and check it, then goes to the browser starter; local pages go to the same
 * starter without that check. The test switch and the starter are shared by the whole program, and
 * the switch changes both the comparison and the addresses.
 */
#include "app/logic/shell_services.h"

#include <algorithm>
#include <cctype>

#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/version.h"

bool g_TestMode = false;

namespace {

// A field's leading decimal digits, held to kMaxVersionField; 0 when it starts with no digit.
long long VersionField(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps the next multiplication by ten, and the weighted sum in
        // VersionValue, well inside a long long.
        if (value > kMaxVersionField) return kMaxVersionField;
    }
    return value;
}

long long VersionValue(const std::string& version) {
    long long fields[3] = {0, 0, 0};
    std::size_t start = 0;
    for (int f = 0; f < 3 && start <= version.size(); ++f) {
        std::size_t dot = version.find('.', start);
        if (dot == std::string::npos) dot = version.size();
        fields[f] = VersionField(version.substr(start, dot - start));
        start = dot + 1;
    }
    // "2.13.4" becomes 20130004. Missing fields count as 0, so "2.1" equals "2.1.0"; the weights
    // leave room for a minor number below 1000 and a patch below 10000.
    return fields[0] * 10000000LL + fields[1] * 10000LL + fields[2];
}

std::string LowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would never
    // end.
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

bool StartWithProcessLauncher(const std::vector<std::string>& argv) { return StartProcess(argv); }

WebBrowserStarter g_BrowserStarter = &StartWithProcessLauncher;

}  // namespace

int CompareVersions(const std::string& latest, const std::string& running) {
    if (g_TestMode) return 1;
    const long long latestValue = VersionValue(latest);
    long long runningValue = VersionValue(running);
    // "2.1.0 beta" counts as 20009999, so the release 2.1.0 (20010000) is reported as newer. Only
    // the running version is treated this way.
    if (running.size() >= 5 && LowerAscii(running.substr(running.size() - 5)) == " beta") --runningValue;
    if (runningValue < latestValue) return 1;
    if (runningValue > latestValue) return -1;
    return 0;
}

std::string GetWebSiteAddress() {
    std::string site = GetProfileString("", "Web site", kDefaultWebSite);
    while (!site.empty() && site.back() == '/') site.pop_back();
    return site;
}

std::string DecorateWebUrl(const std::string& address, const std::string& content) {
    std::string url = address;
    std::string fragment;
    const std::size_t hash = url.rfind('#');
    // The fragment is set aside because query keys must stand before the '#', and it is put back
    // at the end.
    if (hash != std::string::npos && hash > 0) {
        fragment = url.substr(hash);
        url.erase(hash);
    }
    std::string suffix = g_Language.Translate("Info", "Suffix", "");
    // The slash comes with the suffix, so a language without one leaves no double slash:
    // "$LNG/support/" becomes "/support/", or "/de/support/" for the suffix "de".
    if (!suffix.empty()) suffix.insert(0, "/");
    ReplaceAll(url, "$LNG", suffix);
    if (!content.empty()) {
        url += url.find('?') != std::string::npos ? "&" : "?";
        url += std::string("utm_medium=software&utm_source=") + kProductName + "&utm_campaign=" + kProgramVersion +
               "&utm_content=" + content;
    }
    return url + fragment;
}

bool IsWebAddress(const std::string& address) {
    const std::string lower = LowerAscii(address.substr(0, 8));
    if (lower.rfind("http://", 0) == 0) return address.size() > 7;
    if (lower.rfind("https://", 0) == 0) return address.size() > 8;
    return false;
}

std::string PrepareWebUrl(const std::string& address, const std::string& content) {
    std::string url = address;
    std::string source = content;
    // The comparison needs the undecorated address, with "$LNG" still in it, so it must come
    // before DecorateWebUrl.
    if (address == GetWebSiteAddress() + "$LNG/support/") {
        const std::string replacement = GetProfileString("", "Support url", "");
        if (!replacement.empty()) {
            // The user's own support page gets no campaign keys.
            url = replacement;
            source.clear();
        }
    }
    url = DecorateWebUrl(url, source);
    if (g_TestMode) ReplaceAll(url, "www.", "test.");
    // The check comes last so that it also covers a replacement address from the profile.
    return IsWebAddress(url) ? url : std::string();
}

void SetWebBrowserStarter(WebBrowserStarter starter) {
    // Null is mapped to the default here, so the callers can use the pointer without a test.
    g_BrowserStarter = starter ? starter : &StartWithProcessLauncher;
}

bool OpenWebUrl(const std::string& address, const std::string& content) {
    const std::string url = PrepareWebUrl(address, content);
    if (url.empty()) return false;
    return g_BrowserStarter({"xdg-open", url});
}

bool OpenLocalPage(const std::string& path) {
    if (path.empty()) return false;
    return g_BrowserStarter({"xdg-open", path});
}

std::string BuildHelpAddress(const std::string& topic) {
    // "$LNG" stays in the result, so it has to go through OpenWebUrl or DecorateWebUrl before use.
    return GetWebSiteAddress() + "$LNG" + "/lumivex/help/" + (topic.empty() ? std::string("index.html") : topic);
}

int ScaleBucket(int percent) {
    // The order must stay descending, since the first bucket reached wins: 160 gives 150.
    static const int kBuckets[] = {200, 175, 150, 125};
    for (int bucket : kBuckets)
        if (percent >= bucket) return bucket;
    return 100;
}

std::string ScaledImageName(int percent, const std::string& prefix, const std::string& extension) {
    return g_DataFolder + prefix + std::to_string(ScaleBucket(percent)) + "." + extension;
}

