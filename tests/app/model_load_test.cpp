// The main window while a project's model is read: a model the importer hangs on brings up the small
// progress window naming the file, whose Cancel ends the import and leaves the project open with the
// model as one that could not be loaded. A batch run from the window over projects that fail goes on to
// its end without a box per project.
#include <gtest/gtest.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/batch_dialog.h"
#include "engine/object_3d.h"
#include "english_main_window.h"
#include "modal_script.h"
#include "support/scratch_folder.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

void WriteModelLoadFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Watches for the model's progress window while the window waits: notes what it says and whether the
// main window takes input meanwhile, takes its picture, then presses its Cancel.
class CCancelWhenShown : public wxTimer {
public:
    explicit CCancelWhenShown(std::string shot) : m_shot(std::move(shot)) { Start(30); }
    ~CCancelWhenShown() override { Stop(); }
    void Notify() override {
        if (cancelled) return;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress || !progress->IsShown()) continue;
            for (wxWindow* child : progress->GetChildren())
                if (auto* label = dynamic_cast<wxStaticText*>(child))
                    texts.push_back(label->GetLabel().ToStdString(wxConvUTF8));
            mainEnabled = g_MainDlg->IsEnabled();
            shot = SaveShot(progress, m_shot);
            cancelled = ClickButton(progress, wxID_CANCEL);
            return;
        }
    }
    std::vector<std::string> texts;
    std::string shot;
    bool mainEnabled = true;
    bool cancelled = false;

private:
    std::string m_shot;
};

class ModelLoad : public CEnglishMainWindow {
protected:
    // A project whose one object names a 21-byte PLY header, on which the importer works until its time
    // limit: the window must not wait for it.
    void CancelTheHangingModel(const std::string& shotName) {
        const CScratchFolder folder("lumivex-model-load");
        const std::string model = folder / "cut.ply";
        WriteModelLoadFile(model, "ply\nformat ascii 1.0\n");
        const std::string project = folder / "hang.lvp";
        WriteModelLoadFile(
            project,
            "[Scene]\nVersion=9\nCount=1\n[Project]\nType=10000\nCustom model=<PRJ_FOLDER>cut.ply\n");

        CCancelWhenShown watcher(shotName);
        m_dlg->OpenProject(project, true, true);
        EXPECT_TRUE(watcher.cancelled) << "no progress window with Cancel came";
        EXPECT_FALSE(watcher.mainEnabled) << "the main window took input during the load";
        EXPECT_FALSE(watcher.shot.empty());
        bool named = false;
        for (const std::string& text : watcher.texts)
            named = named || (text.find("Loading model…") != std::string::npos &&
                              text.find("cut.ply") != std::string::npos);
        EXPECT_TRUE(named) << "the progress window does not name the model";

        // The project is open, its object stands in for the model, which counts as not loaded.
        EXPECT_EQ(m_dlg->GetProjectPath(), project);
        EXPECT_EQ(View().GetObject(0)->m_unloadedModelPath, model);
        ASSERT_EQ(View().m_failedModels.count(model), 1u);
        EXPECT_EQ(View().m_failedModels.at(model), "the import was cancelled");
        PumpEvents(50);
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_FALSE(dynamic_cast<wxGenericProgressDialog*>(w) && w->IsShown())
                << "the progress window stays";
        EXPECT_TRUE(m_dlg->IsEnabled());
    }
};

}  // namespace

TEST_F(ModelLoad, CancelEndsTheImportAndTheProjectOpensWithoutTheModel) {
    CancelTheHangingModel("model_loading");
}

TEST_F(ModelLoad, CancelEndsTheImportAndTheProjectOpensWithoutTheModel_Dpi144) {
    CancelTheHangingModel("model_loading");
}

// Five projects by a mask: two good, two damaged, one whose model file is gone. The run goes through all
// of them, its summary counts the failures, and no box stops it on the way.
TEST_F(ModelLoad, ABatchOverFailingProjectsRunsToItsEndWithoutABoxPerProject) {
    const CScratchFolder folder("lumivex-batch-failing");
    const std::string card = std::string(LUMIVEX_BINARY_DIR) + "/examples/card.lvp";
    if (!fs::exists(card)) GTEST_SKIP() << "no sample projects in this build";
    fs::create_directories(folder / "in");
    fs::create_directories(folder / "out");
    fs::copy_file(card, folder / "in/a.lvp");
    fs::copy_file(card, folder / "in/b.lvp");
    WriteModelLoadFile(folder / "in/c.lvp", "this is no project\n");
    WriteModelLoadFile(folder / "in/d.lvp", std::string(300, '\0'));
    WriteModelLoadFile(
        folder / "in/e.lvp",
        "[Scene]\nVersion=9\nCount=1\n[Project]\nType=10000\nCustom model=<PRJ_FOLDER>gone.glb\n");
    const std::string project = folder / "main.lvp";
    fs::copy_file(card, project);
    m_dlg->OpenProject(project, false, true);
    View().SetModified(0, 0);
    m_sink.boxes.clear();

    CModalScript script({[&](wxDialog* dialog) {
        auto* d = dynamic_cast<CBatchProcessingDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        d->BatchArgs = {
            folder / "in/*.lvp", "-res", folder / "out/{PROJECT_FILE}.png", "-iw", "64", "-ih", "48"};
        d->EndModal(batchdlg::IDC_START);
    }});
    EXPECT_EQ(RunBatchProcessingCommand(*m_dlg), 0);
    EXPECT_EQ(script.next, 1u);
    EXPECT_EQ(script.unexpected, 0);
    // Only the run's closing word.
    EXPECT_EQ(m_sink.boxes,
              (std::vector<std::string>{"Batch processing has finished.\n5 files processed, 3 failed."}));
    int written = 0;
    for (const auto& entry : fs::directory_iterator(folder / "out"))
        written += entry.path().extension() == ".png";
    EXPECT_EQ(written, 2);
    EXPECT_EQ(m_dlg->GetProjectPath(), project);
}
