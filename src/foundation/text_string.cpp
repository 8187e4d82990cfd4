/*
 * Edits a byte string in place and reads it as fields between delimiters. Positions arrive as int
 * and are checked or clamped before the cast to the unsigned size_type, where a negative number
 * would turn into a huge one. Field access keeps no position between calls: each one scans from
 * the start and returns a copy.
 */
#include "foundation/text_string.h"

#include <algorithm>

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

CTextString& CTextString::Delete(int index, int count) {
    const int len = static_cast<int>(size());
    if (index < 0 || index >= len) return *this;
    // Compared with len - index because index + count could overflow for a very large count.
    if (count < 0 || count > len - index) count = len - index;
    erase(static_cast<size_type>(index), static_cast<size_type>(count));
    return *this;
}

CTextString& CTextString::Insert(int index, std::string_view text) {
    if (text.empty()) return *this;
    if (index < 0) index = 0;
    if (static_cast<size_type>(index) > size()) append(static_cast<size_type>(index) - size(), ' ');
    insert(static_cast<size_type>(index), text);
    return *this;
}

// Delete ignores an index out of range but Insert does not, so the text still goes in: on "abc",
// index 5 with "x" gives "abc", two spaces and "x". An empty text leaves just the deletion.
CTextString& CTextString::ReplaceAt(int index, int count, std::string_view text) {
    Delete(index, count);
    return Insert(index, text);
}

int CTextString::ReplaceAll(std::string_view oldText, std::string_view newText, bool all) {
    if (oldText.empty()) return 0;
    int count = 0;
    size_type pos = 0;
    while (pos <= size()) {
        const size_type found = find(oldText, pos);
        if (found == npos) break;
        replace(found, oldText.size(), newText);
        ++count;
        pos = found + newText.size();
        if (!all) break;
    }
    return count;
}

int CTextString::FindNoCase(std::string_view text, int start) const {
    if (start < 0 || static_cast<size_type>(start) > size()) return -1;
    // An empty text is found at start itself, except at the very end of the string, where the
    // answer is -1.
    if (text.empty()) return start < static_cast<int>(size()) ? start : -1;
    auto it = std::search(begin() + start, end(), text.begin(), text.end(),
                          [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
    return it == end() ? -1 : static_cast<int>(it - begin());
}

// Skips n delimiters, then takes the text up to the next one. In "a,b,,c" field 2 moves start from
// 0 to 2 to 4, where the next comma stands, and gives "".
CTextString CTextString::GetField(char delimiter, int n) const {
    if (n < 0) return {};
    size_type start = 0;
    for (int i = 0; i < n; ++i) {
        const size_type next = find(delimiter, start);
        if (next == npos) return {};
        start = next + 1;
    }
    const size_type end = find(delimiter, start);
    // After a trailing delimiter start equals the size, which substr accepts and answers with "".
    return CTextString(substr(start, end == npos ? npos : end - start));
}

CTextString CTextString::GetFieldByText(std::string_view delimiter, int n) const {
    if (n < 0) return {};
    // The whole string is then field 0, in keeping with the count of 1 from GetFieldCountByText.
    if (delimiter.empty()) return n == 0 ? *this : CTextString();
    size_type start = 0;
    for (int i = 0; i < n; ++i) {
        const size_type next = find(delimiter, start);
        if (next == npos) return {};
        start = next + delimiter.size();
    }
    const size_type end = find(delimiter, start);
    return CTextString(substr(start, end == npos ? npos : end - start));
}

int CTextString::GetFieldCount(char delimiter) const {
    return static_cast<int>(std::count(begin(), end(), delimiter)) + 1;
}

int CTextString::GetFieldCountByText(std::string_view delimiter) const {
    if (delimiter.empty()) return 1;
    int count = 1;
    // Steps over the whole delimiter, as GetFieldByText does, so the two agree: "aaa" split by
    // "aa" has two fields, "" and "a".
    for (size_type pos = find(delimiter); pos != npos; pos = find(delimiter, pos + delimiter.size())) ++count;
    return count;
}
