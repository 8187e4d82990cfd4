/*
 * Runs a local HTTPS server as a child process for the life of one object. The constructor makes a
 * key and a self-signed certificate with openssl, then spawns a Python script that is given its
 * file paths in the scratch folder. The port comes back through one of those files; until it is
 * read, or after an early return, m_port stays 0 and IsRunning() is false.
 */
#include "support/loopback_https.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/process.h"

extern char** environ;

namespace lumivex_test {
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

CLoopbackHttps::CLoopbackHttps(const std::string& mode, const std::string& body) {
    if (m_scratch.Path().empty()) return;
    m_folder = m_scratch.Path();
    m_cert = m_folder + "/cert.pem";
    m_log = m_folder + "/requests.log";
    const std::string key = m_folder + "/key.pem";
    const ProcessResult made =
        RunProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", m_cert},
                   30000);
    if (!made.started || made.exitCode != 0 || !fs::exists(m_cert)) return;
    const std::string bodyFile = m_folder + "/body";
    std::ofstream(bodyFile, std::ios::binary) << body;
    const std::string portFile = m_folder + "/port";
    std::vector<std::string> args = {"python3", std::string(LUMIVEX_TEST_DATA) + "/support/https_test_server.py",
                                     m_cert, key, portFile, m_log, mode, bodyFile};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn call
    // returns.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return;
    }
    // Waits up to 800 x 25 ms, about 20 seconds. A port file that exists but is still empty reads
    // as 0, so polling goes on.
    for (int i = 0; i < 800 && m_port == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (fs::exists(portFile)) m_port = std::atoi(ReadAll(portFile).c_str());
    }
}

CLoopbackHttps::~CLoopbackHttps() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Waiting reaps the child and makes sure it has ended before the members, and with them
        // the scratch folder, are destroyed.
        waitpid(m_pid, nullptr, 0);
    }
}

std::string CLoopbackHttps::Address() const {
    return "https://127.0.0.1:" + std::to_string(m_port);
}

std::string CLoopbackHttps::RequestLog() const {
    return ReadAll(m_log);
}

}  // namespace lumivex_test
