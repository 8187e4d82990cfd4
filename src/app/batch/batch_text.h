// Text edits of a text object's RTF for the batch run. They go through the document model the text
// editor uses, with the editor's rules: the whole text replaced keeps the format of its first character,
// and a find replaces the first occurrence, matched case-sensitively, whatever runs it spans.
#pragma once

#include <string>

// The RTF with its text replaced by plain UTF-8 `text` ("\r\n" and "\n" start new paragraphs); the new
// text takes the format of the old text's first character.
std::string ReplaceRtfText(const std::string& rtf, const std::string& text);

// The RTF with the first occurrence of `find` in its text (searched downward, matching case) replaced
// by `replacement`, which takes the format of the occurrence's first character. `count`, when given,
// receives the number of replacements (0 or 1). The result is always the model's own RTF.
std::string FindReplaceRtfText(const std::string& rtf, const std::string& find,
                               const std::string& replacement, int* count = nullptr);
