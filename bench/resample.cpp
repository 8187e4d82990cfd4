// The filtered resampler on one 2560 x 1600 RGBA picture, shrunk to 1280 x 800 and enlarged to
// 5120 x 3200 with the bilinear, bicubic and Lanczos 3 filters, on one thread and on all of them.
// bench/run-resample runs the same work through Pillow and libvips and prints the ratios ours/theirs.
// Every run resamples into a new destination, as the peers do.
//
//   bench_resample --write-picture=FILE   writes the picture as raw BGRA bytes for the peers
//   bench_resample --once=CASE            times one resample (CASE as bicubic/up/all) and prints seconds
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// One resample into a destination made for it, as Pillow and libvips each return a new picture:
// making and touching the destination is part of the time.
void ResampleFresh(BYTE mode, int width, int height) {
    CDib dst;
    dst.Create(width, height, true, nullptr);
    const_cast<CDib&>(Picture()).StretchFiltered(&dst, RECT{}, RECT{}, 0.5, mode);
    benchmark::DoNotOptimize(dst.GetPixels());
    benchmark::ClobberMemory();
}

void Run(benchmark::State& state, BYTE mode, int width, int height, int threads) {
    Picture();
    SetResampleThreadCount(threads);
    ResampleFresh(mode, width, height);   // warms the code and the filters' tables, as the peers' first run
    for (auto _ : state) {
        ResampleFresh(mode, width, height);
    }
    state.counters["threads"] = GetResampleThreadCount();
    SetResampleThreadCount(0);
}

struct Filter {
    const char* name;
    BYTE mode;
};
struct Size {
    const char* name;
    int w, h;
};
constexpr Filter kFilters[] = {{"bilinear", 3}, {"bicubic", 4}, {"lanczos3", 5}};
constexpr Size kSizes[] = {{"down", 1280, 800}, {"up", 5120, 3200}};

// --once=FILTER/SIZE/THREADS (threads "1" or "all"): one warm-up and one timed resample; prints
// the seconds of the timed one. bench/run-resample calls it between the peers' runs.
int Once(const std::string& which) {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    for (const Filter& f : kFilters)
        for (const Size& s : kSizes)
            for (const char* t : {"1", "all"}) {
                if (which != std::string(f.name) + "/" + s.name + "/" + t) continue;
                Picture();
                SetResampleThreadCount(std::strcmp(t, "1") == 0 ? 1 : static_cast<int>(hw));
                ResampleFresh(f.mode, s.w, s.h);
                const auto start = std::chrono::steady_clock::now();
                ResampleFresh(f.mode, s.w, s.h);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                std::printf("%.6f\n", took.count());
                return 0;
            }
    std::fprintf(stderr, "unknown case %s\n", which.c_str());
    return 1;
}

void Register() {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    for (const Filter& f : kFilters)
        for (const Size& s : kSizes)
            for (int threads : {1, static_cast<int>(hw)}) {
                const std::string name = std::string("resample/") + f.name + "/" + s.name +
                                         "/threads:" + (threads == 1 ? "1" : "all");
                const BYTE mode = f.mode;
                const int w = s.w, h = s.h;
                benchmark::RegisterBenchmark(name.c_str(),
                                             [=](benchmark::State& st) { Run(st, mode, w, h, threads); })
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
        if (std::strncmp(argv[i], "--once=", 7) == 0) return Once(argv[i] + 7);
    }
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
