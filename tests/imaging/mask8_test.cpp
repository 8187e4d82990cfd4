#include "imaging/mask8.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

TEST(Mask8, CreateKeepsOrClears) {
    CMask8 m(4, 3);
    ASSERT_TRUE(m.IsValid());
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.m_data[i], 0);
    std::memset(m.m_data, 7, 12);
    BYTE* block = m.m_data;
    EXPECT_TRUE(m.Create(4, 3, false));
    EXPECT_EQ(m.m_data, block);
    EXPECT_EQ(m.m_data[11], 7);
    EXPECT_TRUE(m.Create(4, 3, true));
    EXPECT_EQ(m.m_data[11], 0);
    EXPECT_FALSE(m.Create(0, 3, true));
    EXPECT_FALSE(m.Create(3, -1, true));
    EXPECT_TRUE(m.IsValid());  // a refused size changes nothing
    EXPECT_EQ(m.m_width, 4);
    CMask8 none(0, 0);
    EXPECT_FALSE(none.IsValid());
}

TEST(Mask8, ExtractAndMultiply) {
    const std::uint32_t px[] = {0x10FFFFFF, 0x20000000, 0xFF123456, 0x00FFFFFF, 0x99999999, 0x01000000};
    CMask8 m(2, 2);
    m.ExtractChannel(reinterpret_cast<const BYTE*>(px), 3, 4);  // rows of 3 pixels, mask 2 wide
    EXPECT_EQ(m.m_data[0], 0x10);
    EXPECT_EQ(m.m_data[1], 0x20);
    EXPECT_EQ(m.m_data[2], 0x00);
    EXPECT_EQ(m.m_data[3], 0x99);

    struct Case {
        BYTE d, e, expected;
    };
    const Case cases[] = {{255, 255, 255}, {128, 255, 128}, {1, 1, 1},
                          {200, 0, 0},     {0, 200, 0},     {100, 50, 20}};
    CMask8 a(6, 1), b(6, 1);
    for (int i = 0; i < 6; ++i) {
        a.m_data[i] = cases[i].d;
        b.m_data[i] = cases[i].e;
    }
    a.Multiply(&b);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a.m_data[i], cases[i].expected) << i;
    CMask8 other(5, 1);
    other.m_data[0] = 0;
    a.Multiply(&other);  // size mismatch: nothing
    EXPECT_EQ(a.m_data[0], 255);
    a.Multiply(nullptr);
}

TEST(Mask8, BoundingBox) {
    CMask8 m(100, 80);
    EXPECT_EQ(m.GetBoundingBox(0), (RECT{25, 15, 75, 65}));
    m.m_data[20 * 100 + 10] = 3;
    EXPECT_EQ(m.GetBoundingBox(0), (RECT{10, 20, 11, 21}));
    m.m_data[70 * 100 + 90] = 1;
    EXPECT_EQ(m.GetBoundingBox(0), (RECT{10, 20, 91, 71}));
    const RECT region{0, 0, 50, 50};
    EXPECT_EQ(m.GetBoundingBox(0, &region), (RECT{10, 20, 11, 21}));
    const RECT empty{50, 0, 80, 10};
    EXPECT_EQ(m.GetBoundingBox(0, &empty), (RECT{40, -20, 90, 30}));
    // Everything differs from 255.
    EXPECT_EQ(m.GetBoundingBox(255), (RECT{0, 0, 100, 80}));
    // A region reaching outside the mask is searched only where the mask is.
    const RECT wide{-1000, -1000, 1000, 1000};
    EXPECT_EQ(m.GetBoundingBox(0, &wide), (RECT{10, 20, 91, 71}));
}

TEST(Mask8, ScaleTo) {
    CMask8 src(64, 64), dst(64, 64);
    for (int i = 0; i < 64 * 64; ++i) src.m_data[i] = static_cast<BYTE>((i * 37) ^ (i >> 3));
    src.ScaleTo(&dst, 0.5, RECT{}, RECT{});
    EXPECT_EQ(std::memcmp(src.m_data, dst.m_data, 64 * 64), 0);  // bilinear at its default: unchanged

    // Wider than the default on the same rectangle softens (the floor shadow's blur), in place too.
    CMask8 spot(9, 9);
    spot.m_data[4 * 9 + 4] = 255;
    spot.ScaleTo(&spot, 3.0, RECT{}, RECT{});
    EXPECT_LT(spot.m_data[4 * 9 + 4], 255);
    EXPECT_GT(spot.m_data[4 * 9 + 5], 0);
    EXPECT_EQ(spot.m_data[4 * 9 + 5], spot.m_data[5 * 9 + 4]);

    // Shrink into a sub-rectangle; bytes outside it stay.
    CMask8 big(40, 40), small(10, 10);
    std::memset(big.m_data, 200, 40 * 40);
    std::memset(small.m_data, 9, 100);
    big.ScaleTo(&small, 0.5, RECT{}, RECT{2, 2, 7, 7});
    EXPECT_EQ(small.m_data[0], 9);
    EXPECT_EQ(small.m_data[3 * 10 + 3], 200);
    EXPECT_EQ(small.m_data[7 * 10 + 7], 9);

    // Rectangles from outside never make it read or write past either mask.
    big.ScaleTo(&small, 0.5, RECT{-10, -10, 400, 400}, RECT{5, 5, INT_MAX, INT_MAX});
    EXPECT_EQ(small.m_data[9 * 10 + 9], 200);
    big.ScaleTo(&small, 0.5, RECT{50, 50, 60, 60}, RECT{});  // misses the source: nothing
    CMask8 invalid;
    big.ScaleTo(&invalid, 0.5, RECT{}, RECT{});
}
