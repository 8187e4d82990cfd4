/*
 * Writes small SWF movies and reads the bytes back with a minimal parser of its own, so that the
 * writer is checked against the format and not against itself. ParseMovie walks the header and
 * tags and stores offsets into the file's bytes; ParseShape takes one of those tags together with
 * the same bytes. Both read packed fields through BitReader. A movie goes through Open, its frames
 * and Close before it is read back, because the file stays empty until Close. The shape and
 * placement tests skip the file and inspect the serialised bytes in memory.
 */
#include "output/swf_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "imaging/dib.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// The process id and test name keep concurrent runs apart. Construct it only inside a running
// test, since current_test_info() is null elsewhere.
struct SwfTempDir {
    fs::path path;
    SwfTempDir() {
        path = fs::temp_directory_path() / ("lvx_swf_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~SwfTempDir() {
        // The error_code overload does not throw on a failed removal, which would end the program
        // from a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::vector<BYTE> ReadSwfFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads bit fields the way the format packs them (most significant bit first).
class BitReader {
public:
    // Takes a byte offset but counts in bits from there. The vector is held by reference and must
    // outlive the reader.
    BitReader(const std::vector<BYTE>& b, std::size_t at) : m_b(b), m_bit(at * 8) {}
    std::uint32_t U(int n) {
        std::uint32_t v = 0;
        // Bit 10, for example, is in byte 1 and is shifted down by 5. at() throws past the end.
        // With n above 32 the early bits fall out of v, but the position still advances by n,
        // which is enough for skipping.
        for (int i = 0; i < n; ++i, ++m_bit) v = (v << 1) | ((m_b.at(m_bit / 8) >> (7 - m_bit % 8)) & 1);
        return v;
    }
    std::int32_t S(int n) {
        // A width of 0 stands for the value 0, and shifting by n - 1 below would be undefined.
        if (n == 0) return 0;
        std::uint32_t v = U(n);
        // Extends the sign: with n = 5, 29 (11101) has its top bit set and becomes -3. The shift
        // by n needs n below 32; the widths read here come from fields of at most 5 bits, so they
        // stay within 31.
        if (v & (1u << (n - 1))) v |= ~((1u << n) - 1) & 0xFFFFFFFFu;
        return static_cast<std::int32_t>(v);
    }
    // Rounds up to a whole byte, since the next structure starts on a byte boundary.
    std::size_t ByteEnd() const { return (m_bit + 7) / 8; }

private:
    const std::vector<BYTE>& m_b;
    std::size_t m_bit;
};

// Coordinates are in twips, 20 to a pixel; end is the offset of the first byte after the padding.
struct Rect {
    int bits, xMin, xMax, yMin, yMax;
    std::size_t end;
};

// With 13-bit fields the record takes 5 + 4 * 13 = 57 bits, so it fills 8 bytes. Each read moves
// the reader, so the order xMin, xMax, yMin, yMax has to stay.
Rect ParseRect(const std::vector<BYTE>& b, std::size_t at) {
    BitReader r(b, at);
    Rect out{};
    out.bits = static_cast<int>(r.U(5));
    out.xMin = r.S(out.bits);
    out.xMax = r.S(out.bits);
    out.yMin = r.S(out.bits);
    out.yMax = r.S(out.bits);
    out.end = r.ByteEnd();
    return out;
}

// body is an offset into the whole file, and length leaves out the tag's own header.
struct Tag {
    int code;
    std::size_t length, body;
};

struct Movie {
    Rect frame;
    // rate holds the raw 8.8 fixed-point field, so 20 frames a second is 0x1400.
    int rate = 0, frames = 0;
    std::vector<Tag> tags;
};

// Walks a whole file: header, every tag, the End tag last and nothing after it.
Movie ParseMovie(const std::vector<BYTE>& b) {
    Movie m;
    EXPECT_GE(b.size(), 12u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "FWS");
    EXPECT_EQ(b[3], 3);
    EXPECT_EQ(b[4] | (b[5] << 8) | (b[6] << 16) | (b[7] << 24), static_cast<int>(b.size()));
    m.frame = ParseRect(b, 8);
    std::size_t at = m.frame.end;
    m.rate = b[at] | (b[at + 1] << 8);
    m.frames = b[at + 2] | (b[at + 3] << 8);
    at += 4;
    while (at < b.size()) {
        const unsigned head = b[at] | (b[at + 1] << 8);
        at += 2;
        // The upper 10 bits are the code and the lower 6 the length; 0x3F there means that a
        // 32-bit length follows.
        Tag t{static_cast<int>(head >> 6), head & 0x3F, 0};
        if (t.length == 0x3F) {
            t.length =
                b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::size_t>(b[at + 3]) << 24);
            at += 4;
        }
        t.body = at;
        at += t.length;
        m.tags.push_back(t);
        // Stopping at the End tag leaves the offset short of the file size if anything follows,
        // which the next check reports.
        if (t.code == 0) break;
    }
    EXPECT_EQ(at, b.size());
    EXPECT_FALSE(m.tags.empty());
    if (!m.tags.empty()) {
        EXPECT_EQ(m.tags.back().code, 0);
    }
    return m;
}

// The straight edges of a DefineShape3 body with one fill style: their bit counts and summed deltas.
struct Edges {
    std::vector<int> bits;
    // Both sums are 0 when the outline returns to its starting point.
    long long sumX = 0, sumY = 0;
    // Starting at -1 tells a move to 0 apart from no move at all.
    int moveX = -1, moveY = -1;
    WORD bitmapId = 0;
    BYTE fillType = 0;
};

Edges ParseShape(const std::vector<BYTE>& b, const Tag& t) {
    Edges e;
    // Steps over the 2-byte shape id that precedes the bounds.
    std::size_t at = t.body + 2;
    at = ParseRect(b, at).end;
    const int fills = b[at++];
    EXPECT_EQ(fills, 1);
    e.fillType = b[at++];
    e.bitmapId = static_cast<WORD>(b[at] | (b[at + 1] << 8));
    at += 2;
    {  // skip the MATRIX
        // Scale and rotation are each present only if their flag bit is set, while the translation
        // is always there. Each is a pair of values of one width, hence 2 * n bits.
        BitReader r(b, at);
        if (r.U(1)) {
            int n = r.U(5);
            r.U(2 * n);
        }
        if (r.U(1)) {
            int n = r.U(5);
            r.U(2 * n);
        }
        int n = r.U(5);
        r.U(2 * n);
        at = r.ByteEnd();
    }
    EXPECT_EQ(b[at++], 0);  // no line styles
    // One byte holds the widths of the fill and line style indexes used in the records below.
    const int fillBits = b[at] >> 4, lineBits = b[at] & 15;
    ++at;
    BitReader r(b, at);
    for (;;) {
        if (r.U(1) == 0) {
            // The flags tell which fields follow, in this order: move, two fill indexes, line
            // index. Reading them in another order would misplace every later bit.
            const unsigned flags = r.U(5);
            if (flags == 0) break;  // end record
            if (flags & 1) {
                int n = r.U(5);
                e.moveX = r.S(n);
                e.moveY = r.S(n);
            }
            if (flags & 2) r.U(fillBits);
            if (flags & 4) r.U(fillBits);
            if (flags & 8) r.U(lineBits);
            continue;
        }
        EXPECT_EQ(r.U(1), 1u);  // straight
        // The field stores the width less 2, so its largest value, 15, gives 17 bits and a longest
        // delta of 65535.
        const int bits = static_cast<int>(r.U(4)) + 2;
        EXPECT_EQ(r.U(1), 1u);  // general line
        e.bits.push_back(bits);
        e.sumX += r.S(bits);
        e.sumY += r.S(bits);
    }
    EXPECT_EQ(r.ByteEnd(), t.body + t.length);
    return e;
}

// One frame the way the export builds it.
void AddFrame(CSwfMovie& movie, int i, int w, int h, const std::vector<BYTE>& jpeg) {
    CSwfJpegBitmap bitmap(SwfFrameBitmapId(i), jpeg);
    AddSwfBitmapFrame(movie, i, w, h, bitmap);
}

}  // namespace

TEST(SwfWriter, EmptyMovieHasHeaderAndEndTag) {
    SwfTempDir dir;
    const fs::path file = dir.path / "empty.swf";
    CSwfMovie movie;
    ASSERT_TRUE(movie.Open(file.string(), 200, 100, 20));
    EXPECT_FALSE(movie.Open(file.string(), 200, 100, 20));  // already open
    EXPECT_EQ(fs::file_size(file), 0u);                     // nothing until Close
    ASSERT_TRUE(movie.Close());
    EXPECT_FALSE(movie.Close());
    const auto bytes = ReadSwfFile(file);
    Movie m = ParseMovie(bytes);
    EXPECT_EQ(m.frames, 0);
    EXPECT_EQ(m.rate, 0x1400);
    // 200 pixels are 4000 twips, which need 12 bits and a sign bit.
    EXPECT_EQ(m.frame.bits, 13);
    EXPECT_EQ(m.frame.xMax, 4000);
    EXPECT_EQ(m.frame.yMax, 2000);
    EXPECT_EQ(m.tags.size(), 1u);
}

TEST(SwfWriter, OpenFailsForUnwritablePath) {
    CSwfMovie movie;
    EXPECT_FALSE(movie.Open("/nonexistent-folder/x.swf", 10, 10, 12));
}

TEST(SwfWriter, RatesAndBitCounts) {
    struct {
        // The whole frames sit in the high byte, so 300 is held at 255.
        int rate, field;
    } rates[] = {{20, 0x1400}, {1, 0x0100}, {255, 0xFF00}, {300, 0xFF00}};
    SwfTempDir dir;
    for (auto c : rates) {
        CSwfMovie movie;
        ASSERT_TRUE(movie.Open((dir.path / "r.swf").string(), 10, 10, c.rate));
        ASSERT_TRUE(movie.Close());
        EXPECT_EQ(ParseMovie(ReadSwfFile(dir.path / "r.swf")).rate, c.field) << c.rate;
    }
    EXPECT_EQ(SwfSignedBits({0}), 1);
    EXPECT_EQ(SwfSignedBits({4000, 0, 2000}), 13);
    EXPECT_EQ(SwfSignedBits({-3980}), 13);
    EXPECT_EQ(SwfSignedBits({65535}), 17);
}

TEST(SwfWriter, JpegBitmapWrapsTheFileBytes) {
    SwfTempDir dir;
    const fs::path jpegFile = dir.path / "f.jpg";
    std::vector<BYTE> jpeg(1000);
    // The running pattern makes a lost or shifted byte show up; the wrapper is not expected to
    // need a decodable picture.
    for (std::size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = static_cast<BYTE>(i * 7);
    jpeg[998] = 0xFF;
    jpeg[999] = 0xD9;
    std::ofstream(jpegFile, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    CSwfJpegBitmap tag(100, jpegFile.string());
    // The 1008 are 2 for the id, 4 for the leading markers, 1000 for the file and 2 for the
    // closing marker.
    ASSERT_EQ(tag.GetSize(), 1014u);  // 6 header bytes + 1008
    const BYTE* b = tag.GetBytes();
    EXPECT_EQ(b[0] | (b[1] << 8), (21 << 6) | 0x3F);
    EXPECT_EQ(b[2] | (b[3] << 8) | (b[4] << 16), 1008);
    EXPECT_EQ(b[6] | (b[7] << 8), 100);
    EXPECT_EQ(std::vector<BYTE>(b + 8, b + 12), (std::vector<BYTE>{0xFF, 0xD9, 0xFF, 0xD8}));
    EXPECT_EQ(std::vector<BYTE>(b + 12, b + 1012), jpeg);
    EXPECT_EQ(b[1012], 0xFF);
    EXPECT_EQ(b[1013], 0xD9);

    CSwfJpegBitmap missing(101, (dir.path / "none.jpg").string());
    EXPECT_EQ(missing.GetSize(), 0u);
    EXPECT_EQ(missing.GetBytes(), nullptr);
}

// The frame RECT and the shape's edges state frames of any size the render buffer can hold: the
// rectangle closes exactly, and no edge needs more bits than its 4-bit count allows.
TEST(SwfWriter, FramesOfEverySizeCloseExactly) {
    SwfTempDir dir;
    const std::vector<BYTE> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    struct Case {
        // Width expected for the first edge; 0 leaves it unchecked.
        int w, h, edgeBits;
    } cases[] = {{200, 100, 13}, {1639, 20, 16}, {3277, 8, 17}, {3279, 8, 0}, {4096, 4096, 0}};
    // The edges span w - 1 pixels: 1639 gives 32760 twips and 16 bits, 3277 gives 65520 and 17
    // bits, and 3279 gives 65560, too long for one edge.
    for (const Case& c : cases) {
        const fs::path file = dir.path / "s.swf";
        CSwfMovie movie;
        ASSERT_TRUE(movie.Open(file.string(), c.w, c.h, 12));
        AddFrame(movie, 0, c.w, c.h, jpeg);
        ASSERT_TRUE(movie.Close());
        const auto bytes = ReadSwfFile(file);
        Movie m = ParseMovie(bytes);
        EXPECT_EQ(m.frame.xMax, c.w * 20);
        EXPECT_EQ(m.frame.yMax, c.h * 20);
        ASSERT_EQ(m.tags.size(), 6u);  // bitmap, shape, place, show, remove, end
        const int codes[] = {21, 32, 26, 1, 28, 0};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(m.tags[i].code, codes[i]);
        const Edges e = ParseShape(bytes, m.tags[1]);
        EXPECT_EQ(e.sumX, 0);
        EXPECT_EQ(e.sumY, 0);
        EXPECT_EQ(e.moveX, 0);
        EXPECT_EQ(e.fillType, 0x40);
        EXPECT_EQ(e.bitmapId, 100);
        ASSERT_GE(e.bits.size(), 4u);
        for (int bits : e.bits) EXPECT_LE(bits, 17);
        if (c.edgeBits) {
            EXPECT_EQ(e.bits[0], c.edgeBits) << c.w;
        }
        if ((c.w - 1) * 20 > 65535) {
            EXPECT_GT(e.bits.size(), 4u) << c.w;  // long edges split
        } else {
            EXPECT_EQ(e.bits.size(), 4u) << c.w;
        }
    }
}

TEST(SwfWriter, FrameIdsNeverCollide) {
    std::set<WORD> ids;
    // 32767 frames with two ids each use 65534 of the 65535 non-zero WORD values, so there is
    // almost no slack in the numbering.
    for (int i = 0; i <= 32766; ++i) {
        EXPECT_TRUE(ids.insert(SwfFrameBitmapId(i)).second) << i;
        EXPECT_TRUE(ids.insert(SwfFrameShapeId(i)).second) << i;
    }
    EXPECT_EQ(SwfFrameBitmapId(0), 100);
    EXPECT_EQ(SwfFrameShapeId(0), 1);
    EXPECT_EQ(ids.count(0), 0u);
}

TEST(SwfWriter, ShapeSerialisesOnceThoughAskedTwice) {
    CSwfShape shape(1, CSwfRect(0, 0, 10, 10), 1);
    shape.AddFillStyle(100, 0x40, RECT{0, 0, 10, 10}, RECT{0, 0, 10, 10});
    shape.AddFillStyle(100, 0x30, RECT{0, 0, 10, 10}, RECT{0, 0, 10, 10});  // not a bitmap fill: ignored
    shape.LineTo(10, 0);
    const std::size_t size = shape.GetSize();
    std::vector<BYTE> first(shape.GetBytes(), shape.GetBytes() + size);
    EXPECT_EQ(shape.GetSize(), size);
    EXPECT_EQ(std::vector<BYTE>(shape.GetBytes(), shape.GetBytes() + shape.GetSize()), first);
    // Offset 8 is the 6-byte long tag header plus the 2-byte id. A count of 1 shows that the
    // second style was dropped.
    EXPECT_EQ(first[ParseRect(first, 8).end], 1);  // one fill style, after header, id and bounds
}

TEST(SwfWriter, PlaceObjectAndColourTransformRecords) {
    CSwfMovie movie;
    CSwfShape shape(7, CSwfRect(0, 0, 1, 1), 1);
    shape.m_matrix.Set(1, 1, 0, 0, 0, 0);
    const CSwfColorTransform cx(1, 1, 1, 0.5, 0, 0, 0, -10);
    // The movie is never opened; tags collect in memory, and the checks below read only this first
    // placement.
    movie.PlaceObject(shape, 3, true, &cx);
    movie.PlaceObject(shape, 3, false, nullptr);
    const auto& t = movie.GetTagBytes();
    ASSERT_GE(t.size(), 12u);
    EXPECT_EQ(t[0] | (t[1] << 8), (26 << 6) | 0x3F);
    // The flags announce a matrix, a character id and a colour transform.
    EXPECT_EQ(t[6], 0x04 | 0x02 | 0x08);
    EXPECT_EQ(t[7] | (t[8] << 8), 3);
    EXPECT_EQ(t[9] | (t[10] << 8), 7);
    // MATRIX: HasScale, 18-bit scales of 65536, no rotation, no translation.
    BitReader r(t, 11);
    EXPECT_EQ(r.U(1), 1u);
    const int n = r.U(5);
    // Scale 1 is 65536 in 16.16 fixed point: 17 bits plus the sign.
    EXPECT_EQ(n, 18);
    EXPECT_EQ(r.S(n), 65536);
    EXPECT_EQ(r.S(n), 65536);
    EXPECT_EQ(r.U(1), 0u);
    EXPECT_EQ(r.U(5), 0u);
    BitReader c(t, r.ByteEnd());
    EXPECT_EQ(c.U(2), 3u);  // add and multiply terms
    // One width serves all eight terms, four multipliers and then four additions. Multipliers are
    // 8.8 fixed point, so 1 is 256 and 0.5 is 128.
    const int cb = c.U(4);
    EXPECT_EQ(cb, 10);  // 256 needs 10 signed bits
    EXPECT_EQ(c.S(cb), 256);
    c.S(cb);
    c.S(cb);
    EXPECT_EQ(c.S(cb), 128);
    c.S(cb);
    c.S(cb);
    c.S(cb);
    EXPECT_EQ(c.S(cb), -10);
}

// A 12-frame movie of real JPEG frames: the structure holds and, where ffprobe reads SWF bitmaps,
// it finds the 12 frames at the frame size.
TEST(SwfWriter, TwelveFrameMovie) {
    SwfTempDir dir;
    const int w = 64, h = 64;
    const fs::path file = dir.path / "anim.swf";
    CSwfMovie movie;
    ASSERT_TRUE(movie.Open(file.string(), w, h, 12));
    movie.SetBackgroundColor(RGB(10, 20, 30));
    for (int i = 0; i < 12; ++i) {
        CDib frame;
        ASSERT_TRUE(frame.Create(w, h, true));
        // The step of 20 gives each frame its own colour and peaks at 220, still within one byte.
        frame.Fill(0xFF000000u | static_cast<std::uint32_t>(i * 20) << 16 | 0x8040u);
        const fs::path jpeg = dir.path / "frame.jpg";
        ASSERT_TRUE(frame.SaveJpeg(jpeg.string(), true, 90, 0));
        CSwfJpegBitmap bitmap(SwfFrameBitmapId(i), jpeg.string());
        AddSwfBitmapFrame(movie, i, w, h, bitmap);
    }
    ASSERT_TRUE(movie.Close());
    const auto bytes = ReadSwfFile(file);
    Movie m = ParseMovie(bytes);
    EXPECT_EQ(m.frames, 12);
    EXPECT_EQ(m.rate, 12 << 8);
    // The background and End tags, plus bitmap, shape, place, show and remove for each frame.
    ASSERT_EQ(m.tags.size(), 2u + 12 * 5);
    EXPECT_EQ(m.tags[0].code, 9);
    EXPECT_EQ(bytes[m.tags[0].body], 10);
    EXPECT_EQ(bytes[m.tags[0].body + 2], 30);

    // Skipping only here lets the structure checks above run on every machine.
    if (FindOnPath("ffprobe").empty()) GTEST_SKIP() << "ffprobe not available";
    ProcessResult r =
        RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", file.string()},
                   60000);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    // Trims trailing newlines; for empty output npos + 1 wraps to 0 and the comparison simply
    // fails.
    EXPECT_EQ(r.output.substr(0, r.output.find_last_not_of("\n") + 1), "mjpeg,64,64,12");
}
