// What a project save starts from: the text the document was read from (or last saved as), never the
// file at the target path; each object keeps its own unwritten keys wherever it moves, and no key of a
// state an object no longer has is written. The reader takes a model file for imported models only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/project_file_helpers.h"
#include "engine/object_3d.h"
#include "foundation/data_archive.h"
#include "foundation/ini_file.h"
#include "foundation/string_conversions.h"

using namespace project_test;

namespace {

constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A project file as the program writes it: an archive holding "project.ini".
void WriteProjectFile(const std::string& path, const std::string& text) {
    std::remove(path.c_str());
    CDataArchive archive(path, 1);
    archive.AddEntryFromMemory(text.data(), text.size(), "project.ini");
}

CIniFile Saved(const std::string& path) {
    const std::string text = CProjectFixture::ProjectText(path);
    CIniFile ini;
    ini.Parse(text.data(), text.size());
    return ini;
}

bool HasSection(const CIniFile& ini, const std::string& folded) { return ini.GetSections().count(folded) != 0; }

// Another user's project: an imported model as its only object, keys of a newer version, and sections
// of objects beyond its count.
const char* const kOtherProject =
    "[Scene]\nVersion=9\nCount=1\nNewer scene key=1\n"
    "[Project]\nType=10000\nSubtype=0\nCustom model=<PRJ_FOLDER>cube.obj\nNewer object key=other\n"
    "[Design]\nImages count=3\n0 id=0\n1 id=1\n2 id=2\n2 image=<PRJ_FOLDER>other.png\n"
    "[Project_2]\nType=10000\nCustom model=<PRJ_FOLDER>cube.obj\n"
    "[Lumivex_2]\nText3=other text\n"
    "[Camera_Old]\nZoom=3\n";

// A card project of the user's own, saved by the program.
std::string SaveCardProject(CProjectFixture& f, const std::string& name) {
    CStaticGLView& v = f.View();
    v.SuspendUndo(1, 0);
    v.SetObjectModel(CProjectFixture::kCardType, 0, 0, 0);
    v.SuspendUndo(0, 0);
    const std::string path = f.folder / name;
    EXPECT_EQ(v.SaveProject(path, ""), 1);
    return path;
}

}  // namespace

// Save As over another project writes this project's keys alone, whether the document came from a
// file or from a template, and so does a save over a file another program changed meanwhile.
TEST(ProjectSaveSource, ASaveOverAnotherFileCarriesNoneOfItsKeys) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    WriteFile(f.folder / "cube.obj", kTriangle);
    const std::string card = SaveCardProject(f, "card.lvp");
    // A new project of two objects from a template collection that has keys the program does not know.
    const std::string templates = f.folder / "templates.ini";
    WriteFile(templates,
              "[Scene_9999_1]\nVersion=9\nCount=2\nTemplate key=1\n"
              "[Project_9999_1]\nType=7\nTemplate object key=1\n[Project_2_9999_1]\nType=9999\n");

    const std::string other = f.folder / "other.lvp";
    struct CCase {
        const char* name;
        std::function<void()> open;
        std::string target;
        int objects;
    };
    const CCase cases[] = {
        {"opened project", [&] { ASSERT_EQ(v.LoadProject(card, "", 0, 0, 1), 0); }, other, 1},
        {"template", [&] { ASSERT_EQ(v.LoadProject(templates, "_9999_1", 8, 0, 0), 0); }, other, 2},
        // The file the document came from, which another program made another project meanwhile.
        {"changed on disk", [&] { ASSERT_EQ(v.LoadProject(card, "", 0, 0, 1), 0); }, card, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        const std::string& target = c.target;
        WriteProjectFile(target, kOtherProject);
        ASSERT_EQ(v.SaveProject(target, ""), 1);
        const CIniFile saved = Saved(target);
        const std::string text = CProjectFixture::ProjectText(target);
        EXPECT_EQ(saved.GetInt("Project", "Type"), CProjectFixture::kCardType);
        for (const char* part : {"cube.obj", "other.png", "newer", "other text", "camera_old"})
            EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
        EXPECT_EQ(saved.GetString("Design", "2 id", "<none>"), "<none>");
        EXPECT_EQ(HasSection(saved, "project_2"), c.objects == 2);
        EXPECT_EQ(text.find("emplate"), std::string::npos) << "a template's own keys are no project's";

        // Read back, it is the card it was saved as.
        ASSERT_EQ(v.LoadProject(target, "", 0, 0, 1), 0);
        EXPECT_EQ(v.GetObject(0)->m_type, CProjectFixture::kCardType);
        EXPECT_TRUE(v.GetObject(0)->m_customModelPath.empty());
        EXPECT_EQ(v.GetScene().GetObjectCount(), c.objects);
    }
}

// An object saved as something else than it was read as drops the keys of what it was: the model file
// of a model now a catalogue shape, the design of a model now a text, the text of a text now a model,
// side entries and inline textures beyond their counts, batch list items beyond their lengths.
TEST(ProjectSaveSource, KeysOfAStateAnObjectNoLongerHasAreNotWritten) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    WriteFile(f.folder / "cube.obj", kTriangle);
    const std::string path = f.folder / "changes.lvp";
    WriteProjectFile(path,
                     "[Scene]\nVersion=9\nCount=3\n"
                     "[Project]\nType=10000\nCustom model=<PRJ_FOLDER>cube.obj\n"
                     "[Design]\nImages count=0\n"
                     "[Project_2]\nType=7\nSubtype=0\n"
                     "[Design_2]\nImages count=2\n0 id=0\n0 image=\n1 id=1\n1 image=\n"
                     "[Project_3]\nType=9999\n"
                     "[Lumivex_3]\nText version=3\nText3=\nTexture count=2\nTexture 0 id=1\nTexture 1 id=2\n"
                     "Texture 1 file=<COLOR_FF0000>\n"
                     "[Batch]\nParams.Count=3\nParams.0=a\nParams.1=b\nParams.2=c\n"
                     "Textures.Counts=2\nTextures.0.Count=2\nTextures.0.0=x\nTextures.0.1=y\n"
                     "Textures.1.Count=1\nTextures.1.0=z\n");
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    ASSERT_EQ(v.GetObject(0)->m_type, CPellanorView::kImportedModelType) << f.TakeBoxes();

    v.SetObjectModel(preview_test::CPreviewFixture::kBoxType, 0, 0, 0);
    v.SetObjectModel(CPellanorView::kTextType, 0, 1, 0);
    v.SetObjectModel(CProjectFixture::kCardType, 0, 2, 0);
    v.m_batchParams = {"a"};
    v.m_batchTextures = {{"x"}};
    ASSERT_EQ(v.SaveProject(path, ""), 1);

    const CIniFile saved = Saved(path);
    const std::string text = CProjectFixture::ProjectText(path);
    EXPECT_EQ(saved.GetInt("Project", "Type", -1), preview_test::CPreviewFixture::kBoxType);
    EXPECT_EQ(saved.GetString("Project", "Custom model", "<none>"), "<none>") << text;
    EXPECT_FALSE(HasSection(saved, "design_2")) << "a text has no design";
    EXPECT_FALSE(HasSection(saved, "lumivex_3")) << "a model has no text";
    EXPECT_TRUE(HasSection(saved, "lumivex_2"));
    const int images = saved.GetInt("Design", "Images count", -1);
    EXPECT_EQ(saved.GetString("Design", std::to_string(images) + " id", "<none>"), "<none>");
    EXPECT_EQ(saved.GetInt("Batch", "Params.Count"), 1);
    for (const char* key : {"Params.1", "Params.2", "Textures.1.Count", "Textures.1.0", "Textures.0.1"})
        EXPECT_EQ(saved.GetString("Batch", key, "<none>"), "<none>") << key;
    EXPECT_EQ(saved.GetString("Batch", "Textures.0.0"), "x");

    // A text block whose inline textures went from two to one.
    WriteProjectFile(path,
                     "[Scene]\nVersion=9\nCount=1\n[Project]\nType=9999\n"
                     "[Lumivex]\nText version=3\nText3=\nTexture count=2\nTexture 0 id=1\nTexture 1 id=2\n"
                     "Texture 1 file=<COLOR_FF0000>\n");
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    C3DObject* block = v.GetObject(0);
    ASSERT_EQ(block->m_inlineTextures.size(), 2u);
    block->m_inlineTextures.pop_back();
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    const CIniFile shorter = Saved(path);
    EXPECT_EQ(shorter.GetInt("Lumivex", "Texture count"), 1);
    EXPECT_EQ(shorter.GetString("Lumivex", "Texture 1 id", "<none>"), "<none>");
    EXPECT_EQ(shorter.GetString("Lumivex", "Texture 1 file", "<none>"), "<none>");
}

// A model file beside a catalogue type is not the object's: the card stays a card, imports nothing and
// does not become a stand-in once the file is gone, and a save writes it as the card it is.
TEST(ProjectSaveSource, TheReaderTakesAModelFileForImportedModelsOnly) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const std::string path = f.folder / "card.lvp";
    WriteProjectFile(path,
                     "[Scene]\nVersion=9\nCount=1\n"
                     "[Project]\nType=7\nSubtype=0\nCustom model=<PRJ_FOLDER>cube.obj\n");
    for (const bool modelThere : {true, false}) {
        SCOPED_TRACE(modelThere ? "model file there" : "model file gone");
        if (modelThere)
            WriteFile(f.folder / "cube.obj", kTriangle);
        else
            std::remove((f.folder / "cube.obj").c_str());
        ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
        const C3DObject* o = v.GetObject(0);
        EXPECT_EQ(o->m_type, CProjectFixture::kCardType);
        EXPECT_EQ(o->m_variation, 0);
        EXPECT_TRUE(o->m_customModelPath.empty());
        EXPECT_TRUE(o->m_unloadedModelPath.empty());
        EXPECT_EQ(f.TakeBoxes(), "");
        const std::string copy = f.folder / "copy.lvp";
        ASSERT_EQ(v.SaveProject(copy, ""), 1);
        EXPECT_EQ(Saved(copy).GetInt("Project", "Type"), CProjectFixture::kCardType);
        EXPECT_EQ(Saved(copy).GetString("Project", "Custom model", "<none>"), "<none>");
    }
}

// A save back to the file the project came from keeps what the program does not write: unchanged, the
// text comes back byte for byte; the keys of an object follow it when an object before it is deleted,
// and come back with it on undo.
TEST(ProjectSaveSource, UnwrittenKeysStayWithTheirObjects) {
    CProjectFixture f;
    f.BuildRichScene();
    CStaticGLView& v = f.View();
    const std::string path = f.folder / "rich.lvp";
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    ASSERT_EQ(v.SaveProject(path, ""), 1);

    CIniFile edited = Saved(path);
    edited.SetString("Scene", "Newer scene key", "s");
    edited.SetString("Project", "Newer object key", "first");
    edited.SetString("Project_2", "Newer object key", "second");
    edited.SetString("Design_2", "Newer design key", "second");
    edited.SetString("Project_3", "Newer object key", "third");
    edited.SetString("Transformation_3", "Newer placement", "third");
    edited.SetString("Newer section", "Key", "1");
    edited.SetString("Project_7", "Type", "9999");
    edited.SetString("Project_7", "Newer object key", "beyond the count");
    const std::string text = edited.GetText();
    WriteProjectFile(path, text);

    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    EXPECT_EQ(CProjectFixture::ProjectText(path), text) << "nothing changed, nothing differs";

    // A project that fails to open half-way leaves the document with its own keys, not the other's.
    const std::string newer = f.folder / "newer.lvp";
    WriteProjectFile(newer, "[Scene]\nVersion=7\nCount=2\n[Project]\nType=9999\nNewer object key=failed\n"
                            "[Project_2]\nType=45\n");
    ASSERT_EQ(v.LoadProject(newer, "", 0, 0, 1), 3);
    f.TakeBoxes();
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    EXPECT_EQ(CProjectFixture::ProjectText(path), text) << "after a failed open";

    // The mode of the custom-size scale switched off is not switched on again by the next open.
    CIniFile withMode = Saved(path);
    withMode.SetString("Image", "sact", "1");
    const std::string modeText = withMode.GetText();
    WriteProjectFile(path, modeText);
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    ASSERT_EQ(v.m_customScaleMode, 1);
    v.m_customScaleMode = 0;
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    EXPECT_EQ(Saved(path).GetString("Image", "sact", "<none>"), "<none>");
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    EXPECT_EQ(v.m_customScaleMode, 0);

    // The second object deleted: the third's keys move with it, the second's go.
    v.ResetUndoHistory();
    ASSERT_EQ(v.DeleteObject(1, 0), 1);
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    CIniFile saved = Saved(path);
    EXPECT_EQ(saved.GetInt("Scene", "Count"), 2);
    EXPECT_EQ(saved.GetString("Project", "Newer object key"), "first");
    EXPECT_EQ(saved.GetString("Project_2", "Newer object key"), "third");
    EXPECT_EQ(saved.GetString("Transformation_2", "Newer placement"), "third");
    EXPECT_EQ(saved.GetString("Design_2", "Newer design key", "<none>"), "<none>");
    EXPECT_EQ(saved.GetString("Newer section", "Key"), "1");
    EXPECT_EQ(saved.GetString("Scene", "Newer scene key"), "s");

    // Undone, each object has its own keys again, also across the save in between.
    ASSERT_EQ(v.CanStepUndo(1), 1);
    v.StepUndo(1);
    ASSERT_EQ(v.GetScene().GetObjectCount(), 3);
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    saved = Saved(path);
    EXPECT_EQ(saved.GetString("Project_2", "Newer object key"), "second");
    EXPECT_EQ(saved.GetString("Design_2", "Newer design key"), "second");
    EXPECT_EQ(saved.GetString("Project_3", "Newer object key"), "third");
    EXPECT_EQ(saved.GetString("Transformation_3", "Newer placement"), "third");

    // A new object where the file holds sections beyond the count starts from nothing.
    v.AddObject(CProjectFixture::kCardType, 1, 0);
    v.AddObject(CProjectFixture::kCardType, 1, 0);
    v.AddObject(CProjectFixture::kCardType, 1, 0);
    v.AddObject(CProjectFixture::kCardType, 1, 0);
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    saved = Saved(path);
    EXPECT_EQ(saved.GetInt("Project_7", "Type"), CProjectFixture::kCardType);
    EXPECT_EQ(saved.GetString("Project_7", "Newer object key", "<none>"), "<none>");
    EXPECT_EQ(saved.GetString("Project_4", "Newer object key", "<none>"), "<none>");
}

namespace {

// The sections of text block `index`, with a key the program does not write in each of them; the
// marker names the object in its text, its name and those keys.
std::string MarkedObject(int index, const std::string& marker) {
    const std::string n = index == 0 ? "" : "_" + std::to_string(index + 1);
    return "[Project" + n + "]\nType=9999\nName=" + marker + "-NAME\nNewer key=" + marker + "\n" +
           "[Lumivex" + n + "]\nText version=3\nText3={\\rtf1 " + marker + "-TEXT}\nTexture count=0\nNewer key=" +
           marker + "\n" + "[Transformation" + n + "]\nPosition x=" + std::to_string(index) +
           "\nNewer key=" + marker + "\n";
}

// The sections an object has in the texts below (a card has [Design] in place of [Lumivex]).
const char* const kMarkedBases[] = {"Project", "Lumivex", "Transformation"};

std::string SectionName(const char* base, int index) {
    return index == 0 ? base : std::string(base) + "_" + std::to_string(index + 1);
}

}  // namespace

// Only the objects the document holds are in its save: an object deleted since the text was read leaves
// none of its keys, wherever it stood, whatever happened after (undo, Save As, another save, a new object,
// another project opened). Sections that stood beyond the count when the text was read are no object's:
// they stay, and an object added where one stands takes none of its keys; the stray moves beyond the
// count whole.
TEST(ProjectSaveSource, ASaveHoldsTheObjectsItHasAndOnlyThem) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const std::string three = f.folder / "three.lvp";
    const std::string threeText = "[Scene]\nVersion=9\nCount=3\nNewer scene key=THREE-SCENE\n" +
                                  MarkedObject(0, "FIRST") + MarkedObject(1, "SECOND") + MarkedObject(2, "THIRD");
    // Two objects and the sections of a third beyond the count, with a design as a card would have.
    const std::string stray = f.folder / "stray.lvp";
    const std::string strayText = "[Scene]\nVersion=9\nCount=2\n" + MarkedObject(0, "ONE") + MarkedObject(1, "TWO") +
                                  MarkedObject(2, "STRAY") + "[Design_3]\nImages count=0\nNewer key=STRAY\n";
    const std::string copy = f.folder / "copy.lvp";
    const auto add = [&] { v.AddObject(CProjectFixture::kCardType, 1, 0); };
    const auto undo = [&] { ASSERT_TRUE(v.CanStepUndo(1)); v.StepUndo(1); };
    const auto save = [&](const std::string& path) { ASSERT_EQ(v.SaveProject(path, ""), 1); };

    struct CCase {
        const char* what;
        std::string opened;
        std::function<void()> steps;
        std::string target;
        // The marker of each object of the save, in order ("" for a new object).
        std::vector<std::string> objects;
        // Where the stray sections stand in the save, or -1.
        int strayAt;
    };
    const CCase cases[] = {
        {"the last deleted", three, [&] { v.DeleteObject(2, 0); }, three, {"FIRST", "SECOND"}, -1},
        {"the second deleted", three, [&] { v.DeleteObject(1, 0); }, three, {"FIRST", "THIRD"}, -1},
        {"the first deleted", three, [&] { v.DeleteObject(0, 0); }, three, {"SECOND", "THIRD"}, -1},
        {"deleted, undone", three, [&] { v.DeleteObject(1, 0); undo(); }, three, {"FIRST", "SECOND", "THIRD"}, -1},
        {"deleted, saved, undone", three, [&] { v.DeleteObject(2, 0); save(three); undo(); }, three,
         {"FIRST", "SECOND", "THIRD"}, -1},
        {"deleted, saved as another, saved again", three, [&] { v.DeleteObject(1, 0); save(copy); }, copy,
         {"FIRST", "THIRD"}, -1},
        {"deleted, then one added", three, [&] { v.DeleteObject(2, 0); add(); }, three, {"FIRST", "SECOND", ""},
         -1},
        {"another project opened", three, [&] { ASSERT_EQ(v.LoadProject(stray, "", 0, 0, 1), 0); }, copy,
         {"ONE", "TWO"}, 2},
        {"beyond the count, unchanged", stray, [] {}, stray, {"ONE", "TWO"}, 2},
        {"beyond the count, one added", stray, add, stray, {"ONE", "TWO", ""}, 3},
        {"beyond the count, two added", stray, [&] { add(); add(); }, stray, {"ONE", "TWO", "", ""}, 4},
        {"beyond the count, one deleted", stray, [&] { v.DeleteObject(1, 0); }, stray, {"ONE"}, 2},
        {"beyond the count, added, saved, undone", stray, [&] { add(); save(stray); undo(); }, stray,
         {"ONE", "TWO"}, 3},
    };
    const char* const markers[] = {"FIRST", "SECOND", "THIRD", "ONE", "TWO", "STRAY", "THREE-SCENE"};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProjectFile(three, threeText);
        WriteProjectFile(stray, strayText);
        std::remove(copy.c_str());
        ASSERT_EQ(v.LoadProject(c.opened, "", 0, 0, 1), 0) << f.TakeBoxes();
        v.ResetUndoHistory();
        c.steps();
        save(c.target);

        const std::string text = CProjectFixture::ProjectText(c.target);
        const CIniFile saved = Saved(c.target);
        const int count = static_cast<int>(c.objects.size());
        EXPECT_EQ(saved.GetInt("Scene", "Count"), count) << text;
        const bool fromThree = c.objects[0] == "FIRST" || c.objects[0] == "SECOND";
        if (fromThree) EXPECT_EQ(saved.GetString("Scene", "Newer scene key"), "THREE-SCENE");
        for (int i = 0; i < count; ++i)
            for (const char* base : kMarkedBases)
                EXPECT_EQ(saved.GetString(SectionName(base, i), "Newer key", "<none>"),
                          c.objects[i].empty() ? "<none>" : c.objects[i])
                    << SectionName(base, i) << "\n" << text;
        for (const char* marker : markers) {
            const bool held = std::find(c.objects.begin(), c.objects.end(), marker) != c.objects.end() ||
                              (c.strayAt >= 0 && std::string(marker) == "STRAY") ||
                              (fromThree && std::string(marker) == "THREE-SCENE");
            if (!held) EXPECT_EQ(text.find(marker), std::string::npos) << marker << "\n" << text;
        }
        for (int i = count; i < count + 4; ++i)
            for (const char* base : {"Project", "Lumivex", "Design", "Transformation"}) {
                const std::string section = SectionName(base, i);
                EXPECT_EQ(HasSection(saved, LowerAscii(section)), i == c.strayAt) << section << "\n" << text;
                if (i == c.strayAt) EXPECT_EQ(saved.GetString(section, "Newer key"), "STRAY") << section;
            }
        if (c.strayAt >= 0) EXPECT_EQ(saved.GetString(SectionName("Lumivex", c.strayAt), "Text3"),
                                      "{\\rtf1 STRAY-TEXT}");

        // Read back, it is the project that was saved.
        ASSERT_EQ(v.LoadProject(c.target, "", 0, 0, 1), 0) << f.TakeBoxes();
        EXPECT_EQ(v.GetScene().GetObjectCount(), count);
    }
}

// A template written again into a collection replaces its sections, also those of objects beyond the
// count it had before.
TEST(ProjectSaveSource, ATemplateWrittenAgainKeepsNoneOfItsOldObjects) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const std::string collection = f.folder / "templates.ini";
    WriteFile(collection,
              "[Scene_mine]\nVersion=9\nCount=1\n[Project_mine]\nType=9999\n"
              "[Project_2_mine]\nType=10000\nCustom model=<PRJ_FOLDER>cube.obj\nOld key=1\n"
              "[Design_2_mine]\nImages count=0\nOld key=1\n");
    v.SuspendUndo(1, 0);
    v.AddObject(CProjectFixture::kCardType, 1, 0);
    v.SuspendUndo(0, 0);
    bool written = false;
    v.SaveProject(collection, "_mine", false, &written);
    ASSERT_TRUE(written);
    CIniFile stored(collection, true, false);
    EXPECT_EQ(stored.GetInt("Scene_mine", "Count"), 2);
    EXPECT_EQ(stored.GetInt("Project_2_mine", "Type"), CProjectFixture::kCardType);
    EXPECT_EQ(stored.GetString("Project_2_mine", "Custom model", "<none>"), "<none>");
    EXPECT_EQ(stored.GetString("Project_2_mine", "Old key", "<none>"), "<none>");
    EXPECT_EQ(stored.GetString("Design_2_mine", "Old key", "<none>"), "<none>");
}

// The collection a template goes into is judged by what the file holds when it is locked: a project (an
// archive or project text) or another binary file found there takes nothing and is kept as it is.
TEST(ProjectSaveSource, ATemplateGoesIntoNoFileThatIsNoCollection) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const std::string collection = f.folder / "templates.ini";
    const std::pair<std::string, int> files[] = {
        {std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "project.ini", kIniUpdateNotIniText},
        {"; saved\n[Scene]\nVersion=9\nCount=0\n", kTemplateTargetIsProject},
        {"[Scene_1]\nCount=0\n", 0},
    };
    for (const auto& [text, reason] : files) {
        SCOPED_TRACE(text);
        WriteFile(collection, text);
        bool written = false;
        v.SaveProject(collection, "_mine", false, &written);
        EXPECT_EQ(written, reason == 0);
        EXPECT_EQ(v.GetLastSaveError(), reason);
        if (reason != 0) EXPECT_EQ(CScratchFolder::Read(collection), text);
        else EXPECT_EQ(CIniFile(collection, true, false).GetInt("Scene_1", "Count", -1), 0);
    }
}

// A section's name joins the object's number and the template's name: object 2 of template "_5" and
// object 1 of template "_2_5" would both be "Project_2_5". Whichever template comes second is refused
// and the collection is kept as it was; a template whose sections no other holds goes in beside them.
TEST(ProjectSaveSource, ATemplateNeverWritesOverTheSectionsOfAnother) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const std::string collection = f.folder / "templates.ini";
    struct Case {
        const char* what;
        const char* held;
        const char* suffix;
        int objects;
        bool written;
    } cases[] = {
        {"two objects beside a template named by the second's number",
         "[Scene_2_5]\nVersion=9\nCount=1\n[Project_2_5]\nType=9999\n", "_5", 2, false},
        {"one object whose name is the second object of another",
         "[Scene_5]\nVersion=9\nCount=2\n[Project_5]\nType=9999\n[Project_2_5]\nType=7\n", "_2_5", 1, false},
        {"names that end alike but share no section",
         "[Scene_12]\nVersion=9\nCount=1\n[Project_12]\nType=9999\n", "_2", 1, true},
        {"a template written again over its own sections",
         "[Scene_5]\nVersion=9\nCount=2\n[Project_5]\nType=9999\n[Project_2_5]\nType=7\n", "_5", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(collection, c.held);
        v.SuspendUndo(1, 0);
        while (v.GetScene().GetObjectCount() > 1) v.DeleteObject(v.GetScene().GetObjectCount() - 1, 0);
        while (v.GetScene().GetObjectCount() < c.objects) v.AddObject(CProjectFixture::kCardType, 1, 0);
        v.SuspendUndo(0, 0);
        bool written = false;
        v.SaveProject(collection, c.suffix, false, &written);
        EXPECT_EQ(written, c.written);
        if (!c.written) {
            EXPECT_EQ(v.GetLastSaveError(), kTemplateSectionsTaken);
            EXPECT_EQ(CScratchFolder::Read(collection), c.held);
        }
    }
}
