/*
 * Places equally sized thumbnail cells in rows, maps points and navigation keys back to cell
 * indices, and breaks captions into lines. The CLayout constructor derives the cell size, columns
 * and rows once; the other methods only read them, so a changed width or count needs a new object.
 * Cells are numbered row by row from 0, and -1 stands for no cell. WrapCaption is independent of
 * the class and relies on the caller's measuring function.
 */
#include "controls/logic/thumbnail_grid_layout.h"

#include <algorithm>

namespace thumbnail_grid {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The byte length of the UTF-8 sequence `text` starts with at `at`.
std::size_t CodePointEnd(const std::string& text, std::size_t at) {
    // The result is an offset into `text`, not a length. Starting one past `at` guarantees
    // progress even on a malformed sequence.
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end;
}

// Drops the last code point of `text`.
void DropLastCodePoint(std::string& text) {
    if (text.empty()) return;
    // Steps back over continuation bytes to the lead byte, so a multi-byte character goes as a
    // whole and the text stays valid UTF-8.
    std::size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    text.resize(at);
}

}  // namespace

CLayout::CLayout(const SMetrics& metrics, int clientWidth, int count)
    : m_metrics(metrics), m_count(std::max(0, count)) {
    m_cellWidth = std::max(metrics.thumbWidth, metrics.captionWidth) + 2 * metrics.padding;
    // The three paddings lie above the thumbnail, between it and the caption, and below the
    // caption.
    m_cellHeight = metrics.thumbHeight + std::max(1, metrics.captionLines) * metrics.lineHeight + 3 * metrics.padding;
    // At least 1, because the next line divides by it; an all-zero metrics object would otherwise
    // divide by zero.
    const int step = std::max(1, m_cellWidth + metrics.gap);
    // Each column brings one gap along, and the extra one at the left edge is taken off first.
    // With cells of 128 and a gap of 10, a width of 424 gives 414 / 138 = 3 columns and 423 gives
    // 2.
    m_columns = std::max(1, (clientWidth - metrics.gap) / step);
    // Rounds up, so 7 cells in 3 columns take 3 rows and no cells take none.
    m_rows = (m_count + m_columns - 1) / m_columns;
}

int CLayout::ContentHeight() const { return m_metrics.gap + m_rows * (m_cellHeight + m_metrics.gap); }

// The counterpart of the column count in the constructor: the smallest width at which that many
// columns fit. The cell width formula must stay the same in both places.
int CLayout::WidthFor(const SMetrics& metrics, int columns) {
    const int cell = std::max(metrics.thumbWidth, metrics.captionWidth) + 2 * metrics.padding;
    return metrics.gap + std::max(1, columns) * (cell + metrics.gap);
}

// The index is not checked against the count; callers pass one from HitTest or Move only after
// ruling out -1.
SRect CLayout::Cell(int index) const {
    const int column = index % m_columns, row = index / m_columns;
    return {m_metrics.gap + column * (m_cellWidth + m_metrics.gap), m_metrics.gap + row * (m_cellHeight + m_metrics.gap),
            m_cellWidth, m_cellHeight};
}

SRect CLayout::Thumbnail(int index) const {
    const SRect cell = Cell(index);
    return {cell.x + (m_cellWidth - m_metrics.thumbWidth) / 2, cell.y + m_metrics.padding, m_metrics.thumbWidth,
            m_metrics.thumbHeight};
}

SRect CLayout::Caption(int index) const {
    const SRect cell = Cell(index);
    return {cell.x + m_metrics.padding, cell.y + 2 * m_metrics.padding + m_metrics.thumbHeight,
            m_cellWidth - 2 * m_metrics.padding, std::max(1, m_metrics.captionLines) * m_metrics.lineHeight};
}

int CLayout::HitTest(int x, int y) const {
    const int gap = m_metrics.gap;
    // Points in the leading gap go first, since division truncates towards zero and would count
    // slightly negative offsets as column or row 0.
    if (x < gap || y < gap || m_cellWidth <= 0 || m_cellHeight <= 0) return -1;
    const int column = (x - gap) / (m_cellWidth + gap), row = (y - gap) / (m_cellHeight + gap);
    // The remainder is the position inside one cell plus its gap: with cells of 128 and a gap of
    // 10, x = 140 leaves 130 and so lies between two cells. Rows need no bound of their own, as
    // the index check below catches them.
    if (column >= m_columns || (x - gap) % (m_cellWidth + gap) >= m_cellWidth ||
        (y - gap) % (m_cellHeight + gap) >= m_cellHeight)
        return -1;
    const int index = row * m_columns + column;
    return index < m_count ? index : -1;
}

int CLayout::Move(int current, EKey key, int pageRows) const {
    if (m_count == 0) return -1;
    if (current < 0 || current >= m_count) return 0;
    const int last = m_count - 1;
    const int lastRow = last / m_columns;
    // Down (a row or a page) in the column, or to the last cell when the row below is short of it.
    auto down = [&](int rows) {
        // Overshooting steps back row by row, which keeps the column. With 7 cells in 3 columns,
        // Down from 4 reaches 7 and falls back to 4; as a shorter row follows, the result is the
        // last cell, 6.
        int target = current + rows * m_columns;
        while (target > last) target -= m_columns;
        if (target == current && current / m_columns < lastRow) return last;
        return target;
    };
    auto up = [&](int rows) {
        int target = current - rows * m_columns;
        while (target < 0) target += m_columns;
        return target;
    };
    switch (key) {
        // Left and Right follow the index and therefore cross from one row into the next.
        case EKey::Left: return std::max(0, current - 1);
        case EKey::Right: return std::min(last, current + 1);
        case EKey::Up: return up(1);
        case EKey::Down: return down(1);
        case EKey::Home: return 0;
        case EKey::End: return last;
        case EKey::PageUp: return up(std::max(1, pageRows));
        case EKey::PageDown: return down(std::max(1, pageRows));
    }
    return current;
}

std::vector<std::string> WrapCaption(const std::string& text, int width, int maxLines,
                                     const std::function<int(const std::string&)>& measure) {
    maxLines = std::max(1, maxLines);
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        // Without another space find returns npos, which min turns into the end of the text. Empty
        // stretches are skipped, so runs of spaces collapse into one.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }

    std::vector<std::string> lines;
    std::string line;
    auto place = [&](std::string word) {
        const std::string joined = line.empty() ? word : line + " " + word;
        if (measure(joined) <= width) {
            line = joined;
            return;
        }
        // `line` is not cleared here because every path that goes on from this point overwrites it
        // at the end.
        if (!line.empty()) lines.push_back(line);
        // A word wider than a line is cut where the line is full; its rest starts the next line.
        while (measure(word) > width) {
            // The first code point is taken even when it alone is too wide; otherwise nothing
            // would be cut off and the loop would not end.
            std::size_t fit = CodePointEnd(word, 0);
            for (std::size_t next = fit; next < word.size(); next = CodePointEnd(word, next)) {
                const std::size_t end = CodePointEnd(word, next);
                if (measure(word.substr(0, end)) > width) break;
                fit = end;
            }
            if (fit >= word.size()) break;
            lines.push_back(word.substr(0, fit));
            word.erase(0, fit);
        }
        line = word;
    };
    for (const std::string& word : words) place(word);
    if (!line.empty()) lines.push_back(line);
    if (static_cast<int>(lines.size()) <= maxLines) return lines;

    // `maxLines` is at least 1, so back() has a line to work on. If each character measures 1 and
    // the width is 5, "abcdefgh" on one line is first cut to "abcde" and then shortened to "abcd"
    // to make room for the ellipsis. In a very narrow column only the ellipsis remains.
    lines.resize(maxLines);
    std::string& cut = lines.back();
    while (!cut.empty() && measure(cut + kEllipsis) > width) DropLastCodePoint(cut);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    cut += kEllipsis;
    return lines;
}

}  // namespace thumbnail_grid
