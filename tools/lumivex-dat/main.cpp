// lumivex-dat: the command-line face of the data archive, used by the build to pack the shipped data
// and by people who want to look inside a .dat or project file.
//
//   lumivex-dat pack DIR OUT.dat       every file under DIR, named by its path with '\' separators
//   lumivex-dat list A.dat             name, size, packed size, check value per entry
//   lumivex-dat extract A.dat DIR      every entry into DIR
//   lumivex-dat cat A.dat ENTRY        one entry to standard output
//   lumivex-dat add A.dat FILE NAME    adds or replaces one entry
//   lumivex-dat crc FILE               the archive check value of a file
//
// Every file it writes goes through the program's atomic output file: a run that fails (a full disk,
// the file-size limit) or is killed leaves the old file or none, never a partial file or a temporary.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/archive_checksum.h"
#include "foundation/data_archive.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"

namespace fs = std::filesystem;

namespace {

struct CFailure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& message) {
    throw CFailure{message};
}

// ": " and the system's reason for `err`, or nothing when there is none.
std::string Reason(int err) {
    return err != 0 ? std::string(": ") + std::strerror(err) : std::string();
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// A name as it may go to a terminal or into one line of a listing: a control character (a newline, a
// tab between the columns, the start of an escape sequence) is shown as \xHH.
std::string Shown(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (IsControl(static_cast<unsigned char>(c))) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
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

// The name under which the atomic output file reaches `name` in the open folder `dir`: through the
// folder's descriptor, so that the file lands in the folder that was checked on the way and not in
// whatever a link put under the folder's path since. Without /proc, the path itself.
std::string InFolder(int dir, const std::string& dirPath, const std::string& name) {
    if (::access("/proc/self/fd", X_OK) == 0) {
        return "/proc/self/fd/" + std::to_string(dir) + "/" + name;
    }
    return dirPath + "/" + name;
}

// Writes one entry below the open folder `root`, by the parts of its name. Every folder on the way is
// opened without following links (a link already in the target folder cannot lead the write outside).
// The file replaces whatever stands under its name only once it is complete; a link there is removed
// first, so that the new file neither follows it nor takes the permissions of what it points at.
void WriteEntryFile(int root, const std::string& rootPath, const std::vector<std::string>& parts,
                    const std::string& shown, const std::vector<unsigned char>& data) {
    int dir = root;
    std::string dirPath = rootPath;
    std::unique_ptr<CFd> holder;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (::mkdirat(dir, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            Fail("cannot create the folder of " + shown + Reason(errno));
        }
        const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            Fail("cannot write " + shown + ": \"" + Shown(parts[i]) + "\" is not a folder (or is a link)");
        }
        holder = std::make_unique<CFd>(next);
        dir = next;
        dirPath += "/" + parts[i];
    }
    const std::string& name = parts.back();
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
        ::unlinkat(dir, name.c_str(), 0) != 0) {
        Fail("cannot replace " + shown + Reason(errno));
    }
    CAtomicOutputFile out;
    errno = 0;
    if (!out.Open(InFolder(dir, dirPath, name))) {
        Fail("cannot create " + shown + Reason(errno));
    }
    errno = 0;
    if (!out.Write(data.data(), data.size()) || !out.Commit()) {
        Fail("cannot write " + shown + Reason(errno));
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
// not "." or ".."; no zero byte) without control characters, which would turn a listing or a script
// that reads file names into something else than it shows.
std::vector<std::string> EntryParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(name.find('\\', start), name.find('/', start));
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) {
            Fail("entry name \"" + Shown(name) + "\" does not name a file inside the folder");
        }
        if (std::any_of(part.begin(), part.end(),
                        [](char c) { return IsControl(static_cast<unsigned char>(c)); })) {
            Fail("entry name \"" + Shown(name) + "\" holds a control character");
        }
        parts.push_back(part);
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Writes an archive through `out` (opened, stream released): `fill` adds the entries to it. The
// archive is built in the temporary itself, which replaces the target only once its directory is
// written and flushed to disk.
template <typename Fill>
void WriteArchive(CAtomicOutputFile& out, const std::string& shownPath, Fill fill) {
    {
        errno = 0;
        CDataArchive archive(out.GetTempPath(), 1);
        archive.WriteInPlace();
        if (!archive.IsOpen()) {
            Fail("cannot write " + shownPath + Reason(errno));
        }
        fill(archive);
        errno = 0;
        if (!archive.WriteDirectory()) {
            Fail("cannot write " + shownPath + Reason(errno));
        }
    }
    errno = 0;
    if (!out.Commit()) {
        Fail("cannot write " + shownPath + Reason(errno));
    }
}

// Adds one entry; a failure is told with the write's own reason when there is one.
void AddOrFail(CDataArchive& archive, const std::vector<unsigned char>& bytes, const std::string& name,
               const std::string& shownPath, const std::string& source) {
    errno = 0;
    if (!archive.AddEntryFromMemory(bytes.data(), bytes.size(), name, kAddDefault)) {
        const int err = errno;
        Fail(err != 0 ? "cannot write " + shownPath + Reason(err) : "cannot add " + source);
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
    // Every name is checked before anything is written: an archive this tool makes always extracts.
    std::vector<std::string> names;
    for (const fs::path& file : files) {
        std::string name = fs::relative(file, dir).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        EntryParts(name);
        names.push_back(name);
    }

    CAtomicOutputFile file;
    errno = 0;
    if (!file.Open(out.string())) {
        Fail("cannot create " + out.string() + Reason(errno));
    }
    file.ReleaseStream();
    WriteArchive(file, out.string(), [&](CDataArchive& archive) {
        for (size_t i = 0; i < files.size(); ++i) {
            AddOrFail(archive, ReadFile(files[i]), names[i], out.string(), files[i].string());
        }
    });
    return 0;
}

int List(const std::string& path) {
    auto archive = OpenForReading(path);
    for (const auto& [key, e] : archive->GetDirectory()->Entries()) {
        if (IsSolidBlock(e.m_name)) {
            continue;
        }
        std::printf("%s\t%u\t%u\t%08x\n", Shown(e.m_name).c_str(), e.m_size, e.m_packedSize, e.m_crc);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Extract(const std::string& path, const fs::path& dir) {
    auto archive = OpenForReading(path);
    std::error_code ec;
    fs::create_directories(dir, ec);
    CFd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) {
        Fail("cannot open the folder " + dir.string() + Reason(errno));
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
        WriteEntryFile(root.fd, dir.string(), parts, (dir / fs::path(e.m_name)).string(), data);
    }
    return 0;
}

int Cat(const std::string& path, const std::string& name) {
    auto archive = OpenForReading(path);
    if (!archive->FindEntry(name)) {
        Fail("no entry \"" + Shown(name) + "\" in " + path);
    }
    std::vector<unsigned char> data;
    if (!archive->ReadEntryBytes(name, true, data, kEntryLimit)) {
        Fail("entry \"" + Shown(name) + "\" is damaged or larger than any file the program reads");
    }
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0) {
        Fail("cannot write to standard output" + Reason(errno));
    }
    return 0;
}

// Copies the file at `path` into `out`: the bytes of the archive an add updates. Returns how many
// there were, or -1 when there is no such file (a new archive); a file that is there but cannot be
// read, or is not a regular file, is an error.
int64_t CopyExisting(const std::string& path, CAtomicOutputFile& out) {
    int64_t copied = 0;
    CFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.fd < 0) {
        if (errno == ENOENT) {
            return -1;
        }
        Fail("cannot read " + path + Reason(errno));
    }
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(path + " is not a data archive");
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Fail("cannot read " + path + Reason(errno));
        }
        if (n == 0) {
            return copied;
        }
        errno = 0;
        if (!out.Write(buffer.data(), static_cast<size_t>(n))) {
            Fail("cannot write " + path + Reason(errno));
        }
        copied += n;
    }
}

int Add(const std::string& path, const fs::path& file, const std::string& name) {
    EntryParts(name);
    const std::vector<unsigned char> bytes = ReadFile(file);
    // The update is made on a copy of the archive in the temporary, which takes the archive's place
    // only once it is complete.
    CAtomicOutputFile out;
    errno = 0;
    if (!out.Open(path)) {
        Fail("cannot create " + path + Reason(errno));
    }
    const int64_t existing = CopyExisting(path, out);
    errno = 0;
    if (std::fflush(out.File()) != 0) {
        Fail("cannot write " + path + Reason(errno));
    }
    out.ReleaseStream();
    // The archive class would begin a new archive behind the bytes of any other file (a picture, say);
    // this tool only ever updates an archive. An empty file holds nothing and is an empty archive.
    if (existing > 0 && !CDataArchive(out.GetTempPath(), 0).IsOpen()) {
        Fail(path + " is not a data archive");
    }
    WriteArchive(out, path,
                 [&](CDataArchive& archive) { AddOrFail(archive, bytes, name, path, file.string()); });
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
    // From the start: a signal that ends the run removes the temporary of a write in progress (where
    // it has a name), and a write beyond the file-size limit fails with a reason instead of ending it.
    InstallTemporaryFileCleanup();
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
