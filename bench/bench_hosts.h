// What the benchmarks put around the core when they run it in-process: a message sink that stays quiet
// (boxes take their default answer), a preview host in batch mode, and one preview control for the whole
// program on the build's data and sample projects.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/preview_host.h"
#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "foundation/path_parts.h"
#include "platform/message_sink.h"

class QuietSink : public IMessageSink {
public:
    int Show(const std::string&, const std::string&, unsigned style) override { return DefaultAnswer(style); }
    void Log(const std::string&) override {}
};

class BatchHost : public IPreviewHost {
public:
    bool IsBatchMode() override { return true; }
};

// The build folder the benchmark program runs from (<build>/bench/..), with its separator.
inline std::string BuildFolder() {
    return std::filesystem::path(GetProgramPath()).parent_path().parent_path().string() + "/";
}

inline double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One preview control for the whole program (it owns the GL context); Load opens a built sample project,
// or the project file itself when given a path that ends in ".lvp".
struct CBench {
    CBench() {
        SetMessageSink(&sink);
        const std::string build = BuildFolder();
        InitDataFolders(build);
        if (const char* env = std::getenv("LUMIVEX_DATA"); !env || !*env) g_DataFolder = build + "Data_lvx/";
        view.SetHost(&host);
        view.SetClientRect(RECT{0, 0, 1000, 750});
        view.InitPreview();
    }
    bool Load(const std::string& sample) {
        const bool file = sample.size() > 4 && sample.compare(sample.size() - 4, 4, ".lvp") == 0;
        const std::string path = file ? sample : BuildFolder() + "examples/" + sample + ".lvp";
        if (!std::filesystem::exists(path)) return false;
        return view.LoadProject(path, "", 0, 0, 1) == 0;
    }
    QuietSink sink;
    BatchHost host;
    CStaticGLView view;
};

// The programs' main: registers the benchmarks, then runs those the command line selects.
inline int RunBenchmarks(int argc, char** argv, void (*registerAll)()) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
