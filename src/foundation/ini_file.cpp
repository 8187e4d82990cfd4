#include "foundation/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "foundation/data_archive.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"
#include "foundation/text_string.h"
#include "platform/file_read.h"

namespace {

const char kBlockStart[] = ">>>endline";
const char kBlockEnd[] = "<<<endline";
constexpr std::size_t kBlockStartLength = sizeof kBlockStart - 1;
// A list count read from a file bound on disk is not trusted beyond this.
constexpr int kDiskListMax = 100000;

bool IsStripChar(char c) {
    return c == '\t' || c == '\r' || c == '\n';
}

// Strips tabs, carriage returns and line feeds (not spaces) at both ends.
std::string Strip(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && IsStripChar(s[a])) ++a;
    while (b > a && IsStripChar(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

// The profile functions' trimming: spaces and tabs too.
std::string StripBlanks(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || IsStripChar(s[a]))) ++a;
    while (b > a && (s[b - 1] == ' ' || IsStripChar(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// C's strtol in base 0 as a 32-bit long: out-of-range numbers saturate, as the stored files expect.
int ToInt(const std::string& text) {
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 0);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::vector<std::string> SplitLines(const char* text, std::size_t size) {
    std::vector<std::string> lines;
    if (!text || size == 0) return lines;
    std::size_t start = 0;
    // A byte-order mark in front of the first section is an editor's, not part of the text.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) start = 3;
    while (start <= size) {
        const void* nl = std::memchr(text + start, '\n', size - start);
        const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text) : size;
        lines.emplace_back(text + start, end - start);
        if (!nl) break;
        start = end + 1;
    }
    return lines;
}

// Reads the rest of a ">>>endline" block starting at lines[i + 1]; i ends on the closing line (or the
// last line when the text ends first).
std::string ReadBlock(const std::string& opening, const std::vector<std::string>& lines, std::size_t& i) {
    std::string rest = opening.substr(kBlockStartLength);
    rest = rest.empty() ? std::string() : rest.substr(1);
    const std::string joiner = rest == "br" ? "<br>" : "\n";
    std::string value;
    while (i + 1 < lines.size()) {
        ++i;
        const std::string line = Strip(lines[i]);
        if (line == kBlockEnd) break;
        if (value.empty())
            value = line;
        else
            value += joiner + line;
    }
    return value;
}

bool StartsWithBlock(const std::string& value) {
    return value.compare(0, kBlockStartLength, kBlockStart) == 0;
}

// A name as it may stand on one line: a line feed would start a new line (and so new keys or sections).
std::string OneLine(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

// True when the value must go in the block form: it has line breaks or would read as the start of a
// block.
bool NeedsBlock(const std::string& value) {
    return value.find('\n') != std::string::npos || StartsWithBlock(value);
}

// The value as it is written after "key=", inline or in the block form, one line per line of the value.
// The setters take only values that read back unchanged (IsWritableValue).
std::string ValueText(const std::string& value) {
    if (!NeedsBlock(value)) return value;
    std::string out = kBlockStart;
    out += '\n';
    out += value;
    out += '\n';
    out += kBlockEnd;
    return out;
}

// What the reader gives back unchanged. Names: not empty, no line feed, nothing the reader strips at
// the ends; a section name without "]" (it ends the header); a key without "=" (it ends the key) and
// not opening with "[" (the line would read as a header, or as nothing).
bool IsWritableName(const std::string& name) {
    return !name.empty() && name.find('\n') == std::string::npos && StripBlanks(name) == name;
}

bool IsWritableSection(const std::string& section) {
    return IsWritableName(section) && section.find(']') == std::string::npos;
}

bool IsWritableKey(const std::string& key) {
    return IsWritableName(key) && key.find('=') == std::string::npos && key[0] != '[';
}

// Values: inline ones keep nothing the reader strips at their ends; in the block form every line is
// read stripped, a line "<<<endline" ends the block, and empty lines before the first text are dropped.
bool IsWritableValue(const std::string& value) {
    if (!NeedsBlock(value)) return Strip(value) == value;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = value.find('\n', start);
        const std::string_view line =
            std::string_view(value).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (Strip(line) != line || line == kBlockEnd) return false;
        if (start == 0 && line.empty()) return false;
        if (nl == std::string::npos) return true;
        start = nl + 1;
    }
}

// Whether a line (stripped) is a comment: the format has none, but a line a person wrote that begins
// with ";" or "#" is meant as one, and it is not reported as a line that cannot be used.
bool IsCommentLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string_view::npos && (line[first] == ';' || line[first] == '#');
}

// Walks INI text as Parse reads it: `onSection(i, name)` for each header that opens a section (name
// folded unless keep-case, never empty), `onKey(first, last, key, value)` for each key line inside a
// section, `last` being the index of a block value's closing line (or `first`), and `onFault(i, why,
// name)` for each line that cannot be used as it stands (`name`: the section a header without its "]"
// names, else empty). Blank lines and comments are no faults.
template <class OnSection, class OnKey, class OnFault>
void WalkIniLines(const std::vector<std::string>& lines, bool keepCase, OnSection onSection, OnKey onKey,
                  OnFault onFault) {
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Strip(lines[i]);
        if (line.find('\0') != std::string::npos) onFault(i, CIniLineFault::kNulByte, std::string());
        // Blanks around a header, a section name or a key are no part of them, as the profile read of
        // the same text has it; a value keeps its blanks.
        const std::string header = StripBlanks(line);
        if (!header.empty() && header[0] == '[') {
            // A header without its "]" (a cut or damaged line) changes nothing rather than making a key
            // that no writer meant.
            const std::size_t close = header.find(']');
            if (close != std::string::npos) {
                std::string name = StripBlanks(std::string_view(header).substr(1, close - 1));
                if (!keepCase) name = LowerAscii(std::move(name));
                if (!name.empty()) {
                    inSection = true;
                    onSection(i, std::move(name));
                } else {
                    onFault(i, CIniLineFault::kNoSectionName, std::string());
                }
            } else {
                std::string name = StripBlanks(std::string_view(header).substr(1));
                onFault(i, CIniLineFault::kNoClosingBracket, keepCase ? name : LowerAscii(std::move(name)));
            }
            continue;
        }
        if (header.empty() || IsCommentLine(header)) {
            // A comment with "=" in a section is still a key, as the format reads it.
            if (header.empty() || !inSection || line.find('=') == std::string::npos) continue;
        }
        if (!inSection) {
            onFault(i, line.find('=') == std::string::npos ? CIniLineFault::kNotKeyLine
                                                           : CIniLineFault::kOutsideSection,
                    std::string());
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            onFault(i, CIniLineFault::kNotKeyLine, std::string());
            continue;
        }
        std::string key = StripBlanks(std::string_view(line).substr(0, eq));
        if (!keepCase) key = LowerAscii(std::move(key));
        if (key.empty()) {
            onFault(i, CIniLineFault::kNotKeyLine, std::string());
            continue;
        }
        std::string value = Strip(std::string_view(line).substr(eq + 1));
        const std::size_t first = i;
        if (StartsWithBlock(value)) {
            value = ReadBlock(value, lines, i);
            if (i == first || Strip(lines[i]) != kBlockEnd)
                onFault(first, CIniLineFault::kBlockNotClosed, std::string());
            for (std::size_t j = first + 1; j <= i; ++j)
                if (lines[j].find('\0') != std::string::npos)
                    onFault(j, CIniLineFault::kNulByte, std::string());
        }
        onKey(first, i, std::move(key), std::move(value));
    }
}

template <class OnSection, class OnKey>
void WalkIniLines(const std::vector<std::string>& lines, bool keepCase, OnSection onSection, OnKey onKey) {
    WalkIniLines(lines, keepCase, onSection, onKey,
                 [](std::size_t, CIniLineFault::EWhy, const std::string&) {});
}

// INI texts are read whole, only from regular files and only up to the text limit: a FIFO, a device or
// a huge file reads as a missing one.
bool ReadFile(const std::string& path, std::string& data) {
    return ReadRegularFile(path, kMaxTextFileBytes, data) == FileReadResult::kOk;
}

// ---- the file-bound mode: the profile functions' reading and writing, straight on the file ----

struct ProfileLine {
    std::size_t first = 0;  // index of the key's line
    std::size_t last = 0;   // index of its last line (a block's closing line)
};

// Walks the lines as the profile functions read them: `onSection(i, name)` for each header line (false
// ends the walk), `onKey(i, last, key)` for each key line, where `last` is the index of its last line (a
// block's lines belong to its key wherever it stands, even when one looks like a header).
template <class OnSection, class OnKey>
void WalkProfileLines(const std::vector<std::string>& lines, OnSection onSection, OnKey onKey) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = StripBlanks(lines[i]);
        if (!line.empty() && line[0] == '[') {
            // A "[" line is a header or nothing: without its "]" it is no key either.
            const std::size_t close = line.find(']');
            if (close != std::string::npos &&
                !onSection(i, StripBlanks(std::string_view(line).substr(1, close - 1))))
                return;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        std::size_t lastLine = i;
        if (StartsWithBlock(StripBlanks(std::string_view(line).substr(eq + 1)))) {
            while (lastLine + 1 < lines.size()) {
                ++lastLine;
                if (Strip(lines[lastLine]) == kBlockEnd) break;
            }
        }
        onKey(i, lastLine, StripBlanks(std::string_view(line).substr(0, eq)));
        i = lastLine;
    }
}

// Finds the section's header line and, when `key` is not empty, the key's lines in it. Returns false when
// the section is missing; `found` tells whether the key is there; `sectionEnd` is the index after the
// section's last key line.
bool FindProfileKey(const std::vector<std::string>& lines, const std::string& section, const std::string& key,
                    ProfileLine* found, bool* keyFound, std::size_t* sectionEnd) {
    bool inSection = false, sectionFound = false;
    *keyFound = false;
    WalkProfileLines(
        lines,
        [&](std::size_t i, const std::string& name) {
            if (inSection) return false;
            inSection = EqualNoCase(name, section);
            if (inSection) {
                sectionFound = true;
                *sectionEnd = i + 1;
            }
            return true;
        },
        [&](std::size_t i, std::size_t last, const std::string& name) {
            if (!inSection) return;
            if (!*keyFound && EqualNoCase(name, key)) {
                *keyFound = true;
                found->first = i;
                found->last = last;
            }
            *sectionEnd = last + 1;
        });
    return sectionFound;
}

// The value as the profile read gives it: trimmed, one pair of enclosing quotes removed. A value of any
// length is read whole, as the in-memory reader does: a project's text line is never cut.
std::string ProfileValue(const std::vector<std::string>& lines, const ProfileLine& where) {
    const std::string line = StripBlanks(lines[where.first]);
    std::string value = StripBlanks(std::string_view(line).substr(line.find('=') + 1));
    if (StartsWithBlock(value)) {
        std::size_t i = where.first;
        value = ReadBlock(value, lines, i);
    } else if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
               value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

// The values of a file bound on disk as the profile read finds them (the first section of a name, the
// first key of a name in it), indexed once per version of the file: reading a project key by key must
// not read and split the whole file for every key.
struct CIniFile::CProfileIndex {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec mtime{};
    std::map<std::string, Keys> sections;  // lower-cased names

    bool Matches(const struct stat& st) const {
        return exists && st.st_dev == device && st.st_ino == inode && st.st_size == size &&
               st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec;
    }

    void Build(const std::string& data) {
        const std::vector<std::string> lines = SplitLines(data.data(), data.size());
        Keys* current = nullptr;
        WalkProfileLines(
            lines,
            [&](std::size_t, const std::string& name) {
                // A section that appears again is not searched by the profile read.
                const std::string folded = LowerAscii(name);
                current = sections.count(folded) ? nullptr : &sections[folded];
                return true;
            },
            [&](std::size_t i, std::size_t last, const std::string& name) {
                if (!current) return;
                const std::string key = LowerAscii(name);
                if (!current->count(key)) (*current)[key] = ProfileValue(lines, ProfileLine{i, last});
            });
    }
};

bool CIniFile::ReadProfileValue(const std::string& section, const std::string& key,
                                std::string* value) const {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) {
        m_profile.reset();
        return false;
    }
    if (!m_profile || !m_profile->Matches(st)) {
        auto index = std::make_shared<CProfileIndex>();
        std::string data;
        if (!ReadFile(m_path, data)) {
            m_profile.reset();
            return false;
        }
        try {
            index->Build(data);
        } catch (const std::bad_alloc&) {
            m_profile.reset();
            return false;
        }
        index->exists = true;
        index->device = st.st_dev;
        index->inode = st.st_ino;
        index->size = st.st_size;
        index->mtime = st.st_mtim;
        m_profile = std::move(index);
    }
    const auto s = m_profile->sections.find(LowerAscii(section));
    if (s == m_profile->sections.end()) return false;
    const auto k = s->second.find(LowerAscii(key));
    if (k == s->second.end()) return false;
    *value = k->second;
    return true;
}

namespace {

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    if (path.empty() || section.empty() || key.empty()) return false;
    std::string data;
    ReadFile(path, data);  // a missing file is created
    std::vector<std::string> lines = SplitLines(data.data(), data.size());
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    const std::string newLine = OneLine(key) + "=" + ValueText(value);
    ProfileLine where;
    bool keyFound = false;
    std::size_t sectionEnd = 0;
    if (FindProfileKey(lines, section, key, &where, &keyFound, &sectionEnd)) {
        if (keyFound) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(where.first),
                        lines.begin() + static_cast<std::ptrdiff_t>(where.last + 1));
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(where.first), newLine);
        } else {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), newLine);
        }
    } else {
        lines.push_back("[" + OneLine(section) + "]");
        lines.push_back(newLine);
    }
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return WriteFileAtomically(path, text);
}

}  // namespace

CIniFile::CIniFile(const std::string& path, bool load, bool keepCase) {
    Load(path, load, keepCase);
}

std::string CIniFile::Fold(const std::string& name) const {
    return m_keepCase ? name : LowerAscii(name);
}

void CIniFile::Load(const std::string& path, bool load, bool keepCase) {
    m_sections.clear();
    m_lineFaults.clear();
    m_keepCase = keepCase;
    m_inMemory = false;
    m_path = path;
    m_entryName.clear();

    std::string archive, entry;
    if (SplitArchivePath(path, archive, entry)) {
        m_path = archive;
        m_entryName = entry;
        m_inMemory = true;
        std::size_t size = 0;
        // Entries are verified against their check values: a damaged text reads as a missing one.
        if (unsigned char* data = LoadArchiveEntry(path, true, &size, kMaxTextFileBytes)) {
            Parse(reinterpret_cast<const char*>(data), size, true, keepCase);
            delete[] data;
        }
        return;
    }
    if (load || path.empty()) {
        m_inMemory = true;
        std::string data;
        if (!path.empty() && ReadFile(path, data)) Parse(data.data(), data.size(), true, keepCase);
    }
}

void CIniFile::Parse(const char* text, std::size_t size, bool clear, bool keepCase) {
    m_inMemory = true;
    m_keepCase = keepCase;
    if (clear) {
        m_sections.clear();
        m_lineFaults.clear();
    }
    // Lines of any length are read whole: a project's text line is never cut.
    const std::vector<std::string> lines = SplitLines(text, size);
    Keys* current = nullptr;
    std::string currentName;
    // What this text named already: a section or a key given again is a fault (the format merges the
    // section and takes the key's last value).
    std::set<std::string> namedSections;
    std::set<std::pair<std::string, std::string>> namedKeys;
    auto fault = [&](std::size_t i, CIniLineFault::EWhy why, const std::string& section) {
        m_lineFaults.push_back(CIniLineFault{i + 1, Strip(lines[i]), section, why});
    };
    WalkIniLines(
        lines, keepCase,
        [&](std::size_t i, std::string name) {
            if (!namedSections.insert(name).second) fault(i, CIniLineFault::kGivenTwice, name);
            currentName = name;
            current = &m_sections[std::move(name)];
        },
        [&](std::size_t first, std::size_t, std::string key, std::string value) {
            if (!IsCommentLine(key) && !namedKeys.emplace(currentName, key).second)
                fault(first, CIniLineFault::kGivenTwice, currentName);
            (*current)[std::move(key)] = std::move(value);
        },
        [&](std::size_t i, CIniLineFault::EWhy why, const std::string& name) {
            fault(i, why, why == CIniLineFault::kNoClosingBracket ? name : currentName);
        });
}

std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    if (!m_inMemory) {
        std::string value;
        if (!ReadProfileValue(section, key, &value)) value = defaultValue;
        return value;
    }
    const auto s = m_sections.find(Fold(section));
    if (s == m_sections.end()) return defaultValue;
    const auto k = s->second.find(Fold(key));
    return k == s->second.end() ? defaultValue : k->second;
}

bool CIniFile::SetString(const std::string& section, const std::string& key, const std::string& value) {
    // What the next reading would not give back as it was set is refused, and nothing changes.
    if (!IsWritableSection(section) || !IsWritableKey(key) || !IsWritableValue(value)) return false;
    if (!m_inMemory) {
        m_profile.reset();
        return WriteProfileString(m_path, section, key, value);
    }
    m_sections[Fold(section)][Fold(key)] = value;
    return true;
}

int CIniFile::GetInt(const std::string& section, const std::string& key, int defaultValue) const {
    return ToInt(GetString(section, key, IntToString(defaultValue, "%d")));
}

double CIniFile::GetDouble(const std::string& section, const std::string& key, double defaultValue) const {
    return StrToDoubleC(GetString(section, key, DoubleToString(defaultValue, "%g")).c_str());
}

std::optional<std::string> CIniFile::FindString(const std::string& section, const std::string& key) const {
    if (!m_inMemory) {
        std::string value;
        if (!ReadProfileValue(section, key, &value)) return std::nullopt;
        return value;
    }
    const auto s = m_sections.find(Fold(section));
    if (s == m_sections.end()) return std::nullopt;
    const auto k = s->second.find(Fold(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

bool CIniFile::HasSection(const std::string& section) const {
    if (m_inMemory) return m_sections.count(Fold(section)) != 0;
    std::string unused;
    // Indexes the file; the section is then looked up in the index.
    ReadProfileValue(section, std::string(), &unused);
    return m_profile && m_profile->sections.count(LowerAscii(section)) != 0;
}

namespace {

// Whether only blanks follow `end` in the text (a NUL byte inside it is no end: "2<NUL>0" is no number).
bool OnlyBlanksAfter(const std::string& text, const char* end) {
    const char* const stop = text.data() + text.size();
    while (end < stop && (*end == ' ' || *end == '\t')) ++end;
    return end == stop;
}

// Whether the text holds something after its leading blanks that is no other kind of white space (the
// C conversions would skip a vertical tab or a form feed).
bool StartsWithNumberCharacter(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    return first != std::string::npos && !std::isspace(static_cast<unsigned char>(text[first]));
}

}  // namespace

EIniNumber CIniFile::ParseInt(const std::string& text, int* value) {
    if (!StartsWithNumberCharacter(text)) return EIniNumber::kNotNumber;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (end == text.c_str() || !OnlyBlanksAfter(text, end)) return EIniNumber::kNotNumber;
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN) return EIniNumber::kOutOfRange;
    if (value) *value = static_cast<int>(v);
    return EIniNumber::kRead;
}

EIniNumber CIniFile::ParseDouble(const std::string& text, double* value) {
    if (!StartsWithNumberCharacter(text)) return EIniNumber::kNotNumber;
    char* end = nullptr;
    const double v = StrToDoubleC(text.c_str(), &end);
    if (end == text.c_str() || !OnlyBlanksAfter(text, end) || std::isnan(v)) return EIniNumber::kNotNumber;
    if (!std::isfinite(v)) return EIniNumber::kOutOfRange;
    if (value) *value = v;
    return EIniNumber::kRead;
}

EIniNumber CIniFile::ReadInt(const std::string& section, const std::string& key, int* value) const {
    const std::optional<std::string> text = FindString(section, key);
    return text ? ParseInt(*text, value) : EIniNumber::kMissing;
}

EIniNumber CIniFile::ReadDouble(const std::string& section, const std::string& key, double* value) const {
    const std::optional<std::string> text = FindString(section, key);
    return text ? ParseDouble(*text, value) : EIniNumber::kMissing;
}

bool CIniFile::SetInt(const std::string& section, const std::string& key, int value) {
    return SetString(section, key, IntToString(value, "%d"));
}

bool CIniFile::SetDouble(const std::string& section, const std::string& key, double value) {
    return SetString(section, key, DoubleToString(value, "%g"));
}

int CIniFile::GetIntArray(const std::string& section, const std::string& key, int* values, int max) const {
    const CTextString text = GetString(section, key);
    if (text.empty() || !values || max <= 0) return 0;
    const int count = std::min(text.GetFieldCount(','), max);
    for (int i = 0; i < count; ++i) values[i] = ToInt(text.GetField(',', i));
    return count;
}

int CIniFile::GetDoubleArray(const std::string& section, const std::string& key, double* values,
                             int max) const {
    const CTextString text = GetString(section, key);
    if (text.empty() || !values || max <= 0) return 0;
    const int count = std::min(text.GetFieldCount(','), max);
    for (int i = 0; i < count; ++i) values[i] = StrToDoubleC(text.GetField(',', i).c_str());
    return count;
}

int CIniFile::GetIntVector(const std::string& section, const std::string& key, std::vector<int>& values,
                           bool clear) const {
    if (clear) values.clear();
    const CTextString text = GetString(section, key);
    // An empty value is an empty list (what SetIntVector stores for one), not one zero.
    if (text.empty()) return 0;
    const int count = text.GetFieldCount(',');
    for (int i = 0; i < count; ++i) values.push_back(ToInt(text.GetField(',', i)));
    return count;
}

int CIniFile::GetFloatVector(const std::string& section, const std::string& key, std::vector<float>& values,
                             bool clear) const {
    if (clear) values.clear();
    const CTextString text = GetString(section, key);
    if (text.empty()) return 0;
    const int count = text.GetFieldCount(',');
    for (int i = 0; i < count; ++i) {
        // A stored value beyond the float range becomes the largest float of its sign, not undefined.
        const double v = StrToDoubleC(text.GetField(',', i).c_str());
        const double limit = std::numeric_limits<float>::max();
        values.push_back(static_cast<float>(std::isnan(v) ? v : std::clamp(v, -limit, limit)));
    }
    return count;
}

RECT CIniFile::GetRect(const std::string& section, const std::string& key, const RECT& defaultValue) const {
    int v[4] = {0, 0, 0, 0};
    if (GetIntArray(section, key, v, 4) < 4) return defaultValue;
    return RECT{v[0], v[1], v[2], v[3]};
}

bool CIniFile::SetIntArray(const std::string& section, const std::string& key, const int* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + IntToString(values[i], "%d");
    return SetString(section, key, text);
}

bool CIniFile::SetIntVector(const std::string& section, const std::string& key,
                            const std::vector<int>& values) {
    return SetIntArray(section, key, values.data(), static_cast<int>(values.size()));
}

bool CIniFile::SetFloatVector(const std::string& section, const std::string& key,
                              const std::vector<float>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + DoubleToString(values[i], "%g");
    return SetString(section, key, text);
}

bool CIniFile::SetRect(const std::string& section, const std::string& key, const RECT& rect) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", rect.left, rect.top, rect.right, rect.bottom);
    return SetString(section, key, buf);
}

bool CIniFile::RemoveSection(const std::string& section) {
    return m_inMemory && m_sections.erase(Fold(section)) != 0;
}

bool CIniFile::RemoveKey(const std::string& section, const std::string& key) {
    if (!m_inMemory) return false;
    const auto s = m_sections.find(Fold(section));
    return s != m_sections.end() && s->second.erase(Fold(key)) != 0;
}

int CIniFile::GetStringList(const std::string& section, const std::string& key,
                            std::vector<std::string>& items, bool clear) const {
    if (clear) items.clear();
    const CTextString text = GetString(section, key);
    if (text.empty()) return 0;
    const int count = text.GetFieldCount(',');
    for (int i = 0; i < count; ++i) {
        std::string item = text.GetField(',', i);
        while (!item.empty() && item.back() == '\\' && i < count) {
            item.pop_back();
            ++i;
            item += ',' + text.GetField(',', i);
        }
        items.push_back(std::move(item));
    }
    return count;
}

// A count can only be met by the keys that are there; a damaged file must not make millions of
// empty items.
int CIniFile::BoundListCount(const std::string& section, int count) const {
    if (!m_inMemory) return std::min(count, kDiskListMax);
    const auto s = m_sections.find(Fold(section));
    const int keys =
        s == m_sections.end() ? 0 : static_cast<int>(std::min<std::size_t>(s->second.size(), INT_MAX));
    return std::min(count, keys);
}

int CIniFile::GetList(const std::string& section, const std::string& name, std::vector<std::string>& items,
                      bool clear) const {
    if (clear) items.clear();
    const int count = BoundListCount(section, GetInt(section, name + ".Count", 0));
    char key[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(key, sizeof key, ".%d", i);
        items.push_back(GetString(section, name + key, ""));
    }
    return std::max(count, 0);
}

bool CIniFile::SetList(const std::string& section, const std::string& name,
                       const std::vector<std::string>& items) {
    bool ok = SetInt(section, name + ".Count", static_cast<int>(items.size()));
    char key[64];
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::snprintf(key, sizeof key, ".%zu", i);
        ok = SetString(section, name + key, items[i]) && ok;
    }
    return ok;
}

int CIniFile::GetListOfLists(const std::string& section, const std::string& name,
                             std::vector<std::vector<std::string>>& lists, bool clear) const {
    if (clear) lists.clear();
    const int count = BoundListCount(section, GetInt(section, name + ".Counts", 0));
    char key[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(key, sizeof key, ".%d", i);
        if (clear || static_cast<std::size_t>(i) >= lists.size()) {
            lists.emplace_back();
            GetList(section, name + key, lists.back(), false);
        } else {
            GetList(section, name + key, lists[static_cast<std::size_t>(i)], false);
        }
    }
    return std::max(count, 0);
}

bool CIniFile::SetListOfLists(const std::string& section, const std::string& name,
                              const std::vector<std::vector<std::string>>& lists) {
    bool ok = SetInt(section, name + ".Counts", static_cast<int>(lists.size()));
    char key[64];
    for (std::size_t i = 0; i < lists.size(); ++i) {
        std::snprintf(key, sizeof key, ".%zu", i);
        ok = SetList(section, name + key, lists[i]) && ok;
    }
    return ok;
}

std::string CIniFile::GetText() const {
    std::string text;
    for (const auto& [section, keys] : m_sections) {
        text += "[" + OneLine(section) + "]\n";
        for (const auto& [key, value] : keys) text += OneLine(key) + "=" + ValueText(value) + "\n";
    }
    return text;
}

bool CIniFile::Save(char** outBuffer, std::size_t* outSize) {
    if (!m_inMemory) return false;
    const std::string text = GetText();
    if (outBuffer && outSize) {
        char* buffer = new char[text.size() ? text.size() : 1];
        std::memcpy(buffer, text.data(), text.size());
        *outBuffer = buffer;
        *outSize = text.size();
        return true;
    }
    if (!m_entryName.empty()) return SaveToArchive(text);
    if (m_path.empty()) return false;
    return WriteFileAtomically(m_path, text);
}

bool CIniFile::SaveToArchive(const std::string& text) {
    return SaveArchiveAtomically(m_path, {{m_entryName, text.data(), text.size()}});
}

namespace {

// Where a section's keys stand in a text, as Parse sees them: a section named twice is one section, and
// a key named twice takes its last value, so the last lines of each are the ones that count.
struct KeyLines {
    std::size_t first = 0;
    std::size_t last = 0;
    std::string value;
    // Every line range of the key (earlier ones first), which a removed key gives up.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

struct SectionLines {
    std::size_t end = 0;  // the last line of the section's last occurrence that is its header or a key's
    std::map<std::string, KeyLines> keys;
    // Each occurrence: its header line and its last header or key line.
    std::vector<std::pair<std::size_t, std::size_t>> occurrences;
};

// A line made for a text whose lines end in CR LF: the line breaks of a block value and its own end
// get the carriage return the other lines have.
std::string WithLineEnd(const std::string& line, bool crlf) {
    if (!crlf) return line;
    std::string out;
    out.reserve(line.size() + 8);
    for (char c : line) {
        if (c == '\n') out += '\r';
        out += c;
    }
    out += '\r';
    return out;
}

}  // namespace

std::optional<std::string> MergeIniText(const std::string& text, const CIniFile& edited) {
    std::size_t bom = 0;
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) bom = 3;
    std::vector<std::string> lines = SplitLines(text.data(), text.size());
    std::map<std::string, SectionLines> placed;
    SectionLines* current = nullptr;
    bool openBlock = false;  // a block value runs to the end of the text without its closing line
    WalkIniLines(
        lines, false,
        [&](std::size_t i, std::string name) {
            current = &placed[std::move(name)];
            current->end = i;
            current->occurrences.emplace_back(i, i);
        },
        [&](std::size_t first, std::size_t last, std::string key, std::string value) {
            const std::string line = Strip(lines[first]);
            openBlock = StartsWithBlock(Strip(std::string_view(line).substr(line.find('=') + 1))) &&
                        (last == first || Strip(lines[last]) != kBlockEnd);
            KeyLines& where = current->keys[std::move(key)];
            where.first = first;
            where.last = last;
            where.value = std::move(value);
            where.ranges.emplace_back(first, last);
            current->end = last;
            current->occurrences.back().second = last;
        });

    // The text's own line end, by what most of its ended lines use.
    std::size_t withCr = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (!lines[i].empty() && lines[i].back() == '\r') ++withCr;
    const bool crlf = lines.size() > 1 && withCr * 2 >= lines.size() - 1 && withCr > 0;

    // Lines that go (first line -> last line): the keys and sections the edit took away.
    std::map<std::size_t, std::size_t> removed;
    const CIniFile::Sections& sections = edited.GetSections();
    for (const auto& [name, before] : placed) {
        const auto after = sections.find(name);
        if (after == sections.end()) {
            for (const auto& occurrence : before.occurrences) removed[occurrence.first] = occurrence.second;
            continue;
        }
        for (const auto& [key, where] : before.keys)
            if (!after->second.count(key))
                for (const auto& range : where.ranges) removed[range.first] = range.second;
    }

    std::map<std::size_t, std::pair<std::size_t, std::string>> replaced;  // first line -> last line, text
    std::map<std::size_t, std::vector<std::string>> added;                // after line -> new lines
    std::vector<std::string> appended;
    for (const auto& [name, keys] : sections) {
        const auto before = placed.find(name);
        if (before == placed.end()) {
            appended.push_back(WithLineEnd("[" + OneLine(name) + "]", crlf));
            for (const auto& [key, value] : keys)
                appended.push_back(WithLineEnd(OneLine(key) + "=" + ValueText(value), crlf));
            continue;
        }
        // New keys go after the section's last line that stays.
        std::size_t end = before->second.end;
        for (auto r = removed.upper_bound(end); r != removed.begin();) {
            --r;
            if (end < r->first || end > r->second) break;
            end = r->first - 1;  // the header of the last occurrence never goes: the section stays
        }
        for (const auto& [key, value] : keys) {
            const auto old = before->second.keys.find(key);
            if (old == before->second.keys.end()) {
                added[end].push_back(WithLineEnd(OneLine(key) + "=" + ValueText(value), crlf));
            } else if (old->second.value != value) {
                const std::string& line = lines[old->second.first];
                const bool lineCrlf = !line.empty() && line.back() == '\r';
                std::string changed = line.substr(0, line.find('=') + 1) + ValueText(value);
                changed = WithLineEnd(changed, lineCrlf);
                replaced[old->second.first] = {old->second.last, std::move(changed)};
            }
        }
    }

    // Lines go in after the text's last line: it gets the line end it did not have, and the text still
    // ends with one. After a block that the text never closes they would be read as part of its value.
    const bool atEnd = !appended.empty() || (!lines.empty() && added.count(lines.size() - 1));
    if (openBlock && (atEnd || (!added.empty() && added.rbegin()->first + 1 >= lines.size())))
        return std::nullopt;
    if (atEnd && (lines.empty() || !lines.back().empty())) {
        if (crlf && !lines.empty() && lines.back().back() != '\r') lines.back() += '\r';
        lines.emplace_back();
    }

    std::string out(text, 0, bom);
    out.reserve(text.size() + 4096);
    bool firstLine = true;
    auto emit = [&](const std::string& line) {
        if (!firstLine) out += '\n';
        out += line;
        firstLine = false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 == lines.size() && lines[i].empty())
            for (const std::string& line : appended) emit(line);
        if (const auto gone = removed.find(i); gone != removed.end()) {
            i = gone->second;
        } else if (const auto r = replaced.find(i); r != replaced.end()) {
            emit(r->second.second);
            i = r->second.first;
        } else {
            emit(lines[i]);
        }
        const auto a = added.find(i);
        if (a != added.end())
            for (const std::string& line : a->second) emit(line);
    }
    return out;
}

namespace {

// The text `edit` makes of `text`; nothing when the edit declines (`why` 0) or the change cannot be
// made line by line (`why` kIniUpdateNotMergeable).
std::optional<std::string> EditedIniText(const std::string& text, const std::function<bool(CIniFile&)>& edit,
                                         int& why) {
    CIniFile ini;
    ini.Parse(text.data(), text.size(), true, false);
    if (!edit(ini)) return std::nullopt;
    // Only what the edit changed is written: the rest of the file stays as it was, to the byte. A file
    // the line-wise form cannot take (one that ends inside a value block never closed, which new lines
    // would join) is left as it was rather than rewritten whole: its comments, letter case and order
    // would be lost.
    std::optional<std::string> merged;
    if (ini.IsInMemory() && !ini.GetKeepCase()) merged = MergeIniText(text, ini);
    if (merged) {
        CIniFile check;
        check.Parse(merged->data(), merged->size(), true, false);
        if (check.GetSections() != ini.GetSections()) merged.reset();
    }
    if (!merged && text.empty()) merged = ini.GetText();
    if (!merged) why = kIniUpdateNotMergeable;
    return merged;
}

// The first save of a file that does not exist yet: 1 saved, 0 failed, -1 the file appeared meanwhile
// (another process created it) and is to be locked itself. The file is never created empty to be
// locked (a process ended before its first save would leave it so): it appears whole, and only where
// no file is yet, so of two processes that reach it at once (through whatever links or folders) one
// creates it and the other goes on to the file. No lock on the folder is needed, nor read permission
// on it.
int CreateIniFileExclusively(const std::string& path, const std::function<bool(CIniFile&)>& edit, int& why) {
    const std::optional<std::string> edited = EditedIniText(std::string(), edit, why);
    if (!edited) return 0;
    if (CreateFileAtomically(path, *edited, CAtomicOutputFile::kUmaskMode, &why)) return 1;
    if (why != EEXIST) return 0;
    why = 0;
    return -1;
}

}  // namespace

bool IsIniSettingsText(const std::string& text) {
    const std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 0x7F) return false;
    }
    std::size_t line = start;
    while (line < text.size()) {
        std::size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        const std::size_t first = text.find_first_not_of(" \t\r\f\v", line);
        if (first != std::string::npos && first < end && text[first] != ';' && text[first] != '#')
            return text[first] == '[';
        line = end + 1;
    }
    return true;
}

bool UpdateIniFileLocked(const std::string& path, const std::function<bool(CIniFile&)>& edit, int* error,
                         const std::function<int(const std::string&)>& refuse) {
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = 0;
    // The lock is held on the file itself. A save renames a new file over the path, so a lock obtained
    // on a file that no longer has the name is let go and taken again on the file that has it now.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            const int created = CreateIniFileExclusively(path, edit, why);
            if (created < 0) continue;
            return created > 0;
        }
        if (fd < 0) {
            why = errno;
            return false;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            why = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            return false;
        }
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            why = errno;
            ::close(fd);
            return false;
        }
        struct stat named {};
        if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        // Read through the locked descriptor: what another process saved before letting go is here.
        std::string text;
        bool readOk = held.st_size >= 0 && static_cast<std::size_t>(held.st_size) <= kMaxTextFileBytes;
        if (!readOk) why = EFBIG;
        char buffer[65536];
        while (readOk) {
            const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                why = errno;
                readOk = false;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
            if (text.size() > kMaxTextFileBytes) {
                why = EFBIG;
                readOk = false;
            }
        }
        if (readOk && refuse) {
            why = refuse(text);
            readOk = why == 0;
        }
        bool saved = false;
        if (readOk) {
            if (const std::optional<std::string> edited = EditedIniText(text, edit, why))
                saved = WriteFileAtomically(path, *edited, CAtomicOutputFile::kUmaskMode, &why);
        }
        ::close(fd);
        return saved;
    }
    why = EBUSY;
    return false;
}
