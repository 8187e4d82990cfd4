// The still-image writers: file layout where the format fixes it, acceptance by independent tools
// (pngcheck, djpeg, dwebp, webpmux, ImageMagick identify) and read-back, and failed writes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "image_file_test_helpers.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"

using namespace imgtest;

namespace {

#define REQUIRE_TOOL(name)                                                \
    do {                                                                  \
        if (!HaveTool(name)) GTEST_SKIP() << name << " is not installed"; \
    } while (0)

// Returns the first chunk of that type, or nullptr when there is none. The pointer points into the
// caller's vector, so the vector has to stay alive and unchanged while it is used. That is why the
// tests keep the result of ReadPngChunks in a named variable.
const PngChunk* FindChunk(const std::vector<PngChunk>& chunks, const std::string& type) {
    for (const auto& c : chunks)
        if (c.type == type) return &c;
    return nullptr;
}

// Does no range check: at + 3 must lie inside b. Each byte is widened to uint32_t before the
// shift, because a top byte of 0x80 or more would otherwise be shifted into the sign bit of an
// int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8);
}

}  // namespace

// ---- PNG ------------------------------------------------------------------------------------------

TEST(ImageWriters, PngDepthsAreAcceptedByPngcheckAndReadBack) {
    CScratchDir dir;
    CDib image;
    MakeReferenceImage(image, true);
    struct Case {
        int bits;
        int fileDepth;   // IHDR bit depth
        int colourType;  // IHDR colour type
        int readDepth;   // what our reader records
    };
    // Requests for 0 and 1 bit give the same 4-bit palette file as a request for 4, and a request
    // for 16 gives the same RGBA file as 32.
    const std::vector<Case> cases = {{1, 4, 3, 4},   {4, 4, 3, 4},   {8, 8, 3, 8}, {24, 8, 2, 24},
                                     {32, 8, 6, 32}, {16, 8, 6, 32}, {0, 4, 3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string path = dir.File("b" + std::to_string(c.bits) + ".png");
        ASSERT_TRUE(image.SavePng(path, c.bits, 0));
        auto chunks = ReadPngChunks(ReadBytes(path));
        ASSERT_FALSE(chunks.empty());
        ASSERT_EQ(chunks[0].type, "IHDR");
        // IHDR starts with a 4-byte width and a 4-byte height, which puts the bit depth at byte 8
        // and the colour type at byte 9.
        EXPECT_EQ(chunks[0].data[8], c.fileDepth);
        EXPECT_EQ(chunks[0].data[9], c.colourType);
        // A resolution of 0 dpi means that no pHYs chunk is written at all.
        EXPECT_EQ(FindChunk(chunks, "pHYs"), nullptr);
        if (c.colourType == 3) {
            ASSERT_NE(FindChunk(chunks, "PLTE"), nullptr);
            // A palette entry takes three bytes: 16 * 3 = 48 and 256 * 3 = 768. The full palette
            // is expected however few colours the picture uses.
            EXPECT_EQ(FindChunk(chunks, "PLTE")->data.size(), c.fileDepth == 4 ? 48u : 768u);
            ASSERT_NE(FindChunk(chunks, "tRNS"), nullptr);
            // One alpha byte is enough: it makes palette index 0 transparent, and PNG treats the
            // entries without a byte as opaque.
            EXPECT_EQ(FindChunk(chunks, "tRNS")->data, std::vector<uint8_t>{0});
        }
        if (HaveTool("pngcheck")) {
            std::string out;
            EXPECT_EQ(RunTool({"pngcheck", path}, &out), 0) << out;
        }
        CDib back;
        ASSERT_EQ(back.Load(path), c.readDepth);
        for (int y = 0; y < kRefHeight; ++y)
            for (int x = 0; x < kRefWidth; ++x) {
                const uint32_t want = ReferenceAlphaColour(x, y), got = back.GetPixel(x, y);
                // Only alpha is compared here, since the colour under a fully transparent pixel is
                // not kept: palette files give it index 0 and 24-bit files the key colour.
                if ((want >> 24) == 0) {
                    EXPECT_EQ(got >> 24, 0u) << x << "," << y;  // transparent in every depth
                } else if (c.readDepth == 32) {
                    EXPECT_EQ(got, want) << x << "," << y;  // straight alpha kept
                } else if (c.readDepth == 24 || c.readDepth == 8) {
                    EXPECT_EQ(got, 0xFF000000u | want) << x << "," << y;  // half alpha dropped
                } else {
                    EXPECT_EQ(got >> 24, 0xFFu);  // 4 bits: nearest fixed colour
                }
            }
    }
}

// A 24-bit PNG has no alpha channel, so transparency is one RGB value that readers treat as
// see-through. It must not occur among the visible pixels, or those would vanish on reading.
// Candidates count up from 0x000001; that one is taken by pixel 0 here, so 0x000002 becomes the
// key.
TEST(ImageWriters, PngKeyColourIsTheFirstUnusedRgbValue) {
    CScratchDir dir;
    CDib image;
    image.Create(3, 1, true);
    image.GetRow(0)[0] = 0xFF000001;  // uses the first candidate
    image.GetRow(0)[1] = 0x00FFFFFF;  // transparent
    image.GetRow(0)[2] = 0x80123456;  // half transparent: written opaque
    ASSERT_TRUE(image.SavePng(dir.File("k.png"), 24, 0));
    auto chunks = ReadPngChunks(ReadBytes(dir.File("k.png")));
    const PngChunk* trns = FindChunk(chunks, "tRNS");
    ASSERT_NE(trns, nullptr);
    // For RGB files tRNS holds three big-endian 16-bit samples, so these six bytes read as red 0,
    // green 0, blue 2.
    EXPECT_EQ(trns->data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 2}));
    CDib back;
    ASSERT_EQ(back.Load(dir.File("k.png")), 24);
    EXPECT_EQ(back.GetPixel(0, 0), 0xFF000001u);
    EXPECT_EQ(back.GetPixel(1, 0), 0x00000002u);  // written in the key colour
    EXPECT_EQ(back.GetPixel(2, 0), 0xFF123456u);

    // A fully opaque picture still carries the key.
    CDib opaque;
    MakeReferenceImage(opaque, false);
    ASSERT_TRUE(opaque.SavePng(dir.File("o.png"), 24, 0));
    auto opaqueChunks = ReadPngChunks(ReadBytes(dir.File("o.png")));
    trns = FindChunk(opaqueChunks, "tRNS");
    ASSERT_NE(trns, nullptr);
    EXPECT_EQ(trns->data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1}));
}

TEST(ImageWriters, PngResolution) {
    CScratchDir dir;
    CDib image;
    MakeReferenceImage(image, false);
    // pHYs counts pixels per metre, which is dpi / 0.0254. 300 dpi gives 11811.02 and 72 dpi gives
    // 2834.65, so the second pair shows that the value is rounded to nearest and not cut off.
    for (auto [dpi, ppm] : {std::pair{300, 11811u}, std::pair{72, 2835u}}) {
        const std::string path = dir.File("r.png");
        ASSERT_TRUE(image.SavePng(path, 32, dpi));
        auto chunks = ReadPngChunks(ReadBytes(path));
        const PngChunk* phys = FindChunk(chunks, "pHYs");
        ASSERT_NE(phys, nullptr);
        // Bytes 0 to 3 hold the horizontal and 4 to 7 the vertical density; byte 8 is the unit,
        // where 1 means the metre.
        EXPECT_EQ(BigEndian32(&phys->data[0]), ppm);
        EXPECT_EQ(BigEndian32(&phys->data[4]), ppm);
        EXPECT_EQ(phys->data[8], 1);
    }
}

// ---- BMP ------------------------------------------------------------------------------------------

TEST(ImageWriters, BmpHeadersAndRows) {
    CScratchDir dir;
    CDib image;
    MakeReferenceImage(image, true);
    const int w = kRefWidth, h = kRefHeight;
    struct Case {
        int bits;
        int fileBits;
        uint32_t offBits;
        uint32_t rowBytes;
        uint32_t colours;
    };
    // Pixel data starts after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry: 54 with no palette, 54 + 64 = 118 for 16 colours, 54 + 1024 = 1078 for 256.
    // Rows are padded to a multiple of four bytes; at 4 bits, 8 pixels give (8 + 7) / 8 * 4 = 4.
    // Requests for 2 and 16 bits move up to 4 and 32.
    const std::vector<Case> cases = {
        {2, 4, 118, uint32_t((w + 7) / 8 * 4), 16}, {4, 4, 118, uint32_t((w + 7) / 8 * 4), 16},
        {8, 8, 1078, uint32_t((w + 3) & ~3), 256},  {24, 24, 54, uint32_t((3 * w + 3) & ~3), 0},
        {32, 32, 54, uint32_t(4 * w), 0},           {16, 32, 54, uint32_t(4 * w), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string path = dir.File("b.bmp");
        ASSERT_TRUE(image.SaveBmp(path, c.bits, false));
        auto b = ReadBytes(path);
        // Stops the test on a wrong size, because the header reads below index b unchecked. In the
        // 4-bit case the size is 118 + 4 * 4 = 134 bytes.
        ASSERT_EQ(b.size(), c.offBits + c.rowBytes * h);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        // Offsets 2 and 10 lie in the file header: file size and start of the pixels. From 14 on
        // comes the info header: its own size, width, height, planes at 26, bits per pixel at 28,
        // compression at 30 (0 is uncompressed), image bytes at 34 and palette entries at 46.
        EXPECT_EQ(Le32(b, 2), b.size());
        EXPECT_EQ(Le32(b, 10), c.offBits);
        EXPECT_EQ(Le32(b, 14), 40u);
        EXPECT_EQ(Le32(b, 18), uint32_t(w));
        // A positive height means that rows are stored from the bottom up; the pixel comparison
        // below would notice if writer and reader disagreed on that order.
        EXPECT_EQ(Le32(b, 22), uint32_t(h));
        EXPECT_EQ(Le16(b, 26), 1u);
        EXPECT_EQ(Le16(b, 28), uint32_t(c.fileBits));
        EXPECT_EQ(Le32(b, 30), 0u);
        EXPECT_EQ(Le32(b, 34), c.rowBytes * h);
        EXPECT_EQ(Le32(b, 46), c.colours);
        CDib back;
        ASSERT_EQ(back.Load(path), c.fileBits);
        if (c.fileBits >= 24) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t want = ReferenceAlphaColour(x, y);
                    // 32-bit files must return the whole value, including the colour under
                    // transparent pixels, which the PNG test does not ask for. In 24-bit files
                    // every pixel comes back opaque.
                    EXPECT_EQ(back.GetPixel(x, y), c.fileBits == 32 ? want : (0xFF000000u | want));
                }
        }
        if (HaveTool("identify")) {
            std::string out;
            ASSERT_EQ(RunTool({"identify", "-format", "%m %w %h", path}, &out), 0) << out;
            EXPECT_EQ(out, "BMP3 8 4");  // the Windows 3 layout
        }
    }
}

// ---- JPEG -----------------------------------------------------------------------------------------

TEST(ImageWriters, JpegColourAndGreyAcceptedByDjpeg) {
    CScratchDir dir;
    CDib image;
    image.Create(16, 16, true);
    // The two colours meet at row 8, on an edge of JPEG's 8x8 blocks, so no block of the grey file
    // mixes them. The pixels sampled below also lie well away from that edge.
    image.FillRect(0, 0, 15, 7, 0xFFFF0000);
    image.FillRect(0, 8, 15, 15, 0x00FFFFFF);  // alpha is ignored: white
    ASSERT_TRUE(image.SaveJpeg(dir.File("c.jpg"), true, 95, 300));
    ASSERT_TRUE(image.SaveJpeg(dir.File("g.jpg"), false, 95, 0));

    CDib colour, grey;
    ASSERT_EQ(colour.Load(dir.File("c.jpg")), 24);
    EXPECT_LE(ColourDistance(colour.GetPixel(3, 3), 0xFFFF0000), 3);
    ASSERT_EQ(grey.Load(dir.File("g.jpg")), 24);
    // Luma weights red by 0.299, and 0.299 * 255 = 76.2, which is 0x4C in each channel.
    EXPECT_LE(ColourDistance(grey.GetPixel(3, 3), 0xFF4C4C4C), 1);  // red becomes 76
    EXPECT_EQ(grey.GetPixel(3, 12), 0xFFFFFFFFu);                   // white stays 255

    if (HaveTool("djpeg")) {
        std::string out;
        EXPECT_EQ(RunTool({"djpeg", "-pnm", "-outfile", dir.File("c.ppm"), dir.File("c.jpg")}, &out), 0)
            << out;
        EXPECT_EQ(RunTool({"djpeg", "-pnm", "-outfile", dir.File("g.pgm"), dir.File("g.jpg")}, &out), 0)
            << out;
        auto pgm = ReadBytes(dir.File("g.pgm"));
        ASSERT_GE(pgm.size(), 2u);
        EXPECT_EQ(pgm[1], '5');  // one component
        auto ppm = ReadBytes(dir.File("c.ppm"));
        // In the PNM formats P5 is a grey map and P6 a colour one with three components.
        EXPECT_EQ(ppm[1], '6');
    }
    if (HaveTool("identify")) {
        std::string out;
        ASSERT_EQ(RunTool({"identify", "-format", "%m %w %h %[colorspace] %x", dir.File("c.jpg")}, &out), 0);
        // The 17 characters end with the first digit of the resolution, so 300 passes whatever
        // digits or unit text the tool prints after the 3.
        EXPECT_EQ(out.substr(0, 17), "JPEG 16 16 sRGB 3");
        ASSERT_EQ(RunTool({"identify", "-format", "%[colorspace]", dir.File("g.jpg")}, &out), 0);
        EXPECT_EQ(out, "Gray");
    }
}

// ---- WebP -----------------------------------------------------------------------------------------

TEST(ImageWriters, WebPLosslessAndLossyAcceptedByDwebpAndWebpmux) {
    CScratchDir dir;
    CDib image;
    MakeReferenceImage(image, true);
    // Quality 100 selects the lossless mode, so visible pixels can be compared exactly below; at
    // 80 the pixels may change, and just depth and width are checked.
    ASSERT_TRUE(image.SaveWebP(dir.File("l.webp"), 100));
    ASSERT_TRUE(image.SaveWebP(dir.File("q.webp"), 80));
    CDib lossless;
    ASSERT_EQ(lossless.Load(dir.File("l.webp")), 32);
    for (int y = 0; y < kRefHeight; ++y)
        for (int x = 0; x < kRefWidth; ++x) {
            uint32_t want = ReferenceAlphaColour(x, y);
            if (want >> 24)
                EXPECT_EQ(lossless.GetPixel(x, y), want);
            else
                EXPECT_EQ(lossless.GetPixel(x, y) >> 24, 0u);
        }
    CDib lossy;
    ASSERT_EQ(lossy.Load(dir.File("q.webp")), 32);
    EXPECT_EQ(lossy.GetWidth(), kRefWidth);

    for (const char* name : {"l.webp", "q.webp"}) {
        std::string out;
        if (HaveTool("dwebp"))
            EXPECT_EQ(RunTool({"dwebp", dir.File(name), "-o", dir.File("d.png")}, &out), 0) << out;
        if (HaveTool("webpmux")) {
            ASSERT_EQ(RunTool({"webpmux", "-info", dir.File(name)}, &out), 0) << out;
            EXPECT_NE(out.find("Canvas size: 8 x 4"), std::string::npos) << out;
        }
    }
}

// ---- dispatch and failures ------------------------------------------------------------------------

TEST(ImageWriters, DispatchByExtensionOrFormat) {
    CScratchDir dir;
    CDib image;
    MakeReferenceImage(image, false);
    CImageSaveOptions options;
    struct Case {
        const char* name;
        EImageFormat format;
        int depth;
    };
    // With Unknown the extension decides, in either letter case; a name without one needs the
    // format passed explicitly. The depths are what the reader reports for an opaque picture, with
    // GIF coming back as 8 bits.
    const std::vector<Case> cases = {
        {"a.PNG", EImageFormat::Unknown, 24},  {"a.jpeg", EImageFormat::Unknown, 24},
        {"a.webp", EImageFormat::Unknown, 24}, {"a.gif", EImageFormat::Unknown, 8},
        {"a.bmp", EImageFormat::Unknown, 24},  {"noext", EImageFormat::Png, 24}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SaveImageFile(image, dir.File(c.name), options, c.format)) << c.name;
        CDib back;
        EXPECT_EQ(LoadImageFile(back, dir.File(c.name)), c.depth) << c.name;
    }
    EXPECT_FALSE(SaveImageFile(image, dir.File("a.tif"), options));
    EXPECT_FALSE(SaveImageFile(image, dir.File("a.xyz"), options));
    // The extension starts at the last dot of the file name, so the earlier dot and the bar do not
    // matter. A dot in a folder name does not count, as the next line shows.
    EXPECT_EQ(ImageFormatFromPath("x/y.d|pic.JPG"), EImageFormat::Jpeg);
    EXPECT_EQ(ImageFormatFromPath("dir.png/file"), EImageFormat::Unknown);
}

TEST(ImageWriters, FailedSavesReportFalseAndLeaveNoPartialFile) {
    CScratchDir dir;
    CDib big;
    big.Create(300, 300, true);
    // A plain picture could compress to less than 4 KB and be saved successfully under the limit.
    // The unsigned products wrap around to scatter the bits, and the OR keeps each pixel opaque.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            big.GetRow(y)[x] = 0xFF000000u | uint32_t(x * 2654435761u ^ y * 40503u);  // noise: large files
    struct Case {
        const char* name;
        std::function<bool(CDib&, const std::string&)> save;
    };
    const std::vector<Case> cases = {
        {"p.png", [](CDib& d, const std::string& p) { return d.SavePng(p, 32, 0); }},
        {"b.bmp", [](CDib& d, const std::string& p) { return d.SaveBmp(p, 24, false); }},
        {"j.jpg", [](CDib& d, const std::string& p) { return d.SaveJpeg(p, true, 100, 0); }},
        {"w.webp", [](CDib& d, const std::string& p) { return d.SaveWebP(p, 100); }},
        {"g.gif", [](CDib& d, const std::string& p) { return d.SaveGif(p, false); }},
    };
    // A file size limit makes every write beyond 4 KB fail, as a full disk would.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. While it is ignored, the
    // write fails with an error that the writer can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteBytes(path, {'o', 'l', 'd'}));
        struct rlimit small = old;
        // Only the soft limit is lowered; a process may raise that again up to the untouched hard
        // limit, which the restore after the save relies on.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = c.save(big, path);
        // Restored before any check, so that test output and the saves below are not cut short by
        // the limit.
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(saved);
        // This holds only if a writer leaves the target alone until the new data is complete, for
        // example by writing to a temporary file and renaming it.
        EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));  // the old file survives
        // An image without pixels is no picture either.
        CDib empty;
        // The limit is lifted by now, so this refusal comes from the empty image itself.
        EXPECT_FALSE(c.save(empty, path));
        EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
        // A folder that does not exist.
        EXPECT_FALSE(c.save(big, dir.File("missing/") + c.name));
    }
    std::signal(SIGXFSZ, oldHandler);
    auto names = dir.List();
    // One old file per case should remain; a leftover temporary file or a newly made "missing"
    // folder would raise the count if listed.
    EXPECT_EQ(names.size(), cases.size()) << "a temporary file was left behind";
}
