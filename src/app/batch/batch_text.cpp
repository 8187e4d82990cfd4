#include "app/batch/batch_text.h"

#include <cctype>
#include <cstdint>

namespace {

// Decodes one UTF-8 sequence at text[i]; invalid bytes are taken as Windows-1252-like single bytes.
std::uint32_t NextCodePoint(const std::string& text, size_t& i) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t cp = 0;
    if (b >= 0xC0 && b < 0xE0) {
        extra = 1, cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b < 0xF0) {
        extra = 2, cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b < 0xF8) {
        extra = 3, cp = b & 0x07u;
    } else {
        ++i;
        return b;
    }
    if (i + static_cast<size_t>(extra) >= text.size()) {
        ++i;
        return b;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3Fu);
    }
    i += 1 + static_cast<size_t>(extra);
    return cp;
}

void AppendUnicode(std::string& out, std::uint32_t unit) {
    out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit)))) + "?";
}

// Position of the first literal character of the body (after "\pard"), or npos; controlEnd receives the
// position where the control words right before it end.
size_t BodyTextStart(const std::string& rtf) {
    size_t pos = rtf.find("\\pard");
    if (pos == std::string::npos) return std::string::npos;
    while (pos < rtf.size()) {
        const char c = rtf[pos];
        if (c == '\\') {
            if (pos + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[pos + 1]))) {
                ++pos;
                while (pos < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[pos]))) ++pos;
                if (pos < rtf.size() && (rtf[pos] == '-' || std::isdigit(static_cast<unsigned char>(rtf[pos])))) {
                    ++pos;
                    while (pos < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[pos]))) ++pos;
                }
                if (pos < rtf.size() && rtf[pos] == ' ') ++pos;
                continue;
            }
            return pos;  // an escaped character is text
        }
        if (c == '\r' || c == '\n') {
            ++pos;
            continue;
        }
        if (c == '{' || c == '}') return pos;
        return pos;
    }
    return std::string::npos;
}

}  // namespace

std::string EscapeRtfText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\\par\n";
            i += 2;
            continue;
        }
        if (c == '\n' || c == '\r') {
            out += "\\par\n";
            ++i;
            continue;
        }
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
            ++i;
            continue;
        }
        const std::uint32_t cp = NextCodePoint(text, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            AppendUnicode(out, cp);
        } else {
            const std::uint32_t v = cp - 0x10000;
            AppendUnicode(out, 0xD800 + (v >> 10));
            AppendUnicode(out, 0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string ReplaceRtfText(const std::string& rtf, const std::string& text) {
    const size_t start = BodyTextStart(rtf);
    if (start == std::string::npos) {
        // No body to keep the formatting of: a minimal document.
        return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\n\\pard\\qc\\fs100 " +
               EscapeRtfText(text) + "\\par\n}\n";
    }
    return rtf.substr(0, start) + EscapeRtfText(text) + "\\par\n}\n";
}

std::string FindReplaceRtfText(const std::string& rtf, const std::string& find, const std::string& replacement,
                               int* count) {
    if (count) *count = 0;
    const size_t start = BodyTextStart(rtf);
    if (find.empty() || start == std::string::npos) return rtf;
    const std::string needle = EscapeRtfText(find);
    const std::string with = EscapeRtfText(replacement);
    std::string out = rtf.substr(0, start);
    size_t pos = start;
    while (pos < rtf.size()) {
        const char c = rtf[pos];
        if (c == '\\' && pos + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[pos + 1]))) {
            // A control word (with its parameter and delimiting blank) is copied unchanged.
            size_t end = pos + 1;
            while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
            if (end < rtf.size() && (rtf[end] == '-' || std::isdigit(static_cast<unsigned char>(rtf[end])))) {
                ++end;
                while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end]))) ++end;
            }
            if (end < rtf.size() && rtf[end] == ' ') ++end;
            out.append(rtf, pos, end - pos);
            pos = end;
            continue;
        }
        if (rtf.compare(pos, needle.size(), needle) == 0) {
            out += with;
            pos += needle.size();
            if (count) ++*count;
            continue;
        }
        if (c == '\\' && pos + 1 < rtf.size()) {
            out.append(rtf, pos, 2);
            pos += 2;
            continue;
        }
        out += c;
        ++pos;
    }
    return out;
}
