// Code-page conversions through iconv. The program's own 8-bit strings are UTF-8; Windows code pages
// named by stored formats (RTF \ansicpg and \'xx bytes, double-byte character sets, SVG "current-ansi",
// old project files) are decoded with these. The "ANSI code page" of such files is Windows-1252.
#pragma once

#include <string>
#include <string_view>

inline constexpr int CP_ACP = 0;  // the program's own strings: UTF-8 here
inline constexpr int CP_UTF8 = 65001;
inline constexpr int kAnsiCodePage = 1252;  // what "ANSI" means when reading stored files

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool IsValidUtf8(std::string_view text);
// The iconv name of a Windows code page ("CP1252", "CP932", "UTF-8", ...); "" when unknown.
std::string CodePageName(int codePage);
// True for the double-byte code pages (932, 936, 949, 950, 1361) where `byte` starts a two-byte character.
bool IsDbcsLeadByte(int codePage, unsigned char byte);

// Bytes in `codePage` to UTF-8 / UTF-16. Bytes that cannot be converted become U+FFFD; an unknown code
// page is read as Windows-1252. CP_ACP and CP_UTF8 take the bytes as UTF-8 (invalid sequences become U+FFFD).
std::string CodePageToUtf8(std::string_view bytes, int codePage);
std::u16string CodePageToUtf16(std::string_view bytes, int codePage);
// UTF-8 to bytes in `codePage`; characters the code page lacks become '?'.
std::string Utf8ToCodePage(std::string_view text, int codePage);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
