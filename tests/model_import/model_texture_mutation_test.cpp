// Mutation run over the decoding of a model's pictures: a small picture of every kind, with bytes
// flipped, cut short and its head repeated, decoded whole and reduced (rows of a PNG reduced as they
// are read, an interlaced one pass by pass, JPEG and WebP scaled by their decoders, the other kinds
// resampled after decoding). Each must decode within its bounds or be refused with a reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "engine/model/model_texture_file.h"
#include "imaging/dib.h"
#include "support/scratch_folder.h"

namespace {

void PutBe32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(v >> shift));
}

void PngChunk(std::string& out, const char* type, const std::string& data) {
    PutBe32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out += std::string(type, 4) + data;
    PutBe32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start))));
}

// The picture as an interlaced RGBA PNG (its seven passes one after the other).
std::string InterlacedPng(const CDib& image) {
    const int width = image.GetWidth(), height = image.GetHeight();
    std::string out = "\x89PNG\r\n\x1a\n", ihdr;
    PutBe32(ihdr, std::uint32_t(width));
    PutBe32(ihdr, std::uint32_t(height));
    ihdr += std::string("\x08\x06\x00\x00\x01", 5);
    PngChunk(out, "IHDR", ihdr);
    static const int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
    static const int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    std::string raw;
    for (int pass = 0; pass < 7; ++pass) {
        if (x0[pass] >= width || y0[pass] >= height) continue;
        for (int y = y0[pass]; y < height; y += dy[pass]) {
            raw.push_back(0);
            for (int x = x0[pass]; x < width; x += dx[pass]) {
                const std::uint32_t p = image.GetPixel(x, y);
                raw += {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
            }
        }
    }
    std::string packed(compressBound(uLong(raw.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(packedSize);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", "");
    return out;
}

}  // namespace

TEST(ModelTextureMutation, DamagedPicturesDecodeWithinBoundsOrAreRefused) {
    CScratchFolder folder("lumivex-texmut");
    CDib source;
    ASSERT_TRUE(source.Create(40, 24, true));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            source.SetPixelCopy(x, y, 0xFF000000u | std::uint32_t(x * 6) << 16 | std::uint32_t(y * 10));
    std::vector<std::string> pictures;
    const bool saved[] = {source.SavePng(folder / "p.png", 32, 96),
                          source.SaveJpeg(folder / "p.jpg", true, 80, 96),
                          source.SaveBmp(folder / "p.bmp", 24, false), source.SaveWebP(folder / "p.webp", 80),
                          source.SaveGif(folder / "p.gif", false)};
    for (const char* name : {"p.png", "p.jpg", "p.bmp", "p.webp", "p.gif"})
        pictures.push_back(CScratchFolder::Read(folder / name));
    pictures.push_back(InterlacedPng(source));
    {
        CDib whole;
        std::string reason;
        const auto* data = reinterpret_cast<const std::uint8_t*>(pictures.back().data());
        ASSERT_TRUE(DecodeModelTexture(data, pictures.back().size(), 8, 64, whole, reason)) << reason;
    }
    for (bool ok : saved) ASSERT_TRUE(ok);

    std::mt19937 random(7);
    int decoded = 0;
    for (const std::string& picture : pictures) {
        for (int round = 0; round < 60; ++round) {
            std::string bytes = picture;
            if (round % 3 == 0) {
                for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] ^= char(1 + random() % 255);
            } else if (round % 3 == 1) {
                bytes.resize(random() % bytes.size());
            } else {
                bytes.insert(random() % bytes.size(), bytes.substr(0, 1 + random() % 64));
            }
            for (const int side : {64, 8}) {
                CDib image;
                std::string reason;
                const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
                if (DecodeModelTexture(data, bytes.size(), side, std::uint64_t(side) * side, image, reason)) {
                    ++decoded;
                    EXPECT_LE(image.GetWidth(), side);
                    EXPECT_LE(image.GetHeight(), side);
                } else {
                    EXPECT_FALSE(reason.empty());
                    EXPECT_FALSE(image.IsValid());
                }
            }
        }
    }
    // Some damage leaves a picture that still decodes.
    EXPECT_GT(decoded, 0);
}
