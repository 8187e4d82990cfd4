#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/xdg_dirs.h"

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0) close(m_fd);
}

std::string PrivateFolder(const std::string& path) {
    if (path.empty()) return {};
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // In a folder everyone may write to, the name may already be taken by someone else: a link to a
    // place of theirs, or a folder of theirs whose files they could swap. Neither is used.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    // Ours, but opened up by hand: made private again (nobody else can replace it in a sticky /tmp).
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return {};
    return path + "/";
}

std::string RuntimeFolder() {
    if (const std::string dir = XdgDir("XDG_RUNTIME_DIR"); !dir.empty()) return dir + "/";
    return PrivateFolder("/tmp/lumivex-" + std::to_string(getuid()));
}

bool CInstanceLock::Create(const std::string& name) {
    if (m_fd >= 0) return true;
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return false;
    m_path = folder + name + ".lock";
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return m_fd >= 0;
}
