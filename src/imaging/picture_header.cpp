/*
 * Recognises a picture by its leading signature bytes and picks the declared size out of the
 * header. ReadPictureHeader tests the signatures in turn; fixed layouts are read at known offsets,
 * while JPEG and TIFF need a walk through segments or directory entries, and WebP is left to its
 * library. Each branch checks the available length before reading, and the helpers rely on the
 * minimum length their caller has tested.
 */
#include "imaging/picture_header.h"

#include <webp/decode.h>

#include <cstring>

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint16_t Be16(const std::uint8_t* p) {
    return std::uint16_t((p[0] << 8) | p[1]);
}
std::uint16_t Le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

// Walks the segments from just after the two-byte start marker until a frame header gives the
// size.
bool JpegSize(const std::uint8_t* d, std::size_t size, CPictureHeader& h) {
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (d[at] != 0xFF) return false;
        const std::uint8_t marker = d[at + 1];
        // Extra 0xFF bytes may pad a marker, so only one byte is skipped: the next 0xFF may be the
        // real prefix.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length field to skip by.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const std::size_t length = Be16(d + at + 2);
        // The length counts its own two bytes, so a smaller value is malformed.
        if (length < 2) return false;
        // C4, C8 and CC lie in the frame range but do not start a frame.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Marker, length and sample precision take five bytes, then height comes before width,
            // two bytes each.
            if (at + 9 > size) return false;
            h.height = Be16(d + at + 5);
            h.width = Be16(d + at + 7);
            return true;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;
        at += 2 + length;
    }
    return false;
}

bool TiffSize(const std::uint8_t* d, std::size_t size, CPictureHeader& h) {
    const bool little = d[0] == 'I';
    auto u16 = [&](std::size_t at) { return little ? Le16(d + at) : Be16(d + at); };
    auto u32 = [&](std::size_t at) { return little ? Le32(d + at) : Be32(d + at); };
    const std::size_t ifd = u32(4);
    // The caller guarantees at least 8 bytes, so size - 2 cannot wrap around.
    if (ifd < 8 || ifd > size - 2) return false;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = ifd + 2 + std::size_t(i) * 12;
        if (at + 12 > size) return false;
        const unsigned tag = u16(at), type = u16(at + 2);
        // Type 3 is a 16-bit value held in the first two bytes of the field. Read as 32 bits in a
        // big-endian file, 640 would come out as 640 * 65536.
        const std::uint32_t value = type == 3 ? u16(at + 8) : u32(at + 8);
        if (tag == 256) h.width = value;
        if (tag == 257) h.height = value;
    }
    return h.width > 0 && h.height > 0;
}

}  // namespace

// The kind is set before the size is checked, so it can be known even when the answer is false.
bool ReadPictureHeader(const std::uint8_t* d, std::size_t size, CPictureHeader& h) {
    h = CPictureHeader();
    if (!d) return false;
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 29 && std::memcmp(d, kPng, 8) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
        h.kind = EPictureKind::kPng;
        h.width = Be32(d + 16);
        h.height = Be32(d + 20);
        h.interlaced = d[28] != 0;
    } else if (size >= 4 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        h.kind = EPictureKind::kJpeg;
        if (!JpegSize(d, size, h)) return false;
    } else if (size >= 10 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) {
        h.kind = EPictureKind::kGif;
        h.width = Le16(d + 6);
        h.height = Le16(d + 8);
    } else if (size >= 26 && d[0] == 'B' && d[1] == 'M') {
        h.kind = EPictureKind::kBmp;
        if (Le32(d + 14) == 12) {
            h.width = Le16(d + 18);
            h.height = Le16(d + 20);
        } else {
            // A negative height marks rows stored top-down. The 64-bit field lets even the lowest
            // 32-bit value be negated; a negative width fails the final check.
            h.width = std::int32_t(Le32(d + 18));
            h.height = std::int32_t(Le32(d + 22));
            if (h.height < 0) h.height = -h.height;
        }
    } else if (size >= 8 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                             (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42))) {
        h.kind = EPictureKind::kTiff;
        if (!TiffSize(d, size, h)) return false;
    } else if (size >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) {
        h.kind = EPictureKind::kWebP;
        int w = 0, hh = 0;
        if (!WebPGetInfo(d, size, &w, &hh)) return false;
        h.width = w, h.height = hh;
    } else {
        return false;
    }
    return h.width > 0 && h.height > 0;
}
