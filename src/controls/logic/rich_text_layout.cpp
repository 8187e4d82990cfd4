/*
 * Turns text with simple tags into styled runs, then breaks the runs into positioned lines.
 * ParseRichText keeps a stack of styles, and each text run copies the style on top. LayoutRichText
 * splits runs at blanks, measures the words through IRichTextMeasure and feeds them to
 * CLineBuilder, which gives pieces their position only when a line is flushed. Malformed markup
 * raises no error: it is ignored or kept as text.
 */
#include "controls/logic/rich_text_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void ApplyColour(const std::string& value, RichTextStyle& style) {
    // Accepts just # and six hex digits; any other value leaves the inherited colour. "#FF8000"
    // becomes 0xFFFF8000, opaque.
    if (value.size() != 7 || value[0] != '#') return;
    for (std::size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(value[i]))) return;
    style.colour = 0xFF000000u | static_cast<std::uint32_t>(std::strtoul(value.c_str() + 1, nullptr, 16));
}

// Reads name="value" pairs from left to right. A pair without = or without both double quotes ends
// the reading, while the attributes before it stay applied. Unknown names are skipped.
void ApplyFontAttributes(const std::string& attributes, float base, RichTextStyle& style) {
    std::size_t pos = 0;
    while (pos < attributes.size()) {
        const std::size_t eq = attributes.find('=', pos);
        if (eq == std::string::npos) return;
        const std::size_t q1 = attributes.find('"', eq + 1);
        if (q1 == std::string::npos) return;
        const std::size_t q2 = attributes.find('"', q1 + 1);
        if (q2 == std::string::npos) return;
        const std::string name = Lower(attributes.substr(pos, eq - pos));
        const std::string value = attributes.substr(q1 + 1, q2 - q1 - 1);
        if (name == "color")
            ApplyColour(value, style);
        else if (name == "family")
            style.family = value;
        else if (name == "size")
            style.size = ParseRichTextSize(value, base, style.size);
        pos = q2 + 1;
        while (pos < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[pos]))) ++pos;
    }
}

}  // namespace

float ParseRichTextSize(const std::string& value, float base, float current) {
    if (value.empty()) return current;
    std::string v = Trim(value);
    const bool percent = !v.empty() && v.back() == '%';
    if (percent) v = Trim(v.substr(0, v.size() - 1));
    // strtof reads the leading number and ignores what follows, so "12pt" gives 12.
    const float number = std::strtof(v.c_str(), nullptr);
    // Written as a negation so that NaN is refused along with zero and negative numbers.
    if (!(number > 0)) return current;
    // A percentage refers to the base size, not the surrounding one: with base 10, "150%" is 15
    // even inside a font of size 20.
    return percent ? number / 100.0f * base : number;
}

std::vector<RichTextRun> ParseRichText(const std::string& text, const RichTextStyle& base) {
    std::vector<RichTextRun> runs;
    // The bottom entry is the base style and is never popped, so stack.back() is valid throughout.
    std::deque<RichTextStyle> stack{base};
    auto addText = [&](const std::string& s) {
        if (!s.empty()) runs.push_back({s, stack.back(), false});
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string::npos) {
            addText(text.substr(pos));
            break;
        }
        addText(text.substr(pos, lt - pos));
        const std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string::npos) {
            // A < without a closing > is kept as literal text up to the end.
            addText(text.substr(lt));
            break;
        }
        std::string tag = Trim(text.substr(lt + 1, gt - lt - 1));
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag = Trim(tag.substr(1));
        const std::size_t blank = tag.find(' ');
        const std::string name = Lower(tag.substr(0, blank));
        const std::string attributes = blank == std::string::npos ? std::string() : Trim(tag.substr(blank));
        const bool styleTag = name == "font" || name == "b" || name == "i" || name == "center";
        if (closing) {
            // A closing tag pops the latest style whatever its name is. In "<b><i>x</b>y" the </b>
            // takes off the italic level, so y is still bold. Surplus closing tags do nothing.
            if (styleTag && stack.size() > 1) stack.pop_back();
        } else if (styleTag) {
            // Starts from a copy of the current style, so nested tags add to it and popping
            // restores the outer one.
            RichTextStyle s = stack.back();
            if (name == "font") ApplyFontAttributes(attributes, base.size, s);
            if (name == "b") s.bold = true;
            if (name == "i") s.italic = true;
            if (name == "center") s.centred = true;
            stack.push_back(s);
        } else if (name == "br") {
            RichTextRun br;
            br.style = stack.back();
            br.lineBreak = true;
            runs.push_back(br);
        }
        pos = gt + 1;
    }
    return runs;
}

namespace {

// Collects the pieces of one line and places them on Flush, since centring needs the finished
// line's width. A negative clip bottom means no clipping. The height of the last line is
// remembered for blank lines and starts as the base font's height.
class CLineBuilder {
public:
    CLineBuilder(double width, double left, double top, double clipBottom, double baseHeight)
        : m_width(width), m_left(left), m_y(top), m_clip(clipBottom), m_lastHeight(baseHeight) {}

    bool Empty() const { return m_empty; }
    double Width() const { return m_line.width; }
    void SetCentred(bool c) { m_centred = c; }
    bool Reached() const { return m_clip >= 0 && m_y >= m_clip; }

    void Add(const std::string& text, const RichTextStyle& style, double width, double height) {
        m_line.pieces.push_back({text, style, 0, 0, width});
        m_line.width += width;
        m_line.height = std::max(m_line.height, height);
        m_empty = false;
    }

    void Flush(bool advance) {
        if (!m_line.pieces.empty()) {
            double x = m_left;
            const double half = (m_width - m_line.width) / 2;
            // A line wider than the available width stays at the left edge, as does any line when
            // the width is not positive.
            if (m_centred && m_width > 0 && half > 0) x += half;
            for (RichTextPiece& p : m_line.pieces) {
                p.x = x;
                p.y = m_y;
                x += p.width;
            }
            m_line.y = m_y;
            // A line that would cross the clip bottom is left out, yet still counts in width and
            // height. With the clip at 50, a line at 40 of height 16 is dropped, y moves to 56 and
            // Reached turns true.
            if (m_clip < 0 || m_clip >= m_y + m_line.height) m_result.lines.push_back(m_line);
            m_result.width = std::max(m_result.width, m_line.width);
            m_y += m_line.height;
            m_lastHeight = m_line.height;
        } else if (advance) {
            m_y += m_lastHeight;
        }
        m_line = RichTextLine{};
        // Centring is reset with each line, so the caller has to set it again before the next one
        // is flushed.
        m_centred = false;
        m_empty = true;
    }

    RichTextLayoutResult Finish(double top) {
        // Counts flushed lines only; a pending line must be flushed before this call.
        m_result.height = m_y - top;
        return m_result;
    }

private:
    double m_width, m_left, m_y, m_clip, m_lastHeight;
    RichTextLine m_line;
    bool m_empty = true;
    bool m_centred = false;
    RichTextLayoutResult m_result;
};

double HeightOf(IRichTextMeasure& measure, const RichTextStyle& style) {
    const double h = measure.FontHeight(style);
    // Falls back to 1.2 times the size when the measure reports no usable height, so that lines
    // still advance.
    return h <= 0.01 ? style.size * 1.2 : h;
}

}  // namespace

RichTextLayoutResult LayoutRichText(const std::vector<RichTextRun>& runs, const RichTextStyle& base, double width,
                                    double left, double top, double clipBottom, IRichTextMeasure& measure) {
    CLineBuilder line(width, left, top, clipBottom, HeightOf(measure, base));
    for (const RichTextRun& run : runs) {
        if (run.lineBreak) {
            // A break after text only ends that line, while a break on an empty line adds a blank
            // one. Two breaks after a word thus leave one blank line.
            line.Flush(line.Empty());
            if (line.Reached()) return line.Finish(top);
            continue;
        }
        // The run that starts a line decides its centring; later runs on the same line do not
        // change it.
        if (line.Empty()) line.SetCentred(run.style.centred);
        if (run.text.empty()) continue;
        const double height = HeightOf(measure, run.style);
        std::size_t pos = 0;
        // The = lets a text ending in a blank take one last turn with an empty word, which adds
        // nothing and leaves through the break.
        while (pos <= run.text.size()) {
            std::size_t blank = run.text.find(' ', pos);
            const bool hasBlank = blank != std::string::npos;
            if (!hasBlank) blank = run.text.size();
            const std::string word = run.text.substr(pos, blank - pos);
            const double ww = word.empty() ? 0.0 : measure.TextWidth(word, run.style);
            // Wraps before the word: at width 100, a line of 90 and a word of 20 start a new line.
            // On an empty line the test fails, so a word that is too wide is placed whole and
            // sticks out.
            if (!line.Empty() && line.Width() > 0 && line.Width() + ww > width && !word.empty()) {
                line.Flush(false);
                if (line.Reached()) return line.Finish(top);
                line.SetCentred(run.style.centred);
            }
            if (!word.empty()) line.Add(word, run.style, ww, height);
            if (hasBlank) {
                const double bw = measure.TextWidth(" ", run.style);
                // A blank that does not fit ends the line and is dropped instead of opening the
                // next one.
                if (!line.Empty() && line.Width() > 0 && line.Width() + bw > width) {
                    line.Flush(false);
                    if (line.Reached()) return line.Finish(top);
                    line.SetCentred(run.style.centred);
                } else if (!word.empty() || !line.Empty()) {
                    line.Add(" ", run.style, bw, height);
                }
            }
            if (!hasBlank) break;
            pos = blank + 1;
        }
    }
    // Places the last line, which no break or wrap has ended. If nothing is pending, the height
    // stays as it is.
    line.Flush(false);
    return line.Finish(top);
}
