// Damaged archives from outside: flipped bits, cut files and wild numbers in a real archive must
// make reads fail cleanly (run under AddressSanitizer by scripts/test-asan), never crash, never
// hand out more or other bytes than the directory promises, and an update of whatever still opens
// must leave a readable archive.
#include "foundation/data_archive.h"

#include "foundation/archive_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>

using namespace archive_test;

namespace {

enum class EMutation { kFlipBits, kFlipNearEnd, kCut, kWildWord, kCutAndFlip };

Bytes Mutate(const Bytes& original, EMutation kind, std::mt19937& rng) {
    Bytes b = original;
    auto flip = [&](size_t from) {
        const size_t at = from + rng() % (b.size() - from);
        b[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
    };
    switch (kind) {
    case EMutation::kFlipBits:
        for (unsigned i = 0, n = 1 + rng() % 8; i < n; ++i) {
            flip(0);
        }
        break;
    case EMutation::kFlipNearEnd:  // the directory and the trailer: counts, sizes and offsets
        for (unsigned i = 0, n = 1 + rng() % 3; i < n; ++i) {
            flip(b.size() > 200 ? b.size() - 200 : 0);
        }
        break;
    case EMutation::kCut:
        b.resize(rng() % b.size());
        break;
    case EMutation::kWildWord: {
        static constexpr uint32_t kWild[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0, 0x10000};
        const uint32_t v = kWild[rng() % std::size(kWild)];
        const size_t at = b.size() - 4 - rng() % std::min<size_t>(b.size() - 4, 300);
        std::memcpy(&b[at], &v, 4);
        break;
    }
    case EMutation::kCutAndFlip:
        flip(0);
        b.resize(b.size() / 2 + rng() % (b.size() / 2));
        break;
    }
    return b;
}

}  // namespace

TEST(DataArchiveMutation, DamagedArchivesFailCleanly) {
    CTempDir dir;
    const std::string source = dir / "source.dat";
    WriteSampleArchive(source);
    const Bytes original = ReadFileBytes(source);
    const std::vector<CSampleEntry> entries = SampleEntries();

    std::mt19937 rng(20261214);
    const std::string path = dir / "mutated.dat";
    const std::string updated = dir / "updated.dat";
    int opened = 0;
    for (int iteration = 0; iteration < 1200; ++iteration) {
        const auto kind = static_cast<EMutation>(iteration % 5);
        const Bytes damaged = Mutate(original, kind, rng);
        WriteFileBytes(path, damaged);

        CDataArchive archive(path, 0);
        if (kind == EMutation::kCut) {
            EXPECT_FALSE(archive.IsOpen()) << iteration;  // no trailer, no archive
        }
        if (!archive.IsOpen()) {
            EXPECT_EQ(archive.ReadEntry("project.ini", false), nullptr);
            continue;
        }
        ++opened;
        std::set<std::string> names;
        for (const auto& [key, e] : archive.GetDirectory()->Entries()) {
            names.insert(e.m_name);
        }
        for (const CSampleEntry& e : entries) {
            names.insert(e.name);
        }
        for (const std::string& name : names) {
            for (bool verify : {false, true}) {
                size_t size = 0;
                std::unique_ptr<unsigned char[]> data(archive.ReadEntry(name, verify, &size));
                if (!data) {
                    continue;
                }
                const CArchiveEntry* record = archive.FindEntry(name);
                ASSERT_NE(record, nullptr);
                EXPECT_EQ(size, record->m_size) << iteration << " " << name;
                EXPECT_EQ(data[size], 0) << iteration << " " << name;
                // A verified entry that still carries its check value is the original entry.
                if (verify && record->m_crc != 0 && !(record->m_flags & kEntrySolid)) {
                    for (const CSampleEntry& s : entries) {
                        if (s.name == name) {
                            EXPECT_TRUE(Bytes(data.get(), data.get() + size) == s.content) << iteration << " " << name;
                        }
                    }
                }
            }
        }

        // Whatever still opens can be updated into a readable archive.
        if (iteration % 10 == 0) {
            WriteFileBytes(updated, damaged);
            {
                CDataArchive writer(updated, 1);
                if (!writer.IsOpen()) {
                    continue;
                }
                ASSERT_NE(writer.AddEntryFromMemory("added", 5, "added.txt"), nullptr) << iteration;
            }
            CDataArchive reader(updated, 0);
            ASSERT_TRUE(reader.IsOpen()) << iteration;
            size_t size = 0;
            std::unique_ptr<unsigned char[]> data(reader.ReadEntry("added.txt", true, &size));
            ASSERT_NE(data, nullptr) << iteration;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), size), "added") << iteration;
        }
    }
    // The mutations must leave enough archives open for the entry reads to be exercised.
    EXPECT_GT(opened, 200);
}
