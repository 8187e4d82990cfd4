#include "foundation/lz_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr int kMaxMatch = 256;
constexpr int kMaxDistance = 8192;

// Collects flag bits into 16-bit words; the data bytes of the items whose bits stand in a word
// follow that word in the stream.
class CLzWriter {
public:
    explicit CLzWriter(std::vector<unsigned char>& out) : m_out(out) {}

    void Bit(unsigned bit) {
        m_word = static_cast<uint16_t>((m_word >> 1) | (bit << 15));
        if (++m_bits == 16) {
            FlushWord();
        }
    }
    void Byte(unsigned value) { m_pending.push_back(static_cast<unsigned char>(value)); }

    void Finish() {
        // The last word's first bit must stand in bit 0; an empty word is written as 0.
        const uint16_t word = m_bits ? static_cast<uint16_t>(m_word >> (16 - m_bits)) : 0;
        m_word = word;
        FlushWord();
    }

private:
    void FlushWord() {
        m_out.push_back(static_cast<unsigned char>(m_word & 0xFF));
        m_out.push_back(static_cast<unsigned char>(m_word >> 8));
        m_out.insert(m_out.end(), m_pending.begin(), m_pending.end());
        m_pending.clear();
        m_word = 0;
        m_bits = 0;
    }

    std::vector<unsigned char>& m_out;
    std::vector<unsigned char> m_pending;
    uint16_t m_word = 0;
    int m_bits = 0;
};

}  // namespace

size_t LzCompress(const unsigned char* data, size_t size, std::vector<unsigned char>& out) {
    const size_t before = out.size();
    CLzWriter writer(out);

    // Chains of earlier positions holding the same two bytes. Every match the coder can write is at
    // least two bytes long, so the chains hold exactly the candidates a search over all positions with
    // the same first byte could choose, in the same order. The original coder keeps a sliding window,
    // but it never looks further back than kMaxDistance, so chains over the whole input give the same
    // choices.
    std::vector<int32_t> head(65536, -1);
    std::vector<int32_t> previous(size, -1);
    auto enter = [&](size_t p) {
        if (p + 1 >= size) return;  // no pair starts at the last byte, and no search needs one
        const unsigned key = static_cast<unsigned>(data[p]) << 8 | data[p + 1];
        previous[p] = head[key];
        head[key] = static_cast<int32_t>(p);
    };

    // The stream always begins with a literal, even for no input.
    writer.Bit(1);
    writer.Byte(size ? data[0] : 0);
    if (size) {
        enter(0);
    }

    size_t p = 1;
    while (p < size) {
        enter(p);
        const int maxLen = static_cast<int>(std::min<size_t>(kMaxMatch, size - p));
        int bestLen = 0;
        size_t bestPos = 0;
        for (int32_t q = previous[p]; q >= 0 && p - static_cast<size_t>(q) <= kMaxDistance; q = previous[q]) {
            // A candidate must be strictly longer than the best so far; one that differs at the
            // best length cannot be.
            if (bestLen > 0 && data[q + bestLen] != data[p + bestLen]) {
                continue;
            }
            int len = 1;
            while (len < maxLen && data[q + len] == data[p + len]) {
                ++len;
            }
            if (len > bestLen) {
                bestLen = len;
                bestPos = static_cast<size_t>(q);
                if (len == maxLen) {
                    break;
                }
            }
        }
        const int distance = static_cast<int>(p - bestPos);
        const bool match = bestLen > 0 && ((distance >= 256 && bestLen >= 3) || (distance <= 255 && bestLen >= 2));
        if (!match) {
            writer.Bit(1);
            writer.Byte(data[p]);
            ++p;
            continue;
        }
        writer.Bit(0);
        if (distance <= 255 && bestLen <= 5) {
            writer.Bit(0);
            writer.Bit(static_cast<unsigned>(bestLen - 2) >> 1);
            writer.Bit(static_cast<unsigned>(bestLen - 2) & 1);
            writer.Byte(static_cast<unsigned>(256 - distance));
        } else {
            const unsigned v = static_cast<unsigned>(kMaxDistance - distance);
            writer.Bit(1);
            writer.Byte(v & 0xFF);
            if (bestLen <= 9) {
                writer.Byte((v >> 8) * 8 + static_cast<unsigned>(bestLen - 2));
            } else {
                writer.Byte((v >> 8) * 8);
                writer.Byte(static_cast<unsigned>(bestLen - 1));
            }
        }
        for (int i = 1; i < bestLen; ++i) {
            enter(p + i);
        }
        p += static_cast<size_t>(bestLen);
    }

    // End code: a long match with a zero count.
    writer.Bit(0);
    writer.Bit(1);
    writer.Byte(1);
    writer.Byte(0);
    writer.Byte(0);
    writer.Finish();
    return out.size() - before;
}

long long LzCompress(std::istream& in, std::ostream& out) {
    std::vector<unsigned char> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> packed;
    LzCompress(input.data(), input.size(), packed);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    return out ? static_cast<long long>(packed.size()) : -1;
}

bool LzDecompress(const unsigned char* data, size_t size, std::vector<unsigned char>& out, size_t maxSize) {
    // The output is written through a pointer into a buffer sized once: streams of this codec expand
    // at most about 80 times (a long match of 256 bytes takes 26 bits), so that bound or the caller's
    // size, whichever is smaller, holds any stream that decodes. It grows (by doubling, up to the
    // caller's size) only if that reasoning ever fails.
    out.clear();
    size_t limit = size > (SIZE_MAX - 16) / 80 ? maxSize : std::min(maxSize, size * 80 + 16);
    out.resize(limit);
    unsigned char* o = out.data();
    size_t used = 0;
    size_t pos = 0;
    unsigned word = 0;
    int bits = 0;

    auto finish = [&](bool ok) {
        out.resize(used);
        return ok;
    };
    auto grow = [&](size_t more) {
        if (more > maxSize - used) {
            return false;
        }
        if (more > limit - used) {
            limit = std::min(maxSize, std::max(used + more, 2 * limit));
            out.resize(limit);
            o = out.data();
        }
        return true;
    };
    auto nextWord = [&] {
        if (size - pos < 2) {
            return false;
        }
        word = data[pos] | static_cast<unsigned>(data[pos + 1]) << 8;
        pos += 2;
        bits = 16;
        return true;
    };
    // The next word follows at once when a bit was a word's 16th.
    auto takeBit = [&](unsigned& bit) {
        bit = word & 1;
        word >>= 1;
        return --bits > 0 || nextWord();
    };
    auto copy = [&](size_t distance, size_t length) {
        if (distance > used || !grow(length)) {
            return false;
        }
        unsigned char* to = o + used;
        const unsigned char* from = to - distance;
        used += length;
        if (distance == 1) {
            std::memset(to, *from, length);
        } else if (distance >= 8 && limit - (to - o) >= length + 8) {
            // Eight bytes at a time: each piece reads only bytes written before it, so a match that
            // overlaps what it produces comes out as if copied byte by byte. The last piece may run
            // up to seven bytes past the match, into room that is still free.
            for (size_t i = 0; i < length; i += 8) {
                std::memcpy(to + i, from + i, 8);
            }
        } else {
            for (size_t i = 0; i < length; ++i) {
                to[i] = from[i];
            }
        }
        return true;
    };

    if (!nextWord()) {
        return finish(false);
    }
    for (;;) {
        unsigned bit = 0;
        if (!takeBit(bit)) {
            return finish(false);
        }
        if (bit) {
            if (pos >= size || !grow(1)) {
                return finish(false);
            }
            o[used++] = data[pos++];
            continue;
        }
        if (!takeBit(bit)) {
            return finish(false);
        }
        if (bit) {
            if (size - pos < 2) {
                return finish(false);
            }
            const unsigned lo = data[pos];
            const unsigned hi = data[pos + 1];
            pos += 2;
            const size_t distance = kMaxDistance - ((hi >> 3) * 256 + lo);
            size_t length = 0;
            if (hi & 7) {
                length = (hi & 7) + 2;
            } else {
                if (pos >= size) {
                    return finish(false);
                }
                const unsigned n = data[pos++];
                if (n == 0) {
                    return finish(true);  // end of stream
                }
                if (n == 1) {
                    continue;
                }
                length = n + 1;
            }
            if (!copy(distance, length)) {
                return finish(false);
            }
        } else {
            unsigned h = 0;
            unsigned l = 0;
            if (!takeBit(h) || !takeBit(l) || pos >= size) {
                return finish(false);
            }
            const unsigned b = data[pos++];
            if (!copy(256 - b, 2 + 2 * h + l)) {
                return finish(false);
            }
        }
    }
}
