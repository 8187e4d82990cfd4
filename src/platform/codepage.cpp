/*
 * Converts text between code pages, UTF-8 and UTF-16, with UTF-8 as the middle form:
 * CodePageToUtf16 decodes to UTF-8 first and widens that. The conversions share Convert, which
 * drives iconv and substitutes for bad input; the public functions pick the encoding names, the
 * replacement and how much input a failure skips. IsValidUtf8 and IsDbcsLeadByte judge bytes by
 * their ranges alone, without iconv. No state is kept between calls, since each conversion opens
 * and closes its own descriptor.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

bool IsUtf8CodePage(int codePage) {
    return codePage == CP_ACP || codePage == CP_UTF8;
}

// Converts with iconv; nothing when iconv has no such conversion. A sequence that cannot be converted
// gives `replacement` (in the target encoding) and the conversion goes on after one input unit of
// `unitSize` bytes, or with `unitSize` 0 after the whole UTF-8 character.
std::optional<std::string> Convert(std::string_view input, const char* from, const char* to,
                                   std::string_view replacement, std::size_t unitSize) {
    // iconv_open takes the target encoding first, then the source.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.reserve(input.size() * 2);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buf[4096];
    while (inLeft > 0) {
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Saved before the result is looked at, because a call that fails may already have
        // converted part of the input.
        out.append(buf, sizeof buf - outLeft);
        if (rc == static_cast<std::size_t>(-1)) {
            // The buffer was merely full: `in` and `inLeft` already stand past what was converted,
            // so the next round resumes there.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a truncated sequence at the end): skip one unit and go on.
            out.append(replacement);
            // At least one byte is skipped, so the loop ends, and never more than is left. With
            // `unitSize` 0 the continuation bytes go too: E2 82 AC (the euro sign) is skipped as
            // three bytes and gives one replacement, not three.
            std::size_t skip = std::min(inLeft, std::max<std::size_t>(unitSize, 1));
            if (unitSize == 0)
                while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
            in += skip;
            inLeft -= skip;
            // Returns the descriptor to its initial state, so the failed sequence has no effect on
            // what follows.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* outPtr = buf;
    std::size_t outLeft = sizeof buf;
    // A call without input writes what a stateful encoding such as UTF-7 needs to return to its
    // initial state.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf, sizeof buf - outLeft);
    iconv_close(cd);
    return out;
}

const std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

// The fallback serves decoding and encoding alike, so an unknown page uses the same table both
// ways.
std::string FromName(int codePage) {
    std::string name = CodePageName(codePage);
    if (name.empty()) name = "CP1252";
    return name;
}

}  // namespace

std::string CodePageName(int codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_UTF8:
            return "UTF-8";
        // Naming the byte order keeps iconv from adding a byte order mark.
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 1361:
            return "JOHAB";
        case 10000:
            return "MACINTOSH";
        case 20127:
            return "ASCII";
        case 20866:
            return "KOI8-R";
        case 21866:
            return "KOI8-U";
        case 65000:
            return "UTF-7";
        default:
            break;
    }
    // 28591 gives ISO-8859-1, 28605 gives ISO-8859-15.
    if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
    switch (codePage) {
        case 437:
        case 850:
        case 852:
        case 855:
        case 857:
        case 860:
        case 861:
        case 862:
        case 863:
        case 864:
        case 865:
        case 866:
        case 869:
        case 874:
        case 932:
        case 936:
        case 949:
        case 950:
        case 1250:
        case 1251:
        case 1252:
        case 1253:
        case 1254:
        case 1255:
        case 1256:
        case 1257:
        case 1258:
            return "CP" + std::to_string(codePage);
        default:
            return {};
    }
}

bool IsDbcsLeadByte(int codePage, unsigned char byte) {
    switch (codePage) {
        case 932:
            // The gap from 0xA0 to 0xDF holds the single-byte half-width katakana. A second byte
            // can also lie in the lead ranges, so text has to be walked from its start.
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:
        case 949:
        case 950:
            return byte >= 0x81 && byte <= 0xFE;
        case 1361:
            return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) ||
                   (byte >= 0xE0 && byte <= 0xF9);
        default:
            return false;
    }
}

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The first byte fixes the length and narrows the second byte's range. E0 needs A0 or
        // more, as E0 80 80 would be an overlong form; C0 and C1 could only start overlong forms
        // and are refused.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = 3, low = 0xA0;
        else if (c == 0xED) length = 3, high = 0x9F;  // no surrogates
        else if (c >= 0xE1 && c <= 0xEF) length = 3;
        else if (c == 0xF0) length = 4, low = 0x90;
        else if (c == 0xF4) length = 4, high = 0x8F;  // nothing above U+10FFFF
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        else return false;
        // The length test comes first, so a character cut off at the end is refused without
        // reading past it.
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += length;
    }
    return true;
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
    if (bytes.empty()) return {};
    // UTF-8 input is converted too rather than copied, which replaces its invalid bytes.
    const std::string from = IsUtf8CodePage(codePage) ? "UTF-8" : FromName(codePage);
    return Convert(bytes, from.c_str(), "UTF-8", kUtf8Replacement, 1).value_or(std::string());
}

std::u16string CodePageToUtf16(std::string_view bytes, int codePage) {
    return Utf8ToUtf16(CodePageToUtf8(bytes, codePage));
}

std::string Utf8ToCodePage(std::string_view text, int codePage) {
    if (text.empty()) return {};
    // Returned unchanged and unchecked, unlike in CodePageToUtf8. Text also comes back as UTF-8
    // when iconv lacks the conversion.
    if (IsUtf8CodePage(codePage)) return std::string(text);
    // Characters the target lacks become '?', one for each UTF-8 character.
    return Convert(text, "UTF-8", FromName(codePage).c_str(), "?", 0).value_or(std::string(text));
}

std::u16string Utf8ToUtf16(std::string_view text) {
    if (text.empty()) return {};
    const std::string raw =
        Convert(text, "UTF-8", "UTF-16LE", std::string_view("\xFD\xFF", 2), 1).value_or(std::string());
    std::u16string out(raw.size() / 2, u'\0');
    // The low byte comes first whatever the host's byte order: AC 20 becomes 0x20AC. The unsigned
    // casts stop bytes from 0x80 up from being sign-extended into the high half.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                       (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    if (text.empty()) return {};
    std::string raw(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        raw[2 * i] = static_cast<char>(text[i] & 0xFF);
        raw[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    // Skipping two bytes keeps the input aligned to whole units: an unpaired D800 before 0041
    // gives U+FFFD, then "A".
    return Convert(raw, "UTF-16LE", "UTF-8", kUtf8Replacement, 2).value_or(std::string());
}
