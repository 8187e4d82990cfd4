#include "imaging/dib_resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "imaging/dib.h"

namespace {

// Restores the automatic thread count after a test that forces one.
struct ThreadCountGuard {
    ~ThreadCountGuard() {
        SetResampleThreadCount(0);
        SetResampleVectorKernels(true);
    }
};

// The pixel rule written out plainly from its description, independent of the kernels.
std::uint32_t ReferencePixel(const std::vector<std::uint32_t>& line, const WeightTable::Contribution& c) {
    double dropped = 0;
    for (int k = c.first; k <= c.last; ++k)
        if ((line[k] >> 24) == 0) dropped += c.weights[k - c.first];
    const double factor = dropped < 1 ? 1 / (1 - dropped) : dropped;
    double s[4] = {0, 0, 0, 0};  // B G R A
    for (int k = c.first; k <= c.last; ++k) {
        const std::uint32_t p = line[k];
        if ((p >> 24) == 0) continue;
        const double w = c.weights[k - c.first];
        for (int ch = 0; ch < 3; ++ch) s[ch] += static_cast<double>((p >> (8 * ch)) & 0xFF) * w * factor;
        s[3] += static_cast<double>(p >> 24) * w;
    }
    std::uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
        long long v = static_cast<long long>(s[ch] + 0.5);
        v = std::clamp<long long>(v, 0, 255);
        out |= static_cast<std::uint32_t>(v) << (8 * ch);
    }
    return out;
}

// Whole two-pass resample by the description: rows, then columns, one pixel at a time.
std::vector<std::uint32_t> ReferenceResample(const std::vector<std::uint32_t>& src, int sw, int sh, int dw,
                                             int dh, const CGenericFilter& filter, bool blend,
                                             std::vector<std::uint32_t> dst) {
    const WeightTable ht = BuildWeightTable(filter, dw, sw, static_cast<double>(dw) / sw);
    std::vector<std::uint32_t> inter(static_cast<std::size_t>(sh) * dw, 0);
    for (int y = 0; y < sh; ++y) {
        std::vector<std::uint32_t> line(src.begin() + y * sw, src.begin() + (y + 1) * sw);
        for (int x = 0; x < dw; ++x) {
            const std::uint32_t p = ReferencePixel(line, ht.positions[x]);
            std::uint32_t& o = inter[static_cast<std::size_t>(y) * dw + x];
            if (!blend)
                o = p;
            else if (p >> 24)
                o = BlendPixelOver(o, p);
        }
    }
    const WeightTable vt = BuildWeightTable(filter, dh, sh, static_cast<double>(dh) / sh);
    for (int x = 0; x < dw; ++x) {
        std::vector<std::uint32_t> line(sh);
        for (int y = 0; y < sh; ++y) line[y] = inter[static_cast<std::size_t>(y) * dw + x];
        for (int y = 0; y < dh; ++y) {
            const std::uint32_t p = ReferencePixel(line, vt.positions[y]);
            std::uint32_t& o = dst[static_cast<std::size_t>(y) * dw + x];
            if (!blend)
                o = p;
            else if (p >> 24)
                o = BlendPixelOver(o, p);
        }
    }
    return dst;
}

// A picture with smooth parts, noise, hard edges, a fully transparent block and scattered
// transparent pixels, so that every path of the kernels is taken.
void MakeTestPicture(CDib& img, int w, int h, unsigned seed) {
    ASSERT_TRUE(img.Create(w, h, true, nullptr));
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t a = 255;
            if (x > w / 2 && y > h / 3 && y < h / 2)
                a = 0;
            else if ((rng() & 31) == 0)
                a = 0;
            else if (y > 2 * h / 3)
                a = rng() & 255;
            const std::uint32_t r = (x * 255) / std::max(1, w - 1), g = (y * 255) / std::max(1, h - 1),
                                b = rng() & 255;
            img.SetPixelCopy(x, y, a << 24 | r << 16 | g << 8 | b);
        }
}

std::vector<std::uint32_t> Pixels(const CDib& img) {
    return std::vector<std::uint32_t>(img.GetPixels(), img.GetPixels() + img.GetWidth() * img.GetHeight());
}

}  // namespace

TEST(ResampleWeights, TablesPlacePositionsOnTheSourceEnds) {
    const CBilinearFilter bilinear;
    // Two outputs from a 100-pixel row centre on columns 0 and 99.
    WeightTable t = BuildWeightTable(bilinear, 2, 100, 0.02);
    ASSERT_EQ(t.positions.size(), 2u);
    EXPECT_EQ(t.positions[0].first, 0);
    EXPECT_EQ(t.positions[1].last, 99);
    auto peak = [](const WeightTable::Contribution& c) {
        return c.first +
               static_cast<int>(std::max_element(c.weights.begin(), c.weights.end()) - c.weights.begin());
    };
    EXPECT_EQ(peak(t.positions[0]), 0);
    EXPECT_EQ(peak(t.positions[1]), 99);
    // One output samples the middle: symmetric around (m - 1) / 2.
    t = BuildWeightTable(CBoxFilter(), 1, 5, 1.0);
    ASSERT_EQ(t.positions.size(), 1u);
    EXPECT_EQ(t.positions[0].first, 1);
    EXPECT_EQ(t.positions[0].last, 3);
    EXPECT_EQ(t.positions[0].weights, (std::vector<double>{0.0, 1.0, 0.0}));
    // Upscaling 3 -> 5 with the bilinear default width 0.7: output 1 sits at 0.5 between two sources.
    t = BuildWeightTable(bilinear, 5, 3, 5.0 / 3);
    EXPECT_EQ(t.windowSize, 3);
    EXPECT_EQ(t.positions[1].first, 0);
    EXPECT_EQ(t.positions[1].last, 2);
    EXPECT_EQ(t.positions[1].weights, (std::vector<double>{0.5, 0.5, 0.0}));
    // A range wider than the window loses one index on the side away from the middle.
    t = BuildWeightTable(CBicubicFilter(), 4, 10, 0.4);  // reach 5, window 11; c = 3 spans -2..8
    for (const auto& p : t.positions) {
        EXPECT_LE(p.last - p.first + 1, t.windowSize);
        double sum = 0;
        for (double w : p.weights) sum += w;
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(ResampleFilters, ValuesAndModeChoice) {
    EXPECT_DOUBLE_EQ(CBoxFilter().Filter(0.5), 1.0);
    EXPECT_DOUBLE_EQ(CBoxFilter().Filter(0.51), 0.0);
    EXPECT_DOUBLE_EQ(CBilinearFilter().Filter(0.2), 0.5);
    EXPECT_DOUBLE_EQ(CBilinearFilter(0.0).Filter(0.2), 0.5);  // no width: the default 0.7
    EXPECT_NEAR(CBicubicFilter().Filter(0.0), 8.0 / 9, 1e-15);
    EXPECT_NEAR(CBicubicFilter().Filter(1.5), -(7.0 / 18) * 3.375 + 2 * 2.25 - (10.0 / 3) * 1.5 + 16.0 / 9,
                1e-15);
    EXPECT_DOUBLE_EQ(CBicubicFilter().Filter(2.5), 0.0);
    EXPECT_DOUBLE_EQ(CLanczos3Filter().Filter(0.0), 1.0);
    EXPECT_NEAR(CLanczos3Filter().Filter(1.0), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(CLanczos3Filter().Filter(3.0), 0.0);
    EXPECT_NEAR(CGaussianFilter(2).Filter(1), std::exp(-0.5 - 1) / std::sqrt(2 * M_PI), 1e-15);
    EXPECT_DOUBLE_EQ(CGaussianFilter(2).Filter(2.1), 0.0);

    struct Mode {
        BYTE mode;
        const char* type;
    };
    for (Mode m : {Mode{0, "bilinear"},
                   {1, "box"},
                   {2, "gauss"},
                   {3, "bilinear"},
                   {4, "bicubic"},
                   {5, "lanczos"},
                   {9, "bilinear"}}) {
        auto f = MakeResampleFilter(m.mode, 0.0);
        const std::string name = typeid(*f).name();
        const bool match = (std::string(m.type) == "bilinear" && dynamic_cast<CBilinearFilter*>(f.get())) ||
                           (std::string(m.type) == "box" && dynamic_cast<CBoxFilter*>(f.get())) ||
                           (std::string(m.type) == "gauss" && dynamic_cast<CGaussianFilter*>(f.get())) ||
                           (std::string(m.type) == "bicubic" && dynamic_cast<CBicubicFilter*>(f.get())) ||
                           (std::string(m.type) == "lanczos" && dynamic_cast<CLanczos3Filter*>(f.get()));
        EXPECT_TRUE(match) << int(m.mode) << " gave " << name;
    }
}

TEST(ResamplePixels, TransparencyIsRenormalised) {
    CDib src, dst;
    ASSERT_TRUE(src.Create(2, 1, true, nullptr));
    src.SetPixelCopy(0, 0, 0xFFFF0000);
    src.SetPixelCopy(1, 0, 0x00000000);
    ASSERT_TRUE(dst.Create(1, 1, true, nullptr));
    src.StretchFilteredWhole(&dst, RECT{}, 0.5, 3);
    EXPECT_EQ(dst.GetPixel(0, 0), 0x80FF0000u);  // full red at half alpha, not a dark red

    // All transparent: the fill rule stores 0, the blend rule leaves the destination.
    CDib clear;
    ASSERT_TRUE(clear.Create(8, 1, true, nullptr));
    clear.Fill(0x00FFFFFF);
    ASSERT_TRUE(dst.Create(3, 1, true, nullptr));
    dst.Fill(0xFF123456);
    clear.StretchFiltered(&dst, RECT{}, RECT{}, 0.5, 4);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.GetPixel(x, 0), 0u);
    dst.Fill(0xFF123456);
    clear.ResampleBlend(&dst, RECT{}, RECT{}, 0.5, 4);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.GetPixel(x, 0), 0xFF123456u);

    // Blending composites the result over the destination.
    CDib half;
    ASSERT_TRUE(half.Create(4, 4, true, nullptr));
    half.Fill(0x80FFFFFF);
    ASSERT_TRUE(dst.Create(2, 2, true, nullptr));
    dst.Fill(0xFF000000);
    half.ResampleBlend(&dst, RECT{}, RECT{}, 0.5, 3);
    EXPECT_EQ(dst.GetPixel(1, 1), 0xFF808080u);
}

TEST(ResamplePixels, SameSizeBoxReproducesGaussianBlurs) {
    CDib src;
    MakeTestPicture(src, 40, 30, 7);
    src.SetAlpha(255);
    CDib box, gauss;
    src.StretchFiltered(&box, RECT{}, RECT{}, 0.5, 1);
    EXPECT_EQ(Pixels(box), Pixels(src));
    src.StretchFiltered(&gauss, RECT{}, RECT{}, 1.0, 2);
    EXPECT_NE(Pixels(gauss), Pixels(src));
    // A negative width picks the Gaussian whatever the mode.
    CDib negative;
    src.StretchFiltered(&negative, RECT{}, RECT{}, -1.0, 4);
    EXPECT_EQ(Pixels(negative), Pixels(gauss));
    // Mode 0 from a heap image, mode 3 and mode 7 are all the bilinear filter.
    CDib m0, m3, m7;
    ASSERT_TRUE(m0.Create(17, 13, true, nullptr));
    ASSERT_TRUE(m3.Create(17, 13, true, nullptr));
    ASSERT_TRUE(m7.Create(17, 13, true, nullptr));
    src.StretchFiltered(&m0, RECT{}, RECT{}, 0.5, 0);
    src.StretchFiltered(&m3, RECT{}, RECT{}, 0.7, 3);
    src.StretchFiltered(&m7, RECT{}, RECT{}, 0.5, 7);
    EXPECT_EQ(Pixels(m0), Pixels(m3));
    EXPECT_EQ(Pixels(m7), Pixels(m3));
}

TEST(ResamplePixels, DibSectionModeZeroIsAPlainCopy) {
    CDib src, dst;
    ASSERT_TRUE(src.Create(2, 2, false, nullptr));
    src.Fill(0x80FF0000);
    src.SetPixelCopy(1, 1, 0x00000000);
    ASSERT_TRUE(dst.Create(4, 4, false, nullptr));
    dst.Fill(0xFF0000FF);
    src.ResampleBlend(&dst, RECT{}, RECT{}, 0.7, 0);  // copies, does not blend
    EXPECT_EQ(dst.GetPixel(0, 0), 0x80FF0000u);
    EXPECT_EQ(dst.GetPixel(3, 3), 0x00000000u);
    EXPECT_EQ(dst.GetPixel(1, 2), 0x80FF0000u);
    // A heap destination has no surface and receives nothing.
    CDib heap;
    ASSERT_TRUE(heap.Create(4, 4, true, nullptr));
    src.StretchFiltered(&heap, RECT{}, RECT{}, 0.0, 3);
    EXPECT_EQ(heap.GetPixel(0, 0), 0u);
    // A destination that is not valid yet is created at the source's size.
    CDib fresh;
    src.StretchFiltered(&fresh, RECT{}, RECT{}, 0.5, 1);
    EXPECT_EQ(fresh.GetWidth(), 2);
    EXPECT_EQ(fresh.GetHeight(), 2);
}

// The kernels (vector and scalar, opaque and transparent paths) against the plain description, for
// every filter, shrinking, enlarging and odd ratios, storing and blending.
TEST(ResamplePixels, MatchesThePlainArithmeticExactly) {
    ThreadCountGuard guard;
    CDib src;
    MakeTestPicture(src, 53, 41, 11);
    const std::vector<std::uint32_t> s = Pixels(src);
    struct Size {
        int w, h;
    };
    for (bool vector : {true, false})
        for (BYTE mode : {1, 2, 3, 4, 5})
            for (Size d : {Size{20, 15}, Size{131, 97}, Size{53, 41}, Size{1, 7}, Size{70, 2}})
                for (bool blend : {false, true}) {
                    SetResampleVectorKernels(vector);
                    CDib dst;
                    ASSERT_TRUE(dst.Create(d.w, d.h, true, nullptr));
                    dst.Fill(0x80336699);
                    const std::vector<std::uint32_t> before = Pixels(dst);
                    const auto filter = MakeResampleFilter(mode, 0.0);
                    const auto expected = ReferenceResample(s, 53, 41, d.w, d.h, *filter, blend, before);
                    SetResampleThreadCount(3);
                    if (blend)
                        src.ResampleBlend(&dst, RECT{}, RECT{}, 0.5, mode);
                    else
                        src.StretchFiltered(&dst, RECT{}, RECT{}, 0.5, mode);
                    const auto got = Pixels(dst);
                    int mismatches = 0;
                    for (std::size_t i = 0; i < got.size(); ++i) mismatches += got[i] != expected[i];
                    EXPECT_EQ(mismatches, 0) << "mode " << int(mode) << " " << d.w << "x" << d.h << " blend "
                                             << blend << " vector " << vector;
                }
}

TEST(ResampleThreads, ResultDoesNotDependOnTheThreadCount) {
    ThreadCountGuard guard;
    CDib src;
    MakeTestPicture(src, 301, 203, 5);
    struct Job {
        BYTE mode;
        int w, h;
        double width;
    };
    for (Job j :
         {Job{3, 150, 100, 0.7}, Job{4, 640, 410, 0.5}, Job{5, 97, 333, 0.5}, Job{2, 301, 203, 1.3}}) {
        std::vector<std::uint32_t> first;
        for (int threads : {1, 2, 3, 8, 13}) {
            SetResampleThreadCount(threads);
            CDib dst;
            ASSERT_TRUE(dst.Create(j.w, j.h, true, nullptr));
            dst.Fill(0x40A0B0C0);
            src.ResampleBlend(&dst, RECT{}, RECT{}, j.width, j.mode);
            CDib dst2;
            ASSERT_TRUE(dst2.Create(j.w, j.h, true, nullptr));
            src.StretchFiltered(&dst2, RECT{}, RECT{}, j.width, j.mode);
            auto px = Pixels(dst);
            auto px2 = Pixels(dst2);
            px.insert(px.end(), px2.begin(), px2.end());
            if (first.empty())
                first = px;
            else
                EXPECT_TRUE(px == first) << "mode " << int(j.mode) << " threads " << threads;
        }
    }
}

TEST(ResampleThreads, BandsFollowTheSplitRule) {
    ThreadCountGuard guard;
    EXPECT_EQ(WorkersForLines(63, 8), 1);
    EXPECT_EQ(WorkersForLines(64, 8), 8);
    EXPECT_EQ(WorkersForLines(64, 1), 1);
    EXPECT_EQ(WorkersForLines(100, 200), 100);
    EXPECT_EQ(WorkersForLines(0, 8), 0);

    auto run = [](int first, int end) {
        std::mutex lock;
        std::vector<std::pair<int, int>> bands;
        std::set<std::thread::id> ids;
        ParallelForLines(first, end, [&](int a, int b) {
            std::lock_guard<std::mutex> hold(lock);
            bands.emplace_back(a, b);
            ids.insert(std::this_thread::get_id());
        });
        std::sort(bands.begin(), bands.end());
        return std::make_pair(bands, ids);
    };
    SetResampleThreadCount(8);
    auto [b63, ids63] = run(0, 63);
    ASSERT_EQ(b63.size(), 1u);
    EXPECT_EQ(b63[0], std::make_pair(0, 63));
    EXPECT_EQ(*ids63.begin(), std::this_thread::get_id());

    auto [b64, ids64] = run(10, 74);
    ASSERT_EQ(b64.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b64[i], std::make_pair(10 + 8 * i, 18 + 8 * i));
    EXPECT_EQ(ids64.count(std::this_thread::get_id()), 0u);

    auto [b70, ids70] = run(0, 70);
    const int sizes[] = {9, 9, 9, 9, 9, 9, 8, 8};
    int at = 0;
    ASSERT_EQ(b70.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b70[i], std::make_pair(at, at + sizes[i]));
        at += sizes[i];
    }
    SetResampleThreadCount(1);
    EXPECT_EQ(run(0, 500).first.size(), 1u);
    EXPECT_TRUE(run(5, 5).first.empty());
}

TEST(ResampleRects, RectanglesAreClippedToTheirImages) {
    CDib src, dst;
    MakeTestPicture(src, 30, 20, 3);
    ASSERT_TRUE(dst.Create(16, 16, true, nullptr));
    dst.Fill(0xFF010203);
    // Crop rectangles from a project may reach far outside; nothing outside a buffer is touched.
    src.StretchFiltered(&dst, RECT{-50, 8, 1000, INT_MAX}, RECT{-7, -7, 5000, 5000}, 0.5, 4);
    EXPECT_EQ(dst.GetPixel(5, 7), 0xFF010203u);
    EXPECT_NE(dst.GetPixel(5, 8), 0xFF010203u);
    src.ResampleBlend(&dst, RECT{20, 20, 40, 40}, RECT{}, 0.5, 3);    // misses the destination
    src.StretchFiltered(&dst, RECT{}, RECT{40, 40, 60, 60}, 0.5, 3);  // misses the source
    EXPECT_EQ(dst.GetPixel(0, 0), 0xFF010203u);

    // A sub-rectangle is resampled in place from its own rows.
    CDib part;
    src.SetAlpha(255);
    ASSERT_TRUE(part.Create(10, 10, true, nullptr));
    src.StretchFiltered(&part, RECT{}, RECT{10, 5, 20, 15}, 0.5, 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(part.GetPixel(x, y), src.GetPixel(10 + x, 5 + y));
}

// Filtering within windows of the destination: each pixel inside a window (and inside the destination
// rectangle) gets the bits of the whole resample, every other pixel keeps what it held. Same-size blurs
// (as a frame's edges are blurred) and a shrink, windows of one line, one column, a block across the
// rectangle's edge and one outside it, with the vector kernels and without, on one thread and several.
TEST(ResampleRects, WindowsGetTheWholeResamplesBitsAndNothingElse) {
    ThreadCountGuard guard;
    CDib src;
    MakeTestPicture(src, 97, 83, 17);
    constexpr std::uint32_t kGuard = 0x12345678u;
    struct Job {
        BYTE mode;
        double width;
        RECT destRect, sourceRect;
    };
    const Job jobs[] = {
        {3, 4.0, RECT{6, 5, 90, 80}, RECT{6, 5, 90, 80}},
        {2, 1.5, RECT{}, RECT{}},
        {4, 0.5, RECT{10, 10, 50, 40}, RECT{}},
    };
    const std::vector<std::vector<RECT>> windowSets{
        {RECT{20, 30, 36, 31}},
        {RECT{6, 40, 7, 56}},
        {RECT{0, 0, 12, 200}},
        {RECT{200, 200, 220, 210}},
        {RECT{40, 20, 60, 22}, RECT{70, 60, 71, 78}, RECT{8, 70, 30, 90}},
    };
    for (bool vector : {true, false})
        for (int threads : {1, 3})
            for (const Job& job : jobs) {
                SetResampleVectorKernels(vector);
                SetResampleThreadCount(threads);
                CDib whole;
                ASSERT_TRUE(whole.Create(src.GetWidth(), src.GetHeight(), true, nullptr));
                whole.Fill(kGuard);
                src.StretchFiltered(&whole, job.destRect, job.sourceRect, job.width, job.mode);
                const RECT dr =
                    job.destRect.IsEmpty() ? RECT{0, 0, whole.GetWidth(), whole.GetHeight()} : job.destRect;
                for (const std::vector<RECT>& windows : windowSets) {
                    CDib part;
                    ASSERT_TRUE(part.Create(src.GetWidth(), src.GetHeight(), true, nullptr));
                    part.Fill(kGuard);
                    src.StretchFilteredWithin(&part, job.destRect, job.sourceRect, job.width, job.mode,
                                              windows);
                    int wrong = 0, made = 0;
                    for (int y = 0; y < part.GetHeight(); ++y)
                        for (int x = 0; x < part.GetWidth(); ++x) {
                            const bool inside =
                                x >= dr.left && x < dr.right && y >= dr.top && y < dr.bottom &&
                                std::any_of(windows.begin(), windows.end(), [&](const RECT& w) {
                                    return x >= w.left && x < w.right && y >= w.top && y < w.bottom;
                                });
                            made += inside;
                            wrong += part.GetPixel(x, y) != (inside ? whole.GetPixel(x, y) : kGuard);
                        }
                    EXPECT_EQ(wrong, 0) << "mode " << int(job.mode) << " windows " << windows.size()
                                        << " first " << windows[0].left << "," << windows[0].top << " vector "
                                        << vector << " threads " << threads;
                    if (windows[0].left == 20) EXPECT_EQ(made, 16);
                }
            }
}

TEST(ResampleScaler, ProgressCanCancel) {
    static int calls;
    calls = 0;
    C2PassScale scaler(std::make_unique<CBilinearFilter>(), EPixelRule::kFill, [](BYTE percent) -> int {
        EXPECT_LT(percent, 100);
        return ++calls < 5 ? 1 : 0;
    });
    std::vector<std::uint32_t> a(100 * 100, 0xFFFFFFFF), b(50 * 50, 0);
    std::vector<const std::uint32_t*> ar;
    std::vector<std::uint32_t*> br;
    for (int y = 0; y < 100; ++y) ar.push_back(a.data() + y * 100);
    for (int y = 0; y < 50; ++y) br.push_back(b.data() + y * 50);
    EXPECT_FALSE(scaler.Scale(ar.data(), 100, 100, br.data(), 50, 50));
    EXPECT_TRUE(scaler.IsCancelled());
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(b[0], 0u);  // the second pass never ran
}

// Without a progress report the two passes run together, band by band of output rows, through a
// small window of intermediate rows; with one they run apart over a whole intermediate image. Both
// must give the same bits, for shrinking, enlarging (where neighbouring windows may step back),
// tall-to-short and short-to-tall, with either rule and any split over threads.
TEST(ResampleScaler, PassesTogetherOrApartGiveTheSameBits) {
    ThreadCountGuard guard;
    CDib src;
    MakeTestPicture(src, 211, 157, 21);
    std::vector<const std::uint32_t*> srcRows;
    for (int y = 0; y < src.GetHeight(); ++y) srcRows.push_back(src.GetRow(y));
    struct Size {
        int w, h;
    };
    for (BYTE mode : {1, 3, 4, 5})
        for (Size d : {Size{100, 70}, Size{450, 333}, Size{211, 9}, Size{30, 400}, Size{211, 157}})
            for (EPixelRule rule : {EPixelRule::kFill, EPixelRule::kBlend})
                for (int threads : {1, 4}) {
                    SetResampleThreadCount(threads);
                    std::vector<std::uint32_t> together(static_cast<std::size_t>(d.w) * d.h, 0x80336699u);
                    std::vector<std::uint32_t> apart = together;
                    std::vector<std::uint32_t*> togetherRows, apartRows;
                    for (int y = 0; y < d.h; ++y) {
                        togetherRows.push_back(together.data() + static_cast<std::size_t>(y) * d.w);
                        apartRows.push_back(apart.data() + static_cast<std::size_t>(y) * d.w);
                    }
                    C2PassScale plain(MakeResampleFilter(mode, 0.0), rule);
                    ASSERT_TRUE(plain.Scale(srcRows.data(), src.GetWidth(), src.GetHeight(),
                                            togetherRows.data(), d.w, d.h));
                    C2PassScale reported(MakeResampleFilter(mode, 0.0), rule, [](BYTE) -> int { return 1; });
                    ASSERT_TRUE(reported.Scale(srcRows.data(), src.GetWidth(), src.GetHeight(),
                                               apartRows.data(), d.w, d.h));
                    EXPECT_TRUE(together == apart)
                        << "mode " << int(mode) << " " << d.w << "x" << d.h << " blend "
                        << (rule == EPixelRule::kBlend) << " threads " << threads;
                }
}

// Random sizes and rectangles, many far outside their images (as crop rectangles from projects can
// be): every call stays inside both buffers. The guard pixels around the destination must survive.
TEST(ResampleRects, MutatedRectanglesNeverTouchOutside) {
    std::mt19937 rng(9);
    auto coord = [&] { return static_cast<int>(rng() % 200) - 70; };
    for (int round = 0; round < 400; ++round) {
        const int sw = 1 + rng() % 40, sh = 1 + rng() % 40, dw = 1 + rng() % 40, dh = 1 + rng() % 40;
        CDib src;
        ASSERT_TRUE(src.Create(sw, sh, true, nullptr));
        for (int i = 0; i < sw * sh; ++i) src.GetPixels()[i] = static_cast<std::uint32_t>(rng());
        // The destination is the middle of a larger caller-memory block with guard rows around it.
        std::vector<std::uint32_t> block(static_cast<std::size_t>(dw) * (dh + 2), 0xA5A5A5A5u);
        CDib dst;
        ASSERT_TRUE(dst.Create(dw, dh, true, block.data() + dw));
        const RECT sr{coord(), coord(), coord(), coord()}, dr{coord(), coord(), coord(), coord()};
        const BYTE mode = static_cast<BYTE>(rng() % 7);
        const double width = (static_cast<int>(rng() % 64) - 16) / 8.0;
        src.StretchFiltered(&dst, dr, sr, width, mode);
        src.ResampleBlend(&dst, dr, sr, width, mode);
        src.StretchFilteredWithin(&dst, dr, sr, width, mode, {RECT{coord(), coord(), coord(), coord()}, dr});
        for (int x = 0; x < dw; ++x) {
            ASSERT_EQ(block[x], 0xA5A5A5A5u);
            ASSERT_EQ(block[static_cast<std::size_t>(dw) * (dh + 1) + x], 0xA5A5A5A5u);
        }
    }
}

// Splits of changing sizes in quick succession, from two callers at once (the second one gets
// threads of its own): every line runs exactly once and every call returns after all its lines.
TEST(ResampleThreads, RepeatedAndConcurrentSplitsRunEveryLineOnce) {
    ThreadCountGuard guard;
    SetResampleThreadCount(7);
    auto caller = [](int seed, bool& ok) {
        std::mt19937 rng(seed);
        for (int round = 0; round < 300 && ok; ++round) {
            const int n = 64 + static_cast<int>(rng() % 300);
            std::vector<std::atomic<int>> hits(static_cast<std::size_t>(n));
            ParallelForLines(0, n, [&](int a, int b) {
                for (int i = a; i < b; ++i) hits[static_cast<std::size_t>(i)].fetch_add(1);
            });
            for (auto& h : hits) ok = ok && h.load() == 1;
        }
    };
    bool ok1 = true, ok2 = true;
    std::thread other(caller, 2, std::ref(ok2));
    caller(1, ok1);
    other.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}
