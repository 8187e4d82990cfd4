// The toolkit's complaints on the console: a run of the main window on a project, started at a placement
// stored in the screen's top-left corner, that visits every page
// and opens the dialogs a user meets (start-up, Save Image with its options, Save Animation with its
// options and an export with the progress window, the wizard, the batch dialog, About, credits, the
// Welcome screen, the recommended sizes) logs no GTK critical or warning, nor does one that starts at a
// stored placement larger than its first size and is then dragged smaller and larger; and the program
// itself, started on a project (with and without a stored large placement), prints none on its standard
// error.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/notebook.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/english_main_window.h"
#include "app/modal_script.h"
#include "app/pellanor_dlg.h"
#include "controls/tab_ctrl_ex.h"
#include "document/static_gl_view.h"
#include "output/dialogs/process_dialog.h"
#include "output/process_log.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"
#include "ui_support/toolkit_log_capture.h"
#include "ui_support/ui_support.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

// The capture sees a toolkit warning either way it is logged.
TEST(ToolkitLogCapture, SeesHandledAndStructuredWarnings) {
    CToolkitLogCapture log;
    g_log("Gtk", G_LOG_LEVEL_CRITICAL, "probe through the handlers");
    g_log_structured("Gtk", G_LOG_LEVEL_WARNING, "MESSAGE", "probe past the handlers");
    const std::string seen = JoinLines(log.Lines());
    EXPECT_NE(seen.find("probe through the handlers"), std::string::npos) << seen;
    EXPECT_NE(seen.find("probe past the handlers"), std::string::npos) << seen;
}

class ConsoleNoise : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        ASSERT_TRUE(LoadEnglishFromSource());
        m_project = m_scratch / "card.lvp";
        fs::copy_file(ExampleProject("card.lvp"), m_project);
    }
    void TearDown() override {
        SetWindowMessagePump(DispatchPendingMessages);
        CMainWindowTest::TearDown();
    }
    // Runs the command; every dialog it opens is cancelled, after `steps` had their turn.
    int RunCommand(int id, std::vector<CModalScript::Step> steps = {}) {
        CModalScript script(std::move(steps));
        Command(id);
        PumpEvents(100);
        return static_cast<int>(script.titles.size());
    }
    // Clicks a button that opens a dialog of its own, which is cancelled once it runs, then cancels this one.
    static void ClickThenCancel(wxDialog* dialog, int button) {
        WhenModal([dialog] {
            if (auto* inner = dynamic_cast<wxDialog*>(FindTopWindow(dialog)); inner && inner != dialog && inner->IsModal())
                inner->EndModal(wxID_CANCEL);
        });
        ClickButton(dialog, button);
        PumpEvents(50);
        dialog->EndModal(wxID_CANCEL);
    }
    void StartAtStoredLargePlacementAndResize();
    static void Cancel(wxDialog* dialog) {
        PumpEvents(50);
        dialog->EndModal(wxID_CANCEL);
    }

    CScratchFolder m_scratch;
    std::string m_project;
};

TEST_F(ConsoleNoise, EveryPageAndDialogLeavesTheConsoleQuiet) {
    CToolkitLogCapture log;
    // The window starts where an earlier session left it: in the work area's top-left corner.
    const wxRect area = wxGetClientDisplayRect();
    WriteProfileString("", "Window position",
                       std::to_string(area.x) + "," + std::to_string(area.y) + "," + std::to_string(area.x + 1000) +
                           "," + std::to_string(area.y + 700) + ",1,0");
    Start({"lumivex", m_project});
    WriteProfileString("", "Window position", "");
    ASSERT_EQ(m_dlg->GetPosition(), area.GetPosition());
    WaitForSizing();
    ASSERT_EQ(m_dlg->GetProjectPath(), m_project);

    // Every page of the side panel, in both object kinds the card holds.
    for (int object = 0; object < View().GetScene().GetObjectCount(); ++object) {
        m_dlg->OnSelectObject(object);
        for (size_t page = 0; page < m_dlg->GetTabs()->GetPageCount(); ++page) {
            m_dlg->GetTabs()->SetCurrentPage(static_cast<int>(page));
            PumpEvents(30);
        }
    }
    m_dlg->GetTabs()->SetCurrentPage(0);

    const int kOptions = 1086;
    EXPECT_GE(RunCommand(res::ID_SAVE_IMAGE, {[&](wxDialog* d) { ClickThenCancel(d, kOptions); }}), 1);
    EXPECT_GE(RunCommand(res::ID_SAVE_ANIMATION, {[&](wxDialog* d) { ClickThenCancel(d, kOptions); }}), 1);
    EXPECT_GE(RunCommand(res::ID_NEW_PROJECT), 1);
    EXPECT_GE(RunCommand(res::ID_BATCH_PROCESSING), 1);
    EXPECT_GE(RunCommand(res::ID_APP_ABOUT), 1);
    EXPECT_GE(RunCommand(res::ID_CREDITS), 1);
    EXPECT_GE(RunCommand(res::ID_WELCOME_SCREEN), 1);
    RunCommand(res::ID_RECOMMENDED_TEXTURE_SIZES);

    // An export with its progress window.
    View().SetVideoFileName(m_scratch / "spin.gif");
    View().SetVideoFormat(1);
    View().SetVideoFrames(3);
    View().SetVideoCustomSize(1);
    View().SetVideoWidth(64);
    View().SetVideoHeight(64);
    RunCommand(res::ID_SAVE_ANIMATION, {[](wxDialog* d) { ClickButton(d, wxID_OK); }});
    EXPECT_TRUE(fs::exists(m_scratch / "spin.gif"));

    // Smaller and larger, as a user drags the window.
    for (const wxSize size : {wxSize(700, 500), wxSize(1200, 800), wxSize(1000, 700)}) {
        m_dlg->SetSize(size);
        WaitForSizing();
    }
    EXPECT_EQ(JoinLines(log.Lines()), "");
}

// A window placement stored by an earlier session on a larger screen: the window starts at it, then the
// user drags it down to its minimum and up again, and maximises it.
void ConsoleNoise::StartAtStoredLargePlacementAndResize() {
    CToolkitLogCapture log;
    const wxRect area = wxGetClientDisplayRect();
    const wxRect stored(area.x + 10, area.y + 10, area.width - 30, area.height - 30);
    WriteProfileString("", "Window position",
                       std::to_string(stored.x) + "," + std::to_string(stored.y) + "," +
                           std::to_string(stored.GetRight() + 1) + "," +
                           std::to_string(stored.GetBottom() + 1) + ",1,0");
    Start({"lumivex", m_project});
    WriteProfileString("", "Window position", "");
    ASSERT_TRUE(m_dlg);
    const wxSize min = m_dlg->GetMinSize();
    ASSERT_GT(m_dlg->GetSize().x, min.x + 100) << "the stored placement was not applied";
    ASSERT_GT(m_dlg->GetSize().y, min.y + 100) << "the stored placement was not applied";
    for (const wxSize size : {min, wxSize(min.x + 3, min.y + 1), wxSize(min.x + 250, min.y), stored.GetSize(),
                              wxSize(min.x, stored.height), wxSize(stored.width, min.y)}) {
        m_dlg->SetSize(size);
        WaitForSizing();
    }
    m_dlg->Maximize(true);
    WaitForSizing();
    m_dlg->Maximize(false);
    WaitForSizing();
    EXPECT_EQ(JoinLines(log.Lines()), "");
}

TEST_F(ConsoleNoise, StartAtAStoredLargeSizeAndResizingLeaveTheConsoleQuiet) {
    StartAtStoredLargePlacementAndResize();
}
TEST_F(ConsoleNoise, StartAtAStoredLargeSizeAndResizingLeaveTheConsoleQuiet_Dpi144) {
    StartAtStoredLargePlacementAndResize();
}
TEST_F(ConsoleNoise, StartAtAStoredLargeSizeAndResizingLeaveTheConsoleQuiet_Scale2) {
    StartAtStoredLargePlacementAndResize();
}

// The program itself on the test display: started on a project and left to settle, its standard error
// holds no toolkit complaint; the same when it starts at a large placement stored in its settings.
std::vector<std::string> ProgramToolkitNoise(const CScratchFolder& scratch, const std::string& project,
                                             const std::string& placement) {
    const std::string program = std::string(LUMIVEX_BINARY_DIR) + "/lumivex";
    if (!fs::exists(program)) return {"program not built"};
    if (!placement.empty()) {
        // The program's settings store, written before it starts.
        const std::string own = GetRegistryFolder();
        SetRegistryFolder((fs::path(scratch.Path()) / "config" / "lumivex").string());
        WriteProfileString("", "Window position", placement);
        RegFlushCache();
        SetRegistryFolder(own);
    }
    const std::string errors = (fs::path(scratch.Path()) / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program's own settings in the scratch folder: no update check, no tour, no welcome screen.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0 && std::string(*e).rfind("HOME=", 0) != 0) env.push_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + (fs::path(scratch.Path()) / "config").string());
    env.push_back("HOME=" + scratch.Path());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program, project};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        return {"not started"};
    posix_spawn_file_actions_destroy(&actions);
    // Up, laid out and painted, then ended; what it printed until then is what counts.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) return {"the program ended by itself"};
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    std::ifstream in(errors);
    std::vector<std::string> noise;
    for (std::string line; std::getline(in, line);)
        if (IsToolkitNoise(line)) noise.push_back(line);
    return noise;
}

TEST_F(ConsoleNoise, ProgramStartedOnAProjectPrintsNoToolkitComplaint) {
    EXPECT_EQ(JoinLines(ProgramToolkitNoise(m_scratch, m_project, "")), "");
}

TEST_F(ConsoleNoise, ProgramStartedAtAStoredLargeSizePrintsNoToolkitComplaint) {
    const wxRect area = wxGetClientDisplayRect();
    const std::string placement = std::to_string(area.x) + "," + std::to_string(area.y) + "," +
                                  std::to_string(area.GetRight() + 1 - 20) + "," +
                                  std::to_string(area.GetBottom() + 1 - 20) + ",1,0";
    EXPECT_EQ(JoinLines(ProgramToolkitNoise(m_scratch, m_project, placement)), "");
}

}  // namespace
