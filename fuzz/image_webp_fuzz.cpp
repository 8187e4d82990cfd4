// Fuzz target: the WebP reader.
#include <cstddef>
#include <cstdint>

#include "imaging/dib.h"
#include "imaging/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDib image;
    ReadWebPMemory(image, data, size, true);
    return 0;
}
