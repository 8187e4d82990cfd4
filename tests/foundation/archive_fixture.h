// Helpers of the archive tests: a temporary folder, whole-file reads and writes, a little-endian
// byte builder for hand-made archives, and a real archive that holds every kind of entry.
#pragma once

#include "foundation/data_archive.h"
#include "support/scratch_folder.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace archive_test {

using Bytes = std::vector<unsigned char>;

class CTempDir : public CScratchFolder {
public:
    CTempDir() : CScratchFolder("lumivex-archive") {}
};

// A file that cannot be opened yields no characters, so a missing path reads as an empty vector,
// just like an empty file.
inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncating drops whatever the path held before, so a shorter file leaves no tail of a longer one
// behind it.
inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Little-endian fields, appended in order.
class CBytes {
public:
    CBytes& U16(unsigned v) {
        m_b.push_back(static_cast<unsigned char>(v));
        m_b.push_back(static_cast<unsigned char>(v >> 8));
        return *this;
    }
    CBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            m_b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
        return *this;
    }
    // The value goes through uint64_t so that shifting a negative number is a plain move of bits.
    // The low word comes first, and -1 becomes eight 0xFF bytes.
    CBytes& I64(int64_t v) {
        U32(static_cast<uint32_t>(static_cast<uint64_t>(v)));
        return U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    }
    CBytes& Raw(const Bytes& b) {
        m_b.insert(m_b.end(), b.begin(), b.end());
        return *this;
    }
    CBytes& Str(const std::string& s) { return Raw(ToBytes(s)); }
    // A fixed-size zero-padded name field.
    CBytes& Name(const std::string& s, size_t width) {
        // The copy does not check the width, so the name must fit: "hello.txt" in a field of 24
        // gives 9 characters and 15 zeros.
        Bytes field(width, 0);
        std::copy(s.begin(), s.end(), field.begin());
        return Raw(field);
    }
    size_t Size() const { return m_b.size(); }
    const Bytes& Get() const { return m_b; }

private:
    Bytes m_b;
};

// The same length and seed give the same text, so a test can ask for it again instead of keeping
// it. The loop may overshoot by part of a word, and the resize cuts to exactly n bytes.
inline Bytes PseudoText(size_t n, unsigned seed) {
    static const char* kWords[] = {"[Project]\r\n", "Text=", "Lumivex", " ", "0.25", "\r\n", "Shadow=1", "<COLOR_00FF00>"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += kWords[rng() % std::size(kWords)];
    }
    s.resize(n);
    return ToBytes(s);
}

inline Bytes PseudoRandom(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b) {
        c = static_cast<unsigned char>(rng());
    }
    return b;
}

struct CSampleEntry {
    std::string name;
    Bytes content;
    // The kAdd bits handed to AddEntryFromMemory, not the flags the directory ends up with: the
    // round-trip test expects kAddDefault entries to be stored with flags 5.
    uint32_t addFlags;
};

// One entry of every kind: stored, LZ, block-sort, zlib, solid (two of them) and empty.
inline std::vector<CSampleEntry> SampleEntries() {
    return {
        {"stored.bin", PseudoRandom(3000, 1), 0},
        {"lz.txt", PseudoText(20000, 2), kAddCompress},
        {"project.ini", PseudoText(30000, 3), kAddDefault},
        {"zlib.txt", PseudoText(15000, 4), kAddCompress | kAddZlib},
        {"solid-a", PseudoText(700, 5), kAddSolid},
        {"solid-b", PseudoRandom(300, 6), kAddSolid},
        {"empty", {}, kAddDefault},
        {"sub\\icon.svg", ToBytes("<svg/>"), kAddDefault},
    };
}

// Nothing calls WriteDirectory here: the directory is written when the object goes out of scope,
// so the file is complete once this returns.
inline void WriteSampleArchive(const std::string& path) {
    CDataArchive archive(path, 1);
    for (const CSampleEntry& e : SampleEntries()) {
        archive.AddEntryFromMemory(e.content.data(), e.content.size(), e.name, e.addFlags);
    }
}

}  // namespace archive_test
