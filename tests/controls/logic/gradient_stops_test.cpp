#include "controls/logic/gradient_stops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::vector<GradientStop> BlackToWhite() {
    return {{0xFF000000u, 0.0}, {0xFFFFFFFFu, 1.0}};
}

}  // namespace

TEST(GradientStops, StopsFromFilesAreClampedSortedAndPadded) {
    struct Case {
        std::vector<GradientStop> in;
        std::vector<GradientStop> out;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{}, {{0xFF000000u, 0.0}, {0xFFFFFFFFu, 1.0}}},
        {{{0xFF112233u, 0.4}}, {{0xFF112233u, 0.4}, {0xFF112233u, 1.0}}},
        {{{0xFF112233u, 7.0}}, {{0xFF112233u, 0.0}, {0xFF112233u, 1.0}}},
        {{{0xFFFF0000u, 0.8}, {0xFF00FF00u, -3.0}, {0xFF0000FFu, nan}},
         {{0xFF00FF00u, 0.0}, {0xFF0000FFu, 0.0}, {0xFFFF0000u, 0.8}}},
    };
    for (const Case& c : cases) {
        std::vector<GradientStop> stops = c.in;
        NormalizeGradientStops(stops);
        EXPECT_EQ(stops, c.out);
    }
}

TEST(GradientStops, TableInterpolatesPerChannelAndHoldsTheEnds) {
    std::uint32_t table[kGradientTableSize];
    BuildGradientTable({{0x00FF0000u, 0.25}, {0xFF0000FFu, 0.75}}, table);
    EXPECT_EQ(table[0], 0x00FF0000u);
    EXPECT_EQ(table[127], 0x00FF0000u);
    EXPECT_EQ(table[128], 0x00FF0000u);  // t = 0 at the first stop's slot
    // Half-way: every channel at (a + b) / 2 rounded.
    EXPECT_EQ(table[256], 0x80800080u);
    EXPECT_EQ(table[384], 0xFF0000FFu);
    EXPECT_EQ(table[511], 0xFF0000FFu);

    // Equal positions give a hard edge; a stop at 1 writes nothing past the table.
    BuildGradientTable({{0xFF000000u, 0.0}, {0xFF000000u, 0.5}, {0xFFFFFFFFu, 0.5}, {0xFFFFFFFFu, 1.0}},
                       table);
    EXPECT_EQ(table[255], 0xFF000000u);
    EXPECT_EQ(table[256], 0xFFFFFFFFu);
    EXPECT_EQ(GradientTableColourAt(table, 2.0), 0xFFFFFFFFu);
    EXPECT_EQ(GradientTableColourAt(table, -1.0), 0xFF000000u);
}

TEST(GradientStops, TableStaysInsideForStopsOutOfOrderOrRange) {
    // A caller that did not normalise must still not write outside the table.
    std::uint32_t guard[kGradientTableSize + 2];
    guard[0] = guard[kGradientTableSize + 1] = 0x12345678u;
    BuildGradientTable({{0xFFFFFFFFu, 5.0}, {0xFF000000u, -2.0}, {0xFF00FF00u, 0.5}}, guard + 1);
    EXPECT_EQ(guard[0], 0x12345678u);
    EXPECT_EQ(guard[kGradientTableSize + 1], 0x12345678u);
    EXPECT_EQ(guard[1], 0xFFFFFFFFu);
}

TEST(GradientStops, PositionsAndColumnsMapBothWays) {
    // A 300-pixel bar with 12-pixel markers and no border.
    const GradientBarGeometry g{0, 300, 0, 12};
    EXPECT_EQ(g.MarkerLeft(0.0), 0);
    EXPECT_EQ(g.MarkerLeft(1.0), 288);
    EXPECT_EQ(g.MarkerLeft(0.5), 144);
    const auto stops = BlackToWhite();
    EXPECT_EQ(g.StopAt(stops, 5), 0);
    EXPECT_EQ(g.StopAt(stops, 12), 0);
    EXPECT_EQ(g.StopAt(stops, 150), -1);
    EXPECT_EQ(g.StopAt(stops, 295), 1);
    // (x - 6 - 2) / 286, to 0.001.
    EXPECT_DOUBLE_EQ(g.PositionAt(8), 0.0);
    EXPECT_DOUBLE_EQ(g.PositionAt(115), 0.374);
    EXPECT_DOUBLE_EQ(RoundGradientPosition(g.PositionAt(115)), 0.37);
    EXPECT_DOUBLE_EQ(g.PositionAt(-50), 0.0);
    EXPECT_DOUBLE_EQ(g.PositionAt(1000), 1.0);
    EXPECT_EQ(g.TableIndexForColumn(0), 0);
    EXPECT_EQ(g.TableIndexForColumn(299), 511);

    // A bar narrower than its markers divides by nothing.
    for (const GradientBarGeometry narrow :
         {GradientBarGeometry{0, 10, 0, 12}, GradientBarGeometry{0, 14, 0, 12},
          GradientBarGeometry{0, 12, 0, 12}, GradientBarGeometry{0, 40, 20, 12}}) {
        for (int x : {-5, 0, 6, 13, 40}) {
            EXPECT_GE(narrow.PositionAt(x), 0.0);
            EXPECT_LE(narrow.PositionAt(x), 1.0);
            EXPECT_GE(narrow.TableIndexForColumn(x), 0);
            EXPECT_LT(narrow.TableIndexForColumn(x), kGradientTableSize);
        }
    }
}

TEST(GradientStops, MovingAStopPastItsNeighboursReordersAndFollowsIt) {
    std::vector<GradientStop> stops = {{1, 0.0}, {2, 0.3}, {3, 0.6}, {4, 1.0}};
    EXPECT_EQ(MoveGradientStop(stops, 1, 0.8), 2);
    EXPECT_EQ(stops[2].colour, 2u);
    EXPECT_EQ(stops[1].colour, 3u);
    // To 0, where a stop already is: it stays after that one.
    EXPECT_EQ(MoveGradientStop(stops, 2, -4.0), 1);
    EXPECT_EQ(stops[1].colour, 2u);
    EXPECT_DOUBLE_EQ(stops[1].position, 0.0);
    EXPECT_EQ(MoveGradientStop(stops, 9, 0.5), 9);    // invalid index: nothing changes
    EXPECT_EQ(InsertGradientStop(stops, 0.6, 7), 3);  // after the stop at the same position
    EXPECT_EQ(InsertGradientStop(stops, 3.0, 8), 5);
    EXPECT_DOUBLE_EQ(stops[5].position, 1.0);
}

TEST(GradientStops, MidpointNeedsRoomBetweenTheStops) {
    double p = -1;
    EXPECT_TRUE(GradientMidpoint(BlackToWhite(), 0, &p));
    EXPECT_DOUBLE_EQ(p, 0.5);
    // The last stop (and no selection) count as the pair that holds them.
    EXPECT_TRUE(GradientMidpoint({{1, 0.0}, {2, 0.2}, {3, 0.3}}, 2, &p));
    EXPECT_DOUBLE_EQ(p, 0.25);
    EXPECT_TRUE(GradientMidpoint({{1, 0.1}, {2, 0.2}, {3, 0.25}}, -1, &p));
    EXPECT_DOUBLE_EQ(p, 0.15);
    EXPECT_FALSE(GradientMidpoint({{1, 0.0}, {2, 0.01}}, 0, &p));
    EXPECT_FALSE(GradientMidpoint({{1, 0.5}, {2, 0.5}}, 0, &p));
}
