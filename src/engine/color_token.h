// Colour tokens: how colours are written inside texture specs, projects and catalogue data.
// "<COLOR_RRGGBB>" (alpha dropped) is written; that form, "{COLOR_RRGGBB}" and a decimal ARGB number
// are read.
#pragma once

#include <cstdint>
#include <string>

// 0xFFRRGGBB from either bracket form of exactly 14 characters, else the text as a decimal integer;
// a result of 0 comes back as 0xFFFFFFFF (opaque white).
std::uint32_t ParseColorToken(const std::string& text);
// Only the angle-bracket form of exactly 14 characters ending in '>' is a token.
bool IsColorToken(const std::string& text);
// A token whose six characters are all hexadecimal digits: what the writer produces (either case is read).
bool IsWellFormedColorToken(const std::string& text);
// "<COLOR_" + upper-case RRGGBB + ">".
std::string FormatColorToken(std::uint32_t color);
