#include "controls/logic/colour_popup_logic.h"

#include <gtest/gtest.h>

namespace {

ColourHistory Numbered() {
    ColourHistory history{};
    for (int i = 0; i < kPopupHistoryCount; ++i) history[i] = RGB(1, 2, static_cast<BYTE>(10 + i));
    return history;
}

}  // namespace

TEST(ColourPopupLogic, StandardColoursInGridOrder) {
    const auto& colours = StandardColours();
    EXPECT_STREQ(colours[0].name, "Black");
    EXPECT_EQ(colours[9].colour, RGB(0xFF, 0x68, 0x20));
    EXPECT_STREQ(colours[9].name, "Orange");
    EXPECT_EQ(colours[39].colour, RGB(0xFF, 0xFF, 0xFF));
    EXPECT_STREQ(colours[35].name, "Pale green ");
}

TEST(ColourPopupLogic, ArrowKeysWalkTheItems) {
    struct Case {
        int from;
        PopupKey key;
        bool hasDefault;
        int to;
    };
    const Case cases[] = {
        // Right: next swatch, wrapping; last swatch to the preview; preview, automatic, eyedropper, 0.
        {7, PopupKey::Right, true, 8},
        {63, PopupKey::Right, true, kItemPreview},
        {63, PopupKey::Right, false, kItemPreview},
        {kItemPreview, PopupKey::Right, true, kItemAutomatic},
        {kItemPreview, PopupKey::Right, false, kItemEyedropper},
        {kItemAutomatic, PopupKey::Right, true, kItemEyedropper},
        {kItemEyedropper, PopupKey::Right, true, 0},
        // Left.
        {8, PopupKey::Left, true, 7},
        {0, PopupKey::Left, true, kItemEyedropper},
        {kItemEyedropper, PopupKey::Left, true, kItemAutomatic},
        {kItemEyedropper, PopupKey::Left, false, kItemPreview},
        {kItemAutomatic, PopupKey::Left, true, kItemPreview},
        {kItemPreview, PopupKey::Left, true, 63},
        // Down.
        {3, PopupKey::Down, true, 11},
        {58, PopupKey::Down, true, kItemPreview},
        {kItemEyedropper, PopupKey::Down, true, 0},
        {kItemAutomatic, PopupKey::Down, true, kItemEyedropper},
        {kItemPreview, PopupKey::Down, true, kItemAutomatic},
        {kItemPreview, PopupKey::Down, false, kItemEyedropper},
        // Up.
        {11, PopupKey::Up, true, 3},
        {3, PopupKey::Up, true, kItemEyedropper},
        {kItemEyedropper, PopupKey::Up, true, kItemAutomatic},
        {kItemEyedropper, PopupKey::Up, false, kItemPreview},
        {kItemAutomatic, PopupKey::Up, true, kItemPreview},
        {kItemPreview, PopupKey::Up, true, 63},
        // Nothing hot: Left and Up start from the automatic item, Right and Down from the preview.
        {kItemNone, PopupKey::Left, true, kItemPreview},
        {kItemNone, PopupKey::Up, true, kItemPreview},
        {kItemNone, PopupKey::Right, true, kItemAutomatic},
        {kItemNone, PopupKey::Down, false, kItemEyedropper},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupNextItem(c.from, c.key, c.hasDefault), c.to)
            << "from " << c.from << " key " << static_cast<int>(c.key) << " default " << c.hasDefault;
}

TEST(ColourPopupLogic, HistoryKeepsNewestFirst) {
    ColourHistory history = Numbered();
    const ColourHistory before = history;
    // White, the unchanged marker and a standard colour change nothing.
    EXPECT_FALSE(UpdateColourHistory(history, 0xFFFFFF));
    EXPECT_FALSE(UpdateColourHistory(history, kColourUnchanged));
    EXPECT_FALSE(UpdateColourHistory(history, RGB(0xFF, 0x68, 0x20)));
    EXPECT_EQ(history, before);
    // The third history colour moves to the front, the first two move back.
    EXPECT_TRUE(UpdateColourHistory(history, before[2]));
    EXPECT_EQ(history[0], before[2]);
    EXPECT_EQ(history[1], before[0]);
    EXPECT_EQ(history[2], before[1]);
    EXPECT_EQ(history[3], before[3]);
    // A new colour goes in front and the oldest drops out.
    const COLORREF orange = RGB(0xFF, 0x80, 0x00);
    history = before;
    EXPECT_TRUE(UpdateColourHistory(history, orange));
    EXPECT_EQ(history[0], orange);
    EXPECT_EQ(history[1], before[0]);
    EXPECT_EQ(history[23], before[22]);
    EXPECT_FALSE(UpdateColourHistory(history, orange)) << "already first";
}

TEST(ColourPopupLogic, CurrentItemPrefersAutomaticThenTheFirstSwatch) {
    ColourHistory history{};
    history.fill(0xFFFFFF);
    history[4] = RGB(1, 2, 3);
    EXPECT_EQ(PopupCurrentItem(history, RGB(1, 2, 3), 0x808080, true), 4);
    EXPECT_EQ(PopupCurrentItem(history, 0x808080, 0x808080, true), kItemAutomatic);
    EXPECT_EQ(PopupCurrentItem(history, RGB(0xFF, 0x68, 0x20), 0, false), 24 + 9);
    EXPECT_EQ(PopupCurrentItem(history, 0xFFFFFF, 0, false), 63) << "white is searched from the standard colours";
    EXPECT_EQ(PopupCurrentItem(history, RGB(9, 9, 9), 0, false), kItemPreview);
    EXPECT_EQ(HistoryValueName(23), "HISTORY_COLOR_23");
}

TEST(ColourPopupLogic, PlacementStaysOnTheWorkArea) {
    const RECT work{0, 0, 1600, 1200};
    // Room below: stays where asked.
    EXPECT_EQ(PlaceColourPopup(RECT{100, 100, 500, 400}, work, 70), (POINT{100, 100}));
    // Past the right edge: moves left by the excess.
    EXPECT_EQ(PlaceColourPopup(RECT{1400, 100, 1800, 400}, work, 70), (POINT{1200, 100}));
    // Past the bottom: above the owner.
    EXPECT_EQ(PlaceColourPopup(RECT{100, 1000, 500, 1300}, work, 970), (POINT{100, 670}));
    // An owner near the top with no room above or below: the popup stays on the screen.
    EXPECT_EQ(PlaceColourPopup(RECT{100, 150, 500, 1350}, work, 120), (POINT{100, 0}));
    // Wider than the screen: the left edge wins.
    EXPECT_EQ(PlaceColourPopup(RECT{300, 0, 2000, 100}, work, 0).x, 0);
}

TEST(ColourPopupLogic, HexTextNeedsSixHexDigits) {
    COLORREF colour = 0;
    EXPECT_TRUE(ColourFromHex("FF8000", &colour));
    EXPECT_EQ(colour, RGB(0xFF, 0x80, 0x00));
    EXPECT_TRUE(ColourFromHex("0a0B0c", &colour));
    EXPECT_EQ(colour, RGB(10, 11, 12));
    colour = 7;
    for (const char* bad : {"FF80", "FF80000", "GG0000", "", "12 456"}) {
        EXPECT_FALSE(ColourFromHex(bad, &colour)) << bad;
        EXPECT_EQ(colour, 7u);
    }
    EXPECT_EQ(ColourToHex(RGB(0xFF, 0x80, 0)), "FF8000");
}
