// Mutation runs over valid files of every reader: bytes flipped, inserted, removed and files cut
// short, many times over with a fixed seed. Each read must end in a clean failure or a complete,
// consistent picture; under AddressSanitizer (LUMIVEX_SANITIZE) any stray access stops the run.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <functional>
#include <random>

#include "image_file_test_helpers.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"

using namespace imgtest;

namespace {

using Reader = std::function<int(CDib&, const std::vector<uint8_t>&)>;

// Applies one to eight random edits to a copy, each at a position drawn from the current size, so
// later edits act on what earlier ones left. Drawing with % instead of a standard distribution
// keeps the results the same across standard libraries, since the output of mt19937 itself is
// fixed by the standard.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& original, std::mt19937& rng) {
    std::vector<uint8_t> b = original;
    const int edits = 1 + int(rng() % 8);
    // An edit can remove the last byte; stopping there avoids a modulo by zero in the next draw.
    for (int e = 0; e < edits && !b.empty(); ++e) {
        const size_t at = rng() % b.size();
        switch (rng() % 6) {
            case 0:
                b[at] ^= uint8_t(1u << (rng() % 8));
                break;
            case 1:
                b[at] = uint8_t(rng());
                break;
            case 2:
                b[at] = (rng() & 1) ? 0xFF : 0x00;
                break;
            case 3:
                b.insert(b.begin() + long(at), uint8_t(rng()));
                break;
            case 4:
                b.erase(b.begin() + long(at));
                break;
            default:
                // The position is below the size, so this can only shorten the file, down to
                // nothing when it is 0.
                b.resize(at);
                break;
        }
    }
    return b;
}

// Recomputes every chunk's check value, so that mutations reach libpng's decoding instead of
// stopping at the first check value.
void FixPngCrcs(std::vector<uint8_t>& b) {
    size_t pos = 8;
    while (pos + 12 <= b.size()) {
        const uint32_t length = BigEndian32(&b[pos]);
        // A damaged length that runs past the end stops the repair, so the chunks from there on
        // keep their old check values.
        if (length > b.size() - pos - 12) break;
        const uint32_t crc = uint32_t(crc32(0, &b[pos + 4], length + 4));
        // Stored high byte first: i = 0 takes the shift by 24, i = 3 the shift by 0.
        for (int i = 0; i < 4; ++i) b[pos + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        pos += 12 + length;
    }
}

// Checks that the valid file loads, then feeds mutated copies to the reader, each into a fresh
// image. The reader must return the bit depth on success and 0 or less on failure. A failed ASSERT
// leaves only this function, so the calling test goes on with its next format.
void RunMutations(const char* name, const std::vector<uint8_t>& valid, const Reader& read, int iterations,
                  bool fixPngCrcs = false) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(valid.empty());
    {
        CDib image;
        // Without this check a broken fixture would make the rejections below meaningless.
        ASSERT_GT(read(image, valid), 0) << "the unmutated file must load";
    }
    // Each call starts again from the same seed, so a reported iteration can be reproduced without
    // running the other formats first.
    std::mt19937 rng(20261214u);
    int loaded = 0;
    for (int i = 0; i < iterations; ++i) {
        auto bytes = Mutate(valid, rng);
        // Only odd iterations are repaired, so the even ones still exercise the rejection of wrong
        // check values.
        if (fixPngCrcs && (i & 1)) FixPngCrcs(bytes);
        CDib image;
        int depth = read(image, bytes);
        if (depth > 0) {
            ++loaded;
            // Success means a real picture of sane size.
            ASSERT_TRUE(image.IsValid()) << "iteration " << i;
            ASSERT_GT(image.GetWidth(), 0);
            ASSERT_LE(image.GetWidth(), 16384);
            ASSERT_LE(image.GetHeight(), 16384);
            ASSERT_EQ(image.GetBitDepth(), depth);
        } else {
            // A failed read must also leave the image empty, with no half-filled picture behind.
            ASSERT_EQ(image.GetBitDepth(), 0) << "iteration " << i;
        }
    }
    // Some mutations hit bytes that do not matter; all of them failing would mean the check is off.
    EXPECT_GT(loaded, 0);
}

// Saves a 24 x 17 gradient through the given function and returns the file's bytes. Alpha climbs
// from 0 to 230, red to 207 and green to 240, while blue is x * y cut to its low byte, which gives
// the encoders varied data. A failed save returns an empty vector, which RunMutations reports as a
// failure.
std::vector<uint8_t> SaveAndRead(const CScratchDir& dir, const std::string& name,
                                 const std::function<bool(CDib&, const std::string&)>& save) {
    CDib image;
    image.Create(24, 17, true);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 24; ++x)
            image.GetRow(y)[x] = (uint32_t(x * 10) << 24) | uint32_t(x * 9) << 16 | uint32_t(y * 15) << 8 |
                                 uint32_t((x * y) & 0xFF);
    const std::string path = dir.File(name);
    if (!save(image, path)) return {};
    return ReadBytes(path);
}

// Builds a 16 x 16 LZW file directly with libtiff, covering layouts by sample count, colour model,
// plane arrangement and strips or tiles. It returns an empty vector if the file cannot be created.
std::vector<uint8_t> MakeTiff(const CScratchDir& dir, int samples, int photometric, int planar, bool tiled) {
    const std::string path = dir.File("m.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return {};
    const uint32_t w = 16, h = 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Marks the fourth RGB sample as plain, unpremultiplied alpha. In a CMYK file the fourth
    // sample is the black ink, so the tag must not be set there.
    if (samples == 4 && photometric == PHOTOMETRIC_RGB) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Separate planes hold one sample per pixel each: four-sample planar data is 4 passes over 256
    // bytes, interleaved data 1 pass over 1024. Each plane is written from the same buffer.
    const int planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const int spp = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
    std::vector<uint8_t> buffer(size_t(w) * h * spp);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 7);
    if (tiled) {
        // A single 16 x 16 tile covers the whole picture, so one write per plane is enough. TIFF
        // requires tile sides to be multiples of 16.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        for (int p = 0; p < planes; ++p) TIFFWriteTile(tif, buffer.data(), 0, 0, 0, uint16_t(p));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        // Planes form the outer loop because compressed scanlines have to be written in sequence
        // within a strip, and each plane has its own strips of four rows.
        for (int p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < h; ++y)
                TIFFWriteScanline(tif, buffer.data() + size_t(y) * w * spp, y, uint16_t(p));
    }
    // Closing writes out the directory, so the file must not be read back before this.
    TIFFClose(tif);
    return ReadBytes(path);
}

// Applies per RunMutations call; the sixteen calls in the first test add up to 8000 mutated reads.
constexpr int kIterations = 500;

}  // namespace

TEST(ImageMutation, EveryReaderSurvivesMutatedFiles) {
    CScratchDir dir;
    // The lambdas bring the readers to one signature that returns the depth. JPEG goes through the
    // member LoadFromMemory, the other formats through their own read functions.
    const Reader png = [](CDib& d, const std::vector<uint8_t>& b) {
        return ReadPngMemory(d, b.data(), b.size(), true);
    };
    const Reader jpeg = [](CDib& d, const std::vector<uint8_t>& b) {
        return d.LoadFromMemory(b.data(), b.size(), true);
    };
    const Reader bmp = [](CDib& d, const std::vector<uint8_t>& b) {
        return ReadBmpMemory(d, b.data(), b.size(), true);
    };
    const Reader gif = [](CDib& d, const std::vector<uint8_t>& b) {
        return ReadGifMemory(d, b.data(), b.size(), true);
    };
    const Reader tiff = [](CDib& d, const std::vector<uint8_t>& b) {
        return ReadTiffMemory(d, b.data(), b.size(), true);
    };
    const Reader webp = [](CDib& d, const std::vector<uint8_t>& b) {
        return ReadWebPMemory(d, b.data(), b.size(), true);
    };

    // These are the only runs that turn on check value repair. The temporary name string lives
    // until the end of the full call, so passing its c_str() is valid.
    for (int bits : {4, 8, 24, 32})
        RunMutations(("png " + std::to_string(bits)).c_str(),
                     SaveAndRead(dir, "m.png",
                                 [bits](CDib& d, const std::string& p) { return d.SavePng(p, bits, 0); }),
                     png, kIterations, true);
    for (bool colour : {true, false})
        RunMutations(
            colour ? "jpeg colour" : "jpeg grey",
            SaveAndRead(dir, "m.jpg",
                        [colour](CDib& d, const std::string& p) { return d.SaveJpeg(p, colour, 80, 0); }),
            jpeg, kIterations);
    for (int bits : {4, 8, 24, 32})
        RunMutations(("bmp " + std::to_string(bits)).c_str(),
                     SaveAndRead(dir, "m.bmp",
                                 [bits](CDib& d, const std::string& p) { return d.SaveBmp(p, bits, false); }),
                     bmp, kIterations);
    RunMutations("gif",
                 SaveAndRead(dir, "m.gif", [](CDib& d, const std::string& p) { return d.SaveGif(p, true); }),
                 gif, kIterations);
    for (int quality : {100, 60})
        RunMutations(quality == 100 ? "webp lossless" : "webp lossy",
                     SaveAndRead(dir, "m.webp",
                                 [quality](CDib& d, const std::string& p) { return d.SaveWebP(p, quality); }),
                     webp, kIterations);
    RunMutations("tiff rgba strips", MakeTiff(dir, 4, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false), tiff,
                 kIterations);
    RunMutations("tiff rgb tiles", MakeTiff(dir, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, true), tiff,
                 kIterations);
    // This run combines four ink samples with separate planes, so the reader has to gather each
    // pixel from four places.
    RunMutations("tiff cmyk planar", MakeTiff(dir, 4, PHOTOMETRIC_SEPARATED, PLANARCONFIG_SEPARATE, false),
                 tiff, kIterations);
}

TEST(ImageMutation, CmykAndProgressiveJpegsSurviveMutation) {
    if (!HaveTool("convert")) GTEST_SKIP() << "convert is not installed";
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    // Scaling by 400% turns the 8 x 4 reference into 32 x 16, so the JPEG spans several 8 x 8
    // blocks.
    ASSERT_EQ(RunTool({"convert", ref, "-resize", "400%", "-colorspace", "CMYK", dir.File("c.jpg")}), 0);
    ASSERT_EQ(RunTool({"convert", ref, "-resize", "400%", "-interlace", "JPEG", dir.File("p.jpg")}), 0);
    const Reader jpeg = [](CDib& d, const std::vector<uint8_t>& b) {
        return d.LoadFromMemory(b.data(), b.size(), true);
    };
    RunMutations("cmyk jpeg", ReadBytes(dir.File("c.jpg")), jpeg, kIterations);
    RunMutations("progressive jpeg", ReadBytes(dir.File("p.jpg")), jpeg, kIterations);
}
