// The mini markup of short formatted texts (the tour's bubbles) without the toolkit: parsing into
// styled runs and word-wrapping them into lines. Measuring goes through an interface, so a window
// measures with its graphics context and the tests with fixed widths.
//
// Markup: <font color="#RRGGBB" family="..." size="12"|"150%">, <b>, <i>, <center>, <br>. A closing
// tag of font, b, i or center removes the top style whatever it was ("<b><i>x</b>y": y is bold and
// upright). There is no escaping; a "<" without a ">" is text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RichTextStyle {
    std::uint32_t colour = 0xFF000000;  // 0xAARRGGBB
    float size = 10.0f;                 // pixels
    bool bold = false;
    bool italic = false;
    std::string family = "Arial";       // UTF-8
    bool centred = false;
};

struct RichTextRun {
    std::string text;  // UTF-8
    RichTextStyle style;
    bool lineBreak = false;
};

// Runs of the text; the base style is the bottom of the style stack.
std::vector<RichTextRun> ParseRichText(const std::string& text, const RichTextStyle& base);

// A "size" value: "" keeps `current`; "150%" is 1.5 x `base`; "12" is 12; a value of 0 or less (or no
// number) keeps `current`.
float ParseRichTextSize(const std::string& value, float base, float current);

class IRichTextMeasure {
public:
    virtual ~IRichTextMeasure() = default;
    // Width of a word (or a single blank) in a style.
    virtual double TextWidth(const std::string& text, const RichTextStyle& style) = 0;
    // Line height of a style's font; 0.01 or less is replaced by size x 1.2.
    virtual double FontHeight(const RichTextStyle& style) = 0;
};

struct RichTextPiece {
    std::string text;
    RichTextStyle style;
    double x = 0, y = 0, width = 0;
};
struct RichTextLine {
    std::vector<RichTextPiece> pieces;
    double y = 0, height = 0, width = 0;
};
struct RichTextLayoutResult {
    std::vector<RichTextLine> lines;  // only lines with pieces
    double width = 0, height = 0;     // widest line, total height
};

// Lays the runs out at `width` from (left, top). With `clipBottom` >= 0 the layout stops at the line
// that no longer fits above it (drawing); measuring passes a negative value.
RichTextLayoutResult LayoutRichText(const std::vector<RichTextRun>& runs, const RichTextStyle& base, double width,
                                    double left, double top, double clipBottom, IRichTextMeasure& measure);
