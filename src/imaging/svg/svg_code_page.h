#pragma once
// The system's single-byte "ANSI" code page (Windows-1252) as SVG reading needs it: the byte map
// behind the XML encoding name "current-ansi" and the conversion of UTF-8 text into code-page bytes.

#include <string>

// Unicode code point of a code-page byte (the five unassigned bytes map to themselves).
unsigned SvgCodePageToUnicode(unsigned char byte);

// Appends UTF-8 text as code-page bytes; characters the code page lacks become '?'.
// False when the text is not valid UTF-8.
bool SvgUtf8ToCodePage(const char* text, size_t length, std::string& out);
