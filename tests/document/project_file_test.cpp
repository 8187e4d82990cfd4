// The project file: writing and reading both text forms, template suffixes, the container with its
// shadow image, and loads that must fail without touching the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "document/project_file_helpers.h"
#include "engine/gl_functions.h"
#include "engine/load_account.h"
#include "engine/object_3d.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "foundation/string_conversions.h"
#include "imaging/dib.h"
#include "imaging/mask8.h"
#include "support/image_compare.h"

using namespace project_test;

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

CIniFile ParsedProject(const std::string& text) {
    CIniFile ini;
    ini.Parse(text.data(), text.size());
    return ini;
}

std::vector<std::string> SectionNames(const CIniFile& ini) {
    std::vector<std::string> names;
    for (const auto& [name, keys] : ini.GetSections()) names.push_back(name);
    return names;
}

}  // namespace

TEST(ProjectFile, SaveLoadSaveGivesTheSameText) {
    CProjectFixture f;
    f.BuildRichScene();
    CStaticGLView& v = f.View();
    const std::string first = f.folder / "first.lvp";
    ASSERT_EQ(v.SaveProject(first, ""), 1);
    EXPECT_EQ(v.IsModified(), 0);

    const CIniFile stored = ParsedProject(CProjectFixture::ProjectText(first));
    // Paths beside the project are stored with the project-folder macro.
    EXPECT_EQ(stored.GetString("Design_2", "0 image"), "<PRJ_FOLDER>red.png");
    EXPECT_EQ(stored.GetString("Lumivex", "Texture 0 file"), "<PRJ_FOLDER>blue.png");
    EXPECT_EQ(stored.GetString("Image", "File name"), "<PRJ_FOLDER>out.png");
    // The RTF text on one line, each of its line breaks a marker.
    const std::string text3 = stored.GetString("Lumivex", "Text3");
    EXPECT_EQ(text3.find('\n'), std::string::npos);
    EXPECT_EQ(text3.find('\r'), std::string::npos);
    EXPECT_TRUE(Contains(text3, "Ab\\par{_LUMIVEX_BR_}Cd\\par{_LUMIVEX_BR_}}")) << text3;
    EXPECT_EQ(stored.GetInt("Scene", "Version"), 9);
    EXPECT_EQ(stored.GetInt("Scene", "Count"), 3);

    // Another document in between, so the load has to change everything back.
    v.ResetScene(0);
    ASSERT_EQ(v.LoadProject(first, "", 0, 1, 1), 0);
    EXPECT_EQ(f.TakeBoxes(), "");
    EXPECT_EQ(v.IsModified(), 0);
    ASSERT_EQ(v.GetScene().GetObjectCount(), 3);
    const C3DObject* title = v.GetObject(0);
    EXPECT_EQ(title->m_type, CPellanorView::kTextType);
    EXPECT_EQ(title->m_name, "Title");
    EXPECT_TRUE(Contains(title->m_text, "Ab\\par\r\nCd\\par\r\n}")) << title->m_text;
    ASSERT_EQ(title->m_inlineTextures.size(), 1u);
    EXPECT_EQ(title->m_inlineTextures[0].m_slotId, 1);
    EXPECT_EQ(title->m_inlineTextures[0].m_spec, f.folder / "blue.png");
    EXPECT_EQ(title->m_alignment, 2);
    EXPECT_FLOAT_EQ(title->m_lineSpacing, 1.25f);
    const C3DObject* card = v.GetObject(1);
    EXPECT_EQ(card->m_type, CProjectFixture::kCardType);
    EXPECT_EQ(v.GetSideImagePath(0, 1), f.folder / "red.png");
    EXPECT_EQ(v.GetSideImagePath(1, 1), f.folder / "green.png");
    EXPECT_EQ(v.GetSlotCropRect(1, 1), (RECT{1, 1, 6, 5}));
    EXPECT_EQ(card->m_color, 0xFF336699u);
    ASSERT_GE(card->m_sideSpecs.size(), 2u);
    EXPECT_EQ(card->m_sideSpecs[1], f.folder / "green.png") << "the custom-texture list is rebuilt";
    EXPECT_EQ(v.GetObjectSizePreset(2), -1);
    EXPECT_FLOAT_EQ(v.GetScene().GetObjectCustomSizeX(2), 120.0f);
    EXPECT_EQ(v.GetObject(2)->m_ownSize.m_unit, CModelSize::kUnitMillimetre);
    EXPECT_EQ(v.GetScene().GetCurrentObject(), 0);
    EXPECT_NEAR(v.GetZoom(), 64.0f, 1e-3f);
    EXPECT_EQ(v.GetScene().GetLightEnabled(1), 0);
    EXPECT_EQ(v.GetScene().GetShadowType(), 2);
    EXPECT_EQ(v.GetBackgroundColor(), 0xFF204060u);
    EXPECT_EQ(v.m_imageFileName, f.folder / "out.png");
    EXPECT_EQ(v.m_imageWidth, 640);
    EXPECT_EQ(v.m_videoMp4Quality, 5000000);
    EXPECT_EQ(v.m_batchParams, (std::vector<std::string>{"-t", "Hello, world"}));
    EXPECT_EQ(v.m_batchTextures, (std::vector<std::vector<std::string>>{{"a.png", "b.png"}, {}}));

    // After the first save's rounding the text is stable.
    const std::string second = f.folder / "second.lvp";
    ASSERT_EQ(v.SaveProject(second, ""), 1);
    v.ResetScene(0);
    ASSERT_EQ(v.LoadProject(second, "", 0, 0, 1), 0);
    const std::string third = f.folder / "third.lvp";
    ASSERT_EQ(v.SaveProject(third, ""), 1);
    EXPECT_EQ(CProjectFixture::ProjectText(second), CProjectFixture::ProjectText(third));
    // Nothing but the projects and the pictures is left in the folder (no temporary files).
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.folder.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 6);
}

TEST(ProjectFile, UndoFormUsesShortKeysAndNoOutputSections) {
    CProjectFixture f;
    f.BuildRichScene();
    CStaticGLView& v = f.View();
    v.m_editorSelection = (3 << 16) | 5;

    CIniFile undo;
    v.WriteProject(undo, 0, "", "");
    CIniFile file;
    v.WriteProject(file, 1, "", "");

    struct CKeyCase {
        const char* section;
        const char* undoKey;
        const char* fileKey;
    };
    const CKeyCase cases[] = {
        {"Lumivex", "t0 id", "Texture 0 id"},     {"Lumivex", "t0 file", "Texture 0 file"},
        {"Project_3", "cx", "Custom size x"},     {"Project_3", "cr", "Custom size realmm"},
        {"Transformation_2", "ry", "Rotation y"}, {"Transformation", "py", "Position y"},
        {"Camera", "prs", "Perspective"},         {"Camera", "z", "Zoom"},
        {"Light", "lf", "Lights fixed"},          {"Light", "l2 intensity", "Light 2 intensity"},
    };
    for (const CKeyCase& c : cases) {
        SCOPED_TRACE(c.undoKey);
        EXPECT_NE(undo.GetString(c.section, c.undoKey, "<none>"), "<none>");
        EXPECT_EQ(undo.GetString(c.section, c.fileKey, "<none>"), "<none>");
        EXPECT_EQ(file.GetString(c.section, c.undoKey, "<none>"), "<none>");
        EXPECT_EQ(file.GetString(c.section, c.fileKey, "<none>"), undo.GetString(c.section, c.undoKey));
    }
    // Undo-only keys, and what only files hold.
    EXPECT_EQ(undo.GetInt("Scene", "co", -1), 2);
    EXPECT_EQ(undo.GetInt("Scene", "tcp", -1), (3 << 16) | 5);
    EXPECT_EQ(undo.GetInt("Design_2", "c_tex_cnt", -1), static_cast<int>(v.GetObject(1)->m_sideSpecs.size()));
    EXPECT_EQ(undo.GetString("Design_2", "c_tex.1"), f.folder / "green.png");
    EXPECT_EQ(file.GetString("Scene", "co", "<none>"), "<none>");
    EXPECT_EQ(file.GetString("Design_2", "c_tex_cnt", "<none>"), "<none>");
    EXPECT_EQ(undo.GetString("Scene", "Preview area", "<none>"), "<none>");
    EXPECT_NE(file.GetString("Scene", "Preview area", "<none>"), "<none>");
    for (const std::string& name : SectionNames(undo)) {
        EXPECT_NE(name, "image");
        EXPECT_NE(name, "video");
        EXPECT_NE(name, "batch");
    }
    for (const char* name : {"image", "video", "batch"}) EXPECT_TRUE(file.GetSections().count(name)) << name;
    // [Project] "Version" is written only over a text that has one (a save over an old file).
    EXPECT_EQ(file.GetString("Project", "Version", "<none>"), "<none>");
    CIniFile old = ParsedProject("[Project]\nVersion=5\n[Project_2]\nVersion=4\n");
    v.WriteProject(old, 1, "", "");
    EXPECT_EQ(old.GetInt("Project", "Version"), 9);
    EXPECT_EQ(old.GetInt("Project_2", "Version"), 9);
    EXPECT_EQ(old.GetString("Project_3", "Version", "<none>"), "<none>");

    // Restoring an undo state reuses the objects, brings back what differs and leaves the output alone.
    const std::string state = undo.GetText();
    C3DObject* card = v.GetObject(1);
    v.SuspendUndo(1, 0);
    v.SetObjectRotation(1, 80.0, 1, 0);
    v.SetImageWidth(999);
    v.AddObject(0, 0, 0);
    CIniFile restore = ParsedProject(state);
    EXPECT_EQ(v.ReadProject(restore, 0, "", 0, 1, ""), 0);
    v.SuspendUndo(0, 0);
    EXPECT_EQ(v.GetScene().GetObjectCount(), 3);
    EXPECT_EQ(v.GetObject(1), card) << "an existing object is reused";
    EXPECT_NEAR(v.GetObjectRotation(1, 1), 33.5, 1e-9);
    EXPECT_EQ(v.m_imageWidth, 999);
    EXPECT_EQ(v.GetScene().GetCurrentObject(), 2);
    EXPECT_EQ(v.m_editorSelection, (3 << 16) | 5);
}

// Undo puts back a side picture whose name differs from the one shown only in letter case: the two
// names are two files.
TEST(ProjectFile, UndoTellsPicturesApartByLetterCase) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    v.SuspendUndo(1, 0);
    const std::string lower = f.Picture("a.png", 0xFFFF0000);
    const std::string upper = f.Picture("A.png", 0xFF00FF00);
    const int card = v.AddObject(CProjectFixture::kCardType, 1, 0);
    ASSERT_TRUE(v.SetSideImage(0, lower, 1, card, 0));
    CIniFile undo;
    v.WriteProject(undo, 0, "", "");
    ASSERT_TRUE(v.SetSideImage(0, upper, 1, card, 0));
    ASSERT_EQ(v.ReadProject(undo, 0, "", 0, 1, ""), 0);
    EXPECT_EQ(v.GetScene().GetSlotSpec(0, card), lower);
    v.SuspendUndo(0, 0);
}

// A side that the chosen texture set fills with a picture of its own: a user's picture whose name
// differs from the set's only in letter case is another file, so the save keeps it and the texture set
// is not taken for the one shown.
TEST(ProjectFile, APictureNamedLikeTheSetsOwnInOtherLetterCaseIsTheUsers) {
    CProjectFixture f;
    const std::string savedDataFolder = g_DataFolder;
    g_DataFolder = f.folder / "";
    f.Picture("wood.png", 0xFF885522);
    const std::string users = f.Picture("Wood.png", 0xFF00FF00);
    f.card.m_textureSetNames = {"Own", "Wood"};
    f.card.m_textureSetModels = {-1, -1};
    f.card.m_textureSetColors = {0, 0};
    f.card.m_textureSetTextures = {{"<CUSTOM>", "<CUSTOM>"}, {"wood.png", "<CUSTOM>"}};
    CStaticGLView& v = f.View();
    v.SuspendUndo(1, 0);
    const int card = v.AddObject(CProjectFixture::kCardType, 1, 0);
    ASSERT_TRUE(v.SetSideImage(0, users, 1, card, 0));
    EXPECT_EQ(v.FindMatchingTextureVariation(card), 0);
    f.card.m_currentTextureSet = 1;
    EXPECT_TRUE(Contains(f.Document(), "Wood.png")) << f.Document();
    v.SuspendUndo(0, 0);
    g_DataFolder = savedDataFolder;
}

TEST(ProjectFile, TemplateSuffixesKeepProjectsApart) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    CIniFile collection;
    v.SuspendUndo(1, 0);
    v.AddObject(0, 1, 0);
    v.SetObjectPosition(0, 1.5, 1, 0);
    v.WriteProject(collection, 1, "_9999_2", "");
    v.AddObject(CProjectFixture::kCardType, 1, 0);
    v.SetObjectPosition(0, -2.5, 1, 0);
    v.WriteProject(collection, 1, "_9999_3", "");
    v.SuspendUndo(0, 0);
    EXPECT_TRUE(collection.GetSections().count("project_2_9999_3"));
    EXPECT_TRUE(collection.GetSections().count("project_3_9999_3"));
    EXPECT_FALSE(collection.GetSections().count("project_3_9999_2"));
    EXPECT_EQ(collection.GetString("Image_9999_3", "File name", "<none>"), "")
        << "templates name no output file";

    v.SuspendUndo(1, 0);
    ASSERT_EQ(v.ReadProject(collection, 1, "_9999_2", 0, 0, ""), 0);
    EXPECT_EQ(v.GetScene().GetObjectCount(), 2);
    EXPECT_NEAR(v.GetObjectPosition(0, 1), 1.5, 1e-6);
    ASSERT_EQ(v.ReadProject(collection, 1, "_9999_3", 0, 0, ""), 0);
    EXPECT_EQ(v.GetScene().GetObjectCount(), 3);
    EXPECT_NEAR(v.GetObjectPosition(0, 1), -2.5, 1e-6);
    v.SuspendUndo(0, 0);

    // The batch engine's export: a plain INI file under a suffix. Its keys are written at once; the
    // save reports 0 and the project stays modified.
    const std::string plain = f.folder / "templates.ini";
    v.SetModified(1, 0);
    EXPECT_EQ(v.SaveProject(plain, "_mine"), 0);
    EXPECT_EQ(v.IsModified(), 1);
    CIniFile written(plain, true, false);
    EXPECT_EQ(written.GetInt("Scene_mine", "Count"), 3);
    EXPECT_EQ(written.GetString("Image_mine", "File name", "<none>"), "");
    // The wizard's way in: the collection itself is the file (no "project.ini" member).
    EXPECT_EQ(v.LoadProject(plain, "_mine", 8, 0, 0), 0);
    EXPECT_EQ(v.GetScene().GetObjectCount(), 3);
}

// A project text reads as one project however it is stored: as a plain file and inside a project archive
// it gives the same scene, or fails with the same account; a save of what a plain file drew reopens as
// it. In a template collection only the lines of the template read are its own.
TEST(ProjectFile, APlainTextProjectReadsAsTheSameTextInAnArchive) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const std::string head = "[Scene]\nVersion=9\n[Project]\nType=9999\n";
    const std::string texts[] = {
        head + "Name=\" Quoted \"\n[Transformation]\nRotation y= 20 \n",
        head + "Name= padded \n[Transformation]\nRotation y='30'\n",
        head + "[Transformation]\nRotation y=20\nRotation y=80\n",
        head + "[Transformation]\nRotation y=20\n[Transformation]\nRotation y=80\n",
    };
    auto read = [&](const std::string& path) {
        const int result = v.LoadProject(path, "", 0, 0, 1);
        std::string account;
        for (const CLoadFailure& entry : g_LoadAccount.Entries()) account += LoadFailureLine(entry) + "\n";
        return std::to_string(result) + "|" + v.GetObjectName(0, 0) + "|" +
               std::to_string(v.GetObjectRotation(1, 0)) + "|" + account;
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string plain = f.folder / "plain.lvp";
        CScratchFolder::Write(plain, text);
        const std::string packed = f.folder / "packed.lvp";
        std::remove(packed.c_str());
        {
            CDataArchive a(packed, 1);
            ASSERT_NE(a.AddEntryFromMemory(text.data(), text.size(), "project.ini"), nullptr);
        }
        const std::string fromPlain = read(plain);
        const std::string saved = f.folder / "saved.lvp";
        ASSERT_EQ(v.SaveProject(saved, ""), 1);
        EXPECT_EQ(read(packed), fromPlain);
        // Result, name and rotation: what was drawn (the save names none of the text's faults).
        auto drawn = [](const std::string& read) {
            return read.substr(0, read.find('|', read.find('|', read.find('|') + 1) + 1));
        };
        EXPECT_EQ(drawn(read(saved)), drawn(fromPlain)) << "the save reopens as another project";
    }

    const std::string collection = f.folder / "collection.ini";
    CScratchFolder::Write(collection, "[Scene_9999_1]\nVersion=9\n[Project_9999_1]\nType=0\n"
                                      "[Scene_9999_2]\nVersion=9\n[Project_9999_2]\nType=0\n"
                                      "[Transformation_9999_2\nRotation y=5\n");
    EXPECT_EQ(v.LoadProject(collection, "_9999_1", 8, 0, 0), 0);
    EXPECT_TRUE(g_LoadAccount.Empty()) << LoadFailureLine(g_LoadAccount.Entries().front());
    EXPECT_EQ(v.LoadProject(collection, "_9999_2", 8, 0, 0), 0);
    ASSERT_EQ(g_LoadAccount.Entries().size(), 1u);
    EXPECT_EQ(LoadFailureLine(g_LoadAccount.Entries().front()),
              "Line 9: '[Transformation_9999_2' has no closing ']'");
}

// Objects deleted since the last save leave nothing of theirs in the next one (sections that stood
// beyond the count when the text was read are another matter: the save-source tests keep those).
TEST(ProjectFile, SavingFewerObjectsWritesNoneOfTheDeleted) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const std::string path = f.folder / "five.lvp";
    v.SuspendUndo(1, 0);
    for (int i = 0; i < 4; ++i) v.AddObject(0, 1, 0);
    v.SuspendUndo(0, 0);
    ASSERT_TRUE(v.m_imageFileName.empty());
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    // A new project's output file is named after the project, in the still-image format's extension.
    EXPECT_EQ(v.m_imageFileName, f.folder / "five.png");
    EXPECT_EQ(ParsedProject(CProjectFixture::ProjectText(path)).GetString("Image", "File name"),
              "<PRJ_FOLDER>five.png");
    v.SuspendUndo(1, 0);
    v.DeleteObject(4, 0);
    v.DeleteObject(3, 0);
    v.SuspendUndo(0, 0);
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    const CIniFile stored = ParsedProject(CProjectFixture::ProjectText(path));
    EXPECT_EQ(stored.GetInt("Scene", "Count"), 3);
    for (const char* section : {"project_4", "project_5", "transformation_4", "transformation_5"})
        EXPECT_FALSE(stored.GetSections().count(section)) << section;
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    EXPECT_EQ(v.GetScene().GetObjectCount(), 3);
}

TEST(ProjectFile, SkipFlagsLeaveTheirSectionsAlone) {
    CProjectFixture f;
    f.BuildRichScene();
    CStaticGLView& v = f.View();
    const std::string path = f.folder / "skip.lvp";
    ASSERT_EQ(v.SaveProject(path, ""), 1);

    v.SuspendUndo(1, 0);
    v.SetLightIntensity(0, 0.9f, 0);
    v.SetShadowIntensity(0.1f, 0);
    v.SetReflectionIntensity(0.8f, 0);
    v.SetImageWidth(111);
    v.m_batchProjectFile = "other.lvp";
    v.SetCameraRotation(1, -70.0, 0);
    v.SuspendUndo(0, 0);
    ASSERT_EQ(v.LoadProject(path, "", 1 | 2 | 4 | 8, 0, 1), 0);
    EXPECT_FLOAT_EQ(v.GetScene().GetLightParam(0, 3), 0.9f);
    EXPECT_FLOAT_EQ(v.GetScene().GetShadowIntensity(), 0.1f);
    EXPECT_FLOAT_EQ(v.GetScene().GetReflectionIntensity(), 0.8f);
    EXPECT_EQ(v.m_imageWidth, 111);
    EXPECT_EQ(v.m_batchProjectFile, "other.lvp");
    EXPECT_NEAR(v.GetScene().GetCameraTransform().GetRotation(1), 35.0, 1e-6) << "the camera is always read";
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    EXPECT_FLOAT_EQ(v.GetScene().GetShadowIntensity(), 0.55f);
    EXPECT_EQ(v.m_imageWidth, 640);
    EXPECT_EQ(v.m_batchProjectFile, "batch.lvp");
}

// Small project texts and what reading them must give.
TEST(ProjectFile, ReaderDefaultsAndEdgeCases) {
    struct CCase {
        const char* name;
        const char* text;
        std::function<void(CStaticGLView&, const std::string& boxes)> check;
    };
    const CCase cases[] = {
        {"no scene section: one object", "[Project]\nType=0\n",
         [](CStaticGLView& v, const std::string&) { EXPECT_EQ(v.GetScene().GetObjectCount(), 1); }},
        {"count 0 builds one object", "[Scene]\nVersion=9\nCount=0\n[Project]\nType=0\n",
         [](CStaticGLView& v, const std::string&) { EXPECT_EQ(v.GetScene().GetObjectCount(), 1); }},
        {"negative count builds one object", "[Scene]\nVersion=9\nCount=-4\n[Project]\nType=0\n",
         [](CStaticGLView& v, const std::string&) { EXPECT_EQ(v.GetScene().GetObjectCount(), 1); }},
        {"newer version warns once and reads on",
         "[Scene]\nVersion=12\nCount=2\n[Project]\nType=0\n[Project_2]\nType=0\n",
         [](CStaticGLView& v, const std::string& boxes) {
             EXPECT_EQ(
                 boxes,
                 "This project was saved in a newer version of the program.\nPossible incorrect display.");
             EXPECT_EQ(v.GetScene().GetObjectCount(), 2);
         }},
        {"no camera: all zeros", "[Scene]\nVersion=9\n[Project]\nType=0\n",
         [](CStaticGLView& v, const std::string&) {
             EXPECT_EQ(v.GetScene().GetCameraTransform(), CTransform3D());
         }},
        {"no light section", "[Scene]\nVersion=9\n[Project]\nType=0\n",
         [](CStaticGLView& v, const std::string&) {
             EXPECT_EQ(v.GetScene().GetLightPlacement(), 0);
             EXPECT_FLOAT_EQ(v.GetScene().GetLightParam(0, 3), 0.5f);
             EXPECT_FLOAT_EQ(v.GetScene().GetLightParam(1, 3), 0.5f);
             EXPECT_FLOAT_EQ(v.GetScene().GetLightParam(0, 0), 95.0f) << "angles stay";
         }},
        {"shadow type 2 without Enabled", "[Scene]\nVersion=9\n[Project]\nType=0\n[Shadow]\nType=2\n",
         [](CStaticGLView& v, const std::string&) {
             EXPECT_EQ(v.GetScene().GetShadowEnabled(), 1);
             EXPECT_EQ(v.GetScene().GetShadowType(), 2);
         }},
        {"shadow Enabled 0", "[Scene]\nVersion=9\n[Project]\nType=0\n[Shadow]\nType=2\nEnabled=0\n",
         [](CStaticGLView& v, const std::string&) { EXPECT_EQ(v.GetScene().GetShadowEnabled(), 0); }},
        {"image entry with id -1 is skipped, the next is read",
         "[Scene]\nVersion=9\n[Project]\nType=7\n[Design]\nImages count=2\n0 id=-1\n0 image=nothing.png\n"
         "1 id=1\n1 image=<PRJ_FOLDER>green.png\n",
         [](CStaticGLView& v, const std::string& boxes) {
             EXPECT_EQ(boxes, "");
             EXPECT_TRUE(v.GetSideImagePath(1, 0).ends_with("green.png"));
             EXPECT_EQ(v.GetSideImagePath(0, 0), "");
         }},
        {"a path written on Windows",
         "[Scene]\nVersion=9\n[Project]\nType=7\n[Design]\nImages count=1\n0 id=0\n0 "
         "image=<PRJ_FOLDER>sub\\green.png\n",
         [](CStaticGLView& v, const std::string& boxes) {
             EXPECT_EQ(boxes, "");
             EXPECT_TRUE(v.GetSideImagePath(0, 0).ends_with("/sub/green.png")) << v.GetSideImagePath(0, 0);
         }},
        {"reals that are no number or out of range",
         "[Scene]\nVersion=9\n[Project]\nType=0\nParams=1e308,-nan,2\n[Transformation]\nPosition x=1e308\n"
         "Scale x=nan\n[Shadow]\nBlur=inf\n[Camera]\nZoom=-1e300\n",
         [](CStaticGLView& v, const std::string& boxes) {
             // Each is named, the file fails, and the scene keeps the default in its place.
             EXPECT_DOUBLE_EQ(v.GetObjectPosition(0, 0), 0.0);
             EXPECT_FLOAT_EQ(v.GetObjectScaleX(0), 1.0f) << "no number: the current value stays";
             EXPECT_FLOAT_EQ(v.GetScene().GetShadowBlur(), 3.0f);
             EXPECT_TRUE(v.GetObject(0)->m_params.empty());
             EXPECT_EQ(boxes,
                       "Some values of the project cannot be used:\n\n"
                       "Transformation/Position x: '1e308' is out of range\n"
                       "Transformation/Scale x: 'nan' is not a number\n"
                       "Project/Params: '1e308,-nan,2' is out of range\n"
                       "Camera/Zoom: '-1e300' is out of range\n"
                       "Shadow/Blur: 'inf' is out of range");
         }},
        {"old font size in text version 2",
         "[Scene]\nVersion=9\n[Project]\nType=9999\n[Lumivex]\nText version=2\n"
         "Text3={\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs33 Hi\\par}\n",
         [](CStaticGLView& v, const std::string&) {
             EXPECT_TRUE(Contains(v.GetObject(0)->m_text, "\\fs100 Hi")) << v.GetObject(0)->m_text;
         }},
        {"custom-size-scale keys without sact",
         "[Scene]\nVersion=9\n[Project]\nType=0\n[Image]\nCustom size scale=2.5\n"
         "Custom size rect=1,2,3,4,5,6,7,8\n",
         [](CStaticGLView& v, const std::string&) {
             EXPECT_EQ(v.m_customScaleMode, 0);
             EXPECT_DOUBLE_EQ(v.m_customScale, 2.5);
             EXPECT_EQ(v.m_customScaleRect2, (RECT{5, 6, 7, 8}));
             EXPECT_EQ(v.m_videoMp4Quality, 6000000) << "the table's default, not the control's";
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProjectFixture f;
        f.Picture("green.png", 0xFF00FF00);
        std::filesystem::create_directory(f.folder / "sub");
        f.Picture("sub/green.png", 0xFF00FF00);
        CStaticGLView& v = f.View();
        v.SuspendUndo(1, 0);
        v.SetLightAngle(0, 0, 95.0f, 0);
        v.SetLightsFixed(1, 0);
        v.SetLightIntensity(0, 0.9f, 0);
        CIniFile ini = ParsedProject(c.text);
        f.TakeBoxes();
        EXPECT_EQ(v.ReadProject(ini, 1, "", 0, 1, f.folder.Path() + "/"), 0);
        v.SuspendUndo(0, 0);
        c.check(v, f.TakeBoxes());
    }
}

// The account's lines, one a line, after a version-9 project text is read into the fixture's scene.
std::string AccountAfterReading(CProjectFixture& f, const std::string& text) {
    CStaticGLView& v = f.View();
    v.SuspendUndo(1, 0);
    CIniFile ini = ParsedProject("[Scene]\nVersion=9\n" + text);
    EXPECT_EQ(v.ReadProject(ini, 1, "", 0, 1, f.folder.Path() + "/"), 0);
    v.SuspendUndo(0, 0);
    std::string lines;
    for (const CLoadFailure& entry : g_LoadAccount.Entries()) lines += LoadFailureLine(entry) + "\n";
    return lines;
}

// A value that is present and cannot be used is named in the load account, so that the file fails instead
// of being drawn with a default in its place; what the format reads leniently, and every form a number
// may take, is read without a word.
TEST(ProjectFile, ValuesThatCannotBeUsedAreNamedInTheAccount) {
    struct CCase {
        const char* text;  // after "[Scene]\nVersion=9\n"
        const char* line;  // the account's one entry; nullptr: none
    };
    const CCase cases[] = {
        {"[Project]\nType=abc\n", "Project/Type: 'abc' is not a number"},
        {"[Project]\nType=\n", "Project/Type: '' is not a number"},
        {"[Project]\nType=7abc\n", "Project/Type: '7abc' is not a number"},
        {"[Project]\nType=0\nSubtype=99999999999\n", "Project/Subtype: '99999999999' is out of range"},
        {"Count=2\n[Project_2]\nType=0\n[Project]\nType=0\n[Transformation_2]\nScale y=inf\n",
         "Transformation_2/Scale y: 'inf' is out of range"},
        {"[Project]\nType=0\n[Transformation]\nRotation z=nan\n", "Transformation/Rotation z: 'nan' is not a number"},
        {"[Project]\nType=7\nCurrent size=-1\nCustom size x=0\n", "Project/Custom size x: '0' is out of range"},
        {"[Project]\nType=7\nCurrent size=1\n", "Project/Current size: '1' is out of range"},
        {"[Project]\nType=7\nCurrent size=-2\n", "Project/Current size: '-2' is out of range"},
        {"[Project]\nType=9999\n[Lumivex]\nTexture count=-1\n", "Lumivex/Texture count: '-1' is out of range"},
        {"[Project]\nType=7\nCurrent size=-1\nCustom size z=-2\n", "Project/Custom size z: '-2' is out of range"},
        {"[Project]\nType=7\n[Design]\nObject color=<COLOR_GG0000>\n",
         "Design/Object color: '<COLOR_GG0000>' is not a colour"},
        {"[Project]\nType=7\n[Design]\nObject color=\n", "Design/Object color: '' is not a colour"},
        {"Background color=4294967296\n[Project]\nType=0\n",
         "Scene/Background color: '4294967296' is out of range"},
        {"[Project]\nType=7\n[Design]\nImages count=1\n0 id=0\n0 crop=1,2,x,4\n",
         "Design/0 crop: '1,2,x,4' is not a number"},
        {"[Project]\nType=9999\n[Lumivex]\nTexture count=1\nTexture 0 id=one\nTexture 0 file=wood.png\n",
         "Lumivex/Texture 0 id: 'one' is not a number"},
        {"[Project]\nType=0\n[Image]\nCustom size=1\nWidth=-100\n", "Image/Width: '-100' is out of range"},
        {"[Project]\nType=0\n[Image]\nCustom size=1\nHeight=0\n", "Image/Height: '0' is out of range"},
        {"[Project]\nType=0\n[Image]\nWidth=abc\n", "Image/Width: 'abc' is not a number"},
        {"[Project]\nType=0\n[Image]\nMargin x1=-5\n", "Image/Margin x1: '-5' is out of range"},
        {"[Project]\nType=0\n[Shadow]\nEnabled=yes\n", "Shadow/Enabled: 'yes' is not a number"},
        {"[Project]\nType=0\n[Reflection]\nOpacity=1.5\n", "Reflection/Opacity: '1.5' is out of range"},
        {"[Project]\nType=0\n[Light]\nLight 1 angle 1=1.5\n", "Light/Light 1 angle 1: '1.5' is not a number"},
        {"[Project]\nType=0\n[Camera]\nProjection=2\n", "Camera/Projection: '2' is out of range"},
        {"[Project]\nType=0\n[Batch]\nModels=1,a\n", "Batch/Models: '1,a' is not a number"},
        {"[Project]\nType=0\nParams=1,,2\n", "Project/Params: '1,,2' is not a number"},
        // Values that lie outside what they may be, which would otherwise be drawn or written as some
        // other value without a word.
        {"[Project]\nType=0\n[Image]\nFormat=99\n", "Image/Format: '99' is out of range"},
        {"[Project]\nType=0\n[Image]\nFormat=-1\n", "Image/Format: '-1' is out of range"},
        {"[Project]\nType=0\n[Video]\nFormat=9\n", "Video/Format: '9' is out of range"},
        {"[Project]\nType=0\n[Image]\nJpeg quality=500\n", "Image/Jpeg quality: '500' is out of range"},
        {"[Project]\nType=0\n[Image]\nJpeg quality=-7\n", "Image/Jpeg quality: '-7' is out of range"},
        {"[Project]\nType=0\n[Image]\nWebP quality=-3\n", "Image/WebP quality: '-3' is out of range"},
        {"[Project]\nType=0\n[Video]\nWebP quality=101\n", "Video/WebP quality: '101' is out of range"},
        {"[Project]\nType=0\n[Video]\nSwf quality=-1\n", "Video/Swf quality: '-1' is out of range"},
        {"[Project]\nType=0\n[Image]\nDPI=70000\n", "Image/DPI: '70000' is more than the limit of 65535"},
        {"[Project]\nType=0\n[Image]\nMargin y2=4001\n", "Image/Margin y2: '4001' is more than the limit of 4000"},
        {"[Project]\nType=0\n[Image]\nWidth=100001\n", "Image/Width: '100001' is more than the limit of 100000"},
        {"[Project]\nType=9999\n[Lumivex]\nAlign=-1\n", "Lumivex/Align: '-1' is out of range"},
        {"[Project]\nType=9999\n[Lumivex]\nAlign=3\n", "Lumivex/Align: '3' is out of range"},
        {"[Project]\nType=9999\n[Lumivex]\nAlign=9\n", "Lumivex/Align: '9' is out of range"},
        {"[Project]\nType=0\n[Light]\nLight 1 intensity=-5\n", "Light/Light 1 intensity: '-5' is out of range"},
        {"[Project]\nType=0\n[Light]\nGlobal light=-3\n", "Light/Global light: '-3' is out of range"},
        {"[Project]\nType=0\n[Shadow]\nBlur=-10\n", "Shadow/Blur: '-10' is out of range"},
        {"[Project]\nType=7\nSubtype=1\nParams=500\n", "Project/Params: '500' is out of range"},
        {"[Project]\nType=7\nSubtype=1\nParams=-0.2\n", "Project/Params: '-0.2' is out of range"},
        {"[Project]\nType=7\nSubtype=2\nParams=0.001,9\n", "Project/Params: '0.001,9' is out of range"},
        // Read leniently, or forms a number may take.
        {"[Project]\nType= +0x0 \nSubtype=-3\nCurrent size=0\nCustom size x=0\nParams=\n", nullptr},
        {"Count=-4\nBackground color=-16777216\n[Project]\nType=0\n", nullptr},
        {"[Project]\nType=7\n[Design]\nObject color={COLOR_00FF00}\nImages count=-1\n", nullptr},
        {"[Project]\nType=0\n[Image]\nWidth=0\nFormat=4\nJpeg quality=0\nDPI=65535\n[Video]\nFormat=8\n"
         "[Camera]\nZoom=-1e3\n",
         nullptr},
        // Values whose setters limit them as the format says: a negative zoom or line spacing is 0, the
        // shadow's length angle lies within 30 .. 90, and a shadow type other than 1 to 4 is drawn flat.
        {"[Project]\nType=9999\n[Lumivex]\nAlign=2\nY space=-4\n[Camera]\nZoom=-50\n[Shadow]\nType=99\n"
         "Length=-400\n",
         nullptr},
        // Parameters within the ranges of their model, a share of the size in both of its forms.
        {"[Project]\nType=7\nSubtype=1\nParams=0.5\n", nullptr},
        {"[Project]\nType=7\nSubtype=2\nParams=0.01,8\n", nullptr},
        {"[Project]\nType=7\nSubtype=1\nCurrent size=-1\nCustom size x=200\nCustom size y=50\n"
         "Custom size unit=1\nCustom size realmm=100\nParams=0.9\n",
         nullptr},
        {"[Project]\nType=7\n[Design]\nImages count=1\n0 id=0\n0 type=4\n", nullptr},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        CProjectFixture f;
        // Card 1 has a corner radius (a share of its size), card 2 a thickness and a number of panels.
        CModelVariation rounded = f.card.m_variations[0];
        rounded.m_paramDefs = {{CModelParam::kKindSize, 0.0f, 50.0f, "Corner radius"}};
        CModelVariation folded = f.card.m_variations[0];
        folded.m_paramDefs = {{CModelParam::kKindFloat, 0.0005f, 0.01f, "Thickness"},
                              {CModelParam::kKindInt, 2.0f, 8.0f, "Panels"}};
        f.card.m_variations.push_back(rounded);
        f.card.m_variations.push_back(folded);
        f.Picture("wood.png", 0xFF885522);  // a texture a text entry names
        EXPECT_EQ(AccountAfterReading(f, c.text), c.line ? std::string(c.line) + "\n" : std::string());
        if (c.line)
            EXPECT_EQ(f.TakeBoxes(), std::string("Some values of the project cannot be used:\n\n") + c.line);
    }
}

// A scene that shows nothing of its objects is named, with the camera value when that is the cause; the
// judgement agrees with what a render of the scene draws.
TEST(ProjectFile, ASceneThatShowsNothingOfItsObjectsIsNamed) {
    const std::string scene = "[Scene]\nVersion=9\nBackground color=<COLOR_FFFFFF>\n[Shadow]\nEnabled=0\n"
                              "[Reflection]\nEnabled=0\n";
    const std::string box = scene + "[Project]\nType=0\n";
    auto camera = [](const std::string& changed) {
        std::string text = "[Camera]\nRotation x=-20\nRotation y=18\nScale x=1\nScale y=1\nScale z=1\n"
                           "Position x=0\nPosition y=0\nPosition z=-5\nZoom=30\n";
        // One or more "Key=value" lines, each replacing the line of its key or added.
        for (std::size_t from = 0; from < changed.size();) {
            const std::size_t end = std::min(changed.find('\n', from), changed.size());
            const std::string line = changed.substr(from, end - from);
            const std::string key = line.substr(0, line.find('=') + 1);
            const std::size_t found = text.find("\n" + key);
            if (found == std::string::npos) {
                text += line + "\n";
            } else {
                const std::size_t at = found + 1;
                text.replace(at, text.find('\n', at) - at, line);
            }
            from = end + 1;
        }
        return text;
    };
    const std::string nothing = "Camera: Nothing of the scene lies in view of the camera";
    std::string rtf = kTwoLineRtf;
    ReplaceAll(rtf, "\r\n", "{_LUMIVEX_BR_}");
    ReplaceAll(rtf, "\n", "{_LUMIVEX_BR_}");
    auto giant = [](const std::string& letters) {
        return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}{\\colortbl ;\\red200\\green20"
               "\\blue20;}\\pard\\qc\\cf1\\f0\\fs10000\\b " +
               letters + "\\par}";
    };
    const std::string zeroScale = ": a camera scale of 0 (or none given) leaves nothing to draw";
    struct CCase {
        const char* what;
        std::string text;
        std::string line;  // empty: none
        bool drawn;
    };
    const CCase cases[] = {
        {"the camera sees the box", box + camera(""), "", true},
        {"no camera section", box, "Camera/Scale x" + zeroScale, false},
        {"a camera scale of 0", box + camera("Scale y=0"), "Camera/Scale y" + zeroScale, false},
        {"the box beyond the far plane", box + camera("Position z=-900000"), nothing, false},
        {"the box behind the camera", box + camera("Position z=900000"), nothing, false},
        {"the box off to the side", box + camera("Position x=400"), nothing, false},
        // The camera inside a letter's box sees the inside of its faces, which are not drawn.
        {"the camera inside a letter", scene + "[Project]\nType=9999\n[Lumivex]\nText3=" + rtf + "\n" +
             camera("Position z=0\nRotation x=0\nRotation y=0\nPosition x=0.5\nPosition y=1"), nothing, false},
        {"the camera sees the text", scene + "[Project]\nType=9999\n[Lumivex]\nText3=" + rtf + "\n" + camera(""), "",
         true},
        // The strongest perspective brings the camera within the block of the letters, between them.
        {"the strongest perspective", scene + "[Project]\nType=9999\n[Lumivex]\nText3=" + rtf + "\n" +
             camera("Perspective=2"), "", true},
        {"an empty text has nothing to show", scene + "[Project]\nType=9999\n[Lumivex]\nText3=\n" + camera(""),
         "", false},
        // Letters a hundred times their size stand to either side of the view, which looks through the gap
        // between two of them: the block's box reaches into the view, no letter does.
        {"the camera between giant letters", scene + "[Project]\nType=9999\n[Lumivex]\nText3=" + giant("Lumivex") +
             "\n" + camera("Zoom=50"), nothing, false},
        {"a giant letter fills the view", scene + "[Project]\nType=9999\n[Lumivex]\nText3=" + giant("U") + "\n" +
             camera("Zoom=50"), "", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CProjectFixture f;
        CStaticGLView& v = f.View();
        v.SuspendUndo(1, 0);
        CIniFile ini = ParsedProject(c.text);
        ASSERT_EQ(v.ReadProject(ini, 1, "", 0, 1, f.folder.Path() + "/"), 0);
        v.SuspendUndo(0, 0);
        f.TakeBoxes();
        EXPECT_EQ(v.NoteNothingInView(), !c.line.empty());
        std::string lines;
        for (const CLoadFailure& entry : g_LoadAccount.Entries()) lines += LoadFailureLine(entry) + "\n";
        EXPECT_EQ(lines, c.line.empty() ? std::string() : c.line + "\n");
        v.StartRender(0, 0, nullptr, 1);
        const RECT r = v.GetLastRenderRect();
        ASSERT_FALSE(r.IsEmpty());
        // Anything drawn differs from the background of the render's first pixel.
        const std::uint32_t background = v.GetRenderBuffer().GetPixel(r.left, r.top);
        bool drawn = false;
        for (int y = r.top; y < r.bottom && !drawn; ++y)
            for (int x = r.left; x < r.right && !drawn; ++x) drawn = v.GetRenderBuffer().GetPixel(x, y) != background;
        EXPECT_EQ(drawn, c.drawn);
    }
}

// A text object whose text section is missing has lost its text; an output size beyond what the
// output takes is named with its limit.
TEST(ProjectFile, AMissingTextSectionAndSizesBeyondTheirLimitsAreNamed) {
    const struct {
        const char* text;  // after "[Scene]\nVersion=9\n"
        const char* line;  // nullptr: none
    } cases[] = {
        {"Count=2\n[Project]\nType=0\n[Project_2]\nType=9999\n", "Lumivex_2: missing: the text object has no text"},
        {"[Project]\nType=9999\n", "Lumivex: missing: the text object has no text"},
        {"[Project]\nType=9999\nText=Old\n", nullptr},
        {"[Project]\nType=9999\n[Lumivex]\nText3=\n", nullptr},
        {"[Project]\nType=0\n[Image]\nCustom size=1\nWidth=200000\n",
         "Image/Width: '200000' is more than the limit of 100000"},
        {"[Project]\nType=0\n[Image]\nHeight=100001\n", "Image/Height: '100001' is more than the limit of 100000"},
        {"[Project]\nType=0\n[Image]\nMargin y2=4001\n", "Image/Margin y2: '4001' is more than the limit of 4000"},
        {"[Project]\nType=0\n[Image]\nDPI=70000\n", "Image/DPI: '70000' is more than the limit of 65535"},
        {"[Project]\nType=0\n[Image]\nWidth=100000\nMargin x1=4000\nDPI=65535\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CProjectFixture f;
        EXPECT_EQ(AccountAfterReading(f, c.text), c.line ? std::string(c.line) + "\n" : std::string());
    }
}

// The sample projects and a project written by the program hold no value the reader cannot use.
TEST(ProjectFile, SampleAndSavedProjectsHoldNoUnusableValue) {
    for (const char* sample : {"booklet", "card", "text_on_gradient_box", "text_shadow_reflection"}) {
        SCOPED_TRACE(sample);
        CProjectFixture f;
        CStaticGLView& v = f.View();
        CIniFile ini(std::string(LUMIVEX_SOURCE_DIR) + "/examples/" + sample + "/project.ini", true, false);
        ASSERT_FALSE(ini.IsEmpty());
        v.SuspendUndo(1, 0);
        v.ReadProject(ini, 1, "", 0, 0, f.folder.Path() + "/");
        v.SuspendUndo(0, 0);
        for (const CLoadFailure& entry : g_LoadAccount.Entries())
            EXPECT_NE(entry.m_kind, CLoadFailure::kValue) << LoadFailureLine(entry);
    }
    CProjectFixture f;
    f.BuildRichScene();
    CStaticGLView& v = f.View();
    const std::string path = f.folder / "rich.lvp";
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    for (const CLoadFailure& entry : g_LoadAccount.Entries())
        EXPECT_NE(entry.m_kind, CLoadFailure::kValue) << LoadFailureLine(entry);
}

// A count beyond its limit is refused before anything is read, and the refusal names the count and
// the limit.
TEST(ProjectFile, ACountBeyondItsLimitIsNamedWithTheLimit) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"[Scene]\nVersion=9\nCount=10000\n", "Scene/Count: '10000' is more than the limit of 1000"},
        {"[Scene]\nVersion=9\nCount=2\n[Project_2]\nType=0\n[Design_2]\nImages count=300\n",
         "Design_2/Images count: '300' is more than the limit of 256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = f.folder / "many.ini";
        CScratchFolder::Write(path, c.text);
        f.TakeBoxes();
        EXPECT_EQ(v.LoadProject(path, "", 0, 0, 1), 6);
        EXPECT_EQ(v.GetLoadRefusal(), c.why);
        EXPECT_NE(f.TakeBoxes().find(c.why), std::string::npos);
    }
    ASSERT_EQ(v.SaveProject(f.folder / "good.lvp", ""), 1);
    ASSERT_EQ(v.LoadProject(f.folder / "good.lvp", "", 0, 0, 1), 0);
    EXPECT_EQ(v.GetLoadRefusal(), "");
}

TEST(ProjectFile, MissingPicturesAndModelFilesAreReportedAndReadingGoesOn) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const std::string text =
        "[Scene]\nVersion=9\nCount=3\n"
        "[Project]\nType=7\n[Design]\nImages count=1\n0 id=0\n0 image=<PRJ_FOLDER>gone.png\n"
        "[Project_2]\nType=10000\nCustom model=<PRJ_FOLDER>gone.glb\n"
        "[Project_3]\nType=0\n[Transformation_3]\nPosition x=0.5\n";
    CIniFile ini = ParsedProject(text);
    v.SuspendUndo(1, 0);
    ASSERT_EQ(v.ReadProject(ini, 1, "", 0, 1, f.folder.Path() + "/"), 0);
    v.SuspendUndo(0, 0);
    // One box for the whole project: the model with its reason, then the picture with its own.
    EXPECT_EQ(f.TakeBoxes(),
              "Custom model not loaded!\n\n" + f.folder / "gone.glb" +
                  ": the file was not found\n\n"
                  "Some images cannot be loaded. May be you moved they to another folder?\n\n" +
                  f.folder / "gone.png" + ": not found");
    ASSERT_EQ(g_LoadAccount.Entries().size(), 2u);
    EXPECT_TRUE(g_LoadAccount.Holds(CLoadFailure::kModel, f.folder / "gone.glb"));
    EXPECT_TRUE(g_LoadAccount.Holds(CLoadFailure::kPicture, f.folder / "gone.png"));
    EXPECT_EQ(v.GetObject(1)->m_type, 0) << "an object whose model file is gone becomes type 0";
    EXPECT_EQ(v.GetObjectSizePreset(1), -1);
    EXPECT_NEAR(v.GetObjectPosition(0, 2), 0.5, 1e-9) << "the objects after it are read";

    // Saved again, the project still names the model file; once the object gets another model it does not.
    CIniFile saved;
    v.WriteProject(saved, 1, "", f.folder.Path() + "/");
    EXPECT_EQ(saved.GetInt("Project_2", "Type", -1), 10000);
    EXPECT_EQ(saved.GetString("Project_2", "Custom model"), "<PRJ_FOLDER>gone.glb");
    v.SetObjectModel(7, 0, 1, 0);
    CIniFile changed;
    v.WriteProject(changed, 1, "", f.folder.Path() + "/");
    EXPECT_EQ(changed.GetInt("Project_2", "Type", -1), 7);
    EXPECT_EQ(changed.GetString("Project_2", "Custom model"), "");

    // A template read never shows the picture message.
    CIniFile templ = ParsedProject(
        "[Scene_9999_1]\nVersion=9\n[Project_9999_1]\nType=7\n[Design_9999_1]\nImages count=1\n"
        "0 id=0\n0 image=/nowhere/gone.png\n");
    v.SuspendUndo(1, 0);
    ASSERT_EQ(v.ReadProject(templ, 1, "_9999_1", 8, 1, ""), 0);
    v.SuspendUndo(0, 0);
    EXPECT_EQ(f.TakeBoxes(), "");
}

// A picture named by a relative path lies beside the project, whatever the working folder of the process;
// saved again, the project names it by the project folder and reads back the same.
TEST(ProjectFile, RelativePicturePathsAreRelativeToTheProjectFolder) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    std::filesystem::create_directories(f.folder / "sub");
    const std::string side = f.Picture("wood.png", 0xFF804020u);
    const std::string back = f.Picture("sub/back.png", 0xFF2040A0u);
    const std::string projectFolder = f.folder.Path() + "/";
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path("/");
    auto read = [&](CIniFile& ini) {
        v.SuspendUndo(1, 0);
        const int result = v.ReadProject(ini, 1, "", 0, 1, projectFolder);
        v.SuspendUndo(0, 0);
        return result;
    };
    CIniFile ini = ParsedProject(
        "[Scene]\nVersion=9\nCount=1\nBackground image=sub\\back.png\n"
        "[Project]\nType=7\n[Design]\nImages count=1\n0 id=0\n0 image=wood.png\n");
    EXPECT_EQ(read(ini), 0);
    EXPECT_EQ(f.TakeBoxes(), "");
    EXPECT_TRUE(g_LoadAccount.Empty());
    EXPECT_EQ(v.GetScene().GetSlotSpec(0, 0), side);
    EXPECT_EQ(v.GetBackgroundImagePath(), back);

    CIniFile saved;
    v.WriteProject(saved, 1, "", projectFolder);
    EXPECT_EQ(saved.GetString("Design", "0 image"), "<PRJ_FOLDER>wood.png");
    EXPECT_EQ(saved.GetString("Scene", "Background image"), "<PRJ_FOLDER>sub/back.png");
    EXPECT_EQ(read(saved), 0);
    EXPECT_TRUE(g_LoadAccount.Empty());
    EXPECT_EQ(v.GetScene().GetSlotSpec(0, 0), side);
    EXPECT_EQ(v.GetBackgroundImagePath(), back);
    std::filesystem::current_path(kept);
}

// A long read lets the window's messages through after each picture it moves the progress bar for
// (the window repaints and the bar moves), and only when it reads pictures.
TEST(ProjectFile, EveryPictureReadLetsTheWindowMessagesThrough) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    f.Picture("red.png", 0xFFFF0000);
    f.Picture("green.png", 0xFF00FF00);
    const std::string text =
        "[Scene]\nVersion=9\nCount=2\n[Project]\nType=0\n"
        "[Project_2]\nType=7\n[Design_2]\nImages count=2\n0 id=0\n0 image=<PRJ_FOLDER>red.png\n"
        "1 id=1\n1 image=<PRJ_FOLDER>green.png\n";
    CIniFile ini = ParsedProject(text);
    auto& pumps = f.preview->host.pumps;
    v.SuspendUndo(1, 0);
    ASSERT_EQ(v.ReadProject(ini, 1, "", 0, 1, f.folder.Path() + "/"), 0);
    v.SuspendUndo(0, 0);
    // Object 1 has no "Images count": its eight side names of old are read, each let through with up to
    // 30 messages. Object 2: positions 0 + 8 and 1 + 8, each followed by up to 15.
    std::vector<std::pair<int, int>> expected;
    for (int j = 0; j < 8; ++j) expected.emplace_back(j, 30);
    expected.insert(expected.end(), {{8, 15}, {9, 15}});
    EXPECT_EQ(pumps, expected);

    pumps.clear();
    v.SuspendUndo(1, 0);
    ASSERT_EQ(v.ReadProject(ini, 1, "", 0, 0, f.folder.Path() + "/"), 0);
    v.SuspendUndo(0, 0);
    EXPECT_TRUE(pumps.empty()) << "a read without pictures has no long waits";
}

// Everything a project names and cannot load is told in one box after the reading: a text texture
// (whose letters would be drawn black), a model, a damaged background and characters no font draws.
// Reading the project as an undo state shows nothing, and a project that loads whole clears the account.
TEST(ProjectFile, OneBoxNamesEverythingTheProjectCannotLoad) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    CScratchFolder::Write(f.folder / "cut.png", "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR");
    const std::string text =
        "[Scene]\nVersion=9\nCount=2\nBackground image=<PRJ_FOLDER>cut.png\n"
        "[Project]\nType=9999\n[Lumivex]\nText version=3\n"
        "Text3={\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}"
        "{\\colortbl ;\\red1\\green0\\blue1;}\\f0\\fs100\\cf1 Ab\\u20013?\\par}\n"
        "Texture count=1\nTexture 0 id=1\nTexture 0 type=1\nTexture 0 file=<PRJ_FOLDER>missing.png\n"
        "[Project_2]\nType=10000\nCustom model=<PRJ_FOLDER>gone.glb\n";
    CIniFile ini = ParsedProject(text);
    f.TakeBoxes();
    v.SuspendUndo(1, 0);
    ASSERT_EQ(v.ReadProject(ini, 1, "", 0, 1, f.folder.Path() + "/"), 0);
    v.SuspendUndo(0, 0);
    const std::string boxes = f.TakeBoxes();
    EXPECT_EQ(boxes.find('|'), std::string::npos) << "one box: " << boxes;
    for (const std::string& line : std::vector<std::string>{
             "Custom model not loaded!\n\n" + f.folder / "gone.glb" + ": the file was not found",
             std::string("Some images cannot be loaded. May be you moved they to another folder?\n\n"),
             f.folder / "missing.png" + ": not found", f.folder / "cut.png" + ": damaged",
             std::string("No installed font can draw these characters:\n\n\u4e2d (U+4E2D): "
                         "no installed font can draw them")})
        EXPECT_TRUE(Contains(boxes, line)) << line << "\nin\n" << boxes;
    EXPECT_TRUE(g_LoadAccount.Holds(CLoadFailure::kTextTexture, f.folder / "missing.png"));
    EXPECT_TRUE(g_LoadAccount.Holds(CLoadFailure::kBackground, f.folder / "cut.png"));

    // The same text as an undo state: no box.
    CIniFile state = ParsedProject(text);
    v.SuspendUndo(1, 0);
    ASSERT_EQ(v.ReadProject(state, 0, "", 0, 1, f.folder.Path() + "/"), 0);
    v.SuspendUndo(0, 0);
    EXPECT_EQ(f.TakeBoxes(), "");

    // A project that loads whole: no box, nothing in the account.
    CIniFile clean = ParsedProject("[Scene]\nVersion=9\nCount=1\n[Project]\nType=7\n");
    v.SuspendUndo(1, 0);
    ASSERT_EQ(v.ReadProject(clean, 1, "", 0, 1, f.folder.Path() + "/"), 0);
    v.SuspendUndo(0, 0);
    EXPECT_EQ(f.TakeBoxes(), "");
    EXPECT_TRUE(g_LoadAccount.Empty());
}

// Files that cannot be loaded: each fails with its code and a message, and the document stays as it
// was, objects, output and batch settings included.
TEST(ProjectFile, FailedLoadsKeepTheDocument) {
    CProjectFixture f;
    f.BuildRichScene();
    CStaticGLView& v = f.View();
    const std::string good = f.folder / "good.lvp";
    ASSERT_EQ(v.SaveProject(good, ""), 1);
    const std::string goodBytes = CScratchFolder::Read(good);
    auto project = [](const std::string& text) {
        return "[Scene]\nVersion=9\nCount=2\n[Project]\nType=0\n" + text;
    };
    auto archive = [&](const std::string& name, const std::string& text) {
        const std::string path = f.folder / name;
        CDataArchive a(path, 1);
        a.AddEntryFromMemory(text.data(), text.size(), "project.ini");
        return path;
    };
    auto plain = [&](const std::string& name, const std::string& bytes) {
        CScratchFolder::Write(f.folder / name, bytes);
        return f.folder / name;
    };
    struct CCase {
        const char* name;
        std::string path;
        int result;
        const char* message;
    };
    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 7919 + 13) & 0xFF);
    const std::vector<CCase> cases = {
        {"missing file", f.folder / "none.lvp", 2, "Project file not found:"},
        {"binary garbage", plain("garbage.lvp", garbage), 2, "This file is damaged or is not a Lumivex project:"},
        {"text that is no project", plain("notes.lvp", "[Colors]\nred=1\nhello\n"), 2,
         "This file is damaged or is not a Lumivex project:"},
        {"truncated archive", plain("cut.lvp", goodBytes.substr(0, goodBytes.size() / 2)), 2,
         "This file is damaged or is not a Lumivex project:"},
        {"a million objects", archive("many.lvp", "[Scene]\nVersion=9\nCount=1000000\n"), 6,
         "This project file is damaged"},
        {"absurd texture count", archive("tex.lvp", project("[Lumivex]\nTexture count=99999999\n")), 6,
         "This project file is damaged"},
        {"absurd image count", archive("img.lvp", project("[Design_2]\nImages count=2147483647\n")), 6,
         "This project file is damaged"},
        {"type missing from the catalogue", archive("type.lvp", project("[Project_2]\nType=33\n")), 5,
         nullptr},
        {"variation missing", archive("variation.lvp", project("[Project_2]\nType=7\nSubtype=4\n")), 5,
         nullptr},
        {"type 45 before version 8",
         archive("old.lvp", "[Scene]\nVersion=7\nCount=2\n[Project]\nType=0\n[Project_2]\nType=45\n"), 3,
         nullptr},
    };
    // Values the project text keeps only in part: a light angle's fraction, the own size of an object
    // that uses a size preset.
    v.SuspendUndo(1, 0);
    v.SetLightAngle(0, 0, 95.5f, 0);
    v.SetCustomSizeX(55.0f, 1, 0);
    v.SuspendUndo(0, 0);
    ASSERT_EQ(v.GetObjectSizePreset(1), 0);
    v.SetModified(1, 0);
    const std::string before = f.Document();
    const int selection = v.m_editorSelection = 42;
    v.GetScene().SetCurrentObject(1);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        f.TakeBoxes();
        EXPECT_EQ(v.LoadProject(c.path, "", 0, 1, 1), c.result);
        const std::string boxes = f.TakeBoxes();
        if (c.message) {
            EXPECT_TRUE(Contains(boxes, c.message)) << boxes;
            EXPECT_TRUE(Contains(boxes, c.path)) << boxes;
        } else {
            EXPECT_EQ(boxes, "") << "results 3 to 5 are reported by the caller";
        }
        EXPECT_EQ(f.Document(), before);
        EXPECT_EQ(v.GetScene().GetCurrentObject(), 1);
        EXPECT_EQ(v.m_editorSelection, selection);
        EXPECT_EQ(v.IsModified(), 1);
        EXPECT_EQ(v.GetUndoSuspendCount(), 0);
        EXPECT_EQ(v.GetSideImagePath(1, 1), f.folder / "green.png");
        EXPECT_FLOAT_EQ(v.GetScene().GetLightParam(0, 0), 95.5f);
        EXPECT_FLOAT_EQ(v.GetObject(1)->m_ownSize.m_sizeX, 55.0f);
    }
}

// A GL that has no display list left for the letters of a text: the load fails with its reason and
// leaves the document as it was; once lists are given again the same project loads.
TEST(ProjectFile, ALoadWithoutDisplayListsForItsLettersFails) {
    CProjectFixture f;
    f.BuildRichScene();
    CStaticGLView& v = f.View();
    v.SetModified(1, 0);
    const std::string before = f.Document();
    // A face and letters that no object of the scene has built yet.
    const std::string path = f.folder / "serif.lvp";
    {
        CDataArchive a(path, 1);
        const std::string text =
            "[Scene]\nVersion=9\nCount=1\n[Project]\nType=9999\n[Lumivex]\nText version=3\n"
            "Text3={\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Serif;}}\\pard\\f0\\fs100 Wqz\\par}\n";
        ASSERT_NE(a.AddEntryFromMemory(text.data(), text.size(), "project.ini"), nullptr);
    }
    static int asked = 0;
    asked = 0;
    const auto genLists = g_GL.GenLists;
    g_GL.GenLists = [](GLsizei) -> GLuint {
        ++asked;
        return 0;
    };
    f.preview->sink.lines.clear();
    const int failed = v.LoadProject(path, "", 0, 1, 1);
    g_GL.GenLists = genLists;
    EXPECT_EQ(failed, 7);
    EXPECT_GT(asked, 0);
    const std::vector<std::string> lines = f.preview->sink.lines;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return Contains(line, "its texts need more graphics memory than there is") && Contains(line, path);
    })) << ::testing::PrintToString(lines);
    EXPECT_EQ(f.Document(), before);
    EXPECT_EQ(v.IsModified(), 1);

    ASSERT_EQ(v.LoadProject(path, "", 0, 1, 1), 0);
    ASSERT_EQ(v.GetScene().GetObjectCount(), 1);
    EXPECT_EQ(v.GetObject(0)->m_glyphFailures, 0);
}

TEST(ProjectFile, ShadowImageIsStoredOnlyOnRequest) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    // A single-light shadow: its capture completes (the quick grid of type 4 does not).
    v.SetShadowType(1, 0);
    v.RecomputeShadowTexture();
    CMask8* shadow = v.GetScene().m_shadowImage.get();
    ASSERT_TRUE(shadow && shadow->IsValid());
    ASSERT_EQ(v.GetScene().GetShadowTextureComplete(), 1);
    const std::size_t bytes = static_cast<std::size_t>(shadow->m_width) * shadow->m_height;
    for (std::size_t i = 0; i < bytes; ++i) shadow->m_data[i] = static_cast<BYTE>(i * 31);
    const std::vector<BYTE> stored(shadow->m_data, shadow->m_data + bytes);

    const std::string path = f.folder / "shadow.lvp";
    ASSERT_EQ(v.SaveProject(path, "", true), 1);
    std::vector<unsigned char> member;
    ASSERT_TRUE(LoadArchiveEntryBytes(path + "|shadowtexture.dib", member));
    EXPECT_EQ(member.size(), bytes);

    std::fill(shadow->m_data, shadow->m_data + bytes, BYTE{0});
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    shadow = v.GetScene().m_shadowImage.get();
    EXPECT_EQ(v.GetScene().GetShadowTextureComplete(), 1);
    // Blurring works on its own copy for the texture; the stored bytes are read back unchanged.
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), shadow->m_data)) << "the stored shadow is used";

    // A save without the request drops the member the file had.
    ASSERT_EQ(v.SaveProject(path, "", false), 1);
    EXPECT_FALSE(LoadArchiveEntryBytes(path + "|shadowtexture.dib", member));
    EXPECT_FALSE(LoadArchiveEntryString(path + "|project.ini").empty());

    // Saving with the request while the shadow is not complete stores nothing.
    v.GetScene().SetShadowTextureComplete(0);
    ASSERT_EQ(v.SaveProject(path, "", true), 1);
    EXPECT_FALSE(LoadArchiveEntryBytes(path + "|shadowtexture.dib", member));

    // A member of another size is ignored: the shadow is computed anew.
    {
        CDataArchive a(path, 1);
        const std::string small(10, 'x');
        a.AddEntryFromMemory(small.data(), small.size(), "shadowtexture.dib");
    }
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    EXPECT_EQ(v.GetScene().GetShadowTextureComplete(), 1);
}

TEST(ProjectFile, FailedSaveKeepsTheOldFile) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    EXPECT_EQ(v.SaveProject(f.folder / "no-such-folder/a.lvp", ""), 0);
    v.SetModified(1, 0);
    // A target that cannot be replaced (a folder of that name) is left as it was.
    const std::string blocked = f.folder / "blocked.lvp";
    std::filesystem::create_directory(blocked);
    CScratchFolder::Write(blocked + "/keep.txt", "keep");
    EXPECT_EQ(v.SaveProject(blocked, ""), 0);
    EXPECT_EQ(v.IsModified(), 1);
    EXPECT_EQ(CScratchFolder::Read(blocked + "/keep.txt"), "keep");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.folder.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

// "--updateprojectfile" keeps the replaced project as NAME_BACKUP.EXT; a template collection written
// under the switch keeps every template it held and gets no backup.
TEST(ProjectFile, BackupSwitchKeepsTheReplacedProjectAndLeavesTemplateCollectionsWhole) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    v.SetArguments({"--updateprojectfile"});
    const std::string project = f.folder / "card.lvp";
    const std::string backup = f.folder / "card_BACKUP.lvp";
    ASSERT_EQ(v.SaveProject(project, ""), 1);
    EXPECT_FALSE(std::filesystem::exists(backup)) << "nothing was replaced";
    const std::string first = CScratchFolder::Read(project);
    v.SetObjectPosition(0, 2.5, 1, 0);
    ASSERT_EQ(v.SaveProject(project, ""), 1);
    EXPECT_EQ(CScratchFolder::Read(backup), first);
    EXPECT_NE(CScratchFolder::Read(project), first);

    const std::string collection = f.folder / "templates.ini";
    v.SaveProject(collection, "_9999_1");
    v.SaveProject(collection, "_9999_2");
    const CIniFile written(collection, true, false);
    EXPECT_EQ(written.GetInt("Scene_9999_1", "Count", -1), 1) << "the first template is kept";
    EXPECT_EQ(written.GetInt("Scene_9999_2", "Count", -1), 1);
    EXPECT_FALSE(std::filesystem::exists(f.folder / "templates_BACKUP.ini"));
    v.SetArguments({});
}

TEST(ProjectFile, NumbersAreWrittenAndReadInTheCLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    struct CRestore {
        ~CRestore() { std::setlocale(LC_ALL, "C"); }
    } restore;
    CProjectFixture f;
    CStaticGLView& v = f.View();
    v.SuspendUndo(1, 0);
    v.SetShadowIntensity(0.25f, 0);
    v.SetVideoFrameRate(12.5f);
    v.SuspendUndo(0, 0);
    const std::string path = f.folder / "locale.lvp";
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    const CIniFile stored = ParsedProject(CProjectFixture::ProjectText(path));
    EXPECT_EQ(stored.GetString("Shadow", "Intensity"), "0.25");
    EXPECT_EQ(stored.GetString("Video", "Frame rate"), "12.5");
    v.SuspendUndo(1, 0);
    v.SetShadowIntensity(0.75f, 0);
    v.SuspendUndo(0, 0);
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    EXPECT_FLOAT_EQ(v.GetScene().GetShadowIntensity(), 0.25f);
    EXPECT_FLOAT_EQ(v.m_videoFrameRate, 12.5f);
}

// What the user sees: the scene rendered before saving and after loading the file into a reset
// control is the same picture (a tolerant comparison; both pictures are written to the build folder).
TEST(ProjectFile, LoadedProjectRendersLikeTheSavedScene) {
    CProjectFixture f;
    f.BuildRichScene();
    CStaticGLView& v = f.View();
    // The preview area is small; a closer camera fills it.
    v.SetZoom(30.0f, 0);
    auto render = [&] {
        v.RecomputeShadowTexture();
        v.StartRender(0, 0, nullptr, 1);
        const RECT r = v.GetLastRenderRect();
        const CDib& buffer = v.GetRenderBuffer();
        std::vector<std::uint8_t> rgba =
            lumivex_test::BgraToRgba(reinterpret_cast<const std::uint8_t*>(buffer.GetRow(r.top) + r.left),
                                     r.Width(), r.Height(), buffer.GetStride() * 4);
        return std::make_tuple(rgba, r.Width(), r.Height());
    };
    const auto [saved, w, h] = render();
    ASSERT_GT(w, 0);
    const std::string path = f.folder / "look.lvp";
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    // Another scene in between (a scene reset would also put the program's drawing hooks back).
    v.SuspendUndo(1, 0);
    v.DeleteObject(2, 0);
    v.SetObjectPosition(0, 1.0, 1, 0);
    v.SetCameraRotation(1, -60.0, 0);
    v.SetShadowType(0, 0);
    v.SuspendUndo(0, 0);
    ASSERT_EQ(v.LoadProject(path, "", 0, 0, 1), 0);
    const auto [loaded, w2, h2] = render();
    ASSERT_EQ(w2, w);
    ASSERT_EQ(h2, h);
    const std::string out = std::string(LUMIVEX_BINARY_DIR) + "/test-output/";
    std::filesystem::create_directories(out);
    lumivex_test::WritePngRgba(out + "project_saved.png", saved.data(), w, h);
    lumivex_test::WritePngRgba(out + "project_loaded.png", loaded.data(), w, h);
    const lumivex_test::CompareResult result = lumivex_test::CompareRgba(loaded.data(), saved.data(), w, h);
    EXPECT_EQ(result.failingBlocks, 0) << "max difference " << result.maxDifference;
    // The picture shows the scene, not only the background.
    EXPECT_LT(
        lumivex_test::PercentWithin(saved.data(), std::vector<std::uint8_t>(saved.size(), 0).data(), w, h, 0),
        100.0);
}

TEST(ProjectFile, LoadRefusesWhileTheRenderDoesNotStop) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    const std::string path = f.folder / "wait.lvp";
    ASSERT_EQ(v.SaveProject(path, ""), 1);
    const std::string before = f.Document();
    preview_test::g_Gate.stubborn = true;
    v.StartRender(1, 1, preview_test::GateCallback, 1);
    ASSERT_TRUE(preview_test::WaitFor([] { return preview_test::g_Gate.entered.load(); }));
    f.TakeBoxes();
    EXPECT_EQ(v.LoadProject(path, "", 0, 1, 1), 1);
    EXPECT_EQ(f.TakeBoxes(), "Error (lp): rendering not stopped!");
    EXPECT_EQ(v.GetUndoSuspendCount(), 0);
    // The worker answers the stop request now.
    preview_test::g_Gate.stubborn = false;
    EXPECT_EQ(v.StopRender(), 1);
    f.preview->host.RunPosted();
    EXPECT_EQ(f.Document(), before);
}
