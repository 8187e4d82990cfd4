// The batch run on the sample projects: in-process runs for the edits, the log, the refusals and the
// rendered results (against reviewed golden images), and runs of the built program without a display
// for the exit status, the log on standard output and the written files.
#include "app/batch/batch_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "document/static_gl_view.h"
#include "engine/load_account.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/text/rtf_reader.h"
#include "engine/text/textured_text.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"
#include "output/process_log.h"
#include "platform/fonts.h"
#include "platform/message_sink.h"
#include "support/image_compare.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kExamples = std::string(LUMIVEX_BINARY_DIR) + "/examples/";
const std::string kProgram = std::string(LUMIVEX_BINARY_DIR) + "/lumivex";
const std::string kGolden = std::string(LUMIVEX_TEST_DATA) + "/batch/golden/";
const char* const kSamples[] = {"booklet", "card", "text_on_gradient_box", "text_shadow_reflection"};

class BatchHost : public IPreviewHost {
public:
    bool IsBatchMode() override { return true; }
};

void CopySample(const std::string& name, const std::string& target) {
    fs::copy_file(kExamples + name + ".lvp", target, fs::copy_options::overwrite_existing);
}

std::string DataFolder() {
    const char* env = std::getenv("LUMIVEX_DATA");
    return env && *env ? std::string(env) : std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx";
}

// One preview control for the in-process runs (the program's 4096 buffer).
class BatchRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(fs::exists(kExamples + "card.lvp")) << "build the sample projects (target examples) first";
        SetMessageSink(&s_sink);
        InitDataFolders(LUMIVEX_BINARY_DIR);
        g_DataFolder = DataFolder() + "/";
        s_view = new CStaticGLView();
        s_view->SetHost(&s_host);
        s_view->SetClientRect(RECT{0, 0, 1000, 750});
        s_view->InitPreview();
    }
    static void TearDownTestSuite() {
        delete s_view;
        s_view = nullptr;
        SetMessageSink(nullptr);
    }

    CBatchOutcome Run(std::vector<std::string> args) {
        CBatchRun run(*s_view, log);
        return run.Run(args);
    }

    // Runs `args` afresh (an empty log, no project before) as a run that fails: exit status 1, nothing
    // written, and `line` in its log. Returns the run's outcome.
    CBatchOutcome ExpectFailedRun(const std::vector<std::string>& args, const std::string& line) {
        log.SetLogText("");
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run(args);
        EXPECT_EQ(outcome.ExitStatus(), 1);
        EXPECT_EQ(outcome.written, 0);
        EXPECT_NE(log.GetWholeLogText().find(line), std::string::npos) << log.GetWholeLogText();
        return outcome;
    }

    // A square picture of one colour, written as PNG into the scratch folder.
    static bool WritePicture(const std::string& path, int side, std::uint32_t colour) {
        CDib picture;
        picture.Create(side, side, true);
        picture.Fill(colour);
        return picture.SavePng(path, 24, 0);
    }

    static CQuietSink s_sink;
    static BatchHost s_host;
    static CStaticGLView* s_view;
    CProcessLog log;
    CScratchFolder folder;
};
CQuietSink BatchRunTest::s_sink;
BatchHost BatchRunTest::s_host;
CStaticGLView* BatchRunTest::s_view = nullptr;

TEST_F(BatchRunTest, SampleProjectsMatchTheirGoldenImages) {
    ASSERT_TRUE(fs::exists(g_TexturesFolder + "waves.png")) << "no Textures folder beside the program: build the data";
    for (const char* name : kSamples) CopySample(name, folder / (std::string(name) + ".lvp"));
    const CBatchOutcome outcome =
        Run({folder / "*.lvp", "-iw", "320", "-ih", "240", "-res", "{PROJECT_PATH}out_{PROJECT_FILE}"});
    EXPECT_EQ(outcome.files, 4);
    EXPECT_EQ(outcome.written, 4);
    EXPECT_EQ(outcome.ExitStatus(), 0);
    for (const char* name : kSamples) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(lumivex_test::ReadPngRgba(folder / ("out_" + std::string(name) + ".png"), rgba, w, h));
        ASSERT_EQ(w, 320);
        ASSERT_EQ(h, 240);
        lumivex_test::ExpectMatchesGolden(rgba.data(), w, h, kGolden + name + ".png");
    }
    // The log names each project, then a blank line, then what was done.
    const std::string text = log.GetLogText();
    EXPECT_NE(text.find(folder / "card.lvp" + "\r\n\r\nResult image: " + folder / "out_card.png"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Rendering custom size image... (320 x 240)"), std::string::npos);
}

// Without a preview window a custom-size save measures the preview's content from the edges of the
// render instead of finishing the preview. The content box sets the output's scale, so the pictures
// must be those of a run whose preview is shown, to the byte.
TEST_F(BatchRunTest, HeadlessSavesAreFramedAsWithTheirPreviewShown) {
    class ShownHost : public BatchHost {
    public:
        bool IsPreviewShown() override { return true; }
    };
    ShownHost shown;
    for (const char* name : kSamples) CopySample(name, folder / (std::string(name) + ".lvp"));
    auto args = [&](const std::string& prefix) {
        return std::vector<std::string>{folder / "*.lvp", "-iw", "320", "-ih", "240", "-res",
                                        "{PROJECT_PATH}" + prefix + "{PROJECT_FILE}"};
    };
    EXPECT_EQ(Run(args("headless_")).written, 4);
    s_view->SetHost(&shown);
    const CBatchOutcome withPreview = Run(args("shown_"));
    s_view->SetHost(&s_host);
    EXPECT_EQ(withPreview.written, 4);
    for (const char* name : kSamples) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> headless, withShown;
        int w = 0, h = 0, w2 = 0, h2 = 0;
        ASSERT_TRUE(lumivex_test::ReadPngRgba(folder / ("headless_" + std::string(name) + ".png"), headless, w, h));
        ASSERT_TRUE(lumivex_test::ReadPngRgba(folder / ("shown_" + std::string(name) + ".png"), withShown, w2, h2));
        EXPECT_EQ(w, w2);
        EXPECT_EQ(h, h2);
        EXPECT_TRUE(headless == withShown) << "the pictures differ";
    }
}

TEST_F(BatchRunTest, TextEditsAndTheirLogLines) {
    CopySample("text_shadow_reflection", folder / "t.lvp");
    struct Case {
        std::vector<std::string> options;
        std::string plain;
        std::vector<std::string> logLines;
    };
    const Case cases[] = {
        {{"-text", "Batch{_LUMIVEX_BR_}Run"}, "Batch Run", {"1.Text: Batch\r\nRun"}},
        {{"-find", "vex", "-text", "na"}, "Lumina", {"1.Text: na", "1.Find: vex"}},
        {{"-f", "Lum||vex", "-t", "Ne||o"}, "Neio", {"1.Text: Ne||o", "1.Find: Lum||vex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        log.SetLogText("");
        std::vector<std::string> args = {folder / "t.lvp", "-res", folder / "t.png", "-iw", "64", "-ih", "48"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Each case opens the project anew.
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run(args);
        EXPECT_EQ(outcome.ExitStatus(), 0);
        std::string plain = RtfToPlainText(s_view->GetObjectRtf(0));
        while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r' || plain.back() == ' ')) plain.pop_back();
        EXPECT_EQ(plain, c.plain);
        if (c.options[0] == "-text") EXPECT_NE(s_view->GetObjectRtf(0).find("Batch\\par\r\nRun"), std::string::npos);
        for (const std::string& line : c.logLines)
            EXPECT_NE(log.GetLogText().find("\r\n" + line), std::string::npos) << log.GetLogText();
    }
}

TEST_F(BatchRunTest, AFailedLoadSavesNothingUnderItsName) {
    CopySample("card", folder / "a.lvp");
    CScratchFolder::Write(folder / "b.lvp", "this is not a project at all");
    CopySample("card", folder / "c.lvp");
    const CBatchOutcome outcome = Run({folder / "*.lvp", "-iw", "40", "-ih", "30", "-if", "bmp"});
    EXPECT_EQ(outcome.files, 3);
    EXPECT_EQ(outcome.written, 2);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_NE(outcome.ExitStatus(), 0);
    EXPECT_TRUE(fs::exists(folder / "a.bmp"));
    EXPECT_FALSE(fs::exists(folder / "b.bmp"));
    EXPECT_TRUE(fs::exists(folder / "c.bmp"));
    // The reason stands beside the loader's code, not on standard error alone.
    EXPECT_NE(log.GetLogText().find(folder / "b.lvp" +
                                    "\r\nCould not open the project (code 2): the file is damaged or is no "
                                    "Lumivex project"),
              std::string::npos)
        << log.GetLogText();
}

TEST_F(BatchRunTest, SideImagesAndImageMode) {
    CopySample("card", folder / "card.lvp");
    fs::create_directories(folder / "pics");
    for (const auto& [name, colour] : {std::pair{"red", 0xFFFF0000u}, {"green", 0xFF00FF00u}}) {
        CDib image;
        image.Create(32, 20, true);
        image.Fill(colour);
        ASSERT_TRUE(image.SavePng(folder / ("pics/" + std::string(name) + ".png"), 24, 0));
    }
    // Image mode: one result per picture, named by the image macros.
    CBatchOutcome outcome = Run({folder / "card.lvp", "-front", folder / "pics/*.png", "-iw", "60", "-ih", "40",
                                 "-res", folder / "pics/card_{IMAGE_FILE}{IMAGE_EXT}"});
    EXPECT_EQ(outcome.files, 2);
    EXPECT_EQ(outcome.written, 2);
    EXPECT_EQ(outcome.ExitStatus(), 0);
    for (const char* name : {"red", "green"}) {
        CDib image;
        ASSERT_GT(LoadImageFile(image, folder / ("pics/card_" + std::string(name) + ".png")), 0) << name;
        EXPECT_EQ(image.GetWidth(), 60);
    }
    EXPECT_NE(log.GetLogText().find("1.Front image: " + folder / "pics/green.png"), std::string::npos);

    // No picture matches: nothing written, a failing exit status.
    log.SetLogText("");
    outcome = Run({folder / "card.lvp", "-front", folder / "pics/*.jpg"});
    EXPECT_EQ(outcome.files, 0);
    EXPECT_NE(outcome.ExitStatus(), 0);

    // A side image that cannot be set: named with the reason, no result for that project.
    log.SetLogText("");
    outcome = Run({folder / "card.lvp", "-front", folder / "missing.png", "-res", folder / "missing_out.png"});
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_FALSE(fs::exists(folder / "missing_out.png"));
    EXPECT_NE(log.GetLogText().find("1.Front image: " + folder / "missing.png" + ": not found"),
              std::string::npos)
        << log.GetLogText();
}

namespace {

// The text sample with its text, font and texture file changed: the text is coloured with the
// texture's colour token, so its letters show the picture; without a texture it is plain red.
std::string TexturedTextProject(const std::string& texture, const std::string& text = "Lumi",
                                const std::string& font = "DejaVu Sans", const std::string& background = "") {
    std::string project = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) +
                                               "/examples/text_shadow_reflection/project.ini");
    auto replaceLine = [&](const std::string& key, const std::string& line) {
        const std::size_t at = project.find("\n" + key);
        EXPECT_NE(at, std::string::npos) << key;
        if (at == std::string::npos) return;
        project.replace(at + 1, project.find('\n', at + 1) - at - 1, line);
    };
    replaceLine("Text3=", "Text3={\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 " + font +
                              ";}}{\\colortbl ;" +
                              (texture.empty() ? "\\red200\\green30\\blue30" : "\\red1\\green0\\blue1") +
                              ";}\\pard\\qc\\f0\\fs100\\cf1 " + text +
                              "\\par}");
    replaceLine("Texture count=", texture.empty() ? "Texture count=0"
                                                  : "Texture count=1\nTexture 0 id=1\nTexture 0 type=1\n"
                                                    "Texture 0 file=" +
                                                        texture);
    replaceLine("Background image=", "Background image=" + background);
    return project;
}

}  // namespace

// Whatever a project names and cannot be loaded whole fails its file: a text texture, a side or the
// background that is missing, cut short, no picture, empty, a folder, a FIFO, a link to nothing or a
// device. The log names the file and why, nothing is written for the project, and the run goes on.
TEST_F(BatchRunTest, WhatAProjectCannotLoadFailsTheFileWithTheFileAndTheReason) {
    const std::string pics = folder / "pics/";
    fs::create_directories(pics + "folder.png");
    ASSERT_EQ(::mkfifo((pics + "fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((pics + "gone.png").c_str(), (pics + "dangling.png").c_str()), 0);
    CScratchFolder::Write(pics + "empty.png", "");
    CScratchFolder::Write(pics + "random.png",
                          std::string("\x13\x97\xfe\x01 not a picture at all \x88\x42"));
    CDib picture;
    ASSERT_TRUE(picture.Create(48, 48, true));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            picture.SetPixel(x, y, 0xFF000000u | std::uint32_t(x * 5) << 16 | std::uint32_t(y * 5));
    ASSERT_TRUE(picture.SavePng(pics + "good.png", 24, 0));
    ASSERT_TRUE(picture.SaveGif(pics + "good.gif", false));
    ASSERT_TRUE(picture.SaveJpeg(pics + "good.jpg", true, 90, 0));
    for (const char* name : {"good.png", "good.gif", "good.jpg"}) {
        const std::string bytes = CScratchFolder::Read(pics + name);
        CScratchFolder::Write(pics + "cut_" + name, bytes.substr(0, bytes.size() / 2));
    }
    std::string card = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    const std::string side = "0 image=<TEX_FOLDER>waves.png";
    ASSERT_NE(card.find(side), std::string::npos);
    const std::string textNoTexture = TexturedTextProject("");
    struct Case {
        const char* what;
        std::string project;
        std::string file;
        const char* reason;
    };
    std::vector<Case> cases;
    for (const auto& [name, reason] :
         std::vector<std::pair<std::string, const char*>>{{"missing.png", "not found"},
                                                          {"cut_good.png", "damaged"},
                                                          {"random.png", "damaged"},
                                                          {"empty.png", "damaged"},
                                                          {"folder.png", "not a regular file"},
                                                          {"fifo.png", "not a regular file"},
                                                          {"dangling.png", "not found"},
                                                          {"cut_good.gif", "damaged"},
                                                          {"cut_good.jpg", "damaged"}})
        cases.push_back({"text texture", TexturedTextProject(pics + name), pics + name, reason});
    cases.push_back({"text texture", TexturedTextProject("/dev/zero"), "/dev/zero", "not a regular file"});
    for (const char* name : {"cut_good.gif", "cut_good.jpg"}) {
        std::string text = card;
        text.replace(text.find(side), side.size(), "0 image=" + pics + name);
        cases.push_back({"side", text, pics + name, "damaged"});
        cases.push_back({"background", TexturedTextProject("", "Lumi", "DejaVu Sans", pics + name),
                         pics + name, "damaged"});
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(std::string(c.what) + " " + c.file);
        const std::string project = folder / ("p" + std::to_string(k) + ".lvp");
        const std::string result = folder / ("p" + std::to_string(k) + ".png");
        CScratchFolder::Write(project, c.project);
        log.SetLogText("");
        const CBatchOutcome outcome = Run({project, "-iw", "40", "-ih", "30", "-res", result});
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.written, 0);
        EXPECT_NE(outcome.ExitStatus(), 0);
        EXPECT_FALSE(fs::exists(result));
        EXPECT_NE(log.GetLogText().find("\r\n" + c.file + ": " + c.reason), std::string::npos)
            << log.GetLogText();
    }

    // The good pictures of every format load, and a file beside a failed one is written.
    for (const char* name : {"good.png", "good.gif", "good.jpg"}) {
        SCOPED_TRACE(name);
        CScratchFolder::Write(folder / "a.lvp", TexturedTextProject(pics + "missing.png"));
        CScratchFolder::Write(folder / "b.lvp",
                              TexturedTextProject(pics + name, "Lumi", "DejaVu Sans", pics + name));
        log.SetLogText("");
        const CBatchOutcome outcome = Run({folder / "?.lvp", "-iw", "40", "-ih", "30", "-if", "bmp"});
        EXPECT_EQ(outcome.written, 1) << log.GetLogText();
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_FALSE(fs::exists(folder / "a.bmp"));
        EXPECT_TRUE(fs::exists(folder / "b.bmp"));
        fs::remove(folder / "b.bmp");
    }
}

// A value of the project text the reader cannot use fails the file with the key, the value and why; a
// count beyond its limit names the limit.
TEST_F(BatchRunTest, ValuesTheReaderCannotUseFailTheFileAndAreNamed) {
    const std::string card = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    struct Case {
        const char* from;
        const char* to;
        const char* line;
    };
    const Case cases[] = {
        {"\nType=8\n", "\nType=abc\n", "Project/Type: 'abc' is not a number"},
        {"\nType=8\n", "\nType=\n", "Project/Type: '' is not a number"},
        {"\nWidth=800\n", "\nWidth=-100\n", "Image/Width: '-100' is out of range"},
        {"\nWidth=800\n", "\nWidth=abc\n", "Image/Width: 'abc' is not a number"},
        {"\nScale x=2\n", "\nScale x=inf\n", "Transformation/Scale x: 'inf' is out of range"},
        {"\nObject color=<COLOR_8A5A2B>\n", "\nObject color=brown\n", "Design/Object color: 'brown' is not a colour"},
        {"\nCount=1\n", "\nCount=10000\n", "Scene/Count: '10000' is more than the limit of 1000"},
        {"\nWidth=800\n", "\nWidth=200000\n", "Image/Width: '200000' is more than the limit of 100000"},
        // What leaves nothing of the scene to see is named, and no picture of the background is written.
        {"\n[Camera]\n", "\n[Camera gone]\n", "Camera/Scale x: a camera scale of 0 (or none given) leaves nothing"},
        {"\nScale y=1\n", "\nScale y=0\n", "Camera/Scale y: a camera scale of 0 (or none given) leaves nothing"},
        {"\nPosition z=-5\n", "\nPosition z=900000\n", "Camera: Nothing of the scene lies in view of the camera"},
        {"\nPosition z=-5\n", "\nPosition z=-900000\n", "Camera: Nothing of the scene lies in view of the camera"},
        {"\nFormat=0\n", "\nFormat=99\n", "Image/Format: '99' is out of range"},
        {"\nJpeg quality=95\n", "\nJpeg quality=500\n", "Image/Jpeg quality: '500' is out of range"},
        {"\nWebP quality=95\n", "\nWebP quality=-3\n", "Image/WebP quality: '-3' is out of range"},
        {"\nBlur=2\n", "\nBlur=-10\n", "Shadow/Blur: '-10' is out of range"},
        {"\nLight 1 intensity=0.5\n", "\nLight 1 intensity=-5\n", "Light/Light 1 intensity: '-5' is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string text = card;
        ASSERT_NE(text.find(c.from), std::string::npos);
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        CScratchFolder::Write(folder / "bad.lvp", text);
        fs::remove(folder / "bad.png");
        log.SetLogText("");
        {
            std::lock_guard lock(s_sink.mutex);
            s_sink.boxes.clear();
        }
        const CBatchOutcome outcome = Run({folder / "bad.lvp", "-res", folder / "bad.png"});
        EXPECT_EQ(outcome.ExitStatus(), 1);
        EXPECT_EQ(outcome.written, 0);
        EXPECT_FALSE(fs::exists(folder / "bad.png"));
        // Named once: in the run's log, and in no box of the reader beside it.
        const std::string logText = log.GetWholeLogText();
        const std::size_t at = logText.find(c.line);
        EXPECT_NE(at, std::string::npos) << logText;
        if (at != std::string::npos) EXPECT_EQ(logText.find(c.line, at + 1), std::string::npos) << logText;
        std::lock_guard lock(s_sink.mutex);
        for (const std::string& box : s_sink.boxes) EXPECT_EQ(box.find(c.line), std::string::npos) << box;
    }
}

// A text object without its text section fails the file; blanks around section names and keys are no
// part of them, so a project written with them gives the same picture as without.
TEST_F(BatchRunTest, AMissingTextSectionFailsAndBlanksAroundNamesRead) {
    std::string text =
        CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/text_shadow_reflection/project.ini");
    ASSERT_NE(text.find("\n[Lumivex]\n"), std::string::npos);
    text.replace(text.find("\n[Lumivex]\n"), 11, "\n[Lumivex old]\n");
    CScratchFolder::Write(folder / "notext.lvp", text);
    CBatchOutcome outcome = Run({folder / "notext.lvp", "-res", folder / "notext.png"});
    EXPECT_EQ(outcome.ExitStatus(), 1);
    EXPECT_FALSE(fs::exists(folder / "notext.png"));
    EXPECT_NE(log.GetWholeLogText().find("Lumivex: missing: the text object has no text"), std::string::npos)
        << log.GetWholeLogText();

    const std::string card = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    std::string spaced = card;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\n[Camera]\n", "\n [ Camera ] \n"},
                                   {"\nZoom=50\n", "\nZoom = 50\n"},
                                   {"\nRotation y=18\n", "\n  Rotation y =18\n"}}) {
        ASSERT_NE(spaced.find(from), std::string::npos) << from;
        spaced.replace(spaced.find(from), from.size(), to);
    }
    CScratchFolder::Write(folder / "plain.lvp", card);
    CScratchFolder::Write(folder / "spaced.lvp", spaced);
    log.SetLogText("");
    outcome = Run({folder / "plain.lvp", "-res", folder / "plain.png"});
    ASSERT_EQ(outcome.ExitStatus(), 0) << log.GetWholeLogText();
    outcome = Run({folder / "spaced.lvp", "-res", folder / "spaced.png"});
    ASSERT_EQ(outcome.ExitStatus(), 0) << log.GetWholeLogText();
    EXPECT_EQ(CScratchFolder::Read(folder / "spaced.png"), CScratchFolder::Read(folder / "plain.png"));
}

// A run started from the window takes the window's scene for the project it holds only when everything
// that scene names was loaded: a stand-in drawn for what the window could not load is not the project.
TEST_F(BatchRunTest, TheWindowsSceneIsTakenOnlyWhenEverythingItNamesLoaded) {
    std::string card = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    const std::string side = "0 image=<TEX_FOLDER>waves.png";
    ASSERT_NE(card.find(side), std::string::npos);
    card.replace(card.find(side), side.size(), "0 image=" + folder / "gone.png");
    const std::string project = folder / "window.lvp";
    CScratchFolder::Write(project, card);
    // The window opens it: the picture is missing, and the box names it.
    ASSERT_EQ(s_view->LoadProject(project, "", 0, 1, 1), 0);
    ASSERT_FALSE(g_LoadAccount.Empty());
    log.SetLogText("");
    CBatchRun run(*s_view, log);
    run.m_currentProjectPath = project;
    const CBatchOutcome outcome = run.Run({project, "-iw", "40", "-ih", "30", "-res", folder / "window.png"});
    EXPECT_EQ(outcome.ExitStatus(), 1);
    EXPECT_EQ(outcome.written, 0);
    EXPECT_FALSE(fs::exists(folder / "window.png"));
    EXPECT_NE(log.GetWholeLogText().find(folder / "gone.png" + ": not found"), std::string::npos)
        << log.GetWholeLogText();
}

// Pictures an option loads after the project was opened are checked as those of the project: -s0 on a
// text texture, and image mode, where each picture is named with its reason.
TEST_F(BatchRunTest, PicturesGivenByOptionsFailTheFileTheyCannotBeLoadedFor) {
    const std::string pics = folder / "imgs/";
    fs::create_directories(pics);
    ASSERT_TRUE(WritePicture(pics + "good.png", 16, 0xFF20A040u));
    ASSERT_EQ(::mkfifo((pics + "fifo.png").c_str(), 0600), 0);
    CScratchFolder::Write(pics + "empty.png", "");
    CScratchFolder::Write(folder / "text.lvp", TexturedTextProject(pics + "good.png"));

    CBatchOutcome outcome = Run(
        {folder / "text.lvp", "-s0", "/missing.png", "-iw", "40", "-ih", "30", "-res", folder / "out.png"});
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_FALSE(fs::exists(folder / "out.png"));
    // (The line's word is "Image" in the program's English language file.)
    EXPECT_NE(log.GetLogText().find("1.Texture 0: /missing.png"), std::string::npos) << log.GetLogText();
    EXPECT_NE(log.GetLogText().find("\r\n/missing.png: not found"), std::string::npos) << log.GetLogText();

    log.SetLogText("");
    outcome = Run({folder / "text.lvp", "-s0", pics + "*", "-iw", "40", "-ih", "30", "-res",
                   folder / "out_{IMAGE_FILE}.png"});
    EXPECT_EQ(outcome.files, 3);
    EXPECT_EQ(outcome.written, 1) << log.GetLogText();
    EXPECT_EQ(outcome.failed, 2);
    EXPECT_TRUE(fs::exists(folder / "out_good.png"));
    EXPECT_FALSE(fs::exists(folder / "out_fifo.png"));
    EXPECT_FALSE(fs::exists(folder / "out_empty.png"));
    EXPECT_NE(log.GetLogText().find(pics + "fifo.png: not a regular file"), std::string::npos)
        << log.GetLogText();
    EXPECT_NE(log.GetLogText().find(pics + "empty.png: damaged"), std::string::npos) << log.GetLogText();
}

// What a reader cannot use fails the file with its reason, however the picture reached the project: a
// text that is not RTF (drawn as nothing), a composed picture whose base does not load (the overlay
// alone would show) as a side, a -front value, an inline texture or -s0, letters coloured as an inline
// texture the project does not have, colour or gradient tokens that do not say which colours they mean,
// and a stored path that climbs out of a program folder its macro names. The same pictures whole, sound
// tokens and paths beside the project folder are written.
TEST_F(BatchRunTest, WhatTheReadersCannotUseFailsTheFile) {
    const std::string pics = folder / "pics/";
    fs::create_directories(pics);
    ASSERT_TRUE(WritePicture(pics + "good.png", 16, 0xFF20A040u));
    CScratchFolder::Write(pics + "drawing.svg",
                          "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                          "height=\"8\"><rect width=\"8\" height=\"8\" fill=\"red\"/></svg>\n");
    // Overlay and mask come from the data folder: the template strip of the text type serves as both.
    const std::string parts = ";templates.dat|templates_9999.png;templates.dat|templates_9999.png";
    const std::string missingBase = pics + "missing.png" + parts;
    const std::string card = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    const std::string side = "0 image=<TEX_FOLDER>waves.png";
    ASSERT_NE(card.find(side), std::string::npos);
    auto cardWithSide = [&](const std::string& spec) {
        std::string text = card;
        text.replace(text.find(side), side.size(), "0 image=" + spec);
        return text;
    };
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string notFound = pics + "missing.png: not found";
    struct Case {
        const char* what;
        std::string project;
        std::vector<std::string> options;
        std::string line;  // empty: the file is written
    };
    const std::string plain = TexturedTextProject("");
    auto withText = [&](const std::string& line) {
        const std::size_t at = plain.find("\nText3=") + 1;
        return plain.substr(0, at) + line + plain.substr(plain.find('\n', at));
    };
    const std::string noTexture = "Texture id 1: the text's colours name it, but the project has no such texture";
    const std::string badColour = "not a colour: six hexadecimal digits are expected";
    const std::string badGradient = "not a readable gradient: each of its stops needs a colour and a position";
    const std::string stopColour = "<GRADIENT_0,2,ZZZZZZ,0,0000FF,100>";
    const std::string stopsMissing = "<GRADIENT_0,9,FF0000,0,0000FF,100>";
    const std::string stopPosition = "<GRADIENT_0,2,FF0000,abc,0000FF,100>";
    const std::string leaves = "the stored path leaves the program folder it names";
    // The project folder is the user's own: a path may climb out of it (here to come back in).
    const std::string besideProject =
        "<PRJ_FOLDER>../" + fs::path(folder / "pics").parent_path().filename().string() + "/pics/good.png";
    const Case cases[] = {
        {"plain text", withText("Text3=Lumivex plain"), {},
         "\"Lumivex plain\": the text is not RTF and has no line end, so nothing of it is drawn"},
        {"broken RTF", withText("Text3={garbage"), {},
         "\"garbage\": the text is not RTF"},
        {"side", cardWithSide(missingBase), {}, notFound},
        {"-front", card, {"-front", missingBase}, "1.Front image: " + notFound},
        {"inline texture", TexturedTextProject(missingBase), {}, notFound},
        {"-s0", TexturedTextProject(pics + "good.png"), {"-s0", missingBase}, notFound},
        {"texture id", replaced(TexturedTextProject(pics + "good.png"), "Texture 0 id=1", "Texture 0 id=2"), {},
         noTexture},
        {"svg texture", TexturedTextProject(pics + "drawing.svg"), {},
         pics + "drawing.svg: SVG pictures are not supported here"},
        {"gradient without stops", cardWithSide("<GRADIENT_0,0>"), {}, "<GRADIENT_0,0>: " + badGradient},
        {"gradient of nothing", cardWithSide("<GRADIENT_garbage>"), {}, "<GRADIENT_garbage>: " + badGradient},
        {"gradient of a negative count", cardWithSide("<GRADIENT_0,-1,x>"), {},
         "<GRADIENT_0,-1,x>: " + badGradient},
        {"-front gradient", card, {"-front", "<GRADIENT_0,0>"}, "<GRADIENT_0,0>: " + badGradient},
        {"gradient stop colour", cardWithSide(stopColour), {}, stopColour + ": " + badGradient},
        {"gradient stops missing", cardWithSide(stopsMissing), {}, stopsMissing + ": " + badGradient},
        {"gradient stop position", cardWithSide(stopPosition), {}, stopPosition + ": " + badGradient},
        {"side colour", cardWithSide("<COLOR_zzzzzz>"), {}, "<COLOR_zzzzzz>: " + badColour},
        {"-front colour", card, {"-front", "<COLOR_zzzzzz>"}, "<COLOR_zzzzzz>: " + badColour},
        {"side leaving the textures folder", cardWithSide("<TEX_FOLDER>../../etc/x.png"), {},
         "<TEX_FOLDER>../../etc/x.png: " + leaves},
        {"background leaving the data folder", TexturedTextProject("", "Lumi", "DejaVu Sans", "<DAT_FOLDER>../x.png"),
         {}, "<DAT_FOLDER>../x.png: " + leaves},
        {"side beside the project folder", cardWithSide(besideProject), {}, ""},
        {"background beside the project folder", TexturedTextProject("", "Lumi", "DejaVu Sans", besideProject), {},
         ""},
        {"gradient side", cardWithSide("<GRADIENT_0,2,FF0000,0,0000ff,100,90,100,0,0,0>"), {}, ""},
        {"colour side", cardWithSide("<COLOR_33aa99>"), {}, ""},
        {"composed side", cardWithSide(pics + "good.png" + parts), {}, ""},
        {"composed texture", TexturedTextProject(pics + "good.png" + parts), {}, ""},
        {"composed -front", card, {"-front", pics + "good.png" + parts}, ""},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string project = folder / ("p" + std::to_string(k) + ".lvp");
        const std::string result = folder / ("p" + std::to_string(k) + ".png");
        CScratchFolder::Write(project, c.project);
        std::vector<std::string> args = {project, "-iw", "40", "-ih", "30", "-res", result};
        args.insert(args.end(), c.options.begin(), c.options.end());
        log.SetLogText("");
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run(args);
        if (c.line.empty()) {
            EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetWholeLogText();
            EXPECT_TRUE(fs::exists(result));
        } else {
            EXPECT_EQ(outcome.ExitStatus(), 1);
            EXPECT_FALSE(fs::exists(result));
            EXPECT_NE(log.GetWholeLogText().find(c.line), std::string::npos) << log.GetWholeLogText();
        }
    }
}

// Options that would change nothing fail or act: a colour for an imported model (drawn with its own
// materials) fails the file; a zoom changes a picture of custom size; a format given by -if names the
// result whatever its extension; a transparent background in a JPEG is logged.
TEST_F(BatchRunTest, OptionsActOnThePictureOrFailTheFile) {
    CScratchFolder::Write(folder / "tri.obj", "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n");
    std::string model = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    const std::string type = "[Project]\nType=8\n";
    ASSERT_NE(model.find(type), std::string::npos);
    model.replace(model.find(type), type.size(), "[Project]\nType=10000\nCustom model=" + folder / "tri.obj" + "\n");
    // The card's side pictures are no sides of the model.
    model.replace(model.find("Images count=2"), 14, "Images count=0");
    CScratchFolder::Write(folder / "model.lvp", model);
    const std::string small[] = {"-iw", "40", "-ih", "30"};
    auto run = [&](std::vector<std::string> args) {
        if (std::find(args.begin(), args.end(), "-iw") == args.end())
            args.insert(args.end(), std::begin(small), std::end(small));
        log.SetLogText("");
        CBatchRun batch(*s_view, log);
        batch.m_currentProjectPath.clear();
        return batch.Run(args);
    };
    EXPECT_EQ(run({folder / "model.lvp", "-res", folder / "model.png"}).ExitStatus(), 0) << log.GetWholeLogText();
    // Its colour, its sides and sizes that follow them change nothing in its picture.
    const struct {
        std::vector<std::string> options;
        const char* line;
    } modelCases[] = {
        {{"-c", "FF0000"}, "1.-c: an imported model shows its own materials, not the object colour"},
        {{"-c", "auto"}, "1.-c auto: an imported model shows its own materials, not the object colour"},
        {{"-c", "auto2"}, "1.-c auto2: an imported model shows its own materials, not the object colour"},
        {{"-front", folder / "tri.obj"}, "1.-s0: the object has no such side or texture"},
        {{"-fsi"}, "-fsi: no object of the project can take this change"},
    };
    for (const auto& c : modelCases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = {folder / "model.lvp", "-res", folder / "model_c.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(run(args).ExitStatus(), 1);
        EXPECT_FALSE(fs::exists(folder / "model_c.png"));
        EXPECT_NE(log.GetWholeLogText().find(c.line), std::string::npos) << log.GetWholeLogText();
    }

    // The zoom of a picture of custom size (the sample's zoom is 50): the scene gets smaller in the same
    // picture.
    CopySample("text_shadow_reflection", folder / "text.lvp");
    auto inkOf = [](const std::string& path) {
        CDib image;
        EXPECT_GT(LoadImageFile(image, path), 0) << path;
        int ink = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) ink += image.GetPixel(x, y) != image.GetPixel(0, 0);
        return ink;
    };
    // (A picture this small is drawn at a fraction of the preview's zoom: 160 pixels keep it above the
    // camera's least zoom.)
    ASSERT_EQ(run({folder / "text.lvp", "-iw", "160", "-ih", "120", "-res", folder / "z0.png"}).ExitStatus(), 0)
        << log.GetWholeLogText();
    ASSERT_EQ(run({folder / "text.lvp", "-z", "5", "-iw", "160", "-ih", "120", "-res", folder / "z5.png"})
                  .ExitStatus(),
              0)
        << log.GetWholeLogText();
    EXPECT_NE(log.GetWholeLogText().find("Zoom: 5\r\n"), std::string::npos) << log.GetWholeLogText();
    EXPECT_LT(inkOf(folder / "z5.png") * 8, inkOf(folder / "z0.png"));

    // -if names the format whatever the extension of -res says.
    EXPECT_EQ(run({folder / "text.lvp", "-if", "png", "-res", folder / "out.img"}).ExitStatus(), 0)
        << log.GetWholeLogText();
    EXPECT_EQ(CScratchFolder::Read(folder / "out.img").substr(0, 4), "\x89PNG");

    // A PNG has no quality setting, which is said.
    EXPECT_EQ(run({folder / "text.lvp", "-iq", "80", "-res", folder / "q.png"}).ExitStatus(), 0);
    EXPECT_NE(log.GetWholeLogText().find("-iq 80: a PNG picture has no quality setting; it is not used"),
              std::string::npos)
        << log.GetWholeLogText();

    EXPECT_EQ(run({folder / "text.lvp", "-bg", "transp", "-if", "jpg", "-res", folder / "t.jpg"}).ExitStatus(), 0);
    EXPECT_NE(log.GetWholeLogText().find("The background is transparent, but a JPEG picture cannot be: it is "
                                         "written on the background colour "),
              std::string::npos)
        << log.GetWholeLogText();
}

// Characters that no installed font can draw fail the file and are named; a font that is not installed
// is drawn in another face, which the log says once, and the file is written.
TEST_F(BatchRunTest, CharactersNoFontDrawsFailAndAReplacedFontIsLogged) {
    ASSERT_FALSE(AnyFontHasCharacter(0x4E2D)) << "a font with CJK characters is installed";
    CScratchFolder::Write(folder / "cjk.lvp", TexturedTextProject("", "A\\u20013?\\u26085?"));
    CBatchOutcome outcome = Run({folder / "cjk.lvp", "-iw", "40", "-ih", "30"});
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_FALSE(fs::exists(folder / "cjk.png"));
    EXPECT_NE(log.GetLogText().find("\u4e2d (U+4E2D), \u65e5 (U+65E5): no installed font can draw them"),
              std::string::npos)
        << log.GetLogText();

    log.SetLogText("");
    CScratchFolder::Write(folder / "font.lvp", TexturedTextProject("", "Lumi", "Lumivex Missing Sans"));
    outcome = Run({folder / "font.lvp", "-iw", "40", "-ih", "30"});
    EXPECT_EQ(outcome.written, 1) << log.GetLogText();
    EXPECT_EQ(outcome.ExitStatus(), 0);
    const std::string text = log.GetLogText();
    const std::string line = "Font \"Lumivex Missing Sans\" is not installed: drawn in \"";
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "once per file: " << text;

    // A font without a name is drawn in the default face, which is said as well.
    log.SetLogText("");
    CScratchFolder::Write(folder / "noname.lvp", TexturedTextProject("", "Lumi", ""));
    outcome = Run({folder / "noname.lvp", "-iw", "40", "-ih", "30"});
    EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetLogText();
    EXPECT_NE(log.GetLogText().find("Letters whose font has no name are drawn in \""), std::string::npos)
        << log.GetLogText();
}

// "auto" colours the objects from what the Design page's colour button takes: a model's colour from the
// first pixel of the first side picture (not the picture's average), a text object's from the colour
// of its text; "auto2" gives the model's sides without a picture that colour and leaves text alone.
TEST_F(BatchRunTest, AutoColoursFollowTheSidesAndTheText) {
    // A picture whose corners (where either row order starts) differ from the rest of it.
    CDib picture;
    picture.Create(8, 8, true);
    picture.Fill(0xFFFFFFFF);
    for (int y : {0, 7})
        for (int x = 0; x < 8; ++x) picture.SetPixel(x, y, 0xFF123456);
    ASSERT_TRUE(picture.SavePng(folder / "pic.png", 24, 0));
    const std::string pic = folder / "pic.png";
    // Object 1 is the text (dark blue characters), object 2 a box whose sides show gradients.
    CopySample("text_on_gradient_box", folder / "scene.lvp");
    const std::vector<std::string> pictures = {"-front_2", pic, "-top_2", pic, "-left_2", pic};
    std::vector<std::string> args = {folder / "scene.lvp", "-color", "auto", "-color_2", "auto"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    args.insert(args.end(), {"-iw", "16", "-ih", "12", "-res", folder / "x.png"});
    ASSERT_EQ(Run(args).ExitStatus(), 0) << log.GetLogText();
    EXPECT_EQ(s_view->GetObjectColor(0), 0xFF283C78u) << "the text's colour";
    EXPECT_EQ(s_view->GetObjectColor(1), 0xFF123456u) << "the first side picture's first pixel";

    // The box with nothing on its right, back and bottom sides: auto2 colours those sides and neither
    // object.
    CopySample("text_on_gradient_box", folder / "other.lvp");
    {
        CIniFile project(folder / "other.lvp|project.ini", true);
        ASSERT_TRUE(project.SetInt("Design_2", "Images count", 3));
        ASSERT_TRUE(project.Save());
    }
    ASSERT_EQ(Run({folder / "other.lvp", "-iw", "16", "-ih", "12", "-res", folder / "x.png"}).ExitStatus(), 0) << log.GetLogText();
    const std::uint32_t textBefore = s_view->GetObjectColor(0), boxBefore = s_view->GetObjectColor(1);
    args = {folder / "other.lvp", "-color", "auto2", "-color_2", "auto2"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    args.insert(args.end(), {"-iw", "16", "-ih", "12", "-res", folder / "x.png"});
    // auto2 aimed at the text, which has no sides, changes nothing there: the file fails.
    ASSERT_EQ(Run(args).ExitStatus(), 1) << log.GetLogText();
    EXPECT_NE(log.GetLogText().find("1.-c auto2: a text object has no sides to colour"), std::string::npos)
        << log.GetLogText();
    EXPECT_EQ(s_view->GetObjectColor(0), textBefore);
    EXPECT_EQ(s_view->GetObjectColor(1), boxBefore);
    const CPellanorView& scene = s_view->GetScene();
    for (int slot : {3, 4, 5}) {
        EXPECT_EQ(s_view->GetSideImagePath(slot, 1), "<COLOR_123456>") << "side " << slot;
        EXPECT_EQ(scene.GetSlotSolidColor(slot, 1), 0xFF123456u) << "side " << slot;
    }
    for (int slot : {0, 1, 2}) EXPECT_EQ(s_view->GetSideImagePath(slot, 1), pic) << "side " << slot;
}

TEST_F(BatchRunTest, FitToSideImagesTakesTheFrontImagesProportion) {
    CopySample("card", folder / "card.lvp");
    CDib image;
    image.Create(80, 20, true);
    image.Fill(0xFF336699);
    ASSERT_TRUE(image.SavePng(folder / "wide.png", 24, 0));
    const CBatchOutcome outcome =
        Run({folder / "card.lvp", "-front", folder / "wide.png", "-fsi", "-iw", "16", "-ih", "12", "-res", folder / "x.png"});
    EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetLogText();
    const C3DObject* card = s_view->GetObject(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->m_sizePreset, -1);
    EXPECT_NEAR(card->m_ownSize.m_sizeX / card->m_ownSize.m_sizeY, 4.0, 0.05);
}

// A result path stored in a project is used wherever it points; what is guarded is what can do harm:
// the name must be a picture of the format written, and never a file the run reads.
TEST_F(BatchRunTest, StoredResultPathsAreUsedOutsideTheProjectFolder) {
    CScratchFolder elsewhere;
    CopySample("card", folder / "card.lvp");
    ASSERT_EQ(s_view->LoadProject(folder / "card.lvp", "", 0, 0, 1), 0);
    s_view->SetImageFileName(elsewhere / "shared.png");
    ASSERT_NE(s_view->SaveProject(folder / "card.lvp", ""), 0);

    CBatchRun run(*s_view, log);
    run.m_currentProjectPath.clear();
    CBatchOutcome outcome = run.Run({folder / "card.lvp", "-iw", "40", "-ih", "30"});
    EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetLogText();
    EXPECT_TRUE(fs::exists(elsewhere / "shared.png"));
    run.m_currentProjectPath.clear();
    outcome = run.Run({folder / "card.lvp", "-iw", "40", "-ih", "30", "-res", "{RESULT_PATH}big_{RESULT_FILE}"});
    EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetLogText();
    EXPECT_TRUE(fs::exists(elsewhere / "big_shared.png"));
}

TEST_F(BatchRunTest, ResultNamesFollowTheirExtensionAndNeverReplaceInputs) {
    CopySample("card", folder / "card.lvp");
    CopySample("card", folder / "other.lvp");
    ASSERT_TRUE(WritePicture(folder / "front.png", 16, 0xFF2266AA));
    const std::string project = CScratchFolder::Read(folder / "card.lvp");
    const std::string front = CScratchFolder::Read(folder / "front.png");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string result;  // "" when the result is refused
        const char* magic;   // the written file's first bytes
    };
    const Case cases[] = {
        {"jpeg is jpg", {"-res", folder / "o.jpeg"}, folder / "o.jpeg", "\xFF\xD8\xFF"},
        {"upper-case extension", {"-res", folder / "o.BMP"}, folder / "o.BMP", "BM"},
        // The format option is the caller's choice: it wins over the extension, in either order.
        {"-if after -res", {"-res", folder / "o.webp", "-if", "png"}, folder / "o.webp", "\x89PNG"},
        {"-if before -res", {"-if", "jpg", "-res", folder / "o.png"}, folder / "o.png", "\xFF\xD8\xFF"},
        {"-if jpeg after -res", {"-res", folder / "o.png", "-if", "jpeg"}, folder / "o.png", "\xFF\xD8\xFF"},
        {"no tiff writer", {"-res", folder / "o.tif"}, "", nullptr},
        {"no tiff writer (long form)", {"-res", folder / "o.tiff"}, "", nullptr},
        {"unknown extension", {"-res", folder / "o.xyz"}, "", nullptr},
        {"the project itself", {"-res", folder / "card.lvp"}, "", nullptr},
        {"the project through its macro", {"-res", "{PROJECT_PATH_FILE}.lvp"}, "", nullptr},
        {"a side image of the run",
         {"-front", folder / "front.png", "-res", folder / "front.png"},
         "",
         nullptr},
        {"another project of the run", {"-res", folder / "other.lvp"}, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.SetLogText("");
        std::vector<std::string> args = {folder / "*.lvp", "-iw", "40", "-ih", "30"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run(args);
        if (c.result.empty()) {
            EXPECT_NE(outcome.ExitStatus(), 0);
            EXPECT_EQ(outcome.written, 0);
            EXPECT_NE(log.GetLogText().find("Refused: "), std::string::npos) << log.GetLogText();
        } else {
            EXPECT_GE(outcome.written, 1) << log.GetLogText();
            const std::string bytes = CScratchFolder::Read(c.result);
            EXPECT_EQ(bytes.compare(0, std::strlen(c.magic), c.magic), 0) << c.result;
            fs::remove(c.result);
        }
        EXPECT_EQ(CScratchFolder::Read(folder / "card.lvp"), project);
        EXPECT_EQ(CScratchFolder::Read(folder / "front.png"), front);
        for (const char* stray : {"o.tif", "o.tiff", "o.xyz"}) EXPECT_FALSE(fs::exists(folder / stray));
    }
}

// A picture replaces the previous picture of its name, never a project, a template collection or a data
// archive that is no input of the run, also when the name is a link to one.
TEST_F(BatchRunTest, AResultNeverReplacesAProjectOrACollection) {
    CopySample("card", folder / "card.lvp");
    fs::create_directories(folder / "keep");
    CopySample("card", folder / "keep/booklet.lvp");
    CScratchFolder::Write(folder / "keep/plain.lvp", CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) +
                                                                          "/examples/card/project.ini"));
    CScratchFolder::Write(folder / "keep/templates.ini", "; mine\n[Scene_1]\nCount=0\n");
    fs::create_symlink("booklet.lvp", folder / "keep/out.png");
    ASSERT_TRUE(WritePicture(folder / "keep/old.png", 4, 0xFF2266AA));
    CScratchFolder::Write(folder / "keep/notes.ini", "[Other]\nk=v\n");
    struct Case {
        std::vector<std::string> options;
        const char* why;  // nullptr: written
    };
    const Case cases[] = {
        {{"-res", folder / "keep/booklet.lvp", "-if", "png"}, "it is a project"},
        {{"-res", folder / "keep/out.png"}, "it is a project"},
        {{"-res", folder / "keep/plain.lvp", "-if", "png"}, "it is a project"},
        {{"-res", folder / "keep/templates.ini", "-if", "png"}, "it is a template collection"},
        {{"-res", folder / "keep/old.png"}, nullptr},
        {{"-res", folder / "keep/notes.ini", "-if", "png"}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string target = c.options[1];
        SCOPED_TRACE(target);
        const std::string before = CScratchFolder::Read(target);
        log.SetLogText("");
        std::vector<std::string> args = {folder / "card.lvp", "-iw", "40", "-ih", "30"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run(args);
        if (c.why) {
            EXPECT_NE(outcome.ExitStatus(), 0);
            EXPECT_EQ(outcome.written, 0);
            EXPECT_NE(log.GetLogText().find("Refused: " + target + ": " + c.why), std::string::npos)
                << log.GetLogText();
            EXPECT_EQ(CScratchFolder::Read(target), before);
        } else {
            EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetLogText();
            EXPECT_EQ(CScratchFolder::Read(target).compare(0, 4, "\x89PNG"), 0);
        }
    }
    EXPECT_TRUE(fs::is_symlink(folder / "keep/out.png"));
}

// The background picture, an imported model's file and the pictures its materials name are inputs of
// the run as much as the project: a result of that name is refused and the file kept.
TEST_F(BatchRunTest, AResultNeverReplacesTheBackgroundOrAModelOfTheRun) {
    ASSERT_TRUE(WritePicture(folder / "bg.png", 16, 0xFF2266AA));
    ASSERT_TRUE(WritePicture(folder / "tex.png", 8, 0xFFAA2266));
    CScratchFolder::Write(folder / "tri.obj",
                          "mtllib tri.mtl\nv -1 -1 0\nv 1 -1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\n"
                          "f 1/1 2/2 3/3\n");
    CScratchFolder::Write(folder / "tri.mtl", "newmtl m\nKd 1 1 1\nmap_Kd tex.png\n");
    const std::string card = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    std::string background = card;
    const std::size_t at = background.find("\nBackground image=");
    ASSERT_NE(at, std::string::npos);
    background.replace(at + 1, background.find('\n', at + 1) - at - 1, "Background image=" + folder / "bg.png");
    CScratchFolder::Write(folder / "bg.lvp", background);
    std::string model = card;
    const std::string type = "[Project]\nType=8\n";
    ASSERT_NE(model.find(type), std::string::npos);
    model.replace(model.find(type), type.size(), "[Project]\nType=10000\nCustom model=" + folder / "tri.obj" + "\n");
    // The card's side pictures are no sides of the model.
    model.replace(model.find("Images count=2"), 14, "Images count=0");
    CScratchFolder::Write(folder / "model.lvp", model);
    const std::string inputs[][2] = {
        {"bg.lvp", "bg.png"}, {"model.lvp", "tri.obj"}, {"model.lvp", "tex.png"}};
    for (const auto& [project, input] : inputs) {
        SCOPED_TRACE(input);
        const std::string before = CScratchFolder::Read(folder / input);
        log.SetLogText("");
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome =
            run.Run({folder / project, "-iw", "40", "-ih", "30", "-if", "png", "-res", folder / input});
        const std::string whole = log.GetWholeLogText();
        EXPECT_NE(outcome.ExitStatus(), 0) << whole;
        EXPECT_EQ(outcome.written, 0) << whole;
        EXPECT_NE(whole.find("Refused: " + folder / input + " is an input of this run"), std::string::npos) << whole;
        EXPECT_EQ(CScratchFolder::Read(folder / input), before);
    }
}

// Sizes, margins and the DPI are checked before any arithmetic, from options and from project files.
TEST_F(BatchRunTest, OutOfRangeSizesAndMarginsAreRefusedOrClamped) {
    CopySample("card", folder / "card.lvp");
    const std::vector<std::vector<std::string>> refused = {
        {"-imx1", "2147483647"}, {"-iw", "100", "-im", "-1000"}, {"-id", "-3"}, {"-id", "2147483647"},
        {"-iw", "2147483647"},
    };
    for (const auto& options : refused) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        log.SetLogText("");
        std::vector<std::string> args = {folder / "card.lvp", "-ih", "30", "-res", folder / "r.png"};
        args.insert(args.end(), options.begin(), options.end());
        const CBatchOutcome outcome = Run(args);
        EXPECT_GE(outcome.refused, 1);
        EXPECT_NE(outcome.ExitStatus(), 0);
        EXPECT_NE(log.GetLogText().find("out of range"), std::string::npos) << log.GetLogText();
        // The picture would have the earlier setting: the file fails and nothing is written.
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.written, 0);
        EXPECT_FALSE(fs::exists(folder / "r.png"));
    }
    // A project file with a margin at the end of the integer range reads as the largest margin.
    s_view->SetImageMarginY2(-5);
    EXPECT_EQ(s_view->m_imageMarginY2, 0);
    s_view->SetImageMarginY2(INT_MIN);
    EXPECT_EQ(s_view->m_imageMarginY2, 0);
    s_view->SetImageMarginX1(INT_MAX);
    EXPECT_EQ(s_view->m_imageMarginX1, CStaticGLView::kMaxImageMargin);
    s_view->SetImageDpi(INT_MAX);
    EXPECT_EQ(s_view->m_imageDpi, CStaticGLView::kMaxImageDpi);
    s_view->SetImageMarginX1(0);
    s_view->SetImageDpi(0);
}

// The renderer makes at most 4000 pixels per side inside the margins. A size that holds the margins
// ("-imagesizeincludemargin") is checked with the project's margins; a project's own larger size is
// rendered smaller, and the log says so.
TEST_F(BatchRunTest, SizesBeyondTheRendererAreRefusedOrCappedWithALogLine) {
    std::string text = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\nWidth=800\n", "\nWidth=4001\n"},
                                   {"\nHeight=600\n", "\nHeight=10\n"}}) {
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
    }
    CScratchFolder::Write(folder / "wide.lvp", text);
    CBatchOutcome outcome = Run({folder / "wide.lvp", "-res", folder / "wide.png"});
    EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetWholeLogText();
    EXPECT_NE(log.GetWholeLogText().find("The project's picture size 4001 x 10 is more than 4000 pixels per side "
                                         "inside the margins: it is rendered at 4000 x 10"),
              std::string::npos)
        << log.GetWholeLogText();
    CDib picture;
    ASSERT_TRUE(LoadImageFile(picture, folder / "wide.png"));
    EXPECT_EQ(picture.GetWidth(), 4000);
    EXPECT_EQ(picture.GetHeight(), 10);

    CopySample("card", folder / "card.lvp");
    struct Case {
        std::vector<std::string> options;
        const char* refusal;  // nullptr: written
    };
    const Case cases[] = {
        {{"-is", "-imx", "100", "-iw", "4300", "-ih", "30"}, "Refused -imagewidth 4300: 4100 pixels inside the margins, more than 4000"},
        {{"-iw", "4300", "-ih", "230", "-is", "-im", "100"}, "Refused -imagewidth 4300: 4100 pixels inside the margins, more than 4000"},
        {{"-is", "-imx", "150", "-iw", "4300", "-ih", "30"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1] + " " + c.options[2]);
        log.SetLogText("");
        fs::remove(folder / "r.png");
        std::vector<std::string> args = {folder / "card.lvp", "-res", folder / "r.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        outcome = Run(args);
        if (c.refusal) {
            EXPECT_NE(log.GetWholeLogText().find(c.refusal), std::string::npos) << log.GetWholeLogText();
            EXPECT_EQ(outcome.failed, 1);
            EXPECT_EQ(outcome.ExitStatus(), 1);
            EXPECT_FALSE(fs::exists(folder / "r.png"));
        } else {
            EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetWholeLogText();
            ASSERT_TRUE(LoadImageFile(picture, folder / "r.png"));
            EXPECT_EQ(picture.GetWidth(), 4300);
            EXPECT_EQ(picture.GetHeight(), 30);
        }
    }
    s_view->SetImageMarginX1(0);
    s_view->SetImageMarginX2(0);
    s_view->SetImageMarginY1(0);
    s_view->SetImageMarginY2(0);
}

// An unknown option starts nothing: no project is opened and no picture written.
TEST_F(BatchRunTest, AnUnknownOptionStartsNothing) {
    CopySample("card", folder / "card.lvp");
    const CBatchOutcome outcome = Run({folder / "card.lvp", "-iw", "40", "-ih", "30", "-imagewidht", "400"});
    EXPECT_EQ(outcome.unknown, 1);
    EXPECT_EQ(outcome.files, 0);
    EXPECT_EQ(outcome.ExitStatus(), 2);
    EXPECT_EQ(log.GetWholeLogText(), "Unknown option -imagewidht");
    EXPECT_FALSE(fs::exists(folder / "card.png"));
}

// An interrupt asks to stop after the current file. The run reports "cancelled" only when something
// was really left undone: an interrupt during the last file, whose work completes, is no cancel.
TEST_F(BatchRunTest, AnInterruptIsReportedAsACancelOnlyWhenFilesAreLeftUndone) {
    class CInterruptingLog : public CProcessLog {
    public:
        std::string when;

    protected:
        void OnAppended(const std::string& added) override {
            if (added.find(when) != std::string::npos) cancelled.store(1);
        }
    };
    CopySample("card", folder / "_1 a.lvp");
    CopySample("card", folder / "_2 b.lvp");
    for (const char* project : {"_1 a.lvp", "_2 b.lvp"}) {
        SCOPED_TRACE(project);
        CInterruptingLog interrupting;
        interrupting.when = folder / project;
        CBatchRun run(*s_view, interrupting);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome =
            run.Run({folder / "*.lvp", "-savetemplates", folder / "t.ini", "-savetemplatesonly"});
        const bool last = std::string(project) == "_2 b.lvp";
        EXPECT_EQ(outcome.files, last ? 2 : 1);
        EXPECT_EQ(outcome.cancelled, !last);
        EXPECT_EQ(outcome.ExitStatus(), last ? 0 : 1);
        EXPECT_EQ(interrupting.GetWholeLogText().find("\r\nCancelled") != std::string::npos, !last)
            << interrupting.GetWholeLogText();
    }
}

// The log keeps every block, however long the run, and a log that prints gets each block once.
TEST(BatchLog, TheWholeLogIsKeptAndEachBlockReportedOnce) {
    class CCountingLog : public CProcessLog {
    public:
        std::size_t reported = 0;

    protected:
        void OnAppended(const std::string& added) override { reported += added.size(); }
    };
    CCountingLog log;
    const std::string block(1000, 'x');
    for (int i = 0; i < 300; ++i) log.AppendBlock(std::to_string(i) + block);
    const std::string& whole = log.GetWholeLogText();
    EXPECT_EQ(log.reported, whole.size());
    EXPECT_NE(whole.find("0" + block), std::string::npos);
    EXPECT_NE(whole.find("150" + block), std::string::npos);
    EXPECT_NE(whole.find("299" + block), std::string::npos);
    EXPECT_EQ(log.GetLogText().size(), CProcessLog::kMaxLogText);
}

// A refused option fails every file of the run: nothing is written under its name (its template
// neither), and the summary and the exit status count it.
TEST_F(BatchRunTest, RefusedOptionsFailEveryFileAndWriteNothing) {
    CopySample("card", folder / "card.lvp");
    CopySample("card", folder / "_3 card.lvp");
    const CBatchOutcome outcome = Run({folder / "*card.lvp", "-color_0", "FF0000", "-prm0", "50%", "-iw", "40",
                                       "-ih", "30", "-savetemplates", folder / "templates.ini"});
    EXPECT_EQ(outcome.refused, 2);
    EXPECT_EQ(outcome.files, 2);
    EXPECT_EQ(outcome.failed, 2);
    EXPECT_EQ(outcome.written, 0);
    EXPECT_NE(outcome.ExitStatus(), 0);
    EXPECT_NE(log.GetWholeLogText().find("Refused -color_0"), std::string::npos);
    EXPECT_NE(log.GetWholeLogText().find("Refused -prm0"), std::string::npos);
    EXPECT_NE(log.GetWholeLogText().find("Not written: an option of the run was refused"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "card.png"));
    EXPECT_FALSE(fs::exists(folder / "_3 card.png"));
    EXPECT_FALSE(fs::exists(folder / "templates.ini"));
}

TEST_F(BatchRunTest, TemplateNumbersAndTheTemplateStrip) {
    CopySample("card", folder / "_2 Gold.lvp");
    CopySample("card", folder / "Silver.lvp");
    ASSERT_TRUE(WritePicture(folder / "_2 Gold.png", 10, 0xFFFFD700));
    const CBatchOutcome outcome = Run({folder / "*.lvp", "-savetemplates", folder / "templates.ini",
                                       "-savetemplatesonly", "-savetemplatesimage", "-ih", "16"});
    // Silver is no template name and has no picture for the strip: only templates were asked for, and
    // it saved none.
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.ExitStatus(), 1);
    EXPECT_EQ(outcome.written, 0);  // templates only: no images
    EXPECT_NE(log.GetLogText().find("\r\nSave template: _2"), std::string::npos) << log.GetLogText();
    EXPECT_NE(log.GetLogText().find("\r\nWRONG template: Silver"), std::string::npos);
    const std::string templates = CScratchFolder::Read(folder / "templates.ini");
    EXPECT_NE(templates.find("_2]"), std::string::npos) << templates.substr(0, 300);
    EXPECT_EQ(templates.find("Silver"), std::string::npos);
    // Template 2 of cell size 16: the strip is three cells wide, the picture in the third.
    const std::string strip = folder / ("templ" + fs::path(folder.Path()).filename().string() + ".png");
    CDib image;
    ASSERT_GT(LoadImageFile(image, strip), 0);
    EXPECT_EQ(image.GetWidth(), 48);
    EXPECT_EQ(image.GetHeight(), 16);
    EXPECT_EQ(image.GetPixel(40, 8) & 0xFFFFFF, 0xFFD700u);
    EXPECT_LT((image.GetPixel(8, 8) >> 16) & 0xFF, 8u);  // the empty cells stay dark
}

// A template goes into its collection as a change of its own sections only: comments, blank lines,
// the other sections (their letter case and order) and the CR LF line ends stay byte for byte; a
// section of the template that is there already is rewritten where it stands, new ones go at the end.
// The template strip changes its own key's line and nothing else.
TEST_F(BatchRunTest, TemplatesKeepTheRestOfTheirCollection) {
    CopySample("card", folder / "_12 Gold.lvp");
    const std::string head = "; my catalogue\r\n[Other]\r\nName=Keep Case\r\n\r\n";
    const std::string tail = "; after the template\r\n[Zeta]\r\nZ=1\r\n";
    const std::string path = folder / "templates.ini";
    CScratchFolder::Write(path, head + "[Scene_12]\r\nCount=5\r\n" + tail);
    const std::vector<std::string> args = {folder / "_12 Gold.lvp", "-savetemplates", path,
                                           "-savetemplatesonly"};
    ASSERT_EQ(Run(args).ExitStatus(), 0) << log.GetWholeLogText();
    const std::string first = CScratchFolder::Read(path);
    const std::string start = head + "[Scene_12]\r\nCount=1\r\n";
    EXPECT_EQ(first.compare(0, start.size(), start), 0) << first.substr(0, 300);
    const std::size_t kept = first.find("\r\n" + tail);
    ASSERT_NE(kept, std::string::npos) << first;
    EXPECT_LT(kept, first.find("[project_12]"));
    for (std::size_t at = first.find('\n'); at != std::string::npos; at = first.find('\n', at + 1))
        ASSERT_EQ(first[at - 1], '\r') << "a line end without CR at " << at;
    const CIniFile written(path);
    EXPECT_EQ(written.GetInt("Scene_12", "Count"), 1);
    EXPECT_EQ(written.GetString("Other", "Name"), "Keep Case");
    EXPECT_GT(written.GetInt("Project_12", "Type", -1), 0);
    // The same template again: rewritten where it stands, to the same text.
    CBatchRun again(*s_view, log);
    again.m_currentProjectPath.clear();
    ASSERT_EQ(again.Run(args).ExitStatus(), 0) << log.GetWholeLogText();
    EXPECT_EQ(CScratchFolder::Read(path), first);

    CDib cell;
    cell.Create(8, 8, true);
    cell.Fill(0xFFFFD700);
    ASSERT_TRUE(cell.SavePng(folder / "_12 Gold.png", 24, 0));
    const std::string strips = folder / "strips.ini";
    CScratchFolder::Write(strips, "; strips\r\n[MODELS]\r\nOther=keep\r\n\r\n[Next]\r\nx=1\r\n");
    CBatchRun strip(*s_view, log);
    strip.m_currentProjectPath.clear();
    ASSERT_EQ(strip
                  .Run({folder / "_12 Gold.lvp", "-savetemplatesimage", "-savetemplatesonly", "-ih", "16",
                        "-savetemplatesimagetoini", strips, "cardstrip"})
                  .ExitStatus(),
              0)
        << log.GetWholeLogText();
    const std::string value = CIniFile(strips).GetString("Models", "cardstrip");
    EXPECT_FALSE(value.empty());
    EXPECT_EQ(CScratchFolder::Read(strips),
              "; strips\r\n[MODELS]\r\nOther=keep\r\ncardstrip=" + value + "\r\n\r\n[Next]\r\nx=1\r\n");
}

// One run never writes two results to one path (each later file fails and says to use the name
// macros), and a result path that names a folder takes the project's own name inside that folder.
TEST_F(BatchRunTest, OneRunNeverWritesTwoResultsToOnePathAndAFolderTakesTheProjectsName) {
    for (const char* name : {"a", "b", "c"}) CopySample("card", folder / (std::string(name) + ".lvp"));
    const std::string d = folder / "d";
    struct Case {
        const char* name;
        std::string result;
        int written;
        std::vector<std::string> files;
        const char* line;
    };
    const Case cases[] = {
        {"a fixed name", folder / "same.png", 1, {folder / "same.png"}, "was already written by this run"},
        {"a folder with its slash", d + "/", 3, {d + "/a.png", d + "/b.png", d + "/c.png"}, "Result image: "},
        {"an existing folder", d, 3, {d + "/a.png", d + "/b.png", d + "/c.png"}, "Result image: "},
        {"the project folder's macro",
         "{PROJECT_PATH}",
         3,
         {folder / "a.png", folder / "b.png", folder / "c.png"},
         "Result image: "},
        {"only an extension", d + "/.png", 0, {}, "the result has no name, only an extension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::create_directories(d);
        log.SetLogText("");
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome =
            run.Run({folder / "*.lvp", "-iw", "40", "-ih", "30", "-if", "png", "-res", c.result});
        EXPECT_EQ(outcome.written, c.written) << log.GetWholeLogText();
        EXPECT_EQ(outcome.failed, 3 - c.written);
        EXPECT_EQ(outcome.ExitStatus(), c.written == 3 ? 0 : 1);
        EXPECT_NE(log.GetWholeLogText().find(c.line), std::string::npos) << log.GetWholeLogText();
        for (const std::string& file : c.files) EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_FALSE(fs::exists(d + "/.png"));
        EXPECT_FALSE(fs::exists(folder / "d.png"));
    }
}

// The template collection is a settings text file or a new file; whatever else is named there is
// refused before anything is rendered or written, with a line that names it and says why.
// Files kept under links (a dotfile repository, a shared folder) stay links: the template collection
// and the picture are written into the files the links name.
TEST_F(BatchRunTest, TemplatesAndPicturesAreWrittenThroughLinks) {
    CopySample("card", folder / "_1 card.lvp");
    fs::create_directories(folder / "dot");
    CScratchFolder::Write(folder / "dot/real.ini", "[Other]\nkey=value\n");
    CScratchFolder::Write(folder / "dot/real.png", "old picture");
    fs::create_symlink("dot/real.ini", folder / "link.ini");
    fs::create_symlink("dot/real.png", folder / "link.png");
    const CBatchOutcome templates =
        Run({folder / "_1 card.lvp", "-savetemplates", folder / "link.ini", "-savetemplatesonly"});
    EXPECT_EQ(templates.ExitStatus(), 0) << log.GetWholeLogText();
    EXPECT_TRUE(fs::is_symlink(folder / "link.ini"));
    const CIniFile collection(folder / "dot/real.ini");
    EXPECT_EQ(collection.GetString("Other", "key"), "value");
    EXPECT_EQ(collection.GetInt("Scene_1", "Count"), 1);

    const CBatchOutcome picture = Run({folder / "_1 card.lvp", "-res", folder / "link.png", "-iw", "64", "-ih", "48"});
    EXPECT_EQ(picture.ExitStatus(), 0) << log.GetWholeLogText();
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
    EXPECT_EQ(CScratchFolder::Read(folder / "dot/real.png").substr(0, 4), "\x89PNG");
}

TEST_F(BatchRunTest, TemplatesAreWrittenOnlyIntoSettingsTextFiles) {
    CopySample("card", folder / "_1 card.lvp");
    CopySample("card", folder / "other.lvp");
    CScratchFolder::Write(folder / "plain.lvp", CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) +
                                                                     "/examples/card/project.ini"));
    ASSERT_TRUE(WritePicture(folder / "pic.png", 4, 0xFF2266AA));
    fs::create_directories(folder / "dir");
    CScratchFolder::Write(folder / "notes.txt", "Shopping list\nmilk\n");
    CScratchFolder::Write(folder / "_1 t.ini", "[Other]\nkey=value\n");
    CScratchFolder::Write(folder / "kept.ini", "; templates\n[Other]\nkey=value\n");
    struct Case {
        std::string mask;
        std::string target;
        const char* why;  // nullptr: written
    };
    const Case cases[] = {
        {folder / "_1 card.lvp", folder / "_1 card.lvp", "it is no settings (INI) text file"},
        {folder / "_1 card.lvp", folder / "other.lvp", "it is no settings (INI) text file"},
        {folder / "_1 card.lvp", folder / "plain.lvp", "it is a project"},
        {folder / "_1 card.lvp", folder / "pic.png", "it is no settings (INI) text file"},
        {folder / "_1 card.lvp", folder / "dir", "it is a folder"},
        {folder / "_1 card.lvp", folder / "notes.txt", "it is no settings (INI) text file"},
        {folder / "_1*", folder / "_1 t.ini", "it is an input of this run"},
        {folder / "_1 card.lvp", folder / "kept.ini", nullptr},
        {folder / "_1 card.lvp", folder / "new.ini", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        log.SetLogText("");
        const std::string before =
            fs::is_regular_file(c.target) ? CScratchFolder::Read(c.target) : std::string();
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run({c.mask, "-savetemplates", c.target, "-savetemplatesonly"});
        if (c.why) {
            EXPECT_EQ(outcome.ExitStatus(), 1);
            EXPECT_EQ(outcome.files, 0);
            EXPECT_NE(log.GetWholeLogText().find("Refused -savetemplates " + c.target + ": " + c.why),
                      std::string::npos)
                << log.GetWholeLogText();
            if (fs::is_regular_file(c.target)) EXPECT_EQ(CScratchFolder::Read(c.target), before);
        } else {
            EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetWholeLogText();
            const CIniFile written(c.target);
            EXPECT_EQ(written.GetInt("Scene_1", "Count"), 1);
            if (!before.empty()) EXPECT_EQ(written.GetString("Other", "key"), "value");
        }
    }
    EXPECT_TRUE(fs::is_directory(folder / "dir"));
    EXPECT_TRUE(fs::is_empty(folder / "dir"));

    // The template strip's own settings file follows the same rule, and a strip that could not be
    // written into it fails the run.
    CDib cell;
    cell.Create(8, 8, true);
    cell.Fill(0xFFFFD700);
    ASSERT_TRUE(cell.SavePng(folder / "_1 card.png", 24, 0));
    const std::string pictureBytes = CScratchFolder::Read(folder / "pic.png");
    struct StripCase {
        std::string target;
        int status;
        const char* line;
    };
    const StripCase strips[] = {
        {folder / "pic.png", 1, "Refused -savetemplatesimagetoini "},
        {folder / "nowhere/strip.ini", 1, "Could not write "},
        {folder / "strip.ini", 0, ""},
    };
    for (const StripCase& c : strips) {
        SCOPED_TRACE(c.target);
        log.SetLogText("");
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run({folder / "_1 card.lvp", "-savetemplatesimage", "-savetemplatesonly", "-ih",
                                               "16", "-savetemplatesimagetoini", c.target, "cardstrip"});
        EXPECT_EQ(outcome.ExitStatus(), c.status) << log.GetWholeLogText();
        EXPECT_NE(log.GetWholeLogText().find(c.line), std::string::npos) << log.GetWholeLogText();
    }
    EXPECT_EQ(CScratchFolder::Read(folder / "pic.png"), pictureBytes);
    EXPECT_FALSE(CIniFile(folder / "strip.ini").GetString("Models", "cardstrip").empty());
}

// A change the project cannot take (an object or a model parameter it does not have, margins that
// leave no picture) fails the file with a line that says why, and nothing is written for it.
TEST_F(BatchRunTest, ChangesTheProjectCannotTakeFailTheFile) {
    CopySample("card", folder / "card.lvp");
    CopySample("text_shadow_reflection", folder / "text.lvp");
    ASSERT_TRUE(WritePicture(folder / "pic.png", 4, 0xFF2266AA));
    struct Case {
        const char* project;
        std::vector<std::string> options;
        std::string line;
    };
    const Case cases[] = {
        {"card", {"-t_1000", "X"}, "Object 1000: the project has only 1 object(s)"},
        {"card", {"-front_2", folder / "pic.png"}, "Object 2: the project has only 1 object(s)"},
        {"card", {"-c_3", "FF0000"}, "Object 3: the project has only 1 object(s)"},
        {"card", {"-prm40", "50%"}, "1.-prm40: the object has no such parameter"},
        {"text", {"-prm1", "50%"}, "1.-prm1: the object has no such parameter"},
        {"card", {"-im", "300"}, "leave no picture inside the 800 x 600 image"},
        // A text the object does not hold, a find without a text, a text for a model.
        {"text", {"-f", "Nowhere", "-t", "X"}, "1.-f \"Nowhere\": the object's text does not hold it"},
        {"text", {"-f", "Lumi||Nowhere", "-t", "A||B"}, "1.-f \"Nowhere\": the object's text does not hold it"},
        {"text", {"-f", "Lumi"}, "1.-f: no -t text is given to put in its place"},
        // Pairs of texts found and put in their place, of unequal numbers.
        {"text", {"-f", "Lumi||vex", "-t", "A"}, "1.-f: it holds 2 texts separated by \"||\", the -t text 1"},
        {"text", {"-f", "Lumi||vex", "-t", "A||B||C"}, "1.-f: it holds 2 texts separated by \"||\", the -t text 3"},
        {"card", {"-t", "X"}, "1.-t: the object is no text object"},
        // Sides and textures the object does not have; a model has only the eight named sides.
        {"card", {"-s19", folder / "pic.png"}, "1.-s19: the object has no such side or texture"},
        {"text", {"-front", folder / "pic.png"}, "1.-s0: the object has no such side or texture"},
        {"text", {"-c", "auto2"}, "1.-c auto2: a text object has no sides to colour"},
        // A change for every object that no object of the project takes.
        {"text", {"-fsi"}, "-fsi: no object of the project can take this change"},
        {"text", {"-ssi", "-s3", folder / "pic.png"}, "-s3: no object of the project can take this change"},
        {"text", {"-ssi", "-c", "auto2"}, "-c auto2: no object of the project can take this change"},
        {"text", {"-ssi", "-prm1", "50%"}, "-prm1: no object of the project can take this change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string result = folder / "out.png";
        std::vector<std::string> args = {folder / (std::string(c.project) + ".lvp"), "-res", result};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(ExpectFailedRun(args, c.line).failed, 1);
        EXPECT_FALSE(fs::exists(result));
    }

    // Given to every object, such changes pass over the objects of the other kind: the text of this
    // scene has no sides, the box takes them.
    CopySample("text_on_gradient_box", folder / "scene.lvp");
    log.SetLogText("");
    CBatchRun run(*s_view, log);
    run.m_currentProjectPath.clear();
    const CBatchOutcome outcome = run.Run({folder / "scene.lvp", "-ssi", "-front", folder / "pic.png", "-c", "auto2",
                                           "-fsi", "-iw", "40", "-ih", "30", "-res", folder / "scene.png"});
    EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetWholeLogText();
    EXPECT_EQ(outcome.written, 1);
    EXPECT_EQ(s_view->GetSideImagePath(0, 1), folder / "pic.png");
}

// A text whose font index points past the project's fonts raises an internal error while it is drawn:
// the picture would miss letters, so that file fails and nothing is written for it. (The text has no
// font table: with one, the font number beyond it fails the file as it is read, before it is drawn.)
TEST_F(BatchRunTest, AnInternalErrorWhileDrawingFailsThatFile) {
    std::string text = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) +
                                            "/examples/text_shadow_reflection/project.ini");
    const std::string run = "\\cf2 vex";
    const std::string fonts = "{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}";
    ASSERT_NE(text.find(run), std::string::npos);
    ASSERT_NE(text.find(fonts), std::string::npos);
    CScratchFolder::Write(folder / "good.lvp", text);
    text.replace(text.find(run), run.size(), "\\cf2\\f5000 vex");
    text.erase(text.find(fonts), fonts.size());
    CScratchFolder::Write(folder / "damaged.lvp", text);
    const CBatchOutcome outcome = Run({folder / "*.lvp", "-iw", "40", "-ih", "30"});
    EXPECT_EQ(outcome.files, 2);
    EXPECT_EQ(outcome.written, 1);
    EXPECT_EQ(outcome.failed, 1) << log.GetWholeLogText();
    EXPECT_EQ(outcome.ExitStatus(), 1);
    EXPECT_NE(
        log.GetWholeLogText().find(folder / "damaged.lvp" + ": an internal error occurred (Internal error"),
        std::string::npos)
        << log.GetWholeLogText();
    EXPECT_FALSE(fs::exists(folder / "damaged.png"));
    EXPECT_TRUE(fs::exists(folder / "good.png"));
}

// The core's own internal-error boxes (here "Internale error: model not loaded!" of a catalogue model
// whose model file is gone) fail the file like any internal error. In image mode the project stays open
// from one picture to the next: after such an error it is opened again, so every picture fails.
TEST_F(BatchRunTest, TheCoresInternalErrorsFailEveryFileTheyTouch) {
    CModelType lost;
    lost.m_typeId = 5000;
    lost.m_name = "Lost model";
    CModelVariation variation;
    variation.m_name = "Lost";
    variation.m_code = folder / "gone.glb";
    variation.m_hasMaterialMap = true;
    CModelSize preset;
    preset.m_factorX = preset.m_factorY = preset.m_factorZ = 1.0f;
    preset.m_sizeX = preset.m_sizeY = preset.m_sizeZ = 100.0f;
    preset.m_realSize = 100.0f;
    variation.m_sizePresets.push_back(preset);
    lost.m_variations.push_back(variation);
    ASSERT_EQ(g_ModelTypes.count(lost.m_typeId), 0u);
    g_ModelTypes[lost.m_typeId] = &lost;
    struct CForget {
        ~CForget() { g_ModelTypes.erase(5000); }
    } forget;
    std::string text = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    ASSERT_NE(text.find("Count=1"), std::string::npos);
    text.replace(text.find("Count=1"), 7, "Count=2");
    text += "\n[Project_2]\nType=5000\nSubtype=0\n[Design_2]\nImages count=0\n";
    CScratchFolder::Write(folder / "two.lvp", text);
    fs::create_directories(folder / "pics");
    ASSERT_TRUE(WritePicture(folder / "pics/a.png", 4, 0xFFFF0000));
    ASSERT_TRUE(WritePicture(folder / "pics/b.png", 4, 0xFF00FF00));
    {
        std::lock_guard lock(s_sink.mutex);
        s_sink.boxes.clear();
    }
    CBatchRun run(*s_view, log);
    run.m_currentProjectPath.clear();
    const CBatchOutcome outcome = run.Run({folder / "two.lvp", "-front", folder / "pics/*.png", "-iw", "40", "-ih",
                                           "30", "-res", folder / "{IMAGE_FILE}.png"});
    EXPECT_EQ(outcome.files, 2);
    EXPECT_EQ(outcome.written, 0);
    EXPECT_EQ(outcome.failed, 2) << log.GetWholeLogText();
    EXPECT_EQ(outcome.ExitStatus(), 1);
    const std::string line = folder / "two.lvp" + ": an internal error occurred (Internale error: model not loaded!)";
    const std::string whole = log.GetWholeLogText();
    const size_t first = whole.find(line);
    ASSERT_NE(first, std::string::npos) << whole;
    EXPECT_NE(whole.find(line, first + 1), std::string::npos) << whole;
    EXPECT_FALSE(fs::exists(folder / "a.png"));
    EXPECT_FALSE(fs::exists(folder / "b.png"));
    // The box keeps the system's own text.
    std::lock_guard lock(s_sink.mutex);
    EXPECT_NE(std::find(s_sink.boxes.begin(), s_sink.boxes.end(), "Internale error: model not loaded!"),
              s_sink.boxes.end());
}

// A run asked for templates only fails a file that saved none: a name that is no template name, a
// project without a picture for the strip; a strip without cell size fails the run. A picture that is
// not made is not logged.
TEST_F(BatchRunTest, TemplatesOnlyFailsAFileThatSavedNoTemplate) {
    CopySample("card", folder / "card.lvp");
    CopySample("card", folder / "_1 card.lvp");
    // Names the collection cannot hold as section names.
    CopySample("card", folder / "_7]x card.lvp");
    CopySample("card", folder / "_7\nx card.lvp");
    ASSERT_TRUE(WritePicture(folder / "card.png", 10, 0xFFFFD700));
    struct Case {
        const char* project;
        std::vector<std::string> options;
        int status;
        const char* line;  // nullptr: no failure line
    };
    const std::string ini = folder / "templates.ini";
    const Case cases[] = {
        {"card", {"-savetemplates", ini, "-savetemplatesonly"}, 1, "WRONG template: card"},
        {"card", {"-savetemplatesimage", "-savetemplatesonly"}, 1, "Refused -savetemplatesimage"},
        {"_1 card", {"-savetemplates", ini, "-savetemplatesonly"}, 0, "Save template: _1"},
        {"_7]x card", {"-savetemplates", ini, "-savetemplatesonly"}, 1, "WRONG template: _7]x: a template's name"},
        {"_7\nx card", {"-savetemplates", ini, "-savetemplatesonly"}, 1, "WRONG template: _7\nx: a template's name"},
        {"card", {"-savetemplatesimage", "-savetemplatesonly", "-ih", "16"}, 0, nullptr},
        {"card (no picture)", {"-savetemplatesimage", "-savetemplatesonly", "-ih", "16"}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.project) + " " + c.options[0] + (c.status ? " fails" : " saves"));
        log.SetLogText("");
        fs::remove(ini);
        const std::string project = std::string(c.project).substr(0, std::string(c.project).find(" ("));
        if (project != std::string(c.project)) fs::remove(folder / "card.png");
        std::vector<std::string> args = {folder / (project + ".lvp")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run(args);
        const std::string whole = log.GetWholeLogText();
        EXPECT_EQ(outcome.ExitStatus(), c.status) << whole;
        EXPECT_EQ(outcome.failed + outcome.refused, c.status) << whole;
        EXPECT_EQ(outcome.written, 0);
        if (c.line) EXPECT_NE(whole.find(c.line), std::string::npos) << whole;
        // A file whose own options said nothing against it, but that saved nothing, is told so.
        EXPECT_EQ(whole.find(": no template was saved for it, and only templates were asked for") !=
                      std::string::npos,
                  c.status == 1 && !c.line)
            << whole;
        EXPECT_EQ(whole.find("Result image"), std::string::npos) << whole;
        EXPECT_EQ(fs::exists(ini), std::string(c.project) == "_1 card" && c.options[0] == "-savetemplates");
    }
}

// The strip of template pictures is checked against the picture size limit before its memory is
// taken: a template number from a file name cannot make it enormous, nor is a cut strip reported.
TEST_F(BatchRunTest, ATemplateStripBeyondThePictureLimitFailsItsFile) {
    CopySample("card", folder / "20 x.lvp");
    ASSERT_TRUE(WritePicture(folder / "20 x.png", 10, 0xFFFFD700));
    const CBatchOutcome outcome =
        Run({folder / "20 x.lvp", "-savetemplatesimage", "-savetemplatesonly", "-ih", "1000"});
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.ExitStatus(), 1);
    EXPECT_NE(log.GetWholeLogText().find("template 20 needs a template image 21000 x 1000 pixels"),
              std::string::npos)
        << log.GetWholeLogText();
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        EXPECT_NE(entry.path().filename().string().rfind("templ", 0), 0u) << entry.path();
}

// A side option for a side the object does not have (or one that shows no user image) would log the
// picture and change nothing: it fails the file like any change the project cannot take.
TEST_F(BatchRunTest, SideOptionsForSidesTheObjectLacksFailTheFile) {
    CopySample("card", folder / "card.lvp");
    CopySample("booklet", folder / "booklet.lvp");
    CopySample("text_on_gradient_box", folder / "box.lvp");
    ASSERT_TRUE(WritePicture(folder / "red.png", 4, 0xFFFF0000));
    const std::string red = folder / "red.png";
    struct Case {
        const char* project;
        std::vector<std::string> options;
        const char* line;
    };
    const Case cases[] = {
        {"card", {"-disc", red}, "1.-s7: the object has no such side or texture"},
        {"card", {"-top", red}, "1.-s1: the object has no such side or texture"},
        {"card", {"-right", red}, "1.-s3: the object has no such side or texture"},
        {"card", {"-bottom", red}, "1.-s5: the object has no such side or texture"},
        {"card", {"-screen", red}, "1.-s6: the object has no such side or texture"},
        {"booklet", {"-s1", red}, "1.-s1: the object has no such side or texture"},
        {"booklet", {"-s3", red}, "1.-s3: the object has no such side or texture"},
        {"booklet", {"-s7", red}, "1.-s7: the object has no such side or texture"},
        {"box", {"-screen_2", red}, "2.-s6: the object has no such side or texture"},
        {"box", {"-disc_2", red}, "2.-s7: the object has no such side or texture"},
        {"box", {"-s6_2", red}, "2.-s6: the object has no such side or texture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.project) + " " + c.options[0]);
        const std::string result = folder / "out.png";
        std::vector<std::string> args = {
            folder / (std::string(c.project) + ".lvp"), "-iw", "40", "-ih", "30", "-res", result};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ExpectFailedRun(args, c.line);
        EXPECT_EQ(log.GetWholeLogText().find("image: " + red), std::string::npos) << log.GetWholeLogText();
        EXPECT_FALSE(fs::exists(result));
    }
    // The sides the objects have still take their pictures.
    log.SetLogText("");
    CBatchRun run(*s_view, log);
    run.m_currentProjectPath.clear();
    EXPECT_EQ(
        run.Run({folder / "box.lvp", "-front_2", red, "-iw", "40", "-ih", "30", "-res", folder / "box.png"})
            .ExitStatus(),
        0)
        << log.GetWholeLogText();
}

// A colour for a text object colours its characters (the object colour shows nowhere in a text); a
// text none of whose characters shows a colour of its own fails the file.
TEST_F(BatchRunTest, AColourForATextColoursItsCharacters) {
    std::string text = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) +
                                            "/examples/text_shadow_reflection/project.ini");
    CScratchFolder::Write(folder / "coloured.lvp", text);
    // The same text in the default colour.
    const std::string colouredRun = "\\b\\cf1 Lumi\\cf2 vex";
    ASSERT_NE(text.find(colouredRun), std::string::npos);
    text.replace(text.find(colouredRun), colouredRun.size(), "\\b Lumivex");
    CScratchFolder::Write(folder / "plain.lvp", text);
    for (const char* project : {"coloured", "plain"}) {
        SCOPED_TRACE(project);
        auto render = [&](const std::vector<std::string>& colour, const std::string& out) {
            std::vector<std::string> args = {
                folder / (std::string(project) + ".lvp"), "-iw", "48", "-ih", "24", "-res", folder / out};
            args.insert(args.end(), colour.begin(), colour.end());
            log.SetLogText("");
            CBatchRun run(*s_view, log);
            run.m_currentProjectPath.clear();
            return run.Run(args);
        };
        ASSERT_EQ(render({}, "before.png").ExitStatus(), 0) << log.GetWholeLogText();
        ASSERT_EQ(render({"-c", "00ff00"}, "green.png").ExitStatus(), 0) << log.GetWholeLogText();
        EXPECT_NE(log.GetWholeLogText().find("1.Text colour: 00FF00"), std::string::npos)
            << log.GetWholeLogText();
        CTexturedText edited;
        edited.Document().SetRtf(s_view->GetObjectRtf(0));
        CRichTextFormat format;
        ASSERT_TRUE(edited.Document().GetRangeFormat(0, edited.Document().GetLength(), format) & kRtfColor);
        EXPECT_FALSE(format.autoColor);
        EXPECT_EQ(format.color, RGB(0, 255, 0));
        EXPECT_NE(CScratchFolder::Read(folder / "before.png"), CScratchFolder::Read(folder / "green.png"));
    }
}

// A file that fails writes nothing, its template neither: the template goes into its collection only
// after the picture was written (or, with templates only, when nothing failed).
TEST_F(BatchRunTest, AFailedFileWritesNoTemplate) {
    CopySample("text_shadow_reflection", folder / "_9999_7 Txt.lvp");
    const std::string collection = folder / "coll.ini";
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    const Case cases[] = {
        {{"-t", "NEW", "-f", "NOTTHERE", "-res", folder / "o.png"},
         "1.-f \"NOTTHERE\": the object's text does not hold it"},
        {{"-t_2", "X", "-res", folder / "o.png"}, "Object 2: the project has only 1 object(s)"},
        {{"-res", folder / "missing/o.png"},
         "Could not save image: " + folder / "missing/o.png" + ": The folder does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.SetLogText("");
        fs::remove(collection);
        std::vector<std::string> args = {folder / "_9999_7 Txt.lvp", "-iw",     "40", "-ih", "30",
                                         "-savetemplates",           collection};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run(args);
        EXPECT_EQ(outcome.ExitStatus(), 1);
        EXPECT_NE(log.GetWholeLogText().find(c.line), std::string::npos) << log.GetWholeLogText();
        EXPECT_FALSE(fs::exists(collection));
        EXPECT_FALSE(fs::exists(folder / "o.png"));
    }
    // The same run without the fault writes both, and says where the template went.
    log.SetLogText("");
    CBatchRun run(*s_view, log);
    run.m_currentProjectPath.clear();
    ASSERT_EQ(run.Run({folder / "_9999_7 Txt.lvp", "-iw", "40", "-ih", "30", "-savetemplates", collection,
                       "-res", folder / "o.png"})
                  .ExitStatus(),
              0)
        << log.GetWholeLogText();
    EXPECT_TRUE(fs::exists(folder / "o.png"));
    EXPECT_GT(CIniFile(collection).GetInt("Scene_9999_7", "Count"), 0);
    EXPECT_NE(log.GetWholeLogText().find("Save template: _9999_7 into " + collection), std::string::npos)
        << log.GetWholeLogText();
}

// Template options that could write nothing fail the file (or the run, for the run's own options)
// with a line that says why.
TEST_F(BatchRunTest, TemplateOptionsThatWriteNothingFail) {
    CopySample("card", folder / "card.lvp");
    ASSERT_TRUE(WritePicture(folder / "card.png", 8, 0xFFFFD700));
    const std::string ini = folder / "t.ini";
    struct Case {
        std::vector<std::string> options;
        const char* line;
    };
    const Case cases[] = {
        {{"-savetemplatesonly"}, "Refused -savetemplatesonly: no -savetemplates or -savetemplatesimage"},
        {{"-savetemplates", ini, "-res", folder / "w.png"},
         "WRONG template: card: a template's name begins with"},
        {{"-savetemplatesimage", "-res", folder / "w.png"}, "Refused -savetemplatesimage: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = {folder / "card.lvp"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ExpectFailedRun(args, c.line);
        EXPECT_FALSE(fs::exists(ini));
        EXPECT_FALSE(fs::exists(folder / "w.png"));
    }
}

// Each picture of the strip goes into the cell of its template's number, the text after the name's
// last "_", for template names with a folder-wide prefix too.
TEST_F(BatchRunTest, TheStripPutsEachTemplateIntoItsOwnCell) {
    const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "_9999_" + std::to_string(n) + " T";
        CopySample("card", folder / (name + ".lvp"));
        ASSERT_TRUE(WritePicture(folder / (name + ".png"), 8, colours[n - 1]));
    }
    const CBatchOutcome outcome =
        Run({folder / "*.lvp", "-savetemplatesimage", "-savetemplatesonly", "-ih", "8"});
    EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetWholeLogText();
    const std::string strip = folder / ("templ" + fs::path(folder.Path()).filename().string() + ".png");
    EXPECT_NE(log.GetWholeLogText().find("Template image: " + strip), std::string::npos)
        << log.GetWholeLogText();
    CDib image;
    ASSERT_GT(LoadImageFile(image, strip), 0);
    EXPECT_EQ(image.GetWidth(), 32);
    EXPECT_EQ(image.GetHeight(), 8);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(image.GetPixel(n * 8 + 4, 4) & 0xFFFFFF, colours[n - 1] & 0xFFFFFF) << n;
}

// The strip never replaces a file the run reads, nor a file there that is no picture; either fails with
// a line that names it, and the file stays as it was.
TEST_F(BatchRunTest, TheStripNeverReplacesAnInputOrAFileThatIsNoPicture) {
    const std::string strip = folder / ("templ" + fs::path(folder.Path()).filename().string() + ".png");
    CopySample("card", folder / "_1 card.lvp");
    ASSERT_TRUE(WritePicture(folder / "_1 card.png", 8, 0xFFFFD700));
    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> options;
        const char* why;
    };
    const Case cases[] = {
        {"a side picture of the run",
         [&] { ASSERT_TRUE(WritePicture(strip, 4, 0xFF2266AA)); },
         {"-front", strip},
         "it is an input of this run"},
        {"a text file",
         [&] { CScratchFolder::Write(strip, "notes\n"); },
         {},
         "a file that is no PNG picture is there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const std::string before = CScratchFolder::Read(strip);
        log.SetLogText("");
        std::vector<std::string> args = {folder / "_1 card.lvp", "-savetemplatesimage", "-savetemplatesonly",
                                         "-ih", "8"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        EXPECT_EQ(run.Run(args).ExitStatus(), 1);
        EXPECT_NE(log.GetWholeLogText().find("Refused the template image " + strip + ": " + c.why),
                  std::string::npos)
            << log.GetWholeLogText();
        EXPECT_EQ(CScratchFolder::Read(strip), before);
    }
}

// The strip is written through a link as every save is: a link to an earlier strip is followed and
// kept, and the file it names gets the new strip; a link to a FIFO is refused like the FIFO itself,
// which is never opened.
TEST_F(BatchRunTest, TheStripFollowsALinkToTheFileItNames) {
    const std::string strip = folder / ("templ" + fs::path(folder.Path()).filename().string() + ".png");
    CopySample("card", folder / "_1 card.lvp");
    ASSERT_TRUE(WritePicture(folder / "_1 card.png", 8, 0xFFFFD700));
    CScratchFolder elsewhere;
    const std::string earlier = elsewhere / "strip.png";
    ASSERT_TRUE(WritePicture(earlier, 4, 0xFF2266AA));
    ASSERT_EQ(::symlink(earlier.c_str(), strip.c_str()), 0);
    const std::vector<std::string> args = {folder / "_1 card.lvp", "-savetemplatesimage",
                                           "-savetemplatesonly", "-ih", "8"};
    {
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        EXPECT_EQ(run.Run(args).ExitStatus(), 0) << log.GetWholeLogText();
    }
    EXPECT_TRUE(fs::is_symlink(strip));
    CDib image;
    ASSERT_GT(LoadImageFile(image, earlier), 0);
    EXPECT_EQ(image.GetHeight(), 8);

    const std::string fifo = elsewhere / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::remove(strip);
    ASSERT_EQ(::symlink(fifo.c_str(), strip.c_str()), 0);
    log.SetLogText("");
    CBatchRun run(*s_view, log);
    run.m_currentProjectPath.clear();
    EXPECT_EQ(run.Run(args).ExitStatus(), 1);
    EXPECT_NE(log.GetWholeLogText().find("Refused the template image " + strip +
                                         ": a file that is no PNG picture is there"),
              std::string::npos)
        << log.GetWholeLogText();
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A template written again replaces its own sections whole (the keys the new one lacks go, and the
// sections of objects it no longer has); every other line of the collection stays byte for byte. A
// collection the line-wise update cannot take is refused and kept as it is.
TEST_F(BatchRunTest, ATemplateWrittenAgainLeavesNothingOfTheOldOne) {
    CopySample("card", folder / "_9999_5 Card.lvp");
    const std::string path = folder / "coll.ini";
    const std::string head = "\xEF\xBB\xBF; Mine\r\n[Other_5]\r\nKeep=1\r\n";
    const std::string tail = "[Project_15]\r\nCustom model=keep.glb\r\n";
    CScratchFolder::Write(path, head +
                                    "[Scene_9999_5]\r\nCount=2\r\n[Project_9999_5]\r\nType=10000\r\n"
                                    "Custom model=old.glb\r\n[Project_2_9999_5]\r\nType=8\r\n" +
                                    tail);
    const std::vector<std::string> args = {folder / "_9999_5 Card.lvp", "-savetemplates", path,
                                           "-savetemplatesonly"};
    ASSERT_EQ(Run(args).ExitStatus(), 0) << log.GetWholeLogText();
    const std::string written = CScratchFolder::Read(path);
    EXPECT_EQ(written.compare(0, head.size(), head), 0) << written.substr(0, 200);
    EXPECT_NE(written.find("\r\n" + tail), std::string::npos) << written;
    const CIniFile collection(path);
    EXPECT_EQ(collection.GetInt("Scene_9999_5", "Count"), 1);
    EXPECT_EQ(collection.GetString("Project_9999_5", "Custom model", "none"), "none") << written;
    EXPECT_NE(collection.GetInt("Project_9999_5", "Type"), 10000);
    EXPECT_EQ(collection.GetSections().count("project_2_9999_5"), 0u) << written;
    EXPECT_EQ(collection.GetString("Project_15", "Custom model"), "keep.glb");

    const std::string unclosed = head + "[Notes]\r\nText=>>>endline\r\nnever closed\r\n";
    CScratchFolder::Write(path, unclosed);
    log.SetLogText("");
    CBatchRun run(*s_view, log);
    run.m_currentProjectPath.clear();
    EXPECT_EQ(run.Run(args).ExitStatus(), 1);
    EXPECT_NE(log.GetWholeLogText().find("could not save the template into " + path +
                                         ": it ends inside a value block"),
              std::string::npos)
        << log.GetWholeLogText();
    EXPECT_EQ(CScratchFolder::Read(path), unclosed);
}

// A project given as its plain text reads its text line whole, however long; the zoom is logged as given.
TEST_F(BatchRunTest, PlainProjectTextIsReadWholeAndTheZoomLoggedAsGiven) {
    std::string text = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) +
                                            "/examples/text_shadow_reflection/project.ini");
    // Fonts the text does not use, ahead of its letters, carry the line past 2,047 characters.
    std::string fonts;
    for (int f = 1; f < 100; ++f) fonts += "{\\f" + std::to_string(f) + "\\fnil\\fcharset0 DejaVu Sans;}";
    const std::string table = "{\\f0\\fnil\\fcharset0 DejaVu Sans;}";
    ASSERT_NE(text.find(table), std::string::npos);
    text.insert(text.find(table) + table.size(), fonts);
    fs::create_directories(folder / "dir");
    CScratchFolder::Write(folder / "dir/project.ini", text);
    for (const char* zoom : {"0.5", "0.0001"}) {
        log.SetLogText("");
        CBatchRun run(*s_view, log);
        run.m_currentProjectPath.clear();
        const CBatchOutcome outcome = run.Run(
            {folder / "dir/project.ini", "-z", zoom, "-iw", "40", "-ih", "30", "-res", folder / "p.png"});
        if (std::string(zoom) == "0.5") EXPECT_EQ(outcome.ExitStatus(), 0) << log.GetWholeLogText();
        EXPECT_NE(log.GetWholeLogText().find("Zoom: " + std::string(zoom) + "\r\n"), std::string::npos)
            << log.GetWholeLogText();
        EXPECT_NE(RtfToPlainText(s_view->GetObjectRtf(0)).find("Lumivex"), std::string::npos);
    }
}

// On Linux a backslash is an ordinary character of a name given on the command line.
TEST_F(BatchRunTest, ABackslashInACommandLineNameIsPartOfTheName) {
    CopySample("card", folder / "y\\z.lvp");
    CBatchRun run(*s_view, log);
    run.m_currentProjectPath.clear();
    EXPECT_EQ(run.Run({folder / "y\\z.lvp", "-iw", "40", "-ih", "30"}).written, 1) << log.GetWholeLogText();
    EXPECT_TRUE(fs::exists(folder / "y\\z.png"));
    run.m_currentProjectPath.clear();
    EXPECT_EQ(
        run.Run({folder / "*.lvp", "-iw", "40", "-ih", "30", "-res", "{PROJECT_PATH}out_{PROJECT_FILE}"})
            .written,
        1);
    EXPECT_TRUE(fs::exists(folder / "out_y\\z.png"));
}

TEST(BatchWildcards, MatchingAndWildcardParts) {
    const std::tuple<const char*, const char*, bool> matches[] = {
        {"*.lvp", "a.lvp", true}, {"*.lvp", "a.lvpx", false}, {"a?c.*", "abc.png", true},
        {"*_v2.lvp", "logo_red_v2.lvp", true}, {"*.LVP", "a.lvp", false}, {"*", "", true},
    };
    for (const auto& [pattern, name, expected] : matches) EXPECT_EQ(MatchesWildcard(pattern, name), expected) << pattern << " " << name;
    const std::tuple<const char*, const char*, const char*> parts[] = {
        {"logo_*_v2", "logo_red_v2", "logo_red"},
        {"logo_*_V2", "LOGO_red_v2", "LOGO_red"},
        {"plain", "anything", "anything"},
        {"*", "name", "name"},
        {"a*x*y", "abcxdef", "abc"},
        {"a*zz", "abc", "abc"},
    };
    for (const auto& [mask, name, part] : parts) EXPECT_EQ(WildcardPart(mask, name), part) << mask << " " << name;
}

// ---- the built program, without a display ------------------------------------------------------------

struct CProgramRun {
    int status = -1;
    std::string output;
    std::string errors;  // what went to standard error: the boxes of a run without a display
};

// Starts the program with `before` (by default "-b") and args, no display, standard output into
// scratch/stdout.txt and standard error into scratch/stderr.txt, in the folder cwd when one is given. The
// desktop's language is left out (the runs speak English) unless `locale` names one ("LANG=de_DE.UTF-8").
pid_t StartProgram(const std::vector<std::string>& args, const std::string& scratch,
                   const std::vector<std::string>& before = {"-b"}, const std::string& cwd = std::string(),
                   const std::vector<std::string>& locale = {}) {
    const std::string outPath = scratch + "/stdout.txt";
    const std::string errPath = scratch + "/stderr.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            entry.rfind("XDG_STATE_HOME=", 0) == 0 || entry.rfind("LUMIVEX_DATA=", 0) == 0 ||
            entry.rfind("LANG=", 0) == 0 || entry.rfind("LANGUAGE=", 0) == 0 ||
            entry.rfind("LC_ALL=", 0) == 0 || entry.rfind("LC_MESSAGES=", 0) == 0)
            continue;
        // A variable the caller gives replaces the test's own.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::any_of(locale.begin(), locale.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }))
            continue;
        env.push_back(entry);
    }
    env.insert(env.end(), locale.begin(), locale.end());
    env.push_back("XDG_CONFIG_HOME=" + scratch + "/config");
    env.push_back("XDG_STATE_HOME=" + scratch + "/state");
    env.push_back("LUMIVEX_DATA=" + DataFolder());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), before.begin(), before.end());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvp;
    for (auto& a : argv) argvp.push_back(a.data());
    argvp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    if (posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argvp.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

CProgramRun WaitProgram(pid_t pid, const std::string& scratch) {
    CProgramRun result;
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.output = CScratchFolder::Read(scratch + "/stdout.txt");
    result.errors = CScratchFolder::Read(scratch + "/stderr.txt");
    return result;
}

CProgramRun RunProgram(const std::vector<std::string>& args, const std::string& scratch,
                       const std::vector<std::string>& locale = {}) {
    return WaitProgram(StartProgram(args, scratch, {"-b"}, std::string(), locale), scratch);
}

// "identify" output of a file: format and size, or "" when ImageMagick is missing or fails.
std::string Identify(const std::string& path, const std::string& scratch) {
    const std::string outPath = scratch + "/identify.txt";
    std::vector<std::string> argv = {"identify", "-format", "%m %wx%h", path};
    std::vector<char*> argvp;
    for (auto& a : argv) argvp.push_back(a.data());
    argvp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    std::string text;
    if (posix_spawnp(&pid, "identify", &actions, nullptr, argvp.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) text = CScratchFolder::Read(outPath);
    }
    posix_spawn_file_actions_destroy(&actions);
    return text;
}

class BatchProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << "build the program (target lumivex) first";
        ASSERT_TRUE(fs::exists(kExamples + "card.lvp")) << "build the sample projects (target examples) first";
        fs::create_directories(folder / "in");
        fs::create_directories(folder / "out");
    }
    CScratchFolder folder;
};

TEST_F(BatchProgramTest, MaskWritesOneImagePerProjectInTheRequestedSizeAndFormat) {
    CopySample("card", folder / "in/card.lvp");
    CopySample("text_shadow_reflection", folder / "in/text.lvp");
    const CProgramRun run = RunProgram({folder / "in/*.LVP", "-RES", folder / "out/{PROJECT_FILE}.webp", "-iw",
                                        "120", "-ih", "90", "-Imagequality", "100"},
                                       folder.Path());
    // The mask is case-sensitive (it is no option): nothing matches "*.LVP".
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("No file matches"), std::string::npos) << run.output;

    const CProgramRun good = RunProgram(
        {folder / "in/*.lvp", "-RES", folder / "out/{PROJECT_FILE}.webp", "-iw", "120", "-ih", "90"}, folder.Path());
    EXPECT_EQ(good.status, 0) << good.output;
    for (const char* name : {"card", "text"}) {
        const std::string path = folder / ("out/" + std::string(name) + ".webp");
        ASSERT_TRUE(fs::exists(path)) << good.output;
        EXPECT_EQ(Identify(path, folder.Path()), "WEBP 120x90") << name;
        EXPECT_NE(good.output.find("Result image: " + path), std::string::npos) << good.output;
    }
    EXPECT_NE(good.output.find(folder / "in/card.lvp" + "\n\nResult image: "), std::string::npos) << good.output;
    EXPECT_NE(good.output.find("Rendering custom size image... (120 x 90)"), std::string::npos);
}

// A relative XDG_CACHE_HOME counts as not set for the libraries too: Mesa's shader cache does not land in
// the folder the batch was started in.
TEST_F(BatchProgramTest, ARelativeCacheFolderCreatesNothingWhereTheBatchRuns) {
    CopySample("text_shadow_reflection", folder / "in/text.lvp");
    fs::create_directories(folder / "work");
    const pid_t pid = StartProgram({folder / "in/text.lvp", "-res", folder / "out/text.png", "-iw", "80", "-ih", "60"},
                                   folder.Path(), {"-b"}, folder / "work", {"XDG_CACHE_HOME=relcache"});
    const CProgramRun run = WaitProgram(pid, folder.Path());
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(fs::exists(folder / "out/text.png")) << run.output;
    EXPECT_FALSE(fs::exists(folder / "work/relcache"));
}

// On a German desktop the log lines and the summary come from the German language file.
TEST_F(BatchProgramTest, LogLinesAndSummarySpeakTheDesktopsLanguage) {
    CopySample("card", folder / "in/card.lvp");
    const CProgramRun none = RunProgram({folder / "in/*.LVP"}, folder.Path(), {"LANG=de_DE.UTF-8"});
    EXPECT_NE(none.output.find("Keine Datei passt zu " + folder / "in/*.LVP"), std::string::npos)
        << none.output;
    EXPECT_NE(none.output.find("0 Datei(en), 0 Bild(er) geschrieben, 0 fehlgeschlagen"), std::string::npos)
        << none.output;
    const CProgramRun refused =
        RunProgram({folder / "in/card.lvp", "-iw", "40", "-ih", "30", "-res", folder / "in/o.xyz"},
                   folder.Path(), {"LANG=de_DE.UTF-8"});
    EXPECT_NE(refused.output.find("Abgelehnt: " + folder / "in/o.xyz" + ": Mit der Endung \".xyz\""),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("1 Datei(en), 0 Bild(er) geschrieben, 1 fehlgeschlagen"), std::string::npos)
        << refused.output;

    // Every line of a file's log: a project that does not open, an option refused for every file, what
    // the picture's format does not keep.
    CScratchFolder::Write(folder / "in/broken.lvp", std::string("\x00\x01garbage\xff", 11));
    const CProgramRun mixed = RunProgram({folder / "in/broken.lvp"}, folder.Path(), {"LANG=de_DE.UTF-8"});
    EXPECT_NE(mixed.output.find(folder / "in/broken.lvp" +
                                "\nDas Projekt konnte nicht geöffnet werden (Code 2): Die Datei ist beschädigt"),
              std::string::npos)
        << mixed.output;
    const CProgramRun notWritten =
        RunProgram({folder / "in/card.lvp", "-prm0", "50%", "-iw", "40", "-ih", "30"}, folder.Path(), {"LANG=de_DE.UTF-8"});
    EXPECT_NE(notWritten.output.find("Nicht geschrieben: eine Option des Laufs wurde abgelehnt"), std::string::npos)
        << notWritten.output;
    const CProgramRun unused = RunProgram(
        {folder / "in/card.lvp", "-iw", "40", "-ih", "30", "-iq", "50", "-id", "300", "-if", "gif", "-res", folder / "out/c.gif"},
        folder.Path(), {"LANG=de_DE.UTF-8"});
    EXPECT_EQ(unused.status, 0) << unused.output;
    EXPECT_NE(unused.output.find("-id 300: ein GIF-Bild speichert keine Auflösung"), std::string::npos) << unused.output;
    EXPECT_EQ(unused.output.find("-iq 50"), std::string::npos) << "GIF takes the quality as its dithering";
}

TEST_F(BatchProgramTest, FailuresGiveANonZeroExitAfterTheGoodFiles) {
    CopySample("card", folder / "in/a.lvp");
    CScratchFolder::Write(folder / "in/b.lvp", std::string("\x00\x01garbage\xff", 11));
    const CProgramRun run = RunProgram({folder / "in/*.lvp", "-iw", "50", "-ih", "40", "-if", "JPEG"}, folder.Path());
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(Identify(folder / "in/a.jpg", folder.Path()), "JPEG 50x40");
    EXPECT_FALSE(fs::exists(folder / "in/b.jpg"));
    EXPECT_NE(run.output.find("1 failed"), std::string::npos) << run.output;

    // A margin, size or DPI out of range: the file fails, nothing is written, the summary counts it.
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"-imx1", "2147483647"}, {"-iw", "-5"}, {"-id", "2147483647"}}) {
        SCOPED_TRACE(refused[0]);
        std::vector<std::string> args = {folder / "in/a.lvp", "-res", folder / "out/r.png", "-ih", "40"};
        args.insert(args.end(), refused.begin(), refused.end());
        const CProgramRun out = RunProgram(args, folder.Path());
        EXPECT_EQ(out.status, 1);
        EXPECT_NE(out.output.find("out of range"), std::string::npos) << out.output;
        EXPECT_NE(out.output.find("0 image(s) written, 1 failed"), std::string::npos) << out.output;
        EXPECT_FALSE(fs::exists(folder / "out/r.png"));
    }

    // Image mode with a picture that does not exist.
    const CProgramRun missing =
        RunProgram({folder / "in/a.lvp", "-front", folder / "nowhere/*.png"}, folder.Path());
    EXPECT_NE(missing.status, 0);

    // "-b" alone: nothing to do, a usage line and exit status 1.
    const CProgramRun empty = RunProgram({}, folder.Path());
    EXPECT_EQ(empty.status, 1);
}

// The face file of a font with its glyph outlines overwritten: its names and character map are intact,
// so fontconfig lists it and it opens, but no letter can be outlined. "" when the file is not found.
std::string DamagedFontBytes(const std::string& path) {
    std::string font = CScratchFolder::Read(path);
    auto be = [&](size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int k = 0; k < bytes; ++k) v = (v << 8) | static_cast<unsigned char>(font[at + static_cast<size_t>(k)]);
        return v;
    };
    if (font.size() < 12) return std::string();
    const std::uint32_t tables = be(4, 2);
    for (std::uint32_t t = 0; t < tables && 12 + 16 * t + 16 <= font.size(); ++t) {
        const size_t entry = 12 + 16 * t;
        if (font.compare(entry, 4, "glyf") != 0) continue;
        const size_t offset = be(entry + 8, 4), length = be(entry + 12, 4);
        if (offset + length > font.size()) return std::string();
        std::fill(font.begin() + static_cast<std::ptrdiff_t>(offset),
                  font.begin() + static_cast<std::ptrdiff_t>(offset + length), '\xFF');
        return font;
    }
    return std::string();
}

// Without a font that can make the sample's letters (no font at all, or only a damaged one) the file
// fails with a line that names the font it asked for, and no picture is written; with the font intact
// the same run writes its picture.
TEST_F(BatchProgramTest, NoFontForTheLettersFailsTheFileAndNamesTheFont) {
    CopySample("text_shadow_reflection", folder / "in/text.lvp");
    CFontFileMatch match;
    ASSERT_TRUE(FindFontFile("DejaVu Sans", 400, false, match));
    ASSERT_TRUE(match.exactFamily) << "the sample's font, DejaVu Sans, is not installed";
    const std::string damaged = DamagedFontBytes(match.path);
    ASSERT_FALSE(damaged.empty()) << match.path;
    struct Case {
        const char* name;
        std::string fontFile;  // "" for an empty font folder
        bool written;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"damaged", damaged, false},
        {"intact", CScratchFolder::Read(match.path), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = folder / c.name;
        fs::create_directories(root / "fonts");
        if (!c.fontFile.empty()) CScratchFolder::Write(root / "fonts/DejaVuSans.ttf", c.fontFile);
        CScratchFolder::Write(root / "fonts.conf",
                              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                              "  <dir>" + (root / "fonts").string() + "</dir>\n"
                              "  <cachedir>" + (root / "cache").string() + "</cachedir>\n</fontconfig>\n");
        const std::string result = root / "o.png";
        const CProgramRun run =
            RunProgram({folder / "in/text.lvp", "-iw", "80", "-ih", "60", "-res", result}, root.string(),
                       {"FONTCONFIG_FILE=" + (root / "fonts.conf").string()});
        EXPECT_EQ(run.status, c.written ? 0 : 1) << run.output << run.errors;
        EXPECT_EQ(fs::exists(result), c.written);
        EXPECT_EQ(run.output.find(folder / "in/text.lvp" +
                                  ": no font could be made for the letters (font \"DejaVu Sans\"): nothing is "
                                  "written for this file") != std::string::npos,
                  !c.written)
            << run.output;
        EXPECT_NE(run.output.find(c.written ? "1 image(s) written, 0 failed" : "0 image(s) written, 1 failed"),
                  std::string::npos)
            << run.output;
    }
}

// Command lines with a mistake: each ends with its status and says why where a user looks (the log on
// standard output, or standard error before a run starts), and only a correct one writes its picture.
TEST_F(BatchProgramTest, CommandLineMistakesFailWithTheirStatusAndWriteNothing) {
    CopySample("card", folder / "in/card.lvp");
    CopySample("card", folder / "in/-Dash.lvp");
    const std::string out = folder / "out/r.png";
    using Args = std::vector<std::string>;
    const Args b = {"-b"};
    const Args small = {"-iw", "40", "-ih", "30", "-res", out};
    struct Case {
        Args before, args;
        int status;
        std::string line;  // in the log, or (errors) on standard error
        bool errors;
        bool written;
    };
    const Case cases[] = {
        {b, {"card.lvp", "-imagewidht", "400", "-res", out}, 2, "Unknown option -imagewidht", false, false},
        {b, {"--", "-Dash.lvp", "-iw", "40", "-ih", "30", "-res", out}, 0, "Result image: " + out, false, true},
        // Without "--" too: the project stands in no option's place, so its name is taken as typed.
        {b, {"-Dash.lvp", "-iw", "40", "-ih", "30", "-res", out}, 0, "Result image: " + out, false, true},
        {b, {"card.lvp", "-iw", "1e9", "-res", out}, 1, "Refused -imagewidth 1e9: not a whole number", false, false},
        {b, {"card.lvp", "-iw", "abc", "-res", out}, 1, "Refused -imagewidth abc: not a whole number", false, false},
        {b, {"card.lvp", "-ih", "0x10", "-res", out}, 1, "Refused -imageheight 0x10: not a whole number", false, false},
        {b, {"card.lvp", "-iw", "640x", "-res", out}, 1, "Refused -imagewidth 640x: not a whole number", false, false},
        {b, {"card.lvp", "-res", out, "-ih", "30", "-iw"}, 1, "Refused -iw: no value", false, false},
        // An empty argument with more after it no longer ends the options unseen.
        {b, {"card.lvp", "", "-iw", "40", "-ih", "30", "-res", out}, 2, "Unknown option \"\"", false, false},
        {b, {"card.lvp", "-iw", "40", "-ih", "30", "-res", out, "-c", "red"}, 1,
         "Refused -c red: not one of RRGGBB|auto|auto2", false, false},
        {b, {"card.lvp", "-iw", "8000", "-ih", "6000", "-res", out}, 1,
         "Refused -imagewidth 8000: out of range 0 to 4000", false, false},
        {{"--shadowrendertime", "-b"}, {"card.lvp", "-iw", "40", "-ih", "30", "-res", out}, 0,
         "Result image: " + out, false, true},
        {{"--bogus", "-b"}, {"card.lvp", "-iw", "40", "-ih", "30", "-res", out}, 2, "unknown option '--bogus'", true,
         false},
        // No display and no batch: nothing can be opened, and the reason comes before the usage.
        {{}, {"card.lvp"}, 1, "lumivex: No window can be shown here", true, false},
    };
    for (const Case& c : cases) {
        Args line = c.before;
        line.insert(line.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string& a : line) shown += a + " ";
        SCOPED_TRACE(shown);
        fs::remove(out);
        const CProgramRun run = WaitProgram(StartProgram(c.args, folder.Path(), c.before, folder / "in"), folder.Path());
        EXPECT_EQ(run.status, c.status) << run.output << run.errors;
        const std::string& text = c.errors ? run.errors : run.output;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        if (c.errors && c.before.empty()) EXPECT_EQ(text.rfind(c.line, 0), 0u) << text;
        EXPECT_EQ(fs::exists(out), c.written);
        if (c.written) {
            const std::string identified = Identify(out, folder.Path());
            if (!identified.empty()) EXPECT_EQ(identified, "PNG 40x30");
        }
    }
}

// Runs that save their templates into one collection at the same moment lose none of each other's keys.
TEST_F(BatchProgramTest, ConcurrentRunsKeepEveryKeyOfEveryTemplate) {
    constexpr int kRuns = 6;
    auto keysOf = [](const std::string& path, const std::string& suffix) {
        const CIniFile ini(path);
        std::size_t keys = 0;
        for (const auto& [section, values] : ini.GetSections())
            if (section.size() > suffix.size() &&
                section.compare(section.size() - suffix.size(), suffix.size(), suffix) == 0)
                keys += values.size();
        return keys;
    };
    CopySample("card", folder / "in/_9 alone.lvp");
    const CProgramRun alone =
        RunProgram({folder / "in/_9 alone.lvp", "-savetemplates", folder / "alone.ini", "-savetemplatesonly"},
                   folder.Path());
    ASSERT_EQ(alone.status, 0) << alone.output;
    const std::size_t expected = keysOf(folder / "alone.ini", "_9");
    ASSERT_GT(expected, 100u);

    std::vector<pid_t> pids;
    for (int i = 1; i <= kRuns; ++i) {
        const std::string scratch = folder / ("run" + std::to_string(i));
        fs::create_directories(scratch);
        const std::string project = folder / ("in/_" + std::to_string(i) + " card.lvp");
        CopySample("card", project);
        pids.push_back(
            StartProgram({project, "-savetemplates", folder / "shared.ini", "-savetemplatesonly"}, scratch));
    }
    for (int i = 1; i <= kRuns; ++i) {
        const CProgramRun run =
            WaitProgram(pids[static_cast<std::size_t>(i - 1)], folder / ("run" + std::to_string(i)));
        EXPECT_EQ(run.status, 0) << run.output;
    }
    for (int i = 1; i <= kRuns; ++i)
        EXPECT_EQ(keysOf(folder / "shared.ini", "_" + std::to_string(i)), expected) << i;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".shared", 0), std::string::npos) << entry.path();
}

TEST_F(BatchProgramTest, InterruptEndsTheCurrentFileWithoutPartialOutput) {
    constexpr int kProjects = 6;
    for (int i = 1; i <= kProjects; ++i) CopySample("card", folder / ("in/" + std::to_string(i) + ".lvp"));
    const pid_t pid = StartProgram({folder / "in/*.lvp", "-iw", "1600", "-ih", "1200"}, folder.Path());
    ASSERT_GT(pid, 0);
    // Interrupt once the first render has begun (bounded wait).
    for (int i = 0; i < 6000; ++i) {
        if (CScratchFolder::Read(folder / "stdout.txt").find("Rendering custom size image") != std::string::npos) break;
        usleep(10000);
    }
    kill(pid, SIGINT);
    const CProgramRun run = WaitProgram(pid, folder.Path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("Cancelled"), std::string::npos) << run.output;
    int images = 0;
    for (const auto& entry : fs::directory_iterator(folder / "in")) {
        const std::string ext = entry.path().extension().string();
        EXPECT_TRUE(ext == ".lvp" || ext == ".png") << entry.path();  // no temporary file is left
        if (ext == ".png") {
            ++images;
            EXPECT_EQ(Identify(entry.path().string(), folder.Path()), "PNG 1600x1200");  // complete files only
        }
    }
    EXPECT_LT(images, kProjects);
}

// A plain-text project of `count` copies of the text sample's object, side by side.
void WriteTextProject(const std::string& path, int count) {
    const CIniFile sample(std::string(LUMIVEX_SOURCE_DIR) + "/examples/text_shadow_reflection/project.ini", true,
                          true);
    CIniFile project(std::string(), true, true);
    for (const auto& [section, keys] : sample.GetSections())
        for (const auto& [key, value] : keys) project.SetString(section, key, value);
    project.SetInt("Scene", "Count", count);
    for (int i = 1; i < count; ++i)
        for (const char* base : {"Project", "Lumivex", "Transformation"}) {
            const std::string section = std::string(base) + "_" + std::to_string(i + 1);
            for (const auto& [key, value] : sample.GetSections().at(base)) project.SetString(section, key, value);
            if (std::string(base) == "Transformation") {
                project.SetDouble(section, "Position x", (i % 10) * 0.3 - 1.5);
                project.SetDouble(section, "Position y", (i / 10 % 10) * 0.3 - 1.5);
            }
        }
    CScratchFolder::Write(path, project.GetText());
}

// AddressSanitizer reserves terabytes of address space for its shadow memory, so a sanitizer build runs
// the program without an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

// Starts the program like StartProgram, with an address-space limit (see kLimitAddressSpace).
CProgramRun RunProgramLimited(const std::vector<std::string>& args, const std::string& scratch, rlim_t bytes) {
    const pid_t pid = fork();
    if (pid == 0) {
        struct rlimit limit {bytes, bytes};
        if (kLimitAddressSpace) setrlimit(RLIMIT_AS, &limit);
        const pid_t child = StartProgram(args, scratch);
        int status = 0;
        if (child <= 0 || waitpid(child, &status, 0) != child) _exit(125);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return WaitProgram(pid, scratch);
}

// Projects that are no regular files or that are decompression bombs fail at once, with a log line and
// a non-zero exit; a project of many text objects loads within the memory a desktop has.
TEST_F(BatchProgramTest, HostileProjectsFailAtOnceAndManyTextObjectsLoad) {
    ASSERT_EQ(::mkfifo((folder / "in/fifo.lvp").c_str(), 0600), 0);
    {
        // 40 MB of text declared by a zlib entry of a few hundred kilobytes.
        std::string text = "[Scene]\nCount=1\n";
        // Line by line this took a second in a test build; doubling the lines makes the same text.
        std::string lines = "x=1\n";
        const std::size_t wanted = ((std::size_t(40) << 20) - text.size() + 3) / 4 * 4;
        while (lines.size() * 2 <= wanted) lines += lines;
        text += lines;
        text.append(lines, 0, wanted - lines.size());
        CDataArchive archive(folder / "in/bomb.lvp", 1);
        ASSERT_NE(archive.AddEntryFromMemory(text.data(), text.size(), "project.ini", kAddCompress | kAddZlib),
                  nullptr);
    }
    for (const std::string& project : {std::string("/dev/zero"), folder / "in/fifo.lvp", folder / "in/bomb.lvp"}) {
        SCOPED_TRACE(project);
        const CProgramRun run = RunProgramLimited({project, "-iw", "40", "-ih", "30"}, folder.Path(), rlim_t(4) << 30);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("Could not open the project"), std::string::npos) << run.output;
    }

    // 4 GiB: on two cores the rasteriser falls behind the drawing and a render of these 1000 objects
    // peaks near 3 GB of address space (under 1 GB on six).
    WriteTextProject(folder / "in/many.lvp", 1000);
    const CProgramRun many = RunProgramLimited({folder / "in/many.lvp", "-iw", "40", "-ih", "30"}, folder.Path(),
                                               rlim_t(4) << 30);
    EXPECT_EQ(many.status, 0) << many.output;
    EXPECT_EQ(Identify(folder / "in/many.png", folder.Path()), "PNG 40x30");
}

// Under an address-space limit the samples render within 1.5 GB; with too little for the rasteriser the
// program says so and exits non-zero instead of crashing inside it. At 580 MB the renderer starts on one
// to eight cores, and its context either cannot be made or has no room to draw (what the rasteriser and
// the resampling workers take grows with the cores the program may use; from about 620 MB the samples
// fit on one core, and a little above on two).
TEST_F(BatchProgramTest, AnAddressSpaceLimitRendersOrFailsWithAMessage) {
    for (const char* name : kSamples) CopySample(name, folder / ("in/" + std::string(name) + ".lvp"));
    const CProgramRun fits = RunProgramLimited({folder / "in/*.lvp"}, folder.Path(), rlim_t(1536) << 20);
    EXPECT_EQ(fits.status, 0) << fits.output;
    for (const char* name : kSamples)
        EXPECT_EQ(Identify(folder / ("in/" + std::string(name) + ".png"), folder.Path()), "PNG 800x600") << name;
    if (!kLimitAddressSpace) GTEST_SKIP() << "no address-space limit under AddressSanitizer";

    for (const char* name : kSamples) fs::remove(folder / ("in/" + std::string(name) + ".png"));
    const CProgramRun tight = RunProgramLimited({folder / "in/*.lvp"}, folder.Path(), rlim_t(580) << 20);
    EXPECT_EQ(tight.status, 1) << tight.output;
    // A render without room is logged; a context that cannot be made is an error box, which a run
    // without a display writes to standard error.
    EXPECT_TRUE(tight.output.find("Not enough memory to render") != std::string::npos ||
                tight.errors.find("render context not created") != std::string::npos)
        << tight.output << tight.errors;
    for (const char* name : kSamples) EXPECT_FALSE(fs::exists(folder / ("in/" + std::string(name) + ".png"))) << name;
}

// A project whose texture is damaged (a 44-byte PNG declaring a 2 GiB text chunk) fails that file: the
// picture is refused as cut short without the memory it declares, nothing is written for the project,
// the good project beside it is written, and the exit status says so.
TEST_F(BatchProgramTest, AProjectWhoseTextureIsDamagedFailsThatFile) {
    std::string bomb("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90\x77\x53\xde", 33);
    bomb += std::string("\x7f\xff\xff\xfftEXtk\0x", 11);
    ASSERT_EQ(bomb.size(), 44u);
    CScratchFolder::Write(folder / "in/bomb.png", bomb);
    std::string text = CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    const std::string side = "0 image=<TEX_FOLDER>waves.png";
    ASSERT_NE(text.find(side), std::string::npos);
    CScratchFolder::Write(folder / "in/good.lvp", text);
    text.replace(text.find(side), side.size(), "0 image=" + folder / "in/bomb.png");
    CScratchFolder::Write(folder / "in/textured.lvp", text);

    const CProgramRun run =
        RunProgramLimited({folder / "in/*.lvp", "-iw", "40", "-ih", "30"}, folder.Path(), rlim_t(1536) << 20);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(
        run.output.find("Could not load what the project names:\n" + folder / "in/bomb.png" + ": damaged"),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("1 image(s) written, 1 failed"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(folder / "in/textured.png"));
    EXPECT_EQ(Identify(folder / "in/good.png", folder.Path()), "PNG 40x30");
}

// 2000 failing files: every block is printed once, so the output grows with the log, not with its square.
TEST_F(BatchProgramTest, ALongLogIsPrintedOnce) {
    for (int i = 0; i < 600; ++i) CScratchFolder::Write(folder / ("in/broken_" + std::to_string(i) + ".lvp"), "x");
    const CProgramRun run = RunProgram({folder / "in/*.lvp"}, folder.Path());
    EXPECT_EQ(run.status, 1);
    for (int i : {0, 299, 599}) {
        const std::string path = folder / ("in/broken_" + std::to_string(i) + ".lvp") + "\nCould not open";
        const std::size_t first = run.output.find(path);
        ASSERT_NE(first, std::string::npos) << i;
        EXPECT_EQ(run.output.find(path, first + 1), std::string::npos) << i;
    }
    EXPECT_LT(run.output.size(), std::size_t(600) * 400);
}

}  // namespace

// A project whose imported model cannot be loaded fails that file, like a missing side image: a model
// that crashes the importer (a node that instances itself), a missing file, a folder and a FIFO. The log
// names the model and the reason, nothing is written for the project, the projects around it are
// written, the summary counts the failures and the exit status says so. Each project shows one message.
TEST_F(BatchProgramTest, AProjectWhoseModelCannotBeLoadedFailsThatFile) {
    fs::create_directories(folder / "models/folder.dae");
    ASSERT_EQ(::mkfifo((folder / "models/fifo.dae").c_str(), 0600), 0);
    CScratchFolder::Write(
        folder / "models/self.dae",
        "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
        "version=\"1.4.1\">\n<library_visual_scenes><visual_scene id=\"S\"><node id=\"R\">"
        "<instance_node url=\"#R\"/></node></visual_scene></library_visual_scenes>\n"
        "<scene><instance_visual_scene url=\"#S\"/></scene></COLLADA>\n");
    const std::string card =
        CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    const std::string type = "[Project]\nType=8\n";
    ASSERT_NE(card.find(type), std::string::npos);
    const struct {
        const char* project;
        const char* model;
        const char* reason;
    } bad[] = {
        {"b1", "self.dae", "the importer "},
        {"b2", "missing.dae", "the file was not found"},
        {"b3", "folder.dae", "the path is not a regular file"},
        {"b4", "fifo.dae", "the path is not a regular file"},
    };
    CopySample("card", folder / "in/a.lvp");
    CopySample("text_shadow_reflection", folder / "in/z.lvp");
    for (const auto& b : bad) {
        std::string text = card;
        text.replace(
            text.find(type), type.size(),
            "[Project]\nType=10000\nCustom model=" + folder / ("models/" + std::string(b.model)) + "\n");
        CScratchFolder::Write(folder / ("in/" + std::string(b.project) + ".lvp"), text);
    }

    const CProgramRun run = RunProgram({folder / "in/*.lvp", "-iw", "40", "-ih", "30"}, folder.Path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(Identify(folder / "in/a.png", folder.Path()), "PNG 40x30") << run.output;
    EXPECT_EQ(Identify(folder / "in/z.png", folder.Path()), "PNG 40x30") << run.output;
    for (const auto& b : bad) {
        SCOPED_TRACE(b.project);
        EXPECT_FALSE(fs::exists(folder / ("in/" + std::string(b.project) + ".png")));
        EXPECT_NE(run.output.find("Could not load what the project names:\n" +
                                  folder / ("models/" + std::string(b.model)) + ": " + b.reason),
                  std::string::npos)
            << run.output;
    }
    EXPECT_NE(run.output.find("6 file(s), 2 image(s) written, 4 failed"), std::string::npos) << run.output;
    // Each model is named once: in the run's log, with no box of the reader beside it.
    EXPECT_EQ(run.errors.find("Custom model not loaded!"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("could not be loaded"), std::string::npos) << run.errors;
    for (const auto& b : bad) {
        const std::string model = folder / ("models/" + std::string(b.model)) + ": ";
        const std::size_t at = run.output.find(model);
        if (at != std::string::npos) EXPECT_EQ(run.output.find(model, at + 1), std::string::npos) << run.output;
    }
}

// A project the run cannot open, or whose values it cannot use, is named once, in the run's log: the
// reader says nothing on standard error beside it.
TEST_F(BatchProgramTest, WhyAFileFailsIsSaidOnce) {
    const std::string card =
        CScratchFolder::Read(std::string(LUMIVEX_SOURCE_DIR) + "/examples/card/project.ini");
    const struct {
        const char* project;
        const char* from;
        const char* to;
        const char* line;
    } cases[] = {
        {"a", "\nType=8\n", "\nType=999\n", "Could not open the project (code 5)"},
        {"b", "\nCount=1\n", "\nCount=10000\n", "Scene/Count: '10000' is more than the limit of 1000"},
        {"c", "\nJpeg quality=95\n", "\nJpeg quality=500\n", "Image/Jpeg quality: '500' is out of range"},
        {"d", nullptr, nullptr, "Could not open the project (code 2)"},
    };
    for (const auto& c : cases) {
        std::string text = "this is no project";
        if (c.from) {
            text = card;
            ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
            text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        }
        CScratchFolder::Write(folder / ("in/" + std::string(c.project) + ".lvp"), text);
    }
    const CProgramRun run = RunProgram({folder / "in/*.lvp", "-iw", "40", "-ih", "30"}, folder.Path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("4 file(s), 0 image(s) written, 4 failed"), std::string::npos) << run.output;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::size_t at = run.output.find(c.line);
        EXPECT_NE(at, std::string::npos) << run.output;
        if (at != std::string::npos) EXPECT_EQ(run.output.find(c.line, at + 1), std::string::npos) << run.output;
    }
    // Nor in other words: the reader's line of a project it did not open, or its boxes.
    for (const char* said :
         {"was not opened", "cannot be used", "This project file is damaged", "damaged or is not"}) {
        EXPECT_EQ(run.output.find(said), std::string::npos) << said << "\n" << run.output;
        EXPECT_EQ(run.errors.find(said), std::string::npos) << said << "\n" << run.errors;
    }
    for (const auto& c : cases) EXPECT_EQ(run.errors.find(c.line), std::string::npos) << run.errors;
}

// The name a never-saved project goes by never hides a real file of that name: in image mode a
// "newproject.lvp" given without its folder is opened like "./newproject.lvp".
TEST_F(BatchProgramTest, AProjectNamedLikeANewProjectIsOpened) {
    CopySample("card", folder / "newproject.lvp");
    fs::create_directories(folder / "img");
    CDib picture;
    picture.Create(8, 8, true);
    picture.Fill(0xFFFF0000);
    ASSERT_TRUE(picture.SavePng(folder / "img/red.png", 24, 0));
    const CProgramRun run = WaitProgram(StartProgram({"newproject.lvp", "-front", "img/*.png", "-iw", "40",
                                                      "-ih", "30", "-res", "out/{IMAGE_FILE}.png"},
                                                     folder.Path(), {"-b"}, folder.Path()),
                                        folder.Path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(folder / "out/red.png")) << run.output;
}
