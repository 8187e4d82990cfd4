// The GIF codec: LZW round trips at every code width, the block walk (graphic control extensions,
// several images, interlacing, colour tables) on GIFs assembled byte by byte, and damaged data.
#include "imaging/gif_codec.h"

#include <gtest/gtest.h>

#include <random>

#include "image_file_test_helpers.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"

using namespace imgtest;

namespace {

void Word(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// A GIF assembled block by block.
class CGifBuilder {
public:
    CGifBuilder(int width, int height, int globalColours = 0) {
        const char* sig = "GIF89a";
        m_bytes.assign(sig, sig + 6);
        Word(m_bytes, width);
        Word(m_bytes, height);
        int bits = 0;
        while ((2 << bits) < globalColours) ++bits;
        m_bytes.push_back(uint8_t(globalColours ? 0x80 | 0x70 | bits : 0));
        m_bytes.push_back(0);
        m_bytes.push_back(0);
        if (globalColours) AddTable(2 << bits, 0);
    }
    // Colour i of a table: red = i * 8 + salt, green = 255 - i, blue = salt.
    static uint32_t TableColour(int i, int salt) {
        return 0xFF000000u | (uint32_t((i * 8 + salt) & 0xFF) << 16) | (uint32_t(255 - i) << 8) |
               uint32_t(salt);
    }
    void AddTable(int entries, int salt) {
        for (int i = 0; i < entries; ++i) {
            uint32_t c = TableColour(i, salt);
            m_bytes.push_back(uint8_t(c >> 16));
            m_bytes.push_back(uint8_t(c >> 8));
            m_bytes.push_back(uint8_t(c));
        }
    }
    void AddGraphicControl(bool transparent, int index) {
        m_bytes.insert(m_bytes.end(), {0x21, 0xF9, 4, uint8_t(transparent ? 1 : 0), 0, 0, uint8_t(index), 0});
    }
    void AddComment(const std::string& text) {
        m_bytes.insert(m_bytes.end(), {0x21, 0xFE, uint8_t(text.size())});
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
    }
    // indices in file order (interlaced pictures pass them in pass order).
    void AddImage(int left, int top, int width, int height, const std::vector<uint8_t>& indices,
                  int minCodeSize = 8, bool interlaced = false, int localColours = 0, int salt = 0) {
        m_bytes.push_back(0x2C);
        Word(m_bytes, left);
        Word(m_bytes, top);
        Word(m_bytes, width);
        Word(m_bytes, height);
        int bits = 0;
        while ((2 << bits) < localColours) ++bits;
        m_bytes.push_back(uint8_t((interlaced ? 0x40 : 0) | (localColours ? 0x80 | bits : 0)));
        if (localColours) AddTable(2 << bits, salt);
        m_bytes.push_back(uint8_t(minCodeSize));
        CGifCodec::CompressLzw(indices.data(), indices.size(), minCodeSize, m_bytes);
    }
    void Finish() { m_bytes.push_back(0x3B); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

int ReadGifBytes(CDib& image, const std::vector<uint8_t>& bytes) {
    return ReadGifMemory(image, bytes.data(), bytes.size(), true);
}

}  // namespace

TEST(GifCodec, LzwRoundTripsAtEveryCodeSizeAndThroughTableResets) {
    std::mt19937 rng(7);
    struct Case {
        int minCodeSize;
        int width, height;
        bool runs;  // long runs fill the string table fast; noise forces 12-bit codes and resets
    };
    const std::vector<Case> cases = {{2, 5, 3, false}, {2, 300, 200, true},  {4, 64, 64, false},
                                     {8, 1, 1, false}, {8, 256, 256, false}, {8, 300, 170, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minCodeSize);
        std::vector<uint8_t> indices(size_t(c.width) * c.height);
        const int colours = 1 << c.minCodeSize;
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint8_t(c.runs ? (i / 37) % colours : rng() % colours);
        CGifBuilder gif(c.width, c.height, colours < 4 ? 4 : colours);
        gif.AddImage(0, 0, c.width, c.height, indices, c.minCodeSize);
        gif.Finish();
        CDib image;
        ASSERT_EQ(ReadGifBytes(image, gif.Bytes()), 8);
        ASSERT_EQ(image.GetWidth(), c.width);
        const int mask = colours <= 2 ? 1 : colours <= 16 ? 0xF : 0xFF;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(image.GetPixel(x, y),
                          CGifBuilder::TableColour(indices[size_t(y) * c.width + x] & mask, 0))
                    << x << "," << y;
    }
}

TEST(GifCodec, TransparencyFollowsTheLatestGraphicControlExtension) {
    std::vector<uint8_t> indices = {0, 1, 2, 3};
    // No extension at all: nothing transparent.
    {
        CGifBuilder gif(4, 1, 4);
        gif.AddImage(0, 0, 4, 1, indices, 2);
        gif.Finish();
        CDib image;
        ASSERT_EQ(ReadGifBytes(image, gif.Bytes()), 8);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(image.GetPixel(x, 0) >> 24, 0xFFu);
    }
    // An extension before the first image holds for a later one; a later one without the flag ends it.
    {
        CGifBuilder gif(4, 1, 4);
        gif.AddGraphicControl(true, 2);
        gif.AddComment("first");
        gif.AddImage(0, 0, 4, 1, indices, 2);
        gif.AddImage(0, 0, 4, 1, indices, 2);
        gif.Finish();
        CDib image;
        ASSERT_EQ(ReadGifBytes(image, gif.Bytes()), 8);
        EXPECT_EQ(image.GetPixel(2, 0), CGifBuilder::TableColour(2, 0) & 0x00FFFFFF);  // colour bits stay
        EXPECT_EQ(image.GetPixel(1, 0) >> 24, 0xFFu);

        CGifBuilder off(4, 1, 4);
        off.AddGraphicControl(true, 2);
        off.AddImage(0, 0, 4, 1, indices, 2);
        off.AddGraphicControl(false, 2);
        off.AddImage(0, 0, 4, 1, indices, 2);
        off.Finish();
        CDib second;
        ASSERT_EQ(ReadGifBytes(second, off.Bytes()), 8);
        EXPECT_EQ(second.GetPixel(2, 0) >> 24, 0xFFu);
    }
}

TEST(GifCodec, IndicesAreMaskedToTheTableSize) {
    // Index 3 with a 2-colour table reads as 1; index 0x13 with a 16-colour table as 3.
    CGifBuilder two(2, 1);
    two.AddImage(0, 0, 2, 1, {3, 2}, 2, false, 2, 1);
    two.Finish();
    CDib a;
    ASSERT_EQ(ReadGifBytes(a, two.Bytes()), 8);
    EXPECT_EQ(a.GetPixel(0, 0), CGifBuilder::TableColour(1, 1));
    EXPECT_EQ(a.GetPixel(1, 0), CGifBuilder::TableColour(0, 1));

    CGifBuilder sixteen(1, 1);
    sixteen.AddImage(0, 0, 1, 1, {0x13}, 5, false, 16, 2);
    sixteen.Finish();
    CDib b;
    ASSERT_EQ(ReadGifBytes(b, sixteen.Bytes()), 8);
    EXPECT_EQ(b.GetPixel(0, 0), CGifBuilder::TableColour(3, 2));
}

TEST(GifCodec, InterlacedRowsArriveInPassOrder) {
    struct Case {
        int height;
        std::vector<int> fileOrder;  // image row of each row in the file
    };
    const std::vector<Case> cases = {
        {3, {0, 2, 1}}, {4, {0, 2, 1, 3}}, {1, {0}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        std::vector<uint8_t> indices;
        for (int row : c.fileOrder)
            indices.insert(indices.end(), 2, uint8_t(row));  // each file row holds its image row's index
        CGifBuilder gif(2, c.height, 16);
        gif.AddImage(0, 0, 2, c.height, indices, 4, true);
        gif.Finish();
        CDib image;
        ASSERT_EQ(ReadGifBytes(image, gif.Bytes()), 8);
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(image.GetPixel(1, y), CGifBuilder::TableColour(y, 0)) << y;
    }
}

TEST(GifCodec, TheLastImageWinsAtItsOwnSize) {
    CGifBuilder gif(10, 10, 4);
    gif.AddImage(0, 0, 10, 10, std::vector<uint8_t>(100, 1), 2);
    gif.AddImage(5, 7, 3, 2, {0, 1, 2, 3, 0, 1}, 2, false, 4, 9);
    gif.Finish();
    CDib image;
    ASSERT_EQ(ReadGifBytes(image, gif.Bytes()), 8);
    ASSERT_EQ(image.GetWidth(), 3);
    ASSERT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetPixel(0, 0), CGifBuilder::TableColour(0, 9));  // the local table
    EXPECT_EQ(image.GetPixel(0, 1), CGifBuilder::TableColour(3, 9));
}

TEST(GifCodec, DamagedCutShortAndHostileFilesFail) {
    std::vector<uint8_t> indices(64 * 64);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i * 7) % 256);
    CGifBuilder good(64, 64, 256);
    good.AddImage(0, 0, 64, 64, indices);
    good.Finish();
    CDib ok;
    ASSERT_EQ(ReadGifBytes(ok, good.Bytes()), 8);
    // Without its trailer only, every pixel is there: the picture loads.
    auto noTrailer = good.Bytes();
    noTrailer.pop_back();
    CDib whole;
    ASSERT_EQ(ReadGifBytes(whole, noTrailer), 8);
    EXPECT_EQ(whole.GetPixel(5, 63), ok.GetPixel(5, 63));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Cut short inside the image data: half a picture is no picture.
    auto cut = good.Bytes();
    cut.resize(cut.size() / 2);
    cases.push_back({"cut in half", cut});
    // Only the last data bytes and the trailer missing.
    auto tail = good.Bytes();
    tail.resize(tail.size() - 4);
    cases.push_back({"cut before the end of the data", tail});
    // Cut inside the descriptor of a second image.
    CGifBuilder two(4, 4, 4);
    two.AddImage(0, 0, 4, 4, std::vector<uint8_t>(16, 1), 2);
    two.Finish();
    auto announced = two.Bytes();
    announced.pop_back();
    announced.insert(announced.end(), {0x2C, 0, 0, 0});
    cases.push_back({"a second image cut inside its descriptor", announced});
    // Cut right after the first data bytes: not one row arrived.
    auto stub = good.Bytes();
    stub.resize(13 + 256 * 3 + 10 + 3);
    cases.push_back({"cut before the first row", stub});
    auto badSignature = good.Bytes();
    badSignature[3] = '7' + 10;
    cases.push_back({"no GIF8 signature", badSignature});
    CGifBuilder noImage(4, 4, 4);
    noImage.Finish();
    cases.push_back({"no image", noImage.Bytes()});
    for (int minSize : {1, 10, 12}) {
        CGifBuilder bad(2, 2, 4);
        bad.AddImage(0, 0, 2, 2, {0, 1, 2, 3}, 2);
        bad.Finish();
        // The minimum code size byte follows the 13 header bytes, the 12-byte table and the descriptor.
        bad.Bytes()[13 + 12 + 10] = uint8_t(minSize);
        cases.push_back({"minimum code size out of range", bad.Bytes()});
    }
    CGifBuilder huge(20000, 2, 4);
    huge.AddImage(0, 0, 20000, 2, std::vector<uint8_t>(40000, 1), 2);
    huge.Finish();
    cases.push_back({"wider than 16384", huge.Bytes()});
    CGifBuilder empty(4, 4, 4);
    empty.AddImage(0, 0, 0, 4, {}, 2);
    empty.Finish();
    cases.push_back({"zero width", empty.Bytes()});
    // Codes far above the next free code build a table whose chains loop back on themselves.
    CGifBuilder cyclic(8, 8, 4);
    cyclic.Bytes().insert(cyclic.Bytes().end(), {0x2C, 0, 0, 0, 0, 8, 0, 8, 0, 0, 2, 6});
    cyclic.Bytes().insert(cyclic.Bytes().end(),
                          {0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0x00, 0x3B});
    cases.push_back({"codes that point nowhere", cyclic.Bytes()});
    for (const auto& c : cases) {
        CDib image;
        EXPECT_EQ(ReadGifBytes(image, c.bytes), 0) << c.name;
        EXPECT_EQ(image.GetBitDepth(), 0) << c.name;
    }
}

TEST(GifCodec, WrittenFileLayoutAndRoundTrip) {
    CScratchDir dir;
    CDib image;
    MakeReferenceImage(image, true);
    const std::string path = dir.File("out.gif");
    ASSERT_TRUE(image.SaveGif(path, false));
    auto bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 801u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");  // it carries a control extension
    EXPECT_EQ(bytes[10], 0xE7);
    // 6 + 7 + 768 header bytes, the 8-byte extension naming index 0 transparent, the descriptor and
    // the code size: the first data sub-block starts at byte 800.
    const std::vector<uint8_t> gce = {0x21, 0xF9, 4, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 781, bytes.begin() + 789), gce);
    EXPECT_EQ(bytes[789], 0x2C);
    EXPECT_EQ(bytes[799], 8);
    EXPECT_EQ(bytes.back(), 0x3B);

    CDib back;
    ASSERT_EQ(back.Load(path), 8);
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x) {
            uint32_t want = ReferenceAlphaColour(x, y);
            if ((want >> 24) == 0) {
                EXPECT_EQ(back.GetPixel(x, y) >> 24, 0u) << x << "," << y;
            } else {
                // Partly transparent pixels become opaque; fewer than 256 colours stay exact.
                EXPECT_EQ(back.GetPixel(x, y), 0xFF000000u | want) << x << "," << y;
            }
        }
}

TEST(GifCodec, OpaqueImageNeverUsesTheTransparentIndex) {
    CScratchDir dir;
    CDib image;
    MakeReferenceImage(image, false);
    ASSERT_TRUE(image.SaveGif(dir.File("o.gif"), true));
    CDib back;
    ASSERT_EQ(back.Load(dir.File("o.gif")), 8);
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x) EXPECT_EQ(back.GetPixel(x, y) >> 24, 0xFFu);
    if (HaveTool("identify")) {
        std::string out;
        ASSERT_EQ(RunTool({"identify", "-format", "%m %w %h\n", dir.File("o.gif")}, &out), 0);
        EXPECT_EQ(out, "GIF 8 4\n");
    }
}
