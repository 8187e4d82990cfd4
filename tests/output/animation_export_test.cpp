// The animation export end to end: a sample project (or, before the samples are built, the default text
// scene) exported in every format and checked with outside tools, the scene and the undo history left as
// they were, cancel and failure leaving the old target and no temporary file, and the refusals.
#include "output/animation_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "output/format_tables.h"
#include "platform/atomic_file.h"
#include "platform/message_sink.h"
#include "platform/process.h"
#include "support/image_compare.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Cancels once `afterFrames` frames of the render pass went to the writer, or at the `afterChecks`-th
// look at the cancel flag (which also counts the checks of the measuring pass).
class CCancelProgress : public CAnimationExportProgress {
public:
    bool IsCancelled() override {
        ++checks;
        return (afterFrames >= 0 && written >= afterFrames) || (afterChecks > 0 && checks >= afterChecks);
    }
    void FrameWritten(int, int) override { ++written; }
    int afterFrames = -1;
    int afterChecks = 0;
    int checks = 0;
    int written = 0;
};

int Row(int formatId) { return AnimationFormatRowFromId(formatId); }

std::string Tool(const std::vector<std::string>& argv) {
    const ProcessResult r = RunProcess(argv, 60000);
    return r.started && r.exitCode == 0 ? r.output : std::string();
}

// Whether an outside tool is installed; a missing one is remembered, and the test ends skipped (after
// every check it could still make) so that an unchecked result never passes silently.
std::vector<std::string> g_MissingTools;
bool HaveTool(const std::string& name) {
    if (!FindOnPath(name).empty()) return true;
    if (std::find(g_MissingTools.begin(), g_MissingTools.end(), name) == g_MissingTools.end())
        g_MissingTools.push_back(name);
    return false;
}

std::set<std::string> FolderFiles(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// ffprobe's width, height and counted frames of the first video stream: "64,64,12".
std::string ProbeVideo(const std::string& path) {
    std::string out = Tool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height,nb_read_frames", "-of", "csv=p=0", path});
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ',')) out.pop_back();
    return out;
}

struct CApngInfo {
    int frames = -1, plays = -1, frameControls = 0, sizesOk = 0, delaysOf100ms = 0;
};

// Walks the PNG chunks: acTL (frame and play counts) and every fcTL (size and delay of a frame).
CApngInfo ReadApngInfo(const std::string& path) {
    const std::string data = CScratchFolder::Read(path);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8 | static_cast<uint8_t>(data[at + 3]);
    };
    auto u16 = [&](size_t at) { return static_cast<int>(u32(at) >> 16); };
    CApngInfo info;
    for (size_t at = 8; at + 12 <= data.size();) {
        const uint32_t length = u32(at);
        const std::string type = data.substr(at + 4, 4);
        const size_t body = at + 8;
        if (body + length + 4 > data.size()) break;
        if (type == "acTL" && length >= 8) {
            info.frames = static_cast<int>(u32(body));
            info.plays = static_cast<int>(u32(body + 4));
        } else if (type == "fcTL" && length >= 26) {
            ++info.frameControls;
            if (u32(body + 4) == 64 && u32(body + 8) == 64) ++info.sizesOk;
            const int num = u16(body + 20), den = u16(body + 22);
            if (den != 0 && num * 1000 == 100 * den) ++info.delaysOf100ms;
        }
        at = body + length + 4;
    }
    return info;
}

class AnimationExport : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("LUMIVEX_DATA");
        const std::string folder = data ? data : std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/";
        if (!fs::exists(folder + "models.dat")) GTEST_SKIP() << "models.dat not built";
        savedData = g_DataFolder;
        savedTextures = g_TexturesFolder;
        g_DataFolder = folder;
        if (g_DataFolder.back() != '/') g_DataFolder += '/';
        g_TexturesFolder = g_DataFolder + "textures/";
        SetMessageSink(&sink);
        // A smaller buffer and preview than the program's keep the renders quick; the export does not
        // depend on the buffer's size.
        view = std::make_unique<CStaticGLView>(1024);
        view->SetHost(&host);
        view->SetClientRect(RECT{0, 0, 400, 300});
        view->InitPreview();
        const std::string sample = std::string(LUMIVEX_BINARY_DIR) + "/examples/text_shadow_reflection.lvp";
        if (fs::exists(sample)) {
            ASSERT_EQ(view->LoadProject(sample, "", 0, 0, 1), 0);
            usedSample = true;
        }
        view->SetModified(0, 0);
        sink.boxes.clear();
        restore = true;
    }
    void TearDown() override {
        if (!restore) return;
        view.reset();
        const std::vector<std::string> missing = std::exchange(g_MissingTools, {});
        SetMessageSink(nullptr);
        g_DataFolder = savedData;
        g_TexturesFolder = savedTextures;
        if (!missing.empty()) {
            std::string names;
            for (const std::string& name : missing) names += " " + name;
            GTEST_SKIP() << "not checked without:" << names;
        }
    }

    // 12 frames of 64 x 64 at 10 frames per second into `file` of the scratch folder, turning the camera
    // (turning the whole scene also turns the floor shadow, whose texture each frame then rebuilds).
    CAnimationExportSettings Settings(int formatId, const std::string& file) {
        CAnimationExportSettings s;
        s.rotateType = 1;
        s.formatRow = Row(formatId);
        s.frames = 12;
        s.frameRate = 10.0f;
        s.customSize = 1;
        s.widthGiven = s.heightGiven = 1;
        s.width = s.height = 64;
        s.centerScene = 0;
        s.fileName = scratch / file;
        return s;
    }

    std::string ProjectText() {
        CIniFile ini;
        view->WriteProject(ini, 0, std::string(), std::string());
        return ini.GetText();
    }

    IPreviewHost host;
    CRecordingSink sink;
    CScratchFolder scratch;
    std::unique_ptr<CStaticGLView> view;
    std::string savedData, savedTextures;
    bool restore = false;
    bool usedSample = false;
};

TEST_F(AnimationExport, WritesTwelveFramesInEveryFormat) {
    struct CCase {
        int formatId;
        const char* file;
    };
    const CCase cases[] = {
        {kAnimFormatGif, "anim.gif"},       {kAnimFormatApng, "anim.apng"},     {kAnimFormatWebP, "anim.webp"},
        {kAnimFormatSwf, "anim.swf"},       {kAnimFormatAvi, "anim.avi"},       {kAnimFormatMp4, "anim.mp4"},
        {kAnimFormatOnePngJs, "strip.html"}, {kAnimFormatOnePngCss, "css.html"}, {kAnimFormatMultiPngJs, "multi.html"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.file);
        CAnimationExportSettings s = Settings(c.formatId, c.file);
        ASSERT_EQ(ExportAnimation(*view, s, nullptr), EAnimationExportResult::kDone)
            << (sink.boxes.empty() ? "" : sink.boxes.back());
        EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front();
        EXPECT_EQ(s.width, 64);
        EXPECT_EQ(s.height, 64);
        ASSERT_TRUE(fs::exists(s.fileName));
    }
    // Nothing but the results: no temporary file survived any export.
    std::set<std::string> expected = {"anim.gif", "anim.apng", "anim.webp", "anim.swf", "anim.avi", "anim.mp4",
                                      "strip.html", "strip.png", "css.html", "css.png", "multi.html"};
    for (int i = 1; i <= 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "multi_%03d.png", i);
        expected.insert(name);
    }
    EXPECT_EQ(FolderFiles(scratch.Path()), expected);

    if (HaveTool("identify")) {
        // Every GIF frame: 64 x 64 with a delay of 10 hundredths.
        const std::string frames = Tool({"identify", "-format", "%w %h %T\n", scratch / "anim.gif"});
        std::string expectedFrames;
        for (int i = 0; i < 12; ++i) expectedFrames += "64 64 10\n";
        EXPECT_EQ(frames, expectedFrames);
        EXPECT_NE(Tool({"identify", "-format", "%c", scratch / "anim.gif[0]"}).find("Tellivar Lumivex animation"),
                  std::string::npos);
    }
    if (HaveTool("webpmux")) {
        const std::string info = Tool({"webpmux", "-info", scratch / "anim.webp"});
        EXPECT_NE(info.find("Canvas size: 64 x 64"), std::string::npos) << info;
        EXPECT_NE(info.find("Number of frames: 12"), std::string::npos) << info;
        // Each frame line ends with its duration (100 ms) among the columns.
        int durations = 0;
        std::istringstream lines(info);
        for (std::string line; std::getline(lines, line);)
            if (line.find(":") != std::string::npos && line.find("   100 ") != std::string::npos) ++durations;
        EXPECT_EQ(durations, 12) << info;
    }
    if (HaveTool("pngcheck")) {
        // pngcheck checks the chunk structure and CRCs; it does not read the animation chunks.
        EXPECT_NE(Tool({"pngcheck", scratch / "anim.apng"}).find("64x64"), std::string::npos);
        EXPECT_NE(Tool({"pngcheck", scratch / "strip.png"}).find("768x64"), std::string::npos);
        EXPECT_NE(Tool({"pngcheck", scratch / "css.png"}).find("768x64"), std::string::npos);
        EXPECT_NE(Tool({"pngcheck", scratch / "multi_012.png"}).find("64x64"), std::string::npos);
    }
    // The APNG's own animation chunks: 12 frames of 64 x 64 shown 100/1000 s each, played endlessly.
    const CApngInfo apng = ReadApngInfo(scratch / "anim.apng");
    EXPECT_EQ(apng.frames, 12);
    EXPECT_EQ(apng.plays, 0);
    EXPECT_EQ(apng.frameControls, 12);
    EXPECT_EQ(apng.sizesOk, 12);
    EXPECT_EQ(apng.delaysOf100ms, 12);
    if (HaveTool("ffprobe")) {
        EXPECT_EQ(ProbeVideo(scratch / "anim.avi"), "64,64,12");
        EXPECT_EQ(ProbeVideo(scratch / "anim.mp4"), "64,64,12");
        EXPECT_EQ(ProbeVideo(scratch / "anim.swf"), "64,64,12");
        EXPECT_EQ(ProbeVideo(scratch / "anim.apng"), "64,64,12");
    }
    // The pages name their images and the frame delay.
    const std::string page = CScratchFolder::Read(scratch / "multi.html");
    EXPECT_NE(page.find("multi_001.png"), std::string::npos);
    EXPECT_NE(page.find("multi_012.png"), std::string::npos);
    EXPECT_NE(CScratchFolder::Read(scratch / "strip.html").find("strip.png"), std::string::npos);

    // The frames show the scene (not an empty background): the strip's first frame holds many colours.
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(lumivex_test::ReadPngRgba(scratch / "strip.png", rgba, w, h));
    std::set<uint32_t> colours;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            colours.insert(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        }
    EXPECT_GT(colours.size(), 20u);
    if (std::getenv("LUMIVEX_KEEP_ANIMATIONS"))
        for (const auto& name : expected) fs::copy_file(scratch / name, "/tmp/anim-" + name, fs::copy_options::overwrite_existing);
}

// "The same size as visible in the preview pane": the frames are cut straight out of the render buffer
// at the box the quick renders measured. The scene over all frames fills that box (the quick renders'
// shadow reaches a few pixels further than the finished one, so not to the last pixel), and the log
// tells the size.
TEST_F(AnimationExport, PreviewSizeFramesAreCutAtTheMeasuredBox) {
    // A finished render first: the quick renders measure with the finished shadow texture, so both
    // exports below measure the same box.
    view->StartRender(1, 0, nullptr, 0);
    CAnimationExportSettings s = Settings(kAnimFormatMultiPngJs, "cut.html");
    s.customSize = 0;
    s.frames = 4;
    CAnimationExportProgress progress;
    progress.SetLogText("Earlier line");
    ASSERT_EQ(ExportAnimation(*view, s, &progress), EAnimationExportResult::kDone);
    int width = 0, height = 0;
    int minX = std::numeric_limits<int>::max(), minY = minX, maxX = -1, maxY = -1;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(lumivex_test::ReadPngRgba(MultiPngFrameName(scratch / "cut", i), rgba, width, height));
        const uint8_t* bg = rgba.data();  // the corner is background in every frame of this scene
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) <= 2) continue;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    }
    EXPECT_GT(width, 64);
    EXPECT_GE(maxX - minX + 1, width * 9 / 10);
    EXPECT_GE(maxY - minY + 1, height * 9 / 10);
    EXPECT_EQ(s.width, 64);  // the custom size fields stay as they were
    const std::string expectedLog = "Earlier line\r\n\r\nCalculating maximum image size... OK\r\nVideo size: " +
                                    std::to_string(width) + " x " + std::to_string(height) +
                                    "\r\nRendering final animation... 4/4";
    EXPECT_EQ(progress.GetLogText(), expectedLog);

    // The same box for MP4 grows to even sides for the encoder.
    if (!HaveTool("ffprobe")) return;  // skipped at tear-down
    CAnimationExportSettings mp4 = Settings(kAnimFormatMp4, "cut.mp4");
    mp4.customSize = 0;
    mp4.frames = 4;
    ASSERT_EQ(ExportAnimation(*view, mp4, nullptr), EAnimationExportResult::kDone);
    EXPECT_EQ(ProbeVideo(mp4.fileName),
              std::to_string(width + width % 2) + "," + std::to_string(height + height % 2) + ",4");
}

TEST_F(AnimationExport, CenterSceneKeepsTheScenesPlaceAsAnImageSaveDoes) {
    // The text moved to the right of the preview (no shadow to widen it): with center scene on, the box is
    // symmetric about the buffer's centre column, so the content stays right of the frame's middle; off,
    // it is cut tight.
    view->SetShadowType(0, 0);
    view->SetObjectPosition(0, 3.0, 0, 0);
    view->StartRender(1, 0, nullptr, 0);
    RECT preview;
    view->GetPreviewArea(&preview);
    const std::uint32_t bg = view->GetBackgroundColor();
    int tightWidth = 0;
    for (int centre : {0, 1}) {
        SCOPED_TRACE(centre ? "center scene" : "tight box");
        CAnimationExportSettings s = Settings(kAnimFormatMultiPngJs, centre ? "centred.html" : "tight.html");
        s.customSize = 0;
        s.frames = 1;
        s.centerScene = centre;
        ASSERT_EQ(ExportAnimation(*view, s, nullptr), EAnimationExportResult::kDone);
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        ASSERT_TRUE(lumivex_test::ReadPngRgba(MultiPngFrameName(scratch / (centre ? "centred" : "tight"), 0),
                                              rgba, width, height));
        int minX = width, maxX = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                const int d = std::abs(p[0] - int((bg >> 16) & 255)) + std::abs(p[1] - int((bg >> 8) & 255)) +
                              std::abs(p[2] - int(bg & 255));
                if (d <= 6) continue;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
            }
        ASSERT_GE(maxX, 0);
        if (!centre) {
            tightWidth = width;
            EXPECT_GE(maxX - minX + 1, width * 9 / 10);
        } else {
            // Twice the content's distance from the buffer's centre, more than the tight box, and the
            // frame's middle is the preview's middle.
            EXPECT_GT(width, tightWidth * 5 / 4);
            EXPECT_GT(minX, width / 3);
            EXPECT_GE(maxX, width * 9 / 10);
            EXPECT_LE(width, 2 * (preview.right - view->GetBufferSize() / 2) + 1);
        }
    }
}

TEST_F(AnimationExport, PadsToTheFormatsDivisor) {
    struct CCase {
        int formatId;
        int width, height;
        int widthGiven, heightGiven;
        int expectWidth, expectHeight;
        bool warned;
    };
    const CCase cases[] = {
        {kAnimFormatMp4, 63, 45, 1, 1, 64, 46, true},    // odd sizes for the encoder
        {kAnimFormatAvi, 102, 100, 1, 0, 104, -1, true},  // height follows the width, then is padded
        {kAnimFormatAvi, 100, 100, 1, 1, 100, 100, false},
        {kAnimFormatGif, 63, 45, 1, 1, 63, 45, false},  // no divisor
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.formatId);
        sink.boxes.clear();
        CAnimationExportSettings s = Settings(c.formatId, "pad" + std::string(AnimationFormatList[Row(c.formatId)].extension));
        s.frames = 2;
        s.width = c.width;
        s.height = c.height;
        s.widthGiven = c.widthGiven;
        s.heightGiven = c.heightGiven;
        ASSERT_EQ(ExportAnimation(*view, s, nullptr), EAnimationExportResult::kDone);
        EXPECT_EQ(s.width, c.expectWidth);
        if (c.expectHeight > 0) EXPECT_EQ(s.height, c.expectHeight);
        const int divisor = AnimationFormatList[Row(c.formatId)].sizeDivisor;
        if (divisor) EXPECT_EQ(s.height % divisor, 0);
        const bool warned = std::any_of(sink.boxes.begin(), sink.boxes.end(), [](const std::string& b) {
            return b.find("must be divisible by") != std::string::npos;
        });
        EXPECT_EQ(warned, c.warned);
        if (c.formatId != kAnimFormatGif && HaveTool("ffprobe"))
            EXPECT_EQ(ProbeVideo(s.fileName), std::to_string(s.width) + "," + std::to_string(s.height) + ",2");
    }
}

TEST_F(AnimationExport, LeavesSceneUndoAndSettingsAsTheyWere) {
    // Two undoable changes first, so that the history has a position to keep.
    view->SetBackgroundColor(0xFF203040, 0);
    view->SetTransparentBackground(1, 0);
    view->SetVideoFrames(33);
    view->SetModified(0, 0);
    const std::string before = ProjectText();
    const int undoIndex = view->GetUndoIndex(), undoCount = view->GetUndoStateCount();
    const double yaw = view->GetCameraRotation(1);
    const float light0 = view->GetScene().GetLightParam(0, 0), shadow = view->GetScene().GetShadowAngle(0);
    for (int rotateType : {0, 1}) {
        // Transparency kept, flattened onto the background (GIF), forced opaque (SWF).
        for (int formatId : {kAnimFormatApng, kAnimFormatGif, kAnimFormatSwf}) {
            SCOPED_TRACE(rotateType * 10 + formatId);
            CAnimationExportSettings s = Settings(formatId, "scene" + std::string(AnimationFormatList[Row(formatId)].extension));
            s.rotateType = rotateType;
            s.frames = 3;
            ASSERT_EQ(ExportAnimation(*view, s, nullptr), EAnimationExportResult::kDone);
            EXPECT_EQ(ProjectText(), before);
            EXPECT_EQ(view->GetUndoIndex(), undoIndex);
            EXPECT_EQ(view->GetUndoStateCount(), undoCount);
            EXPECT_EQ(view->GetUndoSuspendCount(), 0);
            EXPECT_EQ(view->GetTransparentBackground(), 1);
            EXPECT_EQ(view->m_videoFrames, 33);
            EXPECT_EQ(view->IsModified(), 0);
            EXPECT_DOUBLE_EQ(view->GetCameraRotation(1), yaw);
            EXPECT_FLOAT_EQ(view->GetScene().GetLightParam(0, 0), light0);
            EXPECT_FLOAT_EQ(view->GetScene().GetShadowAngle(0), shadow);
        }
    }
    // Undo still steps back to the state before the export's turns.
    if (undoIndex > 0) {
        ASSERT_TRUE(view->StepUndo(1));
        EXPECT_EQ(view->GetTransparentBackground(), 0);
    }
}

// Frame i shows the scene turned i steps of 360 / frames: clockwise negative, counterclockwise positive;
// turning the object turns the lights with the camera, turning the camera leaves them.
TEST_F(AnimationExport, TurnsOneStepPerFrameInTheChosenDirection) {
    class CAngles : public CAnimationExportProgress {
    public:
        explicit CAngles(CStaticGLView& v) : view(v) {}
        void FrameWritten(int, int) override {
            yaw.push_back(view.GetCameraRotation(1));
            light.push_back(view.GetScene().GetLightParam(0, 0));
        }
        CStaticGLView& view;
        std::vector<double> yaw;
        std::vector<float> light;
    };
    auto turned = [](double from, double to) {  // signed difference, -180..180
        double d = std::fmod(to - from + 540.0, 360.0) - 180.0;
        return std::fabs(d + 180.0) < 1e-3 ? 180.0 : d;
    };
    const double yaw0 = view->GetCameraRotation(1);
    const float light0 = view->GetScene().GetLightParam(0, 0);
    for (int rotateType : {1, 0}) {
        for (int direction : {0, 1}) {
            SCOPED_TRACE(rotateType * 10 + direction);
            CAnimationExportSettings s = Settings(kAnimFormatGif, "turn.gif");
            s.frames = 4;
            s.rotateType = rotateType;
            s.rotateDirection = direction;
            CAngles angles(*view);
            ASSERT_EQ(ExportAnimation(*view, s, &angles), EAnimationExportResult::kDone);
            ASSERT_EQ(angles.yaw.size(), 4u);
            const double step = direction == 1 ? 90.0 : -90.0;
            for (int i = 1; i < 4; ++i) {
                EXPECT_NEAR(turned(angles.yaw[i - 1], angles.yaw[i]), step, 1e-3) << i;
                const double lightTurn = turned(angles.light[i - 1], angles.light[i]);
                if (rotateType == 0)
                    EXPECT_NEAR(std::fabs(lightTurn), 90.0, 1e-3) << i;
                else
                    EXPECT_NEAR(lightTurn, 0.0, 1e-3) << i;
            }
            EXPECT_NEAR(turned(yaw0, angles.yaw[0]), 0.0, 1e-3);
            EXPECT_NEAR(view->GetCameraRotation(1), yaw0, 1e-9);
            EXPECT_EQ(view->GetScene().GetLightParam(0, 0), light0);
        }
    }
}

TEST_F(AnimationExport, CancelOrFailureKeepsTheOldTargetAndNoTemporary) {
    struct CCase {
        const char* name;
        int formatId;
        const char* file;
        int afterFrames;  // cancel after this many frames were written (-1: never)
        int afterChecks;  // or at this look at the cancel flag (the measuring pass looks 12 times)
        bool breakTemplates;
        EAnimationExportResult expected;
    };
    const CCase cases[] = {
        {"gif cancelled after frame 3", kAnimFormatGif, "old.gif", 3, 0, false, EAnimationExportResult::kCancelled},
        {"mp4 cancelled after frame 3", kAnimFormatMp4, "old.mp4", 3, 0, false, EAnimationExportResult::kCancelled},
        {"avi cancelled after frame 3", kAnimFormatAvi, "old.avi", 3, 0, false, EAnimationExportResult::kCancelled},
        {"apng cancelled after frame 3", kAnimFormatApng, "old.apng", 3, 0, false, EAnimationExportResult::kCancelled},
        {"webp cancelled after frame 3", kAnimFormatWebP, "old.webp", 3, 0, false, EAnimationExportResult::kCancelled},
        {"multi png cancelled after frame 3", kAnimFormatMultiPngJs, "old.html", 3, 0, false,
         EAnimationExportResult::kCancelled},
        {"strip cancelled while measuring", kAnimFormatOnePngJs, "old.html", -1, 4, false,
         EAnimationExportResult::kCancelled},
        {"multi png page template missing", kAnimFormatMultiPngJs, "old.html", -1, 0, true,
         EAnimationExportResult::kFailed},
        {"strip page template missing", kAnimFormatOnePngCss, "old.html", -1, 0, true, EAnimationExportResult::kFailed},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        const std::string target = folder / c.file;
        CScratchFolder::Write(target, "old target");
        CScratchFolder::Write(folder / "old.png", "old strip");
        CScratchFolder::Write(folder / "old_001.png", "old frame");
        const std::set<std::string> filesBefore = FolderFiles(folder.Path());
        const std::string realData = g_DataFolder;
        if (c.breakTemplates) g_DataFolder = folder / "no-data/";
        CAnimationExportSettings s = Settings(c.formatId, "x");
        s.fileName = target;
        CCancelProgress progress;
        progress.afterFrames = c.afterFrames;
        progress.afterChecks = c.afterChecks;
        const EAnimationExportResult result = ExportAnimation(*view, s, &progress);
        g_DataFolder = realData;
        EXPECT_EQ(result, c.expected);
        if (c.afterFrames > 0) EXPECT_EQ(progress.written, c.afterFrames);
        EXPECT_EQ(CScratchFolder::Read(target), "old target");
        EXPECT_EQ(CScratchFolder::Read(folder / "old.png"), "old strip");
        EXPECT_EQ(CScratchFolder::Read(folder / "old_001.png"), "old frame");
        EXPECT_EQ(FolderFiles(folder.Path()), filesBefore);
        if (c.breakTemplates) {
            EXPECT_TRUE(std::find(sink.boxes.begin(), sink.boxes.end(), "Can't save HTML!") != sink.boxes.end());
        }
        sink.boxes.clear();
    }
}

// The animation is a save like any other: through a link it replaces the file the link names and keeps
// the link (the page's strip goes beside the link, where the page looks for it); where no temporary
// can be made, the box says why.
TEST_F(AnimationExport, ALinkIsKeptAndAFailedTemporarySaysWhy) {
    for (const int formatId : {kAnimFormatGif, kAnimFormatOnePngCss}) {
        SCOPED_TRACE(formatId);
        CScratchFolder folder;
        fs::create_directories(folder / "dot");
        const std::string real = folder / (formatId == kAnimFormatGif ? "dot/real.gif" : "dot/real.html");
        CScratchFolder::Write(real, "old target");
        const std::string link = folder / (formatId == kAnimFormatGif ? "link.gif" : "link.html");
        ASSERT_EQ(::symlink(formatId == kAnimFormatGif ? "dot/real.gif" : "dot/real.html", link.c_str()), 0);
        CAnimationExportSettings s = Settings(formatId, "x");
        s.fileName = link;
        s.frames = 2;
        ASSERT_EQ(ExportAnimation(*view, s, nullptr), EAnimationExportResult::kDone)
            << (sink.boxes.empty() ? "" : sink.boxes.back());
        EXPECT_TRUE(fs::is_symlink(link));
        const std::string written = CScratchFolder::Read(real);
        if (formatId == kAnimFormatGif)
            EXPECT_EQ(written.substr(0, 6), "GIF89a");
        else
            EXPECT_NE(written.find("link.png"), std::string::npos);
        if (formatId == kAnimFormatOnePngCss) EXPECT_TRUE(fs::is_regular_file(folder / "link.png"));
    }

    CAnimationExportSettings s = Settings(kAnimFormatGif, "gone/anim.gif");
    EXPECT_EQ(ExportAnimation(*view, s, nullptr), EAnimationExportResult::kFailed);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0], "Can't create temporary file!\n\nNo such file or directory");
}

// Every file an export writes is checked before the first is replaced: a page whose fourth frame cannot
// be replaced (a folder has its name) leaves every old frame and the old page, with a box naming the
// file and why. A target that is no regular file is refused before anything is rendered, for every
// format, and stays what it was.
TEST_F(AnimationExport, AnExportReplacesAllItsFilesOrNone) {
    CScratchFolder folder;
    const std::string page = folder / "multi.html";
    CScratchFolder::Write(page, "old page");
    for (int i = 1; i <= 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "multi_%03d.png", i);
        if (i == 4)
            fs::create_directories(folder / name);
        else
            CScratchFolder::Write(folder / name, "old frame");
    }
    const std::set<std::string> before = FolderFiles(folder.Path());
    CAnimationExportSettings s = Settings(kAnimFormatMultiPngJs, "x");
    s.fileName = page;
    s.frames = 6;
    EXPECT_EQ(ExportAnimation(*view, s, nullptr), EAnimationExportResult::kFailed);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0], "Can't save " + (folder / "multi_004.png") + "!\n\nIs a directory");
    EXPECT_EQ(CScratchFolder::Read(page), "old page");
    for (const int i : {1, 2, 3, 5, 6}) {
        char name[32];
        std::snprintf(name, sizeof name, "multi_%03d.png", i);
        EXPECT_EQ(CScratchFolder::Read(folder / name), "old frame") << name;
    }
    EXPECT_EQ(FolderFiles(folder.Path()), before);

    for (const int formatId :
         {kAnimFormatGif, kAnimFormatAvi, kAnimFormatMp4, kAnimFormatSwf, kAnimFormatOnePngJs}) {
        SCOPED_TRACE(formatId);
        sink.boxes.clear();
        CScratchFolder place;
        const std::string fifo = place / "fifo.out";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        const std::string link = place / "link.out";
        ASSERT_EQ(::symlink("fifo.out", link.c_str()), 0);
        CAnimationExportSettings f = Settings(formatId, "x");
        f.fileName = link;
        f.frames = 2;
        const int rendersBefore = view->GetFullRenderStarts();
        EXPECT_EQ(ExportAnimation(*view, f, nullptr), EAnimationExportResult::kFailed);
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0], "Can't save " + link + "!\n\nNot a regular file");
        EXPECT_EQ(view->GetFullRenderStarts(), rendersBefore);
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_EQ(FolderFiles(place.Path()), (std::set<std::string>{"fifo.out", "link.out"}));
    }
}

// The export's temporaries are hidden while it runs, and one left by an export killed outright is
// removed by the next export of the same target.
TEST_F(AnimationExport, TemporariesAreHiddenAndAStaleOneIsRemovedByTheNextExport) {
    CScratchFolder folder;
    const std::string target = folder / "anim.gif";
    const pid_t pid = fork();
    if (pid == 0) {
        CSaveTemporary temp;
        if (!temp.Create(target)) _exit(3);
        ::kill(::getpid(), SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(FolderFiles(folder.Path()).size(), 1u);
    const std::string stale = *FolderFiles(folder.Path()).begin();
    EXPECT_EQ(stale[0], '.');

    class CWatch : public CAnimationExportProgress {
    public:
        void FrameWritten(int, int) override {
            for (const std::string& name : FolderFiles(folder)) visible += name[0] == '.' ? 0 : 1;
        }
        std::string folder;
        int visible = 0;
    } watch;
    watch.folder = folder.Path();
    CAnimationExportSettings s = Settings(kAnimFormatGif, "x");
    s.fileName = target;
    s.frames = 2;
    ASSERT_EQ(ExportAnimation(*view, s, &watch), EAnimationExportResult::kDone)
        << (sink.boxes.empty() ? "" : sink.boxes.back());
    EXPECT_EQ(watch.visible, 0);
    EXPECT_EQ(FolderFiles(folder.Path()), std::set<std::string>{"anim.gif"});
}

TEST_F(AnimationExport, RefusesSettingsThatCannotWork) {
    struct CCase {
        const char* name;
        float rate;
        int frames;
        int size;
        int formatId;
        const char* file;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CCase cases[] = {
        {"rate below 1", 0.5f, 12, 64, kAnimFormatGif, "r.gif"},
        {"rate zero", 0.0f, 12, 64, kAnimFormatMp4, "r.mp4"},
        {"rate not a number", nan, 12, 64, kAnimFormatApng, "r.apng"},
        {"no frames", 10.0f, 0, 64, kAnimFormatGif, "r.gif"},
        {"negative frames", 10.0f, -3, 64, kAnimFormatWebP, "r.webp"},
        {"beyond the page limit", 10.0f, 1000, 64, kAnimFormatMultiPngJs, "r.html"},
        {"wider than the render buffer", 10.0f, 12, CStaticGLView::kRenderBufferSize + 1, kAnimFormatGif, "r.gif"},
        {"zero size", 10.0f, 12, 0, kAnimFormatAvi, "r.avi"},
        {"no file name", 10.0f, 12, 64, kAnimFormatGif, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink.boxes.clear();
        CAnimationExportSettings s = Settings(c.formatId, c.file);
        if (!*c.file) s.fileName.clear();
        s.frameRate = c.rate;
        s.frames = c.frames;
        s.width = s.height = c.size;
        const int rendersBefore = view->GetFullRenderStarts();
        EXPECT_EQ(ExportAnimation(*view, s, nullptr), EAnimationExportResult::kRefused);
        EXPECT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(view->GetFullRenderStarts(), rendersBefore);
        EXPECT_TRUE(FolderFiles(scratch.Path()).empty());
        EXPECT_EQ(view->GetUndoSuspendCount(), 0);
    }
    // A scene that shows nothing of its objects would give frames of the background alone: refused, with
    // the camera value named.
    const CTransform3D kept = view->GetScene().GetCameraTransform();
    CTransform3D flat = kept;
    flat.SetScale(1.0, 0.0, 1.0);
    view->GetScene().SetCameraTransform(&flat);
    sink.boxes.clear();
    CAnimationExportSettings flatSettings = Settings(kAnimFormatGif, "r.gif");
    EXPECT_EQ(ExportAnimation(*view, flatSettings, nullptr), EAnimationExportResult::kRefused);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].find("Camera/Scale y"), std::string::npos) << sink.boxes[0];
    EXPECT_TRUE(FolderFiles(scratch.Path()).empty());
    view->GetScene().SetCameraTransform(&kept);
}

// The page with one PNG per frame plays in a browser: the document early and later shows different
// frames, and a screenshot shows one of the exported frames, not a broken image. Headless Chromium's
// virtual time budget does not fix the page's clock: how far the page got by a budget depends on how
// long the browser took to load the frame files, which a busy machine stretches by hundreds of
// milliseconds. So the later moment is taken again, further on each time, until it shows a frame other
// than the early one (a page that does not play never does).
TEST_F(AnimationExport, PagePlaysInABrowser) {
    const std::string chromium = FindOnPath("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium not installed";
    CAnimationExportSettings s = Settings(kAnimFormatMultiPngJs, "page.html");
    ASSERT_EQ(ExportAnimation(*view, s, nullptr), EAnimationExportResult::kDone);
    auto run = [&](std::vector<std::string> args) {
        // The browser keeps a crash database under the home folder whatever its profile: a scratch one.
        std::vector<std::string> argv = {"/usr/bin/env", "HOME=" + (scratch / "home"),
                                         "XDG_CONFIG_HOME=" + (scratch / "home/.config"), chromium, "--headless",
                                         "--disable-gpu", "--no-sandbox", "--hide-scrollbars",
                                         "--user-data-dir=" + (scratch / "profile")};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("file://" + s.fileName);
        return RunProcess(argv, 60000);
    };
    auto shownFrame = [](const std::string& dom) {
        const size_t on = dom.find("class=\"lvx-on\"");
        const size_t img = on == std::string::npos ? on : dom.rfind("page_", on);
        return img == std::string::npos ? std::string() : dom.substr(img, 12);
    };
    // Budgets 300 ms apart: three frames on, in a loop of twelve, whatever the page's head start.
    constexpr int kLaterTries = 5;
    const ProcessResult early = run({"--dump-dom", "--virtual-time-budget=50"});
    ASSERT_TRUE(early.started && !early.timedOut);
    const std::string first = shownFrame(early.output);
    std::string second;
    for (int i = 0; i < kLaterTries && (second.empty() || second == first); ++i) {
        const ProcessResult later =
            run({"--dump-dom", "--virtual-time-budget=" + std::to_string(550 + 300 * i)});
        ASSERT_TRUE(later.started && !later.timedOut);
        second = shownFrame(later.output);
    }
    EXPECT_NE(first, "");
    EXPECT_NE(second, "");
    EXPECT_NE(first, second);

    // Screenshots at two moments of virtual time: each must show one of the exported frames (most of a
    // frame is plain background, which a broken-image page would match as well, so only content pixels
    // count; the browser's colour handling and smoothing move edge pixels, so most, not all, must
    // match), and not the same one: as above, the later one is taken again further on while it shows
    // the early one's frame. Drawing every compositor stage before the capture keeps the compositor
    // from lagging a frame behind the document.
    auto bestFrame = [&](int budgetMs, double& bestShare) {
        const std::string shot = scratch / ("shot" + std::to_string(budgetMs) + ".png");
        const ProcessResult r = run({"--screenshot=" + shot, "--window-size=200,120",
                                     "--run-all-compositor-stages-before-draw",
                                     "--virtual-time-budget=" + std::to_string(budgetMs)});
        EXPECT_TRUE(r.started && !r.timedOut);
        std::vector<uint8_t> page;
        int pw = 0, ph = 0;
        if (!lumivex_test::ReadPngRgba(shot, page, pw, ph) || pw < 64 || ph < 64) return -1;
        std::vector<uint8_t> corner(64 * 64 * 4);
        for (int y = 0; y < 64; ++y)
            std::copy_n(&page[static_cast<size_t>(y) * pw * 4], 64 * 4, &corner[static_cast<size_t>(y) * 64 * 4]);
        int best = -1;
        bestShare = 0.0;
        for (int i = 0; i < 12; ++i) {
            std::vector<uint8_t> frame;
            int w = 0, h = 0;
            if (!lumivex_test::ReadPngRgba(MultiPngFrameName(scratch / "page", i), frame, w, h) || w * h != 64 * 64)
                return -1;
            int content = 0, matching = 0;
            for (size_t p = 0; p < frame.size(); p += 4) {
                if (frame[p] > 235 && frame[p + 1] > 235 && frame[p + 2] > 235) continue;
                ++content;
                bool close = true;
                for (int c = 0; c < 3; ++c) close = close && std::abs(int(frame[p + c]) - int(corner[p + c])) <= 24;
                matching += close ? 1 : 0;
            }
            const double share = content > 100 ? 100.0 * matching / content : 0.0;
            if (share > bestShare) bestShare = share, best = i;
        }
        return best;
    };
    double earlyShare = 0.0, laterShare = 0.0;
    const int earlyFrame = bestFrame(50, earlyShare);
    int laterFrame = bestFrame(2050, laterShare);
    for (int i = 1; i < kLaterTries && laterFrame == earlyFrame; ++i)
        laterFrame = bestFrame(2050 + 300 * i, laterShare);
    EXPECT_GT(earlyShare, 50.0);
    EXPECT_GT(laterShare, 50.0);
    EXPECT_NE(earlyFrame, laterFrame) << "both screenshots show frame " << earlyFrame;
}

TEST(AnimationBoxes, SymmetryPaddingAndFitFollowTheirRules) {
    // Symmetric about the centre column: content 1000..2500 of 4096 becomes 1000..3096.
    struct CSym {
        int left, right, expectLeft, expectRight;
    };
    for (const CSym& c : {CSym{1000, 2500, 1000, 3096}, CSym{2000, 3500, 596, 3500}, CSym{1048, 3048, 1048, 3048}}) {
        int l = c.left, r = c.right;
        MakeBoxSymmetric(l, r, 4096);
        EXPECT_EQ(l, c.expectLeft);
        EXPECT_EQ(r, c.expectRight);
    }
    // Padding: 101 wide with divisor 4 grows 1 to the left and 2 to the right.
    struct CPad {
        int lo, hi, divisor, expectLo, expectHi;
    };
    for (const CPad& c : {CPad{10, 111, 4, 9, 113}, CPad{10, 110, 4, 10, 110}, CPad{0, 63, 2, 0, 64},
                          CPad{5, 8, 0, 5, 8}, CPad{0, 1, 4, -1, 3}}) {
        int lo = c.lo, hi = c.hi;
        PadToDivisor(lo, hi, c.divisor);
        EXPECT_EQ(lo, c.expectLo);
        EXPECT_EQ(hi, c.expectHi);
    }
    // Fitting a rendered box to the output size: growing gains the odd pixel right and top, shrinking
    // loses it left and bottom; the result is always exactly the size.
    struct CFit {
        RECT box;
        int w, h;
        RECT expect;
    };
    for (const CFit& c : {CFit{{10, 10, 20, 20}, 13, 13, {9, 8, 22, 21}}, CFit{{10, 10, 20, 20}, 7, 7, {12, 11, 19, 18}},
                          CFit{{10, 10, 20, 20}, 10, 10, {10, 10, 20, 20}}}) {
        RECT b = c.box;
        FitBoxToSize(b.left, b.top, b.right, b.bottom, c.w, c.h);
        EXPECT_EQ(b.right - b.left, c.w);
        EXPECT_EQ(b.bottom - b.top, c.h);
        EXPECT_EQ(b.left, c.expect.left);
        EXPECT_EQ(b.top, c.expect.top);
    }
}

}  // namespace
