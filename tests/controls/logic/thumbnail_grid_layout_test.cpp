#include "controls/logic/thumbnail_grid_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using thumbnail_grid::CLayout;
using thumbnail_grid::EKey;
using thumbnail_grid::SMetrics;
using GridRect = thumbnail_grid::SRect;
using thumbnail_grid::WrapCaption;

namespace {

// 40 x 30 thumbnails, captions 50 wide in two 10-pixel lines, padding 2, gap 4: cells 54 x 56,
// a column every 58 pixels from x = 4, a row every 60 from y = 4.
SMetrics Metrics() {
    SMetrics m;
    m.thumbWidth = 40;
    m.thumbHeight = 30;
    m.captionWidth = 50;
    m.lineHeight = 10;
    m.captionLines = 2;
    m.padding = 2;
    m.gap = 4;
    return m;
}

// Five pixels a byte, as a fixed-pitch font would measure ASCII; a multi-byte character counts once.
int Measure(const std::string& text) {
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return 5 * n;
}

}  // namespace

TEST(ThumbnailGridLayout, CellsFillARowLeftToRightThenTheNext) {
    // Ten cells in 300 pixels: five columns (4 + 5 * 58 = 294), two full rows, 1-5 over 6-10.
    const CLayout grid(Metrics(), 300, 10);
    EXPECT_EQ(grid.Columns(), 5);
    EXPECT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.CellWidth(), 54);
    EXPECT_EQ(grid.CellHeight(), 56);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(grid.Cell(i).x, 4 + (i % 5) * 58) << i;
        EXPECT_EQ(grid.Cell(i).y, 4 + (i / 5) * 60) << i;
    }
    EXPECT_EQ(grid.ContentHeight(), 4 + 2 * 60);
    EXPECT_EQ(CLayout::WidthFor(Metrics(), 5), 294);

    // The thumbnail is centred over the caption, which spans the cell less its padding.
    EXPECT_EQ(grid.Thumbnail(6), (GridRect{4 + 58 + 7, 4 + 60 + 2, 40, 30}));
    EXPECT_EQ(grid.Caption(6), (GridRect{4 + 58 + 2, 4 + 60 + 34, 50, 20}));

    struct SCase {
        int width, columns, rows;
    };
    for (const SCase& c : {SCase{293, 4, 3}, SCase{294, 5, 2}, SCase{10, 1, 10}, SCase{0, 1, 10}, SCase{2000, 34, 1}}) {
        const CLayout g(Metrics(), c.width, 10);
        EXPECT_EQ(g.Columns(), c.columns) << c.width;
        EXPECT_EQ(g.Rows(), c.rows) << c.width;
    }
    EXPECT_EQ(CLayout(Metrics(), 300, 0).Rows(), 0);
}

TEST(ThumbnailGridLayout, HitTestFindsTheCellUnderThePoint) {
    const CLayout grid(Metrics(), 300, 7);  // five over two
    struct SCase {
        int x, y, index;
    };
    for (const SCase& c : {SCase{4, 4, 0}, SCase{57, 59, 0}, SCase{58, 10, -1} /* gap */, SCase{62, 10, 1},
                           SCase{10, 64, 5}, SCase{62 + 58, 64, -1} /* past the last cell */, SCase{2, 10, -1},
                           SCase{10, 2, -1}, SCase{299, 10, -1} /* right of the columns */}) {
        EXPECT_EQ(grid.HitTest(c.x, c.y), c.index) << c.x << "," << c.y;
    }
    // Every cell's own rectangle hits it, corner to corner.
    for (int i = 0; i < 7; ++i) {
        const GridRect r = grid.Cell(i);
        EXPECT_EQ(grid.HitTest(r.x, r.y), i);
        EXPECT_EQ(grid.HitTest(r.x + r.width - 1, r.y + r.height - 1), i);
    }
}

TEST(ThumbnailGridLayout, KeysMoveAlongRowsAndColumnsAndStopAtTheEdges) {
    // Eight cells, five columns: 0-4 over 5-7.
    const CLayout grid(Metrics(), 300, 8);
    struct SCase {
        int from;
        EKey key;
        int to;
    };
    for (const SCase& c : {
             SCase{-1, EKey::Right, 0}, SCase{-1, EKey::End, 0}, SCase{2, EKey::Right, 3},
             SCase{4, EKey::Right, 5},  // on into the next row
             SCase{7, EKey::Right, 7}, SCase{0, EKey::Left, 0}, SCase{5, EKey::Left, 4}, SCase{1, EKey::Down, 6},
             SCase{4, EKey::Down, 7},  // the row below is short: its last cell
             SCase{6, EKey::Down, 6}, SCase{6, EKey::Up, 1}, SCase{2, EKey::Up, 2}, SCase{3, EKey::Home, 0},
             SCase{3, EKey::End, 7}, SCase{1, EKey::PageDown, 6}, SCase{7, EKey::PageUp, 2},
         }) {
        EXPECT_EQ(grid.Move(c.from, c.key, 3), c.to) << c.from << " key " << static_cast<int>(c.key);
    }
    EXPECT_EQ(CLayout(Metrics(), 300, 0).Move(0, EKey::Right, 1), -1);
    EXPECT_EQ(CLayout(Metrics(), 300, 3).Move(9, EKey::Left, 1), 0);
}

TEST(ThumbnailGridLayout, CaptionsBreakAtSpacesAndEndInAnEllipsisWhenTooLong) {
    const std::string e = "\xE2\x80\xA6";
    struct SCase {
        std::string text;
        int width, lines;
        std::vector<std::string> expected;
    };
    const SCase cases[] = {
        {"7", 50, 2, {"7"}},
        {"Open another project", 50, 2, {"Open", "another" + e}},
        {"", 50, 2, {}},
        {"   ", 50, 2, {}},
        {"Ask the support", 50, 2, {"Ask the", "support"}},
        {"Ask  the   support", 50, 2, {"Ask the", "support"}},
        // A word longer than a line is cut where the line is full.
        {"marble_texture.jpg", 50, 2, {"marble_tex", "ture.jpg"}},
        {"marble_texture_dark.jpg", 50, 2, {"marble_tex", "ture_dark" + e}},
        // Too many lines: the last one ends in the ellipsis and still fits.
        {"Create a new project with the wizard", 50, 2, {"Create a", "new" + e}},
        {"Create a new project", 50, 1, {"Create a" + e}},
        // Multi-byte characters are never split.
        {"\xC3\x9C" "bernehmen \xC3\xA4\xC3\xB6\xC3\xBC", 40, 1, {"\xC3\x9C" "berneh" + e}},
        {"Ja", 3, 1, {e}},
    };
    for (const SCase& c : cases) {
        const std::vector<std::string> lines = WrapCaption(c.text, c.width, c.lines, Measure);
        EXPECT_EQ(lines, c.expected) << c.text;
        EXPECT_LE(static_cast<int>(lines.size()), c.lines);
        for (const std::string& line : lines) {
            EXPECT_FALSE(line.empty()) << c.text;
            if (c.width >= 5) EXPECT_LE(Measure(line), c.width) << c.text << ": " << line;
        }
    }
}
