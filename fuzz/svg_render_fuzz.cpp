// Renders arbitrary bytes as an SVG picture at a small size: the reader may refuse the text, but
// nothing may crash, hang or read out of bounds while the renderer draws what was read.
#include "imaging/svg/svg_dib.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CSvgDib dib;
    try {
        dib.LoadMemory("", text.c_str(), text.size(), true, -48, -48);
    } catch (...) {
    }
    return 0;
}
