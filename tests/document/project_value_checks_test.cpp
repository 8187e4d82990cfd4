// Values of a project text that the reader cannot take as they are: each is named in the load account by
// its section and key, so that the file fails instead of being drawn wrongly; the same keys with values
// the program writes are read without a word.
#include <gtest/gtest.h>

#include <string>

#include "document/project_file_helpers.h"
#include "engine/load_account.h"
#include "engine/object_3d.h"
#include "foundation/ini_file.h"

using namespace project_test;

namespace {

CIniFile Parsed(const std::string& text) {
    CIniFile ini;
    ini.Parse(text.data(), text.size());
    return ini;
}

// Reads `text` (file form, pictures beside it) into a fresh fixture and gives the account's lines.
std::string AccountOf(CProjectFixture& f, const std::string& text) {
    f.Picture("green.png", 0xFF00FF00);
    f.Picture("red.png", 0xFFFF0000);
    CStaticGLView& v = f.View();
    v.SuspendUndo(1, 0);
    CIniFile ini = Parsed(text);
    EXPECT_EQ(v.ReadProject(ini, 1, "", 0, 1, f.folder.Path() + "/"), 0);
    v.SuspendUndo(0, 0);
    std::string lines;
    for (const CLoadFailure& entry : g_LoadAccount.Entries()) lines += LoadFailureLine(entry) + "\n";
    return lines;
}

// A card (sides 0 and 1) with the given image entries.
std::string Card(const std::string& design) {
    return "[Scene]\nVersion=9\n[Project]\nType=7\n[Design]\n" + design;
}

}  // namespace

TEST(ProjectValueChecks, ValuesOutsideWhatTheyMayBeAreNamed) {
    struct CCase {
        std::string text;
        std::string lines;  // the account, one entry a line
    };
    const std::string s = "[Scene]\nVersion=9\n[Project]\nType=0\n";
    const CCase cases[] = {
        // Pictures of a model's sides.
        {Card("Images count=1\n0 id=0\n0 effects=1\n0 crop=20,20,30,30\n0 image=<PRJ_FOLDER>green.png\n"),
         "Design/0 crop: '20,20,30,30' does not lie within the picture\n"},
        {Card("Images count=1\n0 id=0\n0 effects=1\n0 crop=6,6,2,2\n0 image=<PRJ_FOLDER>green.png\n"),
         "Design/0 crop: '6,6,2,2' is out of range\n"},
        {Card("Images count=1\n0 id=0\n0 effects=-1\n0 image=<PRJ_FOLDER>green.png\n"),
         "Design/0 effects: '-1' is out of range\n"},
        {Card("Images count=1\n0 id=0\n0 effects=65536\n0 image=<PRJ_FOLDER>green.png\n"),
         "Design/0 effects: '65536' is out of range\n"},
        {Card(
             "Images count=2\n0 id=0\n0 image=<PRJ_FOLDER>green.png\n1 id=99\n1 image=<PRJ_FOLDER>red.png\n"),
         "Design/1 id: '99' names no side of the model\n"},
        {Card("Images count=2\n0 id=0\n0 image=<PRJ_FOLDER>green.png\n1 id=0\n1 image=<PRJ_FOLDER>red.png\n"),
         "Design/1 id: '0' names the side of an earlier entry\n"},
        {"[Scene]\nVersion=9\n[Project]\nType=9999\n[Lumivex]\nTexture count=1\nTexture 0 id=1\n"
         "Texture 0 effects=64\nTexture 0 file=<PRJ_FOLDER>green.png\n",
         "Lumivex/Texture 0 effects: '64' is out of range\n"},
        // Entries the count names, without the key that makes them show.
        {Card("Images count=2\n0 image=<PRJ_FOLDER>green.png\n1 id=1\n1 image=<PRJ_FOLDER>red.png\n"),
         "Design/Images count: '2' names 0 id, which is missing\n"},
        {Card("Images count=2\n7 id=0\n7 image=<PRJ_FOLDER>green.png\n1 id=1\n1 image=<PRJ_FOLDER>red.png\n"),
         "Design/Images count: '2' names 0 id, which is missing\n"},
        {"[Scene]\nVersion=9\n[Project]\nType=9999\n[Lumivex]\nTexture count=1\nTexture 0 id=2\n",
         "Lumivex/Texture count: '1' names Texture 0 file, which is missing\n"},
        {"[Scene]\nVersion=9\n[Project]\nType=9999\n[Lumivex]\nTexture count=2\nTexture 0 file=<PRJ_FOLDER>green.png\n"
         "Texture 1 file=<PRJ_FOLDER>red.png\n",
         "Lumivex/Texture count: '2' names Texture 0 id, which is missing\n"},
        // Inline textures: a second one of the same id would never be shown, an empty one draws white.
        {"[Scene]\nVersion=9\n[Project]\nType=9999\n[Lumivex]\nTexture count=2\nTexture 0 id=2\n"
         "Texture 0 file=<PRJ_FOLDER>green.png\nTexture 1 id=2\nTexture 1 file=<PRJ_FOLDER>red.png\n",
         "Lumivex/Texture 1 id: '2' names the texture of an earlier entry\n"},
        {"[Scene]\nVersion=9\n[Project]\nType=9999\n[Lumivex]\nTexture count=1\nTexture 0 id=2\nTexture 0 file=\n",
         "Lumivex/Texture 0 file: '' names no picture\n"},
        // The object and its own size.
        {"[Scene]\nVersion=9\n[Project]\nType=7\nCurrent size=-1\nCustom size unit=99\n",
         "Project/Custom size unit: '99' is out of range\n"},
        {"[Scene]\nVersion=9\n[Project]\nType=7\nCurrent size=-1\nCustom size unit=-1\n",
         "Project/Custom size unit: '-1' is out of range\n"},
        {"[Scene]\nVersion=9\n[Project]\nType=7\nCurrent size=-1\nCustom size realmm=0\n",
         "Project/Custom size realmm: '0' is out of range\n"},
        {"[Scene]\nVersion=9\n[Project]\nType=7\nCurrent size=-1\nCustom size realmm=-85\n",
         "Project/Custom size realmm: '-85' is out of range\n"},
        {"[Scene]\nVersion=9\n[Project]\nType=10000\n",
         "Project/Custom model: an imported model needs its model file\n"},
        {(s + "[Transformation]\nScale x=0\n"), "Transformation/Scale x: '0' is out of range\n"},
        {(s + "[Transformation]\nScale y=0\n"), "Transformation/Scale y: '0' is out of range\n"},
        {(s + "[Transformation]\nScale z=-2\n"), "Transformation/Scale z: '-2' is out of range\n"},
        // The scene.
        {"[Scene]\nVersion=0\n[Project]\nType=0\n", "Scene/Version: '0' is out of range\n"},
        {"[Scene]\nVersion=-4\n[Project]\nType=0\n", "Scene/Version: '-4' is out of range\n"},
        {"[Scene]\nVersion=9\nCount=3\n[Project]\nType=0\n",
         "Scene/Count: '3' names Project_2, which is missing\n"},
        {(s + "[Camera]\nScale x=-1\nScale y=1\nScale z=1\n"), "Camera/Scale x: '-1' is out of range\n"},
        {(s + "[Light]\nLight 1 distance=-3\n"), "Light/Light 1 distance: '-3' is out of range\n"},
        // Output and batch settings.
        {(s + "[Image]\nKeep proportion=1\nKeep proportion size=9\n"),
         "Image/Keep proportion size: '9' is out of range\n"},
        {(s + "[Image]\nsact=5\nCustom size scale=-7\n"),
         "Image/sact: '5' is out of range\nImage/Custom size scale: '-7' is out of range\n"},
        {(s + "[Image]\nCustom size rect=1,2,3\n"), "Image/Custom size rect: '1,2,3' is out of range\n"},
        {(s + "[Video]\nFrames=-5\nFrame rate=-25\n"),
         "Video/Frames: '-5' is out of range\nVideo/Frame rate: '-25' is out of range\n"},
        {(s + "[Batch]\nParams.Count=5\n"), "Batch/Params.Count: '5' names Params.0, which is missing\n"},
        {(s + "[Batch]\nTextures.Counts=-3\n"), "Batch/Textures.Counts: '-3' is out of range\n"},
        {(s + "[Batch]\nTextures.Counts=2\nTextures.0.Count=1\nTextures.0.0=a.png\n"),
         "Batch/Textures.Counts: '2' names Textures.1.Count, which is missing\n"},
        // What the program writes.
        {Card("Images count=2\n0 id=-1\n0 image=\n1 id=1\n1 image=<PRJ_FOLDER>red.png\n"), ""},
        {"[Scene]\nVersion=9\n[Project]\nType=9999\n[Lumivex]\nTexture count=2\nTexture 0 id=1\n"
         "Texture 0 file=<PRJ_FOLDER>green.png\nTexture 1 id=2\nTexture 1 file=<COLOR_336699>\n",
         ""},
        {Card("Images count=2\n0 id=0\n0 effects=33\n0 crop=0,2,8,8\n0 image=<PRJ_FOLDER>green.png\n"
              "1 id=1\n1 effects=0\n1 crop=0,0,0,0\n1 image=<PRJ_FOLDER>red.png\n"),
         ""},
        {"[Scene]\nVersion=9\nCount=2\n[Project]\nType=7\nCurrent size=-1\nCustom size unit=2\n"
         "Custom size realmm=25.4\n[Transformation]\nScale x=0.5\n[Project_2]\nType=0\n[Camera]\nScale x=1\n"
         "[Video]\nCustom size=3\nFrames=0\nFrame rate=0\nRotate direction=1\n[Image]\nKeep proportion "
         "size=1\n"
         "sact=1\nCustom size scale=-1\nCustom size rect=1,2,3,4,5,6,7,8\n"
         "[Batch]\nParams.Count=1\nParams.0=a\nTextures.Counts=1\nTextures.0.Count=0\n",
         ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        CProjectFixture f;
        EXPECT_EQ(AccountOf(f, c.text), c.lines);
    }
}

// Lines of the project text that its reading cannot use are named by their number, so that the file
// fails instead of being drawn from what is left; a text the writer produces, with blank lines,
// comments and CR LF line ends, reads without a word.
TEST(ProjectValueChecks, LinesTheTextCannotUseAreNamed) {
    const std::string s = "[Scene]\nVersion=9\n[Project]\nType=0\n";
    const struct {
        std::string text;
        std::string lines;
    } cases[] = {
        {s + "[Reflection\nEnabled=0\n", "Line 5: '[Reflection' has no closing ']'\n"},
        {s + "[Transformation]\nRotation y: 20\n", "Line 6: 'Rotation y: 20' is no key=value line\n"},
        {s + "[]\n", "Line 5: '[]' names no section\n"},
        {"Version=9\n" + s, "Line 1: 'Version=9' stands before the first section\n"},
        {s + "[Batch]\nProject=>>>endline\nx\n[Transformation]\nRotation y=20\n",
         "Line 6: 'Project=>>>endline' opens a block that is never closed\n"},
        {s + "[Transformation]\nRotation y=20\nRotation y=80\n", "Line 7: 'Rotation y=80' is given twice\n"},
        {s + "[Transformation]\nRotation y=20\n[Transformation]\nRotation x=5\n",
         "Line 7: '[Transformation]' is given twice\n"},
        {s + "[Transformation]\nRotation y=2" + std::string(1, '\0') + "0\n",
         "Line 6: 'Rotation y=2 0' holds a NUL byte\nTransformation/Rotation y: '2 0' is not a number\n"},
        {"; a project\r\n[Scene]\r\n\r\nVersion=9\r\n# the object\r\n[Project]\r\nType=9999\r\n[Lumivex]\r\n"
         "Text version=3\r\nText3=>>>endline\r\n{\\rtf1 a\\par\r\n}\r\n<<<endline\r\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CProjectFixture f;
        EXPECT_EQ(AccountOf(f, c.text), c.lines);
    }
}

// The stored preview area frames a batch picture: only none, or an area the writer gives (at most the
// render buffer, centred in it), is taken; any other is named and none is taken in its place.
TEST(ProjectValueChecks, APreviewAreaIsOneTheWriterGives) {
    CProjectFixture probe;
    const int frame = probe.View().GetBufferSize();
    // An odd width leaves an odd margin, whose half the writer rounds up.
    const int width = frame / 2 + 1, height = frame / 4;
    const int left = (frame - width + 1) / 2, top = (frame - height + 1) / 2;
    const std::string centred = std::to_string(left) + "," + std::to_string(top) + "," +
                                std::to_string(left + width) + "," + std::to_string(top + height);
    const std::string whole = "0,0," + std::to_string(frame) + "," + std::to_string(frame);
    const struct {
        std::string area;
        bool taken;
    } cases[] = {
        {"0,0,0,0", true},      {centred, true},     {whole, true},
        {"0,0,2,2", false},     {"-500,-500,-100,-100", false},
        {"-2000000000,-2000000000,2000000000,2000000000", false},
        {"0,0," + std::to_string(frame + 2) + "," + std::to_string(frame + 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        CProjectFixture f;
        const std::string lines =
            AccountOf(f, "[Scene]\nVersion=9\nPreview area=" + c.area + "\n[Project]\nType=0\n");
        EXPECT_EQ(lines, c.taken ? "" : "Scene/Preview area: '" + c.area.substr(0, 40) +
                                            (c.area.size() > 40 ? "..." : "") + "' is out of range\n");
        const RECT stored = f.View().GetProjectPreviewArea();
        if (!c.taken) EXPECT_EQ(stored, (RECT{0, 0, 0, 0}));
    }
    // What the writer gives reads back without a word.
    CProjectFixture f;
    CStaticGLView& v = f.View();
    v.SetClientRect(RECT{0, 0, 333, 222});
    CIniFile written;
    v.WriteProject(written, 1, "", "");
    g_LoadAccount.Clear();
    v.SuspendUndo(1, 0);
    EXPECT_EQ(v.ReadProject(written, 1, "", 0, 1, ""), 0);
    v.SuspendUndo(0, 0);
    EXPECT_TRUE(g_LoadAccount.Empty()) << LoadFailureLine(g_LoadAccount.Entries().front());
}

// What stands in for a value that is named: the earlier side's picture, no crop, an object that draws.
TEST(ProjectValueChecks, NamedValuesLeaveASoundScene) {
    {
        CProjectFixture f;
        AccountOf(f, Card("Images count=2\n0 id=0\n0 image=<PRJ_FOLDER>green.png\n1 id=0\n1 "
                          "image=<PRJ_FOLDER>red.png\n"));
        EXPECT_TRUE(f.View().GetSideImagePath(0, 0).ends_with("green.png"))
            << f.View().GetSideImagePath(0, 0);
    }
    {
        CProjectFixture f;
        AccountOf(f, "[Scene]\nVersion=9\n[Project]\nType=10000\n");
        EXPECT_EQ(f.View().GetScene().GetObjectType(0), 0) << "stands in as catalogue type 0";
        EXPECT_EQ(f.TakeBoxes().find("Internal"), std::string::npos);
    }
    {
        CProjectFixture f;
        AccountOf(f, "[Scene]\nVersion=9\n[Project]\nType=0\n[Transformation]\nScale x=-2\n");
        EXPECT_FLOAT_EQ(f.View().GetObjectScaleX(0), 1.0f);
    }
}

// A colour stored as a decimal number without its alpha byte is the colour its token names.
TEST(ProjectValueChecks, ADecimalColourIsOpaque) {
    for (const char* value : {"16777215", "<COLOR_FFFFFF>", "-1"}) {
        SCOPED_TRACE(value);
        CProjectFixture f;
        EXPECT_EQ(AccountOf(f, std::string("[Scene]\nVersion=9\nBackground color=") + value +
                                   "\n[Project]\nType=7\n[Design]\nObject color=32768\n"),
                  "");
        EXPECT_EQ(f.View().GetScene().GetBackgroundColor(), 0xFFFFFFFFu);
        EXPECT_EQ(f.View().GetObject(0)->m_color, 0xFF008000u);
    }
}
