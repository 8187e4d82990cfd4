// The archive's check value, LZ codec and block-sort codec.
#include "foundation/archive_checksum.h"
#include "foundation/block_sort_codec.h"
#include "foundation/lz_codec.h"

#include "foundation/archive_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using archive_test::Bytes;
using archive_test::ToBytes;

Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) {
        b = static_cast<unsigned char>(rng());
    }
    return out;
}

// Text-like bytes: words from a small vocabulary, so that the codecs find real matches.
Bytes TextBytes(size_t n, unsigned seed) {
    static const char* kWords[] = {"model", "side", "texture", "=", "\r\n", "[Object_", "]", "0.5", "colour",
                                   "light", "shadow", " ", "<COLOR_FF8000>", "1", "gradient"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += kWords[rng() % std::size(kWords)];
    }
    s.resize(n);
    return ToBytes(s);
}

// Assembles an LZ stream item by item, following the stream layout: flag bits fill 16-bit words
// from bit 0 up, and an item's data bytes follow the word in which its last flag bit stands.
class CLzStream {
public:
    CLzStream& Literal(unsigned char c) { return Item({1}, {c}); }
    CLzStream& Short(int length, int distance) {
        const int k = length - 2;
        return Item({0, 0, k >> 1, k & 1}, {static_cast<unsigned char>(256 - distance)});
    }
    CLzStream& Long(int length, int distance) {
        const int v = 8192 - distance;
        const auto lo = static_cast<unsigned char>(v & 0xFF);
        const auto hi = static_cast<unsigned char>((v >> 8) * 8);
        if (length <= 9) {
            return Item({0, 1}, {lo, static_cast<unsigned char>(hi + length - 2)});
        }
        return Item({0, 1}, {lo, hi, static_cast<unsigned char>(length - 1)});
    }
    CLzStream& Skip() { return Item({0, 1}, {0, 0, 1}); }
    Bytes End() {
        Item({0, 1}, {1, 0, 0});
        Flush();
        return m_out;
    }

private:
    CLzStream& Item(std::initializer_list<int> bits, std::initializer_list<unsigned char> data) {
        for (int b : bits) {
            m_word |= static_cast<unsigned>(b) << m_bits;
            if (++m_bits == 16) {
                Flush();
            }
        }
        m_pending.insert(m_pending.end(), data);
        return *this;
    }
    void Flush() {
        m_out.push_back(static_cast<unsigned char>(m_word));
        m_out.push_back(static_cast<unsigned char>(m_word >> 8));
        m_out.insert(m_out.end(), m_pending.begin(), m_pending.end());
        m_pending.clear();
        m_word = 0;
        m_bits = 0;
    }

    Bytes m_out;
    Bytes m_pending;
    unsigned m_word = 0;
    int m_bits = 0;
};

Bytes Lz(const Bytes& in) {
    Bytes out;
    LzCompress(in.data(), in.size(), out);
    return out;
}

// Runs of every length from 1 to 600, so that pairs of 255 and counts of 0 appear.
Bytes RunsOfEveryLength() {
    Bytes runs;
    for (int len = 1; len <= 600; ++len) {
        runs.insert(runs.end(), static_cast<size_t>(len), static_cast<unsigned char>(len % 7 == 0 ? '*' : len));
    }
    return runs;
}

Bytes BlockSort(const Bytes& in) {
    Bytes out;
    BlockSortCompress(in.data(), in.size(), out);
    return out;
}

}  // namespace

TEST(ArchiveCheckValue, KnownValuesAndTable) {
    EXPECT_EQ(ArchiveCheckValue("abc", 3), 0x5AFA2A22u);  // zlib's crc32 gives 0x352441C2
    EXPECT_EQ(ArchiveCheckValue("", 0), 0u);

    // The table is the common CRC-32 table shifted by one; its last entry is the step value of 256.
    const auto* common = get_crc_table();
    for (int k = 0; k < 255; ++k) {
        ASSERT_EQ(g_ArchiveCrcTable[k], static_cast<uint32_t>(common[k + 1])) << k;
    }
    EXPECT_EQ(g_ArchiveCrcTable[255], 1u);

    // Byte by byte, in runs, and in one call give the same value.
    const Bytes data = TextBytes(5000, 1);
    ArchiveCrc32 bytewise;
    for (unsigned char c : data) {
        bytewise.Add(c);
    }
    ArchiveCrc32 runs;
    runs.Add(data.data(), 1234);
    runs.Add(data.data() + 1234, data.size() - 1234);
    EXPECT_EQ(bytewise.Value(), ArchiveCheckValue(data.data(), data.size()));
    EXPECT_EQ(runs.Value(), bytewise.Value());
}

TEST(LzCodec, HandBuiltStreamsDecode) {
    struct Case {
        const char* what;
        Bytes stream;
        std::string expected;
    };
    std::string x256 = "y" + std::string(255, 'x');
    const Case cases[] = {
        // literal 'a', short match of 3 at distance 1, end code; written out bit by bit
        {"raw bytes", {0x51, 0x00, 'a', 0xFF, 0x01, 0x00, 0x00}, "aaaa"},
        {"a count byte of 1 is skipped",
         CLzStream().Literal('a').Skip().Short(2, 1).Long(4, 2).End(), "aaaaaaa"},
        {"long match with a count byte", CLzStream().Literal('a').Literal('b').Long(12, 2).End(),
         "ababababababab"},
        {"short match at distance 256 (b = 0)",
         CLzStream().Literal('y').Literal('x').Long(254, 1).Short(2, 256).End(), x256 + "yx"},
        {"longest match", CLzStream().Literal('q').Long(256, 1).End(), std::string(257, 'q')},
        {"farthest match",
         [] {
             CLzStream s;
             s.Literal('a').Literal('b').Literal('c').Long(253, 1);
             for (int i = 0; i < 31; ++i) {
                 s.Long(256, 1);
             }
             return s.Long(3, 8192).End();  // 8192 bytes are out by now: back to the start
         }(),
         "abc" + std::string(8189, 'c') + "abc"},
    };
    for (const Case& c : cases) {
        Bytes out;
        ASSERT_TRUE(LzDecompress(c.stream.data(), c.stream.size(), out, c.expected.size())) << c.what;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.what;
    }
}

TEST(LzCodec, OverlappingMatchesCopyAsByteByByte) {
    // Every distance from 1 to 17 with lengths around the copy's eight-byte steps, each stream ending
    // with the match so that it also fills the caller's buffer to its last byte.
    for (int distance = 1; distance <= 17; ++distance) {
        for (int length : {2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 100, 256}) {
            CLzStream s;
            std::string expected;
            for (int i = 0; i < distance; ++i) {
                expected += static_cast<char>('a' + i);
                s.Literal(static_cast<unsigned char>('a' + i));
            }
            for (int i = 0; i < length; ++i) {
                expected += expected[expected.size() - static_cast<size_t>(distance)];
            }
            if (distance <= 255 && length <= 5) {
                s.Short(length, distance);
            } else if (length >= 3) {
                s.Long(length, distance);
            } else {
                continue;
            }
            const Bytes stream = s.End();
            Bytes out;
            ASSERT_TRUE(LzDecompress(stream.data(), stream.size(), out, expected.size()))
                << distance << "/" << length;
            EXPECT_EQ(std::string(out.begin(), out.end()), expected) << distance << "/" << length;
        }
    }
}

TEST(LzCodec, EncoderMakesTheStreamsOfExistingArchives) {
    // Bytes 0-3 are repeated after distinct filler bytes, so only the repeat can match.
    auto repeat = [](int fillerLength, int repeatLength) {
        Bytes in;
        for (int i = 0; i < repeatLength; ++i) {
            in.push_back(static_cast<unsigned char>(i));
        }
        for (int i = 0; i < fillerLength; ++i) {
            // distinct values first, then steps of two: no pair of bytes occurs twice
            in.push_back(static_cast<unsigned char>(i < 240 ? 16 + i : 100 + 2 * (i - 240)));
        }
        Bytes again(in.begin(), in.begin() + repeatLength);
        in.insert(in.end(), again.begin(), again.end());
        return in;
    };
    auto literals = [](const Bytes& in, size_t count) {
        CLzStream s;
        for (size_t i = 0; i < count; ++i) {
            s.Literal(in[i]);
        }
        return s;
    };
    struct Case {
        const char* what;
        Bytes input;
        Bytes expected;
    };
    const Bytes run300(300, 'x');
    const Bytes back200 = repeat(196, 4);
    const Bytes back300 = repeat(296, 4);
    const Bytes twelve = repeat(20, 12);
    const Case cases[] = {
        {"four equal bytes", ToBytes("aaaa"), {0x51, 0x00, 'a', 0xFF, 0x01, 0x00, 0x00}},
        {"300 equal bytes", run300, CLzStream().Literal('x').Long(256, 1).Long(43, 1).End()},
        {"repeat 200 back", back200, literals(back200, 200).Short(4, 200).End()},
        {"repeat 300 back", back300, literals(back300, 300).Long(4, 300).End()},
        {"repeat of 12", twelve, literals(twelve, 32).Long(12, 32).End()},
        {"nearest of equal matches",
         ToBytes("abXabYab"),
         CLzStream().Literal('a').Literal('b').Literal('X').Short(2, 3).Literal('Y').Short(2, 3).End()},
        {"empty input still starts with a literal", {}, CLzStream().Literal(0).End()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lz(c.input), c.expected) << c.what;
    }
}

TEST(LzCodec, RoundTrips) {
    const Bytes inputs[] = {
        {}, ToBytes("z"), Bytes(1000000, 7), TextBytes(300000, 2), RandomBytes(70000, 3),
        [] {  // all byte values, then again in another order
            Bytes b;
            for (int i = 0; i < 256; ++i) {
                b.push_back(static_cast<unsigned char>(i));
            }
            for (int i = 255; i >= 0; --i) {
                b.push_back(static_cast<unsigned char>(i ^ 0x5A));
            }
            return b;
        }(),
    };
    for (const Bytes& in : inputs) {
        const Bytes packed = Lz(in);
        Bytes out;
        // An empty input still decodes to its one literal; readers take only the entry's size.
        ASSERT_TRUE(LzDecompress(packed.data(), packed.size(), out, in.size() + 1)) << in.size();
        out.resize(std::min(out.size(), in.size()));
        EXPECT_TRUE(out == in) << in.size();
    }
}

TEST(LzCodec, DamagedStreamsFailWithinTheirBounds) {
    const Bytes text = TextBytes(20000, 4);
    const Bytes packed = Lz(text);
    Bytes out;
    // Every cut ends the stream early.
    for (size_t cut = 0; cut < packed.size(); cut += 37) {
        EXPECT_FALSE(LzDecompress(packed.data(), cut, out, text.size())) << cut;
    }
    // More output than the caller's buffer holds.
    EXPECT_FALSE(LzDecompress(packed.data(), packed.size(), out, text.size() - 1));
    // A match reaching before the first byte.
    const Bytes before = CLzStream().Literal('a').Short(3, 2).End();
    EXPECT_FALSE(LzDecompress(before.data(), before.size(), out, 100));
}

TEST(BlockSortCodec, RoundTrips) {
    auto periodic = [](size_t n, const std::string& unit) {
        Bytes b;
        while (b.size() < n) {
            b.insert(b.end(), unit.begin(), unit.end());
        }
        b.resize(n);
        return b;
    };
    Bytes allValues;
    for (int i = 0; i < 256; ++i) {
        allValues.push_back(static_cast<unsigned char>(i));
    }
    const Bytes runs = RunsOfEveryLength();
    // Move-to-front values spread over 16..63, where the decoder's wider range models (and their
    // halvings) do most of the work.
    Bytes middleValues = RandomBytes(600000, 7);
    for (auto& b : middleValues) {
        b = static_cast<unsigned char>(b % 61);
    }
    struct Case {
        const char* what;
        Bytes input;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", ToBytes("a")},
        {"the end mark itself", ToBytes("*")},
        {"run of four", ToBytes("bbbb")},
        {"runs of every length", runs},
        {"all byte values", allValues},
        {"one byte a million times", Bytes(1000000, 'A')},
        {"periodic text (identical rotations)", periodic(300000, "abcab")},
        // with the end mark the block is "xyz*" 20000 times: its rows form 20000 cycles of four
        {"periodic block", periodic(79999, "xyz*")},
        {"text over several blocks", TextBytes(2000000, 5)},
        {"random bytes over several blocks", RandomBytes(2000000, 6)},
        {"bytes of 61 values in random order", middleValues},
        {"block boundary inside long runs", periodic(2700000, std::string(300, 'q') + "r")},
    };
    for (const Case& c : cases) {
        const Bytes packed = BlockSort(c.input);
        ASSERT_GE(packed.size(), 4u) << c.what;
        EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), "ResJ") << c.what;
        Bytes out;
        ASSERT_TRUE(BlockSortDecompress(packed.data(), packed.size(), out, c.input.size())) << c.what;
        EXPECT_TRUE(out == c.input) << c.what;
    }
}

// The encoder's bytes are pinned to what earlier builds wrote (sizes and CRC-32s of their streams): a
// faster encoder must not change a stream.
TEST(BlockSortCodec, EncoderWritesTheStreamsOfEarlierBuilds) {
    Bytes identicalRotations;  // "xyz*" 1000 times with the end mark last: one block of 1000 equal rotations
    for (int i = 0; i < 1000; ++i) {
        const std::string unit = "xyz*";
        identicalRotations.insert(identicalRotations.end(), unit.begin(), unit.end());
    }
    identicalRotations.pop_back();
    struct Case {
        const char* what;
        Bytes input;
        size_t size;
        uLong crc;
    };
    const Case cases[] = {
        {"one block of identical rotations", identicalRotations, 26, 0x171BF495},
        {"runs of every length", RunsOfEveryLength(), 2075, 0x667D37ED},
        {"text over several blocks", TextBytes(2000000, 5), 213293, 0x766F982F},
        {"random bytes (long carries in the coder)", RandomBytes(300000, 6), 303985, 0xECF3FAC8},
    };
    for (const Case& c : cases) {
        const Bytes packed = BlockSort(c.input);
        EXPECT_EQ(packed.size(), c.size) << c.what;
        EXPECT_EQ(crc32(0, packed.data(), static_cast<uInt>(packed.size())), c.crc) << c.what;
    }
}

TEST(BlockSortCodec, ShortStringsOverTinyAlphabetsRoundTrip) {
    // Every wrongly ordered rotation breaks the inverse transform, and short strings over two or
    // three letters hit the hard cases: periodic blocks, identical rotations, long shared prefixes.
    std::mt19937 rng(13);
    for (int i = 0; i < 3000; ++i) {
        const size_t length = rng() % 40;
        const int letters = 1 + static_cast<int>(rng() % 3);
        Bytes in(length);
        for (auto& c : in) {
            c = static_cast<unsigned char>("ab*"[rng() % letters]);
        }
        if (i % 3 == 0 && length > 0) {  // a repeated unit
            const size_t unit = 1 + rng() % std::min<size_t>(length, 5);
            for (size_t k = unit; k < length; ++k) {
                in[k] = in[k - unit];
            }
        }
        const Bytes packed = BlockSort(in);
        Bytes out;
        ASSERT_TRUE(BlockSortDecompress(packed.data(), packed.size(), out, in.size())) << i;
        ASSERT_TRUE(out == in) << i << ": " << std::string(in.begin(), in.end());
    }
}

TEST(BlockSortCodec, HeaderChoosesTheBlockSize) {
    const Bytes input = TextBytes(50000, 7);
    const Bytes packed = BlockSort(input);
    struct Case {
        const char* header;
        bool decodes;
    };
    const Case cases[] = {
        {"ResJ", true}, {"ResB", true}, {"BZ05", true}, {"BZ01", true},
        {"ResA", false}, {"ResK", false}, {"BZ00", false}, {"BZh9", false}, {"Rest", false},
    };
    for (const Case& c : cases) {
        Bytes stream = packed;
        std::memcpy(stream.data(), c.header, 4);
        Bytes out;
        EXPECT_EQ(BlockSortDecompress(stream.data(), stream.size(), out, input.size()), c.decodes) << c.header;
        if (c.decodes) {
            EXPECT_TRUE(out == input) << c.header;
        }
    }
    // A block larger than the header's block size overruns it.
    const Bytes big = TextBytes(150000, 8);
    Bytes stream = BlockSort(big);
    std::memcpy(stream.data(), "BZ01", 4);
    Bytes out;
    EXPECT_FALSE(BlockSortDecompress(stream.data(), stream.size(), out, big.size()));
}

TEST(BlockSortCodec, DamagedStreamsFailWithinTheirBounds) {
    const Bytes input = TextBytes(40000, 9);
    const Bytes packed = BlockSort(input);
    Bytes out;
    for (size_t cut = 0; cut < packed.size(); cut += 13) {
        EXPECT_FALSE(BlockSortDecompress(packed.data(), cut, out, input.size())) << cut;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_FALSE(BlockSortDecompress(packed.data(), packed.size(), out, input.size() - 1));

    // Flipped bits: the decoder stops within the caller's bound whatever it makes of them.
    std::mt19937 rng(10);
    for (int i = 0; i < 400; ++i) {
        Bytes damaged = packed;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            damaged[4 + rng() % (damaged.size() - 4)] ^= static_cast<unsigned char>(1u << (rng() % 8));
        }
        if (BlockSortDecompress(damaged.data(), damaged.size(), out, input.size())) {
            EXPECT_LE(out.size(), input.size());
        }
    }
}

TEST(BlockSortCodec, OutputIsMadeOnceAndDamagedSizesAreNotTrusted) {
    // Over several blocks the output is made at the caller's size once, not grown step by step past it.
    const Bytes text = TextBytes(3000000, 14);
    const Bytes packed = BlockSort(text);
    Bytes out;
    ASSERT_TRUE(BlockSortDecompress(packed.data(), packed.size(), out, text.size()));
    EXPECT_TRUE(out == text);
    EXPECT_EQ(out.capacity(), text.size());

    // A size far beyond what the packed bytes could hold (a damaged directory) gets no allocation of
    // that size; the output grows as the stream really decodes, also for a highly compressible one.
    const Bytes small = TextBytes(1000, 15);
    const Bytes packedSmall = BlockSort(small);
    ASSERT_TRUE(BlockSortDecompress(packedSmall.data(), packedSmall.size(), out, size_t(1) << 31));
    EXPECT_TRUE(out == small);
    EXPECT_LT(out.capacity(), size_t(16) << 20);
    const Bytes same(5000000, 'z');
    const Bytes packedSame = BlockSort(same);
    ASSERT_TRUE(BlockSortDecompress(packedSame.data(), packedSame.size(), out, size_t(1) << 31));
    EXPECT_TRUE(out == same);
    EXPECT_LT(out.capacity(), size_t(64) << 20);
}

TEST(ArchiveCodecs, StreamsDecodeOnSeveralThreadsAtOnce) {
    const Bytes a = TextBytes(600000, 11);
    const Bytes b = RandomBytes(300000, 12);
    const Bytes packedA = BlockSort(a);
    const Bytes packedB = Lz(b);
    bool okA = true;
    bool okB = true;
    std::thread ta([&] {
        for (int i = 0; i < 3; ++i) {
            Bytes out;
            okA = okA && BlockSortDecompress(packedA.data(), packedA.size(), out, a.size()) && out == a;
        }
    });
    std::thread tb([&] {
        for (int i = 0; i < 3; ++i) {
            Bytes out;
            okB = okB && LzDecompress(packedB.data(), packedB.size(), out, b.size()) && out == b;
            okB = okB && BlockSort(b) == BlockSort(b);
        }
    });
    ta.join();
    tb.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}
