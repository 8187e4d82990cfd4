#include "imaging/quantizer.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<BYTE> Map(CDib& img, int colours, std::vector<RGBQUAD>& pal, bool compute, bool reserve,
                      bool dither) {
    std::vector<BYTE> idx(static_cast<std::size_t>(img.GetWidth()) * img.GetHeight(), 0xEE);
    pal.assign(257, RGBQUAD{1, 2, 3, 4});
    EXPECT_TRUE(img.ToIndexed(colours, idx.data(), pal.data(), compute, reserve, dither));
    return idx;
}

std::uint32_t Rgb(int r, int g, int b, int a = 255) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

}  // namespace

TEST(Quantizer, FixedPaletteMapping) {
    CDib img;
    ASSERT_TRUE(img.Create(6, 1, true, nullptr));
    const std::uint32_t px[] = {Rgb(130, 130, 130),    Rgb(64, 0, 0),     Rgb(0, 0, 0),
                                Rgb(250, 250, 250, 1), Rgb(200, 0, 0, 0), Rgb(190, 190, 200)};
    std::copy(px, px + 6, img.GetPixels());
    std::vector<RGBQUAD> pal;
    auto idx = Map(img, 16, pal, false, false, false);
    const BYTE plain[] = {8, 0, 0, 15, 12, 7};  // ties go to the lowest index: (64,0,0) -> black
    for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[i], plain[i]) << i;
    EXPECT_EQ(pal[4], (RGBQUAD{0, 0, 128, 0}));
    EXPECT_EQ(pal[15], (RGBQUAD{255, 255, 255, 0}));

    idx = Map(img, 16, pal, false, true, false);
    // Black moved to index 16; alpha 1 is mapped like opaque; only alpha 0 takes index 0.
    const BYTE reserved[] = {8, 4, 16, 15, 0, 7};  // (64,0,0) now ties maroon (4) and black (16)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[i], reserved[i]) << i;
    EXPECT_EQ(pal[0], (RGBQUAD{0, 0, 0, 0}));
    EXPECT_EQ(pal[16], (RGBQUAD{0, 0, 0, 0}));

    // A caller's palette: its first `colours` entries.
    std::vector<BYTE> out(6);
    std::vector<RGBQUAD> mine = {{0, 0, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}};
    img.ToIndexed(2, out.data(), mine.data(), false, false, false);
    EXPECT_EQ(out[2], 0);  // black is nearer red than white; entry 2 is not a candidate
    EXPECT_EQ(out[3], 1);
}

TEST(Quantizer, OctreePaletteSizes) {
    // 255 distinct opaque colours fit beside the transparent index; the 256th forces a reduction.
    CDib img;
    ASSERT_TRUE(img.Create(256, 1, true, nullptr));
    for (int i = 0; i < 256; ++i) img.SetPixelCopy(i, 0, Rgb(i, 255 - i, (i * 7) & 255));
    img.SetClipRect(RECT{0, 0, 255, 1});  // the last pixel does not count for the palette
    std::vector<RGBQUAD> pal;
    auto idx = Map(img, 256, pal, true, true, false);
    std::set<std::uint32_t> used;
    for (int i = 1; i <= 255; ++i) used.insert(pal[i].rgbRed << 16 | pal[i].rgbGreen << 8 | pal[i].rgbBlue);
    EXPECT_EQ(used.size(), 255u);
    EXPECT_EQ(pal[0], (RGBQUAD{0, 0, 0, 0}));
    for (int i = 0; i < 255; ++i) {
        const RGBQUAD& e = pal[idx[i]];
        EXPECT_EQ(e.rgbRed, i);  // every colour kept exactly
        EXPECT_EQ(e.rgbGreen, 255 - i);
    }
    EXPECT_NE(idx[255], 0);  // outside the clip rectangle, still mapped

    CQuantizer q255(255, 8);
    img.SetClipRect(RECT{0, 0, 256, 1});
    EXPECT_LE(q255.AddImagePixels(img), 255u);
    CQuantizer q256(256, 8);
    EXPECT_EQ(q256.AddImagePixels(img), 256u);

    // Leaves average their pixels, truncating.
    CDib two;
    ASSERT_TRUE(two.Create(3, 1, true, nullptr));
    two.SetPixelCopy(0, 0, Rgb(10, 20, 30));
    two.SetPixelCopy(1, 0, Rgb(11, 21, 31));
    two.SetPixelCopy(2, 0, Rgb(11, 21, 31));
    CQuantizer q1(1, 8);
    EXPECT_EQ(q1.AddImagePixels(two), 1u);
    RGBQUAD one[1];
    q1.FillPalette(one);
    EXPECT_EQ(one[0], (RGBQUAD{30, 20, 10, 0}));

    // All transparent: an empty palette; with the transparent index every pixel is 0.
    CDib clear;
    ASSERT_TRUE(clear.Create(4, 4, true, nullptr));
    CQuantizer qc(255, 8);
    EXPECT_EQ(qc.AddImagePixels(clear), 0u);
    idx = Map(clear, 256, pal, true, true, true);
    for (BYTE b : idx) EXPECT_EQ(b, 0);
}

TEST(Quantizer, DitherDiffusesAndLeavesTheImage) {
    CDib img;
    ASSERT_TRUE(img.Create(8, 8, true, nullptr));
    img.Fill(Rgb(100, 100, 100));
    const std::vector<std::uint32_t> before(img.GetPixels(), img.GetPixels() + 64);
    std::vector<RGBQUAD> pal;
    auto plain = Map(img, 16, pal, false, false, false);
    auto dithered = Map(img, 16, pal, false, false, true);
    EXPECT_EQ(std::vector<std::uint32_t>(img.GetPixels(), img.GetPixels() + 64), before);
    for (BYTE b : plain) EXPECT_EQ(b, 8);
    std::set<BYTE> mixed(dithered.begin(), dithered.end());
    EXPECT_GT(mixed.size(), 1u);  // grey 100 is spread over black and grey
    EXPECT_EQ(dithered[0], 8);
    // Pixel (0,0): error 100-128 = -28: right neighbour -12 -> 88, maps to grey (128) still? 88 is
    // nearer 128 (40) than black (88): index 8. Below: 100 - 7 = 93 -> index 8.
    EXPECT_EQ(dithered[1], 8);

    // A single row diffuses nothing.
    CDib row;
    ASSERT_TRUE(row.Create(16, 1, true, nullptr));
    for (int x = 0; x < 16; ++x) row.SetPixelCopy(x, 0, Rgb(x * 16, 255 - x * 16, 90));
    EXPECT_EQ(Map(row, 256, pal, true, false, true), Map(row, 256, pal, true, false, false));
    EXPECT_EQ(Map(row, 16, pal, false, false, true), Map(row, 16, pal, false, false, false));
}
