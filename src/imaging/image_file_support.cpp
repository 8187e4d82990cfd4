#include "imaging/image_file_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/data_archive.h"

bool IsAcceptableImageSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
    return uint64_t(width) * uint64_t(height) * 4 <= kMaxImageBytes;
}

bool SplitArchiveEntryName(const std::string& path, std::string& archive, std::string& entry) {
    size_t pos = path.find('|');
    if (pos == std::string::npos) pos = path.find('#');
    if (pos == std::string::npos || pos == 0) return false;
    archive = path.substr(0, pos);
    entry = path.substr(pos + 1);
    return true;
}

bool ReadArchiveEntryBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string archive, entry;
    if (!SplitArchiveEntryName(path, archive, entry)) return false;
    // The archive layer splits at the bar only, so the number-sign form is handed over rewritten.
    return LoadArchiveEntryBytes(archive + "|" + entry, bytes, false);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    bool ok = true;
    try {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        ok = !std::ferror(f);
    } catch (...) {
        ok = false;
    }
    std::fclose(f);
    return ok;
}

namespace {

// The permission bits a newly created file gets from the process umask (mkstemp makes 0600).
mode_t NewFileMode() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value);
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

}  // namespace

CAtomicOutputFile::~CAtomicOutputFile() {
    Abort();
}

bool CAtomicOutputFile::Open(const std::string& path) {
    Abort();
    if (path.empty()) return false;
    m_path = path;
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) return false;
    m_tempPath = buffer.data();
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fchmod(fd, st.st_mode & 07777);
    else
        fchmod(fd, NewFileMode());
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        close(fd);
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return false;
    }
    return true;
}

bool CAtomicOutputFile::Write(const void* data, size_t size) {
    if (!m_file) return false;
    return size == 0 || std::fwrite(data, 1, size, m_file) == size;
}

bool CAtomicOutputFile::Commit() {
    if (!m_file) return false;
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (ok) ok = std::rename(m_tempPath.c_str(), m_path.c_str()) == 0;
    if (!ok) unlink(m_tempPath.c_str());
    m_tempPath.clear();
    return ok;
}

void CAtomicOutputFile::Abort() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
