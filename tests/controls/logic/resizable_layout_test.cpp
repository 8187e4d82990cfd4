#include "controls/logic/resizable_layout.h"

#include <gtest/gtest.h>

namespace {

constexpr DPI_PAIR k96{96, 96};
constexpr DPI_PAIR k144{144, 144};
int g_Windows[4];

}  // namespace

TEST(AnchorLayout, StretchesAndMovesByPercentOfTheGrowth) {
    // A 400x300 client; a list from (10,10) to (390,250) stretched, OK at the bottom right, a label moved
    // half the growth to the right.
    const RECT client{0, 0, 400, 300};
    const AnchorEntry list =
        MakeAnchorEntry(&g_Windows[0], TOP_LEFT, BOTTOM_RIGHT, client, {10, 10, 390, 250}, k96, k96, true);
    const AnchorEntry ok =
        MakeAnchorEntry(&g_Windows[1], BOTTOM_RIGHT, NOANCHOR, client, {310, 260, 390, 290}, k96, k96, true);
    const AnchorEntry label =
        MakeAnchorEntry(&g_Windows[2], TOP_CENTER, NOANCHOR, client, {150, 10, 250, 30}, k96, k96, true);
    EXPECT_EQ(ok.bottomRight, BOTTOM_RIGHT);
    EXPECT_EQ(ok.topLeftOffset, (POINT{-90, -40}));

    EXPECT_EQ(AnchorRect(list, 400, 300, k96), (RECT{10, 10, 390, 250}));
    EXPECT_EQ(AnchorRect(list, 501, 401, k96), (RECT{10, 10, 491, 351}));
    EXPECT_EQ(AnchorRect(ok, 501, 401, k96), (RECT{411, 361, 491, 391}));
    // 501 * 50% = 250.5, rounded away from zero: 251.
    EXPECT_EQ(AnchorRect(label, 501, 401, k96), (RECT{201, 10, 301, 30}));

    // At 144 DPI offsets scale by 1.5 around the anchor points.
    EXPECT_EQ(AnchorRect(ok, 600, 450, k144), (RECT{465, 390, 585, 435}));
}

TEST(AnchorLayout, RegistrationAtAnotherDpiConvertsToTheInitialDpi) {
    // Registered after a move to 144 DPI: offsets are kept at the DPI the dialog was initialised at.
    const AnchorEntry e = MakeAnchorEntry(&g_Windows[0], BOTTOM_RIGHT, NOANCHOR, {0, 0, 600, 450},
                                          {465, 390, 585, 435}, k96, k144, true);
    EXPECT_EQ(e.dpi, k96);
    EXPECT_EQ(e.topLeftOffset, (POINT{-90, -40}));
    EXPECT_EQ(e.bottomRightOffset, (POINT{-10, -10}));
    // Before initialisation nothing is converted.
    const AnchorEntry raw = MakeAnchorEntry(&g_Windows[0], TOP_LEFT, NOANCHOR, {0, 0, 600, 450},
                                            {15, 15, 30, 30}, {}, k144, true);
    EXPECT_EQ(raw.topLeftOffset, (POINT{15, 15}));
    EXPECT_EQ(AnchorRect(raw, 600, 450, k144), (RECT{15, 15, 30, 30}));
}

TEST(AnchorLayout, ZeroSizeStillGetsOnePixelAndNoAnchorIsInert) {
    const AnchorEntry flat = MakeAnchorEntry(&g_Windows[0], MIDDLE_CENTER, MIDDLE_CENTER, {0, 0, 200, 100},
                                             {100, 50, 100, 50}, k96, k96, true);
    EXPECT_EQ(AnchorRect(flat, 300, 200, k96), (RECT{150, 100, 151, 101}));
    // Offsets that cross (right left of left) also end one pixel wide.
    AnchorEntry crossed = flat;
    crossed.bottomRightOffset = {-5, -5};
    EXPECT_EQ(AnchorRect(crossed, 300, 200, k96), (RECT{150, 100, 151, 101}));

    const AnchorEntry none = MakeAnchorEntry(&g_Windows[1], NOANCHOR, BOTTOM_RIGHT, {0, 0, 200, 100},
                                             {5, 5, 50, 50}, k96, k96, true);
    EXPECT_EQ(none.topLeftOffset, (POINT{0, 0}));
    EXPECT_EQ(none.bottomRightOffset, (POINT{0, 0}));
    EXPECT_FALSE(none.countsForScroll);
}

TEST(AnchorLayout, ReRegistrationMovesTheEntryToTheEnd) {
    CAnchorList list;
    for (int i = 0; i < 3; ++i)
        list.Add(MakeAnchorEntry(&g_Windows[i], TOP_LEFT, NOANCHOR, {0, 0, 100, 100}, {i, i, 10, 10}, k96,
                                 k96, true));
    list.Add(MakeAnchorEntry(&g_Windows[0], BOTTOM_LEFT, NOANCHOR, {0, 0, 100, 100}, {7, 70, 20, 80}, k96,
                             k96, true));
    ASSERT_EQ(list.Entries().size(), 3u);
    EXPECT_EQ(list.Entries()[0].window, &g_Windows[1]);
    EXPECT_EQ(list.Entries()[2].window, &g_Windows[0]);
    EXPECT_EQ(list.Entries()[2].topLeftOffset, (POINT{7, -30}));
    EXPECT_EQ(list.Find(&g_Windows[0]), &list.Entries()[2]);
    EXPECT_TRUE(list.Remove(&g_Windows[1]));
    EXPECT_FALSE(list.Remove(&g_Windows[1]));
    EXPECT_EQ(list.Find(&g_Windows[1]), nullptr);
}

TEST(AnchorLayout, ShortPageIsLaidOutAtItsMinimumHeightAndScrolls) {
    // A page of 300 template pixels (96 DPI) shown 200 high at 144 DPI: the layout height is 450.
    EXPECT_EQ(ExtendToMinimumHeight({0, 0, 400, 200}, 200, 300, 144), (RECT{0, 0, 400, 450}));
    EXPECT_EQ(ExtendToMinimumHeight({0, 0, 400, 500}, 500, 300, 144), (RECT{0, 0, 400, 500}));
    // Range from the lowest bottom plus the smallest left, in 4-pixel units, truncated.
    EXPECT_EQ(ScrollRange({{8, 10, 100, 30}, {20, 400, 60, 443}}, 200), (443 + 8 - 200) / 4);
    EXPECT_EQ(ScrollRange({{8, 10, 100, 30}}, 200), 0);
    EXPECT_EQ(ScrollRange({}, 200), 0);
}

TEST(AnchorLayout, ScrollSteps) {
    struct Case {
        ScrollAction action;
        int expected;
    } cases[] = {{ScrollAction::kLineUp, -1},  {ScrollAction::kLineDown, 1}, {ScrollAction::kPageUp, -7},
                 {ScrollAction::kPageDown, 7}, {ScrollAction::kTrack, 3},    {ScrollAction::kTop, -10},
                 {ScrollAction::kBottom, 52},  {ScrollAction::kOther, 0}};
    for (const Case& c : cases) EXPECT_EQ(ScrollStep(c.action, 10, 7, 62, 13), c.expected);
    EXPECT_EQ(ScrollStep(ScrollAction::kPageDown, 0, 0, 62, 0), 1);
    EXPECT_EQ(WheelStep(-120, 62), 5);
    EXPECT_EQ(WheelStep(120, 300), -15);
    EXPECT_EQ(ClampScrollStep(10, -15, 62), -10);
    EXPECT_EQ(ClampScrollStep(60, 5, 62), 2);
}

TEST(AnchorLayout, MinimumSizeInDpiIndependentUnits) {
    EXPECT_EQ(MinTrackSize({400, 300}, {20, 10}, k144), (SIZE{630, 465}));
    EXPECT_EQ(MinSizeExtra96({-5, 30}, k144), (SIZE{0, 20}));
    EXPECT_EQ(To96(601, 144), 401);
}

TEST(AnchorLayout, DpiChangeGrowsTheWindowByTheRatio) {
    const RECT r{100, 100, 500, 400};
    const RECT suggested{100, 100, 700, 550};
    EXPECT_EQ(DpiChangeRect(r, suggested, k96, k144, false), (RECT{100, 100, 700, 550}));
    // Dragged across: the growth is shared as the system's suggestion shares it (here a third to the left).
    EXPECT_EQ(DpiChangeRect(r, {0, 100, 600, 550}, k96, k144, true), (RECT{0, 100, 600, 550}));
    // Same width: nothing to do.
    EXPECT_EQ(DpiChangeRect(r, {0, 0, 400, 10}, k96, k144, false), r);
    EXPECT_EQ(DpiChangeMinimum96({0, 0, 630, 465}, {20, 10}, k144), (SIZE{400, 300}));
}

TEST(Placement, ParsesTheThreeFormsAndIgnoresAnythingElse) {
    CPlacementString p = ParsePlacement("10,20,410,320,1,0");
    EXPECT_EQ(p.form, CPlacementString::kRect);
    EXPECT_EQ(p.rect, (RECT{10, 20, 410, 320}));
    EXPECT_EQ(p.showCmd, 1);
    p = ParsePlacement("-5, 7,3,2");
    EXPECT_EQ(p.form, CPlacementString::kPosition);
    EXPECT_EQ(p.rect.left, -5);
    EXPECT_EQ(p.rect.top, 7);
    EXPECT_EQ(p.showCmd, 3);
    EXPECT_EQ(p.flags, 2);
    p = ParsePlacement("640,480");
    EXPECT_EQ(p.form, CPlacementString::kSize);
    EXPECT_EQ(p.rect.right, 640);
    for (const char* bad : {"", "1", "1,2,3", "1,2,3,4,5", "1,2,3,4,5,6,7", "a,b", "1,,2,3", "1,2,", "1.5,2",
                            "99999999999,1", "1,2x", ",1,2"})
        EXPECT_EQ(ParsePlacement(bad).form, CPlacementString::kNone) << bad;
    EXPECT_EQ(FormatPlacementRect({-10, 20, 410, 320}, 1, 0), "-10,20,410,320,1,0");
    EXPECT_EQ(FormatPlacementPosition(5, 6, 1, 0), "5,6,1,0");
    EXPECT_EQ(FormatPosition(-3, 4), "-3,4");
}

TEST(Placement, SizeAfterADpiChangeIsWrittenAtTheInitialDpi) {
    // Opened at 96 DPI, moved to 144: the 600x450 window is stored as 400x300.
    EXPECT_EQ(PlacementRectToSave({50, 60, 650, 510}, k96, k144), (RECT{50, 60, 450, 360}));
    // Different vertical DPI: the height converts with it, not with the horizontal one.
    EXPECT_EQ(PlacementRectToSave({0, 0, 600, 400}, k96, {144, 192}), (RECT{0, 0, 400, 200}));
    EXPECT_EQ(PlacementRectToSave({50, 60, 650, 510}, k96, {}), (RECT{50, 60, 650, 510}));
}

TEST(Placement, CentredOnTheOwner) {
    EXPECT_EQ(CenterOnOwner({100, 100, 500, 400}, 600, 500), (RECT{0, 0, 600, 500}));
    EXPECT_EQ(CenterOnOwner({100, 100, 500, 400}, 601, 301), (RECT{0, 100, 601, 401}));
    // Smaller than the owner: both halves truncate toward zero, so the far edge lands one pixel further.
    EXPECT_EQ(CenterOnOwner({100, 100, 500, 400}, 200, 100), (RECT{200, 200, 401, 301}));
}

TEST(Placement, OffScreenRectanglesAreRescued) {
    const std::vector<RECT> areas{{0, 0, 1600, 1170}, {1600, 0, 2880, 1024}};
    struct Case {
        RECT in, out;
    } cases[] = {
        {{100, 100, 500, 400}, {100, 100, 500, 400}},         // shown: unchanged
        {{1550, 10, 1950, 310}, {1550, 10, 1950, 310}},       // across two monitors
        {{5000, 200, 5400, 500}, {2480, 200, 2880, 500}},     // right of everything: nearest is the second
        {{-3000, -3000, -2600, -2700}, {0, 0, 400, 300}},     // far up-left
        {{1590, 1160, 1990, 1460}, {1200, 870, 1600, 1170}},  // only a 10x10 corner shows
        {{-100, 2000, 5000, 2300}, {1600, 724, 2880, 1024}},  // below and wider than any area: shrunk
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RescueOnScreen(c.in, areas), c.out) << c.in.left << "," << c.in.top;
        EXPECT_TRUE(IsRectShown(RescueOnScreen(c.in, areas), areas));
    }
    EXPECT_TRUE(IsMinimisedShowCmd(SW_SHOWMINIMIZED));
    EXPECT_FALSE(IsMinimisedShowCmd(SW_SHOWMAXIMIZED));
}

// A restored placement fits the work area it opens on: a 1200x880 window saved unscaled comes back on a
// desktop scaled by 2 whose 1920x1080 screen has 960x540 logical pixels, less a panel.
TEST(Placement, RestoredRectanglesFitTheirWorkArea) {
    const std::vector<RECT> areas{{0, 0, 1600, 1170}, {1600, 0, 2880, 1024}};
    struct Case {
        RECT in, area, out;
    } cases[] = {
        {{100, 100, 500, 400}, {0, 0, 1600, 1170}, {100, 100, 500, 400}},         // inside: unchanged
        {{1300, 10, 1800, 310}, {0, 0, 1600, 1170}, {1100, 10, 1600, 310}},       // centre on the first
        {{1550, 10, 1950, 310}, {1600, 0, 2880, 1024}, {1600, 10, 2000, 310}},    // centre on the second
        {{100, 900, 500, 1300}, {0, 0, 1600, 1170}, {100, 770, 500, 1170}},       // sticks out below
        {{-50, -40, 3000, 2000}, {0, 0, 1600, 1170}, {0, 0, 1600, 1170}},         // larger than any area
        {{5000, 200, 5400, 500}, {1600, 0, 2880, 1024}, {2480, 200, 2880, 500}},  // off screen: nearest
        {{1500, -400, 1700, -100}, {0, 0, 1600, 1170}, {1400, 0, 1600, 300}},     // above both: the first nearest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkAreaOf(c.in, areas), c.area) << c.in.left << "," << c.in.top;
        EXPECT_EQ(FitOnWorkArea(c.in, areas), c.out) << c.in.left << "," << c.in.top;
    }
    const std::vector<RECT> scaled{{0, 27, 960, 540}};
    EXPECT_EQ(FitOnWorkArea({0, 0, 1200, 880}, scaled), (RECT{0, 27, 960, 540}));
    EXPECT_EQ(FitOnWorkArea({10, 30, 610, 430}, scaled), (RECT{10, 30, 610, 430}));
    EXPECT_EQ(FitOnWorkArea({10, 30, 610, 430}, {}), (RECT{10, 30, 610, 430}));
}
