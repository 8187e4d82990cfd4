#include "engine/text/rtf_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/codepage.h"

namespace {

bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int CharsetToCodePage(int charset) {
    switch (charset) {
        case 128:
            return 932;
        case 129:
            return 949;
        case 130:
            return 1361;
        case 134:
            return 936;
        case 136:
            return 950;
        default:
            return 0;
    }
}

char16_t RtfSymbolCharacter(const std::string& word) {
    static const std::pair<const char*, char16_t> kWords[] = {
        {"\\tab", u'\t'},        {"\\emdash", 0x2014},  {"\\endash", 0x2013}, {"\\bullet", 0x2022},
        {"\\lquote", 0x2018},    {"\\rquote", 0x2019},  {"\\ldblquote", 0x201C}, {"\\rdblquote", 0x201D},
        {"\\~", 0x00A0},         {"\\_", 0x2011},       {"\\emspace", 0x2003}, {"\\enspace", 0x2002},
        {"\\qmspace", 0x2005},
    };
    for (const auto& [name, c] : kWords)
        if (word == name) return c;
    return 0;
}

bool IsSkippedRtfDestination(const std::string& word) {
    static const char* const kWords[] = {
        "\\info",       "\\title",       "\\subject",           "\\author",    "\\operator",
        "\\keywords",   "\\comment",     "\\doccomm",           "\\pict",      "\\shppict",
        "\\nonshppict", "\\object",      "\\header",            "\\headerl",   "\\headerr",
        "\\headerf",    "\\footer",      "\\footerl",           "\\footerr",   "\\footerf",
        "\\footnote",   "\\ftnsep",      "\\ftnsepc",           "\\ftncn",     "\\aftnsep",
        "\\aftnsepc",   "\\aftncn",      "\\annotation",        "\\atnid",     "\\atnauthor",
        "\\xe",         "\\tc",          "\\txe",               "\\rxe",       "\\bkmkstart",
        "\\bkmkend",    "\\filetbl",     "\\revtbl",            "\\listtable", "\\listoverridetable",
        "\\rsidtbl",    "\\generator",   "\\fldinst",           "\\xmlnstbl",  "\\latentstyles",
        "\\themedata",  "\\datastore",   "\\colorschememapping", "\\pgdsctbl",  "\\template",
        "\\userprops",  "\\docvar",      "\\private",
    };
    for (const char* w : kWords)
        if (word == w) return true;
    return false;
}

CRtfReader::CRtfReader(const char* rtf) : m_text(rtf ? rtf : "") {
    m_length = static_cast<int>(m_text.size());
    m_saveStack.push_back(RtfState());
    // A document ends with the brace that closes its first group; what follows is no part of it.
    if (m_text.rfind("{\\rtf", 0) == 0) {
        const int end = FindGroupEnd(1, nullptr);
        if (end < m_length) {
            m_trailing = m_text.substr(static_cast<size_t>(end) + 1);
            m_text.resize(static_cast<size_t>(end) + 1);
            m_length = end + 1;
        }
    }
}

void CRtfReader::SaveState() {
    m_saveStack.push_back(m_state);
}

void CRtfReader::RestoreState(bool apply) {
    if (m_saveStack.empty()) return;
    if (apply) m_state = m_saveStack.back();
    m_saveStack.pop_back();
}

int CRtfReader::GetFontCharset(int index) const {
    if (index < 0 || index >= static_cast<int>(m_fontCharsets.size())) return 1;
    return m_fontCharsets[index];
}

std::string CRtfReader::GetFontName(int index) const {
    if (index < 0 || index >= static_cast<int>(m_fontNames.size())) return {};
    return m_fontNames[index];
}

int CRtfReader::FindStyle(const std::string& kind, int number) const {
    for (size_t i = 0; i < m_styles.size(); ++i)
        if (m_styles[i].kind == kind && m_styles[i].number == number) return static_cast<int>(i);
    return -1;
}

COLORREF CRtfReader::GetColor(int index) const {
    if (index < 0 || index >= static_cast<int>(m_colours.size())) return 0;
    return m_colours[index];
}

std::string CRtfReader::NextToken(int* flag, int* value) {
    if (flag) *flag = 0;
    if (value) *value = 0;
    return ReadToken(flag, value);
}

std::string CRtfReader::NextTextToken(int* flag, int* value) {
    int f = 0, v = 0;
    std::string token = NextToken(&f, &v);
    const bool tab = token == "\\tab" || (token.size() == 1 && (f ? (v & 0xFFFF) == '\t' : token[0] == '\t'));
    if (tab) {
        // The space as this font reads it: a double-byte font gives its code, as for a typed space.
        f = 0;
        v = 0;
        token = ApplyDoubleByteRule(' ', &f, &v);
    } else if (token.size() > 1) {
        if (const char16_t c = RtfSymbolCharacter(token)) {
            token = "?";
            f = 1;
            v = c;
        }
    }
    if (flag) *flag = f;
    if (value) *value = v;
    return token;
}

std::string CRtfReader::ReadToken(int* flag, int* value) {
    // The copy ends with a zero byte, so looking one to three bytes ahead never leaves the buffer
    // as long as every look-ahead stops at a zero.
    const char* t = m_text.c_str();
    int& pos = m_state.position;
    for (;;) {
        if (pos >= m_length) return {};
        const unsigned char c = static_cast<unsigned char>(t[pos]);
        if (c == '\r' || c == '\n') {
            ++pos;
            continue;
        }
        if (c == '{') {
            if (m_tableDepth == 0 && t[pos + 1] == '\\' && t[pos + 2] == '*') {
                // "{\\*\\destination ...}": a group that a reader that does not know the destination
                // leaves out whole. A picture inside it is told as one.
                bool picture = false;
                pos = std::min(FindGroupEnd(pos + 1, &picture) + 1, m_length);
                if (!picture) continue;
                return "\\pict";
            }
            RtfState s = m_state;
            s.position = -1;
            m_groupStack.push_back(s);
            ++pos;
            return "\\{";
        }
        if (c == '}') {
            if (!m_groupStack.empty()) {
                const int keep = pos;
                m_state = m_groupStack.back();
                m_state.position = keep;
                m_groupStack.pop_back();
            }
            ++pos;
            return "\\}";
        }
        if (c == '\\') {
            const unsigned char n = static_cast<unsigned char>(t[pos + 1]);
            if (n == 0) {  // a backslash as the last byte: nothing follows
                pos = m_length;
                return {};
            }
            if (n == '*') {
                pos += 2;
                continue;
            }
            if (n == '\\' || n == '{' || n == '}') {
                pos += 2;
                return std::string(1, static_cast<char>(n));
            }
            if (n == '\'' && HexValue(t[pos + 2]) >= 0 && HexValue(t[pos + 3]) >= 0) {
                const unsigned char byte =
                    static_cast<unsigned char>(HexValue(t[pos + 2]) * 16 + HexValue(t[pos + 3]));
                pos += 4;
                return ApplyDoubleByteRule(byte, flag, value);
            }
            return ReadControlWord(flag, value);
        }
        ++pos;
        return ApplyDoubleByteRule(c, flag, value);
    }
}

std::string CRtfReader::ReadControlWord(int* flag, int* value) {
    const char* t = m_text.c_str();
    int& pos = m_state.position;
    int p = pos + 1;
    while (IsLetter(static_cast<unsigned char>(t[p]))) ++p;
    if (p == pos + 1) {
        // A control symbol (\~, \-, \_, ...): never a character of the text. A backslash before a
        // line end stands for a paragraph.
        const char s = t[p];
        pos = p + 1;
        if (s == '\r' || s == '\n') return "\\par";
        return std::string("\\") + s;
    }
    std::string word(t + pos, t + p);
    pos = p;
    if (pos >= m_length) return word;
    // The parameter: a run of digits, optionally negative (RTF writes \u codes above 32767 that way).
    // It wraps at 32 bits instead of overflowing; callers take the low 16 bits of a character code.
    bool negative = false;
    if (t[p] == '-' && IsDigit(static_cast<unsigned char>(t[p + 1]))) {
        negative = true;
        ++p;
    }
    const int digitsStart = p;
    std::uint32_t magnitude = 0;
    while (IsDigit(static_cast<unsigned char>(t[p]))) {
        magnitude = magnitude * 10u + static_cast<std::uint32_t>(t[p] - '0');
        ++p;
    }
    const bool hasParam = p > digitsStart;
    if (!hasParam) p = pos;
    const int param = hasParam ? static_cast<int>(negative ? 0u - magnitude : magnitude) : 0;
    pos = p;
    if (hasParam && pos >= m_length) return word;

    std::string token = word;
    bool delimited = true;  // whether a space after the word is its delimiter
    if (m_tableDepth == 0 && IsSkippedRtfDestination(word)) {
        // The rest of the group is the destination's; its closing brace is read as usual. A picture
        // (or an object, shown by its picture) comes back as the word "\\pict".
        bool picture = word == "\\pict" || word == "\\object";
        pos = FindGroupEnd(pos, &picture);
        token = picture ? "\\pict" : word;
        delimited = false;
    } else if (word == "\\bin") {
        // Binary data: the count of raw bytes that follow the delimiting space.
        if (hasParam && param > 0) {
            if (t[pos] == ' ') ++pos;
            pos += std::min(param, m_length - pos);
            delimited = false;
        }
    } else if (word == "\\fonttbl") {
        if (m_tableDepth == 0) ReadFontTable();
    } else if (word == "\\colortbl") {
        if (m_tableDepth == 0) ReadColorTable();
    } else if (word == "\\stylesheet") {
        if (m_tableDepth == 0) ReadStyleTable();
    } else if (word == "\\i" || word == "\\b" || word == "\\strike" || word == "\\ul") {
        const int on = (hasParam && param == 0) ? 0 : 1;
        if (word == "\\i")
            m_state.italic = on;
        else if (word == "\\b")
            m_state.bold = on;
        else if (word == "\\strike")
            m_state.strike = on;
        else
            m_state.underline = on;
    } else if (word == "\\ulnone") {
        m_state.underline = 0;
    } else if (word == "\\f") {
        if (hasParam) m_state.font = param;
    } else if (word == "\\cf") {
        if (hasParam) m_state.colour = param;
    } else if (word == "\\s" || word == "\\cs" || word == "\\ts" || word == "\\ds") {
        m_state.style = FindStyle(word, hasParam ? param : -1);
    } else if (word == "\\uc") {
        if (hasParam) m_state.unicodeSkip = param < 0 ? 0 : param;
    } else if (word == "\\u") {
        if (hasParam) {
            // The space after the number delimits the word; the fallback characters follow it.
            if (t[pos] == ' ') ++pos;
            SkipUnicodeFallback();
            token = "?";
        }
    }
    if (delimited && token.size() > 1 && t[pos] == ' ') ++pos;
    if (flag) *flag = hasParam ? 1 : 0;
    if (value) *value = param;
    return token;
}

// Skips the fallback of a \u character: as many characters as the current skip count says, where a
// hexadecimal escape or an escaped symbol is one character. A brace or another control word ends the
// fallback early, so the skip never eats structure.
void CRtfReader::SkipUnicodeFallback() {
    const char* t = m_text.c_str();
    int& pos = m_state.position;
    int n = m_state.unicodeSkip;
    while (n > 0 && pos < m_length) {
        const char c = t[pos];
        if (c == '\\') {
            const char d = t[pos + 1];
            if (d == '\'' && HexValue(t[pos + 2]) >= 0 && HexValue(t[pos + 3]) >= 0) {
                pos += 4;
            } else if (d == '\\' || d == '{' || d == '}') {
                pos += 2;
            } else {
                break;
            }
        } else if (c == '{' || c == '}') {
            break;
        } else if (c == '\r' || c == '\n') {
            ++pos;
            continue;
        } else {
            ++pos;
        }
        --n;
    }
}

// The position of the brace that closes the group open at `from` (the length of the text when it
// never closes). Escaped braces and the raw bytes of "\binN" are no braces; `picture` is set when a
// picture or object destination lies on the way.
int CRtfReader::FindGroupEnd(int from, bool* picture) const {
    const char* t = m_text.c_str();
    int depth = 0;
    int p = from;
    while (p < m_length) {
        const char c = t[p];
        if (c == '\\') {
            int q = p + 1;
            while (IsLetter(static_cast<unsigned char>(t[q]))) ++q;
            if (q == p + 1) {  // an escaped byte or a control symbol
                p += (t[p + 1] != 0) ? 2 : 1;
                continue;
            }
            const std::string_view word(t + p, static_cast<size_t>(q - p));
            if (picture && (word == "\\pict" || word == "\\object")) *picture = true;
            const bool negative = t[q] == '-';
            if (negative) ++q;
            const int digits = q;
            std::int64_t count = 0;
            while (IsDigit(static_cast<unsigned char>(t[q]))) {
                count = std::min<std::int64_t>(count * 10 + (t[q] - '0'), m_length);
                ++q;
            }
            p = q;
            if (word == "\\bin" && q > digits && !negative) {
                if (t[p] == ' ') ++p;
                p += static_cast<int>(std::min<std::int64_t>(count, m_length - p));
            }
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0) return p;
            --depth;
        }
        ++p;
    }
    return m_length;
}

std::string CRtfReader::ApplyDoubleByteRule(unsigned char byte, int* flag, int* value) {
    std::string token(1, static_cast<char>(byte));
    if (!flag || !value || m_tableDepth > 0) return token;
    const int codePage = CharsetToCodePage(GetFontCharset(m_state.font));
    if (codePage == 0) return token;
    SaveState();
    std::string bytes = token;
    // The trail byte is read as a token of its own (literal or escaped). While it is read, no table
    // may start and no double-byte rule may nest; one token opens or closes at most one group, which
    // is undone when the pair does not form a character.
    const size_t depth = m_groupStack.size();
    const RtfState top = depth > 0 ? m_groupStack.back() : RtfState();
    const bool lead = IsDbcsLeadByte(codePage, byte);
    if (lead) {
        ++m_tableDepth;
        bytes += ReadToken(nullptr, nullptr);
        --m_tableDepth;
    }
    if (bytes.size() <= 2) {
        const std::u16string units = CodePageToUtf16(bytes, codePage);
        if (!units.empty() && units[0] != 0xFFFD) {
            *flag = 1;
            *value = units[0];
            RestoreState(false);
            return token;
        }
    }
    RestoreState(true);
    if (m_groupStack.size() > depth)
        m_groupStack.resize(depth);
    else if (m_groupStack.size() < depth)
        m_groupStack.push_back(top);
    return token;
}

void CRtfReader::ReadFontTable() {
    ++m_tableDepth;
    std::string name;
    int charset = 1;
    bool entryBegun = false;
    int nest = 0;  // groups opened inside the table and not closed yet
    int flag = 0, value = 0;
    for (;;) {
        const std::string t = NextToken(&flag, &value);
        if (t.empty()) break;
        if (t == "\\}") {
            if (nest == 0) break;
            --nest;
        } else if (t == "\\{") {
            if (entryBegun)
                SkipGroup();  // panose, alternative names and the like
            else
                ++nest;
        } else if (t == "\\f") {
            entryBegun = true;
        } else if (t == "\\fcharset") {
            charset = flag ? value : 0;
        } else if (t == ";") {
            m_fontNames.push_back(name);
            m_fontCharsets.push_back(charset);
            name.clear();
            charset = 1;
            entryBegun = false;
            if (nest > 0) {  // the rest of the entry's own group
                SkipGroup();
                --nest;
            }
        } else if (t.size() == 1) {
            name += t;
        }
    }
    --m_tableDepth;
}

void CRtfReader::ReadColorTable() {
    ++m_tableDepth;
    int red = 0, green = 0, blue = 0;
    int flag = 0, value = 0;
    for (;;) {
        const std::string t = NextToken(&flag, &value);
        if (t.empty() || t == "\\}") break;
        const bool component = t == "\\red" || t == "\\green" || t == "\\blue";
        if (component && (value < 0 || value > 255))
            m_badComponents.push_back({static_cast<int>(m_colours.size()), t + std::to_string(value)});
        if (t == "\\red")
            red = value;
        else if (t == "\\green")
            green = value;
        else if (t == "\\blue")
            blue = value;
        else if (t == ";")
            m_colours.push_back(
                static_cast<COLORREF>(((blue & 255) << 16) | ((green & 255) << 8) | (red & 255)));
    }
    --m_tableDepth;
}

// Skips tokens up to and including the brace that closes the group opened last.
void CRtfReader::SkipGroup() {
    int flag = 0, value = 0;
    int depth = 0;
    for (;;) {
        const std::string t = NextToken(&flag, &value);
        if (t.empty()) return;
        if (t == "\\{") {
            ++depth;
        } else if (t == "\\}") {
            if (depth == 0) return;
            --depth;
        }
    }
}

void CRtfReader::ReadStyleTable() {
    ++m_tableDepth;
    RtfStyle entry;
    int nest = 0;
    int flag = 0, value = 0;
    for (;;) {
        const std::string t = NextToken(&flag, &value);
        if (t.empty()) break;
        if (t == "\\}") {
            if (nest == 0) break;
            --nest;
        } else if (t == "\\{") {
            if (nest >= 1)
                SkipGroup();  // a group inside an entry (key codes and the like)
            else
                ++nest;
        } else if (t == "\\s" || t == "\\cs" || t == "\\ts" || t == "\\ds") {
            entry.kind = t;
            if (flag) entry.number = value;
        } else if (t == ";") {
            m_styles.push_back(entry);
            entry = RtfStyle();
            if (nest > 0) {
                SkipGroup();
                --nest;
            }
        } else if (t.size() == 1) {
            entry.name += t;
        }
    }
    --m_tableDepth;
}

std::string CRtfReader::GetSimplifiedText() {
    std::string out;
    int flag = 0, value = 0;
    for (;;) {
        const std::string t = NextTextToken(&flag, &value);
        if (t.empty()) break;
        if (t == "\\par" || t == "\\line") {
            out += '\n';
        } else if (t == "\\f") {
            out += "{\\f\\" + GetFontName(m_state.font) + "\\" +
                   std::to_string(GetFontCharset(m_state.font)) + "}";
        } else if (t == "\\i") {
            out += "{\\i" + std::to_string(m_state.italic) + "}";
        } else if (t == "\\b") {
            out += "{\\b" + std::to_string(m_state.bold) + "}";
        } else if (t == "\\strike") {
            out += "{\\strike" + std::to_string(m_state.strike) + "}";
        } else if (t == "\\ul" || t == "\\ulnone") {
            out += "{" + t + std::to_string(m_state.underline) + "}";
        } else if (t == "\\fs" || t == "\\up" || t == "\\dn") {
            if (flag) out += "{" + t + std::to_string(value) + "}";
        } else if (t.size() == 1) {
            if (flag)
                out += "{\\u" + std::to_string(value) + "}";
            else if (t[0] == '{')
                out += "{\\br_o}";
            else if (t[0] == '}')
                out += "{\\br_c}";
            else
                out += t;
        }
    }
    return out;
}
