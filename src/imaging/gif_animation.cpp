/*
 * Writes a GIF as a strict sequence: Open puts out the header, each added frame appends its own
 * blocks, and Close ends the stream. AddFrame reduces a bitmap to indices and a palette and hands
 * them to AddIndexedFrame, which builds the whole frame in a reused buffer before writing it. All
 * output goes through Put, whose failure flag is sticky: after one failed write, later frames are
 * refused and Close reports false.
 */
#include "imaging/gif_animation.h"

#include <algorithm>

#include "imaging/gif_codec.h"

namespace {

// GIF stores 16-bit values low byte first, so 300 becomes 2C 01.
void PutWord(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Bits of the smallest colour table holding `colours` entries (1..8; a table has at least 2 entries).
int TableBits(int colours) {
    // Starting at 1 gives even a single colour a two-entry table; 5 colours need 3 bits and 200
    // need 8.
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    return bits;
}

}  // namespace

CGifAnimationWriter::~CGifAnimationWriter() {
    // No trailer is written here; Close clears m_file, so a file it has closed is not closed
    // twice.
    if (m_file) std::fclose(m_file);
}

bool CGifAnimationWriter::Put(const std::vector<std::uint8_t>& bytes) {
    if (!m_file || m_failed) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) m_failed = true;
    return !m_failed;
}

bool CGifAnimationWriter::Open(const std::string& path, int width, int height, int loopSetting,
                               const std::string& comment) {
    // An instance that still has a file open refuses a second one; after Close it can be used
    // again, with the failure flag and frame count reset below.
    if (m_file || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return false;
    m_failed = false;
    m_width = width;
    m_height = height;
    m_frames = 0;

    std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(0x70);  // no global table, 8 bits of colour resolution
    out.push_back(0);     // background index
    out.push_back(0);     // aspect ratio
    if (loopSetting > 0) {
        static const char kApp[] = "NETSCAPE2.0";
        out.insert(out.end(), {0x21, 0xFF, 11});
        // Copies exactly the 11 characters announced by the length byte, leaving out the string's
        // terminating zero.
        out.insert(out.end(), kApp, kApp + 11);
        out.insert(out.end(), {3, 1});
        // A stored count of 0 means repeat forever, so loopSetting 1 loops endlessly and 4 stores
        // 3.
        PutWord(out, std::clamp(loopSetting - 1, 0, 0xFFFF));
        out.push_back(0);
    }
    if (!comment.empty()) {
        out.insert(out.end(), {0x21, 0xFE});
        // A sub-block's length must fit in one byte, so a 300-byte comment is cut into 255 and 45.
        // The zero byte after the loop ends the chain.
        for (std::size_t pos = 0; pos < comment.size(); pos += 255) {
            const std::size_t n = std::min<std::size_t>(255, comment.size() - pos);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), comment.begin() + static_cast<std::ptrdiff_t>(pos),
                       comment.begin() + static_cast<std::ptrdiff_t>(pos + n));
        }
        out.push_back(0);
    }
    return Put(out);
}

bool CGifAnimationWriter::AddIndexedFrame(const std::uint8_t* indices, const RGBQUAD* palette, int colours,
                                          int delay, int disposal, int transparentIndex) {
    if (!m_file || m_failed || !indices || !palette || colours < 1 || colours > 256) return false;
    const int bits = TableBits(colours);
    const int tableSize = 1 << bits;
    const std::size_t count = static_cast<std::size_t>(m_width) * m_height;
    // An index beyond the table would make readers take garbage colours: refuse the frame.
    for (std::size_t i = 0; i < count; ++i)
        if (indices[i] >= tableSize) return false;

    std::vector<std::uint8_t>& out = m_buffer;
    out.clear();
    // A transparent index outside the table is treated as none rather than failing the frame.
    const bool hasTransparent = transparentIndex >= 0 && transparentIndex < tableSize;
    out.insert(out.end(), {0x21, 0xF9, 4});
    // Disposal sits in bits 2 to 4 and the transparency flag in bit 0, so method 2 with
    // transparency gives 9.
    out.push_back(static_cast<std::uint8_t>(((std::clamp(disposal, 0, 7)) << 2) | (hasTransparent ? 1 : 0)));
    PutWord(out, std::clamp(delay, 0, 0xFFFF));
    out.push_back(static_cast<std::uint8_t>(hasTransparent ? transparentIndex : 0));
    out.push_back(0);

    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, m_width);
    PutWord(out, m_height);
    out.push_back(static_cast<std::uint8_t>(0x80 | (bits - 1)));  // local table, not interlaced
    // The table must be full size, so missing entries are padded with black: 5 colours write 8
    // entries, and indices 5 to 7 pass the check above.
    for (int i = 0; i < tableSize; ++i) {
        const RGBQUAD c = i < colours ? palette[i] : RGBQUAD{};
        out.push_back(c.rgbRed);
        out.push_back(c.rgbGreen);
        out.push_back(c.rgbBlue);
    }
    // GIF does not allow an LZW code size below 2, so a two-colour frame still uses 2 although its
    // table has 1 bit.
    const int minCodeSize = std::max(2, bits);
    out.push_back(static_cast<std::uint8_t>(minCodeSize));
    CGifCodec::CompressLzw(indices, count, minCodeSize, out);
    if (!Put(out)) return false;
    // Counted only once the whole frame has been written.
    ++m_frames;
    return true;
}

bool CGifAnimationWriter::AddFrame(const CDib& frame, int delay, int disposal, bool transparent, bool dither) {
    // The index buffer is sized from the screen, so a frame of another size cannot be accepted.
    if (!m_file || frame.GetWidth() != m_width || frame.GetHeight() != m_height) return false;
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(m_width) * m_height);
    RGBQUAD palette[257]{};
    // ToIndexed only reads the pixels (error diffusion works on its own copy).
    if (!const_cast<CDib&>(frame).ToIndexed(256, indices.data(), palette, true, transparent, dither)) return false;
    // The palette holds the leaves found (index 0 the transparent entry when reserved); the largest index
    // used tells how many entries the table needs.
    int used = 1;
    // A highest index of 99 gives 100 colours and so a table of 128. The 8-bit indices keep the
    // result within 256.
    for (std::uint8_t v : indices) used = std::max(used, v + 1);
    return AddIndexedFrame(indices.data(), palette, used, delay, disposal, transparent ? 0 : -1);
}

bool CGifAnimationWriter::Close() {
    if (!m_file) return false;
    // Put fails at once after an earlier write error, yet the file is still closed below. The
    // results of the flush and the close count too, because buffered data may fail to reach the
    // disk only then.
    const bool ok = Put({0x3B}) && std::fflush(m_file) == 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok && closed && !m_failed;
}
