// A fresh folder under the system's temporary folder ($TMPDIR, else /tmp), removed with everything in it
// when its owner ends, and also when the process that made it ends through exit() without unwinding (the
// child of a death test, a fuzz target). Tests, fuzz targets and benchmarks make their scratch folders
// here and nowhere else.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace scratch_folder_detail {

// The folders still alive, each with the process that made it: a forked child that exits must not
// remove its parent's folders.
struct CLiveFolders {
    std::mutex mutex;
    std::map<std::string, pid_t> folders;
};

inline CLiveFolders& LiveFolders() {
    // Never destroyed: the exit handler runs after static destructors may have.
    static CLiveFolders* live = new CLiveFolders;
    return *live;
}

inline void RemoveLiveFolders() {
    CLiveFolders& live = LiveFolders();
    std::lock_guard<std::mutex> lock(live.mutex);
    for (const auto& [path, owner] : live.folders) {
        std::error_code ec;
        if (owner == getpid()) std::filesystem::remove_all(path, ec);
    }
    live.folders.clear();
}

inline void Register(const std::string& path) {
    static std::once_flag once;
    std::call_once(once, [] { atexit(RemoveLiveFolders); });
    CLiveFolders& live = LiveFolders();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.folders[path] = getpid();
}

inline void Unregister(const std::string& path) {
    CLiveFolders& live = LiveFolders();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.folders.erase(path);
}

}  // namespace scratch_folder_detail

class CScratchFolder {
public:
    // `prefix` names the folder in listings of the temporary folder; six random characters follow it.
    explicit CScratchFolder(const std::string& prefix = "lumivex-test") {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        std::string pattern = ((ec ? std::filesystem::path("/tmp") : temp) / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) {
            m_path = pattern;
            scratch_folder_detail::Register(m_path);
        }
    }
    ~CScratchFolder() {
        if (m_path.empty()) return;
        scratch_folder_detail::Unregister(m_path);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    // Empty when no folder could be made.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    static void Write(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};
