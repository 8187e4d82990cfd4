// Replays a fuzz target's corpus through its entry point: `fuzz_corpus_replay TARGET [FOLDER]` calls the
// target's initialisation (where it has one), then its entry with an empty input and with each file of
// FOLDER in name order. A reader that crashes or trips a sanitizer ends the process, and with it the
// test. Every fuzz/*_fuzz.cpp is compiled into this program with its entry points renamed after it
// (see CMakeLists.txt beside this file).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_corpus_table.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET [CORPUS_FOLDER]\n", argv[0]);
        return 2;
    }
    const CFuzzTarget* target = nullptr;
    for (const CFuzzTarget& t : kFuzzTargets)
        if (std::strcmp(t.name, argv[1]) == 0) target = &t;
    if (!target) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (argc == 3)
        for (const auto& entry : std::filesystem::directory_iterator(argv[2], ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
    if (ec) {
        std::fprintf(stderr, "cannot list %s: %s\n", argv[2], ec.message().c_str());
        return 2;
    }
    std::sort(files.begin(), files.end());

    if (target->init) target->init(&argc, &argv);
    // An empty input points somewhere, as libFuzzer's do.
    static const std::uint8_t kNothing = 0;
    target->entry(&kNothing, 0);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        std::printf("%s\n", file.filename().c_str());
        std::fflush(stdout);
        // A copy of exactly the file's size, so that the sanitizers see any read past its end.
        std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        target->entry(data.empty() ? &kNothing : data.data(), data.size());
    }
    std::printf("%s: %zu corpus files read\n", target->name, files.size());
    return 0;
}
