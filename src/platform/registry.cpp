/*
 * Keeps the current user's registry keys and values as a tree in memory, backed by a .reg text
 * file. A call through a key handle locks the store, rereads the file if it has changed and walks
 * the tree along the handle's path; the other predefined roots hold nothing. Changes go through
 * Modify, which takes a lock file, refreshes, applies the change and replaces the file, while a
 * batch holds both locks throughout and writes once at its end. The profile functions build on
 * these calls, opening a key, moving one value and closing it again.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/message_sink.h"
#include "platform/xdg_dirs.h"

// A handle names its key by path and holds no pointer into the tree, because a reload frees the
// nodes and builds new ones. Each use looks the path up again, so a handle to a key deleted
// meanwhile gives ERROR_FILE_NOT_FOUND.
struct RegKeyHandle {
    int root = 0;      // index into the predefined roots
    std::string path;  // components joined by '\', in the case they were given
    bool predefined = false;
};

namespace {

// Root indexes; only the current user's tree is stored.
enum : int { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig, kLocalSettings, kRootCount };
// Indexed by the enum above, so the two orders must match. The current user's name also heads the
// sections of the store file.
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT",   "HKEY_CURRENT_USER",
                                            "HKEY_LOCAL_MACHINE",  "HKEY_USERS",
                                            "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER_LOCAL_SETTINGS"};

// Static handles, marked predefined so that RegCloseKey leaves them alone. Their empty path stands
// for the root itself.
RegKeyHandle g_Roots[kRootCount] = {
    {kClassesRoot, {}, true}, {kCurrentUser, {}, true},   {kLocalMachine, {}, true},
    {kUsers, {}, true},       {kCurrentConfig, {}, true}, {kLocalSettings, {}, true},
};

const char* const kStoreFileName = "lumivex.reg";
const char* const kHeader = "Windows Registry Editor Version 5.00";

// Moves a damaged store aside under a name no earlier one has: "lumivex.reg.damaged", then ".damaged.2"
// and on, so a second damaged file never takes the place of the first. Empty when it could not be moved.
std::string KeepDamagedFile(const std::string& path) {
    // The bound ends the search when a thousand names are taken; the damaged file then stays where
    // it is.
    for (int number = 1; number <= 1000; ++number) {
        const std::string kept =
            path + ".damaged" + (number == 1 ? std::string() : "." + std::to_string(number));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return kept;
        if (errno == EEXIST) continue;
        // EINVAL and ENOSYS mean that the file system or the kernel lacks the no-replace flag.
        // Other errors, such as a missing permission, would hit the next name as well, so the
        // search stops.
        if (errno != EINVAL && errno != ENOSYS) return {};
        // A file system without the no-replace rename: a name is taken when nothing has it yet.
        struct stat st {};
        if (::lstat(kept.c_str(), &st) == 0) continue;
        return ::rename(path.c_str(), kept.c_str()) == 0 ? kept : std::string();
    }
    return {};
}

// Folds ASCII letters only, whatever the locale. Bytes of a UTF-8 sequence pass unchanged, so
// names that differ in the case of an accented letter are different keys.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Guards the names of keys and values: each must fit on one line of the store file, and a line
// break inside one would split it on the next read. Tab and DEL are refused too.
bool HasControlChar(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Empty components are dropped, so leading, trailing and doubled backslashes do not matter:
// "\A\\B\" gives A and B, and "" gives no parts.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Also brings a path into its normal form. "A\" joined with "\B\\C" gives "A\B\C", and two empty
// paths give "", the root.
std::string JoinPath(const std::string& a, const std::string& b) {
    std::string out;
    for (const auto& part : SplitPath(a)) out += (out.empty() ? "" : "\\") + part;
    for (const auto& part : SplitPath(b)) out += (out.empty() ? "" : "\\") + part;
    return out;
}

// `data` holds the raw bytes, for a string with its terminating zero. An empty name is the key's
// default value, written as @ in the file.
struct RegValue {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A node owns its subtree, so erasing a child frees everything below it. The maps use the
// lower-cased name for lookup while `name` keeps the spelling to show. Their sorted order is also
// the order of enumeration and of the exported text.
struct RegNode {
    std::string name;
    std::map<std::string, std::unique_ptr<RegNode>> children;  // by lower-cased name
    std::map<std::string, RegValue> values;                    // by lower-cased name
};

// ---- the .reg text form ----

std::string QuoteString(const std::string& s) {
    // Backslashes and quotes get a backslash in front, which ReadQuoted takes off again: C:\a is
    // written as "C:\\a".
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string HexBytes(const std::vector<BYTE>& data) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        if (i) out += ',';
        out += buf;
    }
    return out;
}

// A REG_SZ whose text can stand in quotes on one line: exactly one terminating zero, no other zero
// byte, no line break or other control character. Anything else is written as hex(1) bytes.
bool IsPlainString(const std::vector<BYTE>& data) {
    if (data.empty() || data.back() != 0) return false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] < 0x20 && data[i] != '\t') return false;
    return true;
}

// Picks the readable form where it loses nothing and falls back to hex bytes with the type number
// otherwise, so that unusual data survives a save and a reload. A REG_DWORD that is not four bytes
// long takes the fallback as well.
std::string ValueData(const RegValue& v) {
    if (v.type == REG_SZ && IsPlainString(v.data))
        return QuoteString(std::string(v.data.begin(), v.data.end() - 1));
    if (v.type == REG_DWORD && v.data.size() == 4) {
        // The bytes are little-endian: 01 02 00 00 becomes dword:00000201. The top byte is cast
        // before the shift because a BYTE promotes to a signed int, which 24 places could
        // overflow.
        const DWORD d =
            v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<DWORD>(v.data[3]) << 24);
        char buf[32];
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(d));
        return buf;
    }
    if (v.type == REG_BINARY) return "hex:" + HexBytes(v.data);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(v.type));
    return prefix + HexBytes(v.data);
}

// Writes a key before its children, depth first. A key without values still gets its section line,
// otherwise it would be gone after a reload; just the root's line is left out when it has no
// values.
void WriteNode(const RegNode& node, const std::string& path, std::string& out) {
    const bool isRoot = path == kRootNames[kCurrentUser];
    if (!isRoot || !node.values.empty()) {
        out += "\n[" + path + "]\n";
        for (const auto& [lower, v] : node.values) {
            out += v.name.empty() ? std::string("@") : QuoteString(v.name);
            out += '=';
            out += ValueData(v);
            out += '\n';
        }
    }
    for (const auto& [lower, child] : node.children) WriteNode(*child, path + "\\" + child->name, out);
}

// Reads bytes separated by commas or blanks: "01,ff" gives 1 and 255. Empty text is valid and
// gives no bytes. On false, `data` may hold the bytes read before the bad one, so the caller must
// drop it.
bool ParseHex(const std::string& text, std::vector<BYTE>& data) {
    data.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ',' || text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        char* end = nullptr;
        const unsigned long b = std::strtoul(text.c_str() + i, &end, 16);
        const std::size_t used = static_cast<std::size_t>(end - (text.c_str() + i));
        // Nothing consumed means the text is no hex number; the test also keeps the loop from
        // standing still. A number above FF, such as 100, is not a byte.
        if (used == 0 || b > 0xFF) return false;
        data.push_back(static_cast<BYTE>(b));
        i += used;
    }
    return true;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& text, std::size_t& pos, std::string& out) {
    out.clear();
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos++];
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the string.
        if (c == '\\' && pos < text.size()) {
            out += text[pos++];
        } else if (c == '"') {
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

// Splits a line into name, type and data. `line` must not be empty, which ParseStore sees to
// before the call. On false, `v` may be partly filled.
bool ParseValueLine(const std::string& line, RegValue& v) {
    std::size_t pos = 0;
    if (line[0] == '@') {
        v.name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, pos, v.name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    const std::string data = line.substr(pos + 1);
    if (!data.empty() && data[0] == '"') {
        std::size_t p = 0;
        std::string s;
        if (!ReadQuoted(data, p, s)) return false;
        v.type = REG_SZ;
        v.data.assign(s.begin(), s.end());
        // The text form leaves out the terminating zero that the stored bytes include, so it is
        // put back here.
        v.data.push_back(0);
        return true;
    }
    if (data.rfind("dword:", 0) == 0) {
        const DWORD d = static_cast<DWORD>(std::strtoul(data.c_str() + 6, nullptr, 16));
        v.type = REG_DWORD;
        v.data = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16),
                  static_cast<BYTE>(d >> 24)};
        return true;
    }
    if (data.rfind("hex:", 0) == 0) {
        v.type = REG_BINARY;
        return ParseHex(data.substr(4), v.data);
    }
    if (data.rfind("hex(", 0) == 0) {
        const std::size_t close = data.find("):");
        if (close == std::string::npos) return false;
        // strtoul stops at the closing bracket, so "hex(2):" gives type 2.
        v.type = static_cast<DWORD>(std::strtoul(data.c_str() + 4, nullptr, 16));
        return ParseHex(data.substr(close + 2), v.data);
    }
    return false;
}

// Replaces the tree with what `text` holds. Lines that do not parse are skipped, so one bad value
// does not cost the others. Comments and sections of other roots are not kept in the tree, so the
// next save leaves them out.
void ParseStore(const std::string& text, RegNode& root) {
    root.children.clear();
    root.values.clear();
    RegNode* current = nullptr;
    std::size_t pos = 0;
    std::string pending;  // a hex value continued over several lines
    // A text without a final line break has its last line end at text.size(); `pos` then becomes
    // size + 1 and ends the loop.
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::size_t start = 0;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
        line.erase(0, start);
        // Joined before the tests below, so a comment mark or bracket at the start of a
        // continuation is not taken for a new line.
        if (!pending.empty()) {
            line = pending + line;
            pending.clear();
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[' && line.back() == ']') {
            // Cleared first, so that the values below a skipped section are not added to the key
            // before it.
            current = nullptr;
            const std::vector<std::string> parts = SplitPath(line.substr(1, line.size() - 2));
            if (parts.empty() || parts[0] != kRootNames[kCurrentUser]) continue;
            RegNode* node = &root;
            for (std::size_t i = 1; i < parts.size(); ++i) {
                // Missing parents are created on the way, as a file may name A\B without a section
                // for A. A section that appears twice adds to the same node.
                auto& slot = node->children[Lower(parts[i])];
                if (!slot) {
                    slot = std::make_unique<RegNode>();
                    slot->name = parts[i];
                }
                node = slot.get();
            }
            current = node;
            continue;
        }
        // The joined line still contains "=hex", so a value may run over more than two lines. A
        // quoted string ending in a backslash does not come here unless its line contains "=hex".
        if (line.back() == '\\' && line.find("=hex") != std::string::npos) {
            line.pop_back();
            pending = line;
            continue;
        }
        // The .reg header also ends here, since no section is open yet.
        if (!current) continue;
        RegValue v;
        // If a name occurs twice in a section, the later line wins.
        if (ParseValueLine(line, v)) current->values[Lower(v.name)] = std::move(v);
    }
}

// A store file begins with the .reg header (after an optional byte-order mark) and holds text only; an
// empty file is an empty store.
bool LooksLikeStore(const std::string& text) {
    if (text.empty()) return true;
    if (text.find('\0') != std::string::npos) return false;
    // The UTF-8 byte-order mark takes three bytes, so the header is compared from offset 3 when it
    // is there.
    const std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return text.compare(start, std::strlen(kHeader), kHeader) == 0;
}

std::string DefaultFolder() {
    // With no configuration folder to be had, the store goes to /tmp/.config/lumivex.
    const std::string config = XdgHomeDir("XDG_CONFIG_HOME", ".config");
    return (config.empty() ? std::string("/tmp/.config") : config) + "/lumivex";
}

// The store: one in-memory copy of the file, refreshed when the file changes under it.
class CRegistryStore {
public:
    // Recursive because a thread that holds it locks it again: a batch stays open across further
    // registry calls, and Refresh asks Folder for the path.
    std::recursive_mutex m_mutex;

    // Forgets what was read from the old folder. A read-only state belonged to that folder's file,
    // so the new one is tried afresh.
    void SetFolder(const std::string& folder) {
        std::lock_guard lock(m_mutex);
        m_folder = folder;
        m_loaded = false;
        m_readOnly = false;
    }
    std::string Folder() {
        std::lock_guard lock(m_mutex);
        return m_folder.empty() ? DefaultFolder() : m_folder;
    }
    std::string FilePath() { return Folder() + "/" + kStoreFileName; }
    void Invalidate() {
        std::lock_guard lock(m_mutex);
        m_loaded = false;
    }

    // Reloads the file when it is not the one last read (another process renamed a new one in).
    void Refresh() {
        // The caller must hold m_mutex. Zeroed, so that the stamps kept for a missing file are
        // defined.
        struct stat st {};
        const std::string path = FilePath();
        const bool exists = ::stat(path.c_str(), &st) == 0;
        // Inode, size and modification time to the nanosecond stand for the content. The inode
        // catches a file renamed into place even if size and time agree. Missing both times also
        // counts as unchanged.
        if (m_loaded && exists == m_fileExisted &&
            (!exists || (st.st_ino == m_ino && st.st_size == m_size && st.st_mtim.tv_sec == m_mtime.tv_sec &&
                         st.st_mtim.tv_nsec == m_mtime.tv_nsec)))
            return;
        std::string text;
        if (exists) {
            const FileReadResult read = ReadRegularFile(path, kMaxTextFileBytes, text);
            // A file that cannot be opened or read now is not moved away: only one that is no store.
            const bool damaged = read == FileReadResult::kNotRegular || read == FileReadResult::kTooLarge ||
                                 (read == FileReadResult::kOk && !LooksLikeStore(text));
            const char* why = !damaged                       ? nullptr
                              : read != FileReadResult::kOk ? FileReadResultText(read)
                                                            : "not a settings file";
            if (!damaged && read != FileReadResult::kOk) {
                // A store that is there but cannot be read (no read permission, a failing disk) still
                // holds the user's settings: writing the defaults over it would lose them. It is kept
                // and left alone for the rest of the session.
                text.clear();
                // access() gives the reason when permission is the trouble; if it finds nothing
                // wrong, the failure is logged as an I/O error.
                const int why = ::access(path.c_str(), R_OK) != 0 ? errno : EIO;
                if (!m_readOnly)
                    LogLine("The settings file " + path + " cannot be read (" + std::strerror(why) +
                            "); it is kept as it is, and settings are not saved in this session.");
                m_readOnly = true;
            }
            if (why) {
                // Kept for the user to look at; the store starts from defaults.
                text.clear();
                const std::string damaged = KeepDamagedFile(path);
                if (!damaged.empty())
                    LogLine("The settings file " + path + " is damaged (" + why + "); it was kept as " +
                            damaged + " and the settings start from defaults.");
                else
                    LogLine("The settings file " + path + " is damaged (" + why +
                            "); the settings start from defaults.");
            }
        }
        // `text` is empty here for a missing, damaged or unreadable file, which leaves an empty
        // tree, and readers get their defaults.
        ParseStore(text, m_root);
        m_loaded = true;
        m_fileExisted = exists;
        // These stamps were taken before the read. If another process replaces the file in
        // between, they do not match the new one and the next Refresh reads it again.
        m_ino = st.st_ino;
        m_size = st.st_size;
        m_mtime = st.st_mtim;
    }

    // The caller must hold m_mutex, and the pointer is good until the next reload or deletion. An
    // empty path gives the root.
    RegNode* Find(const std::string& path) {
        RegNode* node = &m_root;
        for (const auto& part : SplitPath(path)) {
            auto it = node->children.find(Lower(part));
            if (it == node->children.end()) return nullptr;
            node = it->second.get();
        }
        return node;
    }

    // Runs a change under the store's lock file and writes the result (or defers it to the batch).
    template <class F>
    LSTATUS Modify(F&& change) {
        // `change` edits the tree and sets its argument to true if it altered something; otherwise
        // the file is not written. Its status goes to the caller unless the write fails.
        std::lock_guard lock(m_mutex);
        if (m_readOnly) return ERROR_ACCESS_DENIED;
        // Inside a batch the lock file was already taken by BeginBatch.
        const bool ownLock = m_batchDepth == 0;
        if (ownLock && !AcquireFileLock()) return m_readOnly ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
        // Must come after the file lock. Refreshing earlier could miss what another process wrote
        // while this one waited, and the save would undo it.
        Refresh();
        // Refresh itself turns the store read-only when it finds a file that cannot be read.
        if (m_readOnly) {
            if (ownLock) ReleaseFileLock();
            return ERROR_ACCESS_DENIED;
        }
        bool changed = false;
        LSTATUS rc = change(changed);
        if (changed) {
            if (m_batchDepth > 0) {
                m_batchDirty = true;
            } else if (!WriteFile()) {
                m_loaded = false;  // the file still holds the old state: read it again
                rc = ERROR_WRITE_FAULT;
            }
        }
        if (ownLock) ReleaseFileLock();
        return rc;
    }

    // Leaves m_mutex locked until the matching EndBatch, which must run on the same thread; other
    // threads wait meanwhile. Batches may nest, and just the outermost takes the file lock and
    // refreshes.
    void BeginBatch() {
        m_mutex.lock();
        if (m_batchDepth++ == 0) {
            m_batchLocked = AcquireFileLock();
            Refresh();
            m_batchDirty = false;
        }
    }
    void EndBatch() {
        if (--m_batchDepth == 0) {
            // Without the file lock, in read-only state or after a failed write, the changes exist
            // in memory alone. Marking the tree as not loaded drops them at the next Refresh.
            if (m_batchDirty && (!m_batchLocked || m_readOnly || !WriteFile())) m_loaded = false;
            m_batchDirty = false;
            if (m_batchLocked) ReleaseFileLock();
        }
        m_mutex.unlock();
    }

    // Builds the text from memory as it is; the caller holds the lock and refreshes first where
    // that matters.
    std::string Export() {
        std::string out = std::string(kHeader) + "\n";
        WriteNode(m_root, kRootNames[kCurrentUser], out);
        return out;
    }

    RegNode m_root;

private:
    bool AcquireFileLock() {
        const std::string folder = Folder();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // The lock sits on a file of its own because a save replaces the store by renaming: a lock
        // on the store would stay with the old inode, and the next process would lock the new one.
        m_lockFd =
            ::open((folder + "/" + kStoreFileName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lockFd < 0) return false;
        // A bounded wait: a process that holds the lock and hangs must not hang this one too.
        // Writers hold the lock for a few milliseconds, so the wait starts short and grows: a process
        // that shares the store with many others takes the lock soon after it is free.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_lockWait);
        // The pauses run 0.5, 1, 2, 4, 8 and 16 ms, then stay at 20 ms. With a wait of 0 a held
        // lock is tried once and given up.
        auto pause = std::chrono::microseconds(500);
        while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(pause);
                pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
                continue;
            }
            // Saved because close() may overwrite errno before it is looked at below.
            const int error = errno;
            if (error == EINTR) continue;
            ::close(m_lockFd);
            m_lockFd = -1;
            if (error == EWOULDBLOCK) {
                // Later changes then fail at once in Modify instead of sitting through the full
                // wait again.
                m_readOnly = true;
                LogLine("The settings file " + FilePath() +
                        " is locked by another process; settings are not saved in this session.");
            }
            return false;
        }
        // A temporary a writer that died left behind is freed by the next save of the store (only this
        // program's own, unlocked ones); every other file in the folder is the user's.
        return true;
    }
    void ReleaseFileLock() {
        // -1 means that no lock is held, so a second call does nothing.
        if (m_lockFd >= 0) {
            ::flock(m_lockFd, LOCK_UN);
            ::close(m_lockFd);
            m_lockFd = -1;
        }
    }

    // Temporary file beside the store, flushed to disk, then renamed over it: a crash at any moment
    // leaves either the old or the new file. A new store is private to the user.
    bool WriteFile() {
        const std::string path = FilePath();
        if (!WriteFileAtomically(path, Export(), 0600)) return false;
        struct stat st {};
        // The stamps of the file just written are taken over, so the next Refresh does not mistake
        // it for another process's work and reload it. If they cannot be had, a reload is forced.
        if (::stat(path.c_str(), &st) == 0) {
            m_fileExisted = true;
            m_ino = st.st_ino;
            m_size = st.st_size;
            m_mtime = st.st_mtim;
        } else {
            m_loaded = false;
        }
        return true;
    }

    std::string m_folder;
    bool m_loaded = false;
    bool m_fileExisted = false;
    ino_t m_ino = 0;
    off_t m_size = 0;
    timespec m_mtime{};
    // Open while this process holds the file lock, -1 otherwise.
    int m_lockFd = -1;
    // Counts open batches; Modify writes the file itself only at 0.
    int m_batchDepth = 0;
    bool m_batchDirty = false;
    bool m_batchLocked = false;

public:
    // Once set, changes are refused with ERROR_ACCESS_DENIED until SetFolder clears it. Reading
    // goes on from the tree in memory.
    bool m_readOnly = false;
    // Milliseconds to wait for the lock file.
    int m_lockWait = 10000;
};

CRegistryStore& Store() {
    // Created on first use, so it is ready even for a call made while other static objects are
    // being set up.
    static CRegistryStore store;
    return store;
}

// Guards g_RegistryRoot alone and is not held during store calls.
std::mutex g_RootMutex;
std::string g_RegistryRoot;

// Reads through the pointer, so it catches null and a bad root index; a handle already closed must
// not be passed.
bool ValidHandle(HKEY key) {
    return key && key->root >= 0 && key->root < kRootCount;
}

}  // namespace

// Pointers into the static table: they need no closing, though closing one is harmless.
const HKEY HKEY_CLASSES_ROOT = &g_Roots[kClassesRoot];
const HKEY HKEY_CURRENT_USER = &g_Roots[kCurrentUser];
const HKEY HKEY_LOCAL_MACHINE = &g_Roots[kLocalMachine];
const HKEY HKEY_USERS = &g_Roots[kUsers];
const HKEY HKEY_CURRENT_CONFIG = &g_Roots[kCurrentConfig];
const HKEY HKEY_CURRENT_USER_LOCAL_SETTINGS = &g_Roots[kLocalSettings];

void SetRegistryFolder(const std::string& folder) {
    Store().SetFolder(folder);
}
std::string GetRegistryFolder() {
    return Store().Folder();
}
std::string GetRegistryFilePath() {
    return Store().FilePath();
}
void SetRegistryLockWait(int milliseconds) {
    std::lock_guard lock(Store().m_mutex);
    // A negative wait counts as 0.
    Store().m_lockWait = std::max(milliseconds, 0);
}
bool IsRegistryReadOnly() {
    std::lock_guard lock(Store().m_mutex);
    return Store().m_readOnly;
}

// Opens the key, creating it and missing parents if needed. On success the caller owns the new
// handle and must pass it to RegCloseKey; on failure `*result` is null when a place for it was
// given.
LSTATUS RegCreateKeyEx(HKEY parent, const std::string& subKey, REGSAM /*access*/, HKEY* result,
                       bool* created) {
    if (result) *result = nullptr;
    if (created) *created = false;
    if (!ValidHandle(parent) || !result) return ERROR_INVALID_HANDLE;
    const std::string path = JoinPath(parent->path, subKey);
    // The other roots can be opened themselves, with an empty path, but nothing can be created
    // below them.
    if (parent->root != kCurrentUser) {
        if (path.empty()) {
            *result = new RegKeyHandle{parent->root, path, false};
            return ERROR_SUCCESS;
        }
        return ERROR_ACCESS_DENIED;
    }
    for (const auto& part : SplitPath(path))
        if (HasControlChar(part)) return ERROR_INVALID_PARAMETER;
    CRegistryStore& store = Store();
    std::lock_guard lock(store.m_mutex);
    store.Refresh();
    // A key that exists is opened without taking the lock file or writing.
    if (!store.Find(path)) {
        const LSTATUS rc = store.Modify([&](bool& changed) {
            RegNode* node = &store.m_root;
            // Walks from the root again, because the Refresh inside Modify may have rebuilt the
            // tree since Find.
            for (const auto& part : SplitPath(path)) {
                auto& slot = node->children[Lower(part)];
                if (!slot) {
                    slot = std::make_unique<RegNode>();
                    slot->name = part;
                    changed = true;
                }
                node = slot.get();
            }
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
        if (created) *created = true;
    }
    *result = new RegKeyHandle{kCurrentUser, path, false};
    return ERROR_SUCCESS;
}

// Checks that the key exists now; the handle itself keeps just the path. The other roots open with
// an empty path and have no subkeys to find.
LSTATUS RegOpenKeyEx(HKEY parent, const std::string& subKey, REGSAM /*access*/, HKEY* result) {
    if (result) *result = nullptr;
    if (!ValidHandle(parent) || !result) return ERROR_INVALID_HANDLE;
    const std::string path = JoinPath(parent->path, subKey);
    if (parent->root != kCurrentUser) {
        if (!path.empty()) return ERROR_FILE_NOT_FOUND;
    } else {
        CRegistryStore& store = Store();
        std::lock_guard lock(store.m_mutex);
        store.Refresh();
        if (!store.Find(path)) return ERROR_FILE_NOT_FOUND;
    }
    *result = new RegKeyHandle{parent->root, path, false};
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    // Handles from the open and create calls are on the heap; the predefined ones are static.
    if (!key->predefined) delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteTree(HKEY parent, const std::string& subKey) {
    if (!ValidHandle(parent)) return ERROR_INVALID_HANDLE;
    if (parent->root != kCurrentUser) return ERROR_ACCESS_DENIED;
    const std::vector<std::string> parts = SplitPath(JoinPath(parent->path, subKey));
    // An empty path would be the whole tree of the current user, which is not deleted.
    if (parts.empty()) return ERROR_ACCESS_DENIED;
    CRegistryStore& store = Store();
    return store.Modify([&](bool& changed) {
        std::string parentPath;
        // For A\B\C this gives A\B. A single component leaves it empty, and Find then returns the
        // root.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) parentPath += (i ? "\\" : "") + parts[i];
        RegNode* node = store.Find(parentPath);
        if (!node || node->children.erase(Lower(parts.back())) == 0) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueEx(HKEY key, const std::string& name, DWORD* type, std::vector<BYTE>* data) {
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    if (key->root != kCurrentUser) return ERROR_FILE_NOT_FOUND;
    CRegistryStore& store = Store();
    std::lock_guard lock(store.m_mutex);
    store.Refresh();
    RegNode* node = store.Find(key->path);
    if (!node) return ERROR_FILE_NOT_FOUND;
    // An empty name finds the default value. `type` and `data` may be null, and neither is touched
    // when the call fails.
    auto it = node->values.find(Lower(name));
    if (it == node->values.end()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = it->second.type;
    if (data) *data = it->second.data;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueEx(HKEY key, const std::string& name, DWORD type, const void* data, std::size_t size) {
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    if (key->root != kCurrentUser) return ERROR_ACCESS_DENIED;
    // Null data is allowed with size 0, which stores an empty value.
    if (HasControlChar(name) || (size && !data)) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
    CRegistryStore& store = Store();
    const BYTE* newBytes = static_cast<const BYTE*>(data);
    {
        // A value written again unchanged (the language at every exit, say) needs neither the lock file
        // nor a write, so processes that share the store do not queue for it.
        std::lock_guard lock(store.m_mutex);
        store.Refresh();
        if (const RegNode* node = store.Find(key->path)) {
            const auto it = node->values.find(Lower(name));
            // A read-only store skips this shortcut, so that Modify can report ERROR_ACCESS_DENIED
            // even for an unchanged value.
            if (!store.m_readOnly && it != node->values.end() && it->second.type == type && it->second.data.size() == size &&
                (size == 0 || std::equal(newBytes, newBytes + size, it->second.data.begin())))
                return ERROR_SUCCESS;
        }
    }
    return store.Modify([&](bool& changed) {
        // Looked up and compared afresh, as another thread or process may have changed the key
        // since the check above.
        RegNode* node = store.Find(key->path);
        if (!node) return ERROR_FILE_NOT_FOUND;
        RegValue v;
        v.name = name;
        v.type = type;
        const BYTE* bytes = static_cast<const BYTE*>(data);
        v.data.assign(bytes, bytes + size);
        const std::string lower = Lower(name);
        auto it = node->values.find(lower);
        if (it == node->values.end()) {
            node->values[lower] = std::move(v);
            changed = true;
        } else if (it->second.type != v.type || it->second.data != v.data) {
            // A value written again keeps the name it was created with, as Windows does.
            it->second.type = v.type;
            it->second.data = std::move(v.data);
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValue(HKEY key, const std::string& name) {
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    if (key->root != kCurrentUser) return ERROR_ACCESS_DENIED;
    CRegistryStore& store = Store();
    // A missing value changes nothing, so the file is not written for it.
    return store.Modify([&](bool& changed) {
        RegNode* node = store.Find(key->path);
        if (!node) return ERROR_FILE_NOT_FOUND;
        if (node->values.erase(Lower(name)) == 0) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Indexes follow the sorted lower-case names, and the end is ERROR_NO_MORE_ITEMS. They are
// positions, not fixed numbers: after key 0 is deleted, the former key 1 answers to 0, so a loop
// that deletes should keep asking for 0.
LSTATUS RegEnumKey(HKEY key, std::size_t index, std::string* name) {
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    if (key->root != kCurrentUser) return ERROR_NO_MORE_ITEMS;
    CRegistryStore& store = Store();
    std::lock_guard lock(store.m_mutex);
    store.Refresh();
    RegNode* node = store.Find(key->path);
    if (!node) return ERROR_FILE_NOT_FOUND;
    if (index >= node->children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = node->children.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    if (name) *name = it->second->name;
    return ERROR_SUCCESS;
}

// Works as RegEnumKey does, with the same shifting indexes. The default value has an empty name,
// so it comes first.
LSTATUS RegEnumValue(HKEY key, std::size_t index, std::string* name, DWORD* type, std::vector<BYTE>* data) {
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    if (key->root != kCurrentUser) return ERROR_NO_MORE_ITEMS;
    CRegistryStore& store = Store();
    std::lock_guard lock(store.m_mutex);
    store.Refresh();
    RegNode* node = store.Find(key->path);
    if (!node) return ERROR_FILE_NOT_FOUND;
    if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
    auto it = node->values.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    if (name) *name = it->second.name;
    if (type) *type = it->second.type;
    if (data) *data = it->second.data;
    return ERROR_SUCCESS;
}

CRegistryBatch::CRegistryBatch() {
    // The object must be destroyed on the thread that made it, since the store's mutex stays
    // locked in between.
    Store().BeginBatch();
}
CRegistryBatch::~CRegistryBatch() {
    Store().EndBatch();
}

std::string RegExportText() {
    CRegistryStore& store = Store();
    std::lock_guard lock(store.m_mutex);
    // Brings in changes by other processes before the text is made.
    store.Refresh();
    return store.Export();
}

void RegFlushCache() {
    // Writes nothing; it makes the next access read the file again even if its stamps have not
    // changed.
    Store().Invalidate();
}

// ---- profile functions ----

void SetRegistryRoot(const std::string& subKeyPath) {
    std::lock_guard lock(g_RootMutex);
    g_RegistryRoot = subKeyPath;
}

// Returns a copy, so the caller does not depend on the mutex afterwards.
std::string GetRegistryRoot() {
    std::lock_guard lock(g_RootMutex);
    return g_RegistryRoot;
}

namespace {

// With the root "Software\App", section "View" becomes "Software\App\View". With no root set,
// sections lie directly below the current user's key.
std::string SectionPath(const std::string& section) {
    return JoinPath(GetRegistryRoot(), section);
}

// A missing key and a missing value both give false, and the callers then use their default.
// Opening for reading does not create the section.
bool QueryProfile(const std::string& section, const std::string& entry, DWORD* type,
                  std::vector<BYTE>* data) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath(section), KEY_READ, &key) != ERROR_SUCCESS) return false;
    const bool ok = RegQueryValueEx(key, entry, type, data) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Creates the section when needed. For a new section that means two saves of the file, one for the
// key and one for the value, unless a batch gathers them.
bool WriteProfile(const std::string& section, const std::string& entry, DWORD type, const void* data,
                  std::size_t size) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, SectionPath(section), KEY_WRITE, &key) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueEx(key, entry, type, data, size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

}  // namespace

std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue) {
    DWORD type = 0;
    std::vector<BYTE> data;
    // A value of another type counts as missing. REG_EXPAND_SZ is returned as stored, with its
    // variables unexpanded.
    if (!QueryProfile(section, entry, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return defaultValue;
    std::string s(data.begin(), data.end());
    // Cuts at the first zero, which removes the stored terminator; a value without one is taken
    // whole.
    if (const auto zero = s.find('\0'); zero != std::string::npos) s.resize(zero);
    return s;
}

bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) {
    // The extra byte is the terminating zero, which lets ValueData write the text in quotes.
    return WriteProfile(section, entry, REG_SZ, value.c_str(), value.size() + 1);
}

// Puts the four little-endian bytes together again: FE FF FF FF gives FFFFFFFE, which is -2 as an
// int. Another type or length gives the default.
int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryProfile(section, entry, &type, &data) || type != REG_DWORD || data.size() != 4)
        return defaultValue;
    return static_cast<int>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24));
}

bool WriteProfileInt(const std::string& section, const std::string& entry, int value) {
    const DWORD d = static_cast<DWORD>(value);
    // Lowest byte first, whatever the machine's own byte order, as the dword form and
    // GetProfileInt expect.
    const BYTE bytes[4] = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16),
                           static_cast<BYTE>(d >> 24)};
    return WriteProfile(section, entry, REG_DWORD, bytes, 4);
}

// `data` may be null to ask whether the entry exists as binary, and it is left alone on false. An
// empty value still gives true.
bool GetProfileBinary(const std::string& section, const std::string& entry, std::vector<BYTE>* data) {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (!QueryProfile(section, entry, &type, &bytes) || type != REG_BINARY) return false;
    if (data) *data = std::move(bytes);
    return true;
}

// A `size` of 0 stores an empty value, and `data` may then be null.
bool WriteProfileBinary(const std::string& section, const std::string& entry, const void* data,
                        std::size_t size) {
    return WriteProfile(section, entry, REG_BINARY, data, size);
}
