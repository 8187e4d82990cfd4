// Reader matrix: pictures made by Debian's tools (ImageMagick, cwebp, tiffcp) or written byte by byte,
// read through CDib::Load and compared with an independent decode or with the colours put in.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "../../data/tools/cmyk_profile_model.h"
#include "foundation/data_archive.h"
#include "image_file_test_helpers.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"

using namespace imgtest;

namespace {

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body; inside a helper it would leave only the helper and the test would run on. The do/while
// wrapper makes it one statement that takes a semicolon.
#define REQUIRE_TOOL(name)                                                \
    do {                                                                  \
        if (!HaveTool(name)) GTEST_SKIP() << name << " is not installed"; \
    } while (0)

// ImageMagick's own decode of a file as 8-bit RGBA.
std::vector<uint8_t> DecodeWithImageMagick(const CScratchDir& dir, const std::string& file, int width,
                                           int height) {
    // The same scratch name serves every call, so a later decode replaces an earlier one. A failed
    // run returns before the read, so old bytes are not taken for a new result.
    std::string raw = dir.File("decoded.rgba");
    if (RunTool({"convert", file, "-depth", "8", "rgba:" + raw}) != 0) return {};
    auto bytes = ReadBytes(raw);
    // The raw output carries no dimensions, so the byte count is the only check on size: a 10 x 4
    // picture must give exactly 160 bytes. An empty result means failure, and callers assert on it
    // before comparing.
    if (bytes.size() != size_t(width) * height * 4) return {};
    return bytes;
}

// Largest channel difference between our pixels and an RGBA byte decode, alpha included.
int MaxDifference(const CDib& image, const std::vector<uint8_t>& rgba) {
    // The decode must hold width * height * 4 bytes for this image's own size, because the index
    // below is not checked. The result is a single worst value, so 0 means an exact match and a
    // tolerance is one comparison.
    int worst = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // The decode stores the bytes red, green, blue, alpha, while GetPixel packs alpha into
            // the top byte, then red, green and blue. Hence e[3] pairs with the shift by 24 and
            // e[0] with the shift by 16.
            const uint8_t* e = &rgba[(size_t(y) * image.GetWidth() + x) * 4];
            uint32_t p = image.GetPixel(x, y);
            int a = int(p >> 24);
            worst = std::max(worst, std::abs(a - e[3]));
            if (e[3] == 0) continue;  // the colour of a fully transparent pixel is not defined by every tool
            worst = std::max({worst, std::abs(int((p >> 16) & 0xFF) - e[0]),
                              std::abs(int((p >> 8) & 0xFF) - e[1]), std::abs(int(p & 0xFF) - e[2])});
        }
    return worst;
}

// PNG numbers are big-endian: the shifts 24, 16, 8 and 0 turn 0x00000102 into the bytes 00 00 01
// 02. Put32 further down is the little-endian counterpart for BMP, and the two must not be mixed.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    // The length field counts the data alone, without the type, the check value or itself. An
    // empty IEND therefore has length 0 and still takes 12 bytes.
    PutBe32(out, uint32_t(data.size()));
    // Marks where the type begins, since the check value covers type and data but not the length
    // written just before.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The sum over data.size() + 4 bytes is worked out before PutBe32 grows the vector, so the
    // pointer into out is still valid when crc32 reads through it.
    PutBe32(out, uint32_t(crc32(0, &out[start], uInt(data.size() + 4))));
}

// A PNG written byte by byte: rows are given already packed (without filter bytes).
std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, int bitDepth, int colourType,
                             const std::vector<std::vector<uint8_t>>& rows,
                             const std::vector<uint8_t>& plte = {}, const std::vector<uint8_t>& trns = {}) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    // The three zeros are the compression method (deflate), the filter method and the interlace
    // method (none). Depth and colour type are written unchecked, so the caller must pass a pair
    // that PNG allows and rows that match it.
    ihdr.insert(ihdr.end(), {uint8_t(bitDepth), uint8_t(colourType), 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);
    // PNG requires the palette before tRNS and both before IDAT. Empty vectors leave the chunk out
    // altogether, which differs from writing one of length 0.
    if (!plte.empty()) PutChunk(out, "PLTE", plte);
    if (!trns.empty()) PutChunk(out, "tRNS", trns);
    std::vector<uint8_t> raw;
    for (const auto& r : rows) {
        // Each PNG row starts with a filter type byte; 0 means the bytes that follow are stored
        // unfiltered, so the rows can be given as plain samples.
        raw.push_back(0);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    // compressBound gives the worst case for the buffer. compress then overwrites packedSize with
    // the real length, and the resize cuts the unused tail, which would otherwise end up inside
    // IDAT.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

// Packs indices of bitDepth bits, most significant first.
std::vector<uint8_t> PackIndices(const std::vector<int>& indices, int bitDepth) {
    // Rounds up to whole bytes: seven indices take 7, 14, 28 or 56 bits at depths 1, 2, 4 and 8,
    // giving rows of 1, 2, 4 and 7 bytes. Unused low bits of the last byte stay zero.
    std::vector<uint8_t> row((indices.size() * size_t(bitDepth) + 7) / 8, 0);
    for (size_t i = 0; i < indices.size(); ++i) {
        size_t bit = i * size_t(bitDepth);
        // At depth 2, index number 1 starts at bit 2, so it is shifted left by 8 - 2 - 2 = 4 into
        // bits 5 and 4. This needs a depth that divides 8, so that no index crosses a byte, and
        // values that fit the depth, as larger ones would spill into their neighbour.
        row[bit / 8] |= uint8_t(indices[i] << (8 - bitDepth - int(bit % 8)));
    }
    return row;
}

}  // namespace

// ---- PNG ------------------------------------------------------------------------------------------

struct PngCase {
    const char* name;
    std::vector<std::string> args;  // ImageMagick options before the output
    // The value expected from both Load and GetBitDepth. It describes the loaded image and not the
    // file's sample size: 16-bit grey is expected as 8, and 16-bit RGB as 24.
    int depth;
    // Grey and palette pictures expect 1 even when made from the opaque reference, while the plain
    // RGB ones expect 0. The flag alone therefore does not say that a picture has transparent
    // pixels.
    int alphaFlag;
};

TEST(ImageReaders, PngColourTypesAndDepthsMatchAnIndependentDecode) {
    REQUIRE_TOOL("convert");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    const std::string refAlpha = WriteReferencePam(dir);
    const std::vector<PngCase> cases = {
        {"grey1",
         {"-colorspace", "Gray", "-threshold", "50%", "-define", "png:color-type=0", "-define",
          "png:bit-depth=1"},
         1,
         1},
        {"grey2",
         {"-colorspace", "Gray", "-depth", "2", "-define", "png:color-type=0", "-define", "png:bit-depth=2"},
         2,
         1},
        {"grey4",
         {"-colorspace", "Gray", "-depth", "4", "-define", "png:color-type=0", "-define", "png:bit-depth=4"},
         4,
         1},
        {"grey8", {"-colorspace", "Gray", "-define", "png:color-type=0", "-define", "png:bit-depth=8"}, 8, 1},
        {"grey16",
         {"-colorspace", "Gray", "-define", "png:color-type=0", "-define", "png:bit-depth=16"},
         8,
         1},
        {"rgb8", {"-define", "png:color-type=2", "-define", "png:bit-depth=8"}, 24, 0},
        {"rgb16", {"-define", "png:color-type=2", "-define", "png:bit-depth=16"}, 24, 0},
        {"palette8", {"-define", "png:color-type=3", "-define", "png:bit-depth=8"}, 8, 1},
        {"interlaced",
         {"-interlace", "PNG", "-define", "png:color-type=2", "-define", "png:bit-depth=8"},
         24,
         0},
    };
    // Made from the reference with alpha. Grey with alpha is expected at depth 8 when its samples
    // have 8 bits but at 32 when they have 16, so the two rows are not interchangeable.
    const std::vector<PngCase> alphaCases = {
        {"greyalpha8",
         {"-colorspace", "Gray", "-define", "png:color-type=4", "-define", "png:bit-depth=8"},
         8,
         1},
        {"greyalpha16",
         {"-colorspace", "Gray", "-define", "png:color-type=4", "-define", "png:bit-depth=16"},
         32,
         1},
        {"rgba8", {"-define", "png:color-type=6", "-define", "png:bit-depth=8"}, 32, 1},
        {"rgba16", {"-define", "png:color-type=6", "-define", "png:bit-depth=16"}, 32, 1},
    };
    // Two passes over the same checks: the opaque reference goes with the first table and the one
    // with alpha with the second.
    for (int withAlpha = 0; withAlpha < 2; ++withAlpha) {
        for (const auto& c : withAlpha ? alphaCases : cases) {
            SCOPED_TRACE(c.name);
            std::string out = dir.File(std::string(c.name) + ".png");
            // The options go between input and output because ImageMagick applies them in order to
            // the picture already read; after the output name they would have no effect.
            std::vector<std::string> argv = {"convert", withAlpha ? refAlpha : ref};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            argv.push_back(out);
            ASSERT_EQ(RunTool(argv), 0);
            CDib image;
            EXPECT_EQ(image.Load(out), c.depth);
            EXPECT_EQ(image.GetBitDepth(), c.depth);
            EXPECT_EQ(image.GetAlphaFlag(), c.alphaFlag);
            ASSERT_EQ(image.GetWidth(), kRefWidth);
            ASSERT_EQ(image.GetHeight(), kRefHeight);
            // The expected pixels come from the PNG just written and not from the reference, so
            // whatever the reduction to grey, fewer levels or a palette changed is in both sides
            // of the comparison.
            auto expected = DecodeWithImageMagick(dir, out, kRefWidth, kRefHeight);
            ASSERT_FALSE(expected.empty());
            EXPECT_LE(MaxDifference(image, expected), 1);  // 16-bit samples: high byte against rounding
        }
    }
}

TEST(ImageReaders, HandWrittenPalettePngsAtEveryDepth) {
    // Four RGB entries: red, green, blue and a dark colour with three different components, which
    // would show swapped channels.
    const uint8_t plte[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    for (int bitDepth : {1, 2, 4, 8}) {
        SCOPED_TRACE(bitDepth);
        // One bit can address only two entries, so that depth gets a palette cut to two colours;
        // the other depths use all four.
        const int colours = bitDepth == 1 ? 2 : 4;
        std::vector<int> indices;
        // Seven pixels do not fill whole bytes at depths 1, 2 and 4, so the second row is read
        // correctly only if each row starts on a new byte.
        for (int x = 0; x < 7; ++x) indices.push_back(x % colours);
        // Both rows are alike. The tRNS data {255, 0} covers the first two entries only, and PNG
        // treats palette entries past its end as opaque.
        auto png =
            MakePng(7, 2, bitDepth, 3, {PackIndices(indices, bitDepth), PackIndices(indices, bitDepth)},
                    std::vector<uint8_t>(plte, plte + 3 * colours), {255, 0});
        CDib image;
        ASSERT_EQ(image.LoadFromMemory(png.data(), png.size()), bitDepth);
        EXPECT_EQ(image.GetAlphaFlag(), 1);
        for (int x = 0; x < 7; ++x) {
            const uint8_t* e = plte + 3 * (x % colours);
            uint32_t alpha = x % colours == 1 ? 0u : 0xFF000000u;  // tRNS makes entry 1 transparent
            // Row 1 is checked rather than row 0, so a wrong row stride shows up. At depth 2, x =
            // 5 uses entry 1: green with alpha 0, so 0x0000FF00 is expected and the colour of a
            // transparent entry has to survive.
            EXPECT_EQ(image.GetPixel(x, 1), alpha | (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2])
                << x;
        }
    }
}

TEST(ImageReaders, RgbPngWithKeyColourRecords24ButCarriesAlpha) {
    // Three RGB pixels; the middle one, 9 9 9, is the colour that the tRNS chunk declares
    // transparent.
    std::vector<uint8_t> row = {1, 2, 3, 9, 9, 9, 1, 2, 3};
    // For RGB pictures tRNS holds one colour as three 16-bit big-endian samples, even at 8 bits
    // per sample. So 0, 9 is the value 9, and six bytes make the whole key.
    auto png = MakePng(3, 1, 8, 2, {row}, {}, {0, 9, 0, 9, 0, 9});
    CDib image;
    // The key colour changes neither the depth nor the flag, only the alpha of the matching
    // pixels. Code that looks at the flag alone would take this picture for opaque.
    ASSERT_EQ(image.LoadFromMemory(png.data(), png.size()), 24);
    EXPECT_EQ(image.GetAlphaFlag(), 0);
    EXPECT_EQ(image.GetPixel(0, 0), 0xFF010203u);
    EXPECT_EQ(image.GetPixel(1, 0) >> 24, 0u);
}

TEST(ImageReaders, PngThatIsDamagedOrTooLargeFails) {
    std::vector<uint8_t> row(12, 7);
    auto good = MakePng(4, 1, 8, 2, {row});
    CDib image;
    // The undamaged picture has to load first; otherwise the failures below would prove nothing
    // about the damage.
    ASSERT_EQ(image.LoadFromMemory(good.data(), good.size()), 24);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto truncated = good;
    // The last 12 bytes are the empty IEND chunk. Cutting 20 also removes the 4-byte check value
    // of IDAT and the last 4 bytes of its compressed data.
    truncated.resize(good.size() - 20);  // inside IDAT
    auto badCrc = good;
    badCrc[8 + 8 + 4] ^= 0x40;  // IHDR width byte without a matching check value
    // 16385 pixels of 3 bytes each: one pixel beyond the limit, in a file that is otherwise
    // complete, so only the size can be the reason for refusal.
    std::vector<uint8_t> wideRow(3 * 16385, 0);
    auto tooWide = MakePng(16385, 1, 8, 2, {wideRow});
    auto tooTall =
        MakePng(1, 20000, 8, 0, std::vector<std::vector<uint8_t>>(20000, std::vector<uint8_t>(1, 0)));
    const std::vector<Case> cases = {
        {"truncated", truncated},
        {"bad IHDR check value", badCrc},
        {"wider than 16384", tooWide},
        {"taller than 16384", tooTall},
        {"signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
        {"seven bytes", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}},
    };
    for (const auto& c : cases) {
        CDib damaged;
        EXPECT_EQ(damaged.LoadFromMemory(c.bytes.data(), c.bytes.size()), 0) << c.name;
        // A failed load must also leave the object without a picture, not just return 0.
        EXPECT_EQ(damaged.GetBitDepth(), 0) << c.name;
    }
}

// The highest resident size of this process so far, in MiB.
long PeakResidentMiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB. It is a high-water mark that never falls when memory is
    // freed, so the difference of two readings shows a large allocation even if it was released in
    // between.
    return usage.ru_maxrss / 1024;
}

// Ancillary chunks that declare 2 GiB in a file of a few bytes (the text chunks and the others libpng
// would allocate at their declared size) are refused as cut short, without the memory they declare:
// the peak resident size of the process hardly moves. A complete file whose text chunks are larger
// than any limit still loads.
TEST(ImageReaders, PngChunkDeclaringTwoGibibytesIsRefusedWithoutTheMemory) {
    CScratchDir dir;
    // Has to be read before the first load, as the mark cannot be reset.
    const long peakBefore = PeakResidentMiB();
    // Width 1, height 1, 8 bits per sample, colour type 2 (RGB): a valid header, so the reader
    // gets as far as the chunk that follows.
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, 1);
    PutBe32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL", "eXIf"}) {
        SCOPED_TRACE(type);
        // Signature, header, then a chunk of 0x7FFFFFFF bytes of which three are there: 44 bytes.
        std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        PutChunk(bytes, "IHDR", ihdr);
        // The largest length PNG allows, 2^31 - 1. A larger value could be refused as an invalid
        // length and would not test the allocation.
        PutBe32(bytes, 0x7FFFFFFFu);
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), {'k', 0, 'x'});
        // 8 bytes of signature, 25 of IHDR (4 length, 4 type, 13 data, 4 check value), 8 for the
        // length and type of the oversized chunk and its 3 data bytes: 44.
        ASSERT_EQ(bytes.size(), 44u);
        const std::string path = dir.File(std::string(type) + ".png");
        ASSERT_TRUE(WriteBytes(path, bytes));
        CDib fromFile;
        EXPECT_EQ(fromFile.Load(path), 0);
        EXPECT_FALSE(fromFile.IsValid());
        CDib fromMemory;
        EXPECT_EQ(fromMemory.LoadFromMemory(bytes.data(), bytes.size()), 0);

        // The same declaration after the pixels: the picture is cut short there too.
        std::vector<uint8_t> row(3, 9);
        std::vector<uint8_t> late = MakePng(1, 1, 8, 2, {row});
        // IEND is 12 bytes long; without it the next chunk the reader meets after IDAT is the one
        // that declares too much.
        late.resize(late.size() - 12);  // without IEND
        PutBe32(late, 0x7FFFFFFFu);
        late.insert(late.end(), type, type + 4);
        late.insert(late.end(), {'k', 0, 'x'});
        CDib cut;
        EXPECT_EQ(cut.LoadFromMemory(late.data(), late.size()), 0);
    }
    // Far below the 2048 MiB that one such chunk declares, yet with room for ordinary growth of
    // the process while the loop runs.
    EXPECT_LT(PeakResidentMiB() - peakBefore, 100) << "the declared sizes were allocated";

    // Complete text chunks beyond libpng's chunk limit, before and after the pixels: not damaged.
    std::vector<uint8_t> row(12, 7);
    std::vector<uint8_t> good = MakePng(4, 1, 8, 2, {row});
    std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    // Pads to 9,437,184 bytes, keyword and its terminating zero included.
    text.resize(9u << 20, 'x');
    // The first 33 bytes are the signature (8) and the IHDR chunk (25), so the text lands directly
    // after the header, where PNG accepts it.
    std::vector<uint8_t> withText(good.begin(), good.begin() + 33);
    PutChunk(withText, "tEXt", text);
    // Copies everything between the header and the 12-byte IEND, here the IDAT chunk, so the
    // second text chunk follows the pixels.
    withText.insert(withText.end(), good.begin() + 33, good.end() - 12);
    PutChunk(withText, "iTXt", text);
    withText.insert(withText.end(), good.end() - 12, good.end());
    CDib image;
    ASSERT_EQ(image.LoadFromMemory(withText.data(), withText.size()), 24);
    // The last pixel of the row, so the picture has been decoded to its end despite the text on
    // both sides. All sample bytes were 7.
    EXPECT_EQ(image.GetPixel(3, 0), 0xFF070707u);
}

// ---- JPEG and CMYK ---------------------------------------------------------------------------------

class CmykProfileScope {
public:
    // Puts the process-wide CMYK profile into a known state for the life of the object: the
    // profile built from the model, or none. Since the profile is global, two scopes alive at once
    // would overwrite each other, and the first to end would clear it for both.
    explicit CmykProfileScope(bool set) {
        if (set) {
            cmsHPROFILE profile = cmyk_model::BuildProfile();
            cmsUInt32Number size = 0;
            // With a null buffer Little CMS only reports the number of bytes needed; the second
            // call fills the buffer that has been sized to match.
            cmsSaveProfileToMem(profile, nullptr, &size);
            m_bytes.resize(size);
            cmsSaveProfileToMem(profile, m_bytes.data(), &size);
            cmsCloseProfile(profile);
            // EXPECT and not ASSERT, because a failing ASSERT returns a value, which a constructor
            // cannot do.
            EXPECT_TRUE(SetCmykProfile(m_bytes.data(), m_bytes.size()));
        } else {
            SetCmykProfile(nullptr, 0);
        }
    }
    // Runs on early returns from a failed ASSERT too, so the next test does not inherit the
    // profile.
    ~CmykProfileScope() { SetCmykProfile(nullptr, 0); }
    // Empty when the scope was made without a profile. The reference is valid only while the scope
    // lives.
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The top row of the reference picture (full colours) must come back within tolerance.
void ExpectReferenceColours(const CDib& image, int tolerance) {
    // A failing ASSERT leaves this helper and not the calling test. It still keeps the loop from
    // reading pixels outside a picture of the wrong size.
    ASSERT_EQ(image.GetWidth(), kRefWidth);
    ASSERT_EQ(image.GetHeight(), kRefHeight);
    // The comparison covers all rows of the picture, and each pixel must be fully opaque whatever
    // colour tolerance the caller passes.
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x) {
            EXPECT_EQ(image.GetPixel(x, y) >> 24, 0xFFu);
            EXPECT_LE(ColourDistance(image.GetPixel(x, y), ReferenceColour(x, y)), tolerance)
                << x << "," << y << std::hex << " got " << image.GetPixel(x, y) << " want "
                << ReferenceColour(x, y);
        }
}

TEST(ImageReaders, JpegRgbAndGreyAndContentDecidesOverExtension) {
    REQUIRE_TOOL("convert");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    // A JPEG named .png and a PNG named .jpg load by content.
    ASSERT_EQ(
        RunTool({"convert", ref, "-quality", "100", "-sampling-factor", "1x1", "jpg:" + dir.File("x.png")}),
        0);
    // The format prefix decides what ImageMagick writes, whatever the extension says; without it
    // the name x.jpg would give a JPEG.
    ASSERT_EQ(RunTool({"convert", ref, "PNG24:" + dir.File("x.jpg")}), 0);
    ASSERT_EQ(RunTool({"convert", ref, "-colorspace", "Gray", "-quality", "100", dir.File("grey.jpg")}), 0);

    CDib jpeg;
    EXPECT_EQ(jpeg.Load(dir.File("x.png")), 24);
    EXPECT_EQ(jpeg.GetAlphaFlag(), 0);
    // JPEG stays lossy at quality 100, hence a tolerance of 12. The 1x1 sampling keeps colour at
    // full resolution, so neighbouring colours do not bleed into each other. The PNG below has to
    // match exactly.
    ExpectReferenceColours(jpeg, 12);
    CDib png;
    EXPECT_EQ(png.Load(dir.File("x.jpg")), 24);
    ExpectReferenceColours(png, 0);
    CDib grey;
    // A grey JPEG is loaded as a 24-bit picture, unlike a grey PNG, which keeps depth 8.
    ASSERT_EQ(grey.Load(dir.File("grey.jpg")), 24);
    uint32_t p = grey.GetPixel(6, 0);  // white column
    EXPECT_GE(p & 0xFF, 250u);
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
}

TEST(ImageReaders, CmykJpegWithAndWithoutProfiles) {
    REQUIRE_TOOL("convert");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    // Lives to the end of the test on purpose: its bytes are written out as a file here and handed
    // to the deferred source further down, even after the global profile has been cleared.
    CmykProfileScope profile(true);
    const std::string cmykIcc = dir.File("cmyk.icc");
    WriteBytes(cmykIcc, profile.Bytes());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(srgb, dir.File("srgb.icc").c_str()));
    cmsCloseProfile(srgb);

    // Plain CMYK without a profile, and CMYK converted through our profile and embedded.
    const std::string plain = dir.File("plain.jpg"), embedded = dir.File("embedded.jpg");
    ASSERT_EQ(
        RunTool({"convert", ref, "-colorspace", "CMYK", "-quality", "100", "-sampling-factor", "1x1", plain}),
        0);
    // The first profile option assigns sRGB to the untagged picture; the second converts from it
    // to the CMYK profile and embeds that one. With a single option the picture would only be
    // tagged, not converted.
    ASSERT_EQ(RunTool({"convert", ref, "-profile", dir.File("srgb.icc"), "-profile", cmykIcc, "-quality",
                       "100", "-sampling-factor", "1x1", embedded}),
              0);

    {
        CDib image;  // with the global profile set
        EXPECT_EQ(image.Load(plain), 24);
        // The tolerance is wide because the ink values come from ImageMagick's own formula and go
        // back through a profile that knows nothing of it.
        ExpectReferenceColours(image, 40);
        CDib withOwn;
        EXPECT_EQ(withOwn.Load(embedded), 24);
        ExpectReferenceColours(withOwn, 40);
    }
    // Clears only the global profile; the scope object still holds the bytes.
    SetCmykProfile(nullptr, 0);
    {
        // No profile at all: the plain formula, never a black picture.
        CDib image;
        EXPECT_EQ(image.Load(plain), 24);
        ExpectReferenceColours(image, 40);
        CDib fromMemory;
        auto bytes = ReadBytes(plain);
        EXPECT_EQ(fromMemory.LoadFromMemory(bytes.data(), bytes.size()), 24);
        ExpectReferenceColours(fromMemory, 40);
    }
    {
        // A deferred profile is read once, by the first reader that asks for it, and then used.
        int reads = 0;
        SetCmykProfileSource([&] {
            ++reads;
            return profile.Bytes();
        });
        ASSERT_EQ(RunTool({"convert", ref, "PNG24:" + dir.File("rgb.png")}), 0);
        CDib png;
        EXPECT_EQ(png.Load(dir.File("rgb.png")), 24);
        // Loading an RGB picture must not touch the source: the cost of reading the profile falls
        // only on CMYK pictures.
        EXPECT_EQ(reads, 0);
        CDib image;
        EXPECT_EQ(image.Load(plain), 24);
        ExpectReferenceColours(image, 40);
        EXPECT_EQ(reads, 1);
        EXPECT_NE(g_CmykProfile, nullptr);
        CDib again;
        EXPECT_EQ(again.Load(plain), 24);
        // The second CMYK load uses the profile already opened, so the count stays at 1.
        EXPECT_EQ(reads, 1);
        // A source with nothing to give leaves no profile.
        SetCmykProfileSource([] { return std::vector<unsigned char>(); });
        EXPECT_EQ(CmykProfile(), nullptr);
    }
}

// A JPEG that ends early or whose data is corrupt fails: the library would pad what is missing with
// grey or smear the rows after the damage, and a picture that is not the file's is never drawn.
TEST(ImageReaders, TruncatedOrCorruptJpegFails) {
    REQUIRE_TOOL("convert");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    ASSERT_EQ(RunTool({"convert", ref, "-resize", "64x32", dir.File("a.jpg")}), 0);
    // Interlaced here means progressive: the picture is spread over several scans, so a cut in the
    // last one leaves a complete but coarser picture that still has to be refused.
    ASSERT_EQ(RunTool({"convert", ref, "-resize", "64x32", "-interlace", "JPEG", dir.File("p.jpg")}), 0);
    for (const char* name : {"a.jpg", "p.jpg"}) {
        auto bytes = ReadBytes(dir.File(name));
        CDib whole;
        ASSERT_EQ(whole.LoadFromMemory(bytes.data(), bytes.size()), 24) << name;
        // The file as written, read from disk, loads too.
        CDib fromFile;
        EXPECT_EQ(LoadImageFile(fromFile, dir.File(name)), 24) << name;
        size_t sos = 0, lastScan = 0;
        // Looks for the start-of-scan marker FF DA. Within scan data a real FF byte is followed by
        // 00, so the data itself cannot look like one. The bound keeps the two length bytes after
        // the marker inside the buffer.
        for (size_t i = 0; i + 3 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
                // Zero can stand for not found, because offset 0 belongs to the marker that opens
                // every JPEG.
                if (sos == 0) sos = i;
                // The big-endian length counts its own two bytes but not the marker. For a header
                // of length 12 the data starts at i + 2 + 12. Each match overwrites the value, so
                // the last scan remains.
                lastScan = i + 2 + (size_t(bytes[i + 2]) << 8 | bytes[i + 3]);
            }
        ASSERT_GT(sos, 0u);
        // The same sum for the first scan. When the file has a single scan, this equals lastScan.
        const size_t scanStart = sos + 2 + (size_t(bytes[sos + 2]) << 8 | bytes[sos + 3]);
        // Inside the headers, right after the first scan's header, inside the last scan, and only the
        // end-of-image marker missing.
        for (size_t cut :
             {size_t(2), size_t(100), scanStart + 2, (lastScan + bytes.size()) / 2, bytes.size() - 2}) {
            CDib image;
            // Passing a shorter length is the whole cut; the buffer itself is left intact for the
            // next round.
            EXPECT_EQ(image.LoadFromMemory(bytes.data(), cut), 0) << name << " cut at " << cut;
            const std::string path = dir.File(std::string("cut_") + name);
            // The stream is a temporary, so it is closed at the end of this statement and the data
            // is in the file before it is loaded. Opening truncates, so a shorter cut leaves no
            // tail of the longer one before it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(cut));
            // Starts as kNone, so kDamaged can only have come from the call.
            EImageLoadFailure why = EImageLoadFailure::kNone;
            EXPECT_EQ(LoadImageFile(image, path, false, &why), 0) << name << " cut at " << cut;
            EXPECT_EQ(why, EImageLoadFailure::kDamaged) << name << " cut at " << cut;
        }
        // Corrupt entropy data in the middle of the first scan: a marker where data should be.
        auto corrupt = bytes;
        // FF D3 is a restart marker, placed where the decoder expects coded data. The length, the
        // headers and the end marker are untouched, so the damage can be noticed only while
        // decoding.
        corrupt[scanStart + 20] = 0xFF;
        corrupt[scanStart + 21] = 0xD3;
        CDib image;
        EXPECT_EQ(image.LoadFromMemory(corrupt.data(), corrupt.size()), 0) << name << " corrupt";
    }
}

// ---- BMP ---------------------------------------------------------------------------------------------

namespace {

// Little-endian, low byte first: 0x1234 becomes 34 12. Bits above 16 are dropped, which Put32
// relies on when it writes the low half and then the high half.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A BMP written byte by byte. rows are bottom-up file rows, already padded.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, int bits, const std::vector<uint32_t>& table,
                             const std::vector<std::vector<uint8_t>>& rows, uint32_t compression = 0,
                             uint32_t clrUsed = 0) {
    std::vector<uint8_t> b;
    size_t dataSize = 0;
    for (const auto& r : rows) dataSize += r.size();
    // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per
    // table entry: with five colours at 54 + 20 = 74.
    uint32_t off = 54 + 4 * uint32_t(table.size());
    b.push_back('B');
    b.push_back('M');
    Put32(b, uint32_t(off + dataSize));
    Put32(b, 0);
    Put32(b, off);
    Put32(b, 40);
    Put32(b, uint32_t(width));
    // The cast keeps the bit pattern, so a height of -1 is stored as FFFFFFFF, which BMP reads as
    // one row stored top-down.
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, uint32_t(bits));
    Put32(b, compression);
    Put32(b, uint32_t(dataSize));
    Put32(b, 0);
    Put32(b, 0);
    // Zero is the BMP convention for a full table at this bit count; a caller with a shorter table
    // has to pass its size.
    Put32(b, clrUsed);
    Put32(b, 0);
    // Colours are given as 0xRRGGBB; written low byte first they come out in the order the table
    // needs. 0x123456 becomes 56 34 12 00.
    for (uint32_t c : table) Put32(b, c & 0xFFFFFF);  // blue, green, red, reserved
    for (const auto& r : rows) b.insert(b.end(), r.begin(), r.end());
    return b;
}

}  // namespace

TEST(ImageReaders, BmpEveryBitCount) {
    CScratchDir dir;
    const std::vector<uint32_t> table16 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    struct Case {
        int bits;
        std::vector<uint8_t> row;  // one file row of 3 pixels, padded
        uint32_t expected[3];
    };
    // How the packed rows read: 0xA0 is binary 1010, so set, clear, set; 0x12 0x40 holds the 4-bit
    // indices 1, 2 and 4. At 24 bits the 9 pixel bytes get 3 of padding, and at 32 bits the fourth
    // byte is expected back as alpha.
    const std::vector<Case> cases = {
        // 1 bit: set = white, clear = black, whatever the colour table says (red and green here).
        {1, {0xA0, 0, 0, 0}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
        {4, {0x12, 0x40, 0, 0}, {0xFFFF0000, 0xFF00FF00, 0xFF123456}},
        {8, {3, 4, 1, 0}, {0xFF0000FF, 0xFF123456, 0xFFFF0000}},
        {24,
         {0x03, 0x02, 0x01, 0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0, 0, 0},
         {0xFF010203, 0xFF102030, 0xFFFFFFFF}},
        {32,
         {0x03, 0x02, 0x01, 0x80, 0x30, 0x20, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         {0x80010203, 0x00102030, 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<uint32_t> table;
        if (c.bits == 1)
            table = {0xFF0000, 0x00FF00};
        else if (c.bits <= 8)
            table = table16;
        // Two rows: the file's first row is the image's bottom row.
        std::vector<uint8_t> zeros(c.row.size(), 0);
        // The row under test comes second and so belongs to the top, y = 0. If the rows were not
        // turned over, the checks below would see the zeros. The table size goes in as the colour
        // count because the tables are shorter than 16 or 256 entries.
        auto bmp = MakeBmp(3, 2, c.bits, table, {zeros, c.row}, 0, uint32_t(table.size()));
        const std::string path = dir.File("b" + std::to_string(c.bits) + ".bmp");
        WriteBytes(path, bmp);
        CDib image;
        // The depth of the file is kept, including 1 and 4; nothing is widened to 8 or 24.
        ASSERT_EQ(image.Load(path), c.bits);
        EXPECT_EQ(image.GetAlphaFlag(), c.bits == 32 ? 1 : 0);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(image.GetPixel(x, 0), c.expected[x]) << x;
    }
}

TEST(ImageReaders, BmpMadeByImageMagickMatchesItsDecode) {
    REQUIRE_TOOL("convert");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    const std::string out = dir.File("im.bmp");
    // TrueColor keeps ImageMagick from choosing a palette for the few colours of the reference,
    // and the prefix selects the version 3 header.
    ASSERT_EQ(RunTool({"convert", ref, "-type", "TrueColor", "BMP3:" + out}), 0);
    CDib image;
    ASSERT_EQ(image.Load(out), 24);
    ExpectReferenceColours(image, 0);
}

TEST(ImageReaders, BmpThatIsUnsupportedOrDamagedFails) {
    // One 24-bit pixel and its padding byte, as BMP rows are filled up to a multiple of 4.
    std::vector<uint8_t> row = {1, 2, 3, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto good = MakeBmp(1, 1, 24, {}, {row});
    auto truncated = good;
    // Removes just the padding byte: a row without its padding already counts as cut short.
    truncated.pop_back();
    auto notBm = good;
    notBm[0] = 'X';
    // Each entry differs from a loadable file in one respect. A width of 16385 at 1 bit needs 2049
    // bytes, padded to 2052. In the overflow case, 4-byte rows times 0x7FFFFFFF give 0x1FFFFFFFC,
    // which wraps to 0xFFFFFFFC in 32 bits, so a narrow size check could be passed.
    std::vector<Case> cases = {
        {"top-down rows", MakeBmp(1, -1, 24, {}, {row})},
        {"run-length compression", MakeBmp(1, 1, 8, std::vector<uint32_t>(256), {row}, 1)},
        {"16 bits", MakeBmp(1, 1, 16, {}, {row})},
        {"truncated pixels", truncated},
        {"no BM signature", notBm},
        {"wider than 16384", MakeBmp(16385, 1, 1, {0, 0}, {std::vector<uint8_t>(2052, 0)})},
        {"height that overflows the size check", MakeBmp(8, 0x7FFFFFFF, 1, {0, 0}, {row})},
        {"zero width", MakeBmp(0, 1, 24, {}, {row})},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
    };
    CScratchDir dir;
    CDib ok;
    WriteBytes(dir.File("good.bmp"), good);
    ASSERT_EQ(ok.Load(dir.File("good.bmp")), 24);
    for (const auto& c : cases) {
        WriteBytes(dir.File("bad.bmp"), c.bytes);
        CDib image;
        EXPECT_EQ(image.Load(dir.File("bad.bmp")), 0) << c.name;
    }
}

TEST(ImageReaders, BmpIndexBeyondTheSuppliedColoursIsBlack) {
    // Two colours declared for an 8-bit picture: index 200 has no entry.
    auto bmp = MakeBmp(2, 1, 8, {0x00FF00, 0x0000FF}, {{1, 200, 0, 0}}, 0, 2);
    CDib image;
    CScratchDir dir;
    WriteBytes(dir.File("x.bmp"), bmp);
    ASSERT_EQ(image.Load(dir.File("x.bmp")), 8);
    EXPECT_EQ(image.GetPixel(0, 0), 0xFF0000FFu);
    // Opaque black rather than whatever lies behind the two supplied entries; the load itself
    // still succeeds.
    EXPECT_EQ(image.GetPixel(1, 0), 0xFF000000u);
}

// ---- archive entry names ---------------------------------------------------------------------------------

TEST(ImageReaders, ArchiveEntryNamesForPngJpegAndBmpOnly) {
    REQUIRE_TOOL("convert");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    ASSERT_EQ(RunTool({"convert", ref, "PNG24:" + dir.File("pic.png")}), 0);
    ASSERT_EQ(RunTool({"convert", ref, "-quality", "100", "-sampling-factor", "1x1", dir.File("pic.jpg")}),
              0);
    ASSERT_EQ(RunTool({"convert", ref, "-type", "TrueColor", "BMP3:" + dir.File("pic.bmp")}), 0);
    ASSERT_EQ(RunTool({"convert", ref, dir.File("pic.gif")}), 0);
    const std::string archivePath = dir.File("pics.dat");
    {
        // The inner block ends the life of the archive object before the entries are read back
        // through their path names.
        CDataArchive archive(archivePath, 1);
        for (const char* name : {"pic.png", "pic.jpg", "pic.bmp", "pic.gif"}) {
            auto bytes = ReadBytes(dir.File(name));
            ASSERT_NE(archive.AddEntryFromMemory(bytes.data(), bytes.size(), name, 0), nullptr);
        }
    }
    struct Case {
        std::string path;
        int depth;
    };
    // The vertical bar and the number sign both separate archive from entry. Depth 0 marks a path
    // that must fail.
    const std::vector<Case> cases = {
        {archivePath + "|pic.png", 24},    {archivePath + "#pic.png", 24}, {archivePath + "|pic.jpg", 24},
        {archivePath + "#pic.jpg", 24},    {archivePath + "|pic.bmp", 24}, {archivePath + "#pic.bmp", 24},
        {archivePath + "|pic.gif", 0},  // GIF reads plain files only
        {archivePath + "|missing.png", 0},
    };
    for (const auto& c : cases) {
        CDib image;
        EXPECT_EQ(image.Load(c.path), c.depth) << c.path;
        // Failed loads have no pixels to compare. Only the JPEG entry gets a tolerance; PNG and
        // BMP are lossless and must match exactly.
        if (c.depth) ExpectReferenceColours(image, c.path.find(".jpg") != std::string::npos ? 12 : 0);
    }
}

TEST(ImageReaders, NumberSignInsideAFolderNameIsAPlainPath) {
    REQUIRE_TOOL("convert");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    // The number sign can also separate an archive from its entry, so a path like this one could
    // be split at the wrong place.
    const std::string folder = dir.File("A#B");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(RunTool({"convert", ref, "PNG24:" + folder + "/pic.png"}), 0);
    ASSERT_EQ(RunTool({"convert", ref, "-type", "TrueColor", "BMP3:" + folder + "/pic.bmp"}), 0);
    CDib png, bmp;
    EXPECT_EQ(png.Load(folder + "/pic.png"), 24);
    EXPECT_EQ(bmp.Load(folder + "/pic.bmp"), 24);
}

// ---- GIF, TIFF, WebP through the dispatch ---------------------------------------------------------------

TEST(ImageReaders, GifMadeByImageMagickPlainAndInterlaced) {
    REQUIRE_TOOL("convert");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    // Enlarging by eight gives at least 8 rows, the number needed for each of the four passes of
    // an interlaced GIF to hold a row.
    ASSERT_EQ(RunTool({"convert", ref, "-resize", "800%", dir.File("plain.gif")}), 0);
    ASSERT_EQ(RunTool({"convert", ref, "-resize", "800%", "-interlace", "GIF", dir.File("interlaced.gif")}),
              0);
    for (const char* name : {"plain.gif", "interlaced.gif"}) {
        CDib image;
        ASSERT_EQ(image.Load(dir.File(name)), 8) << name;
        EXPECT_EQ(image.GetAlphaFlag(), 1);
        auto expected = DecodeWithImageMagick(dir, dir.File(name), kRefWidth * 8, kRefHeight * 8);
        ASSERT_FALSE(expected.empty());
        // Both pictures are indexed and lossless, so no difference is allowed; rows put back in
        // the wrong order would show here.
        EXPECT_EQ(MaxDifference(image, expected), 0) << name;
    }
}

TEST(ImageReaders, TiffRgbAndCmykLayouts) {
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("tiffcp");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    const std::string refAlpha = WriteReferencePam(dir);
    ASSERT_EQ(RunTool({"convert", ref, "-compress", "None", dir.File("rgb.tif")}), 0);
    ASSERT_EQ(RunTool({"convert", refAlpha, "-compress", "LZW", dir.File("rgba.tiff")}), 0);
    ASSERT_EQ(RunTool({"convert", ref, "-colorspace", "CMYK", "-compress", "None", dir.File("cmyk.tif")}), 0);
    // Stores each ink in a plane of its own, where the other files interleave the four samples of
    // a pixel.
    ASSERT_EQ(RunTool({"tiffcp", "-p", "separate", dir.File("cmyk.tif"), dir.File("cmyk-planar.tif")}), 0);
    // Tiles of 16 x 16 in place of strips: tiles on the right and bottom edges are padded, and the
    // padding must not reach the picture.
    ASSERT_EQ(
        RunTool({"tiffcp", "-t", "-w", "16", "-l", "16", dir.File("cmyk.tif"), dir.File("cmyk-tiled.tif")}),
        0);
    // Deflate compression with one row per strip, so the reader has to join many strips.
    ASSERT_EQ(RunTool({"tiffcp", "-c", "zip", "-r", "1", dir.File("rgb.tif"), dir.File("rgb-strips.tif")}),
              0);

    for (const char* name : {"rgb.tif", "rgb-strips.tif"}) {
        CDib image;
        // A loaded TIFF returns 1 and not a bit depth as the other formats do, so callers can test
        // for non-zero but not compare with 24.
        EXPECT_EQ(image.Load(dir.File(name)), 1) << name;
        EXPECT_EQ(image.GetAlphaFlag(), 0);
        ExpectReferenceColours(image, 0);
    }
    {
        CDib image;
        ASSERT_EQ(image.Load(dir.File("rgba.tiff")), 1);
        auto expected = DecodeWithImageMagick(dir, dir.File("rgba.tiff"), kRefWidth, kRefHeight);
        ASSERT_FALSE(expected.empty());
        EXPECT_LE(MaxDifference(image, expected), 2);  // straight alpha back from libtiff's premultiplied
        EXPECT_EQ(image.GetPixel(kRefWidth - 1, 0) >> 24, 0u);
    }
    // CMYK: libtiff's own conversion without a profile, raw samples through the profile with one.
    for (bool withProfile : {false, true}) {
        // Made anew in each pass and cleared at its end, so the pass without a profile really has
        // none. The colours must come out right both ways, for all three layouts.
        CmykProfileScope profile(withProfile);
        for (const char* name : {"cmyk.tif", "cmyk-planar.tif", "cmyk-tiled.tif"}) {
            SCOPED_TRACE(std::string(name) + (withProfile ? " with profile" : " without profile"));
            CDib image;
            ASSERT_EQ(image.Load(dir.File(name)), 1);
            ExpectReferenceColours(image, 40);
        }
    }
}

TEST(ImageReaders, WebPLossyLosslessAndAlpha) {
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("cwebp");
    CScratchDir dir;
    const std::string ref = WriteReferencePpm(dir);
    const std::string refAlpha = WriteReferencePam(dir);
    ASSERT_EQ(RunTool({"convert", ref, dir.File("ref.png")}), 0);
    ASSERT_EQ(RunTool({"convert", refAlpha, dir.File("refa.png")}), 0);
    ASSERT_EQ(RunTool({"cwebp", "-quiet", "-lossless", dir.File("ref.png"), "-o", dir.File("lossless.webp")}),
              0);
    ASSERT_EQ(RunTool({"cwebp", "-quiet", "-q", "100", dir.File("ref.png"), "-o", dir.File("lossy.webp")}),
              0);
    // Without the exact option cwebp may change the colour of fully transparent pixels to compress
    // better.
    ASSERT_EQ(RunTool({"cwebp", "-quiet", "-lossless", "-exact", dir.File("refa.png"), "-o",
                       dir.File("alpha.webp")}),
              0);

    CDib lossless;
    ASSERT_EQ(lossless.Load(dir.File("lossless.webp")), 24);
    EXPECT_EQ(lossless.GetAlphaFlag(), 0);
    ExpectReferenceColours(lossless, 0);
    CDib lossy;
    // Only depth and width are checked: lossy WebP stores colour at reduced resolution, so single
    // pixels next to another colour can be far off.
    ASSERT_EQ(lossy.Load(dir.File("lossy.webp")), 24);
    EXPECT_EQ(lossy.GetWidth(), kRefWidth);
    CDib alpha;
    ASSERT_EQ(alpha.Load(dir.File("alpha.webp")), 32);
    EXPECT_EQ(alpha.GetAlphaFlag(), 1);
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x) {
            uint32_t want = ReferenceAlphaColour(x, y);
            EXPECT_EQ(alpha.GetPixel(x, y) >> 24, want >> 24);
            if (want >> 24) EXPECT_EQ(ColourDistance(alpha.GetPixel(x, y), want), 0);
        }

    auto bytes = ReadBytes(dir.File("lossless.webp"));
    // The size in the RIFF header now promises more than the file holds. The load must fail and
    // leave no partly decoded picture.
    bytes.resize(bytes.size() - 8);
    WriteBytes(dir.File("cut.webp"), bytes);
    CDib cut;
    EXPECT_EQ(cut.Load(dir.File("cut.webp")), 0);
    EXPECT_EQ(cut.GetBitDepth(), 0);
}

TEST(ImageReaders, MissingFilesAndUnknownContentFail) {
    CScratchDir dir;
    WriteBytes(dir.File("text.png"), {'h', 'e', 'l', 'l', 'o'});
    for (const std::string name :
         {"none.png", "none.gif", "none.bmp", "none.tif", "none.webp", "none", "text.png"}) {
        CDib image;
        EXPECT_EQ(image.Load(dir.File(name)), 0) << name;
        EXPECT_FALSE(image.GetBitDepth()) << name;
    }
    CDib image;
    // No data at all is an ordinary failure that returns 0, not a crash.
    EXPECT_EQ(image.LoadFromMemory(nullptr, 0), 0);
}

// A picture that does not load says why: what the messages name for the user.
TEST(ImageReaders, AFailedLoadSaysWhy) {
    CScratchDir dir;
    WriteBytes(dir.File("text.png"), {'h', 'e', 'l', 'l', 'o'});
    std::ofstream(dir.File("empty.jpg"), std::ios::binary).close();
    ASSERT_EQ(::mkdir(dir.File("folder.png").c_str(), 0700), 0);
    // Opening a pipe for reading blocks until someone writes to it, so the file type has to be
    // found out without such an open, or this test would hang.
    ASSERT_EQ(::mkfifo(dir.File("fifo.gif").c_str(), 0600), 0);
    // The link exists but its target does not; the expected answer is the one for a missing file.
    ASSERT_EQ(::symlink(dir.File("gone.png").c_str(), dir.File("dangling.png").c_str()), 0);
    CDib good;
    ASSERT_TRUE(good.Create(4, 4, true));
    ASSERT_TRUE(good.SavePng(dir.File("good.png"), 24, 0));
    // Good pictures beyond the readers' side limit: too large, not damaged.
    WriteBytes(dir.File("wide.png"), MakePng(20000, 1, 8, 0, {std::vector<uint8_t>(20000, 9)}));
    // A header declaring 2 x 20000 (0x20, 0x4E is 0x4E20, low byte first), followed by the end
    // mark and no image. Too large is expected, so the declared size has to be judged before the
    // absent pixels.
    WriteBytes(dir.File("tall.gif"), {'G', 'I', 'F', '8', '9', 'a', 2, 0, 0x20, 0x4E, 0, 0, 0, ';'});
    const std::vector<unsigned char> png = ReadBytes(dir.File("good.png"));
    const std::string text = "hello";
    // One real picture and one text under a picture's name, so that a bad entry can be told from
    // an absent one.
    ASSERT_TRUE(SaveArchiveAtomically(dir.File("pics.dat"), {{"good.png", png.data(), png.size()},
                                                             {"text.png", text.data(), text.size()}}));
    const struct {
        std::string path;
        EImageLoadFailure why;
    } cases[] = {
        {dir.File("none.png"), EImageLoadFailure::kNotFound},
        {dir.File("dangling.png"), EImageLoadFailure::kNotFound},
        {dir.File("no/folder/x.png"), EImageLoadFailure::kNotFound},
        {dir.File("text.png"), EImageLoadFailure::kDamaged},
        {dir.File("empty.jpg"), EImageLoadFailure::kDamaged},
        {dir.File("folder.png"), EImageLoadFailure::kNotRegularFile},
        {dir.File("fifo.gif"), EImageLoadFailure::kNotRegularFile},
        {"/dev/zero", EImageLoadFailure::kNotRegularFile},
        // An archive entry: the archive itself decides.
        {dir.File("none.dat|x.png"), EImageLoadFailure::kNotFound},
        {dir.File("text.png|x.png"), EImageLoadFailure::kDamaged},
        // A readable archive tells an entry it does not hold from one that is no picture.
        {dir.File("pics.dat|good.png"), EImageLoadFailure::kNone},
        {dir.File("pics.dat|gone.png"), EImageLoadFailure::kNotInArchive},
        {dir.File("pics.dat#gone.png"), EImageLoadFailure::kNotInArchive},
        {dir.File("pics.dat|text.png"), EImageLoadFailure::kDamaged},
        {dir.File("good.png"), EImageLoadFailure::kNone},
        {dir.File("wide.png"), EImageLoadFailure::kTooLarge},
        {dir.File("tall.gif"), EImageLoadFailure::kTooLarge},
    };
    for (const auto& c : cases) {
        CDib image;
        // Starts with a failure value, so the kNone rows also show that a successful load
        // overwrites what the caller left there.
        EImageLoadFailure why = EImageLoadFailure::kDamaged;
        LoadImageFile(image, c.path, false, &why);
        EXPECT_EQ(why, c.why) << c.path;
    }
    // Only a user the system does not let through sees "Permission denied".
    if (::geteuid() != 0) {
        ASSERT_TRUE(good.SavePng(dir.File("locked.png"), 24, 0));
        // Takes away all permissions, the owner's included. The file still exists and is a good
        // picture, so only the refused open can explain the failure.
        ASSERT_EQ(::chmod(dir.File("locked.png").c_str(), 0), 0);
        CDib image;
        EImageLoadFailure why = EImageLoadFailure::kNone;
        EXPECT_EQ(LoadImageFile(image, dir.File("locked.png"), false, &why), 0);
        EXPECT_EQ(why, EImageLoadFailure::kPermissionDenied);
    }
}

// ---- the shipped CMYK profile --------------------------------------------------------------------------

TEST(ImageReaders, ShippedCmykProfileModelAndSetCmykProfile) {
    CmykProfileScope profile(true);
    ASSERT_NE(g_CmykProfile, nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Little CMS names the input side first, so the two transforms are the same pair of profiles
    // in opposite directions.
    cmsHTRANSFORM toRgb = cmsCreateTransform(static_cast<cmsHPROFILE>(g_CmykProfile), TYPE_CMYK_8, srgb,
                                             TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsHTRANSFORM toCmyk = cmsCreateTransform(srgb, TYPE_RGB_8, static_cast<cmsHPROFILE>(g_CmykProfile),
                                              TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    // The transforms hold what they need from the profile, so it can be closed as soon as both
    // exist.
    cmsCloseProfile(srgb);
    ASSERT_NE(toRgb, nullptr);
    ASSERT_NE(toCmyk, nullptr);
    struct Case {
        uint8_t cmyk[4];
        uint32_t rgb;
    };
    // Bare paper and each ink alone at full strength; 0 is no ink and 255 is 100 %. Cyan ink takes
    // away red, which leaves 0x00FFFF.
    const Case cases[] = {{{0, 0, 0, 0}, 0xFFFFFF},
                          {{255, 0, 0, 0}, 0x00FFFF},
                          {{0, 255, 0, 0}, 0xFF00FF},
                          {{0, 0, 255, 0}, 0xFFFF00},
                          {{0, 0, 0, 255}, 0x000000}};
    for (const auto& c : cases) {
        uint8_t rgb[3];
        cmsDoTransform(toRgb, c.cmyk, rgb, 1);
        EXPECT_LE(ColourDistance((uint32_t(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2], c.rgb), 4);
    }
    // Black generation and the ink limit: a deep black uses black ink and stays within 300 %.
    const uint8_t black[3] = {0, 0, 0}, grey[3] = {128, 128, 128}, white[3] = {255, 255, 255};
    uint8_t ink[4];
    cmsDoTransform(toCmyk, black, ink, 1);
    EXPECT_GE(ink[3], 200);
    // 300 % is 3 * 255 = 765; the extra 8 leaves room for rounding in the four channels.
    EXPECT_LE(ink[0] + ink[1] + ink[2] + ink[3], 3 * 255 + 8);
    cmsDoTransform(toCmyk, grey, ink, 1);
    EXPECT_GT(ink[3], 0);
    cmsDoTransform(toCmyk, white, ink, 1);
    // White must be bare paper, with no trace of ink from rounding.
    EXPECT_EQ(ink[0] + ink[1] + ink[2] + ink[3], 0);
    cmsDeleteTransform(toRgb);
    cmsDeleteTransform(toCmyk);

    const char junk[] = "not a colour profile";
    EXPECT_FALSE(SetCmykProfile(junk, sizeof junk));
    // Refused data does not leave the former profile in place: the model profile set at the top is
    // gone. Callers that want to keep the old one must set it again.
    EXPECT_EQ(g_CmykProfile, nullptr);
}

TEST(ImageReaders, PackedCmykProfileOpensFromModelsDat) {
    const char* data = std::getenv("LUMIVEX_DATA");
    // A std::string cannot be built from a null pointer, so an unset variable becomes an empty
    // text here and is then caught by the test for skipping.
    const std::string archive = std::string(data ? data : "") + "/models.dat";
    if (!data || access(archive.c_str(), R_OK) != 0)
        GTEST_SKIP() << "models.dat has not been packed in this build";
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(LoadArchiveEntryBytes(archive + "|models_cmyk.icc", bytes, true));
    // Starts without a profile and, more to the point, clears the one set by hand on the next line
    // when the test ends.
    CmykProfileScope reset(false);
    EXPECT_TRUE(SetCmykProfile(bytes.data(), bytes.size()));
    // Checks that the packed entry describes CMYK inks; an RGB profile could open just as well but
    // would be of no use for ink values.
    cmsColorSpaceSignature space = cmsGetColorSpace(static_cast<cmsHPROFILE>(g_CmykProfile));
    EXPECT_EQ(space, cmsSigCmykData);
}
