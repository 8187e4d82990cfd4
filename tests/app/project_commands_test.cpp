// The main window's project commands on the real frame: the question before a modified project is
// replaced, Save As with its extension and failures, opening damaged and vanished projects, the File
// menu's history, dropped files, and the two image file dialogs. The file dialog is replaced by a
// scripted one, except where the toolkit's own is shown for its screenshot.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/new_wizard.h"
#include "app/pellanor_dlg.h"
#include "controls/button_ex.h"
#include "controls/edit_ex.h"
#include "controls/list_ctrl_ex.h"
#include "foundation/data_archive.h"
#include "foundation/path_parts.h"
#include "imaging/dib.h"
#include "imaging/mask8.h"
#include "pages/enter_name_dialog.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProjectCommands : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        ASSERT_FALSE(m_folder.Path().empty());
        // Each test starts with empty histories.
        for (const char* key : {"Projects history", "Projects folders history", "Folders history"})
            DeleteProfileSubKeyForTest(key);
        CPellanorDlg::SetFileDialogRunner([this](wxWindow*, const SFileDialogRequest& request) {
            m_requests.push_back(request);
            if (m_answers.empty()) return SFileDialogAnswer{};
            SFileDialogAnswer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        m_cwd = GetCurrentFolder();
    }
    void TearDown() override {
        CMainWindowTest::TearDown();
        CPellanorDlg::SetFileDialogRunner(nullptr);
        if (chdir(m_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << m_cwd;
    }
    static void DeleteProfileSubKeyForTest(const std::string& key) {
        HKEY root = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tellivar Development\\Lumivex", KEY_ALL_ACCESS, &root) ==
            ERROR_SUCCESS) {
            RegDeleteTree(root, key);
            RegCloseKey(root);
        }
    }
    // Answers the next box (the program's own question box) with the button `id`; counts the boxes.
    void AnswerNextBox(int id) {
        WhenModal([this, id] {
            wxWindow* box = FindTopWindow(m_dlg);
            ++m_questions;
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(ClickButton(box, id));
        });
    }
    void AnswerFileDialog(const std::string& path, int filterIndex = 1) {
        m_answers.push_back({true, path, filterIndex});
    }
    // New runs the new-project wizard modally; this finishes it with its first template once it shows
    // (after the question box that may come first). A timer looks for it, so that the box's own modal
    // run does not use up the tries.
    void FinishNextWizard() {
        if (!m_wizardTimerBound) m_wizardTimer.Bind(wxEVT_TIMER, &ProjectCommands::OnWizardTimer, this);
        m_wizardTimerBound = true;
        m_wizardTicks = 0;
        m_wizardTimer.Start(50);
    }
    void OnWizardTimer(wxTimerEvent&) {
        auto* wizard = dynamic_cast<CNewWizard*>(FindTopWindow(m_dlg));
        if (!wizard || !wizard->IsModal()) {
            if (++m_wizardTicks > 200) m_wizardTimer.Stop();
            return;
        }
        m_wizardTimer.Stop();
        for (int i = 0; i < 3 && wizard->IsModal(); ++i) ClickButton(wizard, CNewWizard::IDC_NEXT);
        if (wizard->IsModal()) wizard->EndModal(wxID_CANCEL);
    }
    void Modify() { Command(res::ID_OBJECT_ADD); }
    int SceneCount() const { return m_dlg->GetPreview().GetScene().GetObjectCount(); }
    std::string Title() const { return m_dlg->GetTitle().ToStdString(wxConvUTF8); }
    bool SawBox(const std::string& text) const {
        for (const std::string& box : m_sink.boxes)
            if (box.find(text) != std::string::npos) return true;
        return false;
    }
    // The File menu's texts from "Recent Folders" to the end, after the menu was filled.
    std::vector<std::string> FileMenuTail() {
        m_dlg->UpdateHistoryMenus();
        wxMenu* file = m_dlg->FindMenuWithCommand(res::ID_OPEN_PROJECT);
        std::vector<std::string> texts;
        bool started = false;
        for (wxMenuItem* item : file->GetMenuItems()) {
            started = started || item->GetSubMenu() != nullptr;
            if (started)
                texts.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().ToStdString(wxConvUTF8));
        }
        return texts;
    }

    CScratchFolder m_folder;
    std::deque<SFileDialogAnswer> m_answers;
    std::vector<SFileDialogRequest> m_requests;
    int m_questions = 0;
    std::string m_cwd;
    wxTimer m_wizardTimer;
    bool m_wizardTimerBound = false;
    int m_wizardTicks = 0;
};

TEST_F(ProjectCommands, ModifiedProjectIsReplacedOnlyAfterNoOrASave) {
    CPellanorDlg& dlg = Start();
    const int fresh = SceneCount();
    Modify();
    const int modified = SceneCount();
    ASSERT_EQ(modified, fresh + 1);

    // Cancel, and Yes followed by a cancelled Save As, keep the project as it is.
    AnswerNextBox(IDCANCEL);
    Command(res::ID_NEW_PROJECT);
    EXPECT_EQ(m_questions, 1);
    EXPECT_EQ(SceneCount(), modified);
    AnswerNextBox(IDYES);
    Command(res::ID_NEW_PROJECT);
    EXPECT_EQ(m_questions, 2);
    ASSERT_EQ(m_requests.size(), 1u) << "Yes on a never-saved project asks for a name";
    EXPECT_TRUE(m_requests[0].save);
    EXPECT_EQ(SceneCount(), modified);
    EXPECT_EQ(dlg.GetProjectPath(), "newproject.lvp");
    EXPECT_EQ(Title(), "* Tellivar Lumivex");

    // Open and the close box ask the same; Cancel keeps the window.
    AnswerNextBox(IDCANCEL);
    Command(res::ID_OPEN_PROJECT);
    EXPECT_EQ(m_questions, 3);
    EXPECT_EQ(m_requests.size(), 1u);
    AnswerNextBox(IDCANCEL);
    dlg.Close();
    PumpEvents(20);
    EXPECT_EQ(m_questions, 4);
    EXPECT_TRUE(dlg.IsShown());

    // No replaces it without saving.
    AnswerNextBox(IDNO);
    FinishNextWizard();
    Command(res::ID_NEW_PROJECT);
    EXPECT_EQ(m_questions, 5);
    EXPECT_EQ(SceneCount(), fresh);
    EXPECT_EQ(dlg.GetProjectPath(), "newproject.lvp");
    EXPECT_TRUE(m_dlg->GetListButton(res::IDC_OBJECT_DELETE)->IsEnabled() == (fresh >= 2));
}

// "--savetemplate": Save As asks for the template number and writes the project as that template, leaving
// the project path and the histories alone.
TEST_F(ProjectCommands, SaveTemplateAsksTheNumberAndWritesTheTemplate) {
    CPellanorDlg& dlg = Start({"lumivex", "--savetemplate"});
    bool asked = false;
    WhenModal([&] {
        auto* name = dynamic_cast<CEnterNameDialog*>(FindTopWindow(m_dlg));
        ASSERT_NE(name, nullptr);
        asked = true;
        name->GetEdit()->SetValue("3");
        ClickButton(name, wxID_OK);
    });
    AnswerFileDialog(m_folder / "template");
    Command(res::ID_SAVE_PROJECT_AS);
    EXPECT_TRUE(asked);
    const std::string written = m_folder / "template.lvp";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_NE(CScratchFolder::Read(written).find("_9999_3"), std::string::npos);
    EXPECT_EQ(dlg.GetProjectPath(), "newproject.lvp");
    EXPECT_EQ(dlg.GetProjectsHistory().GetCount(), 0);
    // Cancel in the number dialog ends the command before any file dialog.
    WhenModal([&] {
        if (wxWindow* name = FindTopWindow(m_dlg)) ClickButton(name, wxID_CANCEL);
    });
    Command(res::ID_SAVE_PROJECT_AS);
    EXPECT_EQ(m_requests.size(), 1u);
}

TEST_F(ProjectCommands, SaveAsAppendsTheExtensionAndHeadsTheFileMenu) {
    CPellanorDlg& dlg = Start();
    Modify();
    AnswerFileDialog(m_folder / "foo");
    Command(res::ID_SAVE_PROJECT_AS);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].defaultExtension, "lvp");
    EXPECT_TRUE(m_requests[0].overwritePrompt);
    EXPECT_EQ(m_requests[0].fileName, "newproject.lvp");
    const std::string foo = m_folder / "foo.lvp";
    EXPECT_TRUE(fs::exists(foo));
    EXPECT_FALSE(fs::exists(m_folder / "foo"));
    EXPECT_EQ(dlg.GetProjectPath(), foo);
    EXPECT_EQ(Title(), "foo.lvp - Tellivar Lumivex");
    EXPECT_EQ(dlg.GetProjectsHistory().GetAt(0), foo);
    EXPECT_EQ(dlg.GetProjectsFoldersHistory().GetAt(0), m_folder.Path() + "/");
    // Recent Folders, one separator, the project, one separator, Exit.
    const std::vector<std::string> tail = FileMenuTail();
    ASSERT_EQ(tail.size(), 5u);
    EXPECT_EQ(tail[0], "Recent Folders");
    EXPECT_EQ(tail[1], "-");
    EXPECT_NE(tail[2].find("foo.lvp"), std::string::npos) << tail[2];
    EXPECT_EQ(tail[3], "-");
    EXPECT_EQ(tail[4], "Exit");
    // The folder is offered in the next dialog and heads the Recent Folders popup.
    wxMenu* folders = dlg.FindMenuWithCommand(res::ID_RECENT_FOLDER_FIRST);
    ASSERT_NE(folders, nullptr);
    EXPECT_NE(folders->GetLabelText(res::ID_RECENT_FOLDER_FIRST).ToStdString().find(fs::path(m_folder.Path()).filename().string()),
              std::string::npos);
    // Filling the menu again keeps exactly one separator on each side.
    EXPECT_EQ(FileMenuTail(), tail);

    // Save writes to the project path after its question.
    Modify();
    AnswerNextBox(IDYES);
    Command(res::ID_SAVE_PROJECT);
    EXPECT_EQ(m_questions, 1);
    EXPECT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(Title(), "foo.lvp - Tellivar Lumivex");
}

TEST_F(ProjectCommands, AProjectTheUserNamedNewprojectIsASavedProject) {
    CPellanorDlg& dlg = Start();
    Modify();
    // The user's own file of the new project's name, in a folder of theirs.
    AnswerFileDialog(m_folder / "NewProject.lvp");
    Command(res::ID_SAVE_PROJECT_AS);
    const std::string own = m_folder / "NewProject.lvp";
    ASSERT_EQ(dlg.GetProjectPath(), own);
    EXPECT_EQ(Title(), "NewProject.lvp - Tellivar Lumivex");
    // Save writes to that file after its question, without a Save As dialog.
    Modify();
    const auto before = fs::last_write_time(own);
    AnswerNextBox(IDYES);
    Command(res::ID_SAVE_PROJECT);
    EXPECT_EQ(m_questions, 1);
    EXPECT_EQ(m_requests.size(), 1u) << "Save asked for a file name again";
    EXPECT_FALSE(dlg.GetPreview().IsModified());
    EXPECT_GE(fs::last_write_time(own), before);
    EXPECT_EQ(Title(), "NewProject.lvp - Tellivar Lumivex");
}

// A name given relative to the folder the program started in (the command line, a drop) is kept
// absolute: the entry still opens from elsewhere, and the user's own NewProject.lvp stays a saved one.
TEST_F(ProjectCommands, RelativeProjectNamesAreKeptAbsolute) {
    const std::string example = ExampleProject("card.lvp");
    if (!fs::exists(example)) GTEST_SKIP() << "no example project in this build";
    fs::copy_file(example, m_folder / "NewProject.lvp");
    fs::create_directory(m_folder / "sub");
    fs::copy_file(example, m_folder / "sub/dropped.lvp");
    ASSERT_EQ(chdir(m_folder.Path().c_str()), 0);
    const std::string here = GetCurrentFolder();
    CPellanorDlg& dlg = Start({"lumivex", "NewProject.lvp"});
    const std::string own = here + "NewProject.lvp";
    EXPECT_EQ(dlg.GetProjectPath(), own);
    EXPECT_EQ(Title(), "NewProject.lvp - Tellivar Lumivex");
    EXPECT_EQ(dlg.GetProjectsHistory().GetAt(0), own);
    EXPECT_EQ(dlg.GetProjectsFoldersHistory().GetAt(0), here);

    // Save asks its question and writes the file; no Save As.
    Modify();
    AnswerNextBox(IDYES);
    Command(res::ID_SAVE_PROJECT);
    EXPECT_EQ(m_questions, 1);
    EXPECT_TRUE(m_requests.empty()) << "Save asked for a file name";
    // Saved, so the drop below opens without a question of its own.
    ASSERT_FALSE(dlg.GetPreview().IsModified());

    // A drop of a relative name, then the recent entry opened from another folder.
    ASSERT_EQ(chdir(here.c_str()), 0);
    dlg.OpenDroppedFiles({"sub/../sub/dropped.lvp"});
    EXPECT_EQ(dlg.GetProjectPath(), here + "sub/dropped.lvp");
    ASSERT_EQ(chdir(m_cwd.c_str()), 0);
    m_sink.boxes.clear();
    Command(res::ID_RECENT_PROJECT_FIRST + 1);
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front();
    EXPECT_EQ(dlg.GetProjectPath(), own);
    EXPECT_EQ(Title(), "NewProject.lvp - Tellivar Lumivex");
}

// Shift held at Save As or Save stores the captured shadow image in the file; a save without it drops it.
TEST_F(ProjectCommands, ShiftHeldWhileSavingStoresTheShadowImage) {
    CPellanorDlg& dlg = Start();
    // A single-light shadow completes its capture.
    View().SetShadowType(1, 0);
    View().RecomputeShadowTexture();
    ASSERT_EQ(View().GetScene().GetShadowTextureComplete(), 1);
    dlg.Raise();
    PumpEvents(100);
    const std::string path = m_folder / "shadow.lvp";
    std::vector<unsigned char> member;
    wxUIActionSimulator sim;
    auto withShift = [&](const std::function<void()>& save) {
        sim.KeyDown(WXK_SHIFT);
        PumpEvents(100);
        save();
        sim.KeyUp(WXK_SHIFT);
        PumpEvents(100);
    };

    AnswerFileDialog(path);
    withShift([&] { Command(res::ID_SAVE_PROJECT_AS); });
    ASSERT_EQ(dlg.GetProjectPath(), path);
    EXPECT_TRUE(LoadArchiveEntryBytes(path + "|shadowtexture.dib", member)) << "Save As with Shift";
    const CMask8* shadow = View().GetScene().m_shadowImage.get();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(member.size(), static_cast<std::size_t>(shadow->m_width) * shadow->m_height);

    // Save with its question answered once and for all, so that no box stands between the key and the save.
    WriteProfileInt("XMessageBox", "Save project warning", IDYES | 0x01000000);
    Modify();
    Command(res::ID_SAVE_PROJECT);
    EXPECT_FALSE(View().IsModified());
    EXPECT_FALSE(LoadArchiveEntryBytes(path + "|shadowtexture.dib", member)) << "Save without Shift";

    Modify();
    withShift([&] { Command(res::ID_SAVE_PROJECT); });
    EXPECT_FALSE(View().IsModified());
    EXPECT_TRUE(LoadArchiveEntryBytes(path + "|shadowtexture.dib", member)) << "Save with Shift";
    WriteProfileInt("XMessageBox", "Save project warning", 0);
}

TEST_F(ProjectCommands, SaveIntoAReadOnlyFolderFailsAndNothingMoves) {
    CPellanorDlg& dlg = Start();
    Modify();
    const std::string locked = m_folder / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // A privileged user writes anywhere: a folder below a plain file cannot be written by anyone.
    std::string target = locked + "/card.lvp";
    if (geteuid() == 0) {
        CScratchFolder::Write(m_folder / "plain", "x");
        target = m_folder / "plain/card.lvp";
    }
    AnswerFileDialog(target);
    Command(res::ID_SAVE_PROJECT_AS);
    // The box says why, as the system answered.
    EXPECT_EQ(m_sink.boxes, std::vector<std::string>{"Sorry, can't save your project 'card.lvp'!\n\n" +
                                                     std::string(geteuid() == 0 ? "The folder does not exist."
                                                                                : "Permission denied.")});
    EXPECT_EQ(dlg.GetProjectPath(), "newproject.lvp");
    EXPECT_EQ(Title(), "* Tellivar Lumivex");
    EXPECT_EQ(dlg.GetProjectsHistory().GetCount(), 0);
    EXPECT_EQ(dlg.GetProjectsFoldersHistory().GetCount(), 0);

    // Closing still asks; Yes with a save that fails again keeps the window open.
    AnswerFileDialog(target);
    AnswerNextBox(IDYES);
    dlg.Close();
    PumpEvents(20);
    EXPECT_EQ(m_questions, 1);
    EXPECT_EQ(m_requests.size(), 2u);
    EXPECT_TRUE(dlg.IsShown());
    EXPECT_EQ(dlg.GetPreview().IsModified(), 1);
    fs::permissions(locked, fs::perms::owner_all);
}

// A write the disk cannot take (a file-size limit stands for a full disk): the box gives the reason, the
// old file and the title's mark stay.
TEST_F(ProjectCommands, ASaveTheDiskCannotTakeSaysWhy) {
    CPellanorDlg& dlg = Start();
    const std::string path = m_folder / "full.lvp";
    AnswerFileDialog(path);
    Command(res::ID_SAVE_PROJECT_AS);
    ASSERT_EQ(dlg.GetProjectPath(), path);
    const std::string saved = ReadAll(path);
    Modify();
    m_sink.boxes.clear();
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    AnswerNextBox(IDYES);
    Command(res::ID_SAVE_PROJECT);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(m_sink.boxes,
              std::vector<std::string>{"Sorry, can't save your project 'full.lvp'!\n\nThe file is too large."});
    EXPECT_EQ(ReadAll(path), saved);
    EXPECT_EQ(Title(), "* full.lvp - Tellivar Lumivex");
    EXPECT_EQ(dlg.GetPreview().IsModified(), 1);
    WriteProfileInt("XMessageBox", "Save project warning", 0);
}

TEST_F(ProjectCommands, ADamagedProjectChangesNothingAndSaveStillGoesToTheOldFile) {
    CPellanorDlg& dlg = Start();
    AnswerFileDialog(m_folder / "good.lvp");
    Command(res::ID_SAVE_PROJECT_AS);
    const std::string good = m_folder / "good.lvp";
    ASSERT_EQ(dlg.GetProjectPath(), good);
    Modify();
    const int count = SceneCount();
    const std::string title = Title();
    const std::vector<std::string> menu = FileMenuTail();

    // Each failed open shows one box, which names the file and says what is wrong: the loader's own for
    // a file that is no project, the window's for a model type the catalogue does not have.
    const std::string damaged = m_folder / "damaged.lvp";
    CScratchFolder::Write(damaged, "PK\x03\x04 not really an archive");
    const std::string unknownType = m_folder / "unknown_type.lvp";
    {
        const std::string text = "[Scene]\nVersion=9\nCount=1\n[Project]\nVersion=9\nType=33\nSubtype=0\n";
        CDataArchive archive(unknownType, 1);
        ASSERT_NE(archive.AddEntryFromMemory(text.data(), text.size(), "project.ini"), nullptr);
    }
    const struct {
        std::string path;
        std::string box;
    } failures[] = {
        {damaged, "This file is damaged or is not a Lumivex project:\n\n" + damaged},
        {unknownType, "This project uses a model type missing from the catalogue:\n\n" + unknownType},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.path);
        m_sink.boxes.clear();
        m_requests.clear();
        if (m_dlg->GetPreview().IsModified()) AnswerNextBox(IDNO);
        AnswerFileDialog(failure.path);
        Command(res::ID_OPEN_PROJECT);
        ASSERT_EQ(m_requests.size(), 1u);
        EXPECT_EQ(m_requests[0].folder, m_folder.Path() + "/") << "the dialog starts in the last project folder";
        EXPECT_FALSE(m_requests[0].save);
        EXPECT_EQ(m_sink.boxes, std::vector<std::string>{failure.box});
        EXPECT_EQ(dlg.GetProjectPath(), good);
        EXPECT_EQ(Title(), title);
        EXPECT_EQ(SceneCount(), count);
        EXPECT_EQ(FileMenuTail(), menu);
        EXPECT_TRUE(m_dlg->IsEnabled()) << "the busy state ends after a failed load";
    }

    // Ctrl+S writes the project that is shown, into the file it came from.
    const std::string damagedBytes = ReadAll(damaged);
    AnswerNextBox(IDYES);
    Command(res::ID_SAVE_PROJECT);
    EXPECT_EQ(ReadAll(damaged), damagedBytes);
    EXPECT_EQ(dlg.GetPreview().IsModified(), 0);
}

TEST_F(ProjectCommands, RecentEntriesOpenVanishAndDropsOpenOnlyProjects) {
    CPellanorDlg& dlg = Start();
    AnswerFileDialog(m_folder / "one");
    Command(res::ID_SAVE_PROJECT_AS);
    const std::string one = m_folder / "one.lvp";
    ASSERT_TRUE(fs::exists(one));
    FinishNextWizard();
    Command(res::ID_NEW_PROJECT);
    ASSERT_EQ(dlg.GetProjectPath(), "newproject.lvp");

    // A recent project opens without any dialog (the new project is not kept).
    AnswerNextBox(IDNO);
    Command(res::ID_RECENT_PROJECT_FIRST);
    EXPECT_EQ(dlg.GetProjectPath(), one);
    EXPECT_EQ(Title(), "one.lvp - Tellivar Lumivex");

    // Dropped: a project in capitals opens, a picture is ignored.
    const std::string upper = m_folder / "TWO.LVP";
    fs::copy_file(one, upper);
    dlg.OpenDroppedFiles({m_folder / "picture.png", upper});
    EXPECT_EQ(dlg.GetProjectPath(), one);
    dlg.OpenDroppedFiles({upper, m_folder / "picture.png"});
    EXPECT_EQ(dlg.GetProjectPath(), upper);
    EXPECT_EQ(dlg.GetProjectsHistory().GetAt(0), upper);

    // A deleted file says so once and leaves the menu.
    fs::remove(one);
    m_sink.boxes.clear();
    Command(res::ID_RECENT_PROJECT_FIRST + 1);
    ASSERT_EQ(m_sink.boxes.size(), 1u);
    EXPECT_EQ(m_sink.boxes[0], "Sorry, file not found!");
    EXPECT_EQ(dlg.GetProjectPath(), upper);
    const std::vector<std::string> tail = FileMenuTail();
    for (const std::string& text : tail) EXPECT_EQ(text.find("one.lvp"), std::string::npos) << text;

    // With the last entry gone one separator stands between Recent Folders and Exit.
    fs::remove(upper);
    Command(res::ID_RECENT_PROJECT_FIRST);
    EXPECT_EQ(FileMenuTail(), (std::vector<std::string>{"Recent Folders", "-", "Exit"}));
    EXPECT_TRUE(m_requests.size() == 1u) << "no dialog for recent files";
}

TEST_F(ProjectCommands, SaveImageAsWritesWhatTheNameSaysAndReportsFailures) {
    CPellanorDlg& dlg = Start();
    CDib image;
    ASSERT_TRUE(image.Create(8, 6, true));
    std::string path;
    int filter = 2;

    // Nothing to save: no dialog.
    CDib empty;
    EXPECT_FALSE(dlg.SaveImageAs(path, &filter, &empty, false, 90));
    EXPECT_FALSE(dlg.SaveImageAs(path, &filter, nullptr, false, 90));
    EXPECT_TRUE(m_requests.empty());

    // WebP chosen, ".png" typed: PNG data, filter 1 next time; the folder is offered again.
    AnswerFileDialog(m_folder / "a.png", 2);
    EXPECT_TRUE(dlg.SaveImageAs(path, &filter, &image, false, 90));
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].filterIndex, 1) << "an empty path preselects the first filter";
    EXPECT_EQ(m_requests[0].defaultExtension, "png");
    EXPECT_EQ(path, m_folder / "a.png");
    EXPECT_EQ(filter, 1);
    EXPECT_EQ(ReadAll(path).substr(1, 3), "PNG");
    EXPECT_EQ(dlg.GetFoldersHistory().GetAt(0), m_folder.Path() + "/");

    // ".webp" typed: WebP data and filter 2, preselected by the next call.
    AnswerFileDialog(m_folder / "b.webp", 1);
    EXPECT_TRUE(dlg.SaveImageAs(path, &filter, &image, false, 90));
    EXPECT_EQ(filter, 2);
    EXPECT_EQ(ReadAll(path).substr(8, 4), "WEBP");
    AnswerFileDialog(m_folder / "c.webp", 2);
    EXPECT_TRUE(dlg.SaveImageAs(path, &filter, &image, false, 90));
    EXPECT_EQ(m_requests.back().filterIndex, 2);
    EXPECT_EQ(m_requests.back().folder, m_folder.Path() + "/");
    // The folder is offered; each place goes on top in turn, so the newest history entry comes last.
    ASSERT_FALSE(m_requests.back().places.empty());
    EXPECT_EQ(m_requests.back().places.back(), m_folder.Path() + "/");

    // A write that fails is reported and its folder is not remembered; the dialog still counts as done.
    const std::string missing = m_folder / "missing/d.png";
    AnswerFileDialog(missing, 1);
    AnswerNextBox(IDOK);
    EXPECT_TRUE(dlg.SaveImageAs(path, &filter, &image, false, 90));
    EXPECT_EQ(m_questions, 1);
    EXPECT_FALSE(fs::exists(missing));
    for (const std::string& folder : dlg.GetFoldersHistory())
        EXPECT_EQ(folder.find("missing"), std::string::npos) << folder;

    // Cancel keeps the path.
    path = "kept.png";
    EXPECT_FALSE(dlg.SaveImageAs(path, &filter, &image, false, 90));
    EXPECT_EQ(path, "kept.png");
}

TEST_F(ProjectCommands, ChooseImageFileMovesTheCurrentFolder) {
    CPellanorDlg& dlg = Start();
    const std::string sub = m_folder / "pictures";
    fs::create_directory(sub);
    EXPECT_EQ(dlg.ChooseImageFile("", ""), "");
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].folder, GetCurrentFolder());
    EXPECT_NE(m_requests[0].filter.find("Images|*.png; *.jpg;"), std::string::npos);
    AnswerFileDialog(sub + "/wood.jpg");
    EXPECT_EQ(dlg.ChooseImageFile("wood.jpg", m_folder.Path()), sub + "/wood.jpg");
    EXPECT_EQ(m_requests[1].folder, m_folder.Path());
    EXPECT_EQ(m_requests[1].fileName, "wood.jpg");
    EXPECT_EQ(fs::canonical(GetCurrentFolder()), fs::canonical(sub));
}

// The toolkit's own dialog with the still-image filters, shot while it runs. Its modal run is the
// toolkit's own loop, which runs timers but no idle calls: a timer shoots and ends it.
void ShootFileDialog(const std::string& shot) {
    CScratchFolder folder;
    SFileDialogRequest request;
    request.save = true;
    request.filter = "PNG image|*.png|WebP image|*.webp|JPEG image|*.jpg|GIF image (256 colors)|*.gif|BMP image|*.bmp||";
    request.defaultExtension = "png";
    request.fileName = "render.png";
    request.folder = folder.Path();
    request.filterIndex = 2;
    request.places = {folder.Path() + "/"};
    bool shown = false;
    int filterIndex = -1;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxFileDialog* dialog = GetRunningFileDialog();
        if (!dialog || !dialog->IsShown()) {
            timer.StartOnce(200);
            return;
        }
        shown = true;
        filterIndex = dialog->GetFilterIndex();
        // The native dialog tells the toolkit neither its size nor its place; its window does.
        using GetPair = void (*)(void*, int*, int*);
        auto position = reinterpret_cast<GetPair>(dlsym(RTLD_DEFAULT, "gtk_window_get_position"));
        auto size = reinterpret_cast<GetPair>(dlsym(RTLD_DEFAULT, "gtk_window_get_size"));
        auto resize = reinterpret_cast<void (*)(void*, int, int)>(dlsym(RTLD_DEFAULT, "gtk_window_resize"));
        ASSERT_TRUE(position && size && resize);
        // Without a window manager nothing holds the chooser's remembered size to the test screen, which
        // at 144 DPI is smaller than the chooser's default.
        resize(dialog->GetHandle(), 720 * UiTestDpi() / 96, 520 * UiTestDpi() / 96);
        PumpEvents(300);
        wxRect rect;
        position(dialog->GetHandle(), &rect.x, &rect.y);
        size(dialog->GetHandle(), &rect.width, &rect.height);
        EXPECT_GT(rect.width, 300);
        EXPECT_FALSE(SaveScreenShot(rect, shot).empty());
        dialog->EndModal(wxID_CANCEL);
    });
    timer.StartOnce(1000);
    const SFileDialogAnswer answer = RunToolkitFileDialog(nullptr, request);
    timer.Stop();
    ASSERT_TRUE(shown) << "the file dialog was not found while it ran";
    EXPECT_EQ(filterIndex, 1);
    EXPECT_FALSE(answer.ok);
}

TEST(ToolkitFileDialog, ShowsTheFilters) {
    ShootFileDialog("file_dialog_filters");
}

TEST(ToolkitFileDialog, ShowsTheFilters_Dpi144) {
    ShootFileDialog("file_dialog_filters");
}

}  // namespace
