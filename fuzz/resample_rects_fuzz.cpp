// Resampling with rectangles and sizes taken from the input (as crop rectangles come from projects):
// nothing may be read or written outside either image.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/dib.h"
#include "imaging/mask8.h"

namespace {

// Consumes the next two bytes as a signed 16-bit value, moving p and n together. With fewer than
// two bytes left it returns 0 and consumes nothing, so short inputs still run every call below.
int Take(const std::uint8_t*& p, std::size_t& n) {
    std::int16_t v = 0;
    if (n >= 2) {
        std::memcpy(&v, p, 2);
        p += 2;
        n -= 2;
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* p = data;
    std::size_t n = size;
    // Masking with 63 before adding 1 keeps each side within 1 to 64, even for negative values: -1
    // & 63 is 63, giving 64.
    const int sw = 1 + (Take(p, n) & 63), sh = 1 + (Take(p, n) & 63);
    const int dw = 1 + (Take(p, n) & 63), dh = 1 + (Take(p, n) & 63);
    // Braces fix left-to-right evaluation, so the bytes map to the fields in order. The rectangles
    // are neither clipped nor ordered and may be inverted or lie outside the image.
    const RECT sr{Take(p, n), Take(p, n), Take(p, n), Take(p, n)};
    const RECT dr{Take(p, n), Take(p, n), Take(p, n), Take(p, n)};
    const int mode = Take(p, n) & 7;
    const double width = Take(p, n) / 64.0;
    CDib src, dst;
    if (!src.Create(sw, sh, true, nullptr) || !dst.Create(dw, dh, true, nullptr)) return 0;
    for (int i = 0; i < sw * sh; ++i)
        src.GetPixels()[i] = 0x01000000u * static_cast<std::uint32_t>(i * 37) + i;
    src.StretchFiltered(&dst, dr, sr, width, static_cast<BYTE>(mode));
    src.ResampleBlend(&dst, dr, sr, width, static_cast<BYTE>(mode));
    dst.DrawOver(&src, dr.left, dr.top, sr);
    dst.CopyFrom(&src, sr.left, sr.top, dr);
    dst.FillRect(sr.left, sr.top, sr.right, sr.bottom, 0x80FFFFFF);
    CMask8 a(sw, sh), b(dw, dh);
    a.ScaleTo(&b, width, sr, dr);
    a.GetBoundingBox(0, &sr);
    return 0;
}
