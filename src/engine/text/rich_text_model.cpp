/*
 * Turns RTF into an editable model of paragraphs, each a list of runs with one format, and writes
 * it back. Reading pulls tokens from CRtfReader, keeps a stack of character states for the groups
 * and appends decoded characters to the current paragraph. Writing collects fonts and colours
 * first, then emits the words that change the state. Editing calls use positions in a flat text
 * where a paragraph break counts as one character; Locate and SplitAt map these to paragraphs and
 * runs. Normalise restores the run lists after edits, so each paragraph has at least one run.
 */
#include "engine/text/rich_text_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "engine/text/rtf_reader.h"
#include "foundation/string_conversions.h"
#include "platform/codepage.h"

namespace {

// Stands in for what has no character: an undecodable byte, half a surrogate pair on its own, or a
// value above U+10FFFF.
constexpr char32_t kReplacement = 0xFFFD;

// The single-byte code page of a font charset; 0 for the charsets whose bytes the reader decodes itself
// (double-byte sets) and `ansi` for the default charset.
int SingleByteCodePage(int charset, int ansi) {
    // The result is also the key of the table cache in DecodeByte, so charsets that share a code
    // page share a table. Unlisted charsets fall back to the document's code page.
    switch (charset) {
        case 0:
            return 1252;
        case 1:
            return ansi;
        case 77:
            return 10000;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 255:
            return 437;
        default:
            return ansi;
    }
}

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Symbol fonts keep their bytes: byte b is the character U+F000 + b, as the font's own map has it.
constexpr int kSymbolCharset = 2;

// Bytes below 0x80 are taken as ASCII in any charset. Above that the charset decides: byte 0xC0
// under charset 204 goes through code page 1251 and becomes U+0410, while under charset 0 it goes
// through 1252 and becomes U+00C0.
char32_t DecodeByte(unsigned char byte, int charset, int ansi) {
    if (byte < 0x80) return byte;
    if (charset == kSymbolCharset) return 0xF000 + byte;
    // The upper halves of the code pages met so far (each conversion opens the converter anew).
    static thread_local std::map<int, std::array<char32_t, 128>> tables;
    const int codePage = SingleByteCodePage(charset, ansi);
    auto it = tables.find(codePage);
    if (it == tables.end()) {
        // Entry b holds byte b + 128, so with code page 1252 entry 0 is byte 0x80, the euro sign
        // U+20AC. The map is per thread, so filling it needs no lock.
        std::array<char32_t, 128> table{};
        for (int b = 0; b < 128; ++b) {
            const std::u16string u = CodePageToUtf16(std::string(1, static_cast<char>(b + 128)), codePage);
            table[static_cast<size_t>(b)] = u.empty() ? kReplacement : static_cast<char32_t>(u[0]);
        }
        it = tables.emplace(codePage, table).first;
    }
    return it->second[byte - 128u];
}

// Named special characters of RTF; a line break inside the paragraph is the model's '\v'.
char32_t SpecialCharacter(const std::string& word) {
    // Handled before the symbol lookup, because the model keeps a line break as a character inside
    // the paragraph, while a paragraph break splits the list. A result of 0 means the word is no
    // character.
    if (word == "\\line") return U'\v';
    return RtfSymbolCharacter(word);
}

// Lower case of the letters the find may meet without case (Latin, Greek, Cyrillic).
char32_t FoldCase(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // 0xD7, the multiplication sign, sits among the capitals but has no lower case.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x391 && c <= 0x3A9) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // These Cyrillic capitals lie 80 below their small letters, not 32: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x100 && c <= 0x17F && (c % 2) == 0) return c + 1;
    return c;
}

// Decides where a word ends for the whole-word search. Capitals are recognised by FoldCase
// changing them; the ranges add digits, the underscore and small letters. 0xF7, the division sign,
// is left out of the Latin range.
bool IsWordChar(char32_t c) {
    return (c >= U'0' && c <= U'9') || FoldCase(c) != c || (c >= U'a' && c <= U'z') || c == U'_' ||
           (c >= 0xDF && c <= 0x24F && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9) || (c >= 0x430 && c <= 0x45F);
}

// Makes "\r\n" and a lone "\r" into one "\n", so that "a\r\nb\rc" becomes "a\nb\nc". Find and
// Replace rely on this, since the model's text has a single '\n' between paragraphs and positions
// count it once.
std::u32string NormaliseBreaks(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r') {
            out += U'\n';
            if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---- Reading ----------------------------------------------------------------------------------------

// The character state the reader does not keep itself (or keeps differently after \plain).
struct ReadState {
    int font = 0;
    int colour = 0;
    // Half-points, as RTF counts them: 24 is 12 point. The same value is used when \fs has no
    // usable number.
    int size = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int offset = 0;
    int language = 0;
    int alignment = 0;
};

// Builds the paragraphs in one pass. m_state is the formatting in force, m_stack holds the states
// of the enclosing groups, and m_current collects runs until a paragraph mark moves it to
// m_paragraphs. An object is good for one Read, which consumes the token reader and moves the
// result out.
class CRtfModelReader {
public:
    CRtfModelReader(const std::string& rtf) : m_rtf(rtf), m_reader(rtf) {}

    std::vector<CRichTextParagraph> Read() {
        // The header words \ansicpg and \deff come before any table; read them from the text itself so
        // the state starts right.
        ReadHeaderWords();
        // Must follow ReadHeaderWords, which may change m_defaultFont; text before the first \f is
        // then in the font \deff names.
        m_state.font = m_defaultFont;
        int flag = 0, value = 0;
        bool groupJustOpened = false;
        for (;;) {
            const std::string t = m_reader.NextToken(&flag, &value);
            if (t.empty()) break;
            // True just for the token directly after an opening brace. A destination word is
            // recognised in that place alone, so the same word later in a group goes on to Word.
            const bool opened = groupJustOpened;
            groupJustOpened = false;
            if (t == "\\{") {
                m_stack.push_back(m_state);
                groupJustOpened = true;
                continue;
            }
            if (t == "\\}") {
                PopState();
                continue;
            }
            if (t == "\\fonttbl" || t == "\\colortbl" || t == "\\stylesheet") {
                // The reader took the whole table group, its closing brace included.
                PopState();
                continue;
            }
            if (opened && IsSkippedRtfDestination(t)) {
                SkipRestOfGroup();
                continue;
            }
            if (t.size() == 1) {
                // With the flag set, the token is a UTF-16 unit given by number, and the mask
                // turns RTF's negative values back: -3 becomes 0xFFFD. Otherwise it is a byte,
                // decoded by the charset of the font in m_state, which follows \plain and the
                // group stack.
                if (flag)
                    AddUnit(static_cast<char16_t>(value & 0xFFFF));
                else
                    AddChar(DecodeByte(static_cast<unsigned char>(t[0]),
                                       m_reader.GetFontCharset(m_state.font), m_ansi));
                continue;
            }
            Word(t, flag != 0, value);
        }
        // The text may end on the first half of a surrogate pair; it has to be in the runs before
        // they are checked for text.
        FlushSurrogate();
        // Characters after the last paragraph mark form a paragraph of their own.
        bool hasText = false;
        for (const CRichTextRun& r : m_current.runs) hasText = hasText || !r.text.empty();
        // A text that ends in \par gets no extra empty paragraph, which lets GetRtf close the last
        // paragraph with \par without adding one on each round trip. An empty input still yields
        // one paragraph.
        if (hasText || m_paragraphs.empty()) EndParagraph();
        return std::move(m_paragraphs);
    }

private:
    void ReadHeaderWords() {
        // Only the words of the outermost group before the first nested group.
        CRtfReader r(m_rtf);
        int flag = 0, value = 0;
        int depth = 0;
        // The bound keeps the search to the first 64 tokens when a header has no table or text to
        // stop it.
        for (int n = 0; n < 64; ++n) {
            const std::string t = r.NextToken(&flag, &value);
            if (t.empty()) break;
            if (t == "\\{") {
                if (++depth > 1) break;
            } else if (t == "\\}") {
                break;
            } else if (t == "\\ansicpg" && flag) {
                // A code page without a known name is ignored, leaving 1252 in force.
                if (!CodePageName(value).empty()) m_ansi = value;
            } else if (t == "\\deff" && flag) {
                m_defaultFont = value;
            } else if (t.size() == 1 || t == "\\pard") {
                break;
            }
        }
    }

    // Ends a group: the formatting returns to what it was at the opening brace, apart from the
    // alignment. In "{\qc Title}\par" the paragraph is therefore still centred when \par ends it.
    // A closing brace without an opening one changes nothing.
    void PopState() {
        if (m_stack.empty()) return;
        const int alignment = m_state.alignment;  // paragraph properties outlive groups in practice
        m_state = m_stack.back();
        m_state.alignment = alignment;
        m_stack.pop_back();
    }

    // Reads past the contents of a destination that is not body text. The group's own opening
    // brace was already taken by Read, so depth counts the nested ones and a closing brace at
    // depth 0 is the group's end, where the state pushed by Read is popped. The end of the text
    // also stops it.
    void SkipRestOfGroup() {
        int flag = 0, value = 0;
        int depth = 0;
        for (;;) {
            const std::string t = m_reader.NextToken(&flag, &value);
            if (t.empty()) return;
            if (t == "\\{") {
                ++depth;
            } else if (t == "\\}") {
                if (depth == 0) {
                    PopState();
                    return;
                }
                --depth;
            } else if (t == "\\fonttbl" || t == "\\colortbl" || t == "\\stylesheet") {
                // A table inside the skipped group was read whole, its brace included.
                if (depth > 0) --depth;
            }
        }
    }

    // Applies one control word to m_state; it affects characters added afterwards, not runs
    // already stored. Words that stand for a character are tried first and take the same path as
    // ordinary text. Words not named here are ignored.
    void Word(const std::string& t, bool hasParam, int value) {
        if (const char32_t c = SpecialCharacter(t)) {
            AddChar(c);
            return;
        }
        ReadState& s = m_state;
        // Section and page breaks are kept as plain paragraph breaks, as the model has nothing
        // else for them.
        if (t == "\\par" || t == "\\sect" || t == "\\page") {
            EndParagraph();
        } else if (t == "\\pard") {
            s.alignment = 0;
        } else if (t == "\\ql") {
            s.alignment = 0;
        } else if (t == "\\qc") {
            s.alignment = 1;
        } else if (t == "\\qr") {
            s.alignment = 2;
        } else if (t == "\\qj") {
            s.alignment = 3;
        } else if (t == "\\plain") {
            // \plain resets character formatting, but alignment belongs to the paragraph and the
            // language is kept too. The font goes back to the one of \deff, not simply to number
            // 0.
            const int alignment = s.alignment, language = s.language;
            s = ReadState();
            s.font = m_defaultFont;
            s.alignment = alignment;
            s.language = language;
        } else if (t == "\\f") {
            if (hasParam) s.font = value;
        } else if (t == "\\fs") {
            s.size = hasParam && value > 0 ? value : 24;
        } else if (t == "\\cf") {
            if (hasParam) s.colour = value;
        } else if (t == "\\b" || t == "\\i" || t == "\\strike") {
            // A switch word without a number turns the property on, and the number 0 turns it off:
            // \b and \b1 set bold, \b0 clears it.
            const bool on = !(hasParam && value == 0);
            (t == "\\b" ? s.bold : t == "\\i" ? s.italic : s.strike) = on;
        } else if (t == "\\ul") {
            s.underline = !(hasParam && value == 0);
        } else if (t == "\\ulnone") {
            s.underline = false;
        } else if (t == "\\up") {
            s.offset = hasParam ? value : 6;
        } else if (t == "\\dn") {
            s.offset = hasParam ? -value : -6;
        } else if (t == "\\lang") {
            if (hasParam) s.language = value;
        }
    }

    // Face (UTF-8) and charset of a font-table entry; the default face for a missing entry.
    const std::pair<std::string, int>& Font(int index) const {
        // The font table arrives in the middle of reading, so the converted names are cached and
        // rebuilt when the reader's font count changes. The returned reference points into this
        // cache and holds until the next rebuild.
        if (m_fonts.size() != static_cast<size_t>(m_reader.GetFontCount())) {
            m_fonts.clear();
            for (int i = 0; i < m_reader.GetFontCount(); ++i) {
                const int charset = m_reader.GetFontCharset(i);
                const std::string name = m_reader.GetFontName(i);
                // The name of a symbol font is ordinary text, so it is converted with 1252
                // although the font's characters are not. A double-byte charset overrides either
                // choice on the next line.
                int codePage = charset == kSymbolCharset ? 1252 : SingleByteCodePage(charset, m_ansi);
                if (const int dbcs = CharsetToCodePage(charset)) codePage = dbcs;
                m_fonts.emplace_back(IsAscii(name) ? name : CodePageToUtf8(name, codePage), charset);
            }
        }
        static const std::pair<std::string, int> kMissing{CRichTextFormat().face, 0};
        return index >= 0 && index < static_cast<int>(m_fonts.size()) ? m_fonts[static_cast<size_t>(index)]
                                                                      : kMissing;
    }

    CRichTextFormat CurrentFormat() const {
        CRichTextFormat f;
        const auto& [face, charset] = Font(m_state.font);
        f.face = face;
        f.charset = charset;
        f.size = m_state.size;
        f.bold = m_state.bold;
        f.italic = m_state.italic;
        f.underline = m_state.underline;
        f.strike = m_state.strike;
        const int c = m_state.colour;
        // Number 0 is the automatic colour, and a number past the table is treated the same way:
        // with three entries, 1 and 2 set a colour while 0 and 3 leave the format's default.
        if (c > 0 && c < static_cast<int>(m_reader.GetColors().size())) {
            f.autoColor = false;
            f.color = m_reader.GetColor(c);
        }
        f.offset = m_state.offset;
        f.language = m_state.language;
        return f;
    }

    // Joins UTF-16 units into characters. A high half waits in m_highSurrogate for its partner:
    // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A half without its
    // partner becomes the replacement character.
    void AddUnit(char16_t u) {
        if (u >= 0xD800 && u <= 0xDBFF) {
            FlushSurrogate();
            m_highSurrogate = u;
            return;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (m_highSurrogate) {
                const char32_t c =
                    0x10000 + ((static_cast<char32_t>(m_highSurrogate) - 0xD800) << 10) + (u - 0xDC00);
                // Cleared before AddChar, which flushes a waiting half first and would otherwise
                // put a replacement character in front of the joined one.
                m_highSurrogate = 0;
                AddChar(c);
            } else {
                AddChar(kReplacement);
            }
            return;
        }
        AddChar(u);
    }

    void FlushSurrogate() {
        if (m_highSurrogate) {
            m_highSurrogate = 0;
            AddCharNow(kReplacement);
        }
    }

    // The way in for complete characters. Anything that arrives after a waiting high half proves
    // it had no partner, so the half is written out first and the order of the text is kept.
    void AddChar(char32_t c) {
        FlushSurrogate();
        AddCharNow(c);
    }

    void AddCharNow(char32_t c) {
        if (c == 0) return;
        // Control codes are dropped except the tab and '\v', the line break inside a paragraph.
        // '\n' must not get into a run, because GetText uses it for the breaks between paragraphs.
        if (c < 0x20 && c != U'\t' && c != U'\v') return;
        const CRichTextFormat f = CurrentFormat();
        // A new run starts when the format differs from that of the last run, so words that change
        // nothing in effect do not split the text.
        if (m_current.runs.empty() || !(m_current.runs.back().format == f)) m_current.runs.push_back({f, {}});
        m_current.runs.back().text += c;
        m_current.alignment = m_state.alignment;
    }

    void EndParagraph() {
        FlushSurrogate();
        CRichTextParagraph p = std::move(m_current);
        // The alignment in force at the paragraph's end counts, so \qc works even when it comes
        // after the text, as long as it precedes the mark.
        p.alignment = m_state.alignment;
        std::erase_if(p.runs, [](const CRichTextRun& r) { return r.text.empty(); });
        // An empty paragraph keeps one empty run carrying the current format. GetInsertFormat
        // takes the front run without a check, and typing into the blank line starts with that
        // format.
        if (p.runs.empty()) p.runs.push_back({CurrentFormat(), {}});
        m_paragraphs.push_back(std::move(p));
        m_current = CRichTextParagraph();
    }

    // A reference, not a copy: the string passed in has to outlive this object, as it does in
    // SetRtf.
    const std::string& m_rtf;
    CRtfReader m_reader;
    int m_ansi = 1252;
    int m_defaultFont = 0;
    ReadState m_state;
    std::vector<ReadState> m_stack;
    CRichTextParagraph m_current;
    std::vector<CRichTextParagraph> m_paragraphs;
    char16_t m_highSurrogate = 0;
    mutable std::vector<std::pair<std::string, int>> m_fonts;
};

// ---- Writing ----------------------------------------------------------------------------------------

void AppendEscapedName(std::string& out, const std::string& bytes) {
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // A semicolon ends a name in the font table, and the backslash and braces are RTF syntax,
        // so they are written as hexadecimal bytes: ';' becomes \'3b.
        if (b == '\\' || b == '{' || b == '}' || b == ';') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\'%02x", b);
            out += buf;
        } else if (b >= 0x80 || b < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\'%02x", b);
            out += buf;
        } else {
            out += ch;
        }
    }
}

// The face name in the bytes of its charset's code page.
std::string FaceBytes(const CRichTextFormat& f) {
    // The reverse of the conversion in CRtfModelReader::Font, with the same choice of code page.
    // The 1252 passed for the default charset must match the \ansicpg1252 that GetRtf writes, or a
    // name with accents would change on reading.
    if (IsAscii(f.face)) return f.face;
    if (const int dbcs = CharsetToCodePage(f.charset)) return Utf8ToCodePage(f.face, dbcs);
    return Utf8ToCodePage(f.face, f.charset == kSymbolCharset ? 1252 : SingleByteCodePage(f.charset, 1252));
}

void AppendUnicodeEscape(std::string& out, char16_t unit) {
    out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(unit))) + "?";
}

}  // namespace

// ---- Conversions ------------------------------------------------------------------------------------

std::u32string Utf8ToU32(const std::string& text) {
    // Accepts text that mixes UTF-8 and old single-byte text. Each position is tried as a UTF-8
    // sequence, and a byte that starts none is decoded by itself. C3 A9 gives U+00E9, and so does
    // a lone E9 followed by a space.
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        // Lead bytes C0 and C1 could begin just overlong forms of ASCII, so they are not accepted
        // as leads and count as single bytes.
        if (b >= 0xC2 && b < 0xE0) {
            extra = 1, cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b < 0xF0) {
            extra = 2, cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b < 0xF5) {
            extra = 3, cp = b & 0x07u;
        }
        // Needs the complete sequence inside the string, so a sequence cut off at the end is taken
        // byte by byte and the loop below does not read past it.
        bool ok = extra > 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3Fu);
        }
        // Rejects values beyond Unicode, surrogates, and forms longer than needed: E0 80 80 would
        // decode to 0, below the 0x800 where three bytes begin.
        if (ok && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (extra == 2 && cp < 0x800) ||
                   (extra == 3 && cp < 0x10000)))
            ok = false;
        if (ok) {
            out += cp;
            i += 1 + static_cast<size_t>(extra);
        } else if (b < 0x80) {
            out += b;
            ++i;
        } else {
            // Not UTF-8: a byte of the program's old ANSI code page.
            out += DecodeByte(b, 0, 1252);
            // One byte is consumed even if several were examined, so a valid sequence that starts
            // right after the bad byte is still found.
            ++i;
        }
    }
    return out;
}

std::string U32ToUtf8(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) AppendUtf8(out, c > 0x10FFFF ? kReplacement : c);
    return out;
}

// ---- The document -----------------------------------------------------------------------------------

CRichTextDocument::CRichTextDocument() {
    // An empty document is one paragraph with one empty run, not an empty list. Locate and the
    // format queries rely on there being a paragraph and a run.
    m_paragraphs.push_back({0, {CRichTextRun{}}});
}

void CRichTextDocument::SetRtf(const std::string& rtf) {
    CRtfModelReader reader(rtf);
    SetParagraphs(reader.Read());
}

void CRichTextDocument::SetParagraphs(std::vector<CRichTextParagraph> paragraphs) {
    m_paragraphs = std::move(paragraphs);
    Normalise();
}

// Restores the form the other methods expect: at least one paragraph, no empty run beside text,
// and no neighbouring runs of equal format. The run lists are rebuilt, so references and run
// indices taken earlier are no longer valid afterwards.
void CRichTextDocument::Normalise() {
    if (m_paragraphs.empty()) m_paragraphs.push_back({0, {CRichTextRun{}}});
    for (CRichTextParagraph& p : m_paragraphs) {
        std::vector<CRichTextRun> runs;
        CRichTextFormat last = p.runs.empty() ? CRichTextFormat() : p.runs.front().format;
        for (CRichTextRun& r : p.runs) {
            if (r.text.empty()) {
                last = r.format;
                continue;
            }
            if (!runs.empty() && runs.back().format == r.format)
                runs.back().text += r.text;
            else
                runs.push_back(std::move(r));
        }
        // A paragraph without characters keeps the format of its end (the first empty run's).
        if (runs.empty()) runs.push_back({p.runs.empty() ? last : p.runs.front().format, {}});
        p.runs = std::move(runs);
    }
}

// Writes the tables, then the body with the words that differ from what is already in force. The
// font list and the colour list are complete before the body starts, because the numbers in the
// body point into tables already written out.
std::string CRichTextDocument::GetRtf() const {
    // Fonts and colours in the order of first use.
    std::vector<std::pair<std::string, int>> fonts;
    // Looks up a face and charset pair and adds it when new. The same name in two charsets makes
    // two entries, since the charset decides how bytes are decoded.
    auto fontIndex = [&](const CRichTextFormat& f) {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i].first == f.face && fonts[i].second == f.charset) return static_cast<int>(i);
        fonts.emplace_back(f.face, f.charset);
        return static_cast<int>(fonts.size() - 1);
    };
    for (const CRichTextParagraph& p : m_paragraphs)
        for (const CRichTextRun& r : p.runs) fontIndex(r.format);
    const std::vector<COLORREF> colours = UsedColors();
    auto colourNumber = [&](const CRichTextFormat& f) {
        if (f.autoColor) return 0;
        // One is added because the table opens with an empty entry for the automatic colour: the
        // first colour in the list is \cf1.
        return static_cast<int>(std::find(colours.begin(), colours.end(), f.color) - colours.begin()) + 1;
    };

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        CRichTextFormat f;
        f.face = fonts[i].first;
        f.charset = fonts[i].second;
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(f.charset) + " ";
        AppendEscapedName(out, FaceBytes(f));
        out += ";}";
    }
    out += "}\r\n";
    if (!colours.empty()) {
        out += "{\\colortbl ;";
        for (const COLORREF c : colours)
            out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) +
                   "\\blue" + std::to_string(GetBValue(c)) + ";";
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1";

    // What the reader holds at each point: the writer only writes the words that change it.
    int font = -1, size = -1, colour = 0, offset = 0, language = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    // Differs from the alignments the reader produces, so the first such paragraph opens with
    // \pard.
    int alignment = -1;
    // Set after a control word. A space must then precede the next character, or the word would
    // run on into it: \b followed by "old" would read as \bold. The reader takes that space as
    // part of the word.
    bool needDelimiter = false;
    auto word = [&](const std::string& w) {
        out += w;
        needDelimiter = true;
    };
    for (const CRichTextParagraph& p : m_paragraphs) {
        if (p.alignment != alignment) {
            // Alignment 0 needs no further word, since \pard already resets it; the others follow
            // as \qc, \qr or \qj.
            word("\\pard");
            static const char* const kAlign[] = {"", "\\qc", "\\qr", "\\qj"};
            if (p.alignment > 0 && p.alignment < 4) word(kAlign[p.alignment]);
            alignment = p.alignment;
        }
        // Empty runs pass through here as well, so the format of a blank paragraph is written
        // before its \par and survives reading.
        for (const CRichTextRun& r : p.runs) {
            const CRichTextFormat& f = r.format;
            if (const int c = colourNumber(f); c != colour) word("\\cf" + std::to_string(colour = c));
            if (f.language != language) word("\\lang" + std::to_string(language = f.language));
            if (const int fi = fontIndex(f); fi != font) word("\\f" + std::to_string(font = fi));
            if (f.size != size) word("\\fs" + std::to_string(size = f.size));
            if (f.bold != bold) word((bold = f.bold) ? "\\b" : "\\b0");
            if (f.italic != italic) word((italic = f.italic) ? "\\i" : "\\i0");
            if (f.underline != underline) word((underline = f.underline) ? "\\ul" : "\\ulnone");
            if (f.strike != strike) word((strike = f.strike) ? "\\strike" : "\\strike0");
            if (f.offset != offset) {
                offset = f.offset;
                word(offset > 0   ? "\\up" + std::to_string(offset)
                     : offset < 0 ? "\\dn" + std::to_string(-offset)
                                  : "\\up0");
            }
            for (const char32_t c : r.text) {
                if (c == U'\t' || c == U'\v') {
                    word(c == U'\t' ? "\\tab" : "\\line");
                    continue;
                }
                if (c < 0x20) continue;
                if (needDelimiter) out += ' ';
                needDelimiter = false;
                if (c == U'\\' || c == U'{' || c == U'}') {
                    out += '\\';
                    out += static_cast<char>(c);
                } else if (c < 0x80) {
                    out += static_cast<char>(c);
                } else if (f.charset == kSymbolCharset && c >= 0xF080 && c <= 0xF0FF) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\'%02x", static_cast<unsigned>(c - 0xF000));
                    out += buf;
                } else if (c < 0x10000) {
                    AppendUnicodeEscape(out, static_cast<char16_t>(c));
                } else {
                    // RTF numbers hold 16 bits, so the character is split into a surrogate pair:
                    // U+1F600 gives v = 0xF600 and the units 0xD83D and 0xDE00. AddUnit joins them
                    // again.
                    const char32_t v = c - 0x10000;
                    AppendUnicodeEscape(out, static_cast<char16_t>(0xD800 + (v >> 10)));
                    AppendUnicodeEscape(out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
                }
            }
        }
        out += "\\par\r\n";
        // The line end written after \par already ends the word, so the next text needs no space;
        // one written here would be read as a character.
        needDelimiter = false;
    }
    out += "}\r\n";
    return out;
}

int CRichTextDocument::GetLength() const {
    // One break between neighbouring paragraphs and none after the last: "ab" and "c" have length
    // 1 + 3 = 4. This has to agree with the text GetText builds, as Find returns positions in it.
    int n = static_cast<int>(m_paragraphs.size()) - 1;
    for (const CRichTextParagraph& p : m_paragraphs)
        for (const CRichTextRun& r : p.runs) n += static_cast<int>(r.text.size());
    return n;
}

std::u32string CRichTextDocument::GetText() const {
    std::u32string out;
    for (size_t i = 0; i < m_paragraphs.size(); ++i) {
        if (i > 0) out += U'\n';
        for (const CRichTextRun& r : m_paragraphs[i].runs) out += r.text;
    }
    return out;
}

std::string CRichTextDocument::GetTextUtf8() const {
    return U32ToUtf8(GetText());
}

// Turns a flat position into a paragraph and an offset in it. With the paragraphs "ab" and "cd", 2
// is the end of the first, {0, 2}, and 3 the start of the second, {1, 0}. Positions outside the
// text are brought to its start or end, so 99 gives {1, 2}.
std::pair<int, int> CRichTextDocument::Locate(int pos) const {
    pos = std::max(0, pos);
    for (size_t i = 0; i < m_paragraphs.size(); ++i) {
        int len = 0;
        for (const CRichTextRun& r : m_paragraphs[i].runs) len += static_cast<int>(r.text.size());
        if (pos <= len || i + 1 == m_paragraphs.size()) return {static_cast<int>(i), std::min(pos, len)};
        pos -= len + 1;
    }
    return {0, 0};
}

// Makes a run boundary at a position and returns the paragraph and the index of the run that
// starts there. Splitting "hello" at 2 leaves "he" and "llo" and returns the index of "llo". At
// the paragraph's end the index is the run count, so it serves as an end bound but not as an
// element. Neighbours of equal format remain until Normalise joins them.
std::pair<int, int> CRichTextDocument::SplitAt(int pos) {
    const auto [pi, offset] = Locate(pos);
    auto& runs = m_paragraphs[static_cast<size_t>(pi)].runs;
    int at = 0;
    for (size_t ri = 0; ri < runs.size(); ++ri) {
        const int len = static_cast<int>(runs[ri].text.size());
        if (offset == at && len > 0) return {pi, static_cast<int>(ri)};
        if (offset > at && offset < at + len) {
            CRichTextRun tail{runs[ri].format, runs[ri].text.substr(static_cast<size_t>(offset - at))};
            runs[ri].text.resize(static_cast<size_t>(offset - at));
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(ri) + 1, std::move(tail));
            return {pi, static_cast<int>(ri) + 1};
        }
        at += len;
    }
    return {pi, static_cast<int>(runs.size())};
}

// Calls fn on the runs that make up exactly the given range, cutting runs at both ends first. The
// bounds may come in either order and are limited to the text. Empty runs are skipped, so a blank
// paragraph inside the range keeps its format. Normalise then joins runs that have become equal,
// which is why fn should not keep the reference.
template <typename Fn>
void CRichTextDocument::ForEachRunIn(int start, int end, Fn fn) {
    if (start > end) std::swap(start, end);
    start = std::max(0, start);
    end = std::min(end, GetLength());
    if (start >= end) return;
    const auto [p0, r0] = SplitAt(start);
    const auto [p1, r1] = SplitAt(end);  // splitting at the end never moves runs before it
    for (int pi = p0; pi <= p1; ++pi) {
        auto& runs = m_paragraphs[static_cast<size_t>(pi)].runs;
        const int from = pi == p0 ? r0 : 0;
        const int to = pi == p1 ? r1 : static_cast<int>(runs.size());
        for (int ri = from; ri < to; ++ri)
            if (!runs[static_cast<size_t>(ri)].text.empty()) fn(runs[static_cast<size_t>(ri)]);
    }
    Normalise();
}

// The format that typed text takes on: that of the character before the position. Between a bold
// "ab" and a plain "cd", position 2 gives bold. At the start of a paragraph there is no such
// character, and the first run's format is used, which also covers a blank paragraph.
CRichTextFormat CRichTextDocument::GetInsertFormat(int pos) const {
    const auto [pi, offset] = Locate(pos);
    const auto& runs = m_paragraphs[static_cast<size_t>(pi)].runs;
    int at = 0;
    for (const CRichTextRun& r : runs) {
        const int len = static_cast<int>(r.text.size());
        if (offset > at && offset <= at + len) return r.format;
        at += len;
    }
    return runs.front().format;
}

// Fills format from the first run in the range and returns a mask of the fields that are the same
// throughout. A cleared bit means that the field in format holds for the start of the range but
// not for the rest. An empty range returns the insertion format with the full mask.
unsigned CRichTextDocument::GetRangeFormat(int start, int end, CRichTextFormat& format) const {
    if (start > end) std::swap(start, end);
    start = std::max(0, start);
    end = std::min(end, GetLength());
    if (start >= end) {
        format = GetInsertFormat(start);
        return kRtfAll;
    }
    unsigned uniform = kRtfAll;
    bool first = true;
    int pos = 0;
    for (size_t pi = 0; pi < m_paragraphs.size(); ++pi) {
        if (pi > 0) ++pos;
        for (const CRichTextRun& r : m_paragraphs[pi].runs) {
            const int len = static_cast<int>(r.text.size());
            // The run overlaps the range. With start 2 and end 4, a run at 0 to 2 is left out,
            // because 0 + 2 is not above 2, and so is a run that begins at 4.
            if (len > 0 && pos < end && pos + len > start) {
                const CRichTextFormat& f = r.format;
                if (first) {
                    format = f;
                    first = false;
                } else {
                    if (f.face != format.face) uniform &= ~kRtfFace;
                    if (f.charset != format.charset) uniform &= ~kRtfCharset;
                    if (f.size != format.size) uniform &= ~kRtfSize;
                    if (f.bold != format.bold) uniform &= ~kRtfBold;
                    if (f.italic != format.italic) uniform &= ~kRtfItalic;
                    if (f.underline != format.underline) uniform &= ~kRtfUnderline;
                    if (f.strike != format.strike) uniform &= ~kRtfStrike;
                    if (!f.SameColor(format)) uniform &= ~kRtfColor;
                    if (f.offset != format.offset) uniform &= ~kRtfOffset;
                    if (f.language != format.language) uniform &= ~kRtfLanguage;
                }
            }
            pos += len;
        }
    }
    if (first) format = GetInsertFormat(start);  // only paragraph breaks selected
    return uniform;
}

// Copies the fields named in mask and leaves the others as they are, so one property can change
// across runs that differ in the rest.
void CRichTextDocument::ApplyFormat(int start, int end, const CRichTextFormat& f, unsigned mask) {
    ForEachRunIn(start, end, [&](CRichTextRun& r) {
        CRichTextFormat& t = r.format;
        if (mask & kRtfFace) t.face = f.face;
        if (mask & kRtfCharset) t.charset = f.charset;
        if (mask & kRtfSize) t.size = f.size;
        if (mask & kRtfBold) t.bold = f.bold;
        if (mask & kRtfItalic) t.italic = f.italic;
        if (mask & kRtfUnderline) t.underline = f.underline;
        if (mask & kRtfStrike) t.strike = f.strike;
        // The automatic colour stores 0, so no earlier colour remains in the field.
        if (mask & kRtfColor) t.autoColor = f.autoColor, t.color = f.autoColor ? 0 : f.color;
        if (mask & kRtfOffset) t.offset = f.offset;
        if (mask & kRtfLanguage) t.language = f.language;
    });
}

// The other fields of f hold defaults, and the mask keeps them from reaching the text.
void CRichTextDocument::SetColor(int start, int end, bool autoColor, COLORREF color) {
    CRichTextFormat f;
    f.autoColor = autoColor;
    f.color = color;
    ApplyFormat(start, end, f, kRtfColor);
}

int CRichTextDocument::GetAlignment(int pos) const {
    return m_paragraphs[static_cast<size_t>(Locate(pos).first)].alignment;
}

// Alignment belongs to entire paragraphs, so those containing either end are changed in full, and
// an empty range still changes the one it lies in. A range that ends at the very start of a
// paragraph includes that paragraph.
void CRichTextDocument::SetAlignment(int start, int end, int alignment) {
    if (start > end) std::swap(start, end);
    const int p0 = Locate(start).first, p1 = Locate(end).first;
    for (int pi = p0; pi <= p1; ++pi) m_paragraphs[static_cast<size_t>(pi)].alignment = alignment;
}

// Removes a range and puts text in its place; an empty range inserts and an empty text deletes.
// Without a given format the new text takes that of the first run replaced, or the insertion
// format when nothing is replaced.
void CRichTextDocument::Replace(int start, int end, const std::u32string& rawText,
                                const CRichTextFormat* format) {
    if (start > end) std::swap(start, end);
    start = std::clamp(start, 0, GetLength());
    end = std::clamp(end, 0, GetLength());
    CRichTextFormat f;
    if (format) {
        f = *format;
    } else if (start < end) {
        // Read before the range is removed. The returned mask is not needed, as the format from
        // the start of the range is used complete.
        GetRangeFormat(start, end, f);
    } else {
        f = GetInsertFormat(start);
    }
    // Remove the range.
    const auto [p0, r0] = SplitAt(start);
    // The split at the end comes second. As end is not before start, it adds runs behind r0 at
    // most, and r0 stays valid.
    const auto [p1, r1] = SplitAt(end);
    CRichTextParagraph& first = m_paragraphs[static_cast<size_t>(p0)];
    CRichTextParagraph& last = m_paragraphs[static_cast<size_t>(p1)];
    // Copied out before anything is erased, because first and last are the same paragraph when the
    // range lies within one.
    std::vector<CRichTextRun> tail(last.runs.begin() + r1, last.runs.end());
    const int tailAlignment = last.alignment;
    first.runs.erase(first.runs.begin() + r0, first.runs.end());
    // Drops the paragraphs after the first up to the one the range ended in, joining both ends. It
    // also invalidates last, whose runs and alignment were saved above.
    m_paragraphs.erase(m_paragraphs.begin() + p0 + 1, m_paragraphs.begin() + p1 + 1);
    // Insert the text: its paragraph breaks split the paragraph, whose end moves to the last new one.
    const std::u32string text = NormaliseBreaks(rawText);
    size_t pi = static_cast<size_t>(p0);
    size_t from = 0;
    for (;;) {
        const size_t br = text.find(U'\n', from);
        const std::u32string piece = text.substr(from, br == std::u32string::npos ? br : br - from);
        std::u32string clean;
        // The same filter as in reading: control codes other than the tab and '\v' do not enter
        // the runs.
        for (const char32_t c : piece)
            if (c >= 0x20 || c == U'\t' || c == U'\v') clean += c;
        if (!clean.empty()) m_paragraphs[pi].runs.push_back({f, clean});
        if (br == std::u32string::npos) break;
        CRichTextParagraph next;
        // A new paragraph continues with the alignment of the one it was split from, as when
        // pressing Enter.
        next.alignment = m_paragraphs[pi].alignment;
        // An empty line in the inserted text gets an empty run so that it remembers the format;
        // without one Normalise would give it the default.
        if (m_paragraphs[pi].runs.empty()) m_paragraphs[pi].runs.push_back({f, {}});
        m_paragraphs.insert(m_paragraphs.begin() + static_cast<std::ptrdiff_t>(pi) + 1, std::move(next));
        ++pi;
        from = br + 1;
    }
    // The paragraph that ends with the tail keeps the tail's paragraph format once the new text has
    // started paragraphs of its own (a break replaced by a break changes nothing).
    if (pi > static_cast<size_t>(p0)) m_paragraphs[pi].alignment = tailAlignment;
    auto& runs = m_paragraphs[pi].runs;
    runs.insert(runs.end(), tail.begin(), tail.end());
    if (runs.empty()) runs.push_back({f, {}});
    Normalise();
}

void CRichTextDocument::Replace(int start, int end, const std::string& utf8, const CRichTextFormat* format) {
    Replace(start, end, Utf8ToU32(utf8), format);
}

// Returns the position of a match that lies wholly between start and end, or -1. A negative end
// means the end of the text. Without kFindDown the search goes backwards and returns the last
// match instead. A '\n' in the pattern can match across two paragraphs.
int CRichTextDocument::Find(const std::u32string& rawFind, int start, int end, int flags) const {
    const std::u32string find = NormaliseBreaks(rawFind);
    const std::u32string text = GetText();
    const int length = static_cast<int>(text.size());
    if (end < 0 || end > length) end = length;
    start = std::clamp(start, 0, length);
    if (find.empty() || start > end) return -1;
    const int n = static_cast<int>(find.size());
    const bool matchCase = (flags & kFindMatchCase) != 0;
    auto matchesAt = [&](int at) {
        for (int k = 0; k < n; ++k) {
            const char32_t a = text[static_cast<size_t>(at + k)], b = find[static_cast<size_t>(k)];
            // Folding maps one character to one character, so a match has the pattern's length.
            // FindReplace depends on that when it works out the end of the match.
            if (a != b && (matchCase || FoldCase(a) != FoldCase(b))) return false;
        }
        if (flags & kFindWholeWord) {
            // The neighbour matters just when the pattern's own edge is a word character: "cat" is
            // not found in "concat", but "(x" is found right after a letter. Neighbours come from
            // the full text, even outside start and end.
            if (at > 0 && IsWordChar(text[static_cast<size_t>(at - 1)]) && IsWordChar(find.front()))
                return false;
            if (at + n < length && IsWordChar(text[static_cast<size_t>(at + n)]) && IsWordChar(find.back()))
                return false;
        }
        return true;
    };
    if (flags & kFindDown) {
        for (int at = start; at + n <= end; ++at)
            if (matchesAt(at)) return at;
    } else {
        // Begins at the last place where the pattern still fits: with end 10 and a length of 3,
        // that is 7. A pattern longer than the range leaves nothing to try.
        for (int at = end - n; at >= start; --at)
            if (matchesAt(at)) return at;
    }
    return -1;
}

bool CRichTextDocument::FindReplace(const std::string& find, const std::string& replacement, int start,
                                    int end, int flags) {
    // Normalised here as well because its length gives the range to replace: a "\r\n" in the
    // pattern covers one position in the text, not two.
    const std::u32string needle = NormaliseBreaks(Utf8ToU32(find));
    const int at = Find(needle, start, end, flags);
    if (at < 0) return false;
    // No format is passed, so the replacement takes the format at the start of the match.
    Replace(at, at + static_cast<int>(needle.size()), Utf8ToU32(replacement));
    return true;
}

// Lists each explicit colour once, in the order of first use. GetRtf writes its colour table from
// this list and derives the \cf numbers from the positions in it, so both need the same order.
// Automatic colours are left out.
std::vector<COLORREF> CRichTextDocument::UsedColors() const {
    std::vector<COLORREF> out;
    for (const CRichTextParagraph& p : m_paragraphs)
        for (const CRichTextRun& r : p.runs)
            if (!r.format.autoColor && std::find(out.begin(), out.end(), r.format.color) == out.end())
                out.push_back(r.format.color);
    return out;
}

bool CRichTextDocument::UsesColor(COLORREF color) const {
    const std::vector<COLORREF> used = UsedColors();
    return std::find(used.begin(), used.end(), color) != used.end();
}

std::string RtfToPlainText(const std::string& rtf) {
    // The characters as the text is drawn: bytes through the code page of their font, \u codes with
    // their fallback skipped. A name is one line, so breaks and tabs become spaces.
    CRichTextDocument document;
    document.SetRtf(rtf);
    std::u32string text = document.GetText();
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c == U'\n' || c == U'\v' || c == U'\t') c = U' ';
        // A run of blanks shrinks to one, including those made from breaks: "A", an empty
        // paragraph and "B" give "A B".
        if (c == U' ' && !out.empty() && out.back() == U' ') continue;
        out += c;
    }
    while (!out.empty() && out.back() == U' ') out.pop_back();
    return U32ToUtf8(out);
}
