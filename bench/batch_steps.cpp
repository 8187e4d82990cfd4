// Where a headless custom-size batch spends its time per project, step by step, per sample project
// (the built examples/*.lvp), at 800 x 600 PNG:
//   load      LoadProject
//   quick     the quick preview the batch draws before saving
//   box       the content box as the save measures it (RenderPreviewContentBounds)
//   output    the output render (RenderForOutput)
//   png       the picture cut out of the buffer and written as PNG, as a still's save writes it (zlib
//             level 7); png_bytes its size
//   png_level2  the same picture encoded at zlib level 2, in memory (for comparison); png_level2_bytes
// BM_BatchSteps/<sample> prints each step's milliseconds (medians over the iterations) as counters and
// "overhead" (load + quick + box) as a share of the output render in percent. BENCH_PROJECTS (project
// files separated by ':') adds projects of one's own, e.g. those that bench/run-text-still KEEPs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "bench_hosts.h"
#include "engine/object_draw_hooks.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"

namespace fs = std::filesystem;

namespace {

const char* const kSamples[] = {"text_shadow_reflection", "text_on_gradient_box", "card", "booklet"};

CBench& Bench() {
    static CBench bench;
    return bench;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_BatchSteps(benchmark::State& state, const char* sample) {
    CBench& b = Bench();
    CStaticGLView& view = b.view;
    const std::string png =
        (fs::temp_directory_path() / ("lumivex-steps-" + fs::path(sample).stem().string() + ".png")).string();
    std::vector<double> load, quick, box, output, save, level2Encode;
    double pngBytes = 0, quickPngBytes = 0;
    int boxSkipped = 0, outputSkipped = 0;
    bool first = true;
    for (auto _ : state) {
        const double t0 = NowMs();
        if (!b.Load(sample)) {
            state.SkipWithError("sample projects not built (target examples)");
            return;
        }
        const double t1 = NowMs();
        view.RequestRender(0);
        const double t2 = NowMs();
        RECT content;
        if (!view.RenderPreviewContentBounds(&content, nullptr)) {
            state.SkipWithError("the content box was not measured");
            return;
        }
        const double t3 = NowMs();
        boxSkipped = g_ObjectDrawHooks.cull.skipped;
        RECT area = content;
        view.RenderForOutput(800, 600, &area, nullptr);
        const double t4 = NowMs();
        outputSkipped = g_ObjectDrawHooks.cull.skipped;
        CDib image;
        image.Create(800, 600, true);
        image.CopyFrom(&view.GetRenderBuffer(RECT{area.left, area.top, area.left + 800, area.top + 600}),
                       -area.left, -area.top);
        image.SavePng(png, 24, 72);
        const double t5 = NowMs();
        std::vector<uint8_t> quickBytes;
        EncodePngStream(image, 24, 72, 2, quickBytes);
        const double t6 = NowMs();
        std::error_code sizeError;
        pngBytes = static_cast<double>(fs::file_size(png, sizeError));
        quickPngBytes = static_cast<double>(quickBytes.size());
        if (first) {
            first = false;  // shaders and caches
            continue;
        }
        load.push_back(t1 - t0), quick.push_back(t2 - t1), box.push_back(t3 - t2);
        output.push_back(t4 - t3), save.push_back(t5 - t4), level2Encode.push_back(t6 - t5);
    }
    std::error_code ec;
    fs::remove(png, ec);
    state.counters["load"] = Median(load);
    state.counters["quick"] = Median(quick);
    state.counters["box"] = Median(box);
    state.counters["output"] = Median(output);
    state.counters["png"] = Median(save);
    state.counters["png_level2"] = Median(level2Encode);
    state.counters["png_bytes"] = pngBytes;
    state.counters["png_level2_bytes"] = quickPngBytes;
    // Glyphs the last pass of each render left out as unseen.
    state.counters["box_skipped"] = boxSkipped;
    state.counters["output_skipped"] = outputSkipped;
    const double out = Median(output);
    state.counters["overhead%"] = out > 0 ? 100.0 * (Median(load) + Median(quick) + Median(box)) / out : 0.0;
}

void Register() {
    static std::vector<std::string> samples(std::begin(kSamples), std::end(kSamples));
    if (const char* extra = std::getenv("BENCH_PROJECTS"))
        for (std::string rest = extra; !rest.empty();) {
            const size_t colon = rest.find(':');
            samples.push_back(rest.substr(0, colon));
            rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        }
    for (const std::string& sample : samples)
        benchmark::RegisterBenchmark(("BM_BatchSteps/" + fs::path(sample).stem().string()).c_str(),
                                     BM_BatchSteps, sample.c_str())
            ->Iterations(6)
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, Register);
}
