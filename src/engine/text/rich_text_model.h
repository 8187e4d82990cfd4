// CRichTextDocument: a text object's formatted text as paragraphs of runs, read from RTF by CRtfReader
// and written back by a deterministic RTF writer. The text editor shows it and the batch run edits it;
// neither ever edits RTF text. Positions count Unicode characters, with one position for the break
// between two paragraphs (as the editor counts them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

// The character format of a run. Sizes and the baseline offset are in half points (the editor's
// twips / 10); a positive offset raises the characters.
struct CRichTextFormat {
    std::string face = "Arial";  // UTF-8
    int charset = 0;
    int size = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool autoColor = true;  // the default colour; `color` is then not used
    COLORREF color = 0;
    int offset = 0;
    int language = 0;  // 0 = none given

    // The colour as the writer stores it: 0 for the default colour, else the colour's table entry.
    bool SameColor(const CRichTextFormat& o) const {
        return autoColor == o.autoColor && (autoColor || color == o.color);
    }
    bool operator==(const CRichTextFormat& o) const {
        return face == o.face && charset == o.charset && size == o.size && bold == o.bold &&
               italic == o.italic && underline == o.underline && strike == o.strike && SameColor(o) &&
               offset == o.offset && language == o.language;
    }
};

// Attribute bits: which fields of a format an edit sets, and which fields a range holds uniformly.
enum RichTextFormatMask : unsigned {
    kRtfFace = 1u << 0,
    kRtfSize = 1u << 1,
    kRtfBold = 1u << 2,
    kRtfItalic = 1u << 3,
    kRtfUnderline = 1u << 4,
    kRtfStrike = 1u << 5,
    kRtfColor = 1u << 6,
    kRtfOffset = 1u << 7,
    kRtfLanguage = 1u << 8,
    kRtfCharset = 1u << 9,
    kRtfAll = (1u << 10) - 1,
};

// Search flags as the rich-edit find takes them.
enum RichTextFindFlags : int {
    kFindDown = 1,
    kFindWholeWord = 2,
    kFindMatchCase = 4,
};

struct CRichTextRun {
    CRichTextFormat format;
    std::u32string text;  // '\t' a tab, '\v' a line break inside the paragraph
};

struct CRichTextParagraph {
    int alignment = 0;  // 0 left, 1 centred, 2 right, 3 justified
    // Never empty: a paragraph without characters keeps one empty run, the format of its end.
    std::vector<CRichTextRun> runs;
};

class CRichTextDocument {
public:
    CRichTextDocument();

    // Replaces the content with what the RTF holds. Anything the reader cannot use is left out; an
    // empty or broken text gives at least one empty paragraph.
    void SetRtf(const std::string& rtf);
    // The content as RTF: font table and colour table list exactly the fonts and colours in use, in
    // the order of first use.
    std::string GetRtf() const;

    const std::vector<CRichTextParagraph>& Paragraphs() const { return m_paragraphs; }
    // Replaces the paragraphs (normalised: equal neighbouring runs merged, empty runs dropped).
    void SetParagraphs(std::vector<CRichTextParagraph> paragraphs);

    // Characters plus one position per paragraph break.
    int GetLength() const;
    // The plain text, paragraphs joined by '\n'.
    std::u32string GetText() const;
    std::string GetTextUtf8() const;

    // The format a character typed at `pos` takes (the one before it; at the start of a paragraph the
    // first character's).
    CRichTextFormat GetInsertFormat(int pos) const;
    // The format of the first character of start..end (the insertion format for an empty range) and
    // the attribute bits that are the same on every character of the range.
    unsigned GetRangeFormat(int start, int end, CRichTextFormat& format) const;
    // Sets the attributes named by `mask` on the characters of start..end.
    void ApplyFormat(int start, int end, const CRichTextFormat& format, unsigned mask);
    // Gives every character of start..end the colour; a colour of red 1 and green 0 is kept as given
    // (the texture markers are set this way).
    void SetColor(int start, int end, bool autoColor, COLORREF color);

    int GetAlignment(int pos) const;
    // The alignment of every paragraph that start..end touches.
    void SetAlignment(int start, int end, int alignment);
    void SetAlignment(int alignment) { SetAlignment(0, GetLength(), alignment); }

    // Replaces start..end with plain text ("\r\n", "\r" and "\n" start new paragraphs, which keep the
    // alignment of the paragraph they split). The new text takes `format` when given, else the format
    // of the range's first character, else the insertion format at start.
    void Replace(int start, int end, const std::u32string& text, const CRichTextFormat* format = nullptr);
    void Replace(int start, int end, const std::string& utf8, const CRichTextFormat* format = nullptr);

    // The first occurrence of `text` in start..end (end -1: to the end of the text; downward unless
    // kFindDown is missing, then the last one), or -1. Paragraph breaks match "\r\n", "\r" or "\n".
    int Find(const std::u32string& text, int start, int end, int flags) const;
    // Replaces the first occurrence (Find) by the replacement, which takes the format of the match's
    // first character. False when there is none.
    bool FindReplace(const std::string& find, const std::string& replacement, int start, int end, int flags);

    // The distinct real colours and markers of the text, in the order of first use (what the RTF
    // colour table lists after its default entry).
    std::vector<COLORREF> UsedColors() const;
    bool UsesColor(COLORREF color) const;

private:
    void Normalise();
    // Splits runs so that `pos` is a run boundary; returns the paragraph index and run index of the run
    // starting at pos (run index == runs.size() at the end of the paragraph).
    std::pair<int, int> SplitAt(int pos);
    // Calls fn(run) for the runs that lie inside start..end after splitting at both ends.
    template <typename Fn>
    void ForEachRunIn(int start, int end, Fn fn);
    // Paragraph index and offset inside it of a position (clamped to the text).
    std::pair<int, int> Locate(int pos) const;

    std::vector<CRichTextParagraph> m_paragraphs;
};

// UTF-8 and UTF-32 conversions of the model's texts (invalid UTF-8 bytes are taken as Windows-1252).
std::u32string Utf8ToU32(const std::string& text);
std::string U32ToUtf8(const std::u32string& text);
