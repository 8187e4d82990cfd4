// The animated GIF writer: the block structure (loop, comment, per-frame control and local tables), the
// pixels as the program's own reader and ImageMagick decode them, transparency from a 32-bit frame, and
// the calls it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imaging/dib.h"
#include "imaging/gif_animation.h"
#include "imaging/gif_codec.h"
#include "platform/process.h"
#include "support/scratch_folder.h"

namespace {

// The -1 defaults mark values that no control block supplied, so a frame without one differs from
// a frame whose block holds zeros.
struct CGifFrameInfo {
    int disposal = -1;
    bool transparentFlag = false;
    int delay = -1;
    int transparentIndex = -1;
    int width = 0, height = 0;
    int tableSize = 0;  // local colour table entries, 0 when none
};

struct CGifInfo {
    bool valid = false;
    int width = 0, height = 0;
    // Starts as true so that a test expecting no global table passes only after the header has
    // really been read.
    bool globalTable = true;
    // Stays -1 when the file has no NETSCAPE2.0 block, which is distinct from a stored count of 0.
    int loop = -1;
    std::string comment;
    std::vector<CGifFrameInfo> frames;
    bool trailer = false;
};

// Walks the blocks of a GIF file without decoding the image data.
CGifInfo ParseGif(const std::string& data) {
    CGifInfo info;
    // Reads past the end give 0, so the walk over a cut file needs no bounds check at each field.
    auto byte = [&](size_t at) { return at < data.size() ? static_cast<uint8_t>(data[at]) : 0; };
    auto word = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
    // The signature takes 6 bytes and the screen descriptor 7, so the first block starts at byte
    // 13.
    if (data.size() < 13 || data.compare(0, 6, "GIF89a") != 0) return info;
    info.width = word(6);
    info.height = word(8);
    info.globalTable = (byte(10) & 0x80) != 0;
    size_t at = 13;
    // Collects the control block's values until the image they belong to is reached.
    CGifFrameInfo pending;
    // Expects `at` on a length byte. Each sub-block is that byte plus as many data bytes, and a
    // zero length ends the chain; the final increment steps over that zero.
    auto skipSubBlocks = [&](std::string* text) {
        while (at < data.size() && byte(at) != 0) {
            const size_t n = byte(at);
            if (text) text->append(data, at + 1, n);
            at += 1 + n;
        }
        ++at;
    };
    while (at < data.size()) {
        const uint8_t b = byte(at);
        if (b == 0x3B) {
            info.trailer = true;
            break;
        }
        if (b == 0x21) {
            const uint8_t label = byte(at + 1);
            if (label == 0xF9) {
                // The packed byte holds the disposal in bits 2 to 4 and the transparency flag in
                // bit 0: 0x09 gives disposal 2 with the flag set.
                pending.disposal = (byte(at + 3) >> 2) & 7;
                pending.transparentFlag = (byte(at + 3) & 1) != 0;
                pending.delay = word(at + 4);
                pending.transparentIndex = byte(at + 6);
                // Introducer, label, length byte, four data bytes and the terminator make 8.
                at += 8;
            } else if (label == 0xFF && data.compare(at + 3, 11, "NETSCAPE2.0") == 0) {
                // The name ends at offset 14, where a sub-block's length byte stands; an
                // identifier byte follows, then the count at 16. The position then moves only to
                // 14, because the skip must start on a length byte.
                info.loop = word(at + 16);
                at += 2 + 1 + 11;
                skipSubBlocks(nullptr);
            } else if (label == 0xFE) {
                at += 2;
                skipSubBlocks(&info.comment);
            } else {
                at += 2;
                skipSubBlocks(nullptr);
            }
        } else if (b == 0x2C) {
            // The left and top words at offsets 1 and 3 are passed over; the whole descriptor is
            // 10 bytes long.
            pending.width = word(at + 5);
            pending.height = word(at + 7);
            const uint8_t packed = byte(at + 9);
            at += 10;
            if (packed & 0x80) {
                // The low three bits n stand for 2^(n+1) entries of three bytes each, so n = 1
                // means 4 entries and 12 bytes to skip.
                pending.tableSize = 1 << ((packed & 7) + 1);
                at += 3 * static_cast<size_t>(pending.tableSize);
            }
            ++at;  // minimum code size
            skipSubBlocks(nullptr);
            info.frames.push_back(pending);
            // Without this reset, an image lacking its own control block or local table would
            // inherit the previous frame's values.
            pending = CGifFrameInfo();
        } else {
            // An unknown block leaves `valid` false, though the frames found so far are still
            // returned.
            return info;
        }
    }
    // Running out of data between blocks also ends here, so callers check `trailer` separately.
    info.valid = true;
    return info;
}

RGBQUAD PaletteRgb(uint8_t r, uint8_t g, uint8_t b) {
    RGBQUAD q;
    q.rgbRed = r;
    q.rgbGreen = g;
    q.rgbBlue = b;
    return q;
}

// Gives the opaque ARGB value that GetPixel is compared with: (10, 200, 30) becomes 0xFF0AC81E.
uint32_t Argb(const RGBQUAD& q) {
    return 0xFF000000u | uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
}

TEST(GifAnimation, WritesLoopCommentAndOneControlBlockPerFrame) {
    CScratchFolder scratch;
    const std::string path = scratch / "a.gif";
    constexpr int kW = 200, kH = 150;
    // Frame 0: two colours (the smallest table); frame 1: three colours with index 0 transparent;
    // frame 2: 256 colours of random indices, long enough to fill and reset the LZW string table.
    std::vector<uint8_t> two(kW * kH), three(kW * kH), many(kW * kH);
    // The fixed seed repeats the same noise on every run.
    std::mt19937 random(7);
    for (int i = 0; i < kW * kH; ++i) {
        two[i] = static_cast<uint8_t>((i / kW + i % kW) % 2);
        // Three vertical bands: columns 0 to 66 get index 0, 67 to 133 index 1, and the rest index
        // 2.
        three[i] = static_cast<uint8_t>((i % kW) * 3 / kW);
        many[i] = static_cast<uint8_t>(random() & 0xFF);
    }
    const RGBQUAD palette2[2] = {PaletteRgb(255, 0, 0), PaletteRgb(0, 0, 255)};
    const RGBQUAD palette3[3] = {PaletteRgb(0, 0, 0), PaletteRgb(10, 200, 30), PaletteRgb(250, 250, 5)};
    std::vector<RGBQUAD> palette256(256);
    // Blue wraps around at 256, but red equals the index, so no two entries match and a wrong
    // index shows as a wrong colour.
    for (int i = 0; i < 256; ++i) palette256[i] = PaletteRgb(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7));

    CGifAnimationWriter writer;
    // The count 65536 is one more than a word can hold; the file is expected to carry 65535.
    ASSERT_TRUE(writer.Open(path, kW, kH, 65536, "Tellivar Lumivex animation"));
    ASSERT_TRUE(writer.AddIndexedFrame(two.data(), palette2, 2, 10, 2, -1));
    ASSERT_TRUE(writer.AddIndexedFrame(three.data(), palette3, 3, 13, 2, 0));
    ASSERT_TRUE(writer.AddIndexedFrame(many.data(), palette256.data(), 256, 70000, 2, -1));
    EXPECT_EQ(writer.GetFrameCount(), 3);
    ASSERT_TRUE(writer.Close());

    const CGifInfo info = ParseGif(CScratchFolder::Read(path));
    ASSERT_TRUE(info.valid);
    EXPECT_TRUE(info.trailer);
    EXPECT_EQ(info.width, kW);
    EXPECT_EQ(info.height, kH);
    EXPECT_FALSE(info.globalTable);
    EXPECT_EQ(info.loop, 65535);
    EXPECT_EQ(info.comment, "Tellivar Lumivex animation");
    ASSERT_EQ(info.frames.size(), 3u);
    // Table sizes round up to a power of two, so the three-colour frame has 4 entries.
    const struct {
        int delay, tableSize;
        bool transparent;
    } expected[3] = {{10, 2, false}, {13, 4, true}, {65535, 256, false}};  // delays clamp to a word
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info.frames[i].disposal, 2);
        EXPECT_EQ(info.frames[i].delay, expected[i].delay);
        EXPECT_EQ(info.frames[i].tableSize, expected[i].tableSize);
        EXPECT_EQ(info.frames[i].transparentFlag, expected[i].transparent);
        if (expected[i].transparent) EXPECT_EQ(info.frames[i].transparentIndex, 0);
        EXPECT_EQ(info.frames[i].width, kW);
        EXPECT_EQ(info.frames[i].height, kH);
    }

    // The program's reader decodes the last image exactly.
    CDib last;
    ASSERT_TRUE(CGifCodec(&last, 1).Load(path));
    ASSERT_EQ(last.GetWidth(), kW);
    // Counting mismatches reports one failure instead of up to 30000.
    int wrong = 0;
    for (int i = 0; i < kW * kH; ++i)
        wrong += last.GetPixel(i % kW, i / kW) != Argb(palette256[many[i]]) ? 1 : 0;
    EXPECT_EQ(wrong, 0);

    // An outside decoder agrees on every frame's pixels (frame 1's index 0 is transparent).
    if (FindOnPath("convert").empty()) GTEST_SKIP() << "ImageMagick not installed";
    const ProcessResult r =
        RunProcess({"convert", path, "-depth", "8", "RGBA:" + (scratch / "frames.rgba")}, 60000);
    ASSERT_TRUE(r.started && r.exitCode == 0);
    const std::string rgba = CScratchFolder::Read(scratch / "frames.rgba");
    // Three frames of raw RGBA take 360000 bytes; the pointer arithmetic below relies on this
    // size. Frame 1, for example, starts at byte 120000.
    ASSERT_EQ(rgba.size(), size_t(3) * kW * kH * 4);
    const std::vector<uint8_t>* indices[3] = {&two, &three, &many};
    const RGBQUAD* palettes[3] = {palette2, palette3, palette256.data()};
    for (int f = 0; f < 3; ++f) {
        int mismatches = 0;
        for (int i = 0; i < kW * kH; ++i) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(rgba.data()) + (size_t(f) * kW * kH + i) * 4;
            const uint8_t index = (*indices[f])[i];
            if (f == 1 && index == 0) {
                // Only alpha is compared, since the colour beneath a transparent pixel is not part
                // of the check.
                mismatches += p[3] != 0 ? 1 : 0;
                continue;
            }
            const RGBQUAD c = palettes[f][index];
            mismatches += (p[0] != c.rgbRed || p[1] != c.rgbGreen || p[2] != c.rgbBlue || p[3] != 255) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0) << "frame " << f;
    }
}

TEST(GifAnimation, QuantisesFramesAndKeepsFullyTransparentPixelsTransparent) {
    CScratchFolder scratch;
    const std::string path = scratch / "t.gif";
    CDib frame;
    ASSERT_TRUE(frame.Create(16, 8, true));
    // Columns 0 to 3 are transparent, 4 to 9 dark and 10 to 15 light, so the pixels sampled later
    // at x = 1, 5 and 12 each fall in a different band.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            frame.GetRow(y)[x] = x < 4 ? 0x00000000u : (x < 10 ? 0xFF102030u : 0xFFE0C0A0u);
    const std::vector<uint32_t> before(frame.GetPixels(), frame.GetPixels() + 16 * 8);

    CGifAnimationWriter writer;
    ASSERT_TRUE(writer.Open(path, 16, 8, 65536, ""));
    // The first frame is written with transparency and dithering, the second with neither.
    ASSERT_TRUE(writer.AddFrame(frame, 10, 2, true, true));
    ASSERT_TRUE(writer.AddFrame(frame, 10, 2, false, false));
    ASSERT_TRUE(writer.Close());
    // The frame itself is left as it was (dithering works on a copy).
    EXPECT_EQ(std::vector<uint32_t>(frame.GetPixels(), frame.GetPixels() + 16 * 8), before);

    const CGifInfo info = ParseGif(CScratchFolder::Read(path));
    ASSERT_TRUE(info.valid);
    EXPECT_TRUE(info.comment.empty());
    ASSERT_EQ(info.frames.size(), 2u);
    EXPECT_TRUE(info.frames[0].transparentFlag);
    EXPECT_FALSE(info.frames[1].transparentFlag);
    EXPECT_LE(info.frames[0].tableSize, 4);  // transparent entry + two colours

    // Without transparency the last frame keeps the colours of the opaque pixels exactly.
    CDib decoded;
    ASSERT_TRUE(CGifCodec(&decoded, 1).Load(path));
    EXPECT_EQ(decoded.GetPixel(5, 3), 0xFF102030u);
    EXPECT_EQ(decoded.GetPixel(12, 7), 0xFFE0C0A0u);

    // With transparency: a file of only the first frame decodes the left columns as transparent.
    CGifAnimationWriter single;
    ASSERT_TRUE(single.Open(scratch / "one.gif", 16, 8, 0, ""));
    ASSERT_TRUE(single.AddFrame(frame, 10, 2, true, false));
    ASSERT_TRUE(single.Close());
    EXPECT_EQ(ParseGif(CScratchFolder::Read(scratch / "one.gif")).loop, -1);  // no loop block asked for
    CDib one;
    ASSERT_TRUE(CGifCodec(&one, 1).Load(scratch / "one.gif"));
    EXPECT_EQ(one.GetPixel(1, 1) >> 24, 0u);
    EXPECT_EQ(one.GetPixel(5, 3), 0xFF102030u);
    EXPECT_EQ(one.GetPixel(12, 7), 0xFFE0C0A0u);
}

TEST(GifAnimation, RefusesWhatItCannotWrite) {
    CScratchFolder scratch;
    CGifAnimationWriter writer;
    // The 3 is the one entry that a two-colour palette cannot cover.
    const uint8_t indices[4] = {0, 1, 3, 0};
    const RGBQUAD palette[2] = {PaletteRgb(1, 2, 3), PaletteRgb(4, 5, 6)};
    EXPECT_FALSE(writer.AddIndexedFrame(indices, palette, 2, 10, 2, -1));  // not open
    EXPECT_FALSE(writer.Close());
    EXPECT_FALSE(writer.Open(scratch / "zero.gif", 0, 5, 1, ""));
    // The size fields are 16-bit words, so 65535 is the largest width.
    EXPECT_FALSE(writer.Open(scratch / "huge.gif", 70000, 5, 1, ""));
    EXPECT_FALSE(writer.Open(scratch / "missing/folder/x.gif", 2, 2, 1, ""));
    // The same writer must still open after three failed attempts.
    ASSERT_TRUE(writer.Open(scratch / "x.gif", 2, 2, 1, ""));
    EXPECT_FALSE(writer.Open(scratch / "y.gif", 2, 2, 1, ""));  // already open
    EXPECT_FALSE(writer.AddIndexedFrame(indices, palette, 2, 10, 2, -1));  // index 3 beyond a 2-entry table
    EXPECT_FALSE(writer.AddIndexedFrame(indices, palette, 0, 10, 2, -1));
    // Index 3 would fit a table of 257, so the count alone has to cause the refusal, and before
    // the two-entry palette is read that far.
    EXPECT_FALSE(writer.AddIndexedFrame(indices, palette, 257, 10, 2, -1));
    CDib wrongSize;
    ASSERT_TRUE(wrongSize.Create(3, 2, true));
    EXPECT_FALSE(writer.AddFrame(wrongSize, 10, 2, false, false));
    // Refused frames are not counted and do not spoil the writer, which still closes successfully
    // with no frames.
    EXPECT_EQ(writer.GetFrameCount(), 0);
    EXPECT_TRUE(writer.Close());
}

}  // namespace
