// The data archive: one file holding named byte strings (entries), each stored raw or compressed
// (LZ, block-sort or zlib), with a directory and a 16-byte trailer at the end of the file. The shipped
// data files (models.dat, templates.dat) and every project file are data archives.
//
// A member of an archive is named by a combined name: the archive's path, a bar '|', the entry name
// ("models.dat|models.ini"); the name is divided at the first bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class CAtomicOutputFile;

// One directory record. The name may hold zero bytes (the solid block's name does).
class CArchiveEntry {
public:
    std::string m_name;
    uint32_t m_offset = 0;      // from the data start; for a solid entry, inside the solid block
    uint32_t m_packedSize = 0;  // bytes occupied in the data area (0 for solid entries)
    uint32_t m_size = 0;        // bytes of content
    uint32_t m_crc = 0;         // ArchiveCrc32 of the content; 0 when the directory carried none
    int64_t m_time = 0;         // seconds since 1970-01-01 UTC
    uint32_t m_flags = 0;       // kEntry* below
};

// Stored entry flags.
inline constexpr uint32_t kEntryCompressed = 0x1;  // alone: LZ codec
inline constexpr uint32_t kEntryMarked = 0x2;      // no effect on reading
inline constexpr uint32_t kEntryBlockSort = 0x4;   // with kEntryCompressed
inline constexpr uint32_t kEntrySolid = 0x8;       // kept in the shared solid block
inline constexpr uint32_t kEntryZlib = 0x10;       // with kEntryCompressed

// Flags of CDataArchive::AddEntry (not the stored flags).
inline constexpr uint32_t kAddCompress = 0x1;    // alone: LZ codec
inline constexpr uint32_t kAddBlockSort = 0x2;   // with kAddCompress; what the program always uses
inline constexpr uint32_t kAddMark = 0x4;        // sets the stored flag kEntryMarked
inline constexpr uint32_t kAddSolid = 0x8;       // keep in the solid block
inline constexpr uint32_t kAddZlib = 0x10;       // with kAddCompress: zlib at level 5
inline constexpr uint32_t kAddDefault = kAddCompress | kAddBlockSort;

// What an entry may expand to when the reader names no smaller limit (offsets are 32-bit signed).
inline constexpr size_t kArchiveNoLimit = 0x7FFFFFFF;
// What the solid block (which holds many small entries) may expand to when it is read.
inline constexpr size_t kArchiveSolidLimit = size_t(64) << 20;

// The solid block's entry name: '~', a zero byte, "solid0" (8 bytes).
const std::string& SolidBlockName();

// Orders names byte by byte as unsigned characters up to their first zero byte.
struct CArchiveNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// The records of one archive, keyed and ordered by name (the order the directory is written in).
class CArchiveDirectory {
public:
    using Map = std::map<std::string, CArchiveEntry, CArchiveNameLess>;

    // Reads an "ix50" directory (versions 5 to 7) from `data`, the bytes from the directory start to
    // the trailer. False when it is not one or is damaged; the directory is then empty.
    bool Read(const unsigned char* data, size_t size, int version);
    // Reads a version 0-4 directory: compressed (all 64-byte records in one block-sort stream) or
    // plain records of 48 or 64 bytes. `now` is the time every record gets.
    bool ReadOld(const unsigned char* data, size_t size, bool compressed, bool records48, int64_t now);
    // Writes a version 7 directory ("ix50", sizes, block-sort compressed records).
    bool Write(std::ostream& out) const;

    // Inserts the record or replaces the one of its name; returns the stored record.
    CArchiveEntry& SetEntry(const CArchiveEntry& entry);
    CArchiveEntry* Find(const std::string& name);
    const CArchiveEntry* Find(const std::string& name) const;
    bool RemoveEntry(const std::string& name);
    void Clear() { m_entries.clear(); }

    size_t Count() const { return m_entries.size(); }
    const Map& Entries() const { return m_entries; }
    Map& Entries() { return m_entries; }

private:
    Map m_entries;
};

// A read-only stream buffer over a caller's memory block.
class membuf : public std::streambuf {
public:
    membuf(const void* data, size_t size);

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
};

// One open archive. Mode 0 reads; mode 1 reads and adds entries (the file is created when missing).
// Adds are collected in a working copy beside the file, which replaces the file only once its new
// directory has been written, so a failure never leaves an unreadable archive behind.
class CDataArchive {
public:
    CDataArchive(const std::string& path, int mode);
    ~CDataArchive();  // WriteDirectory, then closes the file
    CDataArchive(const CDataArchive&) = delete;
    CDataArchive& operator=(const CDataArchive&) = delete;

    bool Open(const std::string& path, int mode);

    const CArchiveEntry* FindEntry(const std::string& name) const;

    // A buffer from new[] of size + 1 bytes whose last byte is 0 (the caller delete[]s it), or
    // nullptr when the entry is missing, cannot be decoded, (with verify) fails its check value, or
    // would expand to more than `limit` bytes (refused before anything is decoded).
    unsigned char* ReadEntry(const std::string& name, bool verify, size_t* sizeOut = nullptr,
                             size_t limit = kArchiveNoLimit);
    // The same into a vector of exactly the entry's size (no trailing zero, no second copy).
    bool ReadEntryBytes(const std::string& name, bool verify, std::vector<unsigned char>& out,
                        size_t limit = kArchiveNoLimit);
    // The entry as bytes of exactly its size (verified); empty when missing.
    std::string ReadEntryString(const std::string& name, size_t limit = kArchiveNoLimit);

    // Adds (or replaces) an entry; returns the stored record or nullptr on failure.
    const CArchiveEntry* AddEntry(std::istream& in, const std::string& name, uint32_t flags = kAddDefault);
    const CArchiveEntry* AddEntryFromMemory(const void* data, size_t size, const std::string& name,
                                            uint32_t flags = kAddDefault);

    // For a file that is itself the fresh temporary of an atomic save (no one else reads it, and it
    // may have no name of its own): adds go straight into it instead of into a working copy that is
    // renamed over it.
    void WriteInPlace() { m_inPlace = true; }

    // Writes the solid block, the directory and the trailer when modified. False when a write failed.
    bool WriteDirectory();
    void RebuildSolidBlock(std::string& out);

    bool HasError() const { return m_error; }
    bool IsModified() const { return m_modified; }
    bool IsOpen() const { return m_directory != nullptr; }
    int64_t GetDataStart() const { return m_dataStart; }
    int64_t GetDirectoryStart() const { return m_dirStart; }
    const CArchiveDirectory* GetDirectory() const { return m_directory.get(); }

private:
    bool BeginUpdate();
    bool ReadPacked(uint64_t pos, size_t count, std::vector<unsigned char>& out);
    bool DecodeStored(const CArchiveEntry& e, std::vector<unsigned char>& content);
    void Close();
    void LoadSolidBlock(size_t limit);

    std::fstream m_file;
    bool m_error = true;
    bool m_modified = false;
    int32_t m_dataStart = 0;
    int32_t m_dirStart = 0;
    std::string m_solid;
    std::unique_ptr<CArchiveDirectory> m_directory;

    int m_mode = 0;
    std::string m_path;      // the archive as the caller named it
    std::unique_ptr<CAtomicOutputFile> m_update;  // the working copy while an update is under way
    bool m_inPlace = false;  // WriteInPlace: no working copy
};

// Divides a combined name at the first bar. False (nothing named) without a bar or with the bar
// first. With `acceptHash`, a number sign stands for the bar when there is no bar and the sign is
// not the first character (as the PNG, JPEG and BMP readers accept).
bool SplitArchivePath(const std::string& combined, std::string& archive, std::string& entry,
                      bool acceptHash = false);
// True when the name addresses an archive member ("a.dat|x").
bool IsArchivePath(const std::string& combined);

// Reads one entry named by a combined name: a new[] buffer of size + 1 bytes ending in 0 that the
// caller delete[]s, or nullptr. The size is reported through `sizeOut` when given. Every reader names
// the most its entry may expand to (`limit`): a damaged or hostile archive cannot make it allocate more.
unsigned char* LoadArchiveEntry(const std::string& combined, bool verify = false, size_t* sizeOut = nullptr,
                                size_t limit = kArchiveNoLimit);
// The entry as a string of its size; empty when missing.
std::string LoadArchiveEntryString(const std::string& combined, bool verify = false,
                                   size_t limit = kArchiveNoLimit);
// The same for C++ callers: the entry's bytes (no trailing zero). False when missing or damaged.
bool LoadArchiveEntryBytes(const std::string& combined, std::vector<unsigned char>& out, bool verify = false,
                           size_t limit = kArchiveNoLimit);
std::optional<std::vector<unsigned char>> LoadArchiveEntryBytes(const std::string& combined, bool verify,
                                                                size_t limit = kArchiveNoLimit);

// One member of an archive written whole by SaveArchiveAtomically.
struct CArchiveMember {
    std::string name;
    const void* data = nullptr;
    size_t size = 0;
    bool required = true;  // a member that is not required is left out when it cannot be added
};
// Writes a new archive holding exactly these members (default compression) through a temporary file
// that replaces `path` only once it is complete; the file keeps the permissions of the one it replaces.
// On failure `error`, when given, receives the system's reason (an errno value; EIO when it gave none).
bool SaveArchiveAtomically(const std::string& path, const std::vector<CArchiveMember>& members,
                           int* error = nullptr);
