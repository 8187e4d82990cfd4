// The arithmetic of the captioned thumbnail grid: cells of one size fill a row left to right and wrap to
// the next row at the client width, each cell a thumbnail centred over its caption; captions break at
// spaces into a few lines and the last line ends in "..." when the text needs more. Coordinates are
// content coordinates (before scrolling).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace thumbnail_grid {

struct SRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SRect&) const = default;
};

// The sizes a grid is built from, in pixels.
struct SMetrics {
    int thumbWidth = 0;
    int thumbHeight = 0;
    int captionWidth = 0;  // the room of a caption line; the cell is at least this wide
    int lineHeight = 0;
    int captionLines = 1;  // the lines a caption may take
    int padding = 0;       // around the thumbnail and the caption inside the cell
    int gap = 0;           // between cells and around the grid
};

enum class EKey { Left, Right, Up, Down, Home, End, PageUp, PageDown };

class CLayout {
public:
    CLayout() = default;
    // Lays `count` cells out for a client `clientWidth` wide: as many columns as fit, at least one.
    CLayout(const SMetrics& metrics, int clientWidth, int count);

    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    // The height the content needs, the gaps above and below included.
    int ContentHeight() const;
    // The width the content needs for `columns` columns.
    static int WidthFor(const SMetrics& metrics, int columns);

    SRect Cell(int index) const;
    SRect Thumbnail(int index) const;  // centred in the cell's top part
    SRect Caption(int index) const;    // under the thumbnail, the cell's width less its padding

    // The cell under the content point; -1 between cells or past the last one.
    int HitTest(int x, int y) const;
    // The cell a navigation key moves to from `current` (-1 = none: any key picks the first cell);
    // `pageRows` rows make a page. Keys past the edge stay on the edge cell; -1 without cells.
    int Move(int current, EKey key, int pageRows) const;

private:
    SMetrics m_metrics;
    int m_count = 0;
    int m_columns = 1;
    int m_rows = 0;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
};

// Breaks `text` (UTF-8) into at most `maxLines` lines of at most `width` as `measure` measures them:
// at spaces where it can, inside a word too long for a line; a text that needs more lines loses its
// tail to "..." at the end of the last one. Never a blank line for a text that is not blank.
std::vector<std::string> WrapCaption(const std::string& text, int width, int maxLines,
                                     const std::function<int(const std::string&)>& measure);

}  // namespace thumbnail_grid
