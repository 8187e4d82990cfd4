#include "support/image_compare.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lumivex_test::CompareRgba;
using lumivex_test::PercentWithin;

TEST(ImageCompare, SmallDifferencesAndScatteredPixelsPassBlocksFail)
{
    const int w = 10, h = 10;
    std::vector<uint8_t> a(w * h * 4, 100), b = a;
    // Every pixel off by 7: ignored.
    for (auto& v : b)
        v = 107;
    EXPECT_EQ(CompareRgba(b.data(), a.data(), w, h).failingBlocks, 0);

    // A 2x2 patch off by 50 (anti-aliasing noise): no 3x3 block, passes.
    b = a;
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            b[(y * w + x) * 4] = 150;
    EXPECT_EQ(CompareRgba(b.data(), a.data(), w, h).failingBlocks, 0);

    // A 3x3 patch off by +8 in red fails once; with mixed signs it passes.
    b = a;
    for (int y = 4; y < 7; ++y)
        for (int x = 4; x < 7; ++x)
            b[(y * w + x) * 4] = 108;
    auto r = CompareRgba(b.data(), a.data(), w, h);
    EXPECT_EQ(r.failingBlocks, 1);
    EXPECT_EQ(r.diff.size(), a.size());
    b[(5 * w + 5) * 4] = 92;
    EXPECT_EQ(CompareRgba(b.data(), a.data(), w, h).failingBlocks, 0);

    EXPECT_DOUBLE_EQ(PercentWithin(b.data(), a.data(), w, h, 8), 100.0);
    EXPECT_DOUBLE_EQ(PercentWithin(b.data(), a.data(), w, h, 7), 100.0 - 9.0);
}

} // namespace
