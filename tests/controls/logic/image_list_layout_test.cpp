#include "controls/logic/image_list_layout.h"

#include <gtest/gtest.h>

namespace {

// Seven 30 x 20 items in a 100-pixel-wide client: three per row (1, 33, 65), rows at 1, 23, 45.
CImageListLayout Grid(int clientHeight = 40) {
    CImageListLayout layout;
    layout.Layout(std::vector<SIZE>(7, SIZE{30, 20}), 100, clientHeight);
    return layout;
}

}  // namespace

TEST(ImageListLayout, ItemsWrapAtTheClientWidth) {
    const CImageListLayout layout = Grid();
    ASSERT_EQ(layout.m_rects.size(), 7u);
    EXPECT_EQ(layout.m_rects[0].left, 1);
    EXPECT_EQ(layout.m_rects[2].left, 65);
    EXPECT_EQ(layout.m_rects[3].left, 1);
    EXPECT_EQ(layout.m_rects[3].top, 23);
    EXPECT_EQ(layout.m_rects[6].top, 45);
    EXPECT_EQ(layout.m_hRange, 0);
    EXPECT_EQ(layout.m_vRange, 45 + 20 + 1 - 40);
    EXPECT_EQ(layout.ItemAt(34, 2), 1);
    EXPECT_EQ(layout.ItemAt(31, 2), -1);  // in the gap

    // An item wider than the client sits alone in its row and gives a horizontal range.
    CImageListLayout wide;
    wide.Layout({SIZE{10, 10}, SIZE{150, 10}, SIZE{10, 10}}, 100, 100);
    EXPECT_EQ(wide.m_rects[1].left, 1);
    EXPECT_EQ(wide.m_rects[1].top, 13);
    EXPECT_EQ(wide.m_rects[2].top, 25);
    EXPECT_EQ(wide.m_hRange, 52);
}

TEST(ImageListLayout, TallContentsScrollOverTheirWholeHeight) {
    CImageListLayout layout;
    layout.Layout(std::vector<SIZE>(4000, SIZE{90, 30}), 100, 100);
    EXPECT_EQ(layout.m_vRange, 4000 * 32 - 2 + 1 + 1 - 100);
    EXPECT_EQ(layout.m_vDivisor, layout.m_vRange / 32768 + 1);
    EXPECT_LT(layout.VerticalBoxRange(), 32768);
    layout.ScrollVertical(ImageListScroll::Thumb, layout.VerticalBoxRange());
    EXPECT_GT(layout.m_vPos, layout.m_vRange - layout.m_vDivisor);
    layout.ScrollVertical(ImageListScroll::End);
    EXPECT_EQ(layout.m_vPos, layout.m_vRange);
    layout.ScrollVertical(ImageListScroll::LineForward);
    EXPECT_EQ(layout.m_vPos, layout.m_vRange);
}

TEST(ImageListLayout, ScrollStepsWheelAndSelectionScrolling) {
    CImageListLayout layout = Grid();
    layout.ScrollVertical(ImageListScroll::LineForward);
    EXPECT_EQ(layout.m_vPos, 8);
    layout.Wheel(-120);  // a notch down moves 120 pixels, clamped to the range
    EXPECT_EQ(layout.m_vPos, layout.m_vRange);
    layout.Wheel(120);
    EXPECT_EQ(layout.m_vPos, 0);
    layout.ScrollVertical(ImageListScroll::PageForward);
    EXPECT_EQ(layout.m_vPos, layout.m_vRange);

    // Selecting an item below the view scrolls to its top less the margin, within the range; one
    // above the view scrolls up to it.
    layout.ScrollVertical(ImageListScroll::Start);
    EXPECT_EQ(layout.Select(6, 7, 40), 6);
    EXPECT_EQ(layout.m_vPos, layout.m_vRange);
    EXPECT_EQ(layout.Select(0, 7, 40), 0);
    EXPECT_EQ(layout.m_vPos, 0);
    // Indexes past either end are clamped.
    EXPECT_EQ(layout.Select(-7, 7, 40), -1);
    EXPECT_EQ(layout.Select(99, 7, 40), 6);
    EXPECT_EQ(layout.Select(3, 0, 40), -1);
}

TEST(ImageListLayout, NavigationKeysFollowTheGrid) {
    const auto rects = Grid().m_rects;
    struct Case {
        int from;
        ImageListKey key;
        int to;
    };
    const Case cases[] = {
        {-1, ImageListKey::Home, 0},  {4, ImageListKey::Home, 0},  {-1, ImageListKey::End, 6},
        {-1, ImageListKey::Left, 0},  {0, ImageListKey::Left, 0},  {4, ImageListKey::Left, 3},
        {-1, ImageListKey::Right, 1}, {6, ImageListKey::Right, 6}, {2, ImageListKey::Right, 3},
        {-1, ImageListKey::Up, 0},    {0, ImageListKey::Up, -1},   {4, ImageListKey::Up, 1},
        {1, ImageListKey::Up, 0},     {6, ImageListKey::Up, 3},    {-1, ImageListKey::Down, 3},
        {1, ImageListKey::Down, 4},   {5, ImageListKey::Down, 6},  {6, ImageListKey::Down, -1},
        {3, ImageListKey::Down, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageListKeyTarget(rects, c.from, c.key), c.to) << c.from << " " << static_cast<int>(c.key);
    EXPECT_EQ(ImageListKeyTarget({}, 0, ImageListKey::Home), -1);
}
