// CIniFile: the program's settings and data file (projects, undo states, the model catalogue, language
// files, the settings script): sections of key=value text with typed getters and setters. It holds its
// content in memory (read from a file, an archive entry "archive|entry" or a buffer) or works straight
// on a file on disk. Names are lower-cased unless keep-case is set, so lookups ignore case.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

// What a typed read of a value found: no such key, a value that reads whole as a number of the type,
// a value that is no number (empty, other text, or text after the number), or a number beyond the
// type's range (an integer beyond 32 bits, a real beyond the double range).
enum class EIniNumber { kMissing, kRead, kNotNumber, kOutOfRange };

// A line of an INI text that Parse could not use as it stands. Parse still reads the text as the format
// says (the line changes nothing, or the last of a repeated key wins); a reader that must not draw
// something else than the text says (the project readers) fails the text with these.
struct CIniLineFault {
    enum EWhy {
        kNoClosingBracket,  // "[name" without its "]": its keys join the section before it
        kNoSectionName,     // "[]"
        kNotKeyLine,        // neither a header, a comment (";" or "#") nor key=value with a key
        kOutsideSection,    // a key line before the first section
        kBlockNotClosed,    // a ">>>endline" value without its "<<<endline": it takes the rest of the text
        kGivenTwice,        // a section header or a key of a section given again
        kNulByte,           // a NUL byte, which ends the text for C's reading of it
    };
    std::size_t m_line = 0;  // numbered from 1
    std::string m_text;      // the line, without its line end
    std::string m_section;   // the section it stands in, or that its header names (folded as names are)
    EWhy m_why = kNotKeyLine;

    bool operator==(const CIniLineFault&) const = default;
};

class CIniFile {
public:
    using Keys = std::map<std::string, std::string>;
    using Sections = std::map<std::string, Keys>;

    // An empty path with load set gives an empty in-memory object.
    explicit CIniFile(const std::string& path = std::string(), bool load = true, bool keepCase = false);

    // A combined name ("archive|entry", bar after the first character) is read from the archive into
    // memory; a plain path with `load` is read into memory (a missing file gives an empty object); a
    // plain path without `load` binds the object to the file: every get reads it, every set writes it.
    void Load(const std::string& path, bool load = true, bool keepCase = false);
    // Reads INI text into memory (`clear` empties the sections first); leaves the object in memory.
    void Parse(const char* text, std::size_t size, bool clear = true, bool keepCase = false);
    bool IsEmpty() const { return m_inMemory && m_sections.empty(); }
    // The lines of the texts read since the sections were last emptied that could not be used, in the
    // order they stand.
    const std::vector<CIniLineFault>& GetLineFaults() const { return m_lineFaults; }
    bool IsInMemory() const { return m_inMemory; }

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue = std::string()) const;
    // Refuses (false, nothing changed) what the saved text could not give back unchanged: an empty
    // name, a line feed in a name, "]" in a section name, "=" in a key, a key that would read as a
    // section header, tabs, carriage returns or line feeds at the ends of a name, of an inline value
    // or of any line of a multi-line value, a value line "<<<endline", and empty lines opening a
    // multi-line value.
    bool SetString(const std::string& section, const std::string& key, const std::string& value);
    // Integers in C's base 0 (010 is 8, 0x1F is 31); a present but empty or non-numeric value reads 0.
    int GetInt(const std::string& section, const std::string& key, int defaultValue = 0) const;
    // "%g" reals; the default goes through "%g" too, so it comes back with six significant digits.
    double GetDouble(const std::string& section, const std::string& key, double defaultValue = 0.0) const;
    bool SetInt(const std::string& section, const std::string& key, int value);
    // The value of a key, or nothing when the section or the key is missing.
    std::optional<std::string> FindString(const std::string& section, const std::string& key) const;
    // Whether the section is there (with or without keys).
    bool HasSection(const std::string& section) const;
    // Typed reads that tell a missing key from a present value that is no number: `value` receives the
    // number only with kRead and is left as it was otherwise. Blanks around the number are allowed;
    // integers are read in C's base 0 like GetInt, reals like GetDouble.
    EIniNumber ReadInt(const std::string& section, const std::string& key, int* value) const;
    EIniNumber ReadDouble(const std::string& section, const std::string& key, double* value) const;
    // The same for a text already read (a field of a list).
    static EIniNumber ParseInt(const std::string& text, int* value);
    static EIniNumber ParseDouble(const std::string& text, double* value);
    bool SetDouble(const std::string& section, const std::string& key, double value);

    // Comma lists. The array forms fill at most `max` entries and leave the rest as they were.
    int GetIntArray(const std::string& section, const std::string& key, int* values, int max) const;
    int GetDoubleArray(const std::string& section, const std::string& key, double* values, int max) const;
    int GetIntVector(const std::string& section, const std::string& key, std::vector<int>& values,
                     bool clear = true) const;
    int GetFloatVector(const std::string& section, const std::string& key, std::vector<float>& values,
                       bool clear = true) const;
    RECT GetRect(const std::string& section, const std::string& key, const RECT& defaultValue) const;
    bool SetIntArray(const std::string& section, const std::string& key, const int* values, int count);
    bool SetIntVector(const std::string& section, const std::string& key, const std::vector<int>& values);
    bool SetFloatVector(const std::string& section, const std::string& key, const std::vector<float>& values);
    bool SetRect(const std::string& section, const std::string& key, const RECT& rect);
    // Takes a section with all its keys away (in memory only); false when there was none.
    bool RemoveSection(const std::string& section);
    // Takes one key away (in memory only); false when there was none.
    bool RemoveKey(const std::string& section, const std::string& key);
    // Items separated by commas; an item ending in '\' is joined with the next by a comma. Returns the
    // number of fields (not items); an empty value gives 0.
    int GetStringList(const std::string& section, const std::string& key, std::vector<std::string>& items,
                      bool clear = true) const;

    // Lists stored as name.Count and name.0, name.1, ...; lists of lists as name.Counts and name.i lists.
    int GetList(const std::string& section, const std::string& name, std::vector<std::string>& items,
                bool clear = true) const;
    bool SetList(const std::string& section, const std::string& name, const std::vector<std::string>& items);
    int GetListOfLists(const std::string& section, const std::string& name,
                       std::vector<std::vector<std::string>>& lists, bool clear = true) const;
    bool SetListOfLists(const std::string& section, const std::string& name,
                        const std::vector<std::vector<std::string>>& lists);

    // Saves an in-memory object: with both out parameters into a new[] buffer (no terminating zero, the
    // caller delete[]s it); else to the archive entry (the archive is rebuilt holding only this entry) or
    // to the plain file, each through a temporary file renamed over the old one. False for an object
    // bound to a file, without a path, or when writing fails (the old file is then left as it was).
    bool Save(char** outBuffer = nullptr, std::size_t* outSize = nullptr);

    // The text that Save writes; Parse reads it back as the same sections, keys and values. Values
    // holding a line break (or a "]" after a key that begins with "[") are written in the block form
    // (">>>endline" ... "<<<endline") so they come back whole and cannot make sections or keys.
    std::string GetText() const;

    const Sections& GetSections() const { return m_sections; }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetEntryName() const { return m_entryName; }
    bool GetKeepCase() const { return m_keepCase; }

private:
    struct CProfileIndex;
    bool ReadProfileValue(const std::string& section, const std::string& key, std::string* value) const;
    std::string Fold(const std::string& name) const;
    int BoundListCount(const std::string& section, int count) const;
    bool SaveToArchive(const std::string& text);

    Sections m_sections;
    std::vector<CIniLineFault> m_lineFaults;
    std::string m_path;
    std::string m_entryName;
    bool m_inMemory = true;
    bool m_keepCase = false;
    // The bound file's values, read once per version of the file.
    mutable std::shared_ptr<const CProfileIndex> m_profile;
};

// One update of a plain INI file that other processes may update at the same moment (a template
// collection that several batch runs write into): under an exclusive lock on the file, its text is read
// whole into memory (names folded as CIniFile does without keep-case), `edit` changes it, and the new
// text replaces the file atomically; a process waiting for the lock then reads the new file, so no
// update is lost. Only the lines of what `edit` changed are rewritten (a new key goes after its
// section's last key, a new section at the end, a removed key or section loses its lines): comments,
// the other sections and the line ends stay as they were. False, with the file as it was, when the file
// is no regular file, cannot be read or locked, `edit` answers false, the change cannot be made line by
// line (kIniUpdateNotMergeable: the file is never rewritten whole) or the save fails; a file this call
// created is removed again then. `error` receives the reason: the system's errno of the call that
// failed, kIniUpdateNotMergeable, or 0 when `edit` answered false. `refuse`, when given, sees the text
// read under the lock before anything is changed: a non-zero answer is the reason, and the file stays as
// it is (a file put at the path since the caller last looked at it is judged by what it holds now).
inline constexpr int kIniUpdateNotMergeable = -1;
bool UpdateIniFileLocked(const std::string& path, const std::function<bool(CIniFile&)>& edit,
                         int* error = nullptr, const std::function<int(const std::string&)>& refuse = {});

// Whether `text` reads as settings (INI) text: no bytes of a binary file (control characters other than
// white space), and its first line that is neither blank nor a comment opens a section. An empty text is
// settings text; a UTF-8 byte order mark at its start is allowed.
bool IsIniSettingsText(const std::string& text);
// The reason a settings file is refused when its text is no settings text (a binary file such as an
// archive or a picture).
inline constexpr int kIniUpdateNotIniText = -2;

// The INI text `text` changed so that it reads as `edited`, an object read from that text (names folded)
// and then changed: a changed value is written into its key's own line (the key as it stands there), a
// new key after the last key of its section, a new section at the end; a removed key loses its lines, a
// removed section its header and key lines; every other byte stays. Nothing when the text ends inside a
// value block that new lines would join.
std::optional<std::string> MergeIniText(const std::string& text, const CIniFile& edited);
