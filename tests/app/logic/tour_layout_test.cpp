/*
 * Pins the tour's layout arithmetic without opening a window. A step's text goes through
 * ParseIntList and ParseTourIds to become pages and control ids. For the bubble, TourBubbleArea
 * first picks the side and the text width, then TourBubbleShape takes that result with a text size
 * and gives the box and outline. TourButtonRects works from the same geometry and sets the line
 * the bubble must stay above.
 */
#include "app/logic/tour_layout.h"

#include <gtest/gtest.h>

TEST(TourIds, StepKinds) {
    // The text counts pages from 1, the results from 0, with -1 for none. A page in first place
    // decides both fields: "3,2,1031,1032" gives 2 and 2. With -1 there, showPage comes from the
    // second number: "-1,2,1001" gives 2 - 1 = 1.
    struct Case {
        std::string ids;
        bool dropped, menuBar;
        int pageIndex, showPage;
        std::vector<int> controls;
    };
    const std::vector<Case> cases = {
        {"-1, 2, 1001", false, false, -1, 1, {1001}},
        {"3,2,1031,1032", false, false, 2, 2, {1031, 1032}},
        {"-2", false, true, -1, -1, {}},
        {"0,1,1000", true, false, -1, 1, {1000}},
        {"-1,0,1001", true, false, -1, 0, {1001}},
        {"-1,-1,1002,1003", false, false, -1, -1, {1002, 1003}},
        {"5,7", false, false, -1, -1, {}},
        {"", false, false, -1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids);
        const TourStepIds s = ParseTourIds(ParseIntList(c.ids));
        EXPECT_EQ(s.dropped, c.dropped);
        EXPECT_EQ(s.menuBar, c.menuBar);
        // A dropped step is compared no further, so the page and control values in its rows prove
        // nothing.
        if (c.dropped) continue;
        EXPECT_EQ(s.pageIndex, c.pageIndex);
        EXPECT_EQ(s.showPage, c.showPage);
        EXPECT_EQ(s.ids, c.controls);
    }
}

namespace {

TourGeometry Geometry(TourRect highlight) {
    TourGeometry g;
    g.overlayWidth = 1000;
    g.overlayHeight = 700;
    g.client = {0, 0, 1000, 700};
    g.highlight = highlight;
    return g;
}

}  // namespace

TEST(TourBubble, PlacementFollowsTheRoomAroundTheHighlight) {
    struct Case {
        const char* name;
        TourRect highlight;
        TourPlacement placement;
    };
    const std::vector<Case> cases = {
        {"none: centred", {}, TourPlacement::Centred},
        {"top right, room below", {500, 10, 990, 60}, TourPlacement::Below},
        {"right edge, more room left", {700, 100, 990, 690}, TourPlacement::Left},
        {"left column", {5, 100, 200, 690}, TourPlacement::Right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TourGeometry g = Geometry(c.highlight);
        const TourTextArea area = TourBubbleArea(g);
        EXPECT_EQ(area.placement, c.placement);
        EXPECT_LE(area.textWidth, 550);
        const TourBubble b = TourBubbleShape(g, area, 200, 40);
        // The text lies inside the bubble, which stays above the buttons.
        EXPECT_GE(b.text.left, b.box.left);
        EXPECT_LE(b.text.right, b.box.right);
        EXPECT_LE(b.box.bottom, TourButtonRects(g)[0].top);
    }
}

TEST(TourBubble, TallBubbleBesideAControlMovesUpButItsArrowStays) {
    const TourGeometry g = Geometry({5, 300, 200, 340});
    const TourTextArea area = TourBubbleArea(g);
    ASSERT_EQ(area.placement, TourPlacement::Right);
    const TourBubble b = TourBubbleShape(g, area, 300, 400);
    // Text 400 high starting at the highlight's top, 300, would end at 700, the overlay's bottom
    // edge, so the box has to move up.
    EXPECT_DOUBLE_EQ(b.box.bottom, TourButtonRects(g)[0].top - 40);
    EXPECT_LT(b.box.top, 300 - 3);
    // The arrow tip points left at the highlight's top.
    EXPECT_DOUBLE_EQ(b.outline[5].y, 300 + 18);
    EXPECT_DOUBLE_EQ(b.outline[5].x, b.box.left - 9);
}

TEST(TourBubble, ScaledWidthsAndButtons) {
    TourGeometry g = Geometry({});
    g.scaleX = g.scaleY = 1.5;
    // The limit of 550 grows with the scale: 550 * 1.5 = 825.
    EXPECT_DOUBLE_EQ(TourBubbleArea(g).textWidth, 825);
    const auto buttons = TourButtonRects(g);
    EXPECT_DOUBLE_EQ(buttons[0].Width(), 150);
    EXPECT_DOUBLE_EQ(buttons[1].left - buttons[0].right, 15);
    EXPECT_DOUBLE_EQ(buttons[2].bottom, 700 - 60);
    EXPECT_TRUE(TourHighlight({}, 100, 100).IsEmpty());
    // The edges move out by 3 and are held inside the area: 1 - 3 becomes 0, 99 + 3 becomes 100,
    // 10 - 3 gives 7.
    const TourRect h = TourHighlight({1, 10, 99, 20}, 100, 100);
    EXPECT_DOUBLE_EQ(h.left, 0);
    EXPECT_DOUBLE_EQ(h.right, 100);
    EXPECT_DOUBLE_EQ(h.top, 7);
}
