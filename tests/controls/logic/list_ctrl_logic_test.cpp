#include "controls/logic/list_ctrl_logic.h"

#include <set>
#include <utility>

#include <gtest/gtest.h>

namespace {

constexpr CEditorRecordState kNone{};
constexpr CEditorRecordState kEditor{true, true, false};
constexpr CEditorRecordState kPlain{true, false, false};
constexpr CEditorRecordState kReadOnly{true, false, true};
constexpr CEditorRecordState kReadOnlyEditor{true, true, true};

}  // namespace

TEST(ListCtrlLogic, EditorRecordChoice) {
    struct Case {
        CEditorRecordState def, column, row, cell;
        EEditorLevel expected;
    };
    const Case cases[] = {
        {kEditor, kNone, kNone, kNone, EEditorLevel::Default},
        {kPlain, kNone, kNone, kNone, EEditorLevel::None},  // no editor anywhere
        {kEditor, kEditor, kNone, kNone, EEditorLevel::Column},
        {kEditor, kPlain, kNone, kNone, EEditorLevel::Default},  // a column record without editor keeps the default
        {kEditor, kEditor, kEditor, kNone, EEditorLevel::Row},
        {kEditor, kEditor, kEditor, kEditor, EEditorLevel::Cell},
        {kEditor, kEditor, kPlain, kEditor, EEditorLevel::Cell},
        {kPlain, kNone, kPlain, kNone, EEditorLevel::None},
        {kEditor, kReadOnly, kNone, kNone, EEditorLevel::None},       // read-only column
        {kEditor, kReadOnlyEditor, kEditor, kNone, EEditorLevel::None},  // a row editor cannot override it
        {kEditor, kNone, kReadOnly, kNone, EEditorLevel::None},
        {kEditor, kNone, kNone, kReadOnly, EEditorLevel::None},
        {kEditor, kEditor, kEditor, kReadOnlyEditor, EEditorLevel::None},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ChooseEditorRecord(c.def, c.column, c.row, c.cell), c.expected) << "case " << i;
    }
}

TEST(ListCtrlLogic, TabCursorWalksEditableCellsAndLeavesAtTheEnds) {
    // 3 rows x 3 columns; column 0 and the cell (1, 2) are read-only.
    const std::set<std::pair<int, int>> readOnly = {{0, 0}, {1, 0}, {2, 0}, {1, 2}};
    std::vector<std::pair<int, int>> tried;
    auto tryEdit = [&](int r, int c) {
        tried.emplace_back(r, c);
        return !readOnly.count({r, c});
    };
    int row = -1, column = -1;
    std::vector<std::pair<int, int>> visited;
    while (MoveTabCursor(row, column, 3, 3, false, tryEdit)) visited.emplace_back(row, column);
    const std::vector<std::pair<int, int>> forward = {{0, 1}, {0, 2}, {1, 1}, {2, 1}, {2, 2}};
    EXPECT_EQ(visited, forward);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(column, -1);
    EXPECT_EQ(tried.size(), 9u);  // every cell tried once, the read-only ones refused

    // Shift+Tab from an invalid position starts at the last cell of the last row.
    visited.clear();
    while (MoveTabCursor(row, column, 3, 3, true, tryEdit)) visited.emplace_back(row, column);
    const std::vector<std::pair<int, int>> backward = {{2, 2}, {2, 1}, {1, 1}, {0, 2}, {0, 1}};
    EXPECT_EQ(visited, backward);

    // From the middle, backwards wraps to the previous row's last column.
    row = 2;
    column = 0;
    EXPECT_TRUE(StepTabCursor(row, column, 3, 3, true));
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(1, 2));

    // An empty list never takes the key.
    row = column = -1;
    EXPECT_FALSE(MoveTabCursor(row, column, 0, 3, false, tryEdit));
    EXPECT_FALSE(MoveTabCursor(row, column, 3, 0, true, tryEdit));
}

TEST(ListCtrlLogic, ColumnWidthsAreStoredAt96Dpi) {
    // Saved at 144 DPI, restored at 96 DPI two thirds as wide.
    const std::string saved = FormatColumnWidths({150, 300, 45}, 144);
    EXPECT_EQ(saved, "100,200,30");
    EXPECT_EQ(ParseColumnWidths(saved, 3, 96), (std::vector<int>{100, 200, 30}));
    EXPECT_EQ(ParseColumnWidths(saved, 3, 144), (std::vector<int>{150, 300, 45}));

    // Values beyond the column count are ignored; missing ones keep their column's width.
    EXPECT_EQ(ParseColumnWidths("10,20,30,40", 2, 96), (std::vector<int>{10, 20}));
    EXPECT_EQ(ParseColumnWidths("10", 3, 96), (std::vector<int>{10, -1, -1}));
    EXPECT_EQ(ParseColumnWidths("", 2, 96), (std::vector<int>{-1, -1}));
    // Negative, non-numeric and oversized values leave the column alone.
    EXPECT_EQ(ParseColumnWidths("-5,abc, 7,99999999999", 4, 96), (std::vector<int>{-1, -1, 7, -1}));
    EXPECT_EQ(ParseColumnWidths("2000000000", 1, 192), (std::vector<int>{-1}));
    EXPECT_EQ(ParseColumnWidths("0,,12", 3, 96), (std::vector<int>{0, -1, 12}));
    EXPECT_TRUE(ParseColumnWidths("1,2", 0, 96).empty());
    EXPECT_EQ(FormatColumnWidths({}, 96), "");
}

TEST(ListCtrlLogic, AttachedControlsLayout) {
    // A 24-pixel button 4 pixels above the list at 144 DPI fixes 16 x 16 with gaps of 3 (96-DPI units).
    const CAttachedMetrics m = MetricsFromFirstControl(24, 96, 100, 144);
    EXPECT_EQ(m.width, 16);
    EXPECT_EQ(m.height, 16);
    EXPECT_EQ(m.gapX, 3);
    EXPECT_EQ(m.gapY, 3);

    const RECT list{10, 100, 310, 300};
    const CAttachedMetrics metrics{20, 20, 4, 2};
    // Attachment order: left A (own width 50), right B, left C, right D (own width 30).
    const std::vector<CAttachedItem> items = {{0, 50}, {1, 0}, {0, 0}, {2, 30}};
    const std::vector<RECT> at96 = LayoutAttachedControls(list, metrics, items, 96, 96);
    ASSERT_EQ(at96.size(), 4u);
    EXPECT_EQ(at96[0], (RECT{10, 78, 60, 98}));
    EXPECT_EQ(at96[2], (RECT{64, 78, 84, 98}));
    // The right group in reverse order: D first at right - default width, then B to its left.
    EXPECT_EQ(at96[3], (RECT{290, 78, 320, 98}));
    EXPECT_EQ(at96[1], (RECT{256, 78, 276, 98}));

    const std::vector<RECT> at144 = LayoutAttachedControls(list, metrics, items, 144, 144);
    EXPECT_EQ(at144[0], (RECT{10, 67, 85, 97}));  // 30 high, 3 above the list
    EXPECT_EQ(at144[2], (RECT{91, 67, 121, 97}));
}

TEST(ListCtrlLogic, TooltipTextCut) {
    EXPECT_EQ(CutTooltipText(L""), L"");
    EXPECT_EQ(CutTooltipText(std::wstring(999, L'a')), std::wstring(999, L'a'));
    std::wstring long1200(1200, L'x');
    for (int i = 0; i < 996; ++i) long1200[1200 - 996 + i] = static_cast<wchar_t>(L'0' + i % 10);
    const std::wstring shown = CutTooltipText(long1200);
    EXPECT_EQ(shown.size(), 999u);
    EXPECT_EQ(shown.substr(0, 3), L"...");
    EXPECT_EQ(shown.substr(3), long1200.substr(204));
    EXPECT_EQ(CutTooltipText(std::wstring(1000, L'b')), L"..." + std::wstring(996, L'b'));
}

TEST(ListCtrlLogic, CellColoursLookUp) {
    const CCellColours defaults{0xFFFFFF, 0x000000};
    const CCellColours cell{0x0000FF, -1};
    const CCellColours row{-1, 0x00FF00};
    const CCellColours column{0x123456, 0x654321};
    const CCellColours unset{};
    auto same = [](const CCellColours& a, const CCellColours& b) {
        return a.background == b.background && a.text == b.text;
    };
    EXPECT_TRUE(same(LookupCellColours(&cell, &row, &column, defaults), CCellColours{0x0000FF, 0x000000}));
    EXPECT_TRUE(same(LookupCellColours(&unset, &row, &column, defaults), CCellColours{0xFFFFFF, 0x00FF00}));
    EXPECT_TRUE(same(LookupCellColours(nullptr, &unset, &column, defaults), column));
    EXPECT_TRUE(same(LookupCellColours(nullptr, nullptr, nullptr, defaults), defaults));
}
