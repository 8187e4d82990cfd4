/*
 * Reads and updates archives that hold named entries in a data area, followed by a packed
 * directory and a 16-byte trailer that ends the file. Opening works backwards from the trailer to
 * the directory; reading an entry looks up its record, fetches the stored bytes, unpacks them and
 * may compare a check value. Adding an entry writes over the old directory in a private copy of
 * the archive, and WriteDirectory must then put down a new directory and trailer before the copy
 * replaces the old file. Small solid entries share one in-memory block that is stored as an entry
 * of its own. Decoded directories and block-sorted entries are cached for the whole process behind
 * mutexes, while an archive object has no lock of its own.
 */
#include "foundation/data_archive.h"

#include "foundation/archive_checksum.h"
#include "foundation/block_sort_codec.h"
#include "foundation/lz_codec.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr char kTrailerMagic[4] = {'s', 'R', 'B', 'V'};
constexpr char kDirectoryMagic[4] = {'i', 'x', '5', '0'};
constexpr uint32_t kWrittenFlags = 0x307;  // version 7; old-directory bits kept as always written
constexpr int64_t kMaxFileSize = 0x7FFFFFFF;  // offsets are signed 32-bit: files stay under 2 GiB
// Ceiling for an entry's unpacked size and for an unpacked directory, checked before sizes taken
// from a file are used.
constexpr size_t kMaxEntrySize = 0x7FFFFFFF;

// Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted left by
// 24 as a plain int would reach the sign bit. The bytes 07 03 00 00 give 0x307 on any host byte
// order.
uint32_t GetU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// Reads little-endian fields from a memory block, failing (not overrunning) at its end.
class CReader {
public:
    CReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    bool Bytes(size_t n, const unsigned char*& p) {
        // m_pos never exceeds m_size, so this subtraction cannot wrap, whereas m_pos + n could for
        // a huge n. A refused read leaves the position where it was.
        if (n > m_size - m_pos) {
            return false;
        }
        // The pointer goes into the caller's block, not a copy, so it is good only as long as that
        // block lives.
        p = m_data + m_pos;
        m_pos += n;
        return true;
    }
    bool U16(uint16_t& v) {
        const unsigned char* p = nullptr;
        if (!Bytes(2, p)) {
            return false;
        }
        v = static_cast<uint16_t>(p[0] | p[1] << 8);
        return true;
    }
    bool U32(uint32_t& v) {
        const unsigned char* p = nullptr;
        if (!Bytes(4, p)) {
            return false;
        }
        v = GetU32(p);
        return true;
    }
    // The low word is stored first. If the high word is missing, v keeps its old value but the low
    // four bytes have been consumed, so a caller should give up on the block.
    bool I64(int64_t& v) {
        uint32_t lo = 0;
        uint32_t hi = 0;
        if (!U32(lo) || !U32(hi)) {
            return false;
        }
        v = static_cast<int64_t>(static_cast<uint64_t>(hi) << 32 | lo);
        return true;
    }
    size_t Left() const { return m_size - m_pos; }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Unpacks in 4096-byte steps and succeeds only when the stream's own end marker is reached. `out`
// is replaced, and after a failure it may hold the part decoded so far. Input behind the end
// marker is ignored.
bool ZlibInflate(const unsigned char* data, size_t size, std::vector<unsigned char>& out, size_t maxSize) {
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    unsigned char chunk[4096];
    int result = Z_OK;
    bool ok = true;
    while (ok) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
            ok = false;
            break;
        }
        const size_t produced = sizeof chunk - z.avail_out;
        // Checked before the chunk is added, so out.size() stays at or below maxSize and the
        // subtraction cannot wrap. With maxSize 5000, a first chunk of 4096 fits and a second one
        // of 1000 is refused, as only 904 bytes are left.
        if (produced > maxSize - out.size()) {
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
        if (result == Z_STREAM_END) {
            break;
        }
        if (result == Z_BUF_ERROR || (produced == 0 && z.avail_in == 0)) {
            ok = false;  // the input ended before the stream did
        }
    }
    inflateEnd(&z);
    return ok && result == Z_STREAM_END;
}

// Appends to `out` without clearing it. All input is handed over at once, so Z_FINISH is right
// from the first call; the loop only empties full 4096-byte chunks until zlib reports the end of
// the stream.
bool ZlibDeflate(const unsigned char* data, size_t size, std::vector<unsigned char>& out) {
    z_stream z{};
    if (deflateInit(&z, 5) != Z_OK) {
        return false;
    }
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    unsigned char chunk[4096];
    int result = Z_OK;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = deflate(&z, Z_FINISH);
        if (result == Z_STREAM_ERROR) {
            break;
        }
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (result != Z_STREAM_END);
    deflateEnd(&z);
    return result == Z_STREAM_END;
}

// What was decoded last, keyed by the stored bytes it came from. Start-up reads some sixty members of
// the program's own archives one combined name at a time: each open decoded the same directory again,
// and two variations of a model decoded the same mesh twice. Stored bytes fix what they decode to (for
// a given kind: directory version or entry flags), so a match needs no other check.
template <typename Value>
class CDecodeCache {
public:
    CDecodeCache(size_t minStored, size_t maxStored) : m_minStored(minStored), m_maxStored(maxStored) {}
    bool Find(uint32_t kind, const unsigned char* stored, size_t size, Value& out) {
        // Both bounds are inclusive and fixed at construction, so sizes outside them are turned
        // away without taking the lock. Add applies the same test.
        if (size < m_minStored || size > m_maxStored) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Slot& slot : m_slots) {
            if (slot.used && slot.kind == kind && slot.stored.size() == size &&
                std::memcmp(slot.stored.data(), stored, size) == 0) {
                // The value is copied while the lock is held, because another thread's Add may
                // overwrite this slot as soon as it is released.
                out = slot.value;
                return true;
            }
        }
        return false;
    }
    void Add(uint32_t kind, const unsigned char* stored, size_t size, const Value& value) {
        if (size < m_minStored || size > m_maxStored) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Slots are filled in turn, so the oldest addition is replaced, however recently it was
        // found. Two threads that miss on the same bytes may both add them; that costs a slot but
        // gives the same answers.
        Slot& slot = m_slots[m_next];
        m_next = (m_next + 1) % kSlots;
        slot.used = true;
        slot.kind = kind;
        slot.stored.assign(stored, stored + size);
        slot.value = value;
    }

private:
    static constexpr size_t kSlots = 4;
    struct Slot {
        bool used = false;
        uint32_t kind = 0;
        std::vector<unsigned char> stored;
        Value value;
    };
    const size_t m_minStored;
    const size_t m_maxStored;
    std::mutex m_mutex;
    Slot m_slots[kSlots];
    size_t m_next = 0;
};

// One cache for the process, built on first use. It takes directories of up to 1 MiB in stored
// form; the decoded size is not limited here.
CDecodeCache<CArchiveDirectory>& DirectoryCache() {
    static CDecodeCache<CArchiveDirectory> cache(0, 1 << 20);
    return cache;
}

// Only block-sorted entries large enough to matter (the small ones decode faster than a copy is kept),
// and none that would hold on to much memory.
constexpr size_t kMaxCachedEntry = 4 << 20;
// Takes stored sizes from 16 KiB to 1 MiB. With decoded values held to kMaxCachedEntry, the four
// slots keep at most about 4 * (1 + 4) = 20 MiB of content.
CDecodeCache<std::vector<unsigned char>>& EntryCache() {
    static CDecodeCache<std::vector<unsigned char>> cache(16 << 10, 1 << 20);
    return cache;
}

// An entry's bytes as a string; empty when there is no memory for the copy.
std::string BytesToString(const std::vector<unsigned char>& bytes) {
    try {
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Decodes one packed entry into exactly `size` bytes; anything else is a damaged entry.
bool DecodeEntry(uint32_t flags, const unsigned char* packed, size_t packedSize, size_t size,
                 std::vector<unsigned char>& out) {
    bool ok = false;
    // Block sort is tested before zlib, the same order in which AddEntry picks a packer, so a
    // record carrying both bits is unpacked by the method that packed it.
    if (flags & kEntryBlockSort) {
        // The declared size is not part of the cache key. If a record with the same stored bytes
        // declares another size, the hit is dropped and the decoder runs, replacing `out`.
        if (EntryCache().Find(flags, packed, packedSize, out) && out.size() == size) return true;
        ok = BlockSortDecompress(packed, packedSize, out, size);
        if (ok && out.size() == size && size <= kMaxCachedEntry) EntryCache().Add(flags, packed, packedSize, out);
    } else if (flags & kEntryZlib) {
        ok = ZlibInflate(packed, packedSize, out, size);
    } else {
        // The LZ coder starts every stream with a literal, even for an empty entry, and the original
        // reader let that byte fall into the slot of the trailing zero.
        ok = LzDecompress(packed, packedSize, out, size + 1);
        if (ok && size == 0 && out.size() == 1) {
            out.clear();
        }
    }
    return ok && out.size() == size;
}

}  // namespace

const std::string& SolidBlockName() {
    // The length is given because the name has a zero byte inside; without it the string would end
    // after "~". Directory records store all eight bytes, but CArchiveNameLess sees only "~", so
    // that short name finds the same entry.
    static const std::string name("~\0solid0", 8);
    return name;
}

bool CArchiveNameLess::operator()(const std::string& a, const std::string& b) const {
    // strcmp compares as unsigned characters and stops at the first zero byte.
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

// ---------------------------------------------------------------------------------------------
// CArchiveDirectory

CArchiveEntry& CArchiveDirectory::SetEntry(const CArchiveEntry& entry) {
    // Replacing an entry destroys its old record, so pointers obtained earlier for that name
    // become invalid. The reference returned is to the record inside the map.
    auto it = m_entries.find(entry.m_name);
    if (it != m_entries.end()) {
        // The key compares equal only up to a zero byte: keep the record's own name.
        m_entries.erase(it);
    }
    return m_entries.emplace(entry.m_name, entry).first->second;
}

CArchiveEntry* CArchiveDirectory::Find(const std::string& name) {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

const CArchiveEntry* CArchiveDirectory::Find(const std::string& name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool CArchiveDirectory::RemoveEntry(const std::string& name) {
    return m_entries.erase(name) > 0;
}

// The input is a 4-byte magic, the unpacked size, the record count and then one block-sort stream.
// Entries are collected in a local map and moved in at the end, so a failed read leaves the
// directory empty, not half filled.
bool CArchiveDirectory::Read(const unsigned char* data, size_t size, int version) {
    m_entries.clear();
    if (size < 12 || std::memcmp(data, kDirectoryMagic, 4) != 0) {
        return false;
    }
    const uint32_t streamSize = GetU32(data + 4);
    const uint32_t count = GetU32(data + 8);
    // The size of a record with an empty name: 2 for the length, 12 for offset, packed size and
    // size, 8 for the time and 4 for the flags make 26; version 7 adds a 4-byte check value.
    const size_t minRecord = version >= 7 ? 30 : 26;
    // Rejects impossible counts before anything is unpacked: 1000 version 7 records need at least
    // 30000 bytes, so a stream size of 20000 is refused. The product is taken in 64 bits so that a
    // large count cannot wrap.
    if (streamSize > kMaxEntrySize || static_cast<uint64_t>(count) * minRecord > streamSize) {
        return false;
    }
    std::vector<unsigned char> records;
    if (!BlockSortDecompress(data + 12, size - 12, records, streamSize) || records.size() != streamSize) {
        return false;
    }
    CReader in(records.data(), records.size());
    Map entries;
    for (uint32_t i = 0; i < count; ++i) {
        CArchiveEntry e;
        uint16_t nameLength = 0;
        const unsigned char* name = nullptr;
        // The name length is a signed 16-bit field, so values from 0x8000 up count as negative and
        // are refused.
        if (!in.U16(nameLength) || static_cast<int16_t>(nameLength) < 0 || !in.Bytes(nameLength, name)) {
            return false;
        }
        e.m_name.assign(reinterpret_cast<const char*>(name), nameLength);
        if (!in.U32(e.m_offset) || !in.U32(e.m_packedSize) || !in.U32(e.m_size)) {
            return false;
        }
        if (version >= 7 && !in.U32(e.m_crc)) {
            return false;
        }
        if (!in.I64(e.m_time) || !in.U32(e.m_flags)) {
            return false;
        }
        // Of a version 5 record only the lowest three flag bits are kept.
        if (version == 5) {
            e.m_flags &= 7;
        }
        // emplace would keep the first of two records with equal names; erasing beforehand lets
        // the later one win. ReadOld does the same.
        entries.erase(e.m_name);
        entries.emplace(e.m_name, e);
    }
    m_entries = std::move(entries);
    return true;
}

// Older layout: a count, then fixed-size records with a zero-padded name field followed by six
// 32-bit words. The records carry no time, so each gets `now`.
bool CArchiveDirectory::ReadOld(const unsigned char* data, size_t size, bool compressed, bool records48,
                                int64_t now) {
    m_entries.clear();
    CReader in(data, size);
    uint32_t count = 0;
    if (!in.U32(count)) {
        return false;
    }
    // Compressed directories use 64-byte records whatever records48 says. The last 24 bytes are
    // the six words, which leaves 40 bytes for the name, or 24 in a 48-byte record.
    const size_t recordSize = compressed || !records48 ? 64 : 48;
    const size_t nameSize = recordSize - 24;
    const uint64_t total = static_cast<uint64_t>(count) * recordSize;
    std::vector<unsigned char> records;
    const unsigned char* p = nullptr;
    if (compressed) {
        if (total > kMaxEntrySize) {
            return false;
        }
        const unsigned char* rest = nullptr;
        const size_t left = in.Left();
        // Cannot fail, since it asks for exactly what is left.
        in.Bytes(left, rest);
        if (!BlockSortDecompress(rest, left, records, total) || records.size() != total) {
            return false;
        }
        p = records.data();
    } else if (total > in.Left() || !in.Bytes(total, p)) {
        return false;
    }
    Map entries;
    for (uint32_t i = 0; i < count; ++i, p += recordSize) {
        CArchiveEntry e;
        // A name that fills its field has no closing zero, so the search is bounded by the field
        // and does not run on into the offset.
        const size_t nameLength = strnlen(reinterpret_cast<const char*>(p), nameSize);
        e.m_name.assign(reinterpret_cast<const char*>(p), nameLength);
        const unsigned char* f = p + nameSize;
        e.m_offset = GetU32(f);
        e.m_packedSize = GetU32(f + 4);
        e.m_size = GetU32(f + 8);
        e.m_crc = GetU32(f + 12);
        // The word at f + 16 is skipped; the flags are the sixth word.
        e.m_flags = GetU32(f + 20);
        e.m_time = now;
        entries.erase(e.m_name);
        entries.emplace(e.m_name, e);
    }
    m_entries = std::move(entries);
    return true;
}

// Writes the version 7 layout whatever version was read, which is why the trailer gets
// kWrittenFlags. The field order must match Read exactly: an entry named "ab" takes 30 + 2 = 32
// bytes before packing.
bool CArchiveDirectory::Write(std::ostream& out) const {
    std::vector<unsigned char> records;
    for (const auto& [key, e] : m_entries) {
        // 0x7FFF is the longest name Read accepts; a longer one is cut here so that the length
        // never turns negative.
        const size_t n = std::min<size_t>(e.m_name.size(), 0x7FFF);
        records.push_back(static_cast<unsigned char>(n & 0xFF));
        records.push_back(static_cast<unsigned char>(n >> 8));
        records.insert(records.end(), e.m_name.begin(), e.m_name.begin() + static_cast<std::ptrdiff_t>(n));
        PutU32(records, e.m_offset);
        PutU32(records, e.m_packedSize);
        PutU32(records, e.m_size);
        PutU32(records, e.m_crc);
        PutU32(records, static_cast<uint32_t>(static_cast<uint64_t>(e.m_time)));
        PutU32(records, static_cast<uint32_t>(static_cast<uint64_t>(e.m_time) >> 32));
        PutU32(records, e.m_flags);
    }
    std::vector<unsigned char> head(kDirectoryMagic, kDirectoryMagic + 4);
    PutU32(head, static_cast<uint32_t>(records.size()));
    PutU32(head, static_cast<uint32_t>(m_entries.size()));
    // The packed stream is appended behind the 12 header bytes already in `head`.
    BlockSortCompress(records.data(), records.size(), head);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    return static_cast<bool>(out);
}

// ---------------------------------------------------------------------------------------------
// membuf

membuf::membuf(const void* data, size_t size) {
    char* base = const_cast<char*>(static_cast<const char*>(data));
    setg(base, base, base + size);
}

// AddEntry measures its input by seeking to the end and back, which the standard base class
// refuses. This moves the read pointer within the block; a refused seek leaves it where it was.
membuf::pos_type membuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) {
        return pos_type(off_type(-1));
    }
    off_type base = 0;
    if (dir == std::ios_base::cur) {
        base = gptr() - eback();
    } else if (dir == std::ios_base::end) {
        base = egptr() - eback();
    }
    const off_type pos = base + off;
    // The position just past the last byte is allowed, as that is where a seek to the end lands.
    // In a 10-byte block, -3 from the end gives 7, and +1 from the end is refused.
    if (pos < 0 || pos > egptr() - eback()) {
        return pos_type(off_type(-1));
    }
    setg(eback(), eback() + pos, egptr());
    return pos_type(pos);
}

membuf::pos_type membuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

// ---------------------------------------------------------------------------------------------
// CDataArchive

CDataArchive::CDataArchive(const std::string& path, int mode) {
    Open(path, mode);
}

// The directory is written first, while the file, the records and the solid block are still there.
// A failure at this point goes unreported, so a caller that needs the outcome must call
// WriteDirectory itself.
CDataArchive::~CDataArchive() {
    WriteDirectory();
    m_directory.reset();
    Close();
    m_solid.clear();
}

// Does not save pending changes. The stream is closed before m_update is dropped because it may be
// open on the update's copy.
void CDataArchive::Close() {
    m_file.close();
    // An update whose directory never got written: the archive keeps its old contents.
    m_update.reset();
}

// Mode 1 opens for updating and may start a new archive; other modes only read. m_error stays true
// until one of the successful exits, and m_directory stays null after a failure, which makes later
// lookups and additions fail too.
bool CDataArchive::Open(const std::string& path, int mode) {
    Close();
    m_error = true;
    m_modified = false;
    m_directory.reset();
    m_solid.clear();
    m_mode = mode;
    // Writing in place has to be requested again after each Open.
    m_inPlace = false;
    m_path = path;
    m_dataStart = m_dirStart = 0;

    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    // Only a regular file is an archive: opening a FIFO would wait for a writer for ever, and a device
    // has no end to find the trailer at.
    if (exists && !IsRegularFile(path)) {
        return false;
    }
    if (!exists) {
        if (mode != 1) {
            return false;
        }
        // A new archive: the file appears whole, with its first directory, when that is written.
        m_directory = std::make_unique<CArchiveDirectory>();
        m_error = false;
        return true;
    }
    // Asking for write access now makes an update of an unwritable archive fail here and not after
    // entries were added. With both in and out the existing contents are not truncated.
    const auto openMode = std::ios::binary | std::ios::in | (mode == 1 ? std::ios::out : std::ios::openmode{});
    m_file.open(path, openMode);
    if (!m_file) {
        return false;
    }
    m_file.seekg(0, std::ios::end);
    const int64_t length = static_cast<int64_t>(m_file.tellg());
    if (length < 0 || length > kMaxFileSize) {
        m_file.close();
        return false;  // not a file this format can address
    }

    unsigned char trailer[16];
    bool valid = false;
    if (length >= 16) {
        m_file.seekg(length - 16);
        m_file.read(reinterpret_cast<char*>(trailer), 16);
        // Bit 8 of the flags must be clear, so the version in the low four bits can only be 0 to
        // 7.
        valid = m_file.gcount() == 16 && std::memcmp(trailer, kTrailerMagic, 4) == 0 && !(GetU32(trailer + 12) & 8);
    }
    m_file.clear();
    if (!valid) {
        if (mode != 1) {
            return false;
        }
        // A new archive begins behind whatever the file holds.
        m_dataStart = m_dirStart = static_cast<int32_t>(length);
        m_directory = std::make_unique<CArchiveDirectory>();
        m_error = false;
        return true;
    }

    // The trailer holds the size of the data area and a signed directory offset counted from the
    // end of the file. With length 1216, offset -216 and data size 900, the directory starts at
    // 1000 and the data at 100.
    const uint32_t dataSize = GetU32(trailer + 4);
    const int32_t dirOffset = static_cast<int32_t>(GetU32(trailer + 8));
    const uint32_t flags = GetU32(trailer + 12);
    const int64_t dirStart = length + dirOffset;
    const int64_t dataStart = dirStart - static_cast<int64_t>(dataSize);
    // After this check 0 <= dataStart <= dirStart, and both fit 32 bits because the length does.
    // DecodeStored relies on that when it subtracts one from the other.
    if (dirStart < 0 || dirStart > length - 16 || dataStart < 0) {
        return false;
    }
    m_dirStart = static_cast<int32_t>(dirStart);
    m_dataStart = static_cast<int32_t>(dataStart);

    std::vector<unsigned char> dirBytes;
    // Takes everything from the directory start to the trailer. That can include leftover bytes
    // behind the directory, since WriteDirectory keeps the trailer at the end of a file that was
    // longer.
    if (!ReadPacked(static_cast<uint64_t>(dirStart), static_cast<size_t>(length - 16 - dirStart), dirBytes)) {
        return false;
    }
    auto directory = std::make_unique<CArchiveDirectory>();
    const int version = static_cast<int>(flags & 15);
    bool read = false;
    if (version >= 5) {
        // The version is part of the key because the same bytes give different records under
        // versions 5, 6 and 7.
        const auto kind = static_cast<uint32_t>(version);
        read = DirectoryCache().Find(kind, dirBytes.data(), dirBytes.size(), *directory);
        if (!read) {
            read = directory->Read(dirBytes.data(), dirBytes.size(), version);
            if (read) DirectoryCache().Add(kind, dirBytes.data(), dirBytes.size(), *directory);
        }
    } else {
        // Old directories give every record the time of the open: they are read each time.
        read = directory->ReadOld(dirBytes.data(), dirBytes.size(), (flags & 0x100) != 0, (flags & 0x200) == 0,
                                  static_cast<int64_t>(std::time(nullptr)));
    }
    if (!read) {
        // No entries, and no updates either: adding to an archive whose directory cannot be read
        // would drop every entry it holds.
        return false;
    }
    m_directory = std::move(directory);
    // An update rewrites the solid block, so it must hold all of it; a reader loads it on first use.
    if (mode == 1) LoadSolidBlock(kArchiveNoLimit);
    m_error = false;
    return true;
}

// Reads through ReadEntryString and so through ReadEntryBytes, which also changes m_error; callers
// set it again afterwards. If the block is absent or cannot be read, m_solid ends up empty.
void CDataArchive::LoadSolidBlock(size_t limit) {
    // The solid block is an ordinary entry; a damaged directory that marks it solid itself must not
    // send the read round in circles.
    const CArchiveEntry* solid = FindEntry(SolidBlockName());
    m_solid = solid && !(solid->m_flags & kEntrySolid) ? ReadEntryString(SolidBlockName(), limit) : std::string();
}

const CArchiveEntry* CDataArchive::FindEntry(const std::string& name) const {
    return m_directory ? m_directory->Find(name) : nullptr;
}

// The buffer is sized before the read, so callers must first bound `count` by the file's real
// extent. Success is judged by the byte count alone.
bool CDataArchive::ReadPacked(uint64_t pos, size_t count, std::vector<unsigned char>& out) {
    out.resize(count);
    if (count == 0) {
        return true;
    }
    // A stream left in a failed state would ignore the seek. The clear after the read likewise
    // keeps a short read from spoiling the next operation.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(pos));
    m_file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    const bool ok = m_file.gcount() == static_cast<std::streamsize>(count);
    m_file.clear();
    return ok;
}

bool CDataArchive::DecodeStored(const CArchiveEntry& e, std::vector<unsigned char>& content) {
    const uint64_t dataArea = static_cast<uint64_t>(m_dirStart - m_dataStart);
    const bool compressed = (e.m_flags & kEntryCompressed) != 0;
    // An uncompressed entry occupies m_size bytes in the file; its m_packedSize is not consulted.
    const uint64_t stored = compressed ? e.m_packedSize : e.m_size;
    // The sum is done in 64 bits and cannot wrap. In a data area of 900 bytes, an entry at offset
    // 880 with 30 stored bytes would end at 910 and is refused, which keeps reads out of the
    // directory.
    if (e.m_offset + stored > dataArea || e.m_size > kMaxEntrySize) {
        return false;
    }
    const uint64_t pos = static_cast<uint64_t>(m_dataStart) + e.m_offset;
    if (!compressed) {
        return ReadPacked(pos, e.m_size, content);
    }
    std::vector<unsigned char> packed;
    return ReadPacked(pos, e.m_packedSize, packed) &&
           DecodeEntry(e.m_flags, packed.data(), packed.size(), e.m_size, content);
}

// Common path for all entry reads. On each failure `out` is empty and m_error is true, whether the
// entry is missing, too large, damaged or memory ran out.
bool CDataArchive::ReadEntryBytes(const std::string& name, bool verify, std::vector<unsigned char>& out,
                                  size_t limit) {
    m_error = true;
    out.clear();
    const CArchiveEntry* e = FindEntry(name);
    // The declared size is what every decoder works towards: an entry that says it expands beyond what
    // its reader can use is refused before a byte is decoded.
    if (!e || e->m_size > limit) {
        return false;
    }
    try {
        if (e->m_flags & kEntrySolid) {
            if (m_solid.empty()) {
                // The shared block is usually larger than the entry wanted from it, so the
                // caller's limit is raised to at least kArchiveSolidLimit for this load.
                LoadSolidBlock(std::max(limit, kArchiveSolidLimit));
                // A successful load of the block has just cleared m_error, but the entry itself
                // has not been delivered yet.
                m_error = true;
            }
            if (static_cast<uint64_t>(e->m_offset) + e->m_size > m_solid.size()) {
                return false;
            }
            // Solid entries are covered by the solid block's own check value.
            out.assign(m_solid.begin() + e->m_offset, m_solid.begin() + e->m_offset + e->m_size);
        } else {
            if (!DecodeStored(*e, out)) {
                out.clear();
                return false;
            }
            // Directories that carried no check values (versions 5 and 6) give 0: such entries cannot
            // be verified, and refusing them would make every older archive unreadable.
            if (verify && e->m_crc != 0 && ArchiveCheckValue(out.data(), e->m_size) != e->m_crc) {
                out.clear();
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        // clear() alone would keep the memory, which is what has just run short.
        out.shrink_to_fit();
        return false;
    }
    m_error = false;
    return true;
}

// Returns a new[] buffer that the caller must free with delete[]. One zero byte follows the
// content and is not counted in *sizeOut, so an empty entry gives a valid one-byte buffer and null
// means failure. On failure *sizeOut is not written.
unsigned char* CDataArchive::ReadEntry(const std::string& name, bool verify, size_t* sizeOut, size_t limit) {
    std::vector<unsigned char> content;
    if (!ReadEntryBytes(name, verify, content, limit)) {
        return nullptr;
    }
    m_error = true;
    auto* buffer = new (std::nothrow) unsigned char[content.size() + 1];
    if (!buffer) {
        return nullptr;
    }
    if (!content.empty()) {
        std::memcpy(buffer, content.data(), content.size());
    }
    buffer[content.size()] = 0;
    if (sizeOut) {
        *sizeOut = content.size();
    }
    m_error = false;
    return buffer;
}

// Check values are compared here without asking. A failed read and an empty entry both give an
// empty string; ReadEntryBytes tells them apart.
std::string CDataArchive::ReadEntryString(const std::string& name, size_t limit) {
    std::vector<unsigned char> content;
    return ReadEntryBytes(name, true, content, limit) ? BytesToString(content) : std::string();
}

// May be called before every write: once an update has begun, or when writing in place, it does
// nothing. Otherwise it makes a byte-for-byte copy and points m_file at it, so m_dataStart and
// m_dirStart hold for the copy as well.
bool CDataArchive::BeginUpdate() {
    if (m_inPlace || m_update) {
        return true;
    }
    // The update goes into a copy that the one file writer holds beside the archive (the file a link
    // names); WriteDirectory commits it over the archive once the new directory and trailer are in
    // place. The old archive is copied as a stream.
    auto update = std::make_unique<CAtomicOutputFile>();
    if (!update->Open(m_path)) {
        return false;
    }
    FileReadResult opened = FileReadResult::kOk;
    const int in = OpenRegularFile(m_path, kMaxFileSize, &opened);
    // Only a new archive (no file when it was opened, none now) has nothing to copy.
    if (in < 0 && (opened != FileReadResult::kMissing || m_file.is_open())) {
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool copied = true;
    while (in >= 0) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        // A read interrupted by a signal has moved no data and is simply repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || !update->Write(buffer.data(), static_cast<size_t>(got))) {
            copied = false;
            break;
        }
    }
    if (in >= 0) {
        ::close(in);
    }
    // Returning here destroys the local `update`, while m_file still has the old archive open, so
    // reading can go on.
    if (!copied) {
        return false;
    }
    // From here on the copy is written through m_file alone, which needs both reading and writing.
    update->ReleaseStream();
    m_file.close();
    m_file.open(update->GetTempPath(), std::ios::binary | std::ios::in | std::ios::out);
    if (!m_file) {
        m_file.clear();
        m_file.open(m_path, std::ios::binary | std::ios::in | std::ios::out);
        return false;
    }
    // Set only once m_file is open on the copy, so a non-null m_update tells later calls that the
    // switch has been made.
    m_update = std::move(update);
    return true;
}

// Needs a seekable stream and an archive opened with mode 1. The whole stream is stored from its
// beginning, wherever it stood, and it is rewound afterwards. The directory changes only after the
// data has been accepted, and nothing is final until WriteDirectory succeeds.
const CArchiveEntry* CDataArchive::AddEntry(std::istream& in, const std::string& name, uint32_t flags) {
    m_error = true;
    if (!m_directory || m_mode != 1 || name.size() > 0x7FFF) {
        return nullptr;  // names are stored with a signed 16-bit length
    }
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0 || static_cast<uint64_t>(end) > kMaxEntrySize) {
        return nullptr;
    }
    in.clear();
    in.seekg(0);
    std::vector<unsigned char> content(static_cast<size_t>(end));
    in.read(reinterpret_cast<char*>(content.data()), end);
    if (in.gcount() != end) {
        return nullptr;
    }
    in.clear();
    in.seekg(0);

    CArchiveEntry record;
    record.m_name = name;
    record.m_size = static_cast<uint32_t>(content.size());
    record.m_crc = ArchiveCheckValue(content.data(), content.size());
    record.m_time = static_cast<int64_t>(std::time(nullptr));

    if (flags & kAddSolid) {
        if (m_solid.size() + content.size() > kMaxEntrySize) {
            return nullptr;
        }
        const CArchiveEntry* old = m_directory->Find(name);
        if (old && (old->m_flags & kEntrySolid)) {
            // The record goes first so that the rebuild leaves its bytes out. With a (100 bytes),
            // b (50) and c (30), replacing b moves c to offset 100, and the new b is appended at
            // 130.
            m_directory->RemoveEntry(name);
            RebuildSolidBlock(m_solid);
        }
        // Solid content stays in m_solid for now; WriteDirectory stores the block. The record
        // needs only an offset into it.
        record.m_flags = kEntrySolid;
        record.m_offset = static_cast<uint32_t>(m_solid.size());
        record.m_packedSize = 0;
        m_solid.append(reinterpret_cast<const char*>(content.data()), content.size());
    } else {
        std::vector<unsigned char> packed;
        const std::vector<unsigned char>* out = &packed;
        // Without kAddCompress the content is stored as it is, even if a packing method is also
        // named. Otherwise block sort comes before zlib, and LZ is used when neither is asked for.
        if (!(flags & kAddCompress)) {
            out = &content;
        } else if (flags & kAddBlockSort) {
            BlockSortCompress(content.data(), content.size(), packed);
        } else if (flags & kAddZlib) {
            if (!ZlibDeflate(content.data(), content.size(), packed)) {
                return nullptr;
            }
        } else {
            LzCompress(content.data(), content.size(), packed);
        }
        // Keeps 1 MiB free for the directory and trailer. Testing before BeginUpdate means that a
        // refused entry does not cause the archive to be copied.
        if (static_cast<int64_t>(m_dirStart) + static_cast<int64_t>(out->size()) > kMaxFileSize - (1 << 20)) {
            return nullptr;  // no room left for the directory under the 2 GiB limit
        }
        if (!BeginUpdate()) {
            return nullptr;
        }
        m_file.clear();
        // New data starts where the directory stood and overwrites it, so from this write until
        // WriteDirectory finishes the file being written has no usable directory. That is why it
        // goes to a copy.
        m_file.seekp(m_dirStart);
        m_file.write(reinterpret_cast<const char*>(out->data()), static_cast<std::streamsize>(out->size()));
        if (!m_file) {
            m_file.clear();
            return nullptr;
        }
        // The offset must be taken before m_dirStart moves. With data at 100 and the directory at
        // 1000, a 250-byte entry gets offset 900 and m_dirStart becomes 1250. After a failed write
        // neither changes, so the next attempt reuses the spot.
        record.m_offset = static_cast<uint32_t>(m_dirStart - m_dataStart);
        record.m_packedSize = static_cast<uint32_t>(out->size());
        m_dirStart += static_cast<int32_t>(out->size());
        // The compress and zlib bits are copied across unchanged, so kAddCompress and kAddZlib
        // must have the same values as the entry flags that DecodeStored and DecodeEntry test. The
        // other two are translated.
        record.m_flags = (flags & (kAddCompress | kAddZlib)) | ((flags & kAddBlockSort) ? kEntryBlockSort : 0) |
                         ((flags & kAddMark) ? kEntryMarked : 0);
    }
    const CArchiveEntry& stored = m_directory->SetEntry(record);
    m_modified = true;
    m_error = false;
    // The pointer is into the directory: it lasts until the entry is replaced or removed, or the
    // archive is reopened or destroyed.
    return &stored;
}

// The memory is needed only during the call, because AddEntry copies the content.
const CArchiveEntry* CDataArchive::AddEntryFromMemory(const void* data, size_t size, const std::string& name,
                                                      uint32_t flags) {
    membuf buffer(data, size);
    std::istream in(&buffer);
    return AddEntry(in, name, flags);
}

// Packs the solid entries together in directory order and drops bytes that no record claims. It
// changes the records' offsets as it goes, so the result has to become m_solid or they no longer
// match.
void CDataArchive::RebuildSolidBlock(std::string& out) {
    std::string rebuilt;
    if (m_directory) {
        for (auto& [key, e] : m_directory->Entries()) {
            if (!(e.m_flags & kEntrySolid)) {
                continue;
            }
            const uint64_t from = e.m_offset;
            const uint32_t offset = static_cast<uint32_t>(rebuilt.size());
            if (from + e.m_size <= m_solid.size()) {
                rebuilt.append(m_solid, static_cast<size_t>(from), e.m_size);
            }
            e.m_offset = offset;
        }
    }
    // Built aside and moved in last, because `out` may be m_solid itself, which the loop reads.
    out = std::move(rebuilt);
}

// The order matters: the solid block is added first as it moves m_dirStart and changes a record,
// then come the directory, the trailer and the commit. When m_modified is false it returns true
// without touching the file.
bool CDataArchive::WriteDirectory() {
    if (!m_modified) {
        return true;
    }
    m_error = true;
    if (!m_directory) {
        return false;
    }
    if (!m_solid.empty()) {
        const std::string solid = m_solid;
        // Each call with a non-empty block stores it anew at the end of the data area. The bytes
        // of the earlier block stay in the file, but no record refers to them.
        if (!AddEntryFromMemory(solid.data(), solid.size(), SolidBlockName(), kAddDefault)) {
            m_error = true;
            return false;
        }
        // Adding the block cleared m_error, and the directory is still to be written.
        m_error = true;
    }
    if (!BeginUpdate()) {
        return false;
    }
    std::ostringstream dir(std::ios::binary);
    if (!m_directory->Write(dir)) {
        return false;
    }
    const std::string dirBytes = dir.str();
    m_file.clear();
    m_file.seekp(m_dirStart);
    m_file.write(dirBytes.data(), static_cast<std::streamsize>(dirBytes.size()));
    const int64_t afterDirectory = static_cast<int64_t>(m_dirStart) + static_cast<int64_t>(dirBytes.size());
    m_file.seekp(0, std::ios::end);
    const int64_t fileEnd = static_cast<int64_t>(m_file.tellp());
    // The file never shrinks and the trailer always ends it.
    const int64_t trailerPos = std::max(afterDirectory, fileEnd - 16);
    if (!m_file || trailerPos + 16 > kMaxFileSize) {
        m_file.clear();
        return false;
    }
    std::vector<unsigned char> trailer(kTrailerMagic, kTrailerMagic + 4);
    PutU32(trailer, static_cast<uint32_t>(m_dirStart - m_dataStart));
    // Negative distance from the end of the file back to the directory, -216 in the first case
    // above. Open adds it to the file length.
    PutU32(trailer, static_cast<uint32_t>(static_cast<int32_t>(m_dirStart - (trailerPos + 16))));
    PutU32(trailer, kWrittenFlags);
    m_file.seekp(trailerPos);
    m_file.write(reinterpret_cast<const char*>(trailer.data()), 16);
    // Buffered bytes may not have reached the file yet; flushing brings out a write error while it
    // can still be reported.
    m_file.flush();
    if (!m_file) {
        m_file.clear();
        return false;
    }
    // Here the file is the caller's to commit, so there is no copy to rename.
    if (m_inPlace) {
        m_modified = false;
        m_error = false;
        return true;
    }
    m_file.close();
    // Closing can fail as well. The copy is then reopened and m_modified stays true, so the call
    // can be repeated.
    if (m_file.fail()) {
        m_file.clear();
        m_file.open(m_update->GetTempPath(), std::ios::binary | std::ios::in | std::ios::out);
        return false;
    }
    // Flushed to disk, then renamed over the archive. A failed commit drops the copy: the archive keeps
    // its old contents.
    const bool committed = m_update->Commit();
    // The next addition has to start from a fresh copy of what is now on disk.
    m_update.reset();
    if (!committed) {
        // The entries added since lived only in the dropped copy: this object reads the archive as it
        // still is on disk.
        const std::string path = m_path;
        Open(path, m_mode);
        // A successful Open clears m_error, but the caller still has to learn that the commit
        // failed.
        m_error = true;
        return false;
    }
    m_file.open(m_path, std::ios::binary | std::ios::in | std::ios::out);
    m_modified = false;
    // A false result from here means that the reopen failed; the new archive is already in place.
    m_error = !m_file;
    return !m_error;
}

// ---------------------------------------------------------------------------------------------
// Combined names

bool SplitArchivePath(const std::string& combined, std::string& archive, std::string& entry, bool acceptHash) {
    // Splits at the first bar, so "data|mesh|a" gives archive "data" and entry "mesh|a". A '#'
    // counts only if there is no bar at all. An empty archive name is refused, an empty entry name
    // is not, and the outputs are untouched on failure.
    size_t bar = combined.find('|');
    if (bar == std::string::npos && acceptHash) {
        bar = combined.find('#');
    }
    if (bar == std::string::npos || bar == 0) {
        return false;
    }
    archive = combined.substr(0, bar);
    entry = combined.substr(bar + 1);
    return true;
}

// Applies the same rule as SplitArchivePath but never accepts '#'.
bool IsArchivePath(const std::string& combined) {
    const size_t bar = combined.find('|');
    return bar != std::string::npos && bar != 0;
}

// Opens the archive just for this read and closes it again, so repeated loads lean on the decode
// caches. If the open fails there is no directory, and the lookup returns null. The caller frees
// the result with delete[].
unsigned char* LoadArchiveEntry(const std::string& combined, bool verify, size_t* sizeOut, size_t limit) {
    std::string archivePath;
    std::string entry;
    if (!SplitArchivePath(combined, archivePath, entry)) {
        return nullptr;
    }
    CDataArchive archive(archivePath, 0);
    return archive.ReadEntry(entry, verify, sizeOut, limit);
}

std::string LoadArchiveEntryString(const std::string& combined, bool verify, size_t limit) {
    std::vector<unsigned char> bytes;
    return LoadArchiveEntryBytes(combined, bytes, verify, limit) ? BytesToString(bytes) : std::string();
}

bool LoadArchiveEntryBytes(const std::string& combined, std::vector<unsigned char>& out, bool verify, size_t limit) {
    out.clear();
    std::string archivePath;
    std::string entry;
    if (!SplitArchivePath(combined, archivePath, entry)) {
        return false;
    }
    CDataArchive archive(archivePath, 0);
    return archive.ReadEntryBytes(entry, verify, out, limit);
}

// An empty entry gives an empty vector and a failure gives nullopt, a difference the string form
// cannot show.
std::optional<std::vector<unsigned char>> LoadArchiveEntryBytes(const std::string& combined, bool verify,
                                                                size_t limit) {
    std::vector<unsigned char> out;
    if (!LoadArchiveEntryBytes(combined, out, verify, limit)) {
        return std::nullopt;
    }
    return out;
}

// Builds a complete archive in the writer's temporary file and commits it over `path` only if all
// went well, so a failure leaves the old file in place. `error` may be null; otherwise it receives
// 0 or an errno value, with EIO when no cause is known.
bool SaveArchiveAtomically(const std::string& path, const std::vector<CArchiveMember>& members, int* error) {
    if (error) *error = 0;
    CAtomicOutputFile file;
    if (!file.Open(path)) {
        if (error) *error = file.GetError() != 0 ? file.GetError() : EIO;
        return false;
    }
    file.ReleaseStream();
    // The archive writes the file through a stream of its own: the call that fails it leaves its answer
    // in errno.
    errno = 0;
    bool ok;
    {
        // The inner scope destroys the archive, and with it its stream, before the file is
        // committed or aborted. The fresh file has no trailer, so Open starts a new archive in it.
        CDataArchive archive(file.GetTempPath(), 1);
        // Must come before the first addition: the file is already a temporary one, and
        // BeginUpdate would otherwise make a second copy beside it.
        archive.WriteInPlace();
        ok = !archive.HasError();
        for (const CArchiveMember& m : members) {
            if (!ok) {
                break;
            }
            const bool added = archive.AddEntryFromMemory(m.data, m.size, m.name, kAddDefault) != nullptr;
            // A member that is not required may fail and is left out, while the rest are still
            // added. A required one stops the loop.
            ok = added || !m.required;
        }
        // Called explicitly because the destructor would write the directory without reporting a
        // failure.
        ok = ok && archive.WriteDirectory();
    }
    if (!ok) {
        if (error) *error = errno != 0 ? errno : EIO;
        file.Abort();
        return false;
    }
    if (file.Commit()) return true;
    if (error) *error = file.GetError() != 0 ? file.GetError() : EIO;
    return false;
}
