/*
 * Builds archives in temporary folders, reads them back and compares bytes, sizes, flags and check
 * values, from hand-made old formats to processes killed in the middle of a save. The usual path
 * is to open a CDataArchive with mode 1 in an inner scope, add entries and let the end of the
 * scope write the directory, then open the path again with mode 0 and read. Tests that need a
 * signal or a resource limit fork, so that it hits the child alone, and the parent then inspects
 * the folder. SetUnnamedTemporaryFiles acts on the whole process, so tests that switch it set it
 * back to true at their end.
 */
#include "foundation/data_archive.h"

#include "foundation/archive_checksum.h"
#include "foundation/block_sort_codec.h"
#include "foundation/archive_fixture.h"
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace archive_test;
namespace fs = std::filesystem;

namespace {

// The found flag tells an entry that reads as empty from one that could not be read, since both
// leave bytes empty.
struct CRead {
    bool found = false;
    Bytes bytes;
    bool terminated = false;
};

CRead Read(CDataArchive& archive, const std::string& name, bool verify = false) {
    CRead r;
    // Starts from a length that no entry here has, so a read that forgets to set it cannot pass
    // for an empty entry.
    size_t size = 12345;
    std::unique_ptr<unsigned char[]> buffer(archive.ReadEntry(name, verify, &size));
    if (buffer) {
        r.found = true;
        r.bytes.assign(buffer.get(), buffer.get() + size);
        // ReadEntry must allocate one byte more than the size it reports and set it to zero; this
        // looks at that extra byte.
        r.terminated = buffer[size] == 0;
    }
    return r;
}

// literal 'a', short match of 3 at distance 1, end code: "aaaa"
const Bytes kLzAaaa = {0x51, 0x00, 'a', 0xFF, 0x01, 0x00, 0x00};

// The flags are the last four bytes of the file, low byte first: 07 03 00 00 gives 0x307. The top
// byte is widened to unsigned before its shift, because a shift by 24 in int could reach the sign
// bit.
uint32_t TrailerFlags(const std::string& path) {
    const Bytes b = ReadFileBytes(path);
    return b[b.size() - 4] | b[b.size() - 3] << 8 | b[b.size() - 2] << 16 | static_cast<uint32_t>(b[b.size() - 1]) << 24;
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

TEST(DataArchive, HandBuiltOlderDirectoriesDecode) {
    CTempDir dir;
    const Bytes hello = ToBytes("hello");
    const uint32_t helloCrc = ArchiveCheckValue(hello.data(), hello.size());
    const uint32_t aaaaCrc = ArchiveCheckValue("aaaa", 4);
    // Something before the archive: the data start need not be the file's start.
    const Bytes prefix = ToBytes("not part of the archive");

    // Lays out prefix, data area, directory and a 16-byte trailer. The data area is 5 + 7 = 12
    // bytes. The directory is found from the end of the file, by the negative distance -(directory
    // size + 16), so the prefix does not shift it. Taking 12 more bytes off gives the data start,
    // here 23, the length of the prefix.
    auto assemble = [&](const Bytes& directory, uint32_t flags) {
        CBytes file;
        file.Raw(prefix).Raw(hello).Raw(kLzAaaa);
        const auto dataSize = static_cast<uint32_t>(hello.size() + kLzAaaa.size());
        file.Raw(directory);
        file.Str("sRBV").U32(dataSize).U32(static_cast<uint32_t>(-static_cast<int32_t>(directory.size() + 16))).U32(flags);
        return file.Get();
    };
    // "ix50" directories: version 7 has check values; version 5 keeps only flag bits 0-2 (the 0x10
    // below would otherwise make the LZ entry a zlib one).
    auto ix50 = [&](int version) {
        CBytes records;
        // Entry offsets count from the start of the data area, not of the file: "hello" sits at 0
        // with 5 bytes, so the LZ entry follows at 5 with 7 packed bytes that decode to 4.
        auto record = [&](const std::string& name, uint32_t offset, uint32_t packed, uint32_t size, uint32_t crc,
                          uint32_t flags) {
            records.U16(static_cast<unsigned>(name.size())).Str(name).U32(offset).U32(packed).U32(size);
            if (version >= 7) {
                records.U32(crc);
            }
            records.I64(1700000000).U32(flags);
        };
        // Only the low three bits count in version 5: 0x20 & 7 is 0, a stored entry, and 0x11 & 7
        // is 1, an LZ entry. That is why all versions can expect the same flags below.
        record("hello.txt", 0, 5, 5, helloCrc, version == 5 ? 0x20 : 0);
        record("aaaa.txt", 5, 7, 4, aaaaCrc, version == 5 ? 0x11 : 1);
        Bytes packed;
        BlockSortCompress(records.Get().data(), records.Size(), packed);
        // The header holds the unpacked size of the records and their number; the packed records
        // run from there to the trailer.
        return CBytes().Str("ix50").U32(static_cast<uint32_t>(records.Size())).U32(2).Raw(packed).Get();
    };
    // Fixed-width records of a name and six 4-byte fields, with no magic in front, just the count:
    // a name of 24 gives 48 bytes, one of 40 gives 64. The 99 must not come out as the entry's
    // time, which the checks below expect to be no earlier than the moment of opening.
    auto old = [&](size_t nameWidth, bool compressed) {
        CBytes records;
        records.Name("hello.txt", nameWidth).U32(0).U32(5).U32(5).U32(helloCrc).U32(99).U32(0);
        records.Name("aaaa.txt", nameWidth).U32(5).U32(7).U32(4).U32(aaaaCrc).U32(99).U32(1);
        if (!compressed) {
            return CBytes().U32(2).Raw(records.Get()).Get();
        }
        // No unpacked size is stored in this form, but it follows from the count: 2 records of 64
        // bytes make 128.
        Bytes packed;
        BlockSortCompress(records.Get().data(), records.Size(), packed);
        return CBytes().U32(2).Raw(packed).Get();
    };

    struct Case {
        const char* what;
        Bytes file;
        // False for versions 5 and 6, whose records have no check value; their entries must then
        // report 0, and a verified read must still succeed.
        bool checkValues;
        bool timeFromFile;
    };
    // The low byte of the trailer flags is the version: 0x307 is version 7, 0x203 version 3 and
    // 0x004 version 4. It has to agree with the directory built beside it, or the records would be
    // read with the wrong layout.
    const Case cases[] = {
        {"version 7", assemble(ix50(7), 0x307), true, true},
        {"version 6", assemble(ix50(6), 0x306), false, true},
        {"version 5", assemble(ix50(5), 0x305), false, true},
        {"version 4, plain 48-byte records", assemble(old(24, false), 0x004), true, false},
        {"version 3, plain 64-byte records", assemble(old(40, false), 0x203), true, false},
        {"version 2, compressed 64-byte records", assemble(old(40, true), 0x302), true, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "old.dat";
        WriteFileBytes(path, c.file);
        // Taken before the archive is opened, so it is a lower bound for a time that the reader
        // fills in itself.
        const auto before = static_cast<int64_t>(std::time(nullptr));
        CDataArchive archive(path, 0);
        ASSERT_TRUE(archive.IsOpen()) << c.what;
        EXPECT_EQ(archive.GetDataStart(), static_cast<int64_t>(prefix.size())) << c.what;
        EXPECT_EQ(archive.GetDirectory()->Count(), 2u) << c.what;

        const CRead h = Read(archive, "hello.txt", true);
        const CRead a = Read(archive, "aaaa.txt", true);
        EXPECT_EQ(h.bytes, hello) << c.what;
        EXPECT_EQ(a.bytes, ToBytes("aaaa")) << c.what;
        EXPECT_TRUE(h.terminated && a.terminated) << c.what;

        const CArchiveEntry* e = archive.FindEntry("aaaa.txt");
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->m_crc, c.checkValues ? aaaaCrc : 0u) << c.what;
        EXPECT_EQ(e->m_flags, 1u) << c.what;
        if (c.timeFromFile) {
            EXPECT_EQ(e->m_time, 1700000000) << c.what;
        } else {
            EXPECT_GE(e->m_time, before) << c.what;
        }
    }
}

TEST(DataArchive, RewritingAnOlderArchiveStoresVersion7) {
    CTempDir dir;
    const std::string path = dir / "v6.dat";
    {
        CBytes records;
        // A version 6 record, so the time follows the size directly: name length 5, offset 0, 7
        // packed bytes, 4 unpacked, time 5, flags 1 for LZ. With a check value in between, each
        // later field would be read 4 bytes off.
        records.U16(5).Str("a.txt").U32(0).U32(7).U32(4).I64(5).U32(1);
        Bytes packed;
        BlockSortCompress(records.Get().data(), records.Size(), packed);
        const Bytes directory = CBytes().Str("ix50").U32(static_cast<uint32_t>(records.Size())).U32(1).Raw(packed).Get();
        WriteFileBytes(path, CBytes()
                                 .Raw(kLzAaaa)
                                 .Raw(directory)
                                 .Str("sRBV")
                                 .U32(7)
                                 .U32(static_cast<uint32_t>(-static_cast<int32_t>(directory.size() + 16)))
                                 .U32(0x306)
                                 .Get());
    }
    {
        // A single added entry is enough to have the whole directory written again in the new form
        // when the scope ends.
        CDataArchive archive(path, 1);
        ASSERT_NE(archive.AddEntryFromMemory("new", 3, "b.txt"), nullptr);
    }
    EXPECT_EQ(TrailerFlags(path), 0x307u);
    CDataArchive archive(path, 0);
    ASSERT_TRUE(archive.IsOpen());
    // The old entry is carried over with a check value of 0 instead of one computed from its data,
    // while the new entry gets a real one.
    EXPECT_EQ(archive.FindEntry("a.txt")->m_crc, 0u);
    EXPECT_EQ(archive.FindEntry("b.txt")->m_crc, ArchiveCheckValue("new", 3));
    // The old entry has no check value to verify against, and still reads with verification.
    EXPECT_EQ(Read(archive, "a.txt", true).bytes, ToBytes("aaaa"));
    EXPECT_EQ(Read(archive, "b.txt", true).bytes, ToBytes("new"));
}

TEST(DataArchive, EveryKindOfEntryRoundTrips) {
    CTempDir dir;
    const std::string path = dir / "all.dat";
    WriteSampleArchive(path);
    EXPECT_EQ(TrailerFlags(path), 0x307u);

    CDataArchive archive(path, 0);
    ASSERT_TRUE(archive.IsOpen());
    EXPECT_FALSE(archive.HasError());
    // Flags as the directory stores them, which differ from the kAdd bits passed in. A sample
    // entry without a line here makes at() throw, so a new kind of sample also needs its flags in
    // this map.
    const std::map<std::string, uint32_t> storedFlags = {
        {"stored.bin", 0}, {"lz.txt", 1}, {"project.ini", 5}, {"zlib.txt", 0x11},
        {"solid-a", 8},    {"solid-b", 8}, {"empty", 5},      {"sub\\icon.svg", 5},
    };
    for (const CSampleEntry& e : SampleEntries()) {
        // Both ways are read because a fault in the check value shows only with verification, and
        // a fault in the plain path might hide behind it.
        for (bool verify : {false, true}) {
            const CRead r = Read(archive, e.name, verify);
            ASSERT_TRUE(r.found) << e.name;
            EXPECT_TRUE(r.bytes == e.content) << e.name;
            EXPECT_TRUE(r.terminated) << e.name;
        }
        const CArchiveEntry* record = archive.FindEntry(e.name);
        EXPECT_EQ(record->m_flags, storedFlags.at(e.name)) << e.name;
        EXPECT_EQ(record->m_size, e.content.size()) << e.name;
        EXPECT_EQ(record->m_crc, ArchiveCheckValue(e.content.data(), e.content.size())) << e.name;
    }
    // The solid block is stored block-sorted under its own name, and an empty entry reads as one zero.
    const CArchiveEntry* solid = archive.FindEntry(SolidBlockName());
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->m_flags, 5u);
    // The block holds both solid entries end to end, 700 + 300 bytes, before compression.
    EXPECT_EQ(solid->m_size, 1000u);
    // Starts at 99 so that the 0 checked below proves the call set it. An empty entry returns a
    // buffer, not null, which is how callers tell it from a missing one.
    size_t size = 99;
    std::unique_ptr<unsigned char[]> empty(archive.ReadEntry("empty", true, &size));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(archive.ReadEntryString("project.ini").size(), 30000u);
    EXPECT_EQ(archive.ReadEntry("missing", false), nullptr);
    // The error state was false after opening; the lookup of a name that is not there must turn it
    // on.
    EXPECT_TRUE(archive.HasError());
}

TEST(DataArchive, AppendsBehindBytesThatAreNoArchive) {
    CTempDir dir;
    // An ordinary file, and a file whose trailer has flag bit 3 set (no archive either).
    Bytes flagged = CBytes().Str("payload").Str("sRBV").U32(0).U32(static_cast<uint32_t>(-16)).U32(0x8).Get();
    for (const Bytes& original : {ToBytes("just some text, no archive here"), flagged}) {
        const std::string path = dir / "host.bin";
        WriteFileBytes(path, original);
        {
            // The same file is refused with mode 0 but accepted with mode 1, which starts a new
            // archive behind its bytes.
            CDataArchive readOnly(path, 0);
            EXPECT_FALSE(readOnly.IsOpen());
            EXPECT_EQ(readOnly.ReadEntry("x", false), nullptr);
        }
        {
            CDataArchive archive(path, 1);
            ASSERT_TRUE(archive.IsOpen());
            ASSERT_NE(archive.AddEntryFromMemory("entry!", 6, "x"), nullptr);
        }
        const Bytes after = ReadFileBytes(path);
        // Must come before the comparison below, which walks the whole original and would run past
        // the end of a shorter file.
        ASSERT_GT(after.size(), original.size());
        EXPECT_TRUE(std::equal(original.begin(), original.end(), after.begin()));
        CDataArchive archive(path, 0);
        ASSERT_TRUE(archive.IsOpen());
        // The new data area begins right where the foreign bytes end, so offsets inside the
        // archive do not depend on them.
        EXPECT_EQ(archive.GetDataStart(), static_cast<int64_t>(original.size()));
        EXPECT_EQ(Read(archive, "x", true).bytes, ToBytes("entry!"));
    }
}

TEST(DataArchive, ReplacingEntriesAppendsAndNeverShrinks) {
    CTempDir dir;
    const std::string path = dir / "replace.dat";
    const Bytes first = PseudoRandom(5000, 7);
    const Bytes second = ToBytes("short");
    {
        CDataArchive archive(path, 1);
        // Stored without compression, so its 5000 bytes can be searched for in the raw file later
        // on.
        archive.AddEntryFromMemory(first.data(), first.size(), "data.bin", 0);
        archive.AddEntryFromMemory("one", 3, "s1", kAddSolid);
        archive.AddEntryFromMemory("two", 3, "s2", kAddSolid);
        archive.AddEntryFromMemory("three", 5, "s3", kAddSolid);
    }
    const auto sizeBefore = fs::file_size(path);
    uint32_t oldOffset = 0;
    {
        CDataArchive archive(path, 1);
        // The offset is copied before the replacement, since the record under this name describes
        // the new data afterwards.
        oldOffset = archive.FindEntry("data.bin")->m_offset;
        archive.AddEntryFromMemory(second.data(), second.size(), "data.bin", 0);
        archive.AddEntryFromMemory("TWO!", 4, "s2", kAddSolid);  // rebuilds the solid block
    }
    EXPECT_GE(fs::file_size(path), sizeBefore);
    EXPECT_TRUE(Contains(ReadFileBytes(path), first));  // the stale bytes stay in place

    CDataArchive archive(path, 0);
    // New data goes behind the old data, never over it, even though the 5 new bytes would fit into
    // the 5000 old ones.
    EXPECT_GT(archive.FindEntry("data.bin")->m_offset, oldOffset);
    EXPECT_EQ(Read(archive, "data.bin", true).bytes, second);
    EXPECT_EQ(Read(archive, "s1").bytes, ToBytes("one"));
    EXPECT_EQ(Read(archive, "s2").bytes, ToBytes("TWO!"));
    EXPECT_EQ(Read(archive, "s3").bytes, ToBytes("three"));
    // "one", "TWO!" and "three" are 3 + 4 + 5 = 12 bytes; with the replaced "two" still inside,
    // the block would have 15.
    EXPECT_EQ(archive.FindEntry(SolidBlockName())->m_size, 12u);  // no stale bytes in the solid block
}

TEST(DataArchive, NamesAndCombinedNames) {
    CTempDir dir;
    const std::string path = dir / "names.dat";
    {
        CDataArchive archive(path, 1);
        archive.AddEntryFromMemory("upper", 5, "Project.ini");
        archive.AddEntryFromMemory("lower", 5, "project.ini");
        archive.AddEntryFromMemory("bar", 3, "b|c");
    }
    struct Case {
        std::string combined;
        bool found;
        std::string content;
    };
    // Names are case-sensitive, and only the first bar separates, so an entry name may itself
    // contain bars. An empty entry name finds nothing, and an empty archive path is refused.
    const Case cases[] = {
        {path + "|Project.ini", true, "upper"},
        {path + "|project.ini", true, "lower"},
        {path + "|PROJECT.INI", false, ""},
        {path + "|b|c", true, "bar"},  // split at the first bar
        {path + "|", false, ""},
        {"|" + path, false, ""},
        {path, false, ""},
        {dir / "missing.dat|project.ini", false, ""},
        {path + "#project.ini", false, ""},  // only image readers accept the number sign
    };
    for (const Case& c : cases) {
        size_t size = 0;
        // Each case runs through all three loaders, which must agree. They report a failure
        // differently: a null buffer, an empty string, or false with an empty vector.
        std::unique_ptr<unsigned char[]> buffer(LoadArchiveEntry(c.combined, true, &size));
        EXPECT_EQ(buffer != nullptr, c.found) << c.combined;
        EXPECT_EQ(LoadArchiveEntryString(c.combined), c.content) << c.combined;
        std::vector<unsigned char> bytes;
        EXPECT_EQ(LoadArchiveEntryBytes(c.combined, bytes), c.found) << c.combined;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content) << c.combined;
    }

    struct Split {
        std::string combined;
        bool acceptHash;
        bool ok;
        std::string archive;
        std::string entry;
    };
    // Splitting looks at the text alone, so none of these files need exist. An empty entry part is
    // still a valid split, an empty archive part is not, and the number sign counts only when
    // asked for and when there is no bar.
    const Split splits[] = {
        {"a.dat|b|c", false, true, "a.dat", "b|c"},
        {"a.dat|", false, true, "a.dat", ""},
        {"|x", false, false, "", ""},
        {"a.dat", false, false, "", ""},
        {"a.dat#x.png", false, false, "", ""},
        {"a.dat#x.png", true, true, "a.dat", "x.png"},
        {"#x.png", true, false, "", ""},
        {"a#b.dat|x.png", true, true, "a#b.dat", "x.png"},  // a bar wins over the sign
    };
    for (const Split& s : splits) {
        std::string archive;
        std::string entry;
        EXPECT_EQ(SplitArchivePath(s.combined, archive, entry, s.acceptHash), s.ok) << s.combined;
        // After a refused split the two output strings are not checked, so callers should not use
        // them either.
        if (s.ok) {
            EXPECT_EQ(archive, s.archive) << s.combined;
            EXPECT_EQ(entry, s.entry) << s.combined;
        }
    }
}

TEST(DataArchive, VerificationFailsDamagedEntries) {
    CTempDir dir;
    const std::string path = dir / "verify.dat";
    const Bytes content = ToBytes("a stored entry whose bytes get damaged");
    {
        CDataArchive archive(path, 1);
        // Flags 0 store the content as it is, which lets the search below find it in the file.
        archive.AddEntryFromMemory(content.data(), content.size(), "stored", 0);
    }
    Bytes file = ReadFileBytes(path);
    auto at = std::search(file.begin(), file.end(), content.begin(), content.end());
    ASSERT_NE(at, file.end());
    // Turns the "t" of "stored" (0x74) into "T" (0x54). Length and directory stay as they were, so
    // nothing but the check value can reveal the change.
    at[3] ^= 0x20;
    WriteFileBytes(path, file);

    CDataArchive archive(path, 0);
    EXPECT_FALSE(Read(archive, "stored", true).found);
    EXPECT_TRUE(archive.HasError());
    // No verify argument is passed, and the result is still empty: the string reader verifies by
    // default.
    EXPECT_TRUE(archive.ReadEntryString("stored").empty());
    const CRead unverified = Read(archive, "stored", false);  // callers that do not ask still get the bytes
    ASSERT_TRUE(unverified.found);
    EXPECT_EQ(unverified.bytes.size(), content.size());
}

TEST(DataArchive, AnUnfinishedUpdateLeavesTheOldArchiveReadable) {
    CTempDir dir;
    const std::string path = dir / "update.dat";
    {
        CDataArchive archive(path, 1);
        archive.AddEntryFromMemory("old", 3, "old.txt");
    }
    const Bytes before = ReadFileBytes(path);
    {
        CDataArchive archive(path, 1);
        ASSERT_NE(archive.AddEntryFromMemory("new", 3, "new.txt"), nullptr);
        ASSERT_NE(archive.AddEntryFromMemory("old, replaced", 13, "old.txt"), nullptr);
        // Until the directory is written, the file on disk is the old archive, whole.
        EXPECT_EQ(ReadFileBytes(path), before);
        // Opened while the other archive is still being updated, so it has to see the old
        // directory and the old data together.
        CDataArchive reader(path, 0);
        EXPECT_EQ(Read(reader, "old.txt", true).bytes, ToBytes("old"));
        EXPECT_FALSE(reader.FindEntry("new.txt"));
        // The updating archive reads its own new entries.
        EXPECT_EQ(Read(archive, "new.txt", true).bytes, ToBytes("new"));
        // Called explicitly here instead of leaving it to the end of the scope, so that the result
        // and the cleared modified state can be checked.
        ASSERT_TRUE(archive.WriteDirectory());
        EXPECT_FALSE(archive.IsModified());
    }
    CDataArchive reader(path, 0);
    EXPECT_EQ(Read(reader, "old.txt", true).bytes, ToBytes("old, replaced"));
    EXPECT_EQ(Read(reader, "new.txt", true).bytes, ToBytes("new"));
    // No working copy is left beside the archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(DataArchive, DamagedDirectoryRefusesReadsAndUpdates) {
    CTempDir dir;
    const std::string path = dir / "damaged.dat";
    WriteSampleArchive(path);
    Bytes file = ReadFileBytes(path);
    // The directory's magic sits right after the data area.
    const Bytes magic = ToBytes("ix50");
    // Takes the last match, because the same four bytes could also turn up earlier, inside the
    // data of an entry.
    auto at = std::find_end(file.begin(), file.end(), magic.begin(), magic.end());
    ASSERT_NE(at, file.end());
    at[0] = 'X';
    WriteFileBytes(path, file);

    // Mode 1 must not treat this file like the foreign files above and append to it: its trailer
    // is intact, so it is an archive with a damaged directory, and a new directory would lose the
    // old entries.
    for (int mode : {0, 1}) {
        CDataArchive archive(path, mode);
        EXPECT_FALSE(archive.IsOpen()) << mode;
        EXPECT_EQ(archive.ReadEntry("project.ini", false), nullptr) << mode;
        EXPECT_EQ(archive.AddEntryFromMemory("x", 1, "x"), nullptr) << mode;
    }
    EXPECT_EQ(ReadFileBytes(path), file);  // nothing was dropped or rewritten
}

TEST(DataArchive, FilesOfTwoGigabytesAreRefused) {
    CTempDir dir;
    const std::string path = dir / "huge.dat";
    WriteSampleArchive(path);
    const Bytes archiveBytes = ReadFileBytes(path);
    // A sparse file of 2 GiB that ends with a valid archive.
    const off_t size = off_t(1) << 31;
    // Extends the file with a hole up to the length at which appending the archive brings it to
    // exactly 2 GiB. The hole takes up no disk space on file systems that support sparse files.
    ASSERT_EQ(truncate(path.c_str(), size - static_cast<off_t>(archiveBytes.size())), 0);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(archiveBytes.data()), static_cast<std::streamsize>(archiveBytes.size()));
    }
    for (int mode : {0, 1}) {
        CDataArchive archive(path, mode);
        EXPECT_FALSE(archive.IsOpen()) << mode;
        EXPECT_EQ(archive.AddEntryFromMemory("x", 1, "x"), nullptr) << mode;
    }
    EXPECT_EQ(static_cast<off_t>(fs::file_size(path)), size);
}

TEST(DataArchive, MembufSeeksLikeAFile) {
    const char data[] = "0123456789";
    // The length 10 leaves out the terminating zero of the literal. Position 10, the end, is a
    // valid place to seek to, while 11 is refused.
    membuf buffer(data, 10);
    std::istream in(&buffer);
    in.seekg(0, std::ios::end);
    EXPECT_EQ(in.tellg(), 10);
    in.seekg(3);
    EXPECT_EQ(in.get(), '3');
    // Reading "3" moved the position to 4, so two further is 6.
    in.seekg(2, std::ios::cur);
    EXPECT_EQ(in.get(), '6');
    in.seekg(11);
    EXPECT_TRUE(in.fail());
}

// An entry is never decoded beyond what its reader can use: the size the directory declares is checked
// first, and what the stream really holds can never exceed the declared size.
TEST(DataArchive, EntriesAreReadOnlyUpToTheReadersLimit) {
    CTempDir dir;
    const std::string path = dir.Path() + "/bomb.dat";
    // 8 MiB of zeros, which zlib packs into a small fraction of that, so the stored size says
    // little about the memory a read needs.
    const std::string zeros(std::size_t(8) << 20, '\0');
    {
        CDataArchive archive(path, 1);
        ASSERT_NE(archive.AddEntryFromMemory(zeros.data(), zeros.size(), "big", kAddCompress | kAddZlib), nullptr);
        // The size is altered after the entry has been added and before the scope ends, because
        // that is when the directory goes to disk with the false number in it.
        ASSERT_NE(archive.AddEntryFromMemory("small", 5, "small", kAddCompress | kAddZlib), nullptr);
        // A directory that promises far more than the stream gives (1.5 GB).
        const_cast<CArchiveDirectory*>(archive.GetDirectory())->Find("small")->m_size = 1500000000u;
    }
    CDataArchive archive(path, 0);
    ASSERT_TRUE(archive.IsOpen());
    std::vector<unsigned char> out;
    // The limit of 1 MiB is below the declared 8 MiB, so the read fails and leaves the output
    // empty. A limit equal to the size, as in the next read, is enough.
    EXPECT_FALSE(archive.ReadEntryBytes("big", false, out, std::size_t(1) << 20));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(archive.ReadEntryBytes("big", false, out, std::size_t(8) << 20));
    EXPECT_EQ(out.size(), zeros.size());
    // Refused before decoding under a limit; without one the stream ends long before its promise.
    size_t size = 0;
    // The declared 1500000000 is above the limit of 33554432, so this fails on the number alone.
    // The next call has no limit and fails because the stream holds 5 bytes.
    EXPECT_EQ(archive.ReadEntry("small", false, &size, std::size_t(32) << 20), nullptr);
    EXPECT_EQ(archive.ReadEntry("small", false, &size), nullptr);
    EXPECT_EQ(LoadArchiveEntryString(path + "|big", false, 1000), "");
}

TEST(DataArchive, OnlyRegularFilesAreOpened) {
    CTempDir dir;
    const std::string fifo = dir.Path() + "/project.lvp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(CDataArchive(fifo, 0).IsOpen());  // would wait for a writer in open()
    // A character device that never reports an end, so reading it as a whole file would not
    // finish.
    EXPECT_FALSE(CDataArchive("/dev/zero", 0).IsOpen());
}

// Reads by combined name keep what they decoded last, keyed by the stored bytes: a rewritten or
// damaged archive at the same path must never be served from what an earlier read decoded.
// A project save ended at any moment leaves the old project, readable, and nothing else beside it:
// killed outright while its data sits in an unnamed file, or ended by a signal its handler sees while
// the data sits in a named temporary.
TEST(DataArchive, AnAtomicSaveEndedAnywhereLeavesOnlyTheTarget) {
    Bytes data(1200000);
    unsigned seed = 7;
    for (auto& c : data) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods.
        // The noise hardly compresses, which keeps each save long enough for the signal to have a
        // good chance of landing inside one.
        c = static_cast<unsigned char>(seed >> 16);
    }
    const struct {
        bool unnamed;
        int signal;
    } cases[] = {{true, SIGKILL}, {false, SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unnamed ? "unnamed file, SIGKILL" : "named temporary, SIGTERM");
        // Set before the fork, so the child inherits the chosen way of writing.
        SetUnnamedTemporaryFiles(c.unnamed);
        CTempDir dir;
        const std::string path = dir / "scene.lvp";
        ASSERT_TRUE(SaveArchiveAtomically(path, {{"project.ini", data.data(), data.size()}}));
        const pid_t pid = fork();
        if (pid == 0) {
            // The child saves without end and has no exit of its own, so a normal end is ruled out
            // and the signal decides when it stops.
            for (;;) SaveArchiveAtomically(path, {{"project.ini", data.data(), data.size()}});
        }
        ::usleep(400000);
        ::kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A handler that tidied up and then called exit would fail here: after SIGTERM the process
        // must still end by that signal, so that its parent sees the true cause.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"scene.lvp"});
        Bytes read;
        EXPECT_TRUE(LoadArchiveEntryBytes(path + "|project.ini", read, true));
        // The child writes the same bytes as the first save, so this holds whether the target is
        // still the first file or one of the child's finished saves.
        EXPECT_EQ(read, data);
    }
    SetUnnamedTemporaryFiles(true);
}

TEST(DataArchive, RepeatedReadsSeeTheArchiveAsItIsNow) {
    CTempDir dir;
    const std::string path = dir / "models.dat";
    // The seed is a copy that the loop advances. Both results have 200000 bytes, so a stale answer
    // can be told from a fresh one by its content but not by its length.
    auto noise = [](unsigned seed) {
        Bytes b(200000);
        for (auto& c : b) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<unsigned char>(seed >> 16);
        }
        return b;
    };
    const Bytes first = noise(1), second = noise(2);
    ASSERT_TRUE(SaveArchiveAtomically(path, {{"mesh.ase", first.data(), first.size()}}));
    // The second round may be answered from what the first one decoded, and must give the same
    // bytes.
    for (int i = 0; i < 2; ++i) {
        Bytes read;
        ASSERT_TRUE(LoadArchiveEntryBytes(path + "|mesh.ase", read, true));
        EXPECT_EQ(read, first);
    }

    const Bytes more = ToBytes("an entry the first directory did not have");
    ASSERT_TRUE(SaveArchiveAtomically(
        path, {{"mesh.ase", second.data(), second.size()}, {"more.txt", more.data(), more.size()}}));
    Bytes read;
    ASSERT_TRUE(LoadArchiveEntryBytes(path + "|mesh.ase", read, true));
    EXPECT_EQ(read, second);
    EXPECT_EQ(LoadArchiveEntryString(path + "|more.txt"), "an entry the first directory did not have");

    // One stored byte of the mesh damaged in place: the directory is the same, the entry is not.
    Bytes file = ReadFileBytes(path);
    // The file is almost entirely mesh data, as the other entry is a short sentence, so a point
    // one third in lies within the mesh.
    file[file.size() / 3] ^= 0x5A;
    WriteFileBytes(path, file);
    EXPECT_FALSE(LoadArchiveEntryBytes(path + "|mesh.ase", read, true));
    // The vector still held the bytes of the earlier read; a failed read has to clear them instead
    // of leaving them to be taken for a result.
    EXPECT_TRUE(read.empty());
}

// A failed save says why: what the system answered to the call that failed, for the folder that cannot
// hold the file and for a write that cannot go on (the file-size limit stands for a full disk), in both
// ways of writing the temporary. The old file stays.
TEST(DataArchive, AFailedAtomicSaveGivesTheSystemsReason) {
    Bytes data(300000);
    unsigned seed = 7;
    for (auto& c : data) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<unsigned char>(seed >> 16);
    }
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "named temporary");
        SetUnnamedTemporaryFiles(unnamed);
        CTempDir dir;
        WriteFileBytes(dir / "plain", ToBytes("x"));
        // Starts at -1, which is neither success nor a system error number, so the checks below
        // prove that the call set it.
        int error = -1;
        // Below a plain file nobody writes, root neither.
        EXPECT_FALSE(SaveArchiveAtomically(dir / "plain/scene.lvp", {{"project.ini", data.data(), data.size()}},
                                           &error));
        EXPECT_EQ(error, ENOTDIR);
        // The folder itself is missing here, which the system reports as ENOENT, whereas a plain
        // file in the place of a folder gives ENOTDIR.
        EXPECT_FALSE(SaveArchiveAtomically(dir / "none/scene.lvp", {{"project.ini", data.data(), data.size()}},
                                           &error));
        EXPECT_EQ(error, ENOENT);

        const std::string path = dir / "scene.lvp";
        WriteFileBytes(path, ToBytes("old"));
        const pid_t pid = fork();
        if (pid == 0) {
            // The limit is set in the child because it applies to the whole process and would also
            // stop the parent's later writes. At 8192 bytes it is far below the 300000 bytes of
            // noise.
            struct rlimit limit {8192, 8192};
            setrlimit(RLIMIT_FSIZE, &limit);
            int childError = 0;
            const bool saved =
                SaveArchiveAtomically(path, {{"project.ini", data.data(), data.size()}}, &childError);
            // Leaves at once, without running the destructors and exit handlers inherited from the
            // parent. The status carries the result: a full disk, errno 28 on Linux, would come
            // out as 128.
            _exit(saved ? 254 : childError == EFBIG ? 0 : 100 + childError % 100);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Writing past the limit raises SIGXFSZ, whose default action ends the process. A normal
        // exit therefore shows that the save got the error back from the write instead of dying
        // from the signal.
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "254: saved; 100 + n: errno n instead of EFBIG";
        EXPECT_EQ(ReadFileBytes(path), ToBytes("old"));

        // Reset so that the 0 expected after a successful save must come from the call. This also
        // shows that the earlier failures do not hinder a later save to the same path.
        error = -1;
        EXPECT_TRUE(SaveArchiveAtomically(path, {{"project.ini", data.data(), data.size()}}, &error));
        EXPECT_EQ(error, 0);
    }
    SetUnnamedTemporaryFiles(true);
}

// An update is a save like every other: through a link it updates the archive the link names and
// keeps the link, the archive keeps its mode, a FIFO or folder in its place is no archive to update, and
// a process killed in the middle of an update leaves the old archive and nothing beside it.
TEST(DataArchive, AnUpdateIsSavedAsEveryFileIs) {
    CTempDir dir;
    fs::create_directories(dir / "real");
    const std::string real = dir / "real/models.dat";
    {
        CDataArchive archive(real, 1);
        ASSERT_NE(archive.AddEntryFromMemory("old", 3, "old.txt"), nullptr);
    }
    // Under the common umask of 022 a new file would get 0644, so a replacement that did not take
    // over the old mode would be noticed.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const std::string link = dir / "models.dat";
    // The target is relative, so it is resolved from the folder of the link and not from the
    // working directory.
    ASSERT_EQ(::symlink("real/models.dat", link.c_str()), 0);
    {
        CDataArchive archive(link, 1);
        ASSERT_NE(archive.AddEntryFromMemory("new", 3, "new.txt"), nullptr);
        ASSERT_TRUE(archive.WriteDirectory());
    }
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    {
        CDataArchive reader(real, 0);
        EXPECT_EQ(Read(reader, "old.txt", true).bytes, ToBytes("old"));
        EXPECT_EQ(Read(reader, "new.txt", true).bytes, ToBytes("new"));
    }
    // Both folders are searched, because a temporary could have been left beside the link as well
    // as beside the real archive.
    for (const std::string& sub : {dir.Path(), dir / "real"})
        for (const auto& entry : fs::directory_iterator(sub))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

    // Killed outright while the update is written: the old archive, whole, and nothing else.
    const Bytes before = ReadFileBytes(real);
    // The child sends one byte once its entry has been added, so the parent kills it with an
    // update under way rather than after a guessed delay.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(ready[0]);
        CDataArchive archive(link, 1);
        const std::string big(1 << 20, 'b');
        if (!archive.AddEntryFromMemory(big.data(), big.size(), "big.bin")) _exit(3);
        if (::write(ready[1], "w", 1) != 1) _exit(4);
        // Waits here for the kill, so the archive object is not destroyed and its directory is not
        // written.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char written = 0;
    // Returns 0 instead of 1 if the child exited early, as the pipe then has no writer left. That
    // works because the parent closed its own writing end first; otherwise this read would wait
    // for ever.
    EXPECT_EQ(::read(ready[0], &written, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    EXPECT_EQ(ReadFileBytes(real), before);
    // The 1 is models.dat; the entry of 1 MiB that the child had added must leave no file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);

    // A new archive appears only with its first directory, whole.
    const std::string fresh = dir / "fresh.dat";
    {
        CDataArchive archive(fresh, 1);
        ASSERT_NE(archive.AddEntryFromMemory("x", 1, "x.txt"), nullptr);
        // The entry has been accepted, yet the path stays empty until the scope ends and the
        // directory is written, so other readers cannot meet a half-made archive.
        EXPECT_FALSE(fs::exists(fresh));
    }
    CDataArchive reader(fresh, 0);
    EXPECT_EQ(Read(reader, "x.txt", true).bytes, ToBytes("x"));
}
