#include "imaging/svg/svg_code_page.h"

#include "platform/codepage.h"

#include <array>

namespace {

// The code page's 256 bytes as Unicode, taken once from the platform's conversion so that SVG
// reading and every other reader of "ANSI" text agree. The five bytes Windows-1252 leaves unassigned
// map to themselves, as the Windows conversion has them.
const std::array<char16_t, 256>& CodePageTable() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const char byte = static_cast<char>(i);
            const std::u16string u = i == 0 ? std::u16string(1, u'\0')
                                            : CodePageToUtf16(std::string_view(&byte, 1), kAnsiCodePage);
            t[size_t(i)] = u.size() == 1 && u[0] != 0xFFFD ? u[0] : char16_t(i);
        }
        return t;
    }();
    return table;
}

int FromUnicode(unsigned cp) {
    if (cp < 0x80) return int(cp);
    const auto& table = CodePageTable();
    for (int i = 0x80; i < 256; ++i) {
        if (table[size_t(i)] == cp) return i;
    }
    return -1;
}

}  // namespace

unsigned SvgCodePageToUnicode(unsigned char byte) {
    return CodePageTable()[byte];
}

bool SvgUtf8ToCodePage(const char* text, size_t length, std::string& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        unsigned c = *p++;
        unsigned cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        if (end - p < extra) return false;
        for (int i = 0; i < extra; ++i) {
            unsigned t = *p++;
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        int b = FromUnicode(cp);
        out.push_back(b < 0 ? '?' : char(b));
    }
    return true;
}
