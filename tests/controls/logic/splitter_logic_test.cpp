#include "controls/logic/splitter_logic.h"

#include <gtest/gtest.h>

namespace {

// A vertical bar at x 200..206 between a list (left, right edge follows) and a panel (left edge follows)
// in a 600 x 400 window.
const RECT kParent{0, 0, 600, 400};
const RECT kBar{200, 10, 206, 390};
const std::vector<SplitterAttachment> kControls = {
    {RECT{10, 10, 200, 390}, SPLITTER_MOVE_RIGHT},
    {RECT{206, 10, 590, 390}, SPLITTER_MOVE_LEFT},
};

}  // namespace

TEST(SplitterLogic, LimitsComeFromTheFarEdgesOfTheAttachedControls) {
    EXPECT_EQ(SplitterOrientationFor(SPLITTER_MOVE_TOP), SplitterOrientation::Horizontal);
    EXPECT_EQ(SplitterOrientationFor(SPLITTER_MOVE_LEFT | SPLITTER_NO_REDRAW), SplitterOrientation::Vertical);
    const RECT limits = SplitterLimits(kParent, SplitterOrientation::Vertical, kControls);
    EXPECT_EQ(limits.left, 10);
    EXPECT_EQ(limits.right, 590);
    EXPECT_EQ(limits.top, 0);
    EXPECT_EQ(limits.bottom, 400);
    // A control with both flags counts for neither side.
    const RECT both = SplitterLimits(kParent, SplitterOrientation::Vertical,
                                     {{RECT{50, 0, 100, 10}, SPLITTER_MOVE_LEFT | SPLITTER_MOVE_RIGHT}});
    EXPECT_EQ(both.left, 0);
    EXPECT_EQ(both.right, 600);
}

TEST(SplitterLogic, MovesAreClampedByTheMarginAndRefusedAtTheLimit) {
    const RECT limits = SplitterLimits(kParent, SplitterOrientation::Vertical, kControls);
    const struct {
        RECT bar;
        int wanted;
        int expected;
    } cases[] = {
        {kBar, 50, 50},                           // free move
        {kBar, -500, 42 - 200},                   // stops 32 pixels inside the left limit (10 + 32)
        {kBar, 1000, 558 - 206},                  // and 32 inside the right one (590 - 32)
        {RECT{42, 10, 48, 390}, -5, 0},           // already at the start: refused
        {RECT{552, 10, 558, 390}, 5, 0},          // already at the end: refused
        {kBar, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitterClampMove(c.bar, limits, SplitterOrientation::Vertical, c.wanted, kControls), c.expected)
            << c.wanted;
    EXPECT_EQ(SplitterClampMove(kBar, limits, SplitterOrientation::None, 20, kControls), 0);
}

TEST(SplitterLogic, AttachedEdgesFollowAndTheBarIsFittedBetweenControls) {
    const RECT moved = SplitterMoveAttached(RECT{206, 10, 590, 390}, SPLITTER_MOVE_LEFT, SplitterOrientation::Vertical, 30);
    EXPECT_EQ(moved.left, 236);
    EXPECT_EQ(moved.right, 590);
    const RECT moved2 = SplitterMoveAttached(RECT{0, 0, 100, 50}, SPLITTER_MOVE_BOTTOM, SplitterOrientation::Horizontal, -7);
    EXPECT_EQ(moved2.top, 0);
    EXPECT_EQ(moved2.bottom, 43);

    // A horizontal bar 100..300 x 48..60 squeezed between a control above (bottom 50) and one below (top 58),
    // widened to the lower control's span.
    RECT bar{100, 48, 300, 60};
    bar = SplitterFitBar(bar, RECT{20, 0, 320, 50}, SPLITTER_MOVE_BOTTOM, SplitterOrientation::Horizontal, RECT{});
    EXPECT_EQ(bar.left, 20);
    EXPECT_EQ(bar.right, 320);
    EXPECT_EQ(bar.top, 50);
    bar = SplitterFitBar(bar, RECT{20, 58, 320, 200}, SPLITTER_MOVE_TOP, SplitterOrientation::Horizontal, RECT{});
    EXPECT_EQ(bar.bottom, 58);
    // Margins shrink the bar before fitting and come back afterwards.
    const RECT withMargin = SplitterFitBar(RECT{100, 48, 300, 66}, RECT{20, 0, 320, 50}, SPLITTER_MOVE_BOTTOM,
                                           SplitterOrientation::Horizontal, RECT{0, 0, 0, 6});
    EXPECT_EQ(withMargin.top, 50);
    EXPECT_EQ(withMargin.bottom, 66);
}

TEST(SplitterLogic, DragIsBoundedByTheMaximumDistances) {
    EXPECT_EQ(SplitterClampDrag(-80, 50, kSplitterNoLimit), -50);
    EXPECT_EQ(SplitterClampDrag(80, 50, 60), 60);
    EXPECT_EQ(SplitterClampDrag(10, 50, 60), 10);
}
