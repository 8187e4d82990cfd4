// CMask8: a single-channel 8-bit image (width x height bytes, rows top-down, no padding) for the
// scene's coverage and shadow masks: alpha taken from a rendered image, masks multiplied together,
// the bounding box of what is set, and bilinear resampling of a region.
#pragma once

#include "platform/win_types.h"

class CMask8 {
public:
    CMask8() = default;
    // Members cleared, then Create(width, height, true).
    CMask8(int width, int height);
    ~CMask8();
    CMask8(const CMask8&) = delete;
    CMask8& operator=(const CMask8&) = delete;

    // False for a size <= 0 (nothing changed) or a failed allocation (mask left empty). The same size
    // keeps the block (zeroed when asked).
    bool Create(int width, int height, bool zero);
    bool IsValid() const { return m_data != nullptr && m_width > 0 && m_height > 0; }

    // byte (x, y) = byte 3 of source pixel (x, y) (the alpha of 32-bit CDib pixels).
    void ExtractChannel(const BYTE* pixels, int rowLength, int bytesPerPixel);
    // Non-zero bytes d become 0 when the other's byte e is 0, else e * d / 256 + 1.
    void Multiply(const CMask8* other);
    // Smallest rectangle inside region (null = whole mask) holding every byte != value; a 50 x 50 box
    // around the region's centre when there is none.
    RECT GetBoundingBox(BYTE value, const RECT* region = nullptr) const;
    // Bilinear two-pass resample of sourceRect into destRect of dest (empty source = whole mask, empty
    // destination = the source rectangle). Width 0.5 = the default. Rectangles are clipped to their masks.
    void ScaleTo(CMask8* dest, double width, const RECT& sourceRect, const RECT& destRect) const;

    BYTE* m_data = nullptr;
    int m_width = 0;
    int m_height = 0;
};
