#include "output/mp4_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "output/mp4_ffmpeg.h"
#include "output/mp4_libav.h"
#include "platform/process.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder as a path.
class Mp4TempDir {
public:
    // m_scratch must stay declared before m_path, because members are built in that order and the
    // path is taken from the folder.
    Mp4TempDir() : m_path(m_scratch.Path()) {}
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const fs::path& path() const { return m_path; }

private:
    CScratchFolder m_scratch{"lumivex-mp4"};
    fs::path m_path;
};

// Sets (or with nullptr removes) an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is copied, since the pointer from getenv may become invalid once the variable
    // is changed.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Objects nested in a test are destroyed in reverse order, so each one puts back the value
    // that the one outside it had set.
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    // Empty means that the variable did not exist, which is not the same as existing with an empty
    // value.
    std::optional<std::string> m_old;
};

// A copy of the stand-in script named "ffmpeg" in `dir`, executable whatever mode the checkout gave.
std::string InstallStandin(const fs::path& dir) {
    // The name matters: a folder given as the FFmpeg path, or listed in PATH, is searched for a
    // program called ffmpeg.
    const fs::path target = dir / "ffmpeg";
    fs::copy_file(fs::path(LUMIVEX_TEST_DATA) / "output/fixtures/ffmpeg-standin.sh", target,
                  fs::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
    return target.string();
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The arguments of each recorded call of the stand-in.
std::vector<std::vector<std::string>> RecordedCalls(const std::string& log) {
    std::vector<std::vector<std::string>> calls;
    // The log holds a line "call" for each start, followed by one line per argument with the
    // program first. The lines call, /x/ffmpeg, -hide_banner, -version become one entry of three
    // strings. Lines before the first "call" are dropped.
    for (const std::string& line : ReadLines(log)) {
        if (line == "call")
            calls.emplace_back();
        else if (!calls.empty())
            calls.back().push_back(line);
    }
    return calls;
}

// Leaves out the version checks. Item 0 is the program and item 1 its first argument, which is
// -hide_banner for a check and -y for an encode.
std::vector<std::vector<std::string>> EncodeCalls(const std::string& log) {
    std::vector<std::vector<std::string>> encodes;
    for (auto& call : RecordedCalls(log))
        if (call.size() > 1 && call[1] != "-hide_banner") encodes.push_back(call);
    return encodes;
}

// Reads in binary, so that recorded pixel data can be compared byte by byte.
std::string ReadMp4File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A frame of four coloured quadrants (red, green / blue, white), so that swapped channels, flipped or
// mirrored rows show. Rows are `stride` pixels long; the padding holds a marker that must never reach
// the encoder.
std::vector<std::uint32_t> QuadrantFrame(int width, int height, int stride) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(stride) * height, 0xDEADBEEFu);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For 64 x 48, the right half starts at x = 32 and the lower half at y = 24.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            // The values are written as alpha, red, green, blue from the top byte down. In
            // little-endian memory that is the byte order b, g, r, a, which matches the bgra
            // format named in the FFmpeg arguments.
            pixels[static_cast<std::size_t>(y) * stride + x] =
                !bottom ? (right ? 0xFF00FF00u : 0xFFFF0000u) : (right ? 0xFFFFFFFFu : 0xFF0000FFu);
        }
    return pixels;
}

// Returns the stream's properties by name. Counting frames makes ffprobe read the stream, so
// nb_read_frames is what is really there and not a number taken from the header.
std::map<std::string, std::string> ProbeMp4Streams(const std::string& path) {
    const ProcessResult r =
        RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height,nb_read_frames,avg_frame_rate", "-of",
                    "default=noprint_wrappers=1", path},
                   60000);
    std::map<std::string, std::string> values;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        // Lines without "=" are skipped, so failed probes give a map in which keys are missing;
        // callers have to test for a key first.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Checks the middle of each quadrant of the first decoded frame against the colours written.
void ExpectQuadrants(const std::string& path, int width, int height) {
    // Decodes one frame to standard output as bare rgb24, three bytes per pixel without row
    // padding.
    const ProcessResult r = RunProcess(
        {"ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        60000);
    // 64 x 48 must give 9216 bytes. The check has to come before the pixels are read, because a
    // failed decode would leave nothing to index.
    ASSERT_EQ(r.output.size(), static_cast<std::size_t>(width) * height * 3) << path;
    struct Spot {
        int x, y, r, g, b;
    };
    // The centres of the quadrants are used, for 64 x 48 for example (16, 12) and (48, 36). They
    // are far from the colour borders, where lossy coding and halved chroma blur the values.
    const Spot spots[] = {{width / 4, height / 4, 255, 0, 0},
                          {3 * width / 4, height / 4, 0, 255, 0},
                          {width / 4, 3 * height / 4, 0, 0, 255},
                          {3 * width / 4, 3 * height / 4, 255, 255, 255}};
    for (const Spot& s : spots) {
        const auto* p = reinterpret_cast<const unsigned char*>(r.output.data()) + (s.y * width + s.x) * 3;
        // The tolerance of 24 allows for the conversion to YUV and the lossy encoder, while
        // swapped channels would be off by 255.
        EXPECT_NEAR(p[0], s.r, 24) << "red at " << s.x << "," << s.y;
        EXPECT_NEAR(p[1], s.g, 24) << "green at " << s.x << "," << s.y;
        EXPECT_NEAR(p[2], s.b, 24) << "blue at " << s.x << "," << s.y;
    }
}

// Every test runs with a search that can only find what the test puts on PATH.
class Mp4WriterTest : public ::testing::Test {
protected:
    Mp4WriterTest()
        : m_path("PATH", (m_empty.path()).c_str()),
          m_ffmpegPath("FFMPEG_PATH", nullptr),
          m_ffmpegHome("FFMPEG_HOME", nullptr),
          m_mode("FFMPEG_STANDIN_MODE", "ok"),
          m_log("FFMPEG_STANDIN_LOG", (m_dir / "calls.log").c_str()) {}

    std::string Log() const { return m_dir / "calls.log"; }

    // The two folders must be declared before the variables, whose initialisers use their paths.
    // Destruction runs the other way, so the environment is restored before the folders go.
    Mp4TempDir m_empty;
    Mp4TempDir m_dir;
    ScopedEnv m_path;
    ScopedEnv m_ffmpegPath;
    ScopedEnv m_ffmpegHome;
    ScopedEnv m_mode;
    ScopedEnv m_log;
};

// ---- finding and checking FFmpeg ---------------------------------------------------------------------

TEST_F(Mp4WriterTest, FFmpegPathAcceptsTheProgramOrItsFolderAndClears) {
    const std::string standin = InstallStandin(m_dir.path());
    // Three rules: an empty path stays empty, a folder becomes the program inside it, and a path
    // that does not exist comes back unchanged.
    EXPECT_EQ(NormalizeFFmpegPath(""), "");
    EXPECT_EQ(NormalizeFFmpegPath(m_dir.path().string()), standin);
    EXPECT_EQ(NormalizeFFmpegPath("/no/such/tool"), "/no/such/tool");

    CMp4Writer writer;
    ASSERT_TRUE(writer.SetFFmpegPath(m_dir.path().string())) << writer.GetLastMessage();
    EXPECT_EQ(writer.GetFFmpegPath(), standin);
    EXPECT_EQ(writer.GetLastError(), 0);
    // The check ran the program as "ffmpeg -hide_banner -version".
    const auto calls = RecordedCalls(Log());
    ASSERT_FALSE(calls.empty());
    // The last call is the check made by SetFFmpegPath. The first item shows that the program was
    // started by its full path.
    EXPECT_EQ(calls.back(), (std::vector<std::string>{standin, "-hide_banner", "-version"}));

    // An empty path is accepted as a request to forget the configured program.
    ASSERT_TRUE(writer.SetFFmpegPath(""));
    EXPECT_EQ(writer.GetFFmpegPath(), "");
}

TEST_F(Mp4WriterTest, FFmpegPathRefusesWhatIsNotAWorkingFFmpeg) {
    const std::string standin = InstallStandin(m_dir.path());
    // Exists, but is created without the executable bit, so starting it must fail.
    const std::string plain = m_dir / "not-a-program";
    std::ofstream(plain) << "text\n";

    struct Case {
        const char* what;
        std::string path;
        const char* mode;
        const char* message;
    };
    // Each message fragment belongs to a different stage: finding the file, starting it, its exit
    // code, and its time limit.
    const Case cases[] = {
        {"missing file", m_dir / "nothing-here", "ok", "does not exist"},
        {"not executable", plain, "ok", "posix_spawn(ffmpeg -version) failed"},
        {"exits non-zero", standin, "version-fail", "non-zero exit code: 3"},
        {"never ends", standin, "version-hang", "timed out"},
    };
    Mp4TempDir good;
    const std::string goodStandin = InstallStandin(good.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMp4Writer writer;
        writer.SetTimeouts(60000, 0, 0);  // the good stand-in may start slowly on a busy machine
        {
            // Limited to this block, so that the good program is accepted before the mode of the
            // case takes effect.
            ScopedEnv ok("FFMPEG_STANDIN_MODE", "ok");
            ASSERT_TRUE(writer.SetFFmpegPath(goodStandin));
        }
        // The first limit applies to the version check. Two seconds keep the "never ends" case
        // short.
        writer.SetTimeouts(2000, 0, 0);
        ScopedEnv mode("FFMPEG_STANDIN_MODE", c.mode);
        EXPECT_FALSE(writer.SetFFmpegPath(c.path));
        EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrFFmpegPathInvalid);
        EXPECT_NE(writer.GetLastMessage().find(c.message), std::string::npos) << writer.GetLastMessage();
        // A refused path must leave the previously accepted program configured.
        EXPECT_EQ(writer.GetFFmpegPath(), goodStandin);
    }
}

TEST_F(Mp4WriterTest, CandidatesFollowTheSearchOrderWithoutDuplicates) {
    // Holds a quoted folder, blanks around an entry, an empty entry, a trailing slash and a "./"
    // detour. The three spellings of /usr/bin must give one candidate, at the place of the first.
    ScopedEnv path("PATH", "\"/opt/my ffmpeg\": /usr/bin ::/usr/bin/:/opt/FF:/opt/ff:/usr/./bin");
    ScopedEnv ffmpegPath("FFMPEG_PATH", "  \"/custom/ffmpeg\" ");
    ScopedEnv home("FFMPEG_HOME", "/home/ffmpeg");
    // The order is: places around the program itself, then FFMPEG_PATH, then FFMPEG_HOME and its
    // bin folder, then PATH from left to right. The quotes and blanks around the values are gone.
    const std::vector<std::string> expected = {
        "/app/bin/ffmpeg",
        "/app/bin/ffmpeg/bin/ffmpeg",
        "/app/bin/third_party/ffmpeg/ffmpeg",
        "/app/third_party/ffmpeg/ffmpeg",
        "/custom/ffmpeg",
        "/home/ffmpeg/ffmpeg",
        "/home/ffmpeg/bin/ffmpeg",
        "/opt/my ffmpeg/ffmpeg",
        "/usr/bin/ffmpeg",
        // File names differ by letter case here: both folders are searched.
        "/opt/FF/ffmpeg",
        "/opt/ff/ffmpeg",
    };
    EXPECT_EQ(FindFFmpegCandidates("/app/bin/lumivex"), expected);
    // Without the program's path the search starts at the environment.
    EXPECT_EQ(FindFFmpegCandidates("").front(), "/custom/ffmpeg");
}

TEST_F(Mp4WriterTest, SearchFindsFFmpegOnPathOrReportsNone) {
    CMp4Writer writer;
    // PATH is still the fixture's empty folder here, so both the query and Open must report that
    // nothing was found.
    EXPECT_FALSE(writer.IsBackendAvailable(CMp4Writer::kBackendFFmpeg, CMp4Writer::kCodecH264));
    EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrFFmpegNotFound);
    EXPECT_FALSE(writer.Open(m_dir / "a.mp4", 64, 64, 10, 1000000, CMp4Writer::kCodecH264,
                             CMp4Writer::kBackendFFmpeg));
    EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrFFmpegNotFound);

    // An unusable program earlier on PATH is passed over for a working one later on it.
    Mp4TempDir broken, working;
    // Can be started but exits with 1, so it fails the version check although a file of the right
    // name is present.
    std::ofstream(broken / "ffmpeg") << "#!/bin/sh\nexit 1\n";
    ::chmod((broken / "ffmpeg").c_str(), 0755);
    const std::string standin = InstallStandin(working.path());
    ScopedEnv path("PATH", (broken.path().string() + ":" + working.path().string()).c_str());
    EXPECT_TRUE(writer.IsBackendAvailable(CMp4Writer::kBackendFFmpeg, CMp4Writer::kCodecH264));
    // The query also keeps the program it found, and its success clears the error left by the
    // attempts above.
    EXPECT_EQ(writer.GetFFmpegPath(), standin);
    EXPECT_EQ(writer.GetLastError(), 0);
    // 3 is not a known back end, which is a wrong argument and not a missing program.
    EXPECT_FALSE(writer.IsBackendAvailable(3, CMp4Writer::kCodecH264));
    EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrInvalidArgument);
}

// ---- the FFmpeg process ------------------------------------------------------------------------------

TEST_F(Mp4WriterTest, FFmpegGetsTheArgumentListAndExactlyTheFramePixels) {
    const std::string standin = InstallStandin(m_dir.path());
    struct Case {
        int codec;
        const char* name;
    };
    for (const Case& c : {Case{CMp4Writer::kCodecH264, "h264"}, Case{CMp4Writer::kCodecHevc, "hevc"}}) {
        SCOPED_TRACE(c.name);
        // The recorded calls of the previous codec are removed, so that exactly one encode is
        // expected below.
        fs::remove(Log());
        CMp4Writer writer;
        ASSERT_TRUE(writer.SetFFmpegPath(standin));
        const std::string out = m_dir / "out.mp4";
        ASSERT_TRUE(writer.Open(out, 200, 200, 20, 4000000, c.codec, CMp4Writer::kBackendFFmpeg))
            << writer.GetLastMessage();
        EXPECT_EQ(writer.GetActiveBackend(), CMp4Writer::kBackendFFmpeg);
        // Rows longer than the frame: only width x 4 bytes of each may be sent.
        const auto frame = QuadrantFrame(200, 200, 203);
        // The second argument is the row length in bytes: 203 x 4 = 812, of which 800 belong to
        // the frame.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.WriteFrame(frame.data(), 203 * 4));
        ASSERT_TRUE(writer.Close()) << writer.GetLastMessage();
        EXPECT_EQ(writer.GetLastError(), 0);

        const auto encodes = EncodeCalls(Log());
        ASSERT_EQ(encodes.size(), 1u);
        // The full list in order. The first half describes the raw input read from standard input
        // ("-i -"), the second half the output, so moving an option across "-i" would change its
        // meaning.
        const std::vector<std::string> expected = {
            standin, "-y",       "-loglevel", "error", "-f",      "rawvideo", "-pix_fmt", "bgra",
            "-s",    "200x200",  "-r",        "20",    "-i",      "-",        "-an",      "-c:v",
            c.name,  "-pix_fmt", "yuv420p",   "-b:v",  "4000000", out};
        EXPECT_EQ(encodes[0], expected);

        const std::string sent = ReadMp4File(Log() + ".stdin");
        // Three frames of 200 x 200 x 4 bytes make 480000; with the padding sent it would be
        // 487200.
        ASSERT_EQ(sent.size(), 3u * 200 * 200 * 4);
        // The same picture without padding. If the bytes match it, the marker pixels were left out
        // and the rows arrived in order.
        const auto packed = QuadrantFrame(200, 200, 200);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::memcmp(sent.data() + i * 200 * 200 * 4, packed.data(), 200 * 200 * 4), 0) << i;
    }
}

TEST_F(Mp4WriterTest, OutputPathReachesFFmpegAsOneAbsoluteFileArgument) {
    const std::string standin = InstallStandin(m_dir.path());
    const fs::path previous = fs::current_path();
    // The relative name below is resolved against the current folder, so the test moves into its
    // own.
    fs::current_path(m_dir.path());
    CMp4Writer writer;
    ASSERT_TRUE(writer.SetFFmpegPath(standin));
    // Leading dash, shell characters, quotes and a folder that does not exist yet.
    const std::string relative = "new folder/-o $(touch pwned) \"x\";.mp4";
    // The results are kept and asserted later: a failed ASSERT returns at once and would leave the
    // process in a folder that is about to be deleted.
    const bool opened =
        writer.Open(relative, 16, 16, 10, 500000, CMp4Writer::kCodecH264, CMp4Writer::kBackendFFmpeg);
    const bool closed = writer.Close();
    fs::current_path(previous);
    ASSERT_TRUE(opened) << writer.GetLastMessage();
    EXPECT_TRUE(closed);
    const auto encodes = EncodeCalls(Log());
    ASSERT_EQ(encodes.size(), 1u);
    // The path is one argument, made absolute. Because it then starts with "/", a name with a
    // leading dash cannot be read as an option.
    EXPECT_EQ(encodes[0].back(), (m_dir.path() / relative).string());
    EXPECT_TRUE(fs::exists(m_dir.path() / relative));
    // A shell would have run the $(touch pwned) part of the name in this folder and left the file
    // behind.
    EXPECT_FALSE(fs::exists(m_dir / "pwned"));
}

TEST_F(Mp4WriterTest, OpenRefusesBadStreamsBeforeStartingAnything) {
    const std::string standin = InstallStandin(m_dir.path());
    // A plain file standing where "file/sub" would need a folder, so creating the output folder
    // must fail.
    std::ofstream(m_dir / "file") << "x";
    struct Case {
        const char* what;
        std::string path;
        std::uint32_t width, height, rate;
        int codec, backend, error;
    };
    // Codecs 0 and 1 are known and 2 is not; back end 0 is the automatic choice, 2 is FFmpeg and 3
    // is unknown. Odd sizes have an error code of their own, as yuv420p halves both sides for its
    // colour planes.
    const Case cases[] = {
        {"zero width", m_dir / "a.mp4", 0, 64, 10, 0, 2, CMp4Writer::kErrInvalidArgument},
        {"zero height", m_dir / "a.mp4", 64, 0, 10, 0, 2, CMp4Writer::kErrInvalidArgument},
        {"zero rate", m_dir / "a.mp4", 64, 64, 0, 0, 2, CMp4Writer::kErrInvalidArgument},
        {"unknown back end", m_dir / "a.mp4", 64, 64, 10, 0, 3, CMp4Writer::kErrInvalidArgument},
        {"unknown codec", m_dir / "a.mp4", 64, 64, 10, 2, 2, CMp4Writer::kErrInvalidArgument},
        {"unknown codec, automatic", m_dir / "a.mp4", 64, 64, 10, 2, 0, CMp4Writer::kErrInvalidArgument},
        {"odd width", m_dir / "a.mp4", 201, 200, 10, 0, 2, CMp4Writer::kErrOddSize},
        {"odd height", m_dir / "a.mp4", 200, 75, 10, 0, 2, CMp4Writer::kErrOddSize},
        {"folder is a file", m_dir / "file/sub/a.mp4", 64, 64, 10, 0, 2, CMp4Writer::kErrCreateFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMp4Writer writer;
        ASSERT_TRUE(writer.SetFFmpegPath(standin));
        EXPECT_FALSE(writer.Open(c.path, c.width, c.height, c.rate, 1000000, c.codec, c.backend));
        EXPECT_EQ(writer.GetLastError(), c.error) << writer.GetLastMessage();
        EXPECT_EQ(writer.GetActiveBackend(), CMp4Writer::kBackendNone);
    }
    // SetFFmpegPath did run version checks, but no encode was started by one of the refused calls.
    EXPECT_TRUE(EncodeCalls(Log()).empty());
}

TEST_F(Mp4WriterTest, WriteFrameRefusesMissingStreamDataAndShortRows) {
    const std::string standin = InstallStandin(m_dir.path());
    CMp4Writer writer;
    const auto frame = QuadrantFrame(64, 64, 64);
    // No stream has been opened yet, so even a valid frame is refused.
    EXPECT_FALSE(writer.WriteFrame(frame.data(), 256));
    EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrNotOpen);

    ASSERT_TRUE(writer.SetFFmpegPath(standin));
    ASSERT_TRUE(writer.Open(m_dir / "a.mp4", 64, 64, 10, 1000000, 0, CMp4Writer::kBackendFFmpeg));
    EXPECT_FALSE(writer.WriteFrame(nullptr, 256));
    EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrNoFrameData);
    // 255 bytes, one less than a row of 64 pixels needs.
    EXPECT_FALSE(writer.WriteFrame(frame.data(), 64 * 4 - 1));
    EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrRowLength);
    // Refused frames are not counted. The stream also stays usable after them, since Close
    // succeeds.
    EXPECT_EQ(writer.GetFrameCount(), 0u);
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadMp4File(Log() + ".stdin").size(), 0u);
    // Closing again is harmless.
    EXPECT_TRUE(writer.Close());
}

// A dead, hanging or failing FFmpeg ends the stream with an error code, never with a hang or SIGPIPE.
TEST_F(Mp4WriterTest, FailingFFmpegEndsTheStreamWithAnError) {
    const std::string standin = InstallStandin(m_dir.path());
    // Only the limit a case is about is short; the others are long, so a slow start of the
    // stand-in on a busy machine is never taken for a hang.
    constexpr int kLong = 60000;
    struct Case {
        const char* mode;
        int writeMs, closeMs;
        const char* writeMessage;  // nullptr: every frame is taken
        const char* closeMessage;
    };
    // "die" and "hang" fail while frames are written; "hang-close" and "fail" take the frames and
    // show the problem in Close. After the write limit has ended "hang", Close finds no running
    // process.
    const Case cases[] = {
        {"die", kLong, kLong, "FFmpeg stopped reading frames (FFmpeg returned non-zero exit code: 7)",
         "FFmpeg returned non-zero exit code: 7"},
        {"hang", 1500, 1500, "FFmpeg accepted no input for 1500 ms", "FFmpeg is not running"},
        {"hang-close", kLong, 1500, nullptr, "FFmpeg process timeout while finalizing"},
        {"fail", kLong, kLong, nullptr, "FFmpeg returned non-zero exit code: 5"},
    };
    const auto frame = QuadrantFrame(128, 128, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CMp4Writer writer;
        writer.SetTimeouts(kLong, c.writeMs, c.closeMs);
        ASSERT_TRUE(writer.SetFFmpegPath(standin));
        // Set after the path was accepted in "ok" mode, so it is the encoder started by Open that
        // misbehaves.
        ScopedEnv mode("FFMPEG_STANDIN_MODE", c.mode);
        ASSERT_TRUE(writer.Open(m_dir / "a.mp4", 128, 128, 10, 1000000, 0, CMp4Writer::kBackendFFmpeg));
        // 64 KiB per frame: a reader that stops fills the pipe within a few frames.
        bool allWritten = true;
        // 40 frames are 2.5 MiB, well beyond the usual 64 KiB of a Linux pipe, so a stalled reader
        // is noticed before the loop ends.
        for (int i = 0; i < 40 && allWritten; ++i) allWritten = writer.WriteFrame(frame.data(), 128 * 4);
        if (c.writeMessage) {
            EXPECT_FALSE(allWritten);
            EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrFFmpegWrite);
            EXPECT_EQ(writer.GetLastMessage(), c.writeMessage);
        } else {
            EXPECT_TRUE(allWritten) << writer.GetLastMessage();
        }
        // Close must fail in the four cases, also after a failed write, and its own error replaces
        // the earlier one.
        EXPECT_FALSE(writer.Close());
        EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrFFmpegClose);
        EXPECT_EQ(writer.GetLastMessage(), c.closeMessage);
        EXPECT_EQ(writer.GetActiveBackend(), CMp4Writer::kBackendNone);
    }
}

TEST_F(Mp4WriterTest, ConfiguredFFmpegThatDisappearedIsReported) {
    Mp4TempDir tools;
    const std::string standin = InstallStandin(tools.path());
    CMp4Writer writer;
    ASSERT_TRUE(writer.SetFFmpegPath(standin));
    // The program is removed after its check has passed, so Open has to notice by itself that it
    // is gone.
    fs::remove(standin);
    EXPECT_FALSE(writer.Open(m_dir / "a.mp4", 64, 64, 10, 1000000, 0, CMp4Writer::kBackendFFmpeg));
    EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrFFmpegNotFound);
    EXPECT_NE(writer.GetLastMessage().find("Configured FFmpeg is invalid"), std::string::npos);
}

TEST_F(Mp4WriterTest, AutomaticChoiceTakesFFmpegFirstThenTheInProcessEncoder) {
    std::string message;
    // The encoder libraries may or may not be installed on the machine. The expectations in the
    // first block follow this result.
    const bool runtime = MediaFoundationRuntime::Instance().Load(message);
    {
        CMp4Writer writer;  // no FFmpeg anywhere
        const bool opened = writer.Open(m_dir / "auto.mp4", 64, 64, 10, 1000000, 0, CMp4Writer::kBackendAuto);
        EXPECT_EQ(opened, runtime);
        EXPECT_EQ(writer.GetActiveBackend(),
                  runtime ? CMp4Writer::kBackendMediaFoundation : CMp4Writer::kBackendNone);
        if (!runtime) {
            EXPECT_EQ(writer.GetLastError(), CMp4Writer::kErrNoBackend);
        }
        EXPECT_EQ(writer.IsAvailable(), runtime);
        // Ends this stream before the second writer opens the same file name.
        writer.Close();
    }
    const std::string standin = InstallStandin(m_dir.path());
    // Now a program can be found. It must be chosen even where the in-process encoder can be
    // loaded too.
    ScopedEnv path("PATH", m_dir.path().c_str());
    CMp4Writer writer;
    ASSERT_TRUE(writer.Open(m_dir / "auto.mp4", 64, 64, 10, 1000000, 0, CMp4Writer::kBackendAuto));
    EXPECT_EQ(writer.GetActiveBackend(), CMp4Writer::kBackendFFmpeg);
    EXPECT_EQ(writer.GetFFmpegPath(), standin);
    EXPECT_TRUE(writer.Close());
}

// ---- the in-process encoder's runtime ----------------------------------------------------------------

TEST(Mp4RuntimeTest, MissingLibraryIsReportedOnceAndRemembered) {
    // A separate object with its own library list, so that the failure is not remembered in the
    // shared Instance() used by other tests.
    MediaFoundationRuntime runtime({"libavutil.so.57", "liblumivex-no-such-codec.so.0"});
    std::string first;
    EXPECT_FALSE(runtime.Load(first));
    EXPECT_NE(first.find("liblumivex-no-such-codec.so.0"), std::string::npos) << first;
    // The writer maps messages naming the runtime to "runtime not available".
    EXPECT_NE(first.find("runtime"), std::string::npos) << first;
    std::string second;
    EXPECT_FALSE(runtime.Load(second));
    // The second call must fail with the text stored by the first.
    EXPECT_EQ(second, first);
    EXPECT_FALSE(runtime.IsLoaded());

    CMediaFoundationEncoder encoder(runtime);
    std::string message;
    EXPECT_FALSE(encoder.Open("/tmp/never.mp4", 64, 64, 10, 1000000, 0, message));
    // The encoder, and the probe below, pass on the runtime's stored message unchanged.
    EXPECT_EQ(message, first);
    EXPECT_FALSE(ProbeMediaFoundationMp4(0, message, runtime));
    EXPECT_EQ(message, first);
}

TEST(Mp4RuntimeTest, UnsupportedCodecIsRefusedBeforeAnythingIsLoaded) {
    MediaFoundationRuntime runtime(MediaFoundationRuntime::DefaultLibraries());
    std::string message;
    EXPECT_FALSE(ProbeMediaFoundationMp4(2, message, runtime));
    EXPECT_EQ(message, "Unsupported codec");
    CMediaFoundationEncoder encoder(runtime);
    EXPECT_FALSE(encoder.Open("/tmp/never.mp4", 64, 64, 10, 1000000, 2, message));
    EXPECT_EQ(message, "Unsupported codec");
    // Neither the probe nor Open may have tried the libraries: the codec is checked first. Moving
    // that check behind the load would break this.
    EXPECT_FALSE(runtime.WasAttempted());
}

TEST(Mp4RuntimeTest, ProbeLeavesNoFileBehind) {
    std::string message;
    if (!MediaFoundationRuntime::Instance().Load(message)) GTEST_SKIP() << message;
    Mp4TempDir tmp;
    // Temporary files are directed to a folder that belongs to this test and starts empty, so a
    // leftover from the probe would be seen.
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    EXPECT_TRUE(ProbeMediaFoundationMp4(0, message)) << message;
    EXPECT_EQ(message, "Media Foundation MP4 probe succeeded");
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    CMp4Writer writer;
    // The same query made through the writer must also clean up after itself.
    EXPECT_TRUE(writer.IsBackendAvailable(CMp4Writer::kBackendMediaFoundation, CMp4Writer::kCodecH264));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// ---- real encodes, checked with ffprobe and by decoding ----------------------------------------------

TEST(Mp4EncodeTest, BothBackEndsWritePlayableVideo) {
    // This test does not use the fixture, so PATH is the real one and real programs are found.
    const std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty() || FindOnPath("ffprobe").empty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    std::string message;
    const bool runtime = MediaFoundationRuntime::Instance().Load(message);

    struct Case {
        const char* what;
        int backend;
        int codec;
        const char* codecName;
    };
    const Case cases[] = {
        {"ffmpeg h264", CMp4Writer::kBackendFFmpeg, CMp4Writer::kCodecH264, "h264"},
        {"in-process h264", CMp4Writer::kBackendMediaFoundation, CMp4Writer::kCodecH264, "h264"},
        {"in-process hevc", CMp4Writer::kBackendMediaFoundation, CMp4Writer::kCodecHevc, "hevc"},
    };
    Mp4TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.backend == CMp4Writer::kBackendMediaFoundation && !runtime) {
            // Reported as a failure and not as a skip, and the loop goes on, so the remaining
            // cases are still reached.
            ADD_FAILURE() << "in-process encoder not loadable: " << message;
            continue;
        }
        const std::string out = dir / (std::string(c.what) + ".mp4");
        CMp4Writer writer;
        // The program's limits are meant for a desktop; a loaded test machine can take longer than five
        // seconds to start "ffmpeg -version".
        writer.SetTimeouts(60000, 60000, 60000);
        // The path is also set for the in-process cases; the back end passed to Open must decide,
        // which the check of GetActiveBackend confirms.
        ASSERT_TRUE(writer.SetFFmpegPath(ffmpeg)) << writer.GetLastMessage();
        ASSERT_TRUE(writer.Open(out, 64, 48, 12, 1000000, c.codec, c.backend)) << writer.GetLastMessage();
        EXPECT_EQ(writer.GetActiveBackend(), c.backend);
        // Rows of 70 pixels for a width of 64 make both back ends handle six pixels of padding.
        const auto frame = QuadrantFrame(64, 48, 70);
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(writer.WriteFrame(frame.data(), 70 * 4)) << writer.GetLastMessage();
        ASSERT_TRUE(writer.Close()) << writer.GetLastMessage();

        const auto info = ProbeMp4Streams(out);
        // at() throws for a missing key, so each value is looked up with count first and a failed
        // probe shows as an empty string.
        EXPECT_EQ(info.count("codec_name") ? info.at("codec_name") : "", c.codecName);
        EXPECT_EQ(info.count("width") ? info.at("width") : "", "64");
        EXPECT_EQ(info.count("height") ? info.at("height") : "", "48");
        EXPECT_EQ(info.count("nb_read_frames") ? info.at("nb_read_frames") : "", "12");
        // ffprobe prints the rate as a fraction, so 12 frames per second appears as 12/1.
        EXPECT_EQ(info.count("avg_frame_rate") ? info.at("avg_frame_rate") : "", "12/1");
        ExpectQuadrants(out, 64, 48);
    }
}

}  // namespace
