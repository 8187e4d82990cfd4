#include "engine/color_token.h"

#include <cstdio>
#include <cstdlib>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two hexadecimal digits; reading stops at the first character that is not one, as strtol does.
unsigned HexByte(const std::string& text, std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        const int d = HexValue(text[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

}  // namespace

std::uint32_t ParseColorToken(const std::string& text) {
    std::uint32_t color = 0;
    if (text.size() == 14 && (text.compare(0, 7, "<COLOR_") == 0 || text.compare(0, 7, "{COLOR_") == 0)) {
        color = 0xFF000000u | (HexByte(text, 7) << 16) | (HexByte(text, 9) << 8) | HexByte(text, 11);
    } else {
        // A stored ARGB value; out-of-range numbers wrap as the 32-bit value they were written from.
        color = static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
    }
    return color == 0 ? 0xFFFFFFFFu : color;
}

bool IsColorToken(const std::string& text) {
    return text.size() == 14 && text.compare(0, 7, "<COLOR_") == 0 && text[13] == '>';
}

bool IsWellFormedColorToken(const std::string& text) {
    if (!IsColorToken(text)) return false;
    for (std::size_t i = 7; i < 13; ++i)
        if (HexValue(text[i]) < 0) return false;
    return true;
}

std::string FormatColorToken(std::uint32_t color) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "<COLOR_%02X%02X%02X>", (color >> 16) & 0xFFu, (color >> 8) & 0xFFu,
                  color & 0xFFu);
    return buffer;
}
