// Fuzz target: the PNG reader (libpng behind its jump-buffer error path).
#include <cstddef>
#include <cstdint>

#include "imaging/dib.h"
#include "imaging/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDib image;
    ReadPngMemory(image, data, size, true);
    return 0;
}
