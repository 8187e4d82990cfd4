// The content box of the preview as a headless custom-size save measures it, per sample project (the
// built examples/*.lvp), after the quick preview the batch draws:
//   BM_PreviewBox/<sample>/edges   RenderPreviewContentBounds (samples drawn along the content's edges)
//   BM_PreviewBox/<sample>/full    the full render of the preview and its content box (the way before)
// Counters are milliseconds per box. Both ways give the same box; the tests hold them to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench_hosts.h"

namespace {

const char* const kSamples[] = {"text_shadow_reflection", "text_on_gradient_box", "card", "booklet"};

CBench& Bench() {
    static CBench bench;
    return bench;
}

void BM_PreviewBox(benchmark::State& state, const char* sample, bool edges) {
    CStaticGLView& view = Bench().view;
    if (!Bench().Load(sample)) {
        state.SkipWithError("sample projects not built (target examples)");
        return;
    }
    double total = 0.0;
    int n = 0;
    for (auto _ : state) {
        view.RequestRender(0);
        RECT box;
        const double t0 = NowMs();
        if (edges) {
            view.RenderPreviewContentBounds(&box, nullptr);
        } else {
            view.StartRender(1, 0, nullptr, 1);
            view.GetContentBounds(&box, 1, nullptr);
        }
        total += NowMs() - t0;
        ++n;
    }
    state.counters["ms"] = total / std::max(n, 1);
}

void Register() {
    for (const char* sample : kSamples)
        for (const bool edges : {true, false})
            benchmark::RegisterBenchmark(("BM_PreviewBox/" + std::string(sample) + (edges ? "/edges" : "/full")).c_str(),
                                         BM_PreviewBox, sample, edges)
                ->Iterations(20)
                ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, Register);
}
