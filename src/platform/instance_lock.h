// The start-up mark that a named mutex was on Windows: a lock file in $XDG_RUNTIME_DIR that stays open
// for the life of the process. Nothing refuses a second instance (a batch may run beside the window);
// the settings store guards its own file.
#pragma once

#include <string>

class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Creates (or opens) "<name>.lock" in the runtime folder. False when it cannot be made.
    bool Create(const std::string& name);
    const std::string& GetPath() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// $XDG_RUNTIME_DIR, else the private folder /tmp/lumivex-UID/ (below); "" when that one cannot be used.
std::string RuntimeFolder();

// `path` (no trailing slash) as a folder of this user's alone, with "/" added: made with mode 0700 when
// it is missing, and made private again when it is this user's but open to others. "" when it cannot be
// made, or when it is a symbolic link, no folder, or another user's.
std::string PrivateFolder(const std::string& path);
