// Loaded into the import helper (lumivex-import) by bench_model_parts through LD_PRELOAD, so that the
// importer library's share of an import is timed in the very helper run the benchmark times: its
// reading (Assimp::Importer::ReadFile) and its post-processing steps (ApplyPostProcessing), summed over
// the calls the helper makes, and the moment the helper ends (_exit, after it closed its answer). A
// helper's time depends much on how fresh the memory it is handed is, so runs of their own would not
// tell the share of this one. When the helper ends it appends "<read ms> <post-processing ms> <end ms>"
// (the end on the steady clock) to the file LUMIVEX_BENCH_SPLIT names; a helper that is killed (the one
// started ahead and never used) writes nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double g_readMs = 0.0;
double g_postMs = 0.0;
// Calls the library makes of its own entry points are inside the outer call's time.
int g_depth = 0;

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

template <typename R, typename Call>
R Timed(double& sum, Call call) {
    const double t0 = g_depth == 0 ? NowMs() : 0.0;
    ++g_depth;
    R result = call();
    --g_depth;
    if (g_depth == 0) sum += NowMs() - t0;
    return result;
}

}  // namespace

extern "C" {

// const aiScene* Assimp::Importer::ReadFile(const char*, unsigned)
const void* _ZN6Assimp8Importer8ReadFileEPKcj(void* importer, const char* file, unsigned flags) {
    using F = const void* (*)(void*, const char*, unsigned);
    static const F real = Real<F>("_ZN6Assimp8Importer8ReadFileEPKcj");
    return Timed<const void*>(g_readMs, [&] { return real(importer, file, flags); });
}

// const aiScene* Assimp::Importer::ApplyPostProcessing(unsigned)
const void* _ZN6Assimp8Importer19ApplyPostProcessingEj(void* importer, unsigned flags) {
    using F = const void* (*)(void*, unsigned);
    static const F real = Real<F>("_ZN6Assimp8Importer19ApplyPostProcessingEj");
    return Timed<const void*>(g_postMs, [&] { return real(importer, flags); });
}

void _exit(int status) {
    const double end = NowMs();
    if (const char* path = std::getenv("LUMIVEX_BENCH_SPLIT"); path && *path) {
        const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[128];
            const int n = std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", g_readMs, g_postMs, end);
            if (n > 0) (void)!::write(fd, line, static_cast<std::size_t>(n));
            ::close(fd);
        }
    }
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

}  // extern "C"
