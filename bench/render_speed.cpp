// Render speed of the output paths, per sample project (the built examples/*.lvp):
//   BM_Still/<sample>/<w>/<h>   the output render of a still (RenderForOutput) at 800 x 600 and 2000 x 1500
//   BM_Export/<sample>/<fmt>   a 36-frame 400 x 300 animation export (GIF, MP4), per frame
//   BM_Batch/<sample>          a batch run at 800 x 600 PNG, per project, and beside it the output render
//                              and the PNG of the same project (the rest is the batch's own overhead)
//   BM_Floor/<sample>/<w>/<h>  the floor: a bare OSMesa context on a frame-sized buffer drawing the same
//                              geometry once per sample (captured from the render through GL feedback)
// bench/run-render-speed builds this program against the build before the render-speed changes too and
// prints both side by side with the ratios. Counters are milliseconds.
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/batch_run.h"
#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "foundation/path_parts.h"
#include "imaging/dib.h"
#include "output/animation_export.h"
#include "output/format_tables.h"
#include "output/image_save.h"
#include "output/process_log.h"
#include "platform/message_sink.h"

#include "bench_hosts.h"

namespace fs = std::filesystem;

namespace {

const char* const kSamples[] = {"text_shadow_reflection", "text_on_gradient_box", "card", "booklet"};

struct CScratch {
    CScratch() {
        std::string pattern = (fs::temp_directory_path() / "lumivex-speed-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~CScratch() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

CBench& Bench() {
    static CBench bench;
    return bench;
}

// The preview's content box after a quick render: what an output render frames.
RECT PreviewContent(CStaticGLView& view) {
    view.RequestRender(0);
    RECT box;
    view.GetContentBounds(&box, 1, nullptr);
    return box;
}

// Loads the sample and renders it once at w x h (shadow texture, shaders, caches); the preview's
// content box, or false when the sample is missing.
bool PrepareOutput(benchmark::State& state, const char* sample, int w, int h, RECT& content) {
    CBench& b = Bench();
    if (!b.Load(sample)) {
        state.SkipWithError("sample projects not built (target examples)");
        return false;
    }
    content = PreviewContent(b.view);
    RECT box = content;
    b.view.RenderForOutput(w, h, &box, nullptr);
    return true;
}

void BM_Still(benchmark::State& state, const char* sample, int w, int h) {
    CBench& b = Bench();
    RECT content;
    if (!PrepareOutput(state, sample, w, h, content)) return;
    RECT box = content;
    double total = 0.0;
    int n = 0;
    for (auto _ : state) {
        box = content;
        const double t0 = NowMs();
        b.view.RenderForOutput(w, h, &box, nullptr);
        total += NowMs() - t0;
        ++n;
    }
    state.counters["ms"] = total / std::max(n, 1);
}

void BM_Export(benchmark::State& state, const char* sample, int formatId) {
    CBench& b = Bench();
    if (!b.Load(sample)) {
        state.SkipWithError("sample projects not built (target examples)");
        return;
    }
    CScratch scratch;
    constexpr int kFrames = 36;
    int row = -1;
    for (size_t i = 0; i < AnimationFormatList.size(); ++i)
        if (AnimationFormatList[i].formatId == formatId) row = static_cast<int>(i);
    double total = 0.0;
    int n = 0;
    for (auto _ : state) {
        CAnimationExportSettings s = AnimationSettingsFromView(b.view);
        s.customSize = 1;
        s.widthGiven = s.heightGiven = 1;
        s.width = 400;
        s.height = 300;
        s.frames = kFrames;
        s.formatRow = row;
        s.fileName = scratch.path + "/out" + std::to_string(n) + (formatId == 8 ? ".mp4" : ".gif");
        const double t0 = NowMs();
        const EAnimationExportResult r = ExportAnimation(b.view, s, nullptr);
        total += NowMs() - t0;
        ++n;
        if (r != EAnimationExportResult::kDone) {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.counters["ms"] = total / std::max(n, 1) / kFrames;
}

void BM_Batch(benchmark::State& state, const char* sample) {
    CBench& b = Bench();
    const std::string lvp = BuildFolder() + "examples/" + sample + ".lvp";
    if (!fs::exists(lvp)) {
        state.SkipWithError("sample projects not built (target examples)");
        return;
    }
    CScratch scratch;
    constexpr int kProjects = 4;
    for (int i = 0; i < kProjects; ++i) fs::copy_file(lvp, scratch.path + "/p" + std::to_string(100 + i) + ".lvp");
    fs::create_directories(scratch.path + "/out");
    const std::vector<std::string> args = {scratch.path + "/*.lvp", "-iw", "800", "-ih", "600", "-res",
                                           scratch.path + "/out/{PROJECT_FILE}.png"};
    {
        CProcessLog log;  // one run first: shaders and caches
        CBatchRun(b.view, log).Run(args);
    }
    double total = 0.0;
    int n = 0;
    for (auto _ : state) {
        CProcessLog log;
        CBatchRun run(b.view, log);
        const double t0 = NowMs();
        const CBatchOutcome outcome = run.Run(args);
        total += NowMs() - t0;
        n += kProjects;
        if (outcome.written != kProjects) {
            state.SkipWithError("not every image was written");
            return;
        }
    }
    const double perProject = total / std::max(n, 1);
    // The same project's save as the batch calls it, step by step: the batch's load, its quick preview and
    // its content box, then the save the batch makes (output render and PNG) timed on its own, and the
    // output render of that save's frame alone. The rest of a project's time is the batch's overhead.
    double render = 0.0, save = 0.0;
    constexpr int kRepeats = 3;
    const std::string project = scratch.path + "/p100.lvp";
    for (int i = 0; i <= kRepeats; ++i) {
        b.view.LoadProject(project, "", 0, 0, 1);
        b.view.RequestRender(0);
        CImageSaveJob job;
        job.LoadFromView(b.view, project, nullptr);
        job.fileName = scratch.path + "/still.png";
        const CImageSaveJob frame = job;
        const double t0 = NowMs();
        RenderAndSaveImage(b.view, job, nullptr);
        const double t1 = NowMs();
        RECT box = frame.SourceRect(b.view.GetBufferSize());
        b.view.RenderForOutput(frame.width - frame.marginX1 - frame.marginX2,
                               frame.height - frame.marginY1 - frame.marginY2, &box, nullptr);
        const double t2 = NowMs();
        if (i == 0) continue;  // shaders and caches
        save += t1 - t0;
        render += t2 - t1;
    }
    render /= kRepeats;
    save /= kRepeats;
    state.counters["ms"] = perProject;
    state.counters["output_ms"] = render;
    state.counters["png_ms"] = std::max(save - render, 0.0);
    state.counters["overhead_ms"] = perProject - save;
}

// ---- the floor ------------------------------------------------------------------------------------

// Triangles in window coordinates (x, y, z) with their colours, split into the render's samples.
struct CCapture {
    std::vector<float> xyz;
    std::vector<float> rgba;
    std::vector<size_t> sampleStart;  // first vertex of each sample
};

std::vector<GLfloat> g_Feedback;
bool g_Capturing = false;
int g_TotalSamples = 0;
int g_LayerStarts = 0;   // calls with step 0 in the captured layer so far

// The render's progress callback. Mesa's feedback mode fails on the reflection layer's multitexture
// drawing, so the geometry is captured from the second layer (floor shadow and objects, base > 0) and
// the floor draws it for every sample of both layers; a marker separates the samples. That layer calls
// back with step 0 twice before its first sample: before it sets up its frame and after its pre-pass.
// Capturing starts at the third, the first sample: entering feedback mode before the frame is set up
// crashes inside Mesa when the pre-pass then draws text, and the pre-pass is no part of the samples.
int CaptureCallback(int step, int base) {
    if (step == -1) {
        g_TotalSamples = base + 1;
        g_LayerStarts = 0;
    } else if (step == 0 && base > 0 && !g_Capturing && ++g_LayerStarts == 3) {
        glFeedbackBuffer(static_cast<GLsizei>(g_Feedback.size()), GL_3D_COLOR, g_Feedback.data());
        glRenderMode(GL_FEEDBACK);
        g_Capturing = true;
    }
    if (step >= 0 && g_Capturing) glPassThrough(static_cast<GLfloat>(step));
    return 0;
}

void ParseFeedback(const GLfloat* f, GLint count, CCapture& out) {
    GLint i = 0;
    float lastMarker = -1.0f;
    auto vertex = [&](GLint at) {
        out.xyz.insert(out.xyz.end(), f + at, f + at + 3);
        out.rgba.insert(out.rgba.end(), f + at + 3, f + at + 7);
    };
    while (i < count) {
        const auto token = static_cast<GLint>(f[i++]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            const float marker = f[i++];
            if (marker != lastMarker) out.sampleStart.push_back(out.xyz.size() / 3);
            lastMarker = marker;
        } else if (token == GL_POLYGON_TOKEN) {
            const auto n = static_cast<GLint>(f[i++]);
            for (GLint k = 1; k + 1 < n; ++k) {
                vertex(i);
                vertex(i + k * 7);
                vertex(i + (k + 1) * 7);
            }
            i += n * 7;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 14;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += 7;
        } else {
            break;
        }
    }
}

bool Capture(CStaticGLView& view, const RECT& content, int w, int h, CCapture& out) {
    for (size_t size = size_t{1} << 24; size <= size_t{1} << 28; size *= 2) {
        g_Feedback.assign(size, 0.0f);
        RECT box = content;
        g_Capturing = false;
        view.RenderForOutput(w, h, &box, CaptureCallback);
        const GLint count = g_Capturing ? glRenderMode(GL_RENDER) : 0;
        g_Capturing = false;
        if (count > 0) {
            out = CCapture{};
            ParseFeedback(g_Feedback.data(), count, out);
            g_Feedback = {};
            return true;
        }
    }
    return false;
}

// A bare OSMesa context on a frame-sized buffer: each sample clears and draws its triangles.
double FloorMs(const CCapture& capture, int w, int h, int repeats) {
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 8, 0, nullptr);
    if (!context) return -1.0;
    std::vector<std::uint32_t> frame(static_cast<size_t>(w) * h);
    if (!OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, w, h)) {
        OSMesaDestroyContext(context);
        return -1.0;
    }
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, w, 0.0, h, 0.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, capture.xyz.data());
    glColorPointer(4, GL_FLOAT, 0, capture.rgba.data());
    const size_t vertices = capture.xyz.size() / 3;
    std::vector<size_t> starts = capture.sampleStart;
    if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
    starts.push_back(vertices);
    const size_t chunks = starts.size() - 1;
    const int draws = std::max<int>(g_TotalSamples, static_cast<int>(chunks));
    auto once = [&] {
        for (int d = 0; d < draws; ++d) {
            const size_t s = static_cast<size_t>(d) % chunks;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (starts[s + 1] > starts[s])
                glDrawArrays(GL_TRIANGLES, static_cast<GLint>(starts[s]), static_cast<GLsizei>(starts[s + 1] - starts[s]));
        }
        glFinish();
    };
    once();
    const double t0 = NowMs();
    for (int r = 0; r < repeats; ++r) once();
    const double ms = (NowMs() - t0) / repeats;
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
    return ms;
}

void BM_Floor(benchmark::State& state, const char* sample, int w, int h) {
    CBench& b = Bench();
    RECT content;
    if (!PrepareOutput(state, sample, w, h, content)) return;  // the shadow texture is complete now
    CCapture capture;
    if (!Capture(b.view, content, w, h, capture)) {
        state.SkipWithError("feedback capture failed");
        return;
    }
    double ms = 0.0;
    for (auto _ : state) ms = FloorMs(capture, w, h, 3);
    b.view.GetScene().MakeCurrent();
    state.counters["ms"] = ms;
    state.counters["samples"] = g_TotalSamples;
    state.counters["triangles"] = static_cast<double>(capture.xyz.size() / 9);
}

void Register() {
    for (const char* sample : kSamples) {
        const std::string s = sample;
        for (auto [w, h] : {std::pair{800, 600}, std::pair{2000, 1500}, std::pair{400, 300}}) {
            const std::string size = std::to_string(w) + "/" + std::to_string(h);
            if (w != 400)
                benchmark::RegisterBenchmark(("BM_Still/" + s + "/" + size).c_str(), BM_Still, sample, w, h)
                    ->Iterations(2)
                    ->Unit(benchmark::kMillisecond);
            if (!std::getenv("LUMIVEX_BENCH_BEFORE"))
                benchmark::RegisterBenchmark(("BM_Floor/" + s + "/" + size).c_str(), BM_Floor, sample, w, h)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("BM_Export/" + s + "/gif").c_str(), BM_Export, sample, 1)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Export/" + s + "/mp4").c_str(), BM_Export, sample, 8)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Batch/" + s).c_str(), BM_Batch, sample)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, Register);
}
