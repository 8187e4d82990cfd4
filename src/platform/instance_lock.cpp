#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0) close(m_fd);
}

std::string RuntimeFolder() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return std::string(dir) + "/";
    std::string folder = "/tmp/lumivex-" + std::to_string(getuid()) + "/";
    mkdir(folder.c_str(), 0700);
    return folder;
}

bool CInstanceLock::Create(const std::string& name) {
    if (m_fd >= 0) return true;
    m_path = RuntimeFolder() + name + ".lock";
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return m_fd >= 0;
}
