/*
 * Formats and reads numbers with '.' as the decimal point whatever the process locale, and holds
 * small text helpers. The number functions share one C locale object: Format switches the calling
 * thread to it through a CCLocaleScope, while StrToDoubleC hands it to strtod_l directly. The
 * placeholder functions search for their marker as plain text, so other percent signs in the text
 * stay as they are.
 */
#include "foundation/string_conversions.h"

#include <cctype>

#include <cstdio>
#include <vector>

#include "platform/codepage.h"

namespace {

// printf formatting that ignores the process locale for the decimal point: numbers in files and in the
// interface's number fields are always written with '.'.
locale_t CLocale() {
    // Created once, on first use, and kept for the life of the process, so a scope can never
    // outlast it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

template <class T>
std::string Format(const char* format, T value) {
    CCLocaleScope scope;
    char buf[128];
    // The result is the length the full text needs, without its zero. 127 characters still fit the
    // buffer; 128 need the second pass with an exact size.
    int n = std::snprintf(buf, sizeof buf, format, value);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), format, value);
    return std::string(big.data(), static_cast<std::size_t>(n));
}

}  // namespace

// uselocale affects only the calling thread and returns what was set before, so nested scopes
// restore correctly in reverse order. A scope must end on the thread that began it.
CCLocaleScope::CCLocaleScope() : m_previous(uselocale(CLocale())) {}
CCLocaleScope::~CCLocaleScope() {
    uselocale(m_previous);
}

double StrToDoubleC(const char* text, char** end) {
    return strtod_l(text, end, CLocale());
}

std::string IntToString(int value, const char* format) {
    return Format(format ? format : "%d", value);
}

const std::string& IntToString(std::string& out, int value, const char* format) {
    out = IntToString(value, format);
    return out;
}

std::string DoubleToString(double value, const char* format) {
    return Format(format ? format : "%g", value);
}

std::u16string ToWideString(const std::string& text, int codePage) {
    return CodePageToUtf16(text, codePage);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty text is found at every position, so the loop below would not end.
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

namespace {

std::string ReplaceFirst(const std::string& text, const char* placeholder, const std::string& value) {
    std::string result = text;
    const std::size_t at = result.find(placeholder);
    // The 2 is the length of "%d" and "%s"; a placeholder of another length would need it changed.
    if (at != std::string::npos) result.replace(at, 2, value);
    return result;
}

}  // namespace

std::string FormatNumberInText(const std::string& text, int number) {
    return ReplaceFirst(text, "%d", std::to_string(number));
}

std::string FormatStringInText(const std::string& text, const std::string& value) {
    return ReplaceFirst(text, "%s", value);
}

// The lead byte tells the length and each further byte carries six bits. U+20AC takes the
// three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
