// The main window while a project's model is read: a model the importer hangs on brings up the small
// progress window naming the file, whose Cancel ends the import and leaves the project open with the
// model as one that could not be loaded. The same holds wherever else the window reads a model: a model
// picked on the Project page, an undo step back to a model the cache let go, a template of the
// new-project wizard; and a batch run from the window keeps its log window painted, whose Cancel ends
// the import. What arrives while the model is read waits for the load's end. A batch run from the window
// over projects that fail goes on to its end without a box per project.
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/batch_dialog.h"
#include "app/logic/new_wizard_logic.h"
#include "app/new_wizard.h"
#include "app/preview_window.h"
#include "controls/model_load_progress.h"
#include "controls/tab_ctrl_ex.h"
#include "document/size_move_burst.h"
#include "engine/model/model_cache.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "english_main_window.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "modal_script.h"
#include "output/dialogs/process_dialog.h"
#include "pages/project_page.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

void WriteModelLoadFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A PLY header cut after its first lines: the importer works on it until its time limit.
const char* const kHangingPly = "ply\nformat ascii 1.0\n";
// One triangle, which the importer reads at once.
const char* const kTrianglePly =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

// A project of one imported-model object naming `model` beside it.
std::string ModelProject(const std::string& model) {
    return "[Scene]\nVersion=9\nCount=1\n[Project]\nType=10000\nCustom model=<PRJ_FOLDER>" + model + "\n";
}

// Watches for the model's progress window while the window waits: notes what it says and whether the
// main window takes input meanwhile, takes its picture, then presses its Cancel.
class CCancelWhenShown : public wxTimer {
public:
    // `over`: a window the progress shows over, taken in a second picture together with it.
    explicit CCancelWhenShown(std::string shot, wxWindow* over = nullptr)
        : m_shot(std::move(shot)), m_over(over) {
        Start(30);
    }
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
            if (whileShown) whileShown();
            shot = SaveShot(progress, m_shot);
            if (m_over)
                SaveScreenShot(wxRect(m_over->GetScreenPosition(), m_over->GetSize())
                                   .Union(wxRect(progress->GetScreenPosition(), progress->GetSize())),
                               m_shot + "_over");
            cancelled = ClickButton(progress, wxID_CANCEL);
            return;
        }
    }
    // Runs while the progress window shows, before its Cancel is pressed.
    std::function<void()> whileShown;
    std::vector<std::string> texts;
    std::string shot;
    bool mainEnabled = true;
    bool cancelled = false;

private:
    std::string m_shot;
    wxWindow* m_over;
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

    // What the progress window showed while `load` read a model that hangs: it named `file` while the main
    // window took no input, and its Cancel ended the load, after which the window is as it was.
    void ExpectCancelledWhileShown(const std::string& name, const std::string& file, wxWindow* over,
                                   const std::function<void()>& load) {
        CCancelWhenShown watcher("model_loading_" + name, over);
        load();
        EXPECT_TRUE(watcher.cancelled) << name << ": no progress window with Cancel came";
        EXPECT_FALSE(watcher.mainEnabled) << name << ": the main window took input during the load";
        bool named = false;
        for (const std::string& text : watcher.texts)
            named = named || (text.find("Loading model…") != std::string::npos &&
                              text.find(file) != std::string::npos);
        EXPECT_TRUE(named) << name << ": the progress window does not name " << file;
        PumpEvents(50);
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_FALSE(dynamic_cast<wxGenericProgressDialog*>(w) && w->IsShown())
                << name << ": the progress window stays";
        EXPECT_TRUE(m_dlg->IsEnabled()) << name;
    }

    // The Project page has no tab: like its own picture, it is shown in a window of its own while the
    // model is picked over it, then put back.
    void ShowProjectPage(wxFrame& frame) {
        CProjectPage& page = *m_dlg->GetProjectPage();
        frame.SetClientSize(page.GetSize());
        page.Reparent(&frame);
        page.Move(0, 0);
        page.Show();
        frame.Show();
        PumpEvents(100);
    }
    void PutProjectPageBack(wxFrame& frame) {
        CProjectPage& page = *m_dlg->GetProjectPage();
        page.Hide();
        page.Reparent(m_dlg);
        frame.Hide();
    }

    // Every window load other than File, Open, on a model the importer hangs on: each shows the progress
    // window, and its Cancel leaves the object or project as with a model that could not be loaded.
    // `firstOnly`: the model pick alone, for the picture of the progress window over the Project page.
    void CancelEveryOtherLoad(bool firstOnly) {
        const CScratchFolder folder("lumivex-model-wait");
        const std::string savedData = g_DataFolder;
        struct Path {
            const char* name;
            const char* file;
            std::function<void(const std::string& model)> prepare;
            std::function<void(const std::string& model)> load;
            std::function<void(const std::string& model)> check;
        };
        bool picked = true;
        int keptType = -1;
        wxFrame pageFrame(nullptr, wxID_ANY, "Project page");
        const Path paths[] = {
            {"pick", "picked.ply",
             [&](const std::string& model) {
                 ShowProjectPage(pageFrame);
                 WriteModelLoadFile(model, kHangingPly);
                 keptType = View().GetScene().GetObjectType(-1);
                 m_sink.boxes.clear();
             },
             [&](const std::string& model) { picked = m_dlg->GetProjectPage()->UseModelFile(model); },
             [&](const std::string& model) {
                 PutProjectPageBack(pageFrame);
                 // The object keeps its model; the one box says why the file was not taken.
                 EXPECT_FALSE(picked);
                 EXPECT_EQ(View().GetScene().GetObjectType(-1), keptType);
                 EXPECT_TRUE(m_dlg->GetProjectPage()->RecentModels().empty());
                 EXPECT_EQ(m_sink.boxes, (std::vector<std::string>{"Custom model not loaded!\n\n" + model +
                                                                   "\nthe import was cancelled"}));
             }},
            {"undo", "undone.ply",
             [&](const std::string& model) {
                 // The model loads with the project; a catalogue model takes its place and the cache lets
                 // the file go; then the file turns into one the importer hangs on.
                 WriteModelLoadFile(model, kTrianglePly);
                 const std::string project = folder / "undo.lvp";
                 WriteModelLoadFile(project, ModelProject("undone.ply"));
                 m_dlg->OpenProject(project, false, true);
                 ASSERT_EQ(View().GetObject(0)->m_customModelPath, model);
                 ASSERT_TRUE(View().GetObject(0)->m_unloadedModelPath.empty());
                 View().SetObjectModel(0, 0, 0, 1);
                 ASSERT_EQ(View().GetScene().GetObjectType(0), 0);
                 WriteModelLoadFile(model, kHangingPly);
                 m_sink.boxes.clear();
             },
             [&](const std::string&) { m_dlg->OnUndoRedo(true); },
             [&](const std::string& model) {
                 EXPECT_EQ(View().GetObject(0)->m_unloadedModelPath, model);
                 EXPECT_TRUE(m_sink.boxes.empty()) << ::testing::PrintToString(m_sink.boxes);
             }},
            {"template", "template.ply",
             [&](const std::string& model) {
                 // A template made of a project whose model file is not there yet; once it is, the
                 // importer hangs on it.
                 const std::string project = folder / "template.lvp";
                 WriteModelLoadFile(project, ModelProject("template.ply"));
                 m_dlg->OpenProject(project, false, true);
                 ASSERT_EQ(View().GetObject(0)->m_unloadedModelPath, model);
                 CIniFile templates;
                 View().WriteProject(templates, 1, new_wizard::TemplateSuffix(0), folder.Path() + "/");
                 const std::string plp = templates.GetText();
                 ASSERT_TRUE(SaveArchiveAtomically(folder / "templates.dat",
                                                   {{"templates.plp", plp.data(), plp.size()}}));
                 g_DataFolder = folder.Path() + "/";
                 WriteModelLoadFile(model, kHangingPly);
                 View().SetModified(0, 0);
                 m_sink.boxes.clear();
             },
             [&](const std::string&) {
                 WhenModal([] {
                     auto* wizard = dynamic_cast<CNewWizard*>(FindTopWindow(g_MainDlg));
                     if (!wizard) return;
                     for (int step = 0; step < 3 && wizard->IsModal(); ++step)
                         ClickButton(wizard, CNewWizard::IDC_NEXT);
                     if (wizard->IsModal()) wizard->EndModal(wxID_CANCEL);
                 });
                 Command(res::ID_NEW_PROJECT);
             },
             [&](const std::string& model) {
                 // The new project is there, its object standing in for the model.
                 EXPECT_EQ(m_dlg->GetProjectPath(), "newproject.lvp");
                 EXPECT_EQ(View().GetObject(0)->m_unloadedModelPath, model);
                 for (const std::string& box : m_sink.boxes)
                     EXPECT_EQ(box.find("cancelled"), std::string::npos) << box;
             }},
        };
        for (const Path& path : paths) {
            SCOPED_TRACE(path.name);
            const std::string model = folder / path.file;
            path.prepare(model);
            if (::testing::Test::HasFatalFailure()) break;
            wxWindow* over = pageFrame.IsShown() ? static_cast<wxWindow*>(&pageFrame) : m_dlg;
            ExpectCancelledWhileShown(path.name, path.file, over, [&] { path.load(model); });
            path.check(model);
            // Whatever read the file, it counts as not loaded, for the reason the user gave.
            if (path.name != std::string("pick")) {
                ASSERT_EQ(View().m_failedModels.count(model), 1u);
                EXPECT_EQ(View().m_failedModels.at(model), "the import was cancelled");
            }
            g_DataFolder = savedData;
            if (firstOnly) break;
        }
        g_DataFolder = savedData;
    }
};

// The batch dialog's answer: the projects in `folder`/in, small pictures into `folder`/out, Start.
CModalScript::Step StartBatchOver(const CScratchFolder& folder) {
    return [&folder](wxDialog* dialog) {
        auto* d = dynamic_cast<CBatchProcessingDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        d->BatchArgs = {
            folder / "in/*.lvp", "-res", folder / "out/{PROJECT_FILE}.png", "-iw", "64", "-ih", "48"};
        d->EndModal(batchdlg::IDC_START);
    };
}

}  // namespace

TEST_F(ModelLoad, CancelEndsTheImportAndTheProjectOpensWithoutTheModel) {
    CancelTheHangingModel("model_loading");
}

TEST_F(ModelLoad, CancelEndsTheImportAndTheProjectOpensWithoutTheModel_Dpi144) {
    CancelTheHangingModel("model_loading");
}

TEST_F(ModelLoad, EveryOtherWindowLoadShowsTheProgressAndCancelLeavesTheModelNotLoaded) {
    CancelEveryOtherLoad(false);
}

// The same window at 144 DPI over the Project page; the other loads show the very same window.
TEST_F(ModelLoad, AModelPickShowsTheProgressOverTheProjectPage_Dpi144) {
    CancelEveryOtherLoad(true);
}

// While the progress window pumps, nothing reaches the scene being read: a deferred call (as a dropped
// project or the welcome screen post) runs after the load, and a new size of the preview, which would
// render the scene, is taken only then.
TEST_F(ModelLoad, WhatArrivesDuringTheLoadWaitsForItsEnd) {
    const CScratchFolder folder("lumivex-model-load");
    WriteModelLoadFile(folder / "cut.ply", kHangingPly);
    const std::string project = folder / "hang.lvp";
    WriteModelLoadFile(project, ModelProject("cut.ply"));
    wxWindow* preview = m_dlg->GetPreviewWindow();
    ASSERT_NE(preview, nullptr);
    const wxSize before = preview->GetClientSize();

    int deferredRuns = 0;
    bool deferredDuringLoad = false;
    RECT sizedDuringLoad{}, sizedBefore{};
    CCancelWhenShown watcher("model_loading_deferred");
    watcher.whileShown = [&] {
        m_dlg->CallAfter([&] {
            ++deferredRuns;
            deferredDuringLoad = deferredDuringLoad || m_dlg->GetProjectPath() != project;
        });
        View().GetPreviewClientRect(&sizedBefore);
        preview->SetSize(preview->GetSize() + wxSize(-40, -30));
        PumpEvents(50);
        View().GetPreviewClientRect(&sizedDuringLoad);
    };
    m_dlg->OpenProject(project, true, true);
    ASSERT_TRUE(watcher.cancelled);
    EXPECT_EQ(deferredRuns, 0) << "a deferred call ran inside the load";
    EXPECT_EQ(sizedDuringLoad, sizedBefore) << "the preview took a new size while the scene was read";
    PumpEvents(100);
    EXPECT_EQ(deferredRuns, 1);
    EXPECT_FALSE(deferredDuringLoad);
    RECT after{};
    View().GetPreviewClientRect(&after);
    EXPECT_EQ(wxSize(after.Width(), after.Height()), preview->GetClientSize());
    EXPECT_NE(preview->GetClientSize(), before);
}

// A sizing of the window still running when a load begins ends after the load, not in the events the
// load pumps: ended there, it would render the scene being read and give back the undo suspension the
// load holds, whose own end would then leave undo recording off for good.
TEST_F(ModelLoad, ASizingRunningWhenTheLoadBeginsEndsAfterItAndUndoStillRecords) {
    const CScratchFolder folder("lumivex-model-load");
    WriteModelLoadFile(folder / "cut.ply", kHangingPly);
    const std::string project = folder / "hang.lvp";
    WriteModelLoadFile(project, ModelProject("cut.ply"));
    CPreviewWindow* preview = m_dlg->GetPreviewWindow();
    ASSERT_NE(preview, nullptr);
    // A quiet spell that no pump before the load outlasts, and that runs out while the progress shows.
    constexpr int kQuietMs = 1000;
    preview->SetSizingQuietMs(kQuietMs);
    preview->SetSize(preview->GetSize() + wxSize(-40, -30));
    ASSERT_TRUE(PumpUntil([&] { return preview->IsSizing(); }, 10000));
    const int sizingHolds = View().GetUndoSuspendCount();

    bool sizingInLoad = false;
    int holdsInLoad = 0;
    CCancelWhenShown watcher("model_loading_sizing");
    watcher.whileShown = [&] {
        PumpEvents(kQuietMs + 500);
        sizingInLoad = preview->IsSizing();
        holdsInLoad = View().GetUndoSuspendCount();
    };
    m_dlg->OpenProject(project, true, true);
    ASSERT_TRUE(watcher.cancelled);
    EXPECT_TRUE(sizingInLoad) << "the sizing ended inside the load";
    EXPECT_EQ(holdsInLoad, sizingHolds + 1) << "the sizing's and the load's suspensions";
    EXPECT_TRUE(PumpUntil([&] { return !preview->IsSizing(); }, 30000));
    EXPECT_EQ(View().GetUndoSuspendCount(), 0);
    const int states = View().GetUndoStateCount();
    View().SetShadowOpacity(View().GetScene().GetShadowOpacity() == 0.5f ? 0.25f : 0.5f, 1);
    EXPECT_EQ(View().GetUndoStateCount(), states + 1) << "no undo state recorded after the load";
    preview->SetSizingQuietMs(CSizeMoveBurst::kQuietMs);
}

// A project whose pictures are read lets the windows repaint while it loads (the progress bar moves
// with them), and nothing else: a deferred call and a menu command wait for the end of the load.
TEST_F(ModelLoad, APictureReadLetsTheWindowsRepaintAndNothingElse) {
    const std::string project = ExampleProject("card.lvp");
    if (!fs::exists(project)) GTEST_SKIP() << "examples not built";
    wxFrame other(nullptr, wxID_ANY, "repaint", wxPoint(0, 0), wxSize(160, 100));
    auto* canvas = new wxWindow(&other, wxID_ANY);
    other.Show();
    PumpEvents(50);
    bool loading = false;
    int paintsDuringLoad = 0;
    canvas->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(canvas);
        if (loading) ++paintsDuringLoad;
    });
    int deferredRuns = 0, commandRuns = 0;
    bool ranDuringLoad = false;
    const int probe = wxWindow::NewControlId();
    m_dlg->Bind(wxEVT_MENU, [&](wxCommandEvent&) {
        ++commandRuns;
        ranDuringLoad = ranDuringLoad || loading;
    }, probe);
    m_dlg->CallAfter([&] {
        ++deferredRuns;
        ranDuringLoad = ranDuringLoad || loading;
    });
    m_dlg->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, probe));
    // The toolkit paints at its next frame: the repaint asked for now is due once the load begins.
    canvas->Refresh();
    wxMilliSleep(100);
    loading = true;
    // A load this short lets nothing through by default: here every one is taken as long.
    CPellanorDlg::SetLoadPumpAfter(std::chrono::milliseconds(0));
    m_dlg->OpenProject(project, false, true);
    CPellanorDlg::SetLoadPumpAfter(std::chrono::milliseconds(300));
    loading = false;
    EXPECT_EQ(m_dlg->GetProjectPath(), project);
    EXPECT_GT(paintsDuringLoad, 0) << "no window repainted while the pictures were read";
    EXPECT_EQ(deferredRuns + commandRuns, 0) << "a deferred call or a command ran inside the load";
    PumpEvents(50);
    EXPECT_EQ(deferredRuns, 1);
    EXPECT_EQ(commandRuns, 1);
    EXPECT_FALSE(ranDuringLoad);
}

// A batch run from the window over a project whose model the importer hangs on: the run's log window
// stays painted while the model is read, and its Cancel ends the import and the run, the project failing
// as one whose model could not be loaded.
TEST_F(ModelLoad, TheBatchWindowsCancelEndsAHangingImport) {
    const CScratchFolder folder("lumivex-batch-hanging");
    const std::string card = std::string(LUMIVEX_BINARY_DIR) + "/examples/card.lvp";
    if (!fs::exists(card)) GTEST_SKIP() << "no sample projects in this build";
    fs::create_directories(folder / "in");
    fs::create_directories(folder / "out");
    WriteModelLoadFile(folder / "in/cut.ply", kHangingPly);
    WriteModelLoadFile(folder / "in/hang.lvp", ModelProject("cut.ply"));
    const std::string project = folder / "main.lvp";
    fs::copy_file(card, project);
    m_dlg->OpenProject(project, false, true);
    View().SetModified(0, 0);
    m_sink.boxes.clear();

    // Cancels the run once the log window is seen while the importer works.
    struct CCancelTheRun : wxTimer {
        CCancelTheRun() { Start(30); }
        ~CCancelTheRun() override { Stop(); }
        void Notify() override {
            if (cancelled || GetCustomModelLoading().empty()) return;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* log = dynamic_cast<CProcessDialog*>(w); log && log->IsShown())
                    cancelled = ClickButton(log, wxID_CANCEL);
        }
        bool cancelled = false;
    } watcher;
    CModalScript script({StartBatchOver(folder)});
    EXPECT_EQ(RunBatchProcessingCommand(*m_dlg), 0);
    EXPECT_TRUE(watcher.cancelled) << "the log window was not there to cancel while the model was read";
    ASSERT_EQ(m_sink.boxes.size(), 1u) << ::testing::PrintToString(m_sink.boxes);
    EXPECT_NE(m_sink.boxes[0].find("failed: 1"), std::string::npos) << m_sink.boxes[0];
    EXPECT_FALSE(fs::exists(folder / "out/hang.png"));
    EXPECT_EQ(m_dlg->GetProjectPath(), project);
    EXPECT_FALSE(CModelLoadProgress::IsActive());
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

    CModalScript script({StartBatchOver(folder)});
    EXPECT_EQ(RunBatchProcessingCommand(*m_dlg), 0);
    EXPECT_EQ(script.next, 1u);
    EXPECT_EQ(script.unexpected, 0);
    // Only the run's closing word.
    EXPECT_EQ(m_sink.boxes,
              (std::vector<std::string>{"Batch processing has finished.\nFiles processed: 5, failed: 3."}));
    int written = 0;
    for (const auto& entry : fs::directory_iterator(folder / "out"))
        written += entry.path().extension() == ".png";
    EXPECT_EQ(written, 2);
    EXPECT_EQ(m_dlg->GetProjectPath(), project);
}
