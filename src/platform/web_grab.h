// CWebGrab: downloads one web address into a string (the update check's only network call). libcurl
// over HTTPS only, with the system's certificate store and verification of certificate and host name,
// a connect and a total time limit, a cap on the answer's size, and redirects that stay on HTTPS.
// Anything but an answer with status 200 is a failure.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

struct SWebGrabOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 20000;
    std::size_t maxBytes = 256 * 1024;
    // The agent name the connection carries.
    std::string agent = "Tellivar";
    // A certificate bundle to trust in place of the system's (empty: the system's). For tests that run
    // their own server.
    std::string caFile;
    // A flag of the caller's that, once true, ends a running download like Abort (may be null).
    const std::atomic<bool>* abort = nullptr;
};

class CWebGrab {
public:
    explicit CWebGrab(SWebGrabOptions options = {});

    // True when the address answered 200 within the limits; `body` then holds the answer. On failure
    // `body` is empty and `error` (when given) says why.
    bool GetString(const std::string& url, std::string& body, std::string* error = nullptr);

    // Set from any thread, makes a running download end as a failure within about a second.
    void Abort() { m_abort = true; }
    bool IsAborted() const { return m_abort || (m_options.abort && m_options.abort->load()); }

private:
    SWebGrabOptions m_options;
    std::atomic<bool> m_abort{false};
};
