// A loopback HTTPS server for tests: its own certificate (made with openssl for 127.0.0.1 and trusted
// only through CaFile()), a python3 server answering in one of a few modes, started with an argument
// vector and stopped with the object.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/scratch_folder.h"

namespace lumivex_test {

class CLoopbackHttps {
public:
    // mode: "body" (answers `body` with 200), "status:N", "hang" (never answers), "big" (endless answer).
    CLoopbackHttps(const std::string& mode, const std::string& body = std::string());
    ~CLoopbackHttps();
    CLoopbackHttps(const CLoopbackHttps&) = delete;
    CLoopbackHttps& operator=(const CLoopbackHttps&) = delete;

    // False when openssl or python3 is missing or the server did not come up (the test skips then).
    bool IsRunning() const { return m_port > 0; }
    // "https://127.0.0.1:<port>"
    std::string Address() const;
    const std::string& CaFile() const { return m_cert; }
    // The paths of the requests received so far, one a line.
    std::string RequestLog() const;

private:
    CScratchFolder m_scratch{"lumivex-https"};  // removed after the server has stopped
    std::string m_folder;
    std::string m_cert;
    std::string m_log;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace lumivex_test
