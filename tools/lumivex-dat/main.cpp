// lumivex-dat: the command-line face of the data archive, used by the build to pack the shipped data
// and by people who want to look inside a .dat or project file.
//
//   lumivex-dat pack DIR OUT.dat       every file under DIR, named by its path with '\' separators
//   lumivex-dat list A.dat             name, size, packed size, check value per entry
//   lumivex-dat extract A.dat DIR      every entry into DIR
//   lumivex-dat cat A.dat ENTRY        one entry to standard output
//   lumivex-dat add A.dat FILE NAME    adds or replaces one entry
//   lumivex-dat crc FILE               the archive check value of a file
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/archive_checksum.h"
#include "foundation/data_archive.h"
#include "platform/file_read.h"

namespace fs = std::filesystem;

namespace {

struct CFailure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& message) {
    throw CFailure{message};
}

// Entries are read up to the largest the program itself reads (a picture file): a damaged or hostile
// archive that declares more is refused instead of filling the memory.
constexpr size_t kEntryLimit = kMaxImageFileBytes;

std::vector<unsigned char> ReadFile(const fs::path& path) {
    std::vector<unsigned char> bytes;
    const FileReadResult result = ReadRegularFile(path.string(), kArchiveNoLimit, bytes);
    if (result != FileReadResult::kOk) {
        Fail(path.string() + ": " + FileReadResultText(result));
    }
    return bytes;
}

// Closes a descriptor when it goes out of scope.
struct CFd {
    int fd = -1;
    explicit CFd(int f) : fd(f) {}
    ~CFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
};

// Writes one entry below the open folder `root`, by the parts of its name. Every folder on the way is
// opened without following links (a link already in the target folder cannot lead the write outside),
// and the file itself is created anew, exclusively and without following a link, after whatever stood
// under its name is removed.
void WriteEntryFile(int root, const std::vector<std::string>& parts, const std::string& shown,
                    const std::vector<unsigned char>& data) {
    int dir = root;
    std::unique_ptr<CFd> holder;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (::mkdirat(dir, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            Fail("cannot create the folder of " + shown);
        }
        const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            Fail("cannot write " + shown + ": \"" + parts[i] + "\" is not a folder (or is a link)");
        }
        holder = std::make_unique<CFd>(next);
        dir = next;
    }
    const std::string& name = parts.back();
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
        Fail("cannot replace " + shown);
    }
    CFd out(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.fd < 0) {
        Fail("cannot create " + shown);
    }
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(out.fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail("cannot write " + shown);
        }
        done += static_cast<size_t>(n);
    }
}

std::unique_ptr<CDataArchive> OpenForReading(const std::string& path) {
    auto archive = std::make_unique<CDataArchive>(path, 0);
    if (!archive->IsOpen()) {
        Fail(path + " is not a readable data archive");
    }
    return archive;
}

bool IsSolidBlock(const std::string& name) {
    return name == SolidBlockName();
}

// The parts of the path an entry extracts to. One rule for the names `add` takes and the names
// `extract` writes, so that an archive this tool made always extracts: every part between the '\' or
// '/' separators is a plain name (not empty, so no absolute path and no doubled or trailing separator;
// not "." or ".."; no zero byte).
std::vector<std::string> EntryParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(name.find('\\', start), name.find('/', start));
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) {
            Fail("entry name \"" + name + "\" does not name a file inside the folder");
        }
        parts.push_back(part);
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

int Pack(const fs::path& dir, const fs::path& out) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        Fail(dir.string() + " is not a folder");
    }
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file()) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        Fail("cannot list " + dir.string() + ": " + ec.message());
    }
    std::sort(files.begin(), files.end());

    // A fresh archive beside the output replaces it only when complete.
    const fs::path temp = out.string() + ".new";
    fs::remove(temp, ec);
    {
        CDataArchive archive(temp.string(), 1);
        if (!archive.IsOpen()) {
            Fail("cannot create " + temp.string());
        }
        for (const fs::path& file : files) {
            std::string name = fs::relative(file, dir).generic_string();
            std::replace(name.begin(), name.end(), '/', '\\');
            const std::vector<unsigned char> bytes = ReadFile(file);
            if (!archive.AddEntryFromMemory(bytes.data(), bytes.size(), name, kAddDefault)) {
                fs::remove(temp, ec);
                Fail("cannot add " + file.string());
            }
        }
        if (!archive.WriteDirectory()) {
            fs::remove(temp, ec);
            Fail("cannot write " + temp.string());
        }
    }
    fs::rename(temp, out, ec);
    if (ec) {
        fs::remove(temp, ec);
        Fail("cannot write " + out.string());
    }
    return 0;
}

int List(const std::string& path) {
    auto archive = OpenForReading(path);
    for (const auto& [key, e] : archive->GetDirectory()->Entries()) {
        if (IsSolidBlock(e.m_name)) {
            continue;
        }
        std::printf("%s\t%u\t%u\t%08x\n", e.m_name.c_str(), e.m_size, e.m_packedSize, e.m_crc);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Extract(const std::string& path, const fs::path& dir) {
    auto archive = OpenForReading(path);
    std::error_code ec;
    fs::create_directories(dir, ec);
    CFd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) {
        Fail("cannot open the folder " + dir.string());
    }
    for (const auto& [key, e] : archive->GetDirectory()->Entries()) {
        if (IsSolidBlock(e.m_name)) {
            continue;
        }
        const std::vector<std::string> parts = EntryParts(e.m_name);
        std::vector<unsigned char> data;
        if (e.m_size > kEntryLimit) {
            Fail("entry \"" + e.m_name + "\" is larger than any file the program reads");
        }
        if (!archive->ReadEntryBytes(e.m_name, true, data, kEntryLimit)) {
            Fail("entry \"" + e.m_name + "\" is damaged");
        }
        WriteEntryFile(root.fd, parts, (dir / fs::path(e.m_name)).string(), data);
    }
    return 0;
}

int Cat(const std::string& path, const std::string& name) {
    auto archive = OpenForReading(path);
    if (!archive->FindEntry(name)) {
        Fail("no entry \"" + name + "\" in " + path);
    }
    std::vector<unsigned char> data;
    if (!archive->ReadEntryBytes(name, true, data, kEntryLimit)) {
        Fail("entry \"" + name + "\" is damaged or larger than any file the program reads");
    }
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0) {
        Fail("cannot write to standard output");
    }
    return 0;
}

int Add(const std::string& path, const fs::path& file, const std::string& name) {
    EntryParts(name);
    const std::vector<unsigned char> bytes = ReadFile(file);
    CDataArchive archive(path, 1);
    if (!archive.IsOpen()) {
        Fail("cannot open " + path + " for writing");
    }
    if (!archive.AddEntryFromMemory(bytes.data(), bytes.size(), name, kAddDefault)) {
        Fail("cannot add " + file.string());
    }
    if (!archive.WriteDirectory()) {
        Fail("cannot write " + path);
    }
    return 0;
}

int Crc(const fs::path& file) {
    const std::vector<unsigned char> bytes = ReadFile(file);
    std::printf("%08x\n", ArchiveCheckValue(bytes.data(), bytes.size()));
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: lumivex-dat pack DIR OUT.dat | list A.dat | extract A.dat DIR | cat A.dat ENTRY |"
                 " add A.dat FILE NAME | crc FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const std::string command = args.empty() ? std::string() : args[0];
        if (command == "pack" && args.size() == 3) {
            return Pack(args[1], args[2]);
        }
        if (command == "list" && args.size() == 2) {
            return List(args[1]);
        }
        if (command == "extract" && args.size() == 3) {
            return Extract(args[1], args[2]);
        }
        if (command == "cat" && args.size() == 3) {
            return Cat(args[1], args[2]);
        }
        if (command == "add" && args.size() == 4) {
            return Add(args[1], args[2], args[3]);
        }
        if (command == "crc" && args.size() == 2) {
            return Crc(args[1]);
        }
        return Usage();
    } catch (const CFailure& failure) {
        std::fprintf(stderr, "lumivex-dat: %s\n", failure.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumivex-dat: %s\n", e.what());
        return 1;
    }
}
