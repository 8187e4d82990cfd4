/*
 * Converts between CDib pixels, packed into 32 bits with alpha on top, and wxImage, which keeps
 * RGB triples and alpha in two separate arrays.
 */
#include "controls/dib_bitmap.h"

#include <cstdint>

#include "imaging/dib.h"

wxImage DibToImage(const CDib& dib) {
    const int width = dib.GetWidth();
    const int height = dib.GetHeight();
    if (width <= 0 || height <= 0) return wxImage();
    // The pixels are left uncleared because the loop below writes each of them.
    wxImage image(width, height, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = dib.GetRow(y);
        for (int x = 0; x < width; ++x) {
            // For example 0x80FF4000 becomes red 255, green 64, blue 0 and alpha 128.
            const std::uint32_t c = row[x];
            *rgb++ = static_cast<unsigned char>(c >> 16);
            *rgb++ = static_cast<unsigned char>(c >> 8);
            *rgb++ = static_cast<unsigned char>(c);
            *alpha++ = static_cast<unsigned char>(c >> 24);
        }
    }
    return image;
}

wxBitmap DibToBitmap(const CDib& dib) {
    const wxImage image = DibToImage(dib);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

bool ImageToDib(const wxImage& image, CDib& dib) {
    if (!image.IsOk()) return false;
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // When this fails, no pixel has been written and the caller gets false.
    if (!dib.Create(width, height, true)) return false;
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = dib.GetRow(y);
        for (int x = 0; x < width; ++x, rgb += 3) {
            const std::uint32_t a = alpha ? *alpha++ : 255u;
            row[x] = (a << 24) | (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
        }
    }
    // The loop has advanced the pointer, but it is still null exactly when the image had no alpha
    // channel.
    dib.SetAlphaFlag(alpha ? 1 : 0);
    return true;
}
