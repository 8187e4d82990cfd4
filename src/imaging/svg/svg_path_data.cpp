/*
 * Turns SVG attribute text into numbers, fragment ids and path vertices. For path data, the
 * tokenizer pairs a command letter with its next number, ReadPathData collects the remaining
 * parameters, and the document's path operations append the result to m_storage. Relative
 * coordinates and the control points of smooth curves are worked out from the last stored
 * vertices, so the operations must run in text order. Numbers in paths and lists go through
 * ReadSvgNumber, apart from one-character arc flags, and so share its range limit and its
 * independence of the locale. Malformed input is reported by agg::exception.
 */
#include "imaging/svg/svg_path_data.h"

#include <agg_bezier_arc.h>
#include <agg_math.h>
#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/svg/svg_document.h"

namespace {

// The signs are in the set so that Next accepts them as the start of a token; it then treats them
// as part of a number. The test for zero is needed because strchr also finds the terminating zero
// of its string.
bool IsCommand(char c) {
    return c && std::strchr("+-MmZzLlHhVvCcSsQqTtAaFfPp", c) != nullptr;
}
bool IsNumeric(char c) {
    return c && std::strchr(".Ee0123456789", c) != nullptr;
}
bool IsSeparator(char c) {
    return c && std::strchr(" ,\t\n\r", c) != nullptr;
}
bool IsListNumberChar(char c) {
    return c && std::strchr("0123456789+-.eE", c) != nullptr;
}

// Counts the numbers a number-list scan finds and stores up to capacity of them; never throws.
unsigned ScanNumbers(const char* p, const char* end, double* output, unsigned capacity) {
    unsigned count = 0;
    while (p < end && *p) {
        if (IsListNumberChar(*p)) {
            double v = ReadSvgNumber(p);
            // Counting goes on past capacity and without an output, which lets ReadNumberList
            // measure a list before it stores anything.
            if (output && count < capacity) output[count] = v;
            ++count;
            while (p < end && IsListNumberChar(*p)) ++p;
        } else {
            ++p;
        }
    }
    return count;
}

}  // namespace

// The decimal syntax of strtod in the C locale: [sign] digits [. digits] [e [sign] digits].
// Hexadecimal, "inf" and "nan" are not numbers here; a text without digits reads as 0.
double ReadSvgNumber(const char* text, const char** endOut) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // The sign stays out of the text given to strtod and is applied to the result; `start` still
    // includes it for the error message.
    const char* digits = p;
    // One digit on either side of the point is enough: "5." and ".5" are numbers, "." and "+" are
    // not.
    bool any = false;
    while (*p >= '0' && *p <= '9') {
        ++p;
        any = true;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            any = true;
        }
    }
    if (!any) {
        // The end goes back to the very start of the text, before any skipped blanks, so a caller
        // can tell that nothing was read.
        if (endOut) *endOut = text;
        return 0.0;
    }
    const char* mantissaEnd = p;
    // The exponent counts only if a digit follows it. In "2em" the number is 2 and the end stays
    // at the "e", leaving the unit to the caller.
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') ++q;
            p = q;
        }
    }
    // Only the scanned characters reach strtod, so hexadecimal, "inf" and "nan" never do.
    std::string buffer(digits, size_t(mantissaEnd - digits));
    // The exponent is rebuilt with a lower-case "e" and without a plus sign: "1.5E+3" becomes
    // "1.5e3". A minus sign is kept.
    if (p != mantissaEnd) {
        const char* e = mantissaEnd + 1;
        buffer += 'e';
        if (*e == '+') ++e;
        buffer.append(e, size_t(p - e));
    }
    // strtod in the C locale: correctly rounded, whatever locale the program runs in.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // The locale object is created on the first call and reused by later ones.
    double value = strtod_l(buffer.c_str(), nullptr, cLocale);
    if (negative) value = -value;
    // An overflowing text such as "1e999" comes back from strtod as infinity and is refused here
    // too. The message shows at most 40 characters of the number.
    if (!std::isfinite(value) || std::fabs(value) > kSvgMaxNumber) {
        std::string shown(start, std::min<size_t>(size_t(p - start), 40));
        throw agg::exception("parse_number: Number out of range '%s'", shown.c_str());
    }
    if (endOut) *endOut = p;
    return value;
}

// Keeps the pointer, not a copy, so the text must stay alive until the last token is read. Null
// acts as an empty text, for which Next returns false at once.
void CSvgPathTokenizer::SetText(const char* text) {
    m_text = text ? text : "";
    m_lastCommand = 0;
    m_lastNumber = 0.0;
}

// Leaves the command in m_lastCommand and its number in m_lastNumber; false means the text is used
// up. A number without a letter before it belongs to the previous command, which is how repeated
// parameter sets work.
bool CSvgPathTokenizer::Next(bool implicitLineTo) {
    while (IsSeparator(*m_text)) ++m_text;
    if (*m_text == 0) return false;
    char c = *m_text;
    if (!IsCommand(c) && !IsNumeric(c))
        throw agg::exception("path_tokenizer::next : Invalid Character %c", c);

    if (IsCommand(c) && c != '+' && c != '-') {
        m_lastCommand = c;
        ++m_text;
        while (IsSeparator(*m_text)) ++m_text;
        // A letter at the very end, such as a final "Z", is still a token; m_lastNumber then keeps
        // its old value.
        if (*m_text == 0) return true;
    } else if (implicitLineTo) {
        // Further pairs after a moveto are lines: "M 1 2 3 4" moves to 1,2 and draws to 3,4.
        // ExpectNumber passes false, since otherwise the y of the first pair would already change
        // the command.
        if (m_lastCommand == 'm')
            m_lastCommand = 'l';
        else if (m_lastCommand == 'M')
            m_lastCommand = 'L';
    }

    char buffer[256];
    // Both loops stop at 255 characters to leave room for the closing zero; the rest of a longer
    // number is read as the next token.
    size_t n = 0;
    while (n < 255 && (*m_text == '-' || *m_text == '+')) buffer[n++] = *m_text++;
    // A number holds one "." and one exponent, and its "." comes before the exponent: a second "." (or
    // one after the exponent) starts the next number, as minified paths write ".5.5" for ".5 .5".
    bool point = false, exponent = false;
    while (n < 255 && IsNumeric(*m_text)) {
        const char d = *m_text;
        if (d == '.') {
            if (point || exponent) break;
            point = true;
        } else if (d == 'e' || d == 'E') {
            if (exponent) break;
            exponent = true;
        }
        buffer[n++] = d;
        ++m_text;
        // A sign belongs to the number only at its start or right after the exponent letter.
        // Elsewhere it ends the number, so "10-5" gives 10 and then -5.
        if ((d == 'e' || d == 'E') && n < 255 && (*m_text == '-' || *m_text == '+')) buffer[n++] = *m_text++;
    }
    buffer[n] = 0;
    // With no number after the letter the buffer is empty and reads as 0. This happens for the "Z"
    // in "Z M 1 2", where the next call goes on with "M".
    m_lastNumber = ReadSvgNumber(buffer);
    return true;
}

// Reads a parameter after the first one. If a different letter turns up instead of a number,
// m_lastCommand no longer matches and the path is refused.
double CSvgPathTokenizer::ExpectNumber(char command) {
    if (!Next(false)) throw agg::exception("parse_path: Unexpected end of path");
    if (m_lastCommand != command)
        throw agg::exception("parse_path: Command %c: bad or missing parameters", command);
    return m_lastNumber;
}

// A flag is a single character and needs no separator after it: "0110" gives the flags 0 and 1 and
// then the number 10. Read as an ordinary number, it would swallow all four characters.
double CSvgPathTokenizer::ExpectFlag(char command) {
    while (IsSeparator(*m_text)) ++m_text;
    if (*m_text == '0' || *m_text == '1') {
        m_lastNumber = *m_text++ - '0';
        return m_lastNumber;
    }
    return ExpectNumber(command);
}

// A null output only counts the numbers. A text without any number character is an error, not an
// empty list.
void ReadNumberList(const char* text, double* output, unsigned capacity, unsigned& count) {
    count = 0;
    if (!text) throw agg::exception("parse_args: Invalid syntax");
    const char* end = text + std::strlen(text);
    const char* p = text;
    while (*p && !IsListNumberChar(*p)) ++p;
    if (*p == 0) throw agg::exception("parse_args: Invalid syntax");
    // The first pass only counts, so a list that is too long is refused before output is touched.
    unsigned n = ScanNumbers(text, end, nullptr, 0);
    if (output && n > capacity) throw agg::exception("parse_args: Too many arguments");
    count = ScanNumbers(text, end, output, capacity);
}

// Extracts the id from a reference such as "url( '#a' )", which gives "a". An id that does not fit
// is cut to size - 1 characters without an error.
void ReadUrl(const char* text, char* output, size_t size) {
    if (size == 0) return;
    output[0] = 0;
    const char* p = std::strchr(text, '(');
    if (!p) throw agg::exception("parse_url: Invalid syntax ('(' not found)");
    ++p;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p == '"' || *p == '\'') ++p;
    // A target that does not begin with "#" is no error: the output stays empty.
    if (*p != '#') return;
    ++p;
    size_t n = 0;
    // Scanning continues after the buffer is full, so a missing ")" is still noticed.
    while (*p && *p != ')') {
        if (n + 1 < size) output[n++] = *p;
        ++p;
    }
    if (*p == 0) {
        output[0] = 0;
        throw agg::exception("parse_url: Invalid syntax (')' not found)");
    }
    // Blanks go before the quote, because they may stand between the closing quote and the ")".
    while (n > 0 &&
           (output[n - 1] == ' ' || output[n - 1] == '\t' || output[n - 1] == '\n' || output[n - 1] == '\r'))
        --n;
    if (n > 0 && (output[n - 1] == '"' || output[n - 1] == '\'')) --n;
    output[n] = 0;
}

// ---------------------------------------------------------------------------------------------
// Path operations of the document

bool CSvgDocument::CurrentPoint(double* x, double* y) const {
    // Finds the point that relative coordinates start from. When it returns false, x and y are
    // left unset, so callers must test the result.
    unsigned total = m_storage.total_vertices();
    if (total == 0) return false;
    unsigned cmd = m_storage.command(total - 1);
    if (agg::is_vertex(cmd)) {
        m_storage.vertex(total - 1, x, y);
        return true;
    }
    if (agg::is_end_poly(cmd) && agg::is_closed(cmd)) {
        // The first vertex of the sub-path just closed.
        unsigned i = total - 1;
        bool found = false;
        while (i > 0 && agg::is_vertex(m_storage.command(i - 1))) {
            --i;
            found = true;
        }
        if (found) {
            m_storage.vertex(i, x, y);
            return true;
        }
        return false;
    }
    if (total >= 2 && agg::is_vertex(m_storage.command(total - 2))) {
        m_storage.vertex(total - 2, x, y);
        return true;
    }
    return false;
}

namespace {

// Without a current point, relative coordinates are taken as absolute.
void Offset(const CSvgDocument& doc, bool relative, double& x, double& y) {
    double cx, cy;
    if (relative && doc.CurrentPoint(&cx, &cy)) {
        x += cx;
        y += cy;
    }
}

}  // namespace

void CSvgDocument::MoveTo(double x, double y, bool relative) {
    CheckVertexLimit();
    Offset(*this, relative, x, y);
    m_storage.move_to(x, y);
}

void CSvgDocument::LineTo(double x, double y, bool relative) {
    CheckVertexLimit();
    Offset(*this, relative, x, y);
    m_storage.line_to(x, y);
}

// Needs a current point for the y it keeps and does nothing without one. A line of zero length is
// dropped. The offset is added here, so LineTo gets absolute values: "h 10" from 5,3 draws to
// 15,3.
void CSvgDocument::HLineTo(double x, bool relative) {
    double cx, cy;
    if (m_storage.total_vertices() == 0 || !CurrentPoint(&cx, &cy)) return;
    if (relative) x += cx;
    if (x != cx) LineTo(x, cy);
}

void CSvgDocument::VLineTo(double y, bool relative) {
    double cx, cy;
    if (m_storage.total_vertices() == 0 || !CurrentPoint(&cx, &cy)) return;
    if (relative) y += cy;
    if (y != cy) LineTo(cx, y);
}

// The control point and the end point are both relative to the point before the curve, so that
// point is read once, before anything is stored.
void CSvgDocument::Curve3To(double x1, double y1, double x, double y, bool relative) {
    CheckVertexLimit();
    double cx, cy;
    if (relative && CurrentPoint(&cx, &cy)) {
        x1 += cx;
        y1 += cy;
        x += cx;
        y += cy;
    }
    m_storage.curve3(x1, y1, x, y);
}

void CSvgDocument::Curve4To(double x1, double y1, double x2, double y2, double x, double y, bool relative) {
    CheckVertexLimit();
    double cx, cy;
    if (relative && CurrentPoint(&cx, &cy)) {
        x1 += cx;
        y1 += cy;
        x2 += cx;
        y2 += cy;
        x += cx;
        y += cy;
    }
    m_storage.curve4(x1, y1, x2, y2, x, y);
}

// The angle is in radians; ReadPathData converts it from degrees.
void CSvgDocument::ArcTo(double rx, double ry, double angle, bool largeArc, bool sweep, double x, double y,
                         bool relative) {
    CheckVertexLimit();
    Offset(*this, relative, x, y);
    unsigned total = m_storage.total_vertices();
    // With no vertex to start from there is no arc to draw, so the path only moves to the end
    // point.
    if (total == 0 || !agg::is_vertex(m_storage.command(total - 1))) {
        m_storage.move_to(x, y);
        return;
    }
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // An arc with a zero radius becomes a straight line.
    if (rx < 1e-30 || ry < 1e-30) {
        m_storage.line_to(x, y);
        return;
    }
    double x0, y0;
    m_storage.vertex(total - 1, &x0, &y0);
    if (agg::calc_distance(x0, y0, x, y) < 1e-30) return;
    agg::bezier_arc_svg arc(x0, y0, rx, ry, angle, largeArc, sweep, x, y);
    // join_path continues the current sub-path, whereas the arc's own first vertex is a move.
    // Radii that AGG cannot use give a straight line.
    if (arc.radii_ok())
        m_storage.join_path(arc);
    else
        m_storage.line_to(x, y);
}

// Acts only when the last command is a vertex, so closing twice or closing an empty path adds
// nothing.
void CSvgDocument::ClosePath() {
    unsigned total = m_storage.total_vertices();
    if (total && agg::is_vertex(m_storage.command(total - 1))) m_storage.end_poly(agg::path_flags_close);
}

void CSvgDocument::AddRect(double x, double y, double width, double height) {
    MoveTo(x, y);
    LineTo(x + width, y);
    LineTo(x + width, y + height);
    LineTo(x, y + height);
    ClosePath();
}

// Starts on the left edge below the top corner and draws one quarter arc per corner. The radii are
// used as given: with width 100 and rx 10 the top edge runs from x + 10 to x + 90, but an rx above
// half the width would make it run backwards.
void CSvgDocument::AddRoundedRect(double x, double y, double width, double height, double rx, double ry) {
    if (rx == 0 && ry == 0) {
        AddRect(x, y, width, height);
        return;
    }
    MoveTo(x, y + ry);
    ArcTo(rx, ry, 0, false, true, x + rx, y);
    LineTo(x + width - rx, y);
    ArcTo(rx, ry, 0, false, true, x + width, y + ry);
    LineTo(x + width, y + height - ry);
    ArcTo(rx, ry, 0, false, true, x + width - rx, y + height);
    LineTo(x + rx, y + height);
    ArcTo(rx, ry, 0, false, true, x, y + height - ry);
    ClosePath();
}

void CSvgDocument::AddCircle(double cx, double cy, double r, bool relative) {
    AddEllipse(cx, cy, r, r, relative);
}

// Uses two half arcs, because ArcTo draws nothing when start and end coincide. Only the centre is
// offset; the calls after it use absolute coordinates.
void CSvgDocument::AddEllipse(double cx, double cy, double rx, double ry, bool relative) {
    Offset(*this, relative, cx, cy);
    MoveTo(cx - rx, cy);
    ArcTo(rx, ry, 0, false, true, cx + rx, cy);
    ArcTo(rx, ry, 0, false, true, cx - rx, cy);
    ClosePath();
}

// Next supplies each command with its first number, and the cases fetch the others. Vertices
// stored before an error stay in m_storage.
void CSvgDocument::ReadPathData(CSvgPathTokenizer& tok) {
    bool first = true;
    while (tok.Next(true)) {
        char c = tok.LastCommand();
        bool rel = c >= 'a' && c <= 'z';
        switch (c) {
            case 'M':
            case 'm': {
                double x = tok.LastNumber();
                double y = tok.ExpectNumber(c);
                // The first moveto is absolute even as "m"; otherwise it would be offset by
                // vertices already in m_storage from before this call.
                MoveTo(x, y, rel && !first);
                break;
            }
            case 'L':
            case 'l': {
                double x = tok.LastNumber();
                double y = tok.ExpectNumber(c);
                LineTo(x, y, rel);
                break;
            }
            case 'H':
            case 'h':
                HLineTo(tok.LastNumber(), rel);
                break;
            case 'V':
            case 'v':
                VLineTo(tok.LastNumber(), rel);
                break;
            case 'C':
            case 'c': {
                double v[6];
                v[0] = tok.LastNumber();
                for (int i = 1; i < 6; ++i) v[i] = tok.ExpectNumber(c);
                Curve4To(v[0], v[1], v[2], v[3], v[4], v[5], rel);
                break;
            }
            case 'S':
            case 's': {
                double v[4];
                v[0] = tok.LastNumber();
                for (int i = 1; i < 4; ++i) v[i] = tok.ExpectNumber(c);
                unsigned total = m_storage.total_vertices();
                if (total && agg::is_vertex(m_storage.command(total - 1))) {
                    double cx, cy;
                    // The given points are made absolute here because the reflected control point,
                    // computed below, is absolute as well.
                    if (rel && CurrentPoint(&cx, &cy)) {
                        v[0] += cx;
                        v[1] += cy;
                        v[2] += cx;
                        v[3] += cy;
                    }
                    double x0, y0, x1, y1;
                    m_storage.vertex(total - 1, &x0, &y0);
                    x1 = x0;
                    y1 = y0;
                    if (total >= 2) {
                        double px, py;
                        unsigned pc = m_storage.vertex(total - 2, &px, &py);
                        // After a curve, the vertex before the last is its final control point,
                        // and it is mirrored about the end point: control 10,0 and end 20,10 give
                        // 30,20. Otherwise the control point is the current point.
                        if (agg::is_curve(pc)) {
                            x1 = 2 * x0 - px;
                            y1 = 2 * y0 - py;
                        }
                    }
                    Curve4To(x1, y1, v[0], v[1], v[2], v[3]);
                }
                break;
            }
            case 'Q':
            case 'q': {
                double v[4];
                v[0] = tok.LastNumber();
                for (int i = 1; i < 4; ++i) v[i] = tok.ExpectNumber(c);
                Curve3To(v[0], v[1], v[2], v[3], rel);
                break;
            }
            case 'T':
            case 't': {
                double x = tok.LastNumber();
                double y = tok.ExpectNumber(c);
                unsigned total = m_storage.total_vertices();
                if (total && agg::is_vertex(m_storage.command(total - 1))) {
                    double x0, y0;
                    m_storage.vertex(total - 1, &x0, &y0);
                    if (rel) {
                        x += x0;
                        y += y0;
                    }
                    double x1 = x0, y1 = y0;
                    if (total >= 2) {
                        double px, py;
                        unsigned pc = m_storage.vertex(total - 2, &px, &py);
                        // The mirrored control point is stored too, so a chain of "T" keeps
                        // reflecting: control 5,10 and end 10,0 give 15,-10, which the next "T"
                        // mirrors in turn.
                        if (agg::is_curve(pc)) {
                            x1 = 2 * x0 - px;
                            y1 = 2 * y0 - py;
                        }
                    }
                    Curve3To(x1, y1, x, y);
                }
                break;
            }
            case 'A':
            case 'a': {
                double v[7];
                v[0] = tok.LastNumber();
                // Parameters 3 and 4 are the large-arc and sweep flags, which may be written
                // without separators.
                for (int i = 1; i < 7; ++i) v[i] = i == 3 || i == 4 ? tok.ExpectFlag(c) : tok.ExpectNumber(c);
                ArcTo(v[0], v[1], agg::deg2rad(v[2]), v[3] != 0.0, v[4] != 0.0, v[5], v[6], rel);
                break;
            }
            case 'Z':
            case 'z':
                ClosePath();
                break;
            // Reached by the letters F and P, which the tokenizer lets through, and by numbers
            // that come before any command.
            default:
                throw agg::exception("parse_path: Invalid Command %c", c);
        }
        first = false;
    }
}
