/*
 * Writes short AVI movies through CAviWriter and checks the results at three levels: return codes
 * and error texts, raw RIFF bytes, and what ffprobe or ffmpeg make of the file. The movie tests go
 * through WriteMovie, which sets the options, calls Init, feeds the pictures of MakeFrame to
 * AddFrame and ends with Release. Files live in an AviTempDir, one folder per test and process.
 * Checks that need an external tool come after those that do not, because a skip ends the test.
 */
#include "output/avi_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// Process id and test name keep parallel runs apart. Construct it inside a running test only:
// current_test_info() is null elsewhere.
struct AviTempDir {
    fs::path path;
    AviTempDir() {
        path = fs::temp_directory_path() / ("lvx_avi_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left; create_directories
        // accepts an existing folder with its old files.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~AviTempDir() {
        // The error_code overloads report failure instead of throwing; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

// A file that cannot be opened comes back as an empty vector, not as an error.
std::vector<unsigned char> ReadAviFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads four bytes, lowest first: 10 27 00 00 gives 0x2710 = 10000. The caller must make sure that
// at + 3 is inside the buffer. The cast on the top byte keeps its shift out of the sign bit of
// int.
DWORD Dword(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}

// A bottom-up 24-bit frame whose colour changes with the frame number, with a white top row so an
// upside-down picture shows.
std::vector<BYTE> MakeFrame(const CAviWriter& writer, int w, int h, int n) {
    std::vector<BYTE> bits(writer.GetImageSize(), 0);
    // Includes the row padding: 61 x 33 pixels need 183 bytes a row, padded to 184. Stepping by 3
    // * w would shear such a picture.
    const std::size_t stride = bits.size() / h;
    for (int y = 0; y < h; ++y) {
        BYTE* row = bits.data() + stride * (h - 1 - y);  // y counted from the top
        for (int x = 0; x < w; ++x) {
            const bool top = y < 2;
            // Bytes go blue, green, red. The cast keeps the low 8 bits, so blue wraps from frame
            // 13 on (260 becomes 4), while x * 4 and y * 4 stay below 256 for sides up to 64.
            row[3 * x + 0] = top ? 255 : static_cast<BYTE>(n * 20);
            row[3 * x + 1] = top ? 255 : static_cast<BYTE>(x * 4);
            row[3 * x + 2] = top ? 255 : static_cast<BYTE>(y * 4);
        }
    }
    return bits;
}

// ffprobe's view of the first video stream: codec name, width, height and frames counted by reading.
struct Probe {
    // Stays false when ffprobe is missing, does not start or exits with an error; the other fields
    // then keep their defaults.
    bool ran = false;
    std::string codec;
    int width = 0, height = 0, frames = 0;
};

Probe RunFfprobe(const fs::path& file) {
    Probe p;
    if (FindOnPath("ffprobe").empty()) return p;
    ProcessResult r = RunProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,nb_read_frames", "-of", "default=noprint_wrappers=1", file.string()},
        60000);
    if (!r.started || r.exitCode != 0) return p;
    p.ran = true;
    std::size_t pos = 0;
    while (pos < r.output.size()) {
        std::size_t end = r.output.find('\n', pos);
        // The last line may lack a newline; pos then moves past the end and the loop stops.
        if (end == std::string::npos) end = r.output.size();
        const std::string line = r.output.substr(pos, end - pos);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "codec_name") p.codec = value;
            if (key == "width") p.width = std::atoi(value.c_str());
            if (key == "height") p.height = std::atoi(value.c_str());
            if (key == "nb_read_frames") p.frames = std::atoi(value.c_str());
        }
        pos = end + 1;
    }
    return p;
}

// Returns the first non-zero code of Init or AddFrame, otherwise the result of Release, so 0 means
// that every step succeeded. A riffLimit of 0 leaves the writer's own limit in place.
int WriteMovie(const fs::path& file, int w, int h, int frames, DWORD handler, std::uint64_t riffLimit = 0) {
    CAviWriter writer(w, h);
    writer.m_fileName = file.string();
    writer.m_frameRate = 12;
    writer.m_options.fccType = kStreamTypeVideo;
    writer.m_options.fccHandler = handler;
    writer.m_options.dwQuality = 9000;
    if (riffLimit) writer.SetRiffLimit(riffLimit);
    int rc = writer.Init();
    if (rc != 0) return rc;
    for (int i = 0; i < frames; ++i) {
        std::vector<BYTE> bits = MakeFrame(writer, w, h, i);
        rc = writer.AddFrame(bits.data());
        if (rc != 0) return rc;
    }
    return writer.Release();
}

}  // namespace

// Rows of 300 bytes need no padding; 303 become 304, times 100 rows is 30400; a single pixel's 3
// bytes become 4.
TEST(AviWriter, ImageSizePadsRowsToFourBytes) {
    EXPECT_EQ(CAviWriter(100, 100).GetImageSize(), 30000u);
    EXPECT_EQ(CAviWriter(101, 100).GetImageSize(), 30400u);
    EXPECT_EQ(CAviWriter(1, 1).GetImageSize(), 4u);
}

// The search covers the whole path and respects case: a folder called "avi" is enough to leave the
// name alone, while ".AVI" does not count and gets a second extension.
TEST(AviWriter, EnsureAviExtensionLooksForAviAnywhere) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"out/clip.tmp", "out/clip.tmp.avi"},
                 {"avi/clip.tmp", "avi/clip.tmp"},
                 {"out/clip.avi", "out/clip.avi"},
                 {"out/clip.AVI", "out/clip.AVI.avi"}};
    for (const Case& c : cases) {
        CAviWriter w(10, 10);
        w.m_fileName = c.in;
        w.EnsureAviExtension();
        EXPECT_EQ(w.m_fileName, c.out) << c.in;
    }
}

// Both codecs: the file is a playable AVI of the right codec, size and frame count.
TEST(AviWriter, WritesFramesThatFfprobeReads) {
    AviTempDir dir;
    struct Case {
        DWORD handler;
        const char* codec;
        int w, h;
    } cases[] = {{0, "rawvideo", 64, 48},
                 {kAviHandlerUncompressed, "rawvideo", 61, 33},
                 {kAviHandlerMjpeg, "mjpeg", 64, 48}};
    for (const Case& c : cases) {
        const fs::path file = dir.path / ("clip_" + std::to_string(c.w) + "_" + c.codec + ".avi");
        ASSERT_EQ(WriteMovie(file, c.w, c.h, 12, c.handler), 0);
        const auto bytes = ReadAviFile(file);
        ASSERT_GT(bytes.size(), 12u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        // The size field leaves out the 4-byte id and itself, hence the 8.
        EXPECT_EQ(Dword(bytes, 4), bytes.size() - 8);  // RIFF size patched
        // Offset 48 is 12 bytes of RIFF header, 12 of the hdrl LIST header, 8 of the avih chunk
        // header, then 16 to the fifth field.
        EXPECT_EQ(Dword(bytes, 48), 12u);              // avih total frames
        Probe p = RunFfprobe(file);
        if (!p.ran) GTEST_SKIP() << "ffprobe not available";
        EXPECT_EQ(p.codec, c.codec);
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
        EXPECT_EQ(p.frames, 12);
    }
}

// The decoded MJPEG picture stands the right way up and keeps its colours (ffmpeg converts it back).
TEST(AviWriter, MjpegFramesAreUprightWhenDecoded) {
    AviTempDir dir;
    const fs::path file = dir.path / "up.avi";
    ASSERT_EQ(WriteMovie(file, 32, 32, 2, kAviHandlerMjpeg), 0);
    if (FindOnPath("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg not available";
    const fs::path raw = dir.path / "frame.rgb";
    ProcessResult r = RunProcess({"ffmpeg", "-v", "error", "-i", file.string(), "-frames:v", "1", "-f",
                                  "rawvideo", "-pix_fmt", "rgb24", raw.string()},
                                 60000);
    ASSERT_EQ(r.exitCode, 0);
    const auto rgb = ReadAviFile(raw);
    ASSERT_EQ(rgb.size(), 32u * 32 * 3);
    // The limits leave room for JPEG loss. In frame 0 the bottom-left pixel was drawn with green 0
    // and red 31 * 4 = 124; in a flipped picture it would be white and fail the green check.
    EXPECT_GT(rgb[0], 220);                     // top-left is white
    EXPECT_LT(rgb[(31 * 32 + 0) * 3 + 1], 40);  // bottom-left: green 0 (x = 0)
    EXPECT_GT(rgb[(31 * 32 + 0) * 3 + 0], 90);  // red grows with y
}

// A file past the RIFF limit continues in AVIX lists with OpenDML indexes; every frame stays reachable.
TEST(AviWriter, LargeFilesContinueInOpenDmlLists) {
    AviTempDir dir;
    // MJPEG gets a much lower limit because its compressed frames are smaller than raw ones.
    for (DWORD handler : {DWORD{0}, kAviHandlerMjpeg}) {
        const fs::path file = dir.path / (handler ? "big_mjpg.avi" : "big_raw.avi");
        // Each raw frame is 48 x 40 x 3 = 5760 bytes: a limit of 40000 bytes gives many lists.
        ASSERT_EQ(WriteMovie(file, 48, 40, 30, handler, handler ? 6000 : 40000), 0);
        const auto bytes = ReadAviFile(file);
        int riffs = 0;
        // Hops from one top-level chunk to the next by its size field, so a wrong size lands off a
        // "RIFF" id and fails the assertion.
        for (std::size_t i = 0; i + 12 <= bytes.size();) {
            ASSERT_EQ(std::string(bytes.begin() + i, bytes.begin() + i + 4), "RIFF") << "at " << i;
            const std::string type(bytes.begin() + i + 8, bytes.begin() + i + 12);
            EXPECT_EQ(type, riffs == 0 ? "AVI " : "AVIX");
            ++riffs;
            i += 8 + Dword(bytes, i + 4);
        }
        EXPECT_GE(riffs, 3);
        const std::string all(bytes.begin(), bytes.end());
        EXPECT_NE(all.find("indx"), std::string::npos);
        EXPECT_NE(all.find("dmlh"), std::string::npos);
        Probe p = RunFfprobe(file);
        if (!p.ran) GTEST_SKIP() << "ffprobe not available";
        // ffprobe counts by reading, so 30 is reached only if the frames in the later lists are
        // found too.
        EXPECT_EQ(p.frames, 30) << file;
        EXPECT_EQ(p.width, 48);
    }
}

TEST(AviWriter, InitFailuresNameTheCause) {
    AviTempDir dir;
    {
        const fs::path locked = dir.path / "locked";
        fs::create_directories(locked);
        // Without write permission the folder can be entered and listed, but no file can be
        // created in it.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        CAviWriter w(10, 10);
        w.m_fileName = (locked / "clip.avi").string();
        const int rc = w.Init();
        if (::geteuid() != 0) {  // root writes anywhere
            EXPECT_EQ(rc, kAviErrFileOpen);
            // rfind with position 0 is a prefix test; the text after the file name is left open
            // here.
            EXPECT_EQ(
                w.GetErrorText().rfind("AVI Engine failed to initialize. Check filename " + w.m_fileName, 0),
                0u)
                << w.GetErrorText();
        }
        w.Release();
    }
    {
        CAviWriter w(10, 10);
        w.m_fileName = (dir.path / "no-such-folder" / "clip.avi").string();
        EXPECT_EQ(w.Init(), kAviErrFileOpen);
        EXPECT_EQ(w.GetErrorText(), "AVI Engine failed to initialize. Check filename " + w.m_fileName +
                                        ".A disk error occurred while opening the file.");
        EXPECT_EQ(w.Release(), 0);
    }
    {
        CAviWriter w(10, 10);
        w.m_fileName = (dir.path / "cvid.avi").string();
        w.m_options.fccType = kStreamTypeVideo;
        w.m_options.fccHandler = MakeFourCC('c', 'v', 'i', 'd');
        EXPECT_EQ(w.Init(), kAviErrNoCompressor);
        EXPECT_EQ(w.GetErrorText(),
                  "AVI Compressed Stream creation failed. A suitable compressor cannot be found.");
        // 400 bytes cover a whole 10 x 10 frame (32 * 10 = 320), so the refusal comes from the
        // failed Init and not from a short buffer.
        EXPECT_NE(w.AddFrame(std::vector<BYTE>(400).data()), 0);
        w.Release();
    }
    {
        CAviWriter w(10, 10);
        EXPECT_EQ(w.AddFrame(nullptr), kAviErrBadHandle);  // never initialised
    }
}

// The chooser is set by a free function and outlives the writer, so the test clears it at both
// ends. The first lambda refers to locals of this test and must not stay installed after it.
TEST(AviWriter, ChooseCompressorKeepsOptionsOnCancel) {
    CAviWriter w(100, 100);
    w.m_options.fccHandler = kAviHandlerMjpeg;
    w.m_options.dwQuality = 7500;
    SetAviCompressorChooser(nullptr);
    EXPECT_FALSE(w.ChooseCompressor());  // headless: no dialog
    DWORD seenHandler = 0, seenQuality = 0;
    SetAviCompressorChooser([&](const std::vector<CAviCompressorInfo>& list, DWORD& handler, DWORD& quality) {
        EXPECT_EQ(list.size(), 2u);
        seenHandler = handler;
        seenQuality = quality;
        // Changes both values and then reports a cancel: ChooseCompressor must not let them reach
        // m_options.
        handler = kAviHandlerUncompressed;
        quality = 1;
        return false;
    });
    EXPECT_FALSE(w.ChooseCompressor());
    EXPECT_EQ(seenHandler, kAviHandlerMjpeg);
    EXPECT_EQ(seenQuality, 7500u);
    EXPECT_EQ(w.m_options.fccHandler, kAviHandlerMjpeg);
    EXPECT_EQ(w.m_options.dwQuality, 7500u);
    SetAviCompressorChooser([](const std::vector<CAviCompressorInfo>&, DWORD& handler, DWORD& quality) {
        handler = kAviHandlerUncompressed;
        quality = 5000;
        return true;
    });
    EXPECT_TRUE(w.ChooseCompressor());
    // fccType was never set by this test, so accepting a choice has to fill it in as well.
    EXPECT_EQ(w.m_options.fccType, kStreamTypeVideo);
    EXPECT_EQ(w.m_options.fccHandler, kAviHandlerUncompressed);
    EXPECT_EQ(w.m_options.dwQuality, 5000u);
    SetAviCompressorChooser(nullptr);
}
