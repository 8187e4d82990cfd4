#include "engine/model/import/model_io_system.h"

#include <assimp/MemoryIOWrapper.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "foundation/data_archive.h"
#include "platform/file_read.h"

namespace {

// The memory stream of the importer over bytes that the I/O system keeps. An empty file still gets a
// real address: the stream copies from it with memcpy, which must not be given a null pointer even
// for no bytes.
class CBorrowedStream : public Assimp::MemoryIOStream {
public:
    CBorrowedStream(const std::vector<unsigned char>& bytes)
        : Assimp::MemoryIOStream(bytes.empty() ? &kNoByte : bytes.data(), bytes.size(), false) {}

private:
    static constexpr std::uint8_t kNoByte = 0;
};

std::filesystem::path Canonical(const std::string& name) {
    std::error_code error;
    std::filesystem::path path =
        std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error);
    return error ? std::filesystem::path() : path;
}

}  // namespace

bool IsModelArchivePath(const std::string& path, std::string* archive) {
    const std::size_t bar = path.find('|');
    if (bar == std::string::npos || bar == 0) return false;
    struct stat file {};
    // Only a name that is certainly not there is taken apart: a file the user may not look at is still
    // that file (and fails as one).
    if (::stat(path.c_str(), &file) == 0 || (errno != ENOENT && errno != ENOTDIR)) return false;
    if (archive) *archive = path.substr(0, bar);
    return true;
}

CModelIOSystem::CModelIOSystem(const std::string& modelPath) {
    if (IsModelArchivePath(modelPath, &m_archive)) {
        m_archiveMode = true;
        return;
    }
    const std::filesystem::path canonical = Canonical(modelPath);
    m_folder = canonical.empty() ? std::string() : canonical.parent_path().string();
}

CModelIOSystem::~CModelIOSystem() = default;

std::string CModelIOSystem::ArchiveEntryName(const std::string& name) const {
    // The importer names a buffer of "a.dat|box.gltf" as its folder + the buffer's name: keep what
    // follows the last separator.
    std::size_t cut = name.rfind('|');
    if (cut == std::string::npos || cut == 0) cut = name.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0) return name;
    return name.substr(cut + 1);
}

bool CModelIOSystem::IsInsideFolder(const std::string& name) const {
    if (m_folder.empty() || name.empty()) return false;
    const std::filesystem::path path = Canonical(name);
    if (path.empty()) return false;
    const std::filesystem::path folder(m_folder);
    auto f = folder.begin();
    auto p = path.begin();
    for (; f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return p != path.end();
}

std::vector<unsigned char>* CModelIOSystem::Fetch(const std::string& name) {
    const auto found = m_cache.find(name);
    if (found != m_cache.end()) return found->second.get();
    std::unique_ptr<std::vector<unsigned char>> bytes;
    if (m_archiveMode) {
        const std::string entry = ArchiveEntryName(name);
        auto data = std::make_unique<std::vector<unsigned char>>();
        if (!entry.empty() &&
            LoadArchiveEntryBytes(m_archive + "|" + entry, *data, false, kMaxDocumentFileBytes))
            bytes = std::move(data);
    } else if (IsInsideFolder(name)) {
        auto data = std::make_unique<std::vector<unsigned char>>();
        if (ReadRegularFile(name, kMaxDocumentFileBytes, *data) == FileReadResult::kOk)
            bytes = std::move(data);
    }
    std::vector<unsigned char>* result = bytes.get();
    m_cache[name] = std::move(bytes);
    return result;
}

bool CModelIOSystem::Exists(const char* file) const {
    if (!file) return false;
    if (m_archiveMode) return true;
    std::error_code error;
    return IsInsideFolder(file) && std::filesystem::is_regular_file(file, error);
}

Assimp::IOStream* CModelIOSystem::Open(const char* file, const char* mode) {
    if (!file) return nullptr;
    // Read-only: the importer never writes.
    if (mode && (std::string(mode).find('w') != std::string::npos ||
                 std::string(mode).find('a') != std::string::npos))
        return nullptr;
    const std::vector<unsigned char>* bytes = Fetch(file);
    if (!bytes) return nullptr;
    return new CBorrowedStream(*bytes);
}

void CModelIOSystem::Close(Assimp::IOStream* stream) {
    delete stream;
}

bool CModelIOSystem::ComparePaths(const char* one, const char* second) const {
    return one && second && std::string(one) == second;
}
