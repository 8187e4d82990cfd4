// CTextString: the program's ordinary 8-bit string (a std::string) with delimited-field access and
// in-place edits, used for tokens, comma lists and template texts. Positions and counts are in bytes.
#pragma once

#include <string>
#include <string_view>

class CTextString : public std::string {
public:
    using std::string::string;
    CTextString() = default;
    CTextString(const std::string& s) : std::string(s) {}
    CTextString(std::string&& s) : std::string(std::move(s)) {}

    // Removes `count` bytes at `index`; a negative count or one past the end removes to the end; an
    // index at or past the end (or negative) changes nothing.
    CTextString& Delete(int index, int count = 1);
    // Inserts `text` at `index`; an index past the end pads with spaces first; a negative index inserts
    // at the start; an empty text changes nothing.
    CTextString& Insert(int index, std::string_view text);
    CTextString& ReplaceAt(int index, int count, std::string_view text);
    // Replaces `oldText` by `newText` (case-sensitive), going on after each inserted text; only the first
    // when `all` is false. Returns the number of replacements; an empty `oldText` replaces nothing.
    int ReplaceAll(std::string_view oldText, std::string_view newText, bool all = true);
    // Position of `text` at or after `start`, ignoring ASCII case; -1 when absent or start out of range.
    int FindNoCase(std::string_view text, int start = 0) const;

    // Fields between delimiters, numbered from 0; a string without the delimiter is one field and the
    // empty string one empty field. A field number out of range (negative too) gives "".
    CTextString GetField(char delimiter, int n) const;
    CTextString GetFieldByText(std::string_view delimiter, int n) const;
    int GetFieldCount(char delimiter) const;
    // Non-overlapping occurrences + 1; an empty delimiter gives 1.
    int GetFieldCountByText(std::string_view delimiter) const;
};
