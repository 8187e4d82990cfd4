// An object whose model file could not be loaded: its stand-in keeps the pictures the project gave the
// model and a save writes them back as they were; a model that failed is not read again by undo, redo
// or a second object of the file, and a new open of the project tries it afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "document/project_file_helpers.h"
#include "engine/load_account.h"
#include "engine/model/model_cache.h"
#include "engine/object_3d.h"
#include "foundation/ini_file.h"

using namespace project_test;

namespace {

using StandInKeys = std::vector<std::pair<std::string, std::string>>;

bool StandInHas(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void WriteStandInFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The picture keys of a section as a saved file holds them.
StandInKeys SavedDesignKeys(const std::string& projectText, const std::string& section) {
    CIniFile ini;
    ini.Parse(projectText.data(), projectText.size());
    StandInKeys keys;
    for (const auto& [name, entries] : ini.GetSections())
        if (name == section)
            for (const auto& [key, value] : entries)
                if (key != "object color") keys.emplace_back(key, value);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// As the file holds them, in the order of their names.
const StandInKeys kWoodKeys = {{"0 crop", "1,2,30,40"}, {"0 effects", "3"},
                               {"0 id", "20"},          {"0 image", "<PRJ_FOLDER>wood.png"},
                               {"0 type", "1"},         {"images count", "1"}};

// A project of a text and an object whose model file is missing and which has a picture of its own.
std::string WoodProject() {
    return "[Scene]\nVersion=9\nCount=2\n"
           "[Project]\nType=9999\n"
           "[Project_2]\nType=10000\nCustom model=<PRJ_FOLDER>gone.glb\n"
           "[Design_2]\nImages count=1\n0 id=20\n0 type=1\n0 effects=3\n0 crop=1,2,30,40\n"
           "0 image=<PRJ_FOLDER>wood.png\n";
}

}  // namespace

TEST(ModelStandIn, KeepsThePicturesOfItsModelAndASaveWritesThemBack) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    f.Picture("wood.png", 0xFF8B5A2B);
    const std::string project = f.folder / "wood.lvp";
    WriteStandInFile(project, WoodProject());

    ASSERT_EQ(v.LoadProject(project, "", 0, 1, 1), 0);
    ASSERT_EQ(v.GetObject(1)->m_unloadedModelPath, f.folder / "gone.glb");
    // The picture is the model's, not the stand-in's: neither loaded nor reported.
    const std::string boxes = f.TakeBoxes();
    EXPECT_FALSE(StandInHas(boxes, "wood.png")) << boxes;
    EXPECT_FALSE(g_LoadAccount.Holds(CLoadFailure::kPicture, f.folder / "wood.png"));

    // Saved beside the project, the keys come back byte for byte; an undo and a redo change nothing.
    const std::string again = f.folder / "again.lvp";
    ASSERT_EQ(v.SaveProject(again, ""), 1);
    EXPECT_EQ(SavedDesignKeys(CProjectFixture::ProjectText(again), "design_2"), kWoodKeys);
    v.SetObjectPosition(0, 0.25, 0, 0);
    v.StepUndo(1);
    v.StepUndo(0);
    ASSERT_EQ(v.SaveProject(again, ""), 1);
    EXPECT_EQ(SavedDesignKeys(CProjectFixture::ProjectText(again), "design_2"), kWoodKeys);
    EXPECT_EQ(f.TakeBoxes(), "");

    // Saved into another folder, the picture is still the same file.
    const std::string elsewhere = f.folder / "sub";
    std::filesystem::create_directories(elsewhere);
    ASSERT_EQ(v.SaveProject(elsewhere + "/moved.lvp", ""), 1);
    StandInKeys moved = kWoodKeys;
    moved[3].second = f.folder / "wood.png";
    EXPECT_EQ(SavedDesignKeys(CProjectFixture::ProjectText(elsewhere + "/moved.lvp"), "design_2"), moved);

    // Once the object gets a model of its own, the kept pictures go with the file's reference.
    v.SetObjectModel(CProjectFixture::kCardType, 0, 1, 0);
    ASSERT_EQ(v.SaveProject(again, ""), 1);
    const StandInKeys card = SavedDesignKeys(CProjectFixture::ProjectText(again), "design_2");
    for (const auto& [key, value] : card) EXPECT_NE(value, "<PRJ_FOLDER>wood.png") << key;
}

TEST(ModelStandIn, AFailedModelIsNotReadAgainUntilTheProjectIsOpenedAgain) {
    CProjectFixture f;
    CStaticGLView& v = f.View();
    // A file the importer refuses, named by two objects, and a file that is not there yet.
    WriteStandInFile(f.folder / "broken.glb", "this is no model\n");
    const std::string project = f.folder / "models.lvp";
    WriteStandInFile(project,
                     "[Scene]\nVersion=9\nCount=3\n"
                     "[Project]\nType=10000\nCustom model=<PRJ_FOLDER>broken.glb\n"
                     "[Project_2]\nType=10000\nCustom model=<PRJ_FOLDER>broken.glb\n"
                     "[Project_3]\nType=10000\nCustom model=<PRJ_FOLDER>later.obj\n");

    const int before = GetCustomModelReadCount();
    ASSERT_EQ(v.LoadProject(project, "", 0, 1, 1), 0);
    EXPECT_EQ(GetCustomModelReadCount() - before, 2) << "each file is read once";
    EXPECT_EQ(v.m_failedModels.size(), 2u);
    EXPECT_EQ(v.GetObject(1)->m_unloadedModelPath, f.folder / "broken.glb");
    // The box of a file comes once, also when two objects name it.
    const std::string boxes = f.TakeBoxes();
    const std::string named = "\n\n" + f.folder / "broken.glb" + "\n";
    EXPECT_EQ(boxes.find(named), boxes.rfind(named)) << boxes;

    v.ResetUndoHistory();
    v.SetObjectPosition(0, 0.5, 2, 0);
    v.SetObjectPosition(1, 0.5, 2, 0);
    const int afterOpen = GetCustomModelReadCount();
    for (int undo : {1, 1, 0, 0, 1}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        v.StepUndo(undo);
        EXPECT_EQ(GetCustomModelReadCount(), afterOpen);
        EXPECT_EQ(f.TakeBoxes(), "");
        EXPECT_EQ(v.GetObject(0)->m_unloadedModelPath, f.folder / "broken.glb");
        EXPECT_EQ(v.GetObject(2)->m_unloadedModelPath, f.folder / "later.obj");
    }

    // Opened again, the files are tried afresh: the one that has come meanwhile loads.
    WriteStandInFile(f.folder / "later.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(v.LoadProject(project, "", 0, 1, 1), 0);
    EXPECT_EQ(GetCustomModelReadCount() - afterOpen, 2);
    EXPECT_EQ(v.GetObject(2)->m_type, CPellanorView::kImportedModelType);
    ASSERT_EQ(v.m_failedModels.size(), 1u);
    EXPECT_EQ(v.m_failedModels.begin()->first, f.folder / "broken.glb");
}
