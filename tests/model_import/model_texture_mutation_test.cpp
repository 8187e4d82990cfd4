// Mutation run over the decoding of a model's pictures: a small picture of every kind, with bytes
// flipped, cut short and its head repeated, decoded whole and reduced (rows of a PNG reduced as they
// are read, JPEG and WebP scaled by their decoders, the other kinds resampled after decoding). Each
// must decode within its bounds or be refused with a reason.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/model/model_texture_file.h"
#include "imaging/dib.h"
#include "support/scratch_folder.h"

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
