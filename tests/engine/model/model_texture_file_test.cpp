// Pictures for model textures: the size read from the header before decoding, reduction while decoding
// to the side limit and the texel budget, and refusal of headers that declare more than the data holds.
#include "engine/model/model_texture_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>

#include "engine/model/gltf_test_helpers.h"
#include "imaging/dib.h"

namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 64 x 48 picture of one colour in the given format.
std::vector<std::uint8_t> Picture(const std::string& extension, std::uint32_t colour = 0xFF2080C0u) {
    CDib image;
    image.Create(64, 48, true);
    image.Fill(colour);
    const std::string path = model_test::MakeTempFolder("pic") + "/p." + extension;
    const bool saved = extension == "png"    ? image.SavePng(path, 32, 96)
                       : extension == "jpg"  ? image.SaveJpeg(path, true, 95, 96)
                       : extension == "bmp"  ? image.SaveBmp(path, 24, false)
                       : extension == "webp" ? image.SaveWebP(path, 100)
                                             : image.SaveGif(path, false);
    EXPECT_TRUE(saved) << extension;
    return ReadBytes(path);
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void PngChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    PutBe32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A valid PNG head that declares width x height RGBA pixels, followed by a few compressed rows only.
std::vector<std::uint8_t> PngDeclaring(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    std::vector<std::uint8_t> raw(1 + std::min<std::size_t>(width, 4096) * 4, 0x40);
    raw[0] = 0;
    std::vector<std::uint8_t> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

// A width x height RGBA PNG of a pattern with transparent and half-transparent pixels, interlaced (the
// seven passes of Adam7) or not.
std::vector<std::uint8_t> PatternPng(std::uint32_t width, std::uint32_t height, bool interlaced) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, std::uint8_t(interlaced ? 1 : 0)});
    PngChunk(out, "IHDR", ihdr);
    static const std::uint32_t x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
    static const std::uint32_t y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    std::vector<std::uint8_t> raw;
    for (int pass = interlaced ? 0 : 6; pass < 7; ++pass) {
        const std::uint32_t sx = interlaced ? x0[pass] : 0, ix = interlaced ? dx[pass] : 1;
        const std::uint32_t sy = interlaced ? y0[pass] : 0, iy = interlaced ? dy[pass] : 1;
        if (sx >= width || sy >= height) continue;
        for (std::uint32_t y = sy; y < height; y += iy) {
            raw.push_back(0);
            for (std::uint32_t x = sx; x < width; x += ix) {
                const std::uint32_t k = x * 2654435761u ^ y * 40503u;
                const std::uint8_t alpha = (k >> 7) % 3 == 0 ? 0 : (k >> 7) % 3 == 1 ? 0x80 : 0xFF;
                raw.insert(raw.end(), {std::uint8_t(k), std::uint8_t(k >> 8), std::uint8_t(x + y), alpha});
            }
        }
    }
    std::vector<std::uint8_t> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 1);
    packed.resize(packedSize);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

}  // namespace

TEST(ModelTextureFile, EveryFormatIsMeasuredAndReducedToTheLimits) {
    const struct {
        const char* extension;
        EPictureKind kind;
        int tolerance;
    } formats[] = {{"png", EPictureKind::kPng, 0},
                   {"jpg", EPictureKind::kJpeg, 6},
                   {"bmp", EPictureKind::kBmp, 0},
                   {"webp", EPictureKind::kWebP, 2},
                   {"gif", EPictureKind::kGif, 40}};
    // (side limit, texels left) -> the size the texture gets: whole when it fits, else halved as often
    // as the side limit or the budget ask.
    const struct {
        int side;
        std::uint64_t texels;
        int width, height;
    } limits[] = {{64, 64 * 48, 64, 48},
                  {32, 1u << 20, 32, 24},
                  {16, 1u << 20, 16, 12},
                  {64, 64 * 48 - 1, 32, 24},
                  {64, 8 * 6, 8, 6}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.extension);
        const std::vector<std::uint8_t> bytes = Picture(f.extension);
        CPictureHeader header;
        ASSERT_TRUE(ReadPictureHeader(bytes.data(), bytes.size(), header));
        EXPECT_EQ(header.kind, f.kind);
        EXPECT_EQ(header.width, 64);
        EXPECT_EQ(header.height, 48);
        for (const auto& l : limits) {
            SCOPED_TRACE(l.side);
            CDib image;
            std::string reason;
            ASSERT_TRUE(DecodeModelTexture(bytes.data(), bytes.size(), l.side, l.texels, image, reason))
                << reason;
            EXPECT_EQ(image.GetWidth(), l.width);
            EXPECT_EQ(image.GetHeight(), l.height);
            EXPECT_TRUE(Near(image.GetPixel(l.width / 2, l.height / 2), 0xFF2080C0u, f.tolerance))
                << std::hex << image.GetPixel(l.width / 2, l.height / 2);
        }
        // Nothing left of the budget: refused with a reason, not decoded.
        CDib image;
        std::string reason;
        EXPECT_FALSE(DecodeModelTexture(bytes.data(), bytes.size(), 64, 0, image, reason));
        EXPECT_EQ(reason, "too large");
        EXPECT_FALSE(image.IsValid());
    }
}

TEST(ModelTextureFile, ReductionAveragesAndKeepsTransparentPixelsFromDarkening) {
    // Left half opaque red, right half fully transparent black: reduced to one pixel per 4 x 4 block,
    // the blocks across the border are red at half alpha, not a dark red.
    CDib image;
    image.Create(8, 4, true);
    image.Fill(0x00000000u);
    image.FillRectCopy(0, 0, 5, 3, 0xFFFF0000u);
    const std::string path = model_test::MakeTempFolder("avg") + "/a.png";
    ASSERT_TRUE(image.SavePng(path, 32, 96));
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    CDib reduced;
    std::string reason;
    ASSERT_TRUE(DecodeModelTexture(bytes.data(), bytes.size(), 2, 100, reduced, reason)) << reason;
    ASSERT_EQ(reduced.GetWidth(), 2);
    ASSERT_EQ(reduced.GetHeight(), 1);
    EXPECT_EQ(reduced.GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(reduced.GetPixel(1, 0), 0x80FF0000u);
}

TEST(ModelTextureFile, InterlacedPngsAreReducedToTheSamePixelsAsPlainOnes) {
    // (size, side limit): wider than the readers of whole pictures take, and small enough for them; both
    // with blocks cut by the picture's edges.
    const struct {
        std::uint32_t width, height;
        int side, reducedWidth, reducedHeight;
    } cases[] = {{20003, 7, 4096, 2501, 1}, {61, 37, 16, 16, 10}, {9, 3, 4, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::vector<std::uint8_t> plainBytes = PatternPng(c.width, c.height, false);
        const std::vector<std::uint8_t> interlacedBytes = PatternPng(c.width, c.height, true);
        CDib plain, interlaced;
        std::string reason;
        ASSERT_TRUE(DecodeModelTexture(plainBytes.data(), plainBytes.size(), c.side, std::uint64_t(1) << 24, plain,
                                       reason))
            << reason;
        ASSERT_TRUE(DecodeModelTexture(interlacedBytes.data(), interlacedBytes.size(), c.side,
                                       std::uint64_t(1) << 24, interlaced, reason))
            << reason;
        ASSERT_EQ(plain.GetWidth(), c.reducedWidth);
        ASSERT_EQ(plain.GetHeight(), c.reducedHeight);
        ASSERT_EQ(interlaced.GetWidth(), c.reducedWidth);
        ASSERT_EQ(interlaced.GetHeight(), c.reducedHeight);
        int differing = 0;
        for (int y = 0; y < c.reducedHeight; ++y)
            for (int x = 0; x < c.reducedWidth; ++x) differing += plain.GetPixel(x, y) != interlaced.GetPixel(x, y);
        EXPECT_EQ(differing, 0);
        // Cut inside its image data, the interlaced one is damaged.
        const std::vector<std::uint8_t> cut(interlacedBytes.begin(), interlacedBytes.end() - 40);
        CDib none;
        EXPECT_FALSE(DecodeModelTexture(cut.data(), cut.size(), c.side, std::uint64_t(1) << 24, none, reason));
        EXPECT_EQ(reason, "damaged");
    }
}

TEST(ModelTextureFile, HeadersThatDeclareMoreThanTheDataHoldsAreRefusedCheaply) {
    const std::vector<std::uint8_t> png = Picture("png");
    std::vector<std::uint8_t> jpegHead = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFD,
                                          0xE8, 0xFD, 0xE8, 0x03, 0x01, 0x22, 0x00, 0x02,
                                          0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        // 30000 x 30000 pixels declared (3.6 GB), one row present: the reduced decode runs out of data.
        {"huge png", PngDeclaring(30000, 30000), "damaged"},
        // More than any picture the program reads.
        {"endless png", PngDeclaring(2000000, 1), "too large"},
        // 65000 x 65000 JPEG: beyond what scaling in the decoder reaches for this side limit.
        {"huge jpeg", jpegHead, "too large"},
        {"cut header", std::vector<std::uint8_t>(png.begin(), png.begin() + 20), "damaged"},
        {"cut data", std::vector<std::uint8_t>(png.begin(), png.end() - 30), "damaged"},
        {"no picture", std::vector<std::uint8_t>(100, 'x'), "damaged"},
        {"empty", {}, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDib image;
        std::string reason;
        EXPECT_FALSE(DecodeModelTexture(c.bytes.data(), c.bytes.size(), 256, 1u << 16, image, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(image.IsValid());
    }
    CPictureHeader header;
    ASSERT_TRUE(ReadPictureHeader(jpegHead.data(), jpegHead.size(), header));
    EXPECT_EQ(header.width, 65000);
    EXPECT_EQ(header.height, 65000);
}

TEST(ModelTextureFile, NamesResolveBesideTheModelAbsolutelyOrInItsArchive) {
    const struct {
        const char* folder;
        bool archive;
        const char* name;
        const char* resolved;
    } cases[] = {
        {"/m/models", false, "green.png", "/m/models/green.png"},
        {"/m/models", false, "../tex/green.png", "/m/tex/green.png"},
        {"/m/models", false, "./sub/../a b.png", "/m/models/a b.png"},
        {"/m/models", false, "/abs/tex.png", "/abs/tex.png"},
        {"/m/models", false, "x.dat|y.png", "/m/models/x.dat|y.png"},
        {"/m/a.dat", true, "tex.png", "/m/a.dat|tex.png"},
        {"/m/a.dat", true, "./tex/b.png", "/m/a.dat|tex/b.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveModelTexturePath(c.folder, c.archive, c.name), c.resolved) << c.name;
}

// Valid pictures the readers cannot take whole are too large, not damaged: a progressive JPEG whose
// coefficients alone need more than the decoder's work memory, a GIF or a BMP wider than any picture
// the whole-picture readers take. An SVG picture says that it is one.
TEST(ModelTextureFile, ValidPicturesBeyondTheReadersAreTooLargeAndSvgIsNamed) {
    auto le16 = [](std::vector<std::uint8_t>& out, unsigned v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    auto le32 = [&](std::vector<std::uint8_t>& out, unsigned v) {
        le16(out, v & 0xFFFF);
        le16(out, v >> 16);
    };
    // 16000 x 16000, progressive (SOF2), three components: the decoder stops at its memory limit.
    const std::vector<std::uint8_t> progressive = {
        0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x3E, 0x80, 0x3E, 0x80, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11,
        0x01, 0x03, 0x11, 0x01, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00,
        0x00, 0xFF, 0xD9};
    // 20000 x 2 GIF with a two-colour table and an empty image.
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    le16(gif, 20000);
    le16(gif, 2);
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0});
    le16(gif, 20000);
    le16(gif, 2);
    gif.insert(gif.end(), {0x00, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B});
    // 20000 x 1 BMP, 24 bits, its one row grey.
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    le32(bmp, 54 + 60000);
    le32(bmp, 0);
    le32(bmp, 54);
    le32(bmp, 40);
    le32(bmp, 20000);
    le32(bmp, 1);
    le16(bmp, 1);
    le16(bmp, 24);
    for (int k = 0; k < 6; ++k) le32(bmp, 0);
    bmp.resize(bmp.size() + 60000, 0x80);
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                            "height=\"8\"><rect width=\"8\" height=\"8\"/></svg>\n";
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"progressive jpeg", progressive, "too large"},
        {"wide gif", gif, "too large"},
        {"wide bmp", bmp, "too large"},
        {"svg", std::vector<std::uint8_t>(svg.begin(), svg.end()), "SVG pictures are not supported here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDib image;
        std::string reason;
        EXPECT_FALSE(DecodeModelTexture(c.bytes.data(), c.bytes.size(), 4096, std::uint64_t(1) << 24, image, reason));
        EXPECT_EQ(reason, c.reason);
    }
}
