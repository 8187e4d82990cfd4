// Tolerant picture comparison and PNG helpers shared by the rendering tests.
#include "support/image_compare.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace lumivex_test {

// Compares rendered RGBA pictures with stored PNGs so that scattered differences pass and solid
// patches of change fail. CompareRgba first reduces each channel byte to a sign, then looks for
// 3x3 blocks of one sign in that map and paints what it finds into a diff picture.
// ExpectMatchesGolden drives the rest: it reads the golden, settles the size, calls CompareRgba
// and writes pictures for a failure. All buffers here hold packed rows of 4-byte pixels, except
// the input of BgraToRgba, which has its own stride.
CompareResult CompareRgba(const uint8_t* actual, const uint8_t* expected, int width, int height,
                          int threshold)
{
    CompareResult result;
    if (width <= 0 || height <= 0)
        return result;
    const size_t count = static_cast<size_t>(width) * height;
    // Per pixel and channel: +1 when actual is brighter by >= threshold, -1 darker, 0 otherwise.
    std::vector<int8_t> sign(count * 4, 0);
    for (size_t i = 0; i < count * 4; ++i) {
        const int d = int(actual[i]) - int(expected[i]);
        const int ad = d < 0 ? -d : d;
        if (ad > result.maxDifference)
            result.maxDifference = ad;
        // The threshold must be at least 1, since at 0 equal bytes would be marked as darker.
        if (ad >= threshold)
            sign[i] = d > 0 ? 1 : -1;
    }
    result.diff.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = expected + i * 4;
        // The weights add up to 256, so the brightness stays within 0..255. It is then scaled by
        // alpha, halved and lifted by 64: opaque white gives 255 / 2 + 64 = 191, black or fully
        // transparent gives 64. This muted range keeps the orange and red marks visible.
        const uint8_t grey = static_cast<uint8_t>((e[0] * 54 + e[1] * 183 + e[2] * 19) / 256 * e[3] / 255 / 2 + 64);
        uint8_t* o = result.diff.data() + i * 4;
        o[0] = o[1] = o[2] = grey;
        o[3] = 255;
        if (sign[i * 4] || sign[i * 4 + 1] || sign[i * 4 + 2] || sign[i * 4 + 3]) {
            o[0] = 255; o[1] = 200; o[2] = 0;   // differs, but tolerated: orange
        }
    }
    // Every 3x3 block (overlapping: each possible top-left corner).
    for (int y = 0; y + 3 <= height; ++y) {
        for (int x = 0; x + 3 <= width; ++x) {
            bool fails = false;
            for (int c = 0; c < 4 && !fails; ++c) {
                // The top-left pixel sets the sign that the other eight must share; if it is 0,
                // this channel cannot fail the block.
                const int8_t s = sign[(static_cast<size_t>(y) * width + x) * 4 + c];
                if (!s)
                    continue;
                bool same = true;
                for (int j = 0; j < 3 && same; ++j)
                    for (int i = 0; i < 3 && same; ++i)
                        same = sign[(static_cast<size_t>(y + j) * width + x + i) * 4 + c] == s;
                fails = same;
            }
            if (!fails)
                continue;
            // Counted once per block, however many channels fail, but overlapping blocks each
            // count: a 4x3 picture brighter by 10 everywhere gives 2. The scan reads only the sign
            // map, so painting red here cannot affect later blocks.
            ++result.failingBlocks;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    uint8_t* o = result.diff.data() + (static_cast<size_t>(y + j) * width + x + i) * 4;
                    o[0] = 255; o[1] = 0; o[2] = 0; o[3] = 255;
                }
        }
    }
    return result;
}

double PercentWithin(const uint8_t* a, const uint8_t* b, int width, int height, int levels)
{
    if (width <= 0 || height <= 0)
        return 100.0;
    const size_t count = static_cast<size_t>(width) * height;
    size_t within = 0;
    for (size_t i = 0; i < count; ++i) {
        bool ok = true;
        for (int c = 0; c < 4; ++c) {
            const int d = int(a[i * 4 + c]) - int(b[i * 4 + c]);
            // The limit is inclusive, unlike the threshold of CompareRgba: a difference of 8 is
            // within 8 levels, yet reaches a threshold of 8.
            if (d > levels || d < -levels)
                ok = false;
        }
        within += ok;
    }
    return 100.0 * double(within) / double(count);
}

bool ReadPngRgba(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Must come after the begin call, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer size from the format set here.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means packed rows. On failure rgba has already been resized, while width
    // and height keep their old values.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

bool WritePngRgba(const std::string& path, const uint8_t* rgba, int width, int height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // An error in making the folder is not reported here; it shows as a failed write below.
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    return png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
}

std::vector<uint8_t> BgraToRgba(const uint8_t* bgra, int width, int height, int strideBytes)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may exceed width * 4; the padding is skipped because each row
        // starts from its own offset.
        const uint8_t* s = bgra + static_cast<ptrdiff_t>(y) * strideBytes;
        uint8_t* d = out.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3];
        }
    }
    return out;
}

void ExpectMatchesGolden(const uint8_t* rgba, int width, int height, const std::string& goldenPath)
{
    const char* update = std::getenv("LUMIVEX_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        EXPECT_TRUE(WritePngRgba(goldenPath, rgba, width, height)) << "cannot write " << goldenPath;
        return;
    }
    // Only the file name without its extension is kept, so goldens of the same name in different
    // folders share their output files.
    const std::string stem = std::filesystem::path(goldenPath).stem().string();
    const std::filesystem::path outDir = std::filesystem::current_path() / "test-output";
    const std::string actualPath = (outDir / (stem + ".actual.png")).string();
    const std::string diffPath = (outDir / (stem + ".diff.png")).string();

    std::vector<uint8_t> golden;
    int gw = 0, gh = 0;
    if (!ReadPngRgba(goldenPath, golden, gw, gh)) {
        WritePngRgba(actualPath, rgba, width, height);
        ADD_FAILURE() << "golden " << goldenPath << " cannot be read; actual picture written to "
                      << actualPath << " (set LUMIVEX_UPDATE_GOLDEN=1 to create it)";
        return;
    }
    // Has to precede CompareRgba, which indexes both buffers with one width and height.
    if (gw != width || gh != height) {
        WritePngRgba(actualPath, rgba, width, height);
        ADD_FAILURE() << "size " << width << "x" << height << " differs from golden " << gw << "x" << gh
                      << " (" << goldenPath << "); actual picture written to " << actualPath;
        return;
    }
    const CompareResult r = CompareRgba(rgba, golden.data(), width, height);
    if (r.failingBlocks > 0) {
        WritePngRgba(actualPath, rgba, width, height);
        WritePngRgba(diffPath, r.diff.data(), width, height);
        ADD_FAILURE() << r.failingBlocks << " failing 3x3 blocks against " << goldenPath
                      << " (largest channel difference " << r.maxDifference << "); actual: " << actualPath
                      << ", diff: " << diffPath;
    }
}

} // namespace lumivex_test
