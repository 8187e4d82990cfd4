#include "controls/logic/page_values.h"

#include <cmath>

#include <gtest/gtest.h>

TEST(PageValues, ScrollCodesMoveFromTheOldPositionAndReachTheEnds) {
    struct Case {
        ScrollCode code;
        int oldPos, thumb, expected;
    };
    const SScrollSteps steps{4, 20};
    const Case cases[] = {
        {ScrollCode::LineLeft, 0, 0, -4},     // past the end: the bar clamps, not the request
        {ScrollCode::LineRight, 0, 0, 4},
        {ScrollCode::PageLeft, 100, 0, 80},
        {ScrollCode::PageRight, 100, 0, 120},
        {ScrollCode::Left, 100, 0, -2000},
        {ScrollCode::Right, 100, 0, 2000},
        {ScrollCode::ThumbTrack, 100, 37, 37},
        {ScrollCode::ThumbPosition, 100, -5, -5},
        {ScrollCode::EndScroll, 100, 37, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestedScrollPos(c.code, c.oldPos, c.thumb, -2000, 2000, steps), c.expected)
            << static_cast<int>(c.code);
    EXPECT_EQ(ClampScrollPos(-4, 0, 100), 0);
    EXPECT_EQ(ClampScrollPos(104, 0, 100), 100);
    EXPECT_EQ(ClampScrollPos(5, 10, 3), 10);  // an empty range holds its minimum
}

TEST(PageValues, EveryBarPositionComesBackFromTheFloatItStores) {
    // A value the page stores as float from a bar position gives that position back, though the float
    // product may land a rounding error below the whole number (0.29f x 100).
    const SBarScale scales[] = {
        {0, 100, 100.0, 0, 1, false},   // levels and intensities
        {10, 100, 5.0, 110, -1, false}, // light distance: 20 at the left, 2 at the right
        {0, 360, 1.0, 90, 1, false},    // shadow direction held as 90..450
        {5, 100, 5.0, 0, 1, false},     // shadow blur
        {1, 100, 100.0, 0, 1, true},    // object scale
        {-2000, 2000, 200.0, 0, 1, true},
    };
    for (const SBarScale& s : scales)
        for (int pos = s.min; pos <= s.max; ++pos) {
            const float stored = static_cast<float>(s.ValueFromPos(pos));
            ASSERT_EQ(s.PosFromValue(stored), pos) << s.divisor << " " << pos;
        }
}

TEST(PageValues, TruncationAndNearestFollowTheLabels) {
    EXPECT_EQ(TruncTolerant(45.6), 45);  // a shadow intensity of 0.456 puts the bar at 45 ...
    EXPECT_EQ(TruncTolerant(45.6 + 0.5), 46);  // ... and the label at 46
    EXPECT_EQ(TruncTolerant(99.9), 99);  // an opacity of 0.999 is 99
    EXPECT_EQ(TruncTolerant(-179.5), -179);
    EXPECT_EQ(TruncTolerant(0.29f * 100.0), 29);
    EXPECT_EQ(NearestInt(2.5), 3);
    EXPECT_EQ(NearestInt(-2.5), -3);
    EXPECT_EQ(TruncTolerant(1e300), 2147483647);
    EXPECT_EQ(TruncTolerant(std::nan("")), 0);
    const SBarScale distance{10, 100, 5.0, 110, -1, false};
    EXPECT_DOUBLE_EQ(distance.ValueFromPos(100), 2.0);
    EXPECT_DOUBLE_EQ(distance.ValueFromPos(10), 20.0);
    EXPECT_EQ(distance.PosFromValue(2.0), 100);
}

TEST(PageValues, PresetNamesAreOpaque) {
    for (const char* good : {"Warm", "a b", " lead", "Über", "x.y", "a/b", "[x]"}) EXPECT_TRUE(IsValidPresetName(good)) << good;
    for (const char* bad : {"", "   ", "a\\b", "\\", "Light\\", "tab\there", "line\nbreak", "del\x7f", "..", "a..b"})
        EXPECT_FALSE(IsValidPresetName(bad)) << bad;
}
