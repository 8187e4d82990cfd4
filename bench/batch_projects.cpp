// Batch throughput: seconds per project of a 20-project batch (copies of the "text with shadow and
// reflection" sample) rendered and saved at 1000 x 1000 PNG, in-process; and, in the same program, the
// peer: ImageMagick's `convert` drawing the same text ("Lumivex Text", a serif face, two colours, a
// soft shadow) into a 1000 x 1000 PNG, once per project. bench/run-batch prints the ratio ours/theirs.
//   BATCH_PROJECTS=N overrides the project count (default 20).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/batch_run.h"
#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "foundation/path_parts.h"
#include "output/process_log.h"
#include "platform/message_sink.h"

#include "bench_hosts.h"

// Two benchmarks each make a private scratch folder, time one pass over the same number of
// projects and report the same two counters, so their s_per_project values compare directly. Ours
// prepares copies, preview control and GL view before the timed loop, then hands one wildcard
// command to a CBatchRun; the peer starts one child process per picture and waits for it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Unset, non-numeric, zero and negative values all end up as 20, since atoi yields 0 for text
// without leading digits; "12x" gives 12.
int ProjectCount() {
    const char* env = std::getenv("BATCH_PROJECTS");
    const int n = env ? std::atoi(env) : 20;
    return n > 0 ? n : 20;
}

// Owns a temporary folder for its scope. mkdtemp rewrites the six X characters in place, hence the
// mutable string, and path stays empty if that fails. The destructor uses the error_code overload
// so a failed removal doesn't throw out of it.
struct CScratch {
    CScratch() {
        std::string pattern = (fs::temp_directory_path() / "lumivex-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~CScratch() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

void BM_BatchProjects(benchmark::State& state) {
    const std::string build = BuildFolder();
    const std::string sample = build + "examples/text_shadow_reflection.lvp";
    if (!fs::exists(sample)) {
        state.SkipWithError("sample projects not built (target examples)");
        return;
    }
    static QuietSink sink;
    SetMessageSink(&sink);
    InitDataFolders(build);
    // Comes after InitDataFolders so that this assignment wins; a non-empty LUMIVEX_DATA leaves
    // that call's result alone.
    if (const char* env = std::getenv("LUMIVEX_DATA"); !env || !*env) g_DataFolder = build + "Data_lvx/";
    CScratch scratch;
    const int n = ProjectCount();
    // Twenty projects become p100.lvp to p119.lvp; starting at 100 keeps the names equally wide,
    // so name order equals numeric order up to 900 copies.
    for (int i = 0; i < n; ++i) fs::copy_file(sample, scratch.path + "/p" + std::to_string(100 + i) + ".lvp");
    fs::create_directories(scratch.path + "/out");

    BatchHost host;
    CStaticGLView view;
    view.SetHost(&host);
    view.SetClientRect(RECT{0, 0, 1000, 750});
    view.InitPreview();
    for (auto _ : state) {
        CProcessLog log;
        CBatchRun run(view, log);
        const CBatchOutcome outcome = run.Run({scratch.path + "/*.lvp", "-iw", "1000", "-ih", "1000", "-res",
                                               scratch.path + "/out/{PROJECT_FILE}.png"});
        if (outcome.written != n) state.SkipWithError("not every image was written");
    }
    state.counters["projects"] = n;
    // The rate is projects times iterations over elapsed seconds, and kInvert flips it: 20
    // projects in 30 s give 0.667 per second, reported as 1.5 s per project.
    state.counters["s_per_project"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
    view.SetHost(nullptr);
    SetMessageSink(nullptr);
}
BENCHMARK(BM_BatchProjects)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int RunConvert(const std::string& output) {
    // Order matters to convert: the blur acts on what is drawn so far, so only the shadow softens
    // and the coloured words stay sharp.
    std::vector<std::string> argv = {"convert", "-size", "1000x1000", "xc:white", "-font", "Liberation-Serif",
                                     "-pointsize", "150", "-gravity", "center",
                                     // shadow, then the two-colour text
                                     "-fill", "#00000040", "-annotate", "+12+70", "Lumivex Text",
                                     "-blur", "0x6",
                                     "-fill", "#55AAFF", "-annotate", "-130+0", "Lumivex",
                                     "-fill", "#75DDFF", "-annotate", "+300+0", "Text", output};
    // These pointers borrow argv's buffers, so argv must stay unchanged until the spawn; the
    // closing null marks the list's end.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "convert", nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by signal counts as -1, like a failed spawn, so 0 means a normal, successful exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_PeerImageMagickText(benchmark::State& state) {
    CScratch scratch;
    const int n = ProjectCount();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            if (RunConvert(scratch.path + "/p" + std::to_string(i) + ".png") != 0) {
                state.SkipWithError("ImageMagick convert failed or is missing");
                return;
            }
        }
    }
    state.counters["projects"] = n;
    state.counters["s_per_project"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
// Wall time is needed here because the drawing happens in child processes, outside this thread's
// CPU time.
BENCHMARK(BM_PeerImageMagickText)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
