/*
 * Decodes a GIF into a CDib and encodes a CDib as a single-image GIF. Loading wraps a file or a
 * memory buffer in a CByteSource; ReadStream walks the blocks and prepares palette, size and row
 * state in the members, DecodeImage turns LZW codes into rows of indices, and OutputRow colours
 * them and picks the target row. Since these steps share state through the members, DecodeImage
 * relies on ReadStream having set it up. Saving runs the other way: WriteStream asks the CDib for
 * indices and a palette, lays down the headers, and lets CLzwCompressor append the packed data.
 */
#include "imaging/gif_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/image_file_support.h"

// Buffered input from a file or from memory: 16 KB read ahead, -1 at the end.
class CGifCodec::CByteSource {
public:
    // A null m_file selects memory mode in Refill. Neither source is owned: the caller closes the
    // stream, and a memory buffer must outlive this object.
    explicit CByteSource(FILE* file) : m_file(file) {}
    CByteSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    int ReadByte() {
        if (m_pos >= m_fill && !Refill()) return -1;
        return m_buffer[m_pos++];
    }
    // Reads count bytes; false when the input ends first.
    bool Read(uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            int b = ReadByte();
            if (b < 0) return false;
            out[i] = uint8_t(b);
        }
        return true;
    }

private:
    bool Refill() {
        m_pos = 0;
        if (m_file) {
            m_fill = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
        } else {
            m_fill = std::min(sizeof m_buffer, m_size - m_offset);
            std::memcpy(m_buffer, m_data + m_offset, m_fill);
            m_offset += m_fill;
        }
        return m_fill > 0;
    }

    FILE* m_file = nullptr;
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    uint8_t m_buffer[0x4000];
    size_t m_fill = 0;
    size_t m_pos = 0;
};

bool CGifCodec::Load(const std::string& path) {
    FILE* f = OpenRegularFileStream(path, kMaxImageFileBytes);
    if (!f) return false;
    auto in = std::make_unique<CByteSource>(f);
    bool ok = ReadStream(*in);
    std::fclose(f);
    return ok;
}

bool CGifCodec::LoadFromMemory(const uint8_t* data, size_t size) {
    if (!data) return false;
    auto in = std::make_unique<CByteSource>(data, size);
    return ReadStream(*in);
}

// Expects the source to stand on a length byte and leaves it just after the zero length that
// closes the chain. False means the input ended inside the chain.
bool CGifCodec::SkipSubBlocks(CByteSource& in) {
    for (;;) {
        int len = in.ReadByte();
        if (len < 0) return false;
        if (len == 0) return true;
        for (int i = 0; i < len; ++i)
            if (in.ReadByte() < 0) return false;
    }
}

bool CGifCodec::ReadStream(CByteSource& in) {
    if (!m_image) return false;
    uint8_t header[13];
    if (!in.Read(header, sizeof header) || std::memcmp(header, "GIF8", 4) != 0) return false;
    m_transparent = -1;

    // Entries beyond the file's tables are black, except the conventional white at index 1.
    RGBQUAD current[256]{};
    current[1] = RGBQUAD{255, 255, 255, 0};
    // The low three bits give 2 to 256 entries: 0 yields 2, 7 yields 256. The size also feeds
    // m_bitsPerIndex below.
    int tableSize = 2 << (header[10] & 7);
    if (header[10] & 0x80) {
        for (int i = 0; i < tableSize; ++i) {
            uint8_t rgb[3];
            if (!in.Read(rgb, 3)) return false;
            current[i] = RGBQUAD{rgb[2], rgb[1], rgb[0], 0};
        }
    }

    // Leaving the loop with break succeeds if an image was decoded before; return false rejects
    // the file even then.
    bool decodedAny = false;
    for (;;) {
        int introducer = in.ReadByte();
        if (introducer == 0x21) {
            int label = in.ReadByte();
            if (label < 0) break;
            if (label == 0xF9) {
                int size = in.ReadByte();
                uint8_t gce[4];
                if (size != 4 || !in.Read(gce, 4)) break;
                m_transparent = (gce[0] & 1) ? gce[3] : -1;
            }
            if (!SkipSubBlocks(in)) break;
        } else if (introducer == 0x2C) {
            uint8_t desc[9];
            if (!in.Read(desc, sizeof desc)) return false;  // an image announced but cut short
            // Sizes are little-endian: bytes 0x40 0x01 give 0x40 + (1 << 8) = 320. The picture
            // takes the size of this block, not of the logical screen in the header.
            int width = desc[4] | (desc[5] << 8);
            int height = desc[6] | (desc[7] << 8);
            int packed = desc[8];
            if (packed & 0x80) {
                tableSize = 2 << (packed & 7);
                RGBQUAD local[256]{};
                for (int i = 0; i < tableSize; ++i) {
                    uint8_t rgb[3];
                    if (!in.Read(rgb, 3)) return false;
                    local[i] = RGBQUAD{rgb[2], rgb[1], rgb[0], 0};
                }
                std::memcpy(current, local, sizeof current);
            }
            m_bitsPerIndex = tableSize <= 2 ? 1 : tableSize <= 16 ? 4 : 8;
            if (!IsAcceptableImageSize(width, height) || !m_image->Create(width, height, m_option != 0))
                return false;
            std::memcpy(m_palette, current, sizeof m_palette);
            m_width = width;
            m_height = height;
            m_row = 0;
            m_rowsDone = 0;
            m_interlaced = (packed & 0x40) != 0;
            m_step = 8;
            m_pass = 0;
            // An image whose pixels did not all arrive (cut short or damaged data) fails the file: the
            // rows never reached would be drawn as holes.
            if (DecodeImage(in) != 0) return false;
            decodedAny = true;
            // DecodeImage reads data blocks whole, so after an end code the source stands on the
            // next length byte. If the closing zero was already consumed, skipping again would
            // swallow the blocks that follow.
            if (!m_terminatorSeen && !SkipSubBlocks(in)) break;
        } else {
            break;  // the trailer, a damaged block or the end of the input
        }
    }
    // A missing trailer alone does not spoil the pictures before it.
    return decodedAny;
}

int CGifCodec::DecodeImage(CByteSource& in) {
    m_terminatorSeen = false;
    m_badCodes = 0;
    int minSize = in.ReadByte();
    if (minSize < 2 || minSize > 9) return -20;
    const int clearCode = 1 << minSize;
    const int endCode = clearCode + 1;
    int codeSize = minSize + 1;
    // limit is the first code too large for codeSize bits. With minSize 2 the clear code is 4, the
    // end code 5, the first free entry 6, and codes start 3 bits wide with limit 8.
    int limit = 1 << codeSize;
    int nextFree = clearCode + 2;

    std::vector<uint16_t> prefix(4096, 0);
    std::vector<uint8_t> suffix(4096, 0);
    std::vector<uint8_t> stack(4097);
    std::vector<uint8_t> row;
    try {
        row.resize(size_t(m_width) + 1);
    } catch (...) {
        return -10;
    }
    for (int i = 0; i < clearCode && i < 4096; ++i) suffix[i] = uint8_t(i);

    // Bit reader over the data sub-blocks.
    uint8_t block[255];
    int blockLen = 0, blockPos = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    bool dataEnded = false;
    // Codes are packed from the low bits up and may straddle bytes and sub-blocks. With 3-bit
    // codes the byte 0x44 holds 4 in its low bits, then 0, and its top two bits begin the third
    // code. Returns -1 once the data has run out.
    auto getCode = [&](int size) -> int {
        while (bitCount < size) {
            if (blockPos >= blockLen) {
                if (dataEnded) return -1;
                int len = in.ReadByte();
                if (len <= 0) {
                    dataEnded = true;
                    m_terminatorSeen = len == 0;
                    return -1;
                }
                if (!in.Read(block, size_t(len))) {
                    dataEnded = true;
                    m_terminatorSeen = true;  // nothing left to skip
                    return -1;
                }
                blockLen = len;
                blockPos = 0;
            }
            bits |= uint32_t(block[blockPos++]) << bitCount;
            bitCount += 8;
        }
        int code = int(bits & ((1u << size) - 1));
        bits >>= size;
        bitCount -= size;
        return code;
    };

    const long long total = (long long)m_width * m_height;
    long long written = 0;
    int rowFill = 0;
    // Collects indices into one row and hands it on when full. Surplus pixels past width times
    // height are dropped.
    auto emit = [&](uint8_t index) {
        if (written >= total) return;
        row[rowFill++] = index;
        ++written;
        if (rowFill == m_width) {
            OutputRow(row.data());
            rowFill = 0;
        }
    };

    int oldCode = -1;
    uint8_t firstChar = 0;
    int result = -1;
    for (;;) {
        int code = getCode(codeSize);
        if (code < 0) break;
        if (code == endCode) {
            result = 0;
            break;
        }
        if (code == clearCode) {
            codeSize = minSize + 1;
            limit = 1 << codeSize;
            nextFree = clearCode + 2;
            oldCode = -1;
            continue;
        }
        // The first code after a clear adds no table entry, as there is no previous string to
        // extend. A code not yet defined is read as index 0.
        if (oldCode < 0) {
            if (code >= nextFree) code = 0;
            firstChar = uint8_t(code);
            emit(firstChar);
            oldCode = code;
            continue;
        }
        int sp = 0;
        int walk = code;
        // A code equal to nextFree names the entry this very step will define: the previous string
        // plus its own first character. With minSize 2 the codes 4, 1, 6, 5 yield 1, then 1 1:
        // code 6 is unknown, so firstChar 1 is stacked, the walk starts from old code 1, and entry
        // 6 becomes 1 1.
        if (code >= nextFree) {
            if (code > nextFree) ++m_badCodes;
            stack[sp++] = firstChar;
            walk = oldCode;
        }
        // A damaged table can hold cycles; no real string is longer than the table.
        bool broken = false;
        // Following the prefix links yields the string last character first, so it is stacked and
        // emitted in reverse. The walk ends at a literal, below clearCode.
        while (walk >= clearCode) {
            if (walk == clearCode || walk == endCode || walk >= 4096 || sp >= 4096) {
                broken = true;
                break;
            }
            stack[sp++] = suffix[walk];
            walk = prefix[walk];
        }
        if (broken) {
            result = -1;
            break;
        }
        firstChar = uint8_t(walk);
        stack[sp++] = firstChar;
        if (nextFree < limit && nextFree < 4096) {
            prefix[nextFree] = uint16_t(oldCode);
            suffix[nextFree] = firstChar;
            ++nextFree;
        }
        // With minSize 2, the third code after a clear defines entry 7, nextFree reaches 8, and
        // the next code is read with 4 bits.
        if (nextFree >= limit && codeSize < 12) {
            limit <<= 1;
            ++codeSize;
        }
        oldCode = code;
        while (sp > 0) emit(stack[--sp]);
    }
    // Taken before the partial row goes out, because OutputRow would count that row too.
    m_completeRows = m_rowsDone;
    if (rowFill > 0) OutputRow(row.data());  // a partly filled last row
    if (written < total) return -1;
    // Every pixel arrived: a missing end code alone does not spoil the picture.
    return result < 0 && written == total ? 0 : result;
}

void CGifCodec::OutputRow(const uint8_t* indices) {
    if (m_row >= m_height) return;
    const int mask = m_bitsPerIndex == 1 ? 1 : m_bitsPerIndex == 4 ? 0xF : 0xFF;
    for (int x = 0; x < m_width; ++x) {
        int index = indices[x] & mask;
        const RGBQUAD& p = m_palette[index];
        uint32_t colour = 0xFF000000u | (uint32_t(p.rgbRed) << 16) | (uint32_t(p.rgbGreen) << 8) | p.rgbBlue;
        if (index == m_transparent) colour &= 0x00FFFFFFu;
        m_image->SetPixelCopy(x, m_row, colour);
    }
    ++m_rowsDone;
    if (!m_interlaced) {
        ++m_row;
        return;
    }
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    // For height 10 the rows come as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Small images need the loop
    // rather than a single test: at height 2, row 8 is outside, so are the starts 4 and 2, and
    // pass 3 gives row 1.
    m_row += m_step;
    while (m_row >= m_height && m_pass < 3) {
        ++m_pass;
        m_row = kStart[m_pass];
        m_step = kStep[m_pass];
    }
}

// ---- writing ------------------------------------------------------------------------------------

namespace {

// The classic GIF compressor: an open-addressed hash of 5003 entries keyed by (char << 12) + prefix.
class CLzwCompressor {
public:
    // An object serves one Compress call, because the leftover bit count is not reset for another.
    CLzwCompressor(int minCodeSize, std::vector<uint8_t>& out) : m_out(out) {
        m_initBits = minCodeSize + 1;
        m_clearCode = 1 << minCodeSize;
        m_endCode = m_clearCode + 1;
    }

    void Compress(const uint8_t* data, size_t count) {
        const int hsize = kHashSize;
        // 5003 needs four doublings to pass 65535, so hshift ends at 8 - 4 = 4 and (c << 4) ^ ent
        // stays below 4096, inside the table.
        int hshift = 0;
        for (long fcode = hsize; fcode < 65536; fcode *= 2) ++hshift;
        hshift = 8 - hshift;

        m_nBits = m_initBits;
        m_maxCode = MaxCode(m_nBits);
        m_freeEnt = m_clearCode + 2;
        ClearHash();
        Output(m_clearCode);
        if (count == 0) {
            Output(m_endCode);
            return;
        }
        int ent = data[0];
        for (size_t n = 1; n < count; ++n) {
            int c = data[n];
            // The key is unique since ent stays below 4096: c = 5 after prefix 258 gives 5 * 4096
            // + 258 = 20738, first tried at slot 80 ^ 258 = 338.
            long fcode = (long(c) << kMaxBits) + ent;
            int i = (c << hshift) ^ ent;
            if (m_htab[i] == fcode) {
                ent = m_codetab[i];
                continue;
            }
            if (m_htab[i] >= 0) {
                // The step depends on the slot: from 338 it is 4665, leading to 338 - 4665 + 5003
                // = 676. Slot 0 would step by 5003 onto itself, hence 1. The table is cleared
                // before it fills, so the search meets an empty slot and leaves i there for the
                // new entry.
                int disp = hsize - i;
                if (i == 0) disp = 1;
                bool found = false;
                do {
                    if ((i -= disp) < 0) i += hsize;
                    if (m_htab[i] == fcode) {
                        ent = m_codetab[i];
                        found = true;
                        break;
                    }
                } while (m_htab[i] >= 0);
                if (found) continue;
            }
            Output(ent);
            ent = c;
            if (m_freeEnt < kMaxMaxCode) {
                m_codetab[i] = m_freeEnt++;
                m_htab[i] = fcode;
            } else {
                // No code is left for a new entry. The clear code still goes out at the old width,
                // since Output resets the width after packing it; ent keeps c, so no pixel is
                // lost.
                ClearHash();
                m_freeEnt = m_clearCode + 2;
                m_clearFlag = true;
                Output(m_clearCode);
            }
        }
        Output(ent);
        Output(m_endCode);
    }

private:
    static constexpr int kHashSize = 5003;
    static constexpr int kMaxBits = 12;
    static constexpr int kMaxMaxCode = 1 << kMaxBits;

    static int MaxCode(int bits) { return (1 << bits) - 1; }

    void ClearHash() { std::fill(std::begin(m_htab), std::end(m_htab), -1L); }

    void Output(int code) {
        m_accum &= (1ul << m_curBits) - 1;
        m_accum |= (unsigned long)code << m_curBits;
        m_curBits += m_nBits;
        while (m_curBits >= 8) {
            CharOut(uint8_t(m_accum & 0xFF));
            m_accum >>= 8;
            m_curBits -= 8;
        }
        // Tested before Compress adds the entry for this code, which matches the decoder lagging
        // one entry behind: with 8-bit indices both widen from 9 to 10 bits after the 255th code
        // following a clear.
        if (m_freeEnt > m_maxCode || m_clearFlag) {
            if (m_clearFlag) {
                m_nBits = m_initBits;
                m_maxCode = MaxCode(m_nBits);
                m_clearFlag = false;
            } else {
                ++m_nBits;
                // At 12 bits the bound becomes 4096, which m_freeEnt cannot exceed, so codes never
                // grow to 13 bits.
                m_maxCode = m_nBits == kMaxBits ? kMaxMaxCode : MaxCode(m_nBits);
            }
        }
        if (code == m_endCode) {
            while (m_curBits > 0) {
                CharOut(uint8_t(m_accum & 0xFF));
                m_accum >>= 8;
                m_curBits -= 8;
            }
            FlushPacket();
            m_out.push_back(0);  // block terminator
        }
    }

    void CharOut(uint8_t c) {
        m_packet[m_packetCount++] = c;
        if (m_packetCount >= 254) FlushPacket();
    }

    void FlushPacket() {
        if (m_packetCount > 0) {
            m_out.push_back(uint8_t(m_packetCount));
            m_out.insert(m_out.end(), m_packet, m_packet + m_packetCount);
            m_packetCount = 0;
        }
    }

    std::vector<uint8_t>& m_out;
    int m_initBits = 9;
    int m_clearCode = 256;
    int m_endCode = 257;
    int m_nBits = 9;
    int m_maxCode = 511;
    int m_freeEnt = 258;
    bool m_clearFlag = false;
    unsigned long m_accum = 0;
    int m_curBits = 0;
    uint8_t m_packet[256];
    int m_packetCount = 0;
    long m_htab[kHashSize];
    int m_codetab[kHashSize];
};

void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

}  // namespace

void CGifCodec::CompressLzw(const uint8_t* indices, size_t count, int minCodeSize,
                            std::vector<uint8_t>& out) {
    // The minimum code size byte is left to the caller, so a value changed by this clamp must be
    // written in its clamped form.
    minCodeSize = std::clamp(minCodeSize, 2, 8);
    auto compressor = std::make_unique<CLzwCompressor>(minCodeSize, out);
    compressor->Compress(indices, count);
}

bool CGifCodec::WriteStream(std::vector<uint8_t>& out) {
    if (!m_image || !m_image->IsValid()) return false;
    const int width = m_image->GetWidth();
    const int height = m_image->GetHeight();
    // PutWord keeps 16 bits, so a width of 65536 would be stored as 0.
    if (width > 0xFFFF || height > 0xFFFF) return false;
    std::vector<uint8_t> indices(size_t(width) * height);
    RGBQUAD palette[257]{};
    m_image->ToIndexed(256, indices.data(), palette, true, true, m_option != 0);

    // The graphic control extension below needs the 89a version.
    static const uint8_t kSignature[6] = {'G', 'I', 'F', '8', '9', 'a'};
    out.assign(kSignature, kSignature + 6);
    PutWord(out, width);
    PutWord(out, height);
    // Bit 7 announces a global table and the low three bits give its size, 2 << 7 = 256 entries.
    out.push_back(0xE7);
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 256; ++i) {
        out.push_back(palette[i].rgbRed);
        out.push_back(palette[i].rgbGreen);
        out.push_back(palette[i].rgbBlue);
    }
    const uint8_t gce[8] = {0x21, 0xF9, 4, 1, 0, 0, 0, 0};
    out.insert(out.end(), gce, gce + 8);
    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(0);
    out.push_back(8);
    CompressLzw(indices.data(), indices.size(), 8, out);
    out.push_back(0x3B);
    return true;
}

bool CGifCodec::Save(const std::string& path) {
    std::vector<uint8_t> data;
    // The whole file is built in memory first, so an image that cannot be encoded leaves the
    // target path untouched.
    if (!WriteStream(data)) return false;
    CAtomicOutputFile file;
    return file.Open(path) && file.Write(data.data(), data.size()) && file.Commit();
}
