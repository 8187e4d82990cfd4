// Fuzz target: decoding a picture a model names, with small limits so that the reduced paths (rows of a
// PNG reduced as they are read, JPEG and WebP scaled by their decoders, whole decodes resampled) run.
#include <cstddef>
#include <cstdint>

#include "engine/model/model_texture_file.h"
#include "imaging/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int side = size > 0 ? 1 + data[0] % 64 : 16;
    CDib image;
    std::string reason;
    DecodeModelTexture(data, size, side, std::uint64_t(side) * side, image, reason);
    return 0;
}
