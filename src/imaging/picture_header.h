// What a picture file's header declares (its kind and size), read from its first bytes without
// decoding it: the texture reader plans its reduction from it, and a picture that failed to load is
// told "too large" rather than "damaged" from it.
#pragma once

#include <cstddef>
#include <cstdint>

enum class EPictureKind { kUnknown, kPng, kJpeg, kGif, kBmp, kTiff, kWebP };

struct CPictureHeader {
    EPictureKind kind = EPictureKind::kUnknown;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // PNG only: rows come in passes, so they cannot be reduced while they are read.
    bool interlaced = false;
};

// The kind and size a picture's header declares, without decoding it. False when the bytes are no
// picture of a known kind or the header is cut short or declares no size.
bool ReadPictureHeader(const std::uint8_t* data, std::size_t size, CPictureHeader& header);
