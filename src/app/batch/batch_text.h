// Text edits of a text object's RTF for the batch run: replacing the whole text while keeping the
// formatting in force at its first character, and find-and-replace inside the text runs.
#pragma once

#include <string>

// Escapes plain UTF-8 text for an RTF body: "\", "{" and "}" escaped, "\r\n" and "\n" become "\par",
// characters above 127 become "\uN?" (UTF-16 code units, signed as RTF writes them).
std::string EscapeRtfText(const std::string& text);

// The RTF with its text replaced by `text`: the header and the control words before the first
// character of the body are kept, so the new text takes the first character's font, size and colour.
std::string ReplaceRtfText(const std::string& rtf, const std::string& text);

// Replaces every occurrence of `find` by `replacement` inside the literal text of the RTF body (never
// inside control words or the header tables). A match must lie within one run of literal text.
// `count`, when given, receives the number of replacements.
std::string FindReplaceRtfText(const std::string& rtf, const std::string& find, const std::string& replacement,
                               int* count = nullptr);
