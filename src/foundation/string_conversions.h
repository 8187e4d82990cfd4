// Number formatting with a caller's printf format (always in the C locale, as numbers in files are) and
// the conversion of the program's 8-bit strings to UTF-16.
#pragma once

#include <locale.h>

#include <string>
#include <string_view>

// `format` takes one int ("%d", "%u", "%02X", ...) / one double ("%g", "%.1f", ...). The format comes from
// the program, never from outside input.
std::string IntToString(int value, const char* format = "%d");
const std::string& IntToString(std::string& out, int value, const char* format = "%d");
std::string DoubleToString(double value, const char* format = "%g");
// Code page 0 (the program's own 8-bit strings) and 65001 are UTF-8; other code pages go through iconv.
std::u16string ToWideString(const std::string& text, int codePage = 0);
// Appends the UTF-8 form of the code point `c` (at most U+10FFFF; the caller keeps surrogates out).
void AppendUtf8(std::string& out, char32_t c);

// Numbers in files are always C-locale numbers, whatever locale the toolkit set for the process.
// While a scope object lives, the calling thread formats and reads numbers in the C locale.
class CCLocaleScope {
public:
    CCLocaleScope();
    ~CCLocaleScope();
    CCLocaleScope(const CCLocaleScope&) = delete;
    CCLocaleScope& operator=(const CCLocaleScope&) = delete;

private:
    locale_t m_previous;
};
// strtod in the C locale.
double StrToDoubleC(const char* text, char** end = nullptr);

// ASCII letters compared without regard to case (names, keys and paths of the program's own files).
bool EqualNoCase(std::string_view a, std::string_view b);
// ASCII capital letters lowered; every other byte (UTF-8 sequences included) stays as it is.
std::string LowerAscii(std::string text);
// Every occurrence of `from` (none when it is empty) replaced by `to`; the search goes on after each
// inserted text, so a replacement is never replaced again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// The text with its first "%d" replaced by the number (the text unchanged when it has none).
std::string FormatNumberInText(const std::string& text, int number);
// The text with its first "%s" replaced by value (a translated text is never used as a format).
std::string FormatStringInText(const std::string& text, const std::string& value);
