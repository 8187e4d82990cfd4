// The archive codecs against their peers on one 10 MB corpus: the block-sort codec against libbz2
// at level 9 (bzip2 -9, the closest relative), the LZ codec and the zlib path (level 5, as the archive
// writes it) against each other. bench/run-archive-codecs prints the ratios ours/theirs.
//
// libbz2 is loaded at run time, so the benchmark needs no link flag of its own; without it only the
// archive's own codecs run.
#include "foundation/block_sort_codec.h"
#include "foundation/lz_codec.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <dlfcn.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A corpus shaped like what archives hold: INI text (projects, the catalogue), SVG markup (icons),
// mesh numbers, and image-like bytes (smooth gradients with noise).
const Bytes& Corpus() {
    static const Bytes corpus = [] {
        constexpr size_t kSize = 10 * 1000 * 1000;
        std::mt19937 rng(7);
        std::string s;
        s.reserve(kSize);
        static const char* kKeys[] = {"Text", "Font", "Size", "Depth", "Color", "Texture", "Angle", "Shadow",
                                      "Reflection", "Light1", "Light2", "Camera", "Bevel", "Gradient"};
        static const char* kWords[] = {"Lumivex", "Arial", "Liberation Sans", "<COLOR_FF8000>", "<CUSTOM>",
                                       "box.ase", "card", "booklet", "shine", "0", "1"};
        while (s.size() < kSize * 4 / 10) {
            s += "[Object_" + std::to_string(rng() % 40) + "]\r\n";
            for (int i = 0; i < 8; ++i) {
                s += std::string(kKeys[rng() % std::size(kKeys)]) + "=" + kWords[rng() % std::size(kWords)] + "," +
                     std::to_string(rng() % 1000) + "\r\n";
            }
        }
        while (s.size() < kSize * 6 / 10) {
            s += "<path d=\"M" + std::to_string(rng() % 512) + "," + std::to_string(rng() % 512);
            for (int i = 0; i < 6; ++i) {
                s += " L" + std::to_string(rng() % 512) + "." + std::to_string(rng() % 10) + "," +
                     std::to_string(rng() % 512);
            }
            s += " Z\" fill=\"#" + std::to_string(100000 + rng() % 800000) + "\" stroke-width=\"1.5\"/>\n";
        }
        while (s.size() < kSize * 8 / 10) {
            const float v[3] = {std::sin(s.size() * 0.001f), std::cos(s.size() * 0.0013f), (rng() % 100) * 0.01f};
            s.append(reinterpret_cast<const char*>(v), sizeof v);
        }
        for (size_t i = 0; s.size() < kSize; ++i) {
            const int base = static_cast<int>(128 + 100 * std::sin(i * 0.0005));
            s.push_back(static_cast<char>(base + static_cast<int>(rng() % 9) - 4));
        }
        s.resize(kSize);
        return Bytes(s.begin(), s.end());
    }();
    return corpus;
}

struct CBzip2 {
    decltype(&BZ2_bzBuffToBuffCompress) compress = nullptr;
    decltype(&BZ2_bzBuffToBuffDecompress) decompress = nullptr;
    CBzip2() {
        void* lib = dlopen("libbz2.so.1.0", RTLD_NOW);
        if (!lib) {
            lib = dlopen("libbz2.so.1", RTLD_NOW);
        }
        if (lib) {
            compress = reinterpret_cast<decltype(compress)>(dlsym(lib, "BZ2_bzBuffToBuffCompress"));
            decompress = reinterpret_cast<decltype(decompress)>(dlsym(lib, "BZ2_bzBuffToBuffDecompress"));
        }
    }
    bool Ok() const { return compress && decompress; }
};

const CBzip2& Bzip2() {
    static const CBzip2 bz;
    return bz;
}

// The peers decode into a buffer made inside the timed loop, as ours makes its output there: a buffer
// touched before the timing starts would hand them the cost of first touching its pages (large on
// virtual machines). new[] leaves it untouched, so they pay no zero-filling either; the result is then
// compared with the corpus, as ours is.
std::unique_ptr<char[]> FreshOutput() {
    return std::unique_ptr<char[]>(new char[Corpus().size()]);
}

void Report(benchmark::State& state, size_t packed) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Corpus().size()));
    state.counters["packed_bytes"] = static_cast<double>(packed);
    state.counters["packed_ratio"] = static_cast<double>(packed) / static_cast<double>(Corpus().size());
}

Bytes BlockSortPacked() {
    Bytes out;
    BlockSortCompress(Corpus().data(), Corpus().size(), out);
    return out;
}

Bytes LzPacked() {
    Bytes out;
    LzCompress(Corpus().data(), Corpus().size(), out);
    return out;
}

Bytes ZlibPacked() {
    uLongf size = compressBound(Corpus().size());
    Bytes out(size);
    compress2(out.data(), &size, Corpus().data(), Corpus().size(), 5);
    out.resize(size);
    return out;
}

Bytes Bzip2Packed() {
    unsigned size = static_cast<unsigned>(Corpus().size() * 1.02 + 600);
    Bytes out(size);
    Bzip2().compress(reinterpret_cast<char*>(out.data()), &size,
                     const_cast<char*>(reinterpret_cast<const char*>(Corpus().data())),
                     static_cast<unsigned>(Corpus().size()), 9, 0, 30);
    out.resize(size);
    return out;
}

void BM_BlockSortCompress(benchmark::State& state) {
    size_t packed = 0;
    for (auto _ : state) {
        packed = BlockSortPacked().size();
    }
    Report(state, packed);
}

void BM_BlockSortDecompress(benchmark::State& state) {
    const Bytes packed = BlockSortPacked();
    Bytes out;
    for (auto _ : state) {
        if (!BlockSortDecompress(packed.data(), packed.size(), out, Corpus().size()) || out != Corpus()) {
            state.SkipWithError("block-sort round trip failed");
        }
    }
    Report(state, packed.size());
}

void BM_Bzip2Compress(benchmark::State& state) {
    if (!Bzip2().Ok()) {
        state.SkipWithError("libbz2 not found");
        return;
    }
    size_t packed = 0;
    for (auto _ : state) {
        packed = Bzip2Packed().size();
    }
    Report(state, packed);
}

void BM_Bzip2Decompress(benchmark::State& state) {
    if (!Bzip2().Ok()) {
        state.SkipWithError("libbz2 not found");
        return;
    }
    Bytes packed = Bzip2Packed();
    for (auto _ : state) {
        std::unique_ptr<char[]> out = FreshOutput();
        unsigned size = static_cast<unsigned>(Corpus().size());
        if (Bzip2().decompress(out.get(), &size, reinterpret_cast<char*>(packed.data()),
                               static_cast<unsigned>(packed.size()), 0, 0) != BZ_OK ||
            std::memcmp(out.get(), Corpus().data(), Corpus().size()) != 0) {
            state.SkipWithError("bzip2 round trip failed");
        }
    }
    Report(state, packed.size());
}

void BM_LzCompress(benchmark::State& state) {
    size_t packed = 0;
    for (auto _ : state) {
        packed = LzPacked().size();
    }
    Report(state, packed);
}

void BM_LzDecompress(benchmark::State& state) {
    const Bytes packed = LzPacked();
    Bytes out;
    for (auto _ : state) {
        if (!LzDecompress(packed.data(), packed.size(), out, Corpus().size()) || out != Corpus()) {
            state.SkipWithError("LZ round trip failed");
        }
    }
    Report(state, packed.size());
}

void BM_ZlibCompress(benchmark::State& state) {
    size_t packed = 0;
    for (auto _ : state) {
        packed = ZlibPacked().size();
    }
    Report(state, packed);
}

void BM_ZlibDecompress(benchmark::State& state) {
    const Bytes packed = ZlibPacked();
    for (auto _ : state) {
        std::unique_ptr<char[]> out = FreshOutput();
        uLongf size = Corpus().size();
        if (uncompress(reinterpret_cast<Bytef*>(out.get()), &size, packed.data(), packed.size()) != Z_OK ||
            std::memcmp(out.get(), Corpus().data(), Corpus().size()) != 0) {
            state.SkipWithError("zlib round trip failed");
        }
    }
    Report(state, packed.size());
}

// One run each, on the same corpus.
BENCHMARK(BM_BlockSortCompress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Bzip2Compress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BlockSortDecompress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Bzip2Decompress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LzCompress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LzDecompress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZlibDecompress)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    Corpus();  // built before any timing starts
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
