// The filtered resampler on one 2560 x 1600 RGBA picture, shrunk to 1280 x 800 and enlarged to
// 5120 x 3200 with the bilinear, bicubic and Lanczos 3 filters, on one thread and on all of them.
// bench/run-resample runs the same work through Pillow and libvips and prints the ratios ours/theirs.
//
//   bench_resample --write-picture=FILE   writes the picture as raw BGRA bytes for the peers
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "imaging/dib.h"
#include "imaging/dib_resample.h"

namespace {

constexpr int kWidth = 2560;
constexpr int kHeight = 1600;

// A rendered-looking picture: a shaded, slightly noisy shape with an anti-aliased edge on a
// transparent background (what the program resamples most), plus sharp stripes inside.
const CDib& Picture() {
    static CDib* picture = [] {
        auto* img = new CDib;
        img->Create(kWidth, kHeight, true, nullptr);
        std::mt19937 rng(2024);
        const double cx = kWidth / 2.0, cy = kHeight / 2.0, rx = kWidth * 0.46, ry = kHeight * 0.44;
        for (int y = 0; y < kHeight; ++y) {
            std::uint32_t* row = img->GetRow(y);
            for (int x = 0; x < kWidth; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                const double d = std::sqrt(dx * dx + dy * dy);
                const double edge = std::clamp((1.0 - d) * 300.0, 0.0, 1.0);
                const std::uint32_t a = static_cast<std::uint32_t>(std::lround(edge * 255));
                std::uint32_t r = static_cast<std::uint32_t>(x * 255 / kWidth);
                std::uint32_t g = static_cast<std::uint32_t>(y * 255 / kHeight);
                std::uint32_t b = static_cast<std::uint32_t>(128 + 100 * std::sin(x * 0.01 + y * 0.02));
                if ((x / 40 + y / 40) % 7 == 0) r = g = b = 250;  // hard edges
                const std::uint32_t n = rng() % 9;
                r = std::min<std::uint32_t>(255, r + n);
                g = std::min<std::uint32_t>(255, g + n);
                row[x] = a == 0 ? 0 : (a << 24 | r << 16 | g << 8 | b);
            }
        }
        return img;
    }();
    return *picture;
}

void Run(benchmark::State& state, BYTE mode, int width, int height, int threads) {
    const CDib& src = Picture();
    CDib dst;
    dst.Create(width, height, true, nullptr);
    SetResampleThreadCount(threads);
    // The destination is reused, as the program reuses its buffers: touch it once before timing.
    const_cast<CDib&>(src).StretchFiltered(&dst, RECT{}, RECT{}, 0.5, mode);
    for (auto _ : state) {
        const_cast<CDib&>(src).StretchFiltered(&dst, RECT{}, RECT{}, 0.5, mode);
        benchmark::DoNotOptimize(dst.GetPixels());
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = GetResampleThreadCount();
    SetResampleThreadCount(0);
}

void Register() {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    struct Filter {
        const char* name;
        BYTE mode;
    };
    struct Size {
        const char* name;
        int w, h;
    };
    for (Filter f : {Filter{"bilinear", 3}, Filter{"bicubic", 4}, Filter{"lanczos3", 5}})
        for (Size s : {Size{"down", 1280, 800}, Size{"up", 5120, 3200}})
            for (int threads : {1, static_cast<int>(hw)}) {
                const std::string name = std::string("resample/") + f.name + "/" + s.name +
                                         "/threads:" + (threads == 1 ? "1" : "all");
                benchmark::RegisterBenchmark(
                    name.c_str(), [=](benchmark::State& st) { Run(st, f.mode, s.w, s.h, threads); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-picture=", 16) == 0) {
            const CDib& pic = Picture();
            std::FILE* f = std::fopen(argv[i] + 16, "wb");
            if (!f) return 1;
            const bool ok = std::fwrite(pic.GetPixels(), 1, pic.GetImageSize(), f) == pic.GetImageSize();
            return std::fclose(f) == 0 && ok ? 0 : 1;
        }
    }
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
