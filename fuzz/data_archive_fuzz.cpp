// Feeds arbitrary bytes to the archive's decoders and, written to a file, to the archive reader.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/block_sort_codec.h"
#include "foundation/data_archive.h"
#include "foundation/lz_codec.h"
#include "support/scratch_folder.h"

namespace {

// Entries may legitimately claim up to 2 GiB; the fuzzer keeps to sizes it can afford.
constexpr size_t kMaxDecoded = size_t(1) << 24;

// A file in the target's own folder under $TMPDIR, removed when the fuzzer exits.
const std::string& ScratchPath() {
    static const CScratchFolder scratch("lumivex-archive-fuzz");
    if (scratch.Path().empty()) std::abort();
    static const std::string path = scratch / "archive.dat";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> out;
    BlockSortDecompress(data, size, out, kMaxDecoded);
    LzDecompress(data, size, out, kMaxDecoded);

    const std::string& path = ScratchPath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CDataArchive archive(path, 0);
    if (!archive.IsOpen()) {
        return 0;
    }
    std::vector<std::string> names;
    for (const auto& [key, e] : archive.GetDirectory()->Entries()) {
        if (e.m_size <= kMaxDecoded) {
            names.push_back(e.m_name);
        }
    }
    for (const std::string& name : names) {
        for (bool verify : {false, true}) {
            size_t entrySize = 0;
            std::unique_ptr<unsigned char[]> entry(archive.ReadEntry(name, verify, &entrySize));
            if (entry && entry[entrySize] != 0) {
                abort();  // every entry ends with a zero byte
            }
        }
    }
    return 0;
}
