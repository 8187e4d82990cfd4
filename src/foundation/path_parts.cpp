/*
 * Takes paths apart by scanning their text and answers questions about them from the file system
 * and the desktop. Split parses the stored string anew for each getter, which joins the parts it
 * needs, so an object keeps nothing but the path. The association query goes from extension to
 * MIME type, from there through xdg-mime to a desktop file, and from that file's Exec line to a
 * program on PATH. The std::filesystem calls take an error_code, so a file system error yields an
 * empty string or a fallback instead of an exception.
 */
#include "foundation/path_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/string_conversions.h"
#include "platform/process.h"
#include "platform/xdg_dirs.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperDrive(std::string drive) {
    for (char& c : drive) c = UpperAscii(c);
    return drive;
}

// Both scans stop where they meet, so a string of blanks alone gives "". Command output is passed
// through here to lose its line end before it is compared or used in a path.
std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

// The desktop's data folders, the user's own first ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
std::vector<std::string> XdgDataDirs() {
    std::vector<std::string> dataDirs;
    if (std::string home = XdgHomeDir("XDG_DATA_HOME", ".local/share"); !home.empty())
        dataDirs.push_back(std::move(home));
    // The returned list lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (std::string& dir : XdgDirList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        dataDirs.push_back(std::move(dir));
    return dataDirs;
}

// The MIME type that the shared MIME database gives a file extension ("gif" -> "image/gif").
std::string MimeTypeForExtension(const std::string& ext) {
    if (ext.empty()) return {};
    const std::string glob = "*." + LowerAscii(ext);
    const std::vector<std::string> dataDirs = XdgDataDirs();
    // Starting below zero lets an entry of weight 0 win. Only a strictly greater weight replaces
    // the best one, so the first of equal entries stays.
    int bestWeight = -1;
    std::string best;
    for (const auto& dir : dataDirs) {
        std::ifstream in(dir + "/mime/globs2");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            // weight:type:glob[:flags]
            const std::size_t a = line.find(':');
            // A missing first colon is passed on as npos; searching from a + 1 would wrap round to
            // 0 and start again at the front.
            const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            std::size_t c = line.find(':', b + 1);
            // For "50:image/gif:*.gif", a is 2 and b is 12: the pattern is "*.gif", and the type
            // is the 9 characters from position 3, "image/gif". A fourth field, when there is one,
            // is cut off at c.
            const std::string pattern =
                line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            if (LowerAscii(pattern) != glob) continue;
            const int weight = std::atoi(line.substr(0, a).c_str());
            if (weight > bestWeight) {
                bestWeight = weight;
                best = line.substr(a + 1, b - a - 1);
            }
        }
        // Weights compete only within the folders read so far, and the first folder with a match
        // ends the search. The user's own database therefore overrides the system's, even with a
        // lower weight.
        if (!best.empty()) return best;
    }
    // The fallback lists a type followed by its extensions without dots, as in "image/gif gif", so
    // the comparison starts at the second word.
    std::ifstream types("/etc/mime.types");
    std::string line;
    const std::string bare = LowerAscii(ext);
    while (std::getline(types, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> words;
        std::string word;
        for (char ch : line) {
            if (ch == ' ' || ch == '\t') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += ch;
            }
        }
        // The last word is ended by the end of the line, not by a blank, so it is still pending
        // here.
        if (!word.empty()) words.push_back(word);
        for (std::size_t i = 1; i < words.size(); ++i)
            if (words[i] == bare) return words[0];
    }
    return {};
}

// The [Desktop Entry] of the desktop file the desktop opens `path` with: {Exec, Name}.
bool FindAssociation(const std::string& path, const std::string& ext, std::string* exec, std::string* name) {
    // The extension arrives with its dot, which substr(1) drops; on an empty string that call
    // would throw.
    std::string mime = MimeTypeForExtension(ext.empty() ? std::string() : ext.substr(1));
    // Only an existing file can be asked for its type, so a bare extension such as ".gif" that
    // neither database knows gives no association.
    if (mime.empty() && FileExists(path)) {
        const ProcessResult r = RunProcess({"xdg-mime", "query", "filetype", path}, 5000, 4096);
        if (r.exitCode == 0) mime = Trim(r.output);
    }
    if (mime.empty()) return false;
    const ProcessResult r = RunProcess({"xdg-mime", "query", "default", mime}, 5000, 4096);
    const std::string desktopId = r.exitCode == 0 ? Trim(r.output) : std::string();
    // The id is appended to a folder name below, so it must be a plain file name without a slash.
    if (desktopId.empty() || desktopId.find('/') != std::string::npos) return false;

    const std::vector<std::string> dataDirs = XdgDataDirs();
    for (const auto& dir : dataDirs) {
        std::ifstream in(dir + "/applications/" + desktopId);
        if (!in) continue;
        std::string line;
        bool inEntry = false;
        while (std::getline(in, line)) {
            line = Trim(line);
            if (!line.empty() && line[0] == '[') {
                // Other groups of the file, such as its actions, can have Exec and Name lines of
                // their own, which must not be taken for the main ones.
                inEntry = line == "[Desktop Entry]";
                continue;
            }
            if (!inEntry) continue;
            // Only the first value is kept, and an empty string marks "not found yet", so both
            // strings must be empty on entry. The "=" in the prefix keeps out translated keys such
            // as "Name[de]=".
            if (line.rfind("Exec=", 0) == 0 && exec->empty()) *exec = line.substr(5);
            if (line.rfind("Name=", 0) == 0 && name->empty()) *name = line.substr(5);
        }
        // The first folder that has the file decides, even if a key was missing; an empty Exec
        // then ends as "" in ExecProgram.
        return true;
    }
    return false;
}

// The program of a desktop file's Exec line: its first word (quotes removed), found on PATH.
std::string ExecProgram(const std::string& exec) {
    std::string word;
    std::size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    // A quoted program may contain spaces: "/opt/my app/run" %f gives /opt/my app/run, and the
    // arguments after it are dropped.
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            // A backslash within the quotes makes the next character literal, so an escaped quote
            // does not end the word.
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            word += exec[i];
        }
    } else {
        while (i < exec.size() && exec[i] != ' ') word += exec[i++];
    }
    return word.empty() ? std::string() : FindOnPath(word);
}

// The first `count` characters of a UTF-8 string (never a broken character).
std::string FirstChars(const std::string& s, int count) {
    std::size_t i = 0;
    for (int n = 0; n < count && i < s.size(); ++n) {
        // Steps over the lead byte, then over its continuation bytes (binary 10xxxxxx). With a
        // count of 1, the bytes C3 89 61 give i = 2, so the two-byte letter stays whole.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

}  // namespace

std::string GetProgramPath() {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string GetCurrentFolder() {
    std::error_code ec;
    const auto p = std::filesystem::current_path(ec);
    return (ec ? std::string(".") : p.string()) + "/";
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return absolute.lexically_normal().string();
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::string p = path;
    // The length test keeps a lone "/" intact; without it the root folder would become an empty
    // name and count as missing.
    if (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as missing.
    return ::stat(p.c_str(), &st) == 0;
}

CPathParts::CPathParts(const std::string& path) : m_path(path.empty() ? GetProgramPath() : path) {
    // Written as i + 2 < size because size - 2 would wrap round for paths shorter than two
    // characters.
    for (std::size_t i = 1; i + 2 < m_path.size(); ++i) {
        if (IsSeparator(m_path[i]) && m_path[i + 1] == '.' && IsSeparator(m_path[i + 2])) {
            // Takes out the dot and the separator after it: in "a/./b", i is 1, and erasing two
            // characters at 2 leaves "a/b".
            m_path.erase(i + 1, 2);
            break;
        }
    }
}

// The four parts joined again give the stored path exactly. "C:\dir\a.tar.gz" becomes "C:",
// "\dir\", "a.tar" and ".gz". All four outputs are assigned in every case, so their old contents
// do not matter.
void CPathParts::Split(std::string& drive, std::string& folder, std::string& name, std::string& ext) const {
    std::size_t pos = 0;
    drive.clear();
    if (m_path.size() >= 2 && m_path[1] == ':' &&
        ((m_path[0] >= 'a' && m_path[0] <= 'z') || (m_path[0] >= 'A' && m_path[0] <= 'Z'))) {
        drive = m_path.substr(0, 2);
        pos = 2;
    }
    std::size_t lastSep = std::string::npos;
    for (std::size_t i = pos; i < m_path.size(); ++i)
        if (IsSeparator(m_path[i])) lastSep = i;
    std::size_t nameStart = pos;
    if (lastSep != std::string::npos) {
        folder = m_path.substr(pos, lastSep + 1 - pos);
        nameStart = lastSep + 1;
    } else {
        folder.clear();
    }
    // The dot is searched for only after the last separator, so "my.dir/file" has no extension. A
    // name that begins with its only dot is all extension: ".gif" gives an empty name and ".gif",
    // which lets a bare extension serve as a path for the association query.
    const std::string rest = m_path.substr(nameStart);
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string::npos) {
        name = rest;
        ext.clear();
    } else {
        name = rest.substr(0, dot);
        ext = rest.substr(dot);
    }
}

std::string CPathParts::GetDrive() const {
    std::string d, f, n, e;
    Split(d, f, n, e);
    return d;
}

std::string CPathParts::GetExtension() const {
    std::string d, f, n, e;
    Split(d, f, n, e);
    return e;
}

std::string CPathParts::GetFileName() const {
    std::string d, f, n, e;
    Split(d, f, n, e);
    return n + e;
}

std::string CPathParts::GetName() const {
    std::string d, f, n, e;
    Split(d, f, n, e);
    return n;
}

std::string CPathParts::GetPathWithoutExtension() const {
    std::string d, f, n, e;
    Split(d, f, n, e);
    return UpperDrive(d) + f + n;
}

std::string CPathParts::GetFolder() const {
    std::string d, f, n, e;
    Split(d, f, n, e);
    return UpperDrive(d) + f;
}

bool CPathParts::Exists() const {
    return FileExists(m_path);
}

std::string CPathParts::GetAssociatedExecutable() const {
    std::string exec, name;
    if (!FindAssociation(m_path, GetExtension(), &exec, &name)) return {};
    std::string program = ExecProgram(exec);
    // A result of more than 1000 bytes is treated as no program at all.
    if (program.size() > 1000) program.clear();
    return program;
}

std::string CPathParts::GetAssociatedAppName() const {
    std::string exec, name;
    if (!FindAssociation(m_path, GetExtension(), &exec, &name)) return {};
    return name;
}

// For "/tmp/photo.png", clock bits 0x1a2b and the first try, the name is "/tmp/pho1a2b0.tmp". The
// extension is appended as given, so it must bring its own dot.
std::string CPathParts::MakeTempFileName(const std::string& extension) const {
    std::string folder = GetFolder();
    if (folder.empty()) folder = "./";
    const std::string name = GetName();
    const std::string prefix = name.empty() ? std::string("tmp") : FirstChars(name, 3);
    const std::string ext = extension.empty() ? std::string(".tmp") : extension;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        char middle[32];
        std::snprintf(middle, sizeof middle, "%x%d", static_cast<unsigned>(ms & 0xFFFF), attempt);
        const std::string candidate = folder + prefix + middle + ext;
        // Created here, exclusively: a name that is only formed could be taken by another process
        // before the caller opens it.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a taken name is worth another try, and the attempt number changes the name even
            // within the same millisecond. Other errors, such as a missing folder, end the search
            // at once.
            if (errno == EEXIST) continue;
            return {};
        }
        ::close(fd);
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(candidate, ec);
        // The file exists by now, so if the path cannot be made absolute the relative name is
        // returned; "" would leave the caller unable to find the new file.
        return ec ? candidate : absolute.lexically_normal().string();
    }
    return {};
}

