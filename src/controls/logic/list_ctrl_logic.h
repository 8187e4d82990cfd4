// The toolkit-free rules of the report list with in-place editing (CListCtrlEx): which editor record
// edits a cell, how the Tab cursor walks the cells, the column widths kept in the settings store as
// 96-DPI values, the layout of the small controls attached above the list, the cut of long cell tips
// and the colour look-up of a cell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

// What the editor choice needs to know of one editor record (default, column, row or cell).
struct CEditorRecordState {
    bool exists = false;
    bool hasEditor = false;  // a begin callback or an editor window
    bool readOnly = false;
};

enum class EEditorLevel { None, Default, Column, Row, Cell };

// The record whose editor edits a cell: the default, replaced by an editable column record with an
// editor, then by a row record with an editor (unless the column or the row is read-only), then by a
// cell record with an editor. None when the column, row or cell is read-only, or when the chosen record
// has no editor or is read-only.
EEditorLevel ChooseEditorRecord(const CEditorRecordState& def, const CEditorRecordState& column,
                                const CEditorRecordState& row, const CEditorRecordState& cell);

// Moves the Tab cursor one cell on (backwards: one cell back) over a grid of rows x columns. From an
// invalid position it goes to the first cell (backwards: the last cell of the last row). False, with the
// cursor at (-1, -1), when it leaves the grid.
bool StepTabCursor(int& row, int& column, int rows, int columns, bool backward);

// Steps the cursor until `tryEdit` accepts a cell (true) or the cursor leaves the grid (false, the key
// then belongs to the dialog).
bool MoveTabCursor(int& row, int& column, int rows, int columns, bool backward,
                   const std::function<bool(int row, int column)>& tryEdit);

// The saved widths "w0,w1,..." (96-DPI values) as device widths for `columnCount` columns at `dpi`:
// -1 for a column that keeps its width (no value, a value that is not a number, a negative one, or one
// that does not scale into an int). Values beyond the column count are ignored.
std::vector<int> ParseColumnWidths(const std::string& text, int columnCount, int dpi);
// Device widths at `dpi` as the saved text of 96-DPI values joined by ",".
std::string FormatColumnWidths(const std::vector<int>& widths, int dpi);

// The attached controls' metrics in 96-DPI units.
struct CAttachedMetrics {
    int width = 36;
    int height = 36;
    int gapX = 3;
    int gapY = 3;
};

// The metrics the first attached control fixes: its height (and the same width) and the gap between
// its bottom and the list's top, all in pixels at `dpiY`, given back in 96-DPI units.
CAttachedMetrics MetricsFromFirstControl(int controlHeight, int controlBottom, int listTop, int dpiY);

struct CAttachedItem {
    int group = 0;     // 0 = left group, other = right group
    int ownWidth = 0;  // 96-DPI units, 0 = the default width
};

// The rectangles of the attached controls (in the list parent's coordinates, in attachment order) for a
// list at `list`: a row above the list, the left group from the list's left edge to the right, the right
// group in reverse attachment order from the list's right edge to the left.
std::vector<RECT> LayoutAttachedControls(const RECT& list, const CAttachedMetrics& metrics,
                                         const std::vector<CAttachedItem>& items, int dpiX, int dpiY);

// The tip of a cell as shown: a text of 1000 or more characters becomes "..." and its last 996
// characters; at most 999 characters in any case.
std::wstring CutTooltipText(const std::wstring& text);

// Colours of a cell, row or column record; -1 = not set.
struct CCellColours {
    std::int32_t background = -1;
    std::int32_t text = -1;
    bool IsSet() const { return background != -1 || text != -1; }
};

// The colours a cell is drawn with: the first of cell, row and column record (null = none) that sets a
// colour gives both, each unset one replaced by the default; else the defaults.
CCellColours LookupCellColours(const CCellColours* cell, const CCellColours* row, const CCellColours* column,
                               const CCellColours& defaults);
