// Tolerant comparison of rendered RGBA pictures for every rendering test: small per-channel
// differences are ignored, and only a 3x3 block that differs in the same direction everywhere fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumivex_test {

// Pixels are 4 bytes each, R, G, B, A, rows top-down without padding.
struct CompareResult
{
    int failingBlocks = 0;            // 3x3 blocks whose 9 pixels differ by >= threshold with one sign in one channel
    int maxDifference = 0;            // largest per-channel difference seen
    bool sizeMismatch = false;        // the two pictures have different sizes
    std::vector<uint8_t> diff;        // RGBA picture: grey copy of the expected, failing blocks red
};

// Compares two RGBA buffers of the same size. A per-channel difference below `threshold` (8 by
// default) is ignored; a block fails when all 9 of its pixels differ by at least `threshold` in the same
// channel with the same sign.
CompareResult CompareRgba(const uint8_t* actual, const uint8_t* expected, int width, int height,
                          int threshold = 8);

// Share (0..100) of pixels whose four channels all lie within `levels` of each other.
double PercentWithin(const uint8_t* a, const uint8_t* b, int width, int height, int levels);

// PNG helpers on libpng (8-bit RGBA, straight alpha).
bool ReadPngRgba(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height);
bool WritePngRgba(const std::string& path, const uint8_t* rgba, int width, int height);

// Converts a B, G, R, A buffer (CDib order, straight alpha) with a row stride in bytes into RGBA.
std::vector<uint8_t> BgraToRgba(const uint8_t* bgra, int width, int height, int strideBytes);

// GoogleTest check: compares `rgba` with the PNG at `goldenPath`. On failure the actual picture and
// the diff image are written under the build directory (test-output/) and named in the message.
// With LUMIVEX_UPDATE_GOLDEN=1 in the environment the golden is (re)written instead and the check passes.
void ExpectMatchesGolden(const uint8_t* rgba, int width, int height, const std::string& goldenPath);

} // namespace lumivex_test
