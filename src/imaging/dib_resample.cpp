#include "imaging/dib_resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "imaging/dib.h"
#include "platform/processors.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUMIVEX_RESAMPLE_X86 1
#endif

// Every pixel value is computed from doubles in the same order on every code path (the vector
// kernels only run where no transparent pixel takes part, where the renormalisation factor is exactly
// 1), so the result never depends on the band split, the thread count or the instruction set. No
// fused multiply-add is used: the kernels are compiled for AVX2 without FMA.

namespace {

std::atomic<int> g_ThreadOverride{0};
std::atomic<bool> g_VectorKernels{true};

double Sinc(double t) {
    if (t == 0.0) return 1.0;
    const double a = M_PI * t;
    return std::sin(a) / a;
}

double FixWidth(double width, double def) {
    return width < 1e-5 ? def : width;
}

}  // namespace

// ---- filters ---------------------------------------------------------------------------------------------

double CBoxFilter::Filter(double x) const {
    return std::fabs(x) <= FixWidth(m_width, kDefaultWidth) ? 1.0 : 0.0;
}

double CBilinearFilter::Filter(double x) const {
    const double w = FixWidth(m_width, kDefaultWidth);
    const double a = std::fabs(x);
    return a < w ? w - a : 0.0;
}

double CGaussianFilter::Filter(double x) const {
    const double w = FixWidth(m_width, kDefaultWidth);
    if (std::fabs(x) > w) return 0.0;
    return std::exp(-x * x / w - 1.0) / std::sqrt(2.0 * M_PI);
}

CBicubicFilter::CBicubicFilter(double width) : CGenericFilter(width) {
    const double b = 1.0 / 3.0, c = 1.0 / 3.0;
    m_p0 = (6.0 - 2.0 * b) / 6.0;
    m_p2 = (-18.0 + 12.0 * b + 6.0 * c) / 6.0;
    m_p3 = (12.0 - 9.0 * b - 6.0 * c) / 6.0;
    m_q0 = (8.0 * b + 24.0 * c) / 6.0;
    m_q1 = (-12.0 * b - 48.0 * c) / 6.0;
    m_q2 = (6.0 * b + 30.0 * c) / 6.0;
    m_q3 = (-b - 6.0 * c) / 6.0;
}

double CBicubicFilter::Filter(double x) const {
    const double t = std::fabs(x);
    if (t <= 1.0) return m_p0 + t * t * (m_p2 + t * m_p3);
    if (t <= 2.0) return m_q0 + t * (m_q1 + t * (m_q2 + t * m_q3));
    return 0.0;
}

double CLanczos3Filter::Filter(double x) const {
    const double w = FixWidth(m_width, kDefaultWidth);
    if (std::fabs(x) >= w) return 0.0;
    return Sinc(x) * Sinc(x / w);
}

std::unique_ptr<CGenericFilter> MakeResampleFilter(BYTE mode, double width) {
    switch (mode) {
        case 1:
            return std::make_unique<CBoxFilter>(width);
        case 2:
            return std::make_unique<CGaussianFilter>(width);
        case 4:
            return std::make_unique<CBicubicFilter>(width);
        case 5:
            return std::make_unique<CLanczos3Filter>(width);
        default:
            return std::make_unique<CBilinearFilter>(width);
    }
}

// ---- weight table -----------------------------------------------------------------------------------------

WeightTable BuildWeightTable(const CGenericFilter& filter, int n, int m, double scale) {
    WeightTable table;
    table.lineSize = n;
    if (n <= 0 || m <= 0) return table;
    const double fw = FixWidth(filter.GetWidth(), filter.GetDefaultWidth());
    double fscale = 1.0, reach = fw;
    if (scale < 1.0) {
        fscale = scale;
        reach = fw / scale;
    }
    table.windowSize = 2 * static_cast<int>(std::ceil(reach)) + 1;
    table.positions.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double c = n == 1 ? (m - 1) / 2.0 : static_cast<double>(i) * (m - 1) / (n - 1);
        int first = std::max(0, static_cast<int>(std::floor(c - reach)));
        int last = std::min(static_cast<int>(std::ceil(c + reach)), m - 1);
        if (last - first + 1 > table.windowSize) {
            if (first < (m - 1) / 2)
                ++first;
            else
                --last;
        }
        auto& pos = table.positions[static_cast<std::size_t>(i)];
        pos.first = first;
        pos.last = last;
        pos.weights.resize(static_cast<std::size_t>(std::max(0, last - first + 1)));
        double sum = 0.0;
        for (int k = first; k <= last; ++k) {
            const double w = filter.Filter(std::fabs(c - k) * fscale) * fscale;
            pos.weights[static_cast<std::size_t>(k - first)] = w;
            sum += w;
        }
        if (sum > 0.0)
            for (double& w : pos.weights) w /= sum;
    }
    return table;
}

// ---- threads ----------------------------------------------------------------------------------------------

void SetResampleThreadCount(int threads) {
    g_ThreadOverride.store(std::max(0, threads));
}

void SetResampleVectorKernels(bool enabled) {
    g_VectorKernels.store(enabled);
}

int GetResampleThreadCount() {
    const int forced = g_ThreadOverride.load();
    if (forced > 0) return forced;
    return UsableProcessors();
}

int WorkersForLines(int lines, int threads) {
    if (lines <= 0) return 0;
    if (threads <= 1 || lines < 64) return 1;
    return std::min(lines, threads);
}

LineBand BandForWorker(int first, int end, int workers, int index) {
    const int n = end - first;
    const int base = n / workers, extra = n % workers;
    const int start = first + index * base + std::min(index, extra);
    return LineBand{start, start + base + (index < extra ? 1 : 0)};
}

namespace {

// Long-lived workers for the bands. Starting threads is expensive on some systems (far more than a
// band of a small image takes), so the band threads are kept: band i of every split runs on worker i,
// and the caller waits until all bands are done, exactly as if it had started and joined them. One
// caller uses the pool at a time; a second caller at the same moment starts threads of its own.
class CLinePool {
public:
    static CLinePool& Instance() {
        static CLinePool pool;
        return pool;
    }

    // False when the pool is in use by another caller or cannot grow.
    bool Run(const std::function<void(int, int)>& work, const std::vector<LineBand>& bands) {
        std::unique_lock<std::mutex> use(m_use, std::try_to_lock);
        if (!use.owns_lock()) return false;
        try {
            while (m_threads.size() < bands.size()) {
                // A new worker starts from the current generation (only changed by the pool's user,
                // which is this caller), so it cannot miss the split about to be published.
                const std::size_t index = m_threads.size();
                const std::uint64_t generation = m_generation;
                m_threads.emplace_back([this, index, generation] { Loop(index, generation); });
            }
        } catch (const std::system_error&) {
            return false;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        m_work = &work;
        m_bands = &bands;
        m_remaining = static_cast<int>(bands.size());
        ++m_generation;
        m_wake.notify_all();
        m_done.wait(lock, [this] { return m_remaining == 0; });
        m_work = nullptr;
        m_bands = nullptr;
        return true;
    }

    ~CLinePool() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& t : m_threads) t.join();
    }

private:
    void Loop(std::size_t index, std::uint64_t seen) {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
            if (!m_bands || index >= m_bands->size()) continue;
            const LineBand band = (*m_bands)[index];
            const auto* work = m_work;
            lock.unlock();
            (*work)(band.first, band.end);
            lock.lock();
            if (--m_remaining == 0) m_done.notify_one();
        }
    }

    std::mutex m_use;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(int, int)>* m_work = nullptr;
    const std::vector<LineBand>* m_bands = nullptr;
    std::uint64_t m_generation = 0;
    int m_remaining = 0;
    bool m_stop = false;
};

}  // namespace

void ParallelForLines(int first, int end, const std::function<void(int, int)>& work) {
    if (first >= end) return;
    const int workers = WorkersForLines(end - first, GetResampleThreadCount());
    if (workers <= 1) {
        work(first, end);
        return;
    }
    std::vector<LineBand> bands;
    bands.reserve(static_cast<std::size_t>(workers));
    for (int t = 0; t < workers; ++t) bands.push_back(BandForWorker(first, end, workers, t));
    if (CLinePool::Instance().Run(work, bands)) return;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    for (const LineBand& band : bands) {
        try {
            threads.emplace_back([&work, band] { work(band.first, band.end); });
        } catch (const std::system_error&) {
            // No thread to be had: the band runs here; the lines and their results are the same.
            work(band.first, band.end);
        }
    }
    for (auto& t : threads) t.join();
}

// ---- pixel kernels
// --------------------------------------------------------------------------------------------

namespace {

// A weight table laid out for the kernels: every position gets `taps` weights from `start` on, zero
// outside its own range. Adding a zero-weight term changes no sum, so the padded sums are the exact
// sums over each position's range.
struct PaddedTable {
    int taps = 0;
    std::vector<int> start;
    std::vector<int> first;
    std::vector<int> last;
    std::vector<double> weights;  // taps per position

    PaddedTable(const WeightTable& t, int sourceSize) {
        const int n = t.lineSize;
        int widest = 1;
        for (const auto& p : t.positions) widest = std::max(widest, p.last - p.first + 1);
        taps = std::min(std::max(widest, 1), sourceSize);
        start.resize(static_cast<std::size_t>(n));
        first.resize(static_cast<std::size_t>(n));
        last.resize(static_cast<std::size_t>(n));
        weights.assign(static_cast<std::size_t>(n) * taps, 0.0);
        for (int i = 0; i < n; ++i) {
            const auto& p = t.positions[static_cast<std::size_t>(i)];
            const int s = std::clamp(p.first, 0, sourceSize - taps);
            start[static_cast<std::size_t>(i)] = s;
            first[static_cast<std::size_t>(i)] = p.first;
            last[static_cast<std::size_t>(i)] = p.last;
            for (int k = p.first; k <= p.last; ++k)
                weights[static_cast<std::size_t>(i) * taps + (k - s)] =
                    p.weights[static_cast<std::size_t>(k - p.first)];
        }
    }
    const double* W(int i) const { return weights.data() + static_cast<std::size_t>(i) * taps; }
};

inline std::uint32_t ToByte(double sum) {
    const double v = sum + 0.5;
    if (v < 1.0) return 0;  // the integer part of anything below 1 is 0 or negative
    if (v >= 255.0) return 255;
    return static_cast<std::uint32_t>(v);
}

// The reference arithmetic for one output pixel; pixel(k) gives source pixel k of the line.
template <class PixelAt>
std::uint32_t FilterOne(PixelAt pixel, int first, int last, const double* w) {
    double dropped = 0.0;
    for (int k = first; k <= last; ++k)
        if ((pixel(k) >> 24) == 0) dropped += w[k - first];
    const double factor = dropped < 1.0 ? 1.0 / (1.0 - dropped) : dropped;
    double b = 0.0, g = 0.0, r = 0.0, a = 0.0;
    for (int k = first; k <= last; ++k) {
        const std::uint32_t p = pixel(k);
        const std::uint32_t pa = p >> 24;
        if (pa == 0) continue;
        const double wk = w[k - first];
        b += static_cast<double>(p & 0xFF) * wk * factor;
        g += static_cast<double>((p >> 8) & 0xFF) * wk * factor;
        r += static_cast<double>((p >> 16) & 0xFF) * wk * factor;
        a += static_cast<double>(pa) * wk;
    }
    return (ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

inline void Store(std::uint32_t& out, std::uint32_t px, EPixelRule rule) {
    if (rule == EPixelRule::kFill)
        out = px;
    else if ((px >> 24) != 0)
        out = BlendPixelOver(out, px);
}

inline std::uint32_t HorizontalReference(const std::uint32_t* s, const PaddedTable& t, int i) {
    const int f = t.first[i];
    return FilterOne([s](int k) { return s[k]; }, f, t.last[i], t.W(i) + (f - t.start[i]));
}

inline std::uint32_t VerticalReference(const std::uint32_t* const* rows, const PaddedTable& t, int y, int x) {
    const int f = t.first[y];
    return FilterOne([rows, x](int k) { return rows[k][x]; }, f, t.last[y], t.W(y) + (f - t.start[y]));
}

#ifdef LUMIVEX_RESAMPLE_X86
bool CpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_VectorKernels.load(std::memory_order_relaxed);
}

__attribute__((target("avx2"))) inline __m256d PixelToPd(std::uint32_t p) {
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(p))));
}

__attribute__((target("avx2"))) inline std::uint32_t PdToPixel(__m256d acc) {
    __m256d v = _mm256_add_pd(acc, _mm256_set1_pd(0.5));
    v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    const __m128i i32 = _mm256_cvttpd_epi32(v);
    const __m128i i16 = _mm_packus_epi32(i32, i32);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(i16, i16)));
}

__attribute__((target("avx2"))) inline __m256d DotAvx2(const double* conv, const double* w, int taps) {
    __m256d a = _mm256_setzero_pd();
    for (int k = 0; k < taps; ++k)
        a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_loadu_pd(conv + 4 * k), _mm256_broadcast_sd(w + k)));
    return a;
}

// An output whose range may hold transparent pixels. Wholly transparent ranges add no colour and no
// alpha: the pixel is 0 whatever the renormalisation factor.
__attribute__((target("avx2"))) std::uint32_t HorizontalMixed(const std::uint32_t* s, const PaddedTable& t,
                                                              const double* conv, const int* zeros,
                                                              bool anyZero, int j) {
    const int transparent = anyZero ? zeros[t.last[j] + 1] - zeros[t.first[j]] : 0;
    if (transparent == 0)
        return PdToPixel(DotAvx2(conv + 4 * static_cast<std::ptrdiff_t>(t.start[j]), t.W(j), t.taps));
    if (transparent == t.last[j] - t.first[j] + 1) return 0;
    return HorizontalReference(s, t, j);
}

// Columns [x0, x1) of one row of the horizontal pass, which read source pixels [lo, hi). `conv` holds
// those pixels as doubles (B G R A per pixel) and `zeros` the running count of transparent ones from
// lo, so that a range without any is known at once.
__attribute__((target("avx2"))) void HorizontalRowAvx2(const std::uint32_t* s, const PaddedTable& t, int x0,
                                                       int x1, int lo, int hi, std::uint32_t* out,
                                                       EPixelRule rule, double* conv, int* zeros) {
    zeros[lo] = 0;
    for (int k = lo; k < hi; ++k) {
        _mm256_storeu_pd(conv + 4 * k, PixelToPd(s[k]));
        zeros[k + 1] = zeros[k] + ((s[k] >> 24) == 0);
    }
    const bool anyZero = zeros[hi] != 0;
    auto clean = [&](int i) { return !anyZero || zeros[t.last[i] + 1] == zeros[t.first[i]]; };
    const int taps = t.taps;
    int i = x0;
    for (; i + 4 <= x1; i += 4) {
        if (clean(i) && clean(i + 1) && clean(i + 2) && clean(i + 3)) {
            const double* s0 = conv + 4 * static_cast<std::ptrdiff_t>(t.start[i]);
            const double* s1 = conv + 4 * static_cast<std::ptrdiff_t>(t.start[i + 1]);
            const double* s2 = conv + 4 * static_cast<std::ptrdiff_t>(t.start[i + 2]);
            const double* s3 = conv + 4 * static_cast<std::ptrdiff_t>(t.start[i + 3]);
            const double *w0 = t.W(i), *w1 = t.W(i + 1), *w2 = t.W(i + 2), *w3 = t.W(i + 3);
            __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
            for (int k = 0; k < taps; ++k) {
                a0 = _mm256_add_pd(a0,
                                   _mm256_mul_pd(_mm256_loadu_pd(s0 + 4 * k), _mm256_broadcast_sd(w0 + k)));
                a1 = _mm256_add_pd(a1,
                                   _mm256_mul_pd(_mm256_loadu_pd(s1 + 4 * k), _mm256_broadcast_sd(w1 + k)));
                a2 = _mm256_add_pd(a2,
                                   _mm256_mul_pd(_mm256_loadu_pd(s2 + 4 * k), _mm256_broadcast_sd(w2 + k)));
                a3 = _mm256_add_pd(a3,
                                   _mm256_mul_pd(_mm256_loadu_pd(s3 + 4 * k), _mm256_broadcast_sd(w3 + k)));
            }
            Store(out[i], PdToPixel(a0), rule);
            Store(out[i + 1], PdToPixel(a1), rule);
            Store(out[i + 2], PdToPixel(a2), rule);
            Store(out[i + 3], PdToPixel(a3), rule);
            continue;
        }
        for (int j = i; j < i + 4; ++j) Store(out[j], HorizontalMixed(s, t, conv, zeros, anyZero, j), rule);
    }
    for (; i < x1; ++i) Store(out[i], HorizontalMixed(s, t, conv, zeros, anyZero, i), rule);
}

// Output row y of the vertical pass, columns [x0, x1). Transparent pixels are noticed while summing;
// those few outputs are computed again by the reference rule before anything is stored.
__attribute__((target("avx2"))) void VerticalRowAvx2(const std::uint32_t* const* src, const PaddedTable& t,
                                                     int y, int x0, int x1, std::uint32_t* out,
                                                     EPixelRule rule) {
    const int taps = t.taps;
    const std::uint32_t* const* rows = src + t.start[y];
    const double* w = t.W(y);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        __m128i zero = _mm_setzero_si128(), allZero = _mm_set1_epi32(-1);
        for (int k = 0; k < taps; ++k) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            const __m128i z = _mm_cmpeq_epi32(_mm_and_si128(px, alphaMask), _mm_setzero_si128());
            zero = _mm_or_si128(zero, z);
            allZero = _mm_and_si128(allZero, z);
            const __m256i lo = _mm256_cvtepu8_epi32(px);
            const __m256i hi = _mm256_cvtepu8_epi32(_mm_srli_si128(px, 8));
            const __m256d wk = _mm256_broadcast_sd(w + k);
            a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(lo)), wk));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(lo, 1)), wk));
            a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(hi)), wk));
            a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(hi, 1)), wk));
        }
        std::uint32_t px[4] = {PdToPixel(a0), PdToPixel(a1), PdToPixel(a2), PdToPixel(a3)};
        const int lanes = _mm_movemask_ps(_mm_castsi128_ps(zero));
        if (lanes) {
            // A transparent pixel somewhere in the padded window. A wholly transparent window gives 0;
            // otherwise the reference decides (it looks only at the position's own range).
            const int empty = _mm_movemask_ps(_mm_castsi128_ps(allZero));
            for (int j = 0; j < 4; ++j)
                if (empty & (1 << j))
                    px[j] = 0;
                else if (lanes & (1 << j))
                    px[j] = VerticalReference(src, t, y, x + j);
        }
        for (int j = 0; j < 4; ++j) Store(out[x + j], px[j], rule);
    }
    for (; x < x1; ++x) {
        bool transparent = false;
        __m256d a = _mm256_setzero_pd();
        for (int k = 0; k < taps; ++k) {
            const std::uint32_t p = rows[k][x];
            transparent |= (p >> 24) == 0;
            a = _mm256_add_pd(a, _mm256_mul_pd(PixelToPd(p), _mm256_broadcast_sd(w + k)));
        }
        Store(out[x], transparent ? VerticalReference(src, t, y, x) : PdToPixel(a), rule);
    }
}
#endif

// Filters single rows of the horizontal pass, with the scratch space the vector kernel needs.
class CRowFilter {
public:
    CRowFilter(const PaddedTable& t, int srcWidth, int dstWidth, EPixelRule rule)
        : m_t(t), m_dstWidth(dstWidth), m_rule(rule) {
#ifdef LUMIVEX_RESAMPLE_X86
        if (CpuHasAvx2()) {
            m_conv.resize(static_cast<std::size_t>(srcWidth) * 4);
            m_zeros.resize(static_cast<std::size_t>(srcWidth) + 1);
        }
#endif
    }
    // Output columns [x0, x1) of the row; the whole row by default.
    void Row(const std::uint32_t* s, std::uint32_t* out, int x0 = 0, int x1 = -1) {
        if (x1 < 0) x1 = m_dstWidth;
        if (x0 >= x1) return;
#ifdef LUMIVEX_RESAMPLE_X86
        if (!m_conv.empty()) {
            if (x0 != m_x0 || x1 != m_x1) ReadRange(x0, x1);
            HorizontalRowAvx2(s, m_t, x0, x1, m_lo, m_hi, out, m_rule, m_conv.data(), m_zeros.data());
            return;
        }
#endif
        for (int i = x0; i < x1; ++i) Store(out[i], HorizontalReference(s, m_t, i), m_rule);
    }

private:
    // The source pixels columns [x0, x1) read: their padded windows and their own ranges.
    void ReadRange(int x0, int x1) {
        m_x0 = x0;
        m_x1 = x1;
        m_lo = m_t.start[x0];
        m_hi = m_lo;
        for (int i = x0; i < x1; ++i) {
            m_lo = std::min({m_lo, m_t.start[i], m_t.first[i]});
            m_hi = std::max({m_hi, m_t.start[i] + m_t.taps, m_t.last[i] + 1});
        }
    }

    const PaddedTable& m_t;
    int m_dstWidth;
    int m_x0 = -1, m_x1 = -1, m_lo = 0, m_hi = 0;
    EPixelRule m_rule;
    std::vector<double> m_conv;
    std::vector<int> m_zeros;
};

// The part of r inside a w x h buffer.
RECT ClipRect(const RECT& r, int w, int h) {
    return RECT{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h)};
}

// Horizontal pass over rows [r0, r1).
void HorizontalRows(const std::uint32_t* const* src, int srcWidth, std::uint32_t* const* dst,
                    const PaddedTable& t, int dstWidth, EPixelRule rule, int r0, int r1) {
    CRowFilter filter(t, srcWidth, dstWidth, rule);
    for (int y = r0; y < r1; ++y) filter.Row(src[y], dst[y]);
}

// Output row y of the vertical pass over columns [x0, x1); `src` needs to hold only the rows of y's
// window.
void VerticalRow(const std::uint32_t* const* src, const PaddedTable& t, int y, int x0, int x1,
                 std::uint32_t* out, EPixelRule rule) {
#ifdef LUMIVEX_RESAMPLE_X86
    if (CpuHasAvx2()) {
        VerticalRowAvx2(src, t, y, x0, x1, out, rule);
        return;
    }
#endif
    for (int x = x0; x < x1; ++x) Store(out[x], VerticalReference(src, t, y, x), rule);
}

// Both passes for the output rows [y0, y1) and columns [x0, x1), without a whole intermediate image:
// each output row needs the window of intermediate rows its weights cover, and those rows are filtered
// on demand, in the output's columns alone, into a ring of a window's size (small enough to stay in the
// cache). Every intermediate and output pixel comes from the same kernels with the same inputs as in
// the separate passes, so the bits are the same; only no intermediate image is written out to memory
// and read back.
void ScaleRowBand(const std::uint32_t* const* srcRows, int srcWidth, int srcHeight, const PaddedTable& h,
                  int dstWidth, const PaddedTable& v, std::uint32_t* const* dstRows, EPixelRule rule, int y0,
                  int y1, int x0, int x1) {
    const int ring = v.taps + 1;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(ring) * dstWidth);
    std::vector<int> rowInSlot(static_cast<std::size_t>(ring), -1);
    std::vector<const std::uint32_t*> window(static_cast<std::size_t>(srcHeight), nullptr);
    CRowFilter filter(h, srcWidth, dstWidth, rule);
    for (int y = y0; y < y1; ++y) {
        const int first = v.start[static_cast<std::size_t>(y)];
        for (int r = first; r < first + v.taps; ++r) {
            const int slot = r % ring;  // a window's rows are consecutive: never two in one slot
            std::uint32_t* row = rows.data() + static_cast<std::size_t>(slot) * dstWidth;
            if (rowInSlot[static_cast<std::size_t>(slot)] != r) {
                // The blend rule composites onto an intermediate that starts from zeros.
                if (rule == EPixelRule::kBlend) std::fill(row + x0, row + x1, 0u);
                filter.Row(srcRows[r], row, x0, x1);
                rowInSlot[static_cast<std::size_t>(slot)] = r;
            }
            window[static_cast<std::size_t>(r)] = row;
        }
        VerticalRow(window.data(), v, y, x0, x1, dstRows[y], rule);
    }
}

// Vertical pass over columns [x0, x1) for every output row.
void VerticalColumns(const std::uint32_t* const* src, std::uint32_t* const* dst, const PaddedTable& t,
                     int dstHeight, EPixelRule rule, int x0, int x1) {
#ifdef LUMIVEX_RESAMPLE_X86
    if (CpuHasAvx2()) {
        for (int y = 0; y < dstHeight; ++y) VerticalRowAvx2(src, t, y, x0, x1, dst[y], rule);
        return;
    }
#endif
    for (int y = 0; y < dstHeight; ++y)
        for (int x = x0; x < x1; ++x) Store(dst[y][x], VerticalReference(src, t, y, x), rule);
}

}  // namespace

// ---- C2PassScale
// --------------------------------------------------------------------------------------------

C2PassScale::C2PassScale(std::unique_ptr<CGenericFilter> filter, EPixelRule rule,
                         ScaleProgressCallback progress)
    : m_filter(std::move(filter)), m_rule(rule), m_progress(progress) {}

void C2PassScale::HorizontalPass(const std::uint32_t* const* srcRows, int srcWidth, int rows,
                                 std::uint32_t* const* dstRows, int dstWidth) {
    if (!srcRows || !dstRows || srcWidth <= 0 || rows <= 0 || dstWidth <= 0) return;
    const WeightTable table =
        BuildWeightTable(*m_filter, dstWidth, srcWidth, static_cast<double>(dstWidth) / srcWidth);
    const PaddedTable t(table, srcWidth);
    if (m_progress) {
        for (int y = 0; y < rows && !m_cancelled; ++y) {
            if (!m_progress(static_cast<BYTE>(static_cast<int>(static_cast<double>(y) / rows * 50)))) {
                m_cancelled = true;
                break;
            }
            HorizontalRows(srcRows, srcWidth, dstRows, t, dstWidth, m_rule, y, y + 1);
        }
        return;
    }
    ParallelForLines(0, rows, [&](int r0, int r1) {
        HorizontalRows(srcRows, srcWidth, dstRows, t, dstWidth, m_rule, r0, r1);
    });
}

void C2PassScale::VerticalPass(const std::uint32_t* const* srcRows, int width, int srcHeight,
                               std::uint32_t* const* dstRows, int dstHeight) {
    if (!srcRows || !dstRows || width <= 0 || srcHeight <= 0 || dstHeight <= 0) return;
    const WeightTable table =
        BuildWeightTable(*m_filter, dstHeight, srcHeight, static_cast<double>(dstHeight) / srcHeight);
    const PaddedTable t(table, srcHeight);
    if (m_progress) {
        for (int x = 0; x < width && !m_cancelled; ++x) {
            if (!m_progress(static_cast<BYTE>(static_cast<int>(static_cast<double>(x) / width * 50) + 50))) {
                m_cancelled = true;
                break;
            }
            VerticalColumns(srcRows, dstRows, t, dstHeight, m_rule, x, x + 1);
        }
        return;
    }
    ParallelForLines(
        0, width, [&](int x0, int x1) { VerticalColumns(srcRows, dstRows, t, dstHeight, m_rule, x0, x1); });
}

bool C2PassScale::Scale(const std::uint32_t* const* srcRows, int srcWidth, int srcHeight,
                        std::uint32_t* const* dstRows, int dstWidth, int dstHeight) {
    m_cancelled = false;
    if (!srcRows || !dstRows || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return false;
    // Without a progress report the passes run together, band by band of output rows. The bands
    // follow the destination's rows; a destination of few rows from a tall source keeps the separate
    // passes, whose first one splits the source's rows over the threads.
    const int threads = GetResampleThreadCount();
    if (!m_progress && WorkersForLines(dstHeight, threads) >= WorkersForLines(srcHeight, threads)) {
        ScaleWithin(srcRows, srcWidth, srcHeight, dstRows, dstWidth, dstHeight,
                    {RECT{0, 0, dstWidth, dstHeight}});
        return true;
    }
    // The intermediate: source rows x destination width. The blend rule starts from zeros so that
    // blending onto it stores the computed pixel.
    const std::size_t count = static_cast<std::size_t>(srcHeight) * dstWidth;
    std::unique_ptr<std::uint32_t[]> inter(m_rule == EPixelRule::kBlend ? new std::uint32_t[count]()
                                                                        : new std::uint32_t[count]);
    std::vector<std::uint32_t*> interRows(static_cast<std::size_t>(srcHeight));
    for (int y = 0; y < srcHeight; ++y)
        interRows[static_cast<std::size_t>(y)] = inter.get() + static_cast<std::size_t>(y) * dstWidth;
    HorizontalPass(srcRows, srcWidth, srcHeight, interRows.data(), dstWidth);
    if (!m_cancelled) VerticalPass(interRows.data(), dstWidth, srcHeight, dstRows, dstHeight);
    return !m_cancelled;
}

void C2PassScale::ScaleWithin(const std::uint32_t* const* srcRows, int srcWidth, int srcHeight,
                              std::uint32_t* const* dstRows, int dstWidth, int dstHeight,
                              const std::vector<RECT>& windows) {
    m_cancelled = false;
    if (!srcRows || !dstRows || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    // The passes together, band by band of output rows, over each window.
    const WeightTable ht =
        BuildWeightTable(*m_filter, dstWidth, srcWidth, static_cast<double>(dstWidth) / srcWidth);
    const PaddedTable h(ht, srcWidth);
    const WeightTable vt =
        BuildWeightTable(*m_filter, dstHeight, srcHeight, static_cast<double>(dstHeight) / srcHeight);
    const PaddedTable v(vt, srcHeight);
    for (const RECT& window : windows) {
        const RECT w = ClipRect(window, dstWidth, dstHeight);
        if (w.IsEmpty()) continue;
        ParallelForLines(w.top, w.bottom, [&](int y0, int y1) {
            ScaleRowBand(srcRows, srcWidth, srcHeight, h, dstWidth, v, dstRows, m_rule, y0, y1, w.left,
                         w.right);
        });
    }
}

// ---- C2PassScale8
// -------------------------------------------------------------------------------------------

C2PassScale8::C2PassScale8(double width, ScaleProgressCallback progress)
    : m_filter(width), m_progress(progress) {}

namespace {

inline BYTE FilterBytes(const BYTE* at, std::ptrdiff_t step, const double* w, int count) {
    double sum = 0.0;
    for (int k = 0; k < count; ++k) {
        const BYTE v = at[k * step];
        if (v != 0) sum += static_cast<double>(v) * w[k];
    }
    return static_cast<BYTE>(ToByte(sum));
}

}  // namespace

BYTE* const* C2PassScale8::Resample(const BYTE* const* srcRows, int srcWidth, int srcHeight,
                                    BYTE* const* dstRows, int dstWidth, int dstHeight) {
    if (!srcRows || !dstRows || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return nullptr;
    m_cancelled = false;
    std::vector<BYTE> inter(static_cast<std::size_t>(srcHeight) * dstWidth);
    const WeightTable ht =
        BuildWeightTable(m_filter, dstWidth, srcWidth, static_cast<double>(dstWidth) / srcWidth);
    auto hrows = [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            BYTE* out = inter.data() + static_cast<std::size_t>(y) * dstWidth;
            for (int i = 0; i < dstWidth; ++i) {
                const auto& p = ht.positions[static_cast<std::size_t>(i)];
                out[i] = FilterBytes(srcRows[y] + p.first, 1, p.weights.data(), p.last - p.first + 1);
            }
        }
    };
    if (m_progress) {
        for (int y = 0; y < srcHeight; ++y) {
            if (!m_progress(static_cast<BYTE>(static_cast<int>(static_cast<double>(y) / srcHeight * 50)))) {
                m_cancelled = true;
                return nullptr;
            }
            hrows(y, y + 1);
        }
    } else {
        ParallelForLines(0, srcHeight, hrows);
    }
    const WeightTable vt =
        BuildWeightTable(m_filter, dstHeight, srcHeight, static_cast<double>(dstHeight) / srcHeight);
    auto vcols = [&](int x0, int x1) {
        for (int y = 0; y < dstHeight; ++y) {
            const auto& p = vt.positions[static_cast<std::size_t>(y)];
            const BYTE* base = inter.data() + static_cast<std::size_t>(p.first) * dstWidth;
            for (int x = x0; x < x1; ++x)
                dstRows[y][x] = FilterBytes(base + x, dstWidth, p.weights.data(), p.last - p.first + 1);
        }
    };
    if (m_progress) {
        for (int x = 0; x < dstWidth; ++x) {
            if (!m_progress(
                    static_cast<BYTE>(static_cast<int>(static_cast<double>(x) / dstWidth * 50) + 50))) {
                m_cancelled = true;
                return nullptr;
            }
            vcols(x, x + 1);
        }
    } else {
        ParallelForLines(0, dstWidth, vcols);
    }
    return dstRows;
}

// ---- CDib front ends
// ------------------------------------------------------------------------------------------

namespace {

// Resamples sourceRect of src into destRect of dest; with `windows` (dest coordinates), only the
// filtered pixels inside them are made.
void Resample(CDib& src, CDib* dest, const RECT& destRect, const RECT& sourceRect, double width, BYTE mode,
              EPixelRule rule, const std::vector<RECT>* windows = nullptr) {
    if (!src.IsValid() || !dest || dest == &src) return;
    if (!dest->IsValid() &&
        !dest->Create(src.GetWidth(), src.GetHeight(), src.GetMemoryKind() != CDib::kDibSection, nullptr))
        return;
    RECT sr = sourceRect.IsEmpty() ? RECT{0, 0, src.GetWidth(), src.GetHeight()} : sourceRect;
    RECT dr = destRect.IsEmpty() ? RECT{0, 0, dest->GetWidth(), dest->GetHeight()} : destRect;
    // Rectangles from projects (crop rectangles) may reach outside: never read or write outside a buffer.
    sr = ClipRect(sr, src.GetWidth(), src.GetHeight());
    dr = ClipRect(dr, dest->GetWidth(), dest->GetHeight());
    if (sr.Width() <= 0 || sr.Height() <= 0 || dr.Width() <= 0 || dr.Height() <= 0) return;
    if (src.GetMemoryKind() == CDib::kDibSection && (std::fabs(width) < 1e-5 || mode == 0)) {
        // The blit path: a plain copy, only between two DIB sections.
        if (dest->GetMemoryKind() == CDib::kDibSection) {
            src.GetMemDC();
            dest->GetMemDC();
            src.StretchToDC(dest, &dr, &sr);
            src.ReleaseMemDC();
            dest->ReleaseMemDC();
        }
        return;
    }
    if (std::fabs(width - 0.5) < 1e-4) {
        width = 0.0;
    } else if (width < 0.0) {
        mode = 2;
        width = -width;
    }
    std::vector<const std::uint32_t*> srcRows(static_cast<std::size_t>(sr.Height()));
    for (int y = 0; y < sr.Height(); ++y)
        srcRows[static_cast<std::size_t>(y)] = src.GetRow(sr.top + y) + sr.left;
    std::vector<std::uint32_t*> dstRows(static_cast<std::size_t>(dr.Height()));
    for (int y = 0; y < dr.Height(); ++y)
        dstRows[static_cast<std::size_t>(y)] = dest->GetRow(dr.top + y) + dr.left;
    C2PassScale scaler(MakeResampleFilter(mode, width), rule);
    if (!windows) {
        scaler.Scale(srcRows.data(), sr.Width(), sr.Height(), dstRows.data(), dr.Width(), dr.Height());
        return;
    }
    std::vector<RECT> inRect;
    for (const RECT& w : *windows)
        inRect.push_back(RECT{w.left - dr.left, w.top - dr.top, w.right - dr.left, w.bottom - dr.top});
    scaler.ScaleWithin(srcRows.data(), sr.Width(), sr.Height(), dstRows.data(), dr.Width(), dr.Height(),
                       inRect);
}

}  // namespace

void CDib::StretchFiltered(CDib* dest, const RECT& destRect, const RECT& sourceRect, double width,
                           BYTE mode) {
    Resample(*this, dest, destRect, sourceRect, width, mode, EPixelRule::kFill);
}

void CDib::StretchFilteredWithin(CDib* dest, const RECT& destRect, const RECT& sourceRect, double width,
                                 BYTE mode, const std::vector<RECT>& windows) {
    Resample(*this, dest, destRect, sourceRect, width, mode, EPixelRule::kFill, &windows);
}

void CDib::StretchFilteredWhole(CDib* dest, const RECT& destRect, double width, BYTE mode) {
    Resample(*this, dest, destRect, RECT{}, width, mode, EPixelRule::kFill);
}

void CDib::ResampleBlend(CDib* dest, const RECT& destRect, const RECT& sourceRect, double width, BYTE mode) {
    Resample(*this, dest, destRect, sourceRect, width, mode, EPixelRule::kBlend);
}
