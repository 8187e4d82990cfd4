#include "foundation/block_sort_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include <divsufsort.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kTop = 1u << 25;      // the coder's registers hold 26 bits
constexpr uint32_t kQuarter = 1u << 24;
constexpr int kBlockUnit = 100000;
constexpr int kWriteK = 9;
constexpr unsigned char kEndMark = '*';
// The inverse transform spells each block along this many walks at once.
constexpr int kWalks = 48;
// The decoder makes its output at the caller's size at once, as long as the packed bytes could hold
// that much: up to this many times their size (far beyond any real entry's ratio), and always up to
// kSizeFloor. A damaged size beyond that is not trusted with an allocation; the output then grows.
constexpr size_t kPlausibleExpansion = 64;
constexpr size_t kSizeFloor = size_t(1) << 20;
// Blocks whose primitive period is at most this long have their rotations sorted by comparison.
constexpr size_t kShortSortMax = 64;

// ---------------------------------------------------------------------------------------------
// Adaptive frequency models

struct CModel {
    int n = 0;
    uint32_t increment = 0;
    uint32_t limit = 0;
    uint32_t total = 0;
    std::array<uint32_t, 257> f{};  // f[1..n]

    void Init(int count, uint32_t initial, uint32_t inc, uint32_t lim) {
        n = count;
        increment = inc;
        limit = lim;
        for (int i = 1; i <= n; ++i) {
            f[i] = initial;
        }
        total = initial * static_cast<uint32_t>(n);
    }
    // f[1] + ... + f[s - 1].
    uint32_t CumulativeBelow(int s) const {
        int i = 1;
        uint32_t sum = 0;
#ifdef __SSE2__
        __m128i lanes = _mm_setzero_si128();
        for (; i + 4 <= s; i += 4) {
            lanes = _mm_add_epi32(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f[static_cast<size_t>(i)])));
        }
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
        sum = static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
#endif
        for (; i < s; ++i) {
            sum += f[static_cast<size_t>(i)];
        }
        return sum;
    }
    void Update(int s) {
        f[s] += increment;
        total += increment;
        if (total > limit) {
            total = 0;
            for (int i = 1; i <= n; ++i) {
                f[i] = (f[i] + 1) / 2;
                total += f[i];
            }
        }
    }
};

// The decoder's view of a model: the same frequencies, plus their sums over groups of eight
// symbols, so that a symbol of a wide model is found in a few steps.
struct CDecodeModel : CModel {
    std::array<uint32_t, 32> group{};  // group[b] = f[8b + 1] + ... + f[8b + 8]

    void Init(int count, uint32_t initial, uint32_t inc, uint32_t lim) {
        CModel::Init(count, initial, inc, lim);
        Regroup();
    }
    void Regroup() {
        group.fill(0);
        for (int i = 1; i <= n; ++i) {
            group[static_cast<size_t>((i - 1) >> 3)] += f[static_cast<size_t>(i)];
        }
    }
    void Update(int s) {
        const bool halves = total + increment > limit;
        CModel::Update(s);
        if (halves) {
            Regroup();
        } else {
            group[static_cast<size_t>((s - 1) >> 3)] += increment;
        }
    }
};

// "basis" symbols
constexpr int kRunDigit2 = 1;
constexpr int kRunDigit1 = 2;
constexpr int kValueOne = 3;
constexpr int kEndOfBlock = 11;

// The models of one stream: "bogus" (origin bytes, fixed), "basis" and the seven range models for
// move-to-front values 2-3, 4-7, ..., 128-255.
template <class Model>
struct CModelSet {
    Model bogus;
    Model basis;
    std::array<Model, 8> range;  // range[m] covers 2^m .. 2^(m+1)-1, m = 1..7

    CModelSet() { bogus.Init(256, 1, 0, 256); }
    void ResetBlock() {
        basis.Init(11, 12, 12, 1000);
        static constexpr uint32_t kInitial[8] = {0, 4, 3, 3, 3, 3, 2, 1};
        for (int m = 1; m <= 7; ++m) {
            range[m].Init(1 << m, kInitial[m], kInitial[m], 1000);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Encoder

// The coder's output bits, gathered in a word and appended as whole bytes. A carry out of the coder's
// low end adds one to the bits written so far.
class CBitWriter {
public:
    explicit CBitWriter(std::vector<unsigned char>& out) : m_out(out), m_start(out.size()) {}
    // Appends the low `count` bits of `bits` (count <= 32), most significant first.
    void Bits(uint32_t bits, int count) {
        m_bits = (m_bits << count) | bits;
        m_count += count;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(static_cast<unsigned char>(m_bits >> m_count));
        }
        m_bits &= (uint64_t{1} << m_count) - 1;
    }
    void Carry() {
        m_bits += 1;
        if (m_bits >> m_count == 0) return;
        m_bits &= (uint64_t{1} << m_count) - 1;
        // The coded value stays below one, so the carry stops inside this stream's bytes.
        for (size_t i = m_out.size(); i > m_start; --i) {
            if (++m_out[i - 1] != 0) return;
        }
    }
    void Close() {
        if (m_count) {
            m_out.push_back(static_cast<unsigned char>(m_bits << (8 - m_count)));
            m_bits = 0;
            m_count = 0;
        }
    }

private:
    std::vector<unsigned char>& m_out;
    size_t m_start;
    uint64_t m_bits = 0;
    int m_count = 0;
};

// The range coder over 26-bit registers. Its output is the binary expansion of the final interval's
// low end: bits leave the register's top as the range is doubled back above a quarter, and a carry
// from the low end reaches the bits already written.
class CArithEncoder {
public:
    explicit CArithEncoder(std::vector<unsigned char>& out) : m_bits(out) {}

    void Encode(CModel& model, int s) {
        const uint32_t r = m_range / model.total;
        const uint32_t cum = model.CumulativeBelow(s);
        m_low += r * cum;
        if (cum + model.f[s] < model.total) {
            m_range = r * model.f[s];
        } else {
            m_range -= r * cum;
        }
        if (m_low >= kFull) {
            m_low -= kFull;
            m_bits.Carry();
        }
        if (m_range <= kQuarter) {
            // Doublings until the range is above a quarter again.
            const int width = 32 - std::countl_zero(m_range);
            const int shift = kRegisterBits - 1 - width + ((m_range & (m_range - 1)) == 0 ? 1 : 0);
            m_bits.Bits(m_low >> (kRegisterBits - shift), shift);
            m_low = (m_low << shift) & (kFull - 1);
            m_range <<= shift;
        }
        model.Update(s);
    }

    void Finish() {
        m_bits.Bits(m_low, kRegisterBits);
        m_bits.Close();
    }

private:
    static constexpr int kRegisterBits = 26;
    static constexpr uint32_t kFull = 1u << kRegisterBits;

    CBitWriter m_bits;
    uint32_t m_low = 0;
    uint32_t m_range = kTop;
};

// The start of the block's least rotation (two candidates race; the loser skips past the
// compared stretch), in linear time.
size_t LeastRotation(const unsigned char* s, size_t n) {
    size_t i = 0;
    size_t j = 1;
    size_t k = 0;
    while (i < n && j < n && k < n) {
        size_t a = i + k;
        size_t b = j + k;
        if (a >= n) a -= n;
        if (b >= n) b -= n;
        if (s[a] == s[b]) {
            ++k;
            continue;
        }
        if (s[a] > s[b]) {
            i += k + 1;
        } else {
            j += k + 1;
        }
        if (i == j) {
            ++j;
        }
        k = 0;
    }
    return std::min(i, j);
}

// The shortest period of `w` that divides its length; `border` is scratch space.
size_t PrimitivePeriod(const std::vector<unsigned char>& w, std::vector<uint32_t>& border) {
    const size_t n = w.size();
    border.resize(n + 1);
    border[0] = border[1] = 0;
    for (size_t i = 1, k = 0; i < n; ++i) {
        while (k > 0 && w[i] != w[k]) {
            k = border[k];
        }
        if (w[i] == w[k]) {
            ++k;
        }
        border[i + 1] = static_cast<uint32_t>(k);
    }
    const size_t p = n - border[n];
    return n % p == 0 ? p : n;
}

// Buffers of the rotation sort, kept from block to block.
struct CSortScratch {
    std::vector<unsigned char> w;
    std::vector<int32_t> sa;
    std::vector<uint32_t> border;
};

// Sorts the block's cyclic rotations and returns, per row, the byte that cyclically precedes the
// row's start; `origin` is the row of the rotation that starts at 0.
//
// The block is turned to its least rotation w = v^k with v primitive, so v is a Lyndon word. A Lyndon
// word has no border, so whenever one of its suffixes is a prefix of another, the shorter suffix's
// rotation continues with v itself, which is smaller than any of its proper suffixes: the rotations of
// v sort exactly like its suffixes. Each rotation of v stands for k identical rotations of the block,
// which may come in any order.
void SortRotations(const std::vector<unsigned char>& block, std::vector<unsigned char>& last, uint32_t& origin,
                   CSortScratch& scratch) {
    const size_t n = block.size();
    const size_t r = LeastRotation(block.data(), n);
    std::vector<unsigned char>& w = scratch.w;
    w.resize(n);
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(r), block.end(), w.begin());
    std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(r), w.begin() + static_cast<std::ptrdiff_t>(n - r));
    const size_t p = PrimitivePeriod(w, scratch.border);
    const size_t copies = n / p;

    // The suffixes of v in order (a suffix that is a prefix of another comes first).
    std::vector<int32_t>& sa = scratch.sa;
    sa.resize(p);
    if (p <= kShortSortMax) {
        // Compared here: the suffix sorter clears tables of 256 KiB at every call, which costs more
        // than sorting a few dozen suffixes. The order is the same (suffixes are distinct).
        for (size_t i = 0; i < p; ++i) {
            sa[i] = static_cast<int32_t>(i);
        }
        const auto end = w.begin() + static_cast<std::ptrdiff_t>(p);
        std::sort(sa.begin(), sa.end(), [&](int32_t a, int32_t b) {
            return std::lexicographical_compare(w.begin() + a, end, w.begin() + b, end);
        });
    } else if (divsufsort(w.data(), sa.data(), static_cast<saidx_t>(p)) != 0) {
        std::abort();  // only for bad arguments, which cannot occur here
    }
    // The rotation of w starting at j + t * p (t < copies) is preceded by v[j - 1], cyclically. The
    // block's own start is w's n - r: the rotation of v at (n - r) mod p, copy (n - r) / p.
    const size_t start = (n - r) % n;
    const auto originStart = static_cast<int32_t>(start % p);
    last.resize(n);
    unsigned char* out = last.data();
    for (size_t i = 0; i < p; ++i) {
        const int32_t j = sa[i];
        if (j == originStart) {
            origin = static_cast<uint32_t>(i * copies + start / p);
        }
        const unsigned char c = w[j == 0 ? p - 1 : static_cast<size_t>(j) - 1];
        if (copies == 1) {
            *out++ = c;
        } else {
            out = std::fill_n(out, copies, c);
        }
    }
}

// Nudges bytes at fixed spread-out positions so that long runs of one byte cannot make the sort
// slow; the decoder undoes it at the same positions.
void SpotBlock(std::vector<unsigned char>& block, int delta) {
    static constexpr int kSteps[8] = {1, 4, 5, 9, 2, 6, 7, 3};
    const long last = static_cast<long>(block.size()) - 1;
    int a = 0;
    for (long p = 8000; p < last;) {
        block[p] = static_cast<unsigned char>(block[p] + delta);
        a = (a + 1) % 8;
        p += 17 * kSteps[a] + 7915;
    }
}

// The position of `c` in the move-to-front list, which holds every byte once.
int FindInList(const std::array<unsigned char, 256>& list, unsigned char c) {
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
    for (int i = 0; i < 256; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list.data() + i));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)); mask != 0) {
            return i + std::countr_zero(static_cast<unsigned>(mask));
        }
    }
    return 0;
#else
    return static_cast<int>(static_cast<const unsigned char*>(std::memchr(list.data(), c, 256)) - list.data());
#endif
}

class CBlockSortEncoder {
public:
    explicit CBlockSortEncoder(std::vector<unsigned char>& out) : m_coder(out) {}

    void Run(const unsigned char* data, size_t size) {
        size_t in = 0;
        bool lastBlock = false;
        std::vector<unsigned char> block;
        std::vector<unsigned char> transformed;
        const size_t fill = static_cast<size_t>(kWriteK) * kBlockUnit - 20;
        while (!lastBlock) {
            block.clear();
            while (block.size() <= fill) {
                if (in >= size) {
                    block.push_back(kEndMark);
                    lastBlock = true;
                    break;
                }
                // A run of 1-3 is kept; 4-255 becomes four bytes and a count of the rest.
                const unsigned char c = data[in];
                size_t run = 1;
                while (run < 255 && in + run < size && data[in + run] == c) {
                    ++run;
                }
                in += run;
                for (size_t k = 0; k < std::min<size_t>(run, 4); ++k) {
                    block.push_back(c);
                }
                if (run >= 4) {
                    block.push_back(static_cast<unsigned char>(run - 4));
                }
            }
            SpotBlock(block, +1);
            uint32_t origin = 0;
            SortRotations(block, transformed, origin, m_scratch);
            SendBlock(transformed, lastBlock ? ~origin : origin + 1);
        }
        m_coder.Finish();
    }

private:
    void SendBlock(const std::vector<unsigned char>& transformed, uint32_t word) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            m_coder.Encode(m_models.bogus, static_cast<int>((word >> shift) & 0xFF) + 1);
        }
        m_models.ResetBlock();
        std::array<unsigned char, 256> list;
        for (int i = 0; i < 256; ++i) {
            list[i] = static_cast<unsigned char>(i);
        }
        uint32_t zeros = 0;
        for (unsigned char c : transformed) {
            if (list[0] == c) {
                ++zeros;
                continue;
            }
            const int j = FindInList(list, c);
            std::memmove(list.data() + 1, list.data(), static_cast<size_t>(j));
            list[0] = c;
            SendZeros(zeros);
            zeros = 0;
            SendValue(j);
        }
        SendZeros(zeros);
        m_coder.Encode(m_models.basis, kEndOfBlock);
    }

    // A zero run as bijective base-2 digits, most significant first.
    void SendZeros(uint32_t count) {
        int digits[40];
        int n = 0;
        while (count) {
            const int d = (count & 1) ? 1 : 2;
            digits[n++] = d;
            count = (count - static_cast<uint32_t>(d)) / 2;
        }
        while (n--) {
            m_coder.Encode(m_models.basis, digits[n] == 2 ? kRunDigit2 : kRunDigit1);
        }
    }

    void SendValue(int j) {
        if (j == 1) {
            m_coder.Encode(m_models.basis, kValueOne);
            return;
        }
        int m = 1;
        while ((2 << m) <= j) {
            ++m;
        }
        m_coder.Encode(m_models.basis, kValueOne + m);
        m_coder.Encode(m_models.range[m], j - ((1 << m) - 1));
    }

    CArithEncoder m_coder;
    CModelSet<CModel> m_models;
    CSortScratch m_scratch;
};

// ---------------------------------------------------------------------------------------------
// Decoder

// The stream's bits, most significant first, held up to 64 at a time. Bits past the input's end read
// as 0 and make the reader fail.
class CBitReader {
public:
    CBitReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    // The next `count` bits (1 <= count <= 32), first bit highest.
    uint32_t Bits(int count) {
        if (m_count < count) {
            Refill();
        }
        const auto v = static_cast<uint32_t>(m_buffer >> (64 - count));
        m_buffer <<= count;
        m_count -= count;
        return v;
    }
    // Whether more bits were taken than the input holds.
    bool Failed() const { return m_pos * 8 - static_cast<size_t>(m_count) > m_size * 8; }
    size_t Size() const { return m_size; }

private:
    // Tops the buffer up to at least 57 bits. The bytes below the counted bits are the input's next
    // ones in place, so ORing them in again changes nothing.
    void Refill() {
        if (m_size - std::min(m_size, m_pos) >= 8) {
            uint64_t word;
            std::memcpy(&word, m_data + m_pos, 8);
            if constexpr (std::endian::native == std::endian::little) {
                word = __builtin_bswap64(word);
            }
            m_buffer |= word >> m_count;
            const int bytes = (63 - m_count) >> 3;
            m_pos += static_cast<size_t>(bytes);
            m_count += bytes * 8;
            return;
        }
        while (m_count <= 56) {
            const uint64_t byte = m_pos < m_size ? m_data[m_pos] : 0;
            m_buffer |= byte << (56 - m_count);
            ++m_pos;   // counts the zero bytes past the end too
            m_count += 8;
        }
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;        // bytes taken into the buffer
    uint64_t m_buffer = 0;   // the next m_count bits at the top
    int m_count = 0;
};

// x * kReciprocal[d] >> kReciprocalShift is x / d, rounded down, for x below 2^26 and d up to 1024.
// kReciprocal[d] = (2^37 + e) / d with 0 <= e < d, so the product over 2^37 is x / d plus
// x * e / (d * 2^37), less than 1/d, which cannot carry x / d past the next whole number. The coder's
// range stays below 2^26 and a model's total at or below its limit (1000).
constexpr int kReciprocalShift = 37;
constexpr auto kReciprocal = [] {
    std::array<uint64_t, 1025> table{};
    for (uint64_t d = 1; d < table.size(); ++d) {
        table[d] = ((uint64_t{1} << kReciprocalShift) + d - 1) / d;
    }
    return table;
}();

class CBlockSortDecoder {
public:
    CBlockSortDecoder(const unsigned char* data, size_t size) : m_bits(data, size) {}

    bool Run(int k, std::vector<unsigned char>& out, size_t maxSize) {
        const size_t capacity = static_cast<size_t>(k) * kBlockUnit;
        m_range = kTop;
        m_diff = 0;
        m_diff = m_bits.Bits(26);
        // Each block is decoded into `block`, whose bytes the transform then replaces by the block's
        // text; no buffer is touched beyond what the blocks need. It is made at the block size, or at
        // what the packed bytes plausibly hold where that is less (a short stream: a small entry or a
        // damaged one); a block beyond that grows.
        std::vector<unsigned char> block;
        block.reserve(std::min(capacity, m_bits.Size() * kPlausibleExpansion));
        bool sized = false;
        for (;;) {
            uint32_t word = 0;
            for (int i = 0; i < 4; ++i) {
                word = (word << 8) | static_cast<uint32_t>(Decode(m_models.bogus) - 1);
            }
            const bool lastBlock = (word & 0x80000000u) != 0;
            const uint32_t origin = lastBlock ? ~word : word - 1;
            std::array<uint32_t, 256> count{};
            if (!DecodeBlock(block, capacity, count) || origin >= block.size()) {
                return false;
            }
            UndoTransform(block, count, origin);
            SpotBlock(block, -1);
            if (!sized) {
                // The output is made once at the entry's size, not grown by doubling (each step a copy
                // and fresh pages). The first block has decoded, so the stream looks sound, but its size
                // comes from outside: beyond what the packed bytes plausibly hold the output still grows.
                sized = true;
                out.reserve(std::min(maxSize, std::max(kSizeFloor, m_bits.Size() * kPlausibleExpansion)));
            }
            if (!Unpair(block, lastBlock, out, maxSize)) {
                return false;
            }
            if (lastBlock) {
                return true;
            }
        }
    }

private:
    int Decode(CDecodeModel& model) {
        const uint32_t total = model.total;
        const uint32_t r = total < kReciprocal.size()
                               ? static_cast<uint32_t>((uint64_t{m_range} * kReciprocal[total]) >> kReciprocalShift)
                               : m_range / total;
        // Symbol s takes [r * cum, r * (cum + f[s])) of the range, the last one all above its cum: s is
        // one more than the number of running sums below it with r * sum <= m_diff. The sums are
        // counted without branches (the loops run a fixed length per model), and whole groups are
        // counted first in a wide model, never the one holding the last symbol.
        const uint32_t diff = m_diff;
        const int n = model.n;
        uint32_t cum = 0;
        int s = 1;
        int end = n;
        if (n > 16) {
            const int lastGroup = (n - 1) >> 3;
            uint32_t sum = 0;
            int b = 0;
            for (int g = 0; g < lastGroup; ++g) {
                sum += model.group[static_cast<size_t>(g)];
                const bool below = r * sum <= diff;
                b += below;
                cum = below ? sum : cum;
            }
            s = 8 * b + 1;
            end = std::min(n, s + 7);
        }
        uint32_t sum = cum;
        for (int k = s; k < end; ++k) {
            sum += model.f[static_cast<size_t>(k)];
            const bool below = r * sum <= diff;
            s += below;
            cum = below ? sum : cum;
        }
        m_diff = diff - r * cum;
        if (cum + model.f[static_cast<size_t>(s)] < total) {
            m_range = r * model.f[static_cast<size_t>(s)];
        } else {
            m_range -= r * cum;
        }
        if (m_range <= kQuarter) {
            // All the doublings that bring the range above a quarter at once (as the encoder does).
            const int width = 32 - std::countl_zero(m_range);
            const int shift = 25 - width + ((m_range & (m_range - 1)) == 0 ? 1 : 0);
            m_range <<= shift;
            m_diff = (m_diff << shift) | m_bits.Bits(shift);
        }
        model.Update(s);
        return s;
    }

    // Decodes the block's bytes into `block` and counts them by value into `count`.
    bool DecodeBlock(std::vector<unsigned char>& block, size_t capacity, std::array<uint32_t, 256>& count) {
        block.clear();
        m_models.ResetBlock();
        std::array<unsigned char, 256> list;
        for (int i = 0; i < 256; ++i) {
            list[i] = static_cast<unsigned char>(i);
        }
        int s = Decode(m_models.basis);
        for (;;) {
            if (m_bits.Failed()) {
                return false;
            }
            if (s == kRunDigit2 || s == kRunDigit1) {
                size_t run = 0;
                while (s == kRunDigit2 || s == kRunDigit1) {
                    run = 2 * run + (s == kRunDigit2 ? 2 : 1);
                    if (run > capacity || m_bits.Failed()) {
                        return false;
                    }
                    s = Decode(m_models.basis);
                }
                if (run > capacity - block.size()) {
                    return false;  // the block would overrun its size
                }
                block.insert(block.end(), run, list[0]);
                count[list[0]] += static_cast<uint32_t>(run);
                continue;
            }
            if (s == kEndOfBlock) {
                return true;
            }
            int j = 1;
            if (s != kValueOne) {
                const int m = s - kValueOne;
                j = Decode(m_models.range[m]) + (1 << m) - 1;
            }
            if (block.size() >= capacity) {
                return false;
            }
            const unsigned char c = list[j];
            if (j < 16) {   // most values are small: move them here rather than through memmove
                for (int i = j; i > 0; --i) {
                    list[i] = list[i - 1];
                }
            } else {
                std::memmove(list.data() + 1, list.data(), static_cast<size_t>(j));
            }
            list[0] = c;
            block.push_back(c);
            ++count[c];
            s = Decode(m_models.basis);
        }
    }

    // forward[row] holds the row that starts one byte later (above bit 8; blocks hold fewer than 2^23
    // bytes) and the row's first byte. Walking it from the origin spells the text, but each step is a
    // load that depends on the one before, so the text is spelled by many walks at once: each starts
    // at a row marked in bit 31 and runs until it meets the next marked row, and the pieces are then
    // joined in the order the walks meet each other's starts.
    // `count` holds how often each byte occurs in `last`.
    // The text replaces the block's bytes (`last`) once they are counted into `forward`.
    void UndoTransform(std::vector<unsigned char>& last, const std::array<uint32_t, 256>& count,
                       uint32_t origin) {
        const size_t n = last.size();
        std::array<uint32_t, 256> next{};
        uint32_t sum = 0;
        for (int c = 0; c < 256; ++c) {
            next[c] = sum;
            sum += count[c];
        }
        if (m_forwardSize < n) {
            m_forward.reset(new uint32_t[n]);  // every word is written below before it is read
            m_forwardSize = n;
        }
        uint32_t* forward = m_forward.get();
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = last[i];
            forward[next[c]++] = static_cast<uint32_t>(i) << 8 | c;
        }
        unsigned char* text = last.data();
        if (n == 0) {
            return;
        }
        constexpr uint32_t kStart = 1u << 31;
        // Starts: the origin first, then rows spread over the block.
        std::array<uint32_t, kWalks> starts{};
        int walks = 0;
        starts[walks++] = origin;
        forward[origin] |= kStart;
        for (int j = 1; j < kWalks; ++j) {
            const uint32_t row = static_cast<uint32_t>(uint64_t(n) * static_cast<uint64_t>(j) / kWalks);
            if (!(forward[row] & kStart)) {
                forward[row] |= kStart;
                starts[walks++] = row;
            }
        }
        struct Walk {
            uint32_t row;    // the next row to spell
            uint32_t from;   // which start it began at
            unsigned char* out;
            size_t size;
            size_t capacity;
        };
        // The walks' pieces are left uninitialised: only the bytes a walk spells are ever touched.
        std::array<Walk, kWalks> active{};
        std::array<int, kWalks> nextWalk{};   // the walk whose start this one ran into, by start index
        std::array<size_t, kWalks> length{};
        for (int j = 0; j < walks; ++j) {
            CPiece& piece = m_pieces[static_cast<size_t>(j)];
            // Each walk spells about n / walks bytes; one that runs longer grows its piece below.
            const size_t expected = n / static_cast<size_t>(walks) * 2 + 64;
            if (piece.size < expected) {
                piece.bytes.reset(new unsigned char[expected]);
                piece.size = expected;
            }
            const uint32_t w = forward[starts[j]];
            piece.bytes[0] = static_cast<unsigned char>(w);
            active[j] = {(w >> 8) & 0x7FFFFFu, static_cast<uint32_t>(j), piece.bytes.get(), 1, piece.size};
        }
        // The rows form cycles and every walk ends at a marked row, so all of them together take at
        // most n steps.
        int running = walks;
        while (running > 0) {
            for (int a = 0; a < running;) {
                Walk& walk = active[a];
                const uint32_t w = forward[walk.row];
                if (w & kStart) {
                    const int j = static_cast<int>(walk.from);
                    length[j] = walk.size;
                    nextWalk[j] = static_cast<int>(std::find(starts.begin(), starts.begin() + walks, walk.row) -
                                                   starts.begin());
                    active[a] = active[--running];
                    continue;
                }
                if (walk.size == walk.capacity) {
                    CPiece& piece = m_pieces[walk.from];
                    std::unique_ptr<unsigned char[]> larger(new unsigned char[piece.size * 2]);
                    std::memcpy(larger.get(), piece.bytes.get(), walk.size);
                    piece.bytes = std::move(larger);
                    piece.size *= 2;
                    walk.out = piece.bytes.get();
                    walk.capacity = piece.size;
                }
                walk.out[walk.size++] = static_cast<unsigned char>(w);
                walk.row = (w >> 8) & 0x7FFFFFu;
                ++a;
            }
        }
        for (int j = 0; j < walks; ++j) {
            forward[starts[j]] &= ~kStart;
        }
        // Join the pieces from the origin's. A text that repeats a shorter word splits the rows into
        // several cycles; the origin's cycle is then walked round as often as the word repeats.
        size_t pos = 0;
        int j = 0;
        do {
            const size_t take = std::min(length[j], n - pos);
            std::memcpy(text + pos, m_pieces[static_cast<size_t>(j)].bytes.get(), take);
            pos += take;
            j = nextWalk[j];
            if (j == 0 && pos < n && pos > 0) {
                // the origin's cycle is shorter than the block: repeat what it spelled
                const size_t period = pos;
                while (pos < n) {
                    const size_t more = std::min(period, n - pos);
                    std::memcpy(text + pos, text, more);
                    pos += more;
                }
            }
        } while (pos < n);
    }

    static bool Unpair(const std::vector<unsigned char>& text, bool lastBlock, std::vector<unsigned char>& out,
                       size_t maxSize) {
        size_t end = text.size();
        if (lastBlock) {
            if (end == 0 || text[end - 1] != kEndMark) {
                return false;
            }
            --end;
        }
        // Bytes go straight into `out` through a count of those in use; it grows by doubling (within
        // what Run reserved, without moving) and is cut to the bytes written at the end.
        size_t used = out.size();
        auto room = [&](size_t more) {
            const size_t need = used + more;
            if (need > out.size()) {
                out.resize(std::min(maxSize, std::max(need, out.size() * 2)));
            }
        };
        room(std::min(end, maxSize - std::min(maxSize, used)));
        int previous = -1;
        int equal = 0;
        for (size_t i = 0; i < end;) {
            const unsigned char c = text[i++];
            if (used >= maxSize) {
                out.resize(used);
                return false;
            }
            if (used == out.size()) {
                room(1);
            }
            out[used++] = c;
            if (c == previous) {
                ++equal;
            } else {
                previous = c;
                equal = 1;
            }
            if (equal == 4) {
                if (i >= end) {
                    out.resize(used);
                    return false;  // the count of a run is missing
                }
                const size_t more = text[i++];
                if (more > maxSize - used) {
                    out.resize(used);
                    return false;
                }
                room(more + (end - i));
                std::memset(out.data() + used, c, more);
                used += more;
                previous = -1;
                equal = 0;
            }
        }
        out.resize(used);
        return true;
    }

    CBitReader m_bits;
    CModelSet<CDecodeModel> m_models;
    struct CPiece {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size = 0;
    };
    std::array<CPiece, kWalks> m_pieces;    // the walks' output, kept from block to block
    std::unique_ptr<uint32_t[]> m_forward;  // kept from block to block
    size_t m_forwardSize = 0;
    uint32_t m_range = 0;
    uint32_t m_diff = 0;
};

}  // namespace

void BlockSortCompress(const unsigned char* data, size_t size, std::vector<unsigned char>& out) {
    out.push_back('R');
    out.push_back('e');
    out.push_back('s');
    out.push_back(static_cast<unsigned char>('A' + kWriteK));
    CBlockSortEncoder encoder(out);
    encoder.Run(data, size);
}

bool BlockSortCompress(std::istream& in, std::ostream& out) {
    std::vector<unsigned char> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool readOk = !in.bad();
    std::vector<unsigned char> packed;
    BlockSortCompress(input.data(), input.size(), packed);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    const bool ok = readOk && static_cast<bool>(out);
    in.clear();
    return ok;
}

bool BlockSortDecompress(const unsigned char* data, size_t size, std::vector<unsigned char>& out, size_t maxSize) {
    out.clear();
    if (size < 4) {
        return false;
    }
    int k = 0;
    if (data[0] == 'R' && data[1] == 'e' && data[2] == 's' && data[3] >= 'A' + 1 && data[3] <= 'A' + 9) {
        k = data[3] - 'A';
    } else if (data[0] == 'B' && data[1] == 'Z' && data[2] == '0' && data[3] >= '1' && data[3] <= '9') {
        k = data[3] - '0';
    } else {
        return false;
    }
    CBlockSortDecoder decoder(data + 4, size - 4);
    if (!decoder.Run(k, out, maxSize)) {
        out.clear();
        return false;
    }
    return true;
}
