/*
 * Fetches one HTTPS address into a string through libcurl functions that are looked up at run
 * time. GetString takes the function table from Curl(), sets up a handle for this one request and
 * runs the transfer in the calling thread. Meanwhile OnData appends to the caller's string and
 * OnProgress polls the abort flags. Failures go through one lambda, which empties the string and
 * passes on the reason.
 */
#include "platform/web_grab.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

namespace {

// libcurl and the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH, ...) are opened on the
// first request, not at every start: most runs never ask the network anything, and loading them
// took about a third of the start of a batch process that had nothing to do.
struct SCurl {
    // decltype takes just the types from the header, so the program needs no link to libcurl.
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
};

template <typename Fn>
bool Bind(void* library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    return fn != nullptr;
}

// The library, set up once; null when it cannot be opened.
const SCurl* Curl() {
    // The first caller runs this while other threads wait, and the outcome stays for the process:
    // after a failed load no later request tries again.
    static const SCurl* curl = [] () -> const SCurl* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static SCurl c;
        if (!Bind(library, "curl_global_init", c.globalInit) || !Bind(library, "curl_easy_init", c.easyInit) ||
            !Bind(library, "curl_easy_cleanup", c.easyCleanup) || !Bind(library, "curl_easy_setopt", c.easySetopt) ||
            !Bind(library, "curl_easy_perform", c.easyPerform) ||
            !Bind(library, "curl_easy_strerror", c.easyStrerror) ||
            !Bind(library, "curl_easy_getinfo", c.easyGetinfo)) {
            dlclose(library);
            return nullptr;
        }
        if (c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &c;
    }();
    return curl;
}

struct SReceive {
    std::string* body;
    std::size_t maxBytes;
    bool tooLarge = false;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* receive = static_cast<SReceive*>(user);
    const std::size_t bytes = size * count;
    // Tested before appending, so the body never exceeds the limit: with a limit of 262144 and
    // 262000 bytes held, a piece of 144 fits and one of 145 ends the transfer.
    if (receive->body->size() + bytes > receive->maxBytes) {
        receive->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    receive->body->append(data, bytes);
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero result makes libcurl stop the transfer, and easyPerform then returns an error.
    return static_cast<const CWebGrab*>(user)->IsAborted() ? 1 : 0;
}

}  // namespace

CWebGrab::CWebGrab(SWebGrabOptions options) : m_options(std::move(options)) {}

bool CWebGrab::GetString(const std::string& url, std::string& body, std::string* error) {
    body.clear();
    auto fail = [&](const std::string& why) {
        body.clear();
        if (error) *error = why;
        return false;
    };
    if (IsAborted()) return fail("cancelled");
    const SCurl* api = Curl();
    if (!api) return fail("the network library (libcurl) could not be loaded");
    // The deleter is the looked-up cleanup function; it frees the handle on each return below.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(api->easyInit(), api->easyCleanup);
    if (!curl) return fail("the connection could not be set up");
    CURL* c = curl.get();
    SReceive receive{&body, m_options.maxBytes};
    api->easySetopt(c, CURLOPT_URL, url.c_str());
    api->easySetopt(c, CURLOPT_PROTOCOLS_STR, "https");
    api->easySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api->easySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api->easySetopt(c, CURLOPT_MAXREDIRS, 5L);
    api->easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_options.caFile.empty()) api->easySetopt(c, CURLOPT_CAINFO, m_options.caFile.c_str());
    api->easySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, m_options.connectTimeoutMs);
    api->easySetopt(c, CURLOPT_TIMEOUT_MS, m_options.totalTimeoutMs);
    // Refuses an answer whose announced length is too large; OnData covers answers that announce
    // none.
    api->easySetopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_options.maxBytes));
    api->easySetopt(c, CURLOPT_USERAGENT, m_options.agent.c_str());
    api->easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    api->easySetopt(c, CURLOPT_WRITEFUNCTION, &OnData);
    api->easySetopt(c, CURLOPT_WRITEDATA, &receive);
    // libcurl leaves progress calls off by default; without this OnProgress would not run and
    // Abort would have no effect.
    api->easySetopt(c, CURLOPT_NOPROGRESS, 0L);
    api->easySetopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    api->easySetopt(c, CURLOPT_XFERINFODATA, this);
    const CURLcode code = api->easyPerform(c);
    // Comes before the general test, because libcurl itself reports just a write error here.
    if (receive.tooLarge) return fail("the answer is too large");
    if (code != CURLE_OK) return fail(api->easyStrerror(code));
    long status = 0;
    api->easyGetinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // To libcurl a 404 page is a successful transfer, so the status has to be tested separately.
    if (status != 200) return fail("the server answered " + std::to_string(status));
    return true;
}
