// lumivex-import: reads one model file with the model importer and writes the scene (or the importer's
// error) to its standard output for the program, which starts it for every model it loads. The importer
// runs here, in a process of its own under limits on memory and processor time, so that a model file
// that makes it crash, recurse without end or run away with the memory costs this process only.
//
// Usage: lumivex-import [--address-mib N] [--cpu-seconds N] <model path>
//        lumivex-import --wait: started ahead of its model, which comes on the standard input (the
//        program keeps one helper started so, and hands it the next model).
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/model/import/model_import_answer.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// While a helper started ahead waits for its model it touches this much of its heap once and gives it
// back to the allocator, which keeps it (the program starts it with trimming switched off): the import
// then builds its scene in memory that is already mapped instead of faulting in page after page.
// Under AddressSanitizer the allocator is the sanitizer's, which holds freed blocks back from reuse
// and unmaps large ones: the warmed pages never serve the import, so the helper does not warm them.
constexpr std::size_t kWarmHeapBytes = std::size_t(64) << 20;

void WarmHeap() {
    constexpr std::size_t kBlock = std::size_t(1) << 20;  // below the threshold of mapped blocks
    std::vector<char*> blocks;
    blocks.reserve(kWarmHeapBytes / kBlock);
    for (std::size_t done = 0; done < kWarmHeapBytes; done += kBlock) {
        char* block = static_cast<char*>(std::malloc(kBlock));
        if (!block) break;
        // One write a page maps it; volatile, so that the compiler keeps writes to memory that is freed.
        volatile char* page = block;
        for (std::size_t at = 0; at < kBlock; at += 4096) page[at] = 0;
        blocks.push_back(block);
    }
    for (char* block : blocks) std::free(block);
}

// Answers from this size on go through the shared memory file.
constexpr std::size_t kSharedAnswerBytes = std::size_t(256) << 10;

bool ParseCount(const char* text, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

void Limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit limit{soft, hard};
    ::setrlimit(resource, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    // Never outlive the program that waits for the answer.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return model_import::kExitUsage;

    unsigned long long addressMiB = 0, cpuSeconds = 0;
    std::string path;
    model_import::CAnswer* answer = nullptr;
    if (argc == 2 && std::strcmp(argv[1], "--wait") == 0) {
        // Started ahead of its model: the importer is made ready, then the request is read from the
        // standard input: "<address MiB> <processor seconds>\n<path>", ended by the end of the input.
        answer = new model_import::CAnswer;
        // Only while there is time: a model that is already there is read at once.
        pollfd input{0, POLLIN, 0};
        if (!kAddressSanitizer && ::poll(&input, 1, 0) == 0) WarmHeap();
        std::string request;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return model_import::kExitUsage;
            if (n == 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
            if (request.size() > 65536) return model_import::kExitUsage;
        }
        const std::size_t line = request.find('\n');
        const std::size_t blank = request.find(' ');
        if (line == std::string::npos || blank > line ||
            !ParseCount(request.substr(0, blank).c_str(), addressMiB) ||
            !ParseCount(request.substr(blank + 1, line - blank - 1).c_str(), cpuSeconds))
            return model_import::kExitUsage;
        path = request.substr(line + 1);
    } else {
        int i = 1;
        for (; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--address-mib") == 0 && ParseCount(argv[i + 1], addressMiB)) continue;
            if (std::strcmp(argv[i], "--cpu-seconds") == 0 && ParseCount(argv[i + 1], cpuSeconds)) continue;
            break;
        }
        if (i == argc - 1) path = argv[i];
    }
    if (path.empty()) {
        static const char kUsage[] =
            "usage: lumivex-import [--address-mib N] [--cpu-seconds N] <model path>\n"
            "       lumivex-import --wait (the request on the standard input)\n";
        (void)!::write(2, kUsage, sizeof kUsage - 1);
        return model_import::kExitUsage;
    }

    // No core dumps of a crash: the crash is the answer. The address-space limit is left out under
    // AddressSanitizer, which reserves terabytes of address space up front.
    Limit(RLIMIT_CORE, 0, 0);
    if (addressMiB > 0 && !kAddressSanitizer) Limit(RLIMIT_AS, addressMiB << 20, addressMiB << 20);
    // SIGXCPU at the soft limit, SIGKILL a second later.
    if (cpuSeconds > 0) Limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1);

    try {
        if (!answer) answer = new model_import::CAnswer;
        const aiScene* scene = model_import::ReadAnswerScene(path, *answer, EJoinedParts::kLeft);
        if (!scene && model_import::IsOutOfMemoryText(answer->error)) ::_exit(model_import::kExitOutOfMemory);
        // A large answer goes through the shared memory file the program handed over, which it then
        // maps instead of copying the answer out of a pipe: the dump is written there as it is made, not
        // gathered in this process's memory first. Without one (or when it takes no whole answer), and
        // for a small answer, through the output.
        struct stat shared {};
        const bool sharedFile =
            ::fstat(model_import::kSharedFd, &shared) == 0 && S_ISREG(shared.st_mode) && shared.st_size == 0;
        model_import::EShared sent = model_import::EShared::kInMemory;
        if (scene && sharedFile)
            sent = model_import::DumpIntoSharedFile(1, model_import::kSharedFd, *scene, *answer, kSharedAnswerBytes);
        else if (scene)
            model_import::DumpAnswerScene(*scene, *answer);
        if (sent == model_import::EShared::kWriteFailed ||
            (sent == model_import::EShared::kInMemory && !model_import::WriteAnswer(1, *answer)))
            ::_exit(model_import::kExitWriteFailed);
        // The end of the answer now, not when the process has torn its memory down.
        ::close(1);
    } catch (const std::bad_alloc&) {
        ::_exit(model_import::kExitOutOfMemory);
    }
    // The scene (with the parts that joined runs of meshes replaced) and the dump are left to the end
    // of the process: freeing them costs time and gives nothing.
    ::_exit(0);
}
