// Rendered fixture pictures against reviewed golden PNGs, and basic shapes against librsvg's output.
#include "imaging/svg/svg_dib.h"
#include "support/image_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kFixtures = std::string(LUMIVEX_TEST_DATA) + "/imaging/svg/fixtures/";
const std::string kGolden = std::string(LUMIVEX_TEST_DATA) + "/imaging/svg/golden/";

std::vector<uint8_t> RenderFixture(const std::string& name, double scale, int& w, int& h)
{
    CSvgDib dib;
    EXPECT_EQ(dib.LoadFile("", kFixtures + name + ".svg", scale, scale), 1) << name;
    w = dib.GetWidth();
    h = dib.GetHeight();
    if (!dib.IsValid())
        return {};
    return lumivex_test::BgraToRgba(reinterpret_cast<const uint8_t*>(dib.GetPixels()), w, h, dib.GetStride() * 4);
}

class SvgGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(SvgGolden, MatchesReviewedPicture)
{
    int w = 0, h = 0;
    const std::vector<uint8_t> rgba = RenderFixture(GetParam(), 2.0, w, h);
    ASSERT_FALSE(rgba.empty());
    lumivex_test::ExpectMatchesGolden(rgba.data(), w, h, kGolden + GetParam() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SvgGolden,
                         ::testing::Values("shapes", "strokes", "gradients", "noise", "opacity", "mask", "clip",
                                           "blur", "text", "compop", "image"));

// Basic shapes agree with librsvg (rsvg-convert) within 8 levels on at least 99% of the pixels. The
// references were made with `rsvg-convert -z 2 NAME.svg -o golden/rsvg/NAME.png`.
TEST(SvgAgainstLibrsvg, BasicShapesAgree)
{
    for (const char* name : {"shapes", "strokes"}) {
        int w = 0, h = 0;
        const std::vector<uint8_t> ours = RenderFixture(name, 2.0, w, h);
        std::vector<uint8_t> theirs;
        int tw = 0, th = 0;
        ASSERT_TRUE(lumivex_test::ReadPngRgba(kGolden + "rsvg/" + name + ".png", theirs, tw, th)) << name;
        ASSERT_EQ(tw, w);
        ASSERT_EQ(th, h);
        EXPECT_GE(lumivex_test::PercentWithin(ours.data(), theirs.data(), w, h, 8), 99.0) << name;
    }
}

} // namespace
