/*
 * Makes the decisions behind an editable list: which editor level applies to a cell, which cell
 * Tab reaches next, how column widths are stored as text, where attached controls go above the
 * list, and which colours a cell gets. Stored lengths are in 96 DPI units and are scaled to the
 * actual DPI on use. A cursor of -1, -1 means no cell, and MoveTabCursor relies on StepTabCursor
 * to set it when the cells run out. The other functions work from their arguments alone.
 */
#include "controls/logic/list_ctrl_logic.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "foundation/dpi_info.h"

EEditorLevel ChooseEditorRecord(const CEditorRecordState& def, const CEditorRecordState& column,
                                const CEditorRecordState& row, const CEditorRecordState& cell) {
    const bool columnReadOnly = column.exists && column.readOnly;
    const bool rowReadOnly = row.exists && row.readOnly;
    const bool cellReadOnly = cell.exists && cell.readOnly;
    // Read-only at one level blocks the cell before editors are compared, so a cell's own editor
    // cannot reopen a read-only column.
    if (columnReadOnly || rowReadOnly || cellReadOnly) return EEditorLevel::None;

    EEditorLevel level = EEditorLevel::Default;
    const CEditorRecordState* chosen = &def;
    // Later tests replace earlier choices, so the most specific editor wins: cell over row over
    // column over default.
    if (column.exists && column.hasEditor) {
        level = EEditorLevel::Column;
        chosen = &column;
    }
    if (row.exists && row.hasEditor) {
        level = EEditorLevel::Row;
        chosen = &row;
    }
    if (cell.exists && cell.hasEditor) {
        level = EEditorLevel::Cell;
        chosen = &cell;
    }
    // Only the default record can fail here: the other levels were chosen for having an editor,
    // and read-only ones have already returned.
    if (!chosen->hasEditor || chosen->readOnly) return EEditorLevel::None;
    return level;
}

bool StepTabCursor(int& row, int& column, int rows, int columns, bool backward) {
    if (rows <= 0 || columns <= 0) {
        row = column = -1;
        return false;
    }
    const bool valid = row >= 0 && row < rows && column >= 0 && column < columns;
    // Entering from outside lands on the first cell, or on the last when going backward. After
    // running off the end, the next call therefore starts over from there.
    if (!valid) {
        row = backward ? rows - 1 : 0;
        column = backward ? columns - 1 : 0;
        return true;
    }
    if (backward) {
        // Tab runs along the row and then wraps: with 3 columns, forward from row 0, column 2 goes
        // to row 1, column 0.
        if (--column < 0) {
            column = columns - 1;
            --row;
        }
    } else if (++column >= columns) {
        column = 0;
        ++row;
    }
    if (row < 0 || row >= rows) {
        row = column = -1;
        return false;
    }
    return true;
}

bool MoveTabCursor(int& row, int& column, int rows, int columns, bool backward,
                   const std::function<bool(int row, int column)>& tryEdit) {
    // A valid starting cell is not offered to tryEdit; the search begins at its neighbour. If no
    // cell accepts, the cursor ends at -1, -1.
    while (StepTabCursor(row, column, rows, columns, backward)) {
        if (tryEdit(row, column)) return true;
    }
    return false;
}

std::vector<int> ParseColumnWidths(const std::string& text, int columnCount, int dpi) {
    // An entry of -1 marks a column without a usable width. A bad or empty item still uses up its
    // column: "100,,50" at 96 DPI gives 100, -1, 50.
    std::vector<int> widths(static_cast<std::size_t>(columnCount > 0 ? columnCount : 0), -1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < widths.size() && start <= text.size(); ++i) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        // Must come before the continue below, or a bad item would be read again for the next
        // column. After the last item this passes the end of the text and stops the loop.
        start = end + 1;
        char* stop = nullptr;
        // strtol sets errno only on failure, so an old ERANGE would otherwise reject a good
        // number.
        errno = 0;
        const long value = std::strtol(item.c_str(), &stop, 10);
        if (stop == item.c_str() || errno == ERANGE || value < 0 || value > INT_MAX) continue;
        widths[i] = MulDiv(static_cast<int>(value), dpi, 96);  // -1 when it does not fit
        if (end == text.size()) break;
    }
    return widths;
}

std::string FormatColumnWidths(const std::vector<int>& widths, int dpi) {
    std::string text;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i) text += ',';
        // Converts back to 96 DPI, so 150 pixels at 144 DPI are written as 100 and the text does
        // not depend on the screen.
        text += std::to_string(MulDiv(widths[i], 96, dpi));
    }
    return text;
}

CAttachedMetrics MetricsFromFirstControl(int controlHeight, int controlBottom, int listTop, int dpiY) {
    CAttachedMetrics m;
    m.height = MulDiv(controlHeight, 96, dpiY);
    // Controls default to squares, and the distance to the list doubles as the horizontal gap, so
    // one control is enough to derive all four values.
    m.width = m.height;
    m.gapX = MulDiv(listTop - controlBottom, 96, dpiY);
    m.gapY = m.gapX;
    return m;
}

std::vector<RECT> LayoutAttachedControls(const RECT& list, const CAttachedMetrics& metrics,
                                         const std::vector<CAttachedItem>& items, int dpiX, int dpiY) {
    const int width = MulDiv(metrics.width, dpiX, 96);
    const int height = MulDiv(metrics.height, dpiY, 96);
    const int gapX = MulDiv(metrics.gapX, dpiX, 96);
    const int gapY = MulDiv(metrics.gapY, dpiY, 96);
    const int top = list.top - gapY - height;
    // Results keep the order of the items, as each group fills in only its own entries.
    std::vector<RECT> rects(items.size());
    auto widthOf = [&](const CAttachedItem& item) {
        return item.ownWidth > 0 ? MulDiv(item.ownWidth, dpiX, 96) : width;
    };
    int x = list.left;
    // Group 0 runs rightwards from the list's left edge: with left 10, width 24 and gap 4, the
    // first two controls start at 10 and 38.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].group != 0) continue;
        const int w = widthOf(items[i]);
        rects[i] = RECT{x, top, x + w, top + height};
        x += w + gapX;
    }
    // The right group starts at the list's right edge less one default width, whatever the first
    // control's own width; each further control sits left of the previous one.
    x = list.right - width;
    // Runs backwards, so the last item of the group is placed rightmost. Testing before the
    // decrement keeps the unsigned index from wrapping below 0.
    for (std::size_t i = items.size(); i-- > 0;) {
        if (items[i].group == 0) continue;
        const int w = widthOf(items[i]);
        rects[i] = RECT{x, top, x + w, top + height};
        x -= w + gapX;
    }
    return rects;
}

std::wstring CutTooltipText(const std::wstring& text) {
    // Keeps the end of the text: 1000 characters or more become three dots and the last 996, 999
    // in all.
    if (text.size() >= 1000) return L"..." + text.substr(text.size() - 996);
    return text;
}

CCellColours LookupCellColours(const CCellColours* cell, const CCellColours* row, const CCellColours* column,
                               const CCellColours& defaults) {
    for (const CCellColours* record : {cell, row, column}) {
        // The first record with something set decides alone. Its missing part, -1, comes from the
        // defaults, so a cell with only a text colour hides the row's background.
        if (record && record->IsSet()) {
            return CCellColours{record->background != -1 ? record->background : defaults.background,
                                record->text != -1 ? record->text : defaults.text};
        }
    }
    return defaults;
}
