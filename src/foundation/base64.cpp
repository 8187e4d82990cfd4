/*
 * Packs each three input bytes into a 24-bit value and spells it as four characters; one or two
 * leftover bytes make a padded last group.
 */
#include "foundation/base64.h"

std::string Base64Encode(const void* bytes, std::size_t length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // A null pointer gives an empty string whatever the length.
    if (!bytes || length == 0) return {};
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve 8 characters.
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (const std::size_t rest = length - i; rest > 0) {
        // Missing bytes count as zero bits: the single byte 0x4D gives 0x4D0000, indexes 19 and
        // 16, hence "TQ==".
        const unsigned v = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64EncodeString(std::string_view text) {
    return Base64Encode(text.data(), text.size());
}
