// CRtfReader: the forward tokenizer over a text object's RTF. It reads the font, colour and style
// tables as it meets them, keeps the character state (font, colour, style, italic, bold, strike,
// underline, Unicode skip count) across groups, decodes double-byte and \u characters into UTF-16
// codes and can be rewound to saved positions. Also the simplified markup and the plain text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

// Reading position and character state; records on the group stack carry -1 as position.
struct RtfState {
    int position = 0;
    int italic = 0;
    int bold = 0;
    int strike = 0;
    int underline = 0;
    int font = 0;
    int colour = 0;
    int style = -1;
    int unicodeSkip = 1;
};

// A colour-table component outside 0..255, which the table keeps only in its low byte: the number of
// its entry (as "\cf" names it) and the word as written ("\red300").
struct RtfColorComponent {
    int entry = 0;
    std::string word;
    bool operator==(const RtfColorComponent&) const = default;
};

struct RtfStyle {
    std::string kind;  // "\s", "\cs", "\ts", "\ds" or empty
    int number = -1;
    std::string name;
};

class CRtfReader {
public:
    explicit CRtfReader(const char* rtf);
    explicit CRtfReader(const std::string& rtf) : CRtfReader(rtf.c_str()) {}

    // The next token: a control word with its backslash ("\par", "\fs", ...), "\{" or "\}" for a group
    // brace, or one byte (a character, possibly escaped). Empty at the end of the text. When given, the
    // flag receives 1 when the word had a parameter (or the character a UTF-16 code) and the value the
    // parameter (the code); both are 0 otherwise. A destination the text cannot show is skipped to the
    // end of its group: "{\*...}" groups whole, the others after their word (IsSkippedRtfDestination),
    // which comes back, as "\pict" when the skipped part held a picture. "\binN" skips N raw bytes.
    std::string NextToken(int* flag, int* value);
    // NextToken as the letters are drawn (the layout, the drawing and the simplified markup read the
    // text this way): a word that stands for a character (\emdash, \bullet, \~, ...) comes as that
    // character, the way a "\u" word does ("?" with flag 1 and its UTF-16 code), and a tab, as the word
    // "\tab" or as a character, comes as a space of the current font: the letters of a 3D text have no
    // tab stops. Both out pointers may be null.
    std::string NextTextToken(int* flag, int* value);

    // The simplified markup of the rest of the text: what decides the geometry of the letters.
    std::string GetSimplifiedText();

    // Pushes the position and the character state; RestoreState pops one record (nothing when none is
    // left) and, with `apply`, makes it current. The reader is created with one record: the start.
    void SaveState();
    void RestoreState(bool apply);

    // Charset of font-table entry `index`; 1 when there is no such entry.
    int GetFontCharset(int index) const;
    // Face name of font-table entry `index` (bytes as stored); empty when there is no such entry.
    std::string GetFontName(int index) const;
    int GetFontCount() const { return static_cast<int>(m_fontNames.size()); }
    // Index of the first style entry with that kind and number, -1 when none.
    int FindStyle(const std::string& kind, int number) const;

    // Colour-table entry `index` as COLORREF; 0 (black) when there is no such entry.
    COLORREF GetColor(int index) const;
    const std::vector<COLORREF>& GetColors() const { return m_colours; }
    // The components of the colour table read so far that lie outside 0..255, in the order of the text.
    const std::vector<RtfColorComponent>& GetColorComponentsOutOfRange() const { return m_badComponents; }
    const std::vector<RtfStyle>& GetStyles() const { return m_styles; }

    int GetFont() const { return m_state.font; }
    int GetColorIndex() const { return m_state.colour; }
    int GetStyle() const { return m_state.style; }
    int IsItalic() const { return m_state.italic; }
    int IsBold() const { return m_state.bold; }
    int IsStrike() const { return m_state.strike; }
    int IsUnderline() const { return m_state.underline; }
    int GetUnicodeSkip() const { return m_state.unicodeSkip; }
    // italic + 2 x bold + 4 x strike + 8 x underline: the entry of a style-table record.
    int GetStyleBits() const {
        return m_state.italic + 2 * m_state.bold + 4 * m_state.strike + 8 * m_state.underline;
    }
    int GetPosition() const { return m_state.position; }
    // What follows the brace that closes a text beginning as an RTF document ("{\rtf"): no part of
    // the document, so never read as tokens. Empty when nothing follows or the document never closes.
    const std::string& GetTrailingText() const { return m_trailing; }

private:
    std::string ReadToken(int* flag, int* value);
    std::string ReadControlWord(int* flag, int* value);
    std::string ApplyDoubleByteRule(unsigned char byte, int* flag, int* value);
    void SkipUnicodeFallback();
    int FindGroupEnd(int from, bool* picture) const;
    void ReadFontTable();
    void ReadColorTable();
    void ReadStyleTable();
    void SkipGroup();

    std::vector<std::string> m_fontNames;
    std::vector<int> m_fontCharsets;
    std::vector<COLORREF> m_colours;
    std::vector<RtfColorComponent> m_badComponents;
    std::vector<RtfStyle> m_styles;
    std::string m_text;
    int m_length = 0;
    std::string m_trailing;
    // Current position (in m_state.position) and character state.
    RtfState m_state;
    std::vector<RtfState> m_groupStack;
    std::vector<RtfState> m_saveStack;
    // Inside a table the bytes are names, never double-byte characters, and no table nests.
    int m_tableDepth = 0;
};

// A run colour of red 1 and green 0 stands for an inline picture, whose texture slot id is the blue.
constexpr bool IsInlinePictureColor(COLORREF c) {
    return GetRValue(c) == 1 && GetGValue(c) == 0;
}
// The opaque 0xAARRGGBB form of a run colour, as the letters are drawn in it.
constexpr std::uint32_t OpaqueTextColor(COLORREF c) {
    return 0xFF000000u | (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) |
           GetBValue(c);
}

// Destinations whose content is no text of the document (document information, headers, pictures,
// field instructions, ...): the reader skips the rest of the group such a word begins.
bool IsSkippedRtfDestination(const std::string& word);

// The character a symbol word of RTF stands for ("\emdash", "\bullet", "\~", "\tab", ...) as a UTF-16
// code; 0 for every other token.
char16_t RtfSymbolCharacter(const std::string& word);

// The double-byte code page of a charset (932, 949, 1361, 936, 950); 0 for every other charset.
int CharsetToCodePage(int charset);

// The characters of an RTF text as UTF-8 on one line (breaks and tabs as single spaces, none at the
// end), for object names. Read by the document model, so the name shows what is drawn.
std::string RtfToPlainText(const std::string& rtf);
