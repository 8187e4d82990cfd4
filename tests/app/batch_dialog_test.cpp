// The Batch Processing dialog over the real main window: the combo's per-object entries and the
// arguments they give, the clipboard's shell line against the dialog's own run, the image mask with
// its macros, Start in the middle of a cell edit, two masks, and screenshots. The Batch command around
// it: the save question, the run with the progress window, the error box and the project opened again.
#include "app/batch_dialog.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/pellanor_dlg.h"
#include "controls/list_ctrl_ex.h"
#include "controls/logic/message_box_logic.h"
#include "controls/splitter_ctrl.h"
#include "english_main_window.h"
#include "foundation/data_folder.h"
#include "foundation/dpi_info.h"
#include "foundation/language.h"
#include "imaging/dib.h"
#include "modal_script.h"
#include "output/dialogs/process_dialog.h"
#include "output/process_log.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"
#include "ui_support/browser_stand_in.h"
#include "ui_support/ui_support.h"

// Passed to posix_spawnp, so that the shell and the program it starts get this process's
// environment.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder named after the process id, so test processes running side by
// side do not share files, and holds the helpers that build the project and fill in the dialog.
class BatchDialog : public CEnglishMainWindow {
protected:
    void SetUp() override {
        CEnglishMainWindow::SetUp();
        m_folder = fs::temp_directory_path() / ("batchdlg_" + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id would otherwise bring its old files
        // into the test.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        CEnglishMainWindow::TearDown();
        fs::remove_all(m_folder);
    }

    // A catalogue model whose front and back take pictures.
    static constexpr int kCardType = 7;

    // Builds the project the tests share and returns its path. The example is cut down to its
    // first object, two texts are added behind it, and the card is then moved one place down. The
    // result is text 0, card 1, text 2, which is why the tests use object 1 for pictures and
    // objects 0 and 2 for terms.
    std::string MakeTextBoxText() {
        // The sample card (a model whose front and back take pictures) between two texts.
        const std::string path = (m_folder / "three.lvp").string();
        // Works on a copy, because SaveProject below writes to this path and the example in the
        // build folder must stay as it is.
        fs::copy_file(std::string(LUMIVEX_BINARY_DIR) + "/examples/card.lvp", path);
        m_dlg->OpenProject(path, false, true);
        EXPECT_EQ(m_dlg->GetProjectPath(), path);
        m_dlg->SetProjectPath(path);
        CStaticGLView& view = m_dlg->GetPreview();
        CPellanorView& scene = view.GetScene();
        while (scene.GetObjectCount() > 1) view.DeleteObject(scene.GetObjectCount() - 1, 0);
        m_dlg->RefreshObjectList();
        m_dlg->OnObjectAdd();
        m_dlg->OnObjectAdd();
        // The card is still object 0 here; moving it by one turns card, text, text into text,
        // card, text.
        m_dlg->OnSelectObject(0);
        m_dlg->OnObjectMove(1);
        EXPECT_EQ(scene.GetObjectType(0), CPellanorView::kTextType);
        EXPECT_EQ(scene.GetObjectType(2), CPellanorView::kTextType);
        // Saving here leaves a file on disk that holds the three objects, which the tests can run
        // as a batch or open again.
        EXPECT_EQ(view.SaveProject(path, ""), 1);
        m_dlg->RefreshObjectList();
        return path;
    }

    // Sets the value of the combo entry for table option `option` of `object`.
    static void SetParam(CBatchProcessingDialog& d, const std::string& option, int object, const std::string& value) {
        // The position in the entry list is also the position in the combo, so the index found
        // here can be selected directly. Callers pass -1 as the object for options that belong to
        // the whole project. A missing entry is recorded as a failure, but the calling test goes
        // on.
        const auto& entries = d.GetParamEntries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (BatchParameterTable()[entries[i].row].option != option || entries[i].object != object) continue;
            d.GetParamCombo()->SetSelection(static_cast<int>(i));
            d.OnParameterSelected();
            // Options with a leading '!' are switches, set through the check box. Setting a
            // wxCheckBox from code sends no event, so the handler is called by hand; the text
            // field's SetValue does send one.
            if (option[0] == '!') {
                d.GetEnableBox()->SetValue(!value.empty());
                d.OnBatchValueChanged();
            } else {
                d.GetValueField()->SetValue(wxString::FromUTF8(value));  // sends the text event
            }
            return;
        }
        ADD_FAILURE() << "no entry " << option << " " << object;
    }

    fs::path m_folder;
};

// Runs the line with "sh -c" and waits for it. The result is the exit code, or -1 when the shell
// cannot be started, the wait fails or a signal ended it, so a caller expecting 0 sees each of
// these as a failure.
int RunShell(const std::string& line) {
    std::vector<std::string> args = {"sh", "-c", line};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which therefore must not change or go away
    // before the spawn; the list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// Runs one batch twice, first by the dialog's Start and then by the copied line in a shell, and
// compares the two images pixel by pixel. A quoting mistake or a lost argument in the shell line
// shows up as a failed run, a missing file or a different picture.
TEST_F(BatchDialog, TextObjectsTermsGiveSuffixedArgumentsAndTheClipboardRunsTheSameBatch) {
    const std::string project = MakeTextBoxText();
    // The apostrophe and the space are deliberate: the line passes through a shell, which would
    // split or misread the name if it were not quoted properly.
    const std::string result = (m_folder / "it's result.png").string();
    std::string shellLine;
    std::vector<std::string> dialogArgs;
    // This runs while the dialog is modal, inside RunBatchProcessingCommand further down. What the
    // test needs afterwards is copied to the variables outside, and a failed ASSERT leaves just
    // the lambda, not the test.
    WhenModal([&] {
        auto* d = dynamic_cast<CBatchProcessingDialog*>(FindTopWindow(m_dlg));
        ASSERT_NE(d, nullptr);
        d->SetProgramPath(std::string(LUMIVEX_BINARY_DIR) + "/lumivex");
        std::vector<std::string> texts;
        for (unsigned i = 0; i < d->GetParamCombo()->GetCount(); ++i)
            texts.push_back(d->GetParamCombo()->GetString(i).ToStdString(wxConvUTF8));
        // Two of the three objects are texts; the card between them must not get a replacement
        // term.
        const auto count = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
            return t.rfind("Text / Replacement term / ", 0) == 0;
        });
        EXPECT_EQ(count, 2);
        SetParam(*d, "@-t", 0, "A");
        SetParam(*d, "@-t", 2, "B");
        // The first object takes the plain option, later ones a suffix with their number counted
        // from one: object 2 gives "-t_3". The '@' of the table's option name does not reach the
        // arguments.
        EXPECT_EQ(d->BatchArgs, (std::vector<std::string>{project, "-t", "A", "-t_3", "B"}));
        SetParam(*d, "-res", -1, result);
        SetParam(*d, "-iw", -1, "160");
        SetParam(*d, "-ih", -1, "120");
        const std::string shown = d->GetCommandLineField()->GetValue().ToStdString(wxConvUTF8);
        // The result and the size come before the terms although they were set after them, so the
        // order of the arguments does not depend on the order of the edits.
        EXPECT_NE(shown.find("/lumivex\" -b " + project + " -res "), std::string::npos) << shown;
        EXPECT_NE(shown.find(" -iw 160 -ih 120 -t A -t_3 B"), std::string::npos) << shown;
        d->OnCopyCommandLine();
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTextDataObject text;
        EXPECT_TRUE(wxTheClipboard->GetData(text));
        wxTheClipboard->Close();
        shellLine = text.GetText().ToStdString(wxConvUTF8);
        EXPECT_EQ(shellLine, d->ShellLine());
        dialogArgs = d->BatchArgs;
        ClickButton(d, batchdlg::IDC_START);
    });
    // Clears the changed state, so that the command goes straight to the dialog without the save
    // question, for which this test has no answer.
    m_dlg->GetPreview().SetModified(0, 0);
    EXPECT_EQ(RunBatchProcessingCommand(*m_dlg), 0);
    ASSERT_TRUE(fs::exists(result)) << "the dialog's run wrote no image";
    const std::string fromDialog = (m_folder / "dialog.png").string();
    // Moves the first image out of the way; otherwise the existence check after the shell run
    // would pass even if that run wrote nothing.
    fs::rename(result, fromDialog);

    EXPECT_EQ(RunShell(shellLine), 0) << shellLine;
    ASSERT_TRUE(fs::exists(result)) << "the pasted line wrote no image";
    CDib a, b;
    ASSERT_GT(a.Load(fromDialog), 0);
    ASSERT_GT(b.Load(result), 0);
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    // Each unequal pixel adds one. The sizes were asserted equal before, so every pixel of one
    // image has its partner in the other.
    int differing = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) differing += a.GetPixel(x, y) != b.GetPixel(x, y);
    EXPECT_EQ(differing, 0);
    // The settings went into the project with Start.
    const auto& params = m_dlg->GetPreview().m_batchParams;
    EXPECT_NE(std::find(params.begin(), params.end(), "A"), params.end());
    // The project path plus five options with a value each (-res, -iw, -ih, -t, -t_3): 1 + 5 * 2 =
    // 11.
    EXPECT_EQ(dialogArgs.size(), 11u);
}

// Ticks the first picture row of the card and follows the effect through the model, both rows and
// the value field, then unticks it and expects all of them to be empty again.
TEST_F(BatchDialog, TickingASideRowFillsTheMaskMacrosAndResultNameAndUntickingClearsThem) {
    MakeTextBoxText();
    CStaticGLView& view = m_dlg->GetPreview();
    CBatchProcessingDialog d(m_dlg);
    d.SelectObject(1);
    CListCtrlEx* list = d.GetTextureList();
    ASSERT_GE(list->GetItemCount(), 2);
    // The card's two picture sides show the same picture.
    const std::string picture = g_TexturesFolder + "wood.png";
    CPellanorView& scene = view.GetScene();
    // The sides are addressed by the ids the dialog's model holds for object 1, not by their row
    // numbers in the list.
    view.SetSideImage(d.Model().sideIds[1][0], picture, 0, 1, 0);
    view.SetSideImage(d.Model().sideIds[1][1], picture, 0, 1, 0);
    ASSERT_EQ(scene.GetSlotFile(d.Model().sideIds[1][1], 1), picture);
    list->CheckItem(0, true);
    PumpEvents(10);
    const CBatchModel& m = d.Model();
    // The kind is 2 for a mask among the pictures, 1 for a mask in the project file (see the test
    // with two masks) and 0 for none.
    EXPECT_EQ(m.maskKind, 2);
    EXPECT_EQ(list->GetItemText(0, 1).ToStdString(), (m_folder / "*.*").string());  // the project folder
    // The unticked second row is filled too: it refers to the file the mask finds through macros,
    // so both sides change together in each run of the batch.
    EXPECT_EQ(list->GetItemText(1, 1).ToStdString(), "{IMAGE_PATH_FILE}{IMAGE_EXT}");
    EXPECT_TRUE(list->IsItemChecked(0));
    EXPECT_EQ(m.paramValues[0], "{PROJECT_PATH}{IMAGE_WILDCARD}_result.png");
    // The model was checked first; selecting the entry now shows that the field displays the same
    // value.
    d.GetParamCombo()->SetSelection(0);
    d.OnParameterSelected();
    EXPECT_EQ(d.GetValueField()->GetValue().ToStdString(), "{PROJECT_PATH}{IMAGE_WILDCARD}_result.png");

    list->CheckItem(0, false);
    PumpEvents(10);
    EXPECT_EQ(d.Model().maskKind, 0);
    EXPECT_EQ(list->GetItemText(0, 1).ToStdString(), "");
    EXPECT_EQ(list->GetItemText(1, 1).ToStdString(), "");
    // Entry 0 is still selected from above, so this also checks that the visible field is
    // refreshed without a new selection.
    EXPECT_EQ(d.GetValueField()->GetValue().ToStdString(), "");
    EXPECT_TRUE(m_sink.boxes.empty());
}

// Leaves a cell editor open, ends the dialog with IDC_SAVE and looks for the typed value twice: in
// the view's batch data and, after saving and reopening, in the project file.
TEST_F(BatchDialog, StartInTheMiddleOfAnEditKeepsTheEditInTheSavedProject) {
    const std::string project = MakeTextBoxText();
    WhenModal([&] {
        auto* d = dynamic_cast<CBatchProcessingDialog*>(FindTopWindow(m_dlg));
        ASSERT_NE(d, nullptr);
        d->SelectObject(1);
        ASSERT_TRUE(d->GetTextureList()->EditCell(0, 1));
        d->GetCellEditor()->SetValue("/pictures/edited.png");
        // The editor has not been closed at this point, so handling the button has to commit its
        // text before the values are stored.
        ClickButton(d, batchdlg::IDC_SAVE);
    });
    RunBatchProcessingCommand(*m_dlg);
    CStaticGLView& view = m_dlg->GetPreview();
    // The card's values are at index 1; the size and the inner list are asserted first, because
    // indexing a vector past its end is undefined.
    ASSERT_GE(view.m_batchTextures.size(), 2u);
    ASSERT_FALSE(view.m_batchTextures[1].empty());
    EXPECT_EQ(view.m_batchTextures[1][0], "/pictures/edited.png");
    // Saved and opened again, the project still holds the edit.
    ASSERT_EQ(view.SaveProject(project, ""), 1);
    // Empties the copy in memory, so the values checked below must have come from the file.
    view.m_batchTextures.clear();
    m_dlg->OpenProject(project, false, true);
    ASSERT_EQ(m_dlg->GetProjectPath(), project);
    ASSERT_GE(view.m_batchTextures.size(), 2u);
    ASSERT_FALSE(view.m_batchTextures[1].empty());
    EXPECT_EQ(view.m_batchTextures[1][0], "/pictures/edited.png");
}

// Enter in a value cell that is being edited commits the cell; the dialog stays open, and Start (the
// default button) is not pressed by it. Both lists, each cell opened the way the user does: a click on
// the row, a second click on the cell.
TEST_F(BatchDialog, EnterInAnEditedCellCommitsTheCellAndStartsNothing) {
    MakeTextBoxText();
    CBatchProcessingDialog dialog(m_dlg);
    struct Result {
        bool open = false;
        bool editing = true;
        std::string cell;
        std::string commandLine;
    };
    // Filled in while the dialog is modal and checked after it has closed. The starting values,
    // closed and still editing, are failing ones, so a case that was not reached cannot pass by
    // accident.
    Result results[3];
    const int keysOf[2] = {WXK_RETURN, WXK_NUMPAD_ENTER};
    WhenModal([&] {
        // The card has to be selected first, since the texture list shows the rows of the selected
        // object.
        dialog.SelectObject(1);
        CListCtrlEx* lists[2] = {dialog.GetProjectList(), dialog.GetTextureList()};
        wxUIActionSimulator keys;
        for (int i = 0; i < 2; ++i) {
            CListCtrlEx* list = lists[i];
            wxRect cell;
            ASSERT_TRUE(list->GetCellRect(0, 1, cell));
            const wxPoint at =
                list->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
            keys.MouseMove(at);
            PumpEvents(30);
            // Stops as soon as the editor is open; a further click would land in the editor
            // instead of the list.
            for (int click = 0; click < 2 && !list->IsEditing(); ++click) {
                keys.MouseClick();
                PumpEvents(400);  // no double click
            }
            ASSERT_TRUE(list->IsEditing());
            ASSERT_TRUE(dialog.GetCellEditor()->HasFocus());
            // Typing then replaces the old content, so the cell can be compared with exactly
            // "typed.png".
            dialog.GetCellEditor()->SelectAll();
            keys.Text("typed.png");
            PumpEvents(50);
            keys.Char(keysOf[i]);
            PumpEvents(150);
            results[i].open = dialog.IsModal();
            results[i].editing = list->IsEditing();
            results[i].cell = list->GetItemText(0, 1).ToStdString(wxConvUTF8);
            results[i].commandLine = dialog.GetCommandLineField()->GetValue().ToStdString(wxConvUTF8);
            // If Enter has closed the dialog, the rest is skipped; the results not yet filled in
            // keep their failing values.
            if (!dialog.IsModal()) return;
        }
        // An Enter that reaches the editor without the list's key hook (the toolkit skips the hook while
        // a window holds the mouse): the key-down ends the edit, the key itself must not press Start.
        CListCtrlEx* list = dialog.GetTextureList();
        ASSERT_TRUE(list->EditCell(1, 1));
        wxTextCtrl* editor = dialog.GetCellEditor();
        // ChangeValue sends no text event, unlike SetValue, so the new text can reach the cell
        // just through the commit that the key causes.
        editor->ChangeValue("sent.png");
        // A real key press arrives as these two events in this order. Sending them straight to the
        // editor's handler bypasses the list's hook.
        for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_CHAR}) {
            wxKeyEvent key(type);
            key.m_keyCode = WXK_RETURN;
            key.SetEventObject(editor);
            editor->GetEventHandler()->ProcessEvent(key);
        }
        PumpEvents(100);
        results[2].open = dialog.IsModal();
        results[2].editing = list->IsEditing();
        results[2].cell = list->GetItemText(1, 1).ToStdString(wxConvUTF8);
        results[2].commandLine = dialog.GetCommandLineField()->GetValue().ToStdString(wxConvUTF8);
        // Ends the modal loop so that ShowModal below returns; the test is skipped over when an
        // Enter has already ended the dialog.
        if (dialog.IsModal()) ClickButton(&dialog, batchdlg::IDC_CANCEL);
    });
    // The returned id tells who closed the dialog: it must be the Cancel click above, not Start.
    EXPECT_EQ(dialog.ShowModal(), batchdlg::IDC_CANCEL);
    const char* const names[3] = {"project list, Enter", "texture list, keypad Enter", "Enter past the hook"};
    const char* const typed[3] = {"typed.png", "typed.png", "sent.png"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(results[i].open) << "Enter ended the dialog";
        EXPECT_FALSE(results[i].editing);
        EXPECT_EQ(results[i].cell, typed[i]);
        EXPECT_NE(results[i].commandLine.find(typed[i]), std::string::npos) << results[i].commandLine;
    }
}

// Opens the dialog on stored batch values that are longer than the rows and already contain a
// project mask, then adds and removes a second mask among the pictures and watches Start and the
// warning.
TEST_F(BatchDialog, TwoMasksGreyStartWithOneWarningAndStoredValuesAreCut) {
    MakeTextBoxText();
    CStaticGLView& view = m_dlg->GetPreview();
    // Stored values longer than the objects' rows are cut, never read past.
    view.m_batchModels = {CPellanorView::kTextType, kCardType, CPellanorView::kTextType};
    view.m_batchTextures = {std::vector<std::string>(40, "x.png"), {}, {}};
    view.m_batchProjectFile = "/p/*.lvp";
    CBatchProcessingDialog d(m_dlg);
    EXPECT_EQ(d.Model().maskKind, 1);
    // Forty values were stored for object 0; at most twenty may be left after the dialog has taken
    // them over.
    EXPECT_LE(d.Model().sideValues[0].size(), 20u);
    wxWindow* start = d.FindWindow(batchdlg::IDC_START);
    EXPECT_TRUE(start->IsEnabled());
    d.SelectObject(1);
    ASSERT_GE(d.GetTextureList()->GetItemCount(), 1);
    // The project mask is still set, so this makes two masks at once, which the dialog does not
    // accept.
    d.GetTextureList()->SetItem(0, 1, "/i/*.png");
    d.BuildBatchCommandLine();
    EXPECT_FALSE(start->IsEnabled());
    // Building again with the same two masks must not repeat the warning: the count below stays at
    // one.
    d.BuildBatchCommandLine();
    EXPECT_EQ(m_sink.boxes.size(), 1u);
    // Removing the picture mask leaves the project mask alone, which is allowed, so Start is
    // enabled again.
    d.GetTextureList()->SetItem(0, 1, "");
    d.BuildBatchCommandLine();
    EXPECT_TRUE(start->IsEnabled());
}

namespace {

// Fills in and shows the dialog without a modal loop, so the caller can take the picture right
// away. The dialog is handed back through `keep`, and the caller has to destroy it.
void ShotOfFilledDialog(CPellanorDlg* main, CBatchProcessingDialog*& keep) {
    auto* d = new CBatchProcessingDialog(main);
    keep = d;
    d->SelectObject(1);
    if (d->GetTextureList()->GetItemCount() > 0)
        d->GetTextureList()->SetItem(0, 1, "/home/user/pictures/front side.png");
    d->BuildBatchCommandLine();
    d->Show();
    PumpEvents(100);
}

}  // namespace

TEST_F(BatchDialog, Screenshot) {
    MakeTextBoxText();
    CBatchProcessingDialog* d = nullptr;
    ShotOfFilledDialog(m_dlg, d);
    EXPECT_FALSE(SaveShot(d, "batch_dialog").empty());
    // A top-level window is released with Destroy, not with delete, because events for it may
    // still be waiting.
    d->Destroy();
}

TEST_F(BatchDialog, Screenshot_Dpi144) {
    MakeTextBoxText();
    CBatchProcessingDialog* d = nullptr;
    ShotOfFilledDialog(m_dlg, d);
    EXPECT_FALSE(SaveShot(d, "batch_dialog").empty());
    d->Destroy();
}

namespace {

// A drag of the bar by `distance` pixels, released outside it (the limits are measured at the press).
void DragSplitter(CSplitterCtrl* bar, int distance) {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(5, 1));
    down.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(down);
    // The bar is moved by a direct call between press and release; no motion events are sent.
    bar->MoveBy(distance);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(5, bar->GetSize().y + 40));
    up.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(up);
    // A capture left over from the press would keep sending mouse events to the bar after the
    // drag.
    if (bar->HasCapture()) bar->ReleaseMouse();
    PumpEvents(30);
}

}  // namespace

// Help opens the shipped batch-processing page, as F1 in the dialog does.
TEST_F(BatchDialog, HelpOpensTheShippedPage) {
    MakeTextBoxText();
    // Set up before the click, because it takes the place of the browser and records the address
    // that Help opens.
    CBrowserStandIn browser;
    auto* d = new CBatchProcessingDialog(m_dlg);
    d->Show();
    PumpEvents(50);
    EXPECT_TRUE(ClickButton(d, batchdlg::IDC_HELP));
    // The whole record is compared, so exactly one address with its line end is expected.
    EXPECT_EQ(browser.Opened(), g_DataFolder + "help/batch-processing.html\n");
    d->Destroy();
    PumpEvents(20);
}

// A bar moved down makes the dialog's minimum height grow by the move less the gap that was between the
// list above and the bar; a move back up gives the minimum back. After a DPI change the bar's offset
// follows the new DPI.
TEST_F(BatchDialog, MovedSplitterSetsTheMinimumHeightAndFollowsTheDpi) {
    // Drags the bar three times, by 40, -60 and 50, so its offset goes 40, -20, 30. The minimum
    // height is checked after the first two, and the last offset is then used for the DPI change.
    MakeTextBoxText();
    // Stored positions from earlier use would shift the starting layout; empty entries let the
    // dialog begin with its default one.
    WriteProfileString("", "Batch processing dialog splitter", "");
    WriteProfileString("", "Batch processing dialog position", "");
    auto* d = new CBatchProcessingDialog(m_dlg);
    d->Show();
    PumpEvents(50);
    auto* bar = dynamic_cast<CSplitterCtrl*>(d->FindWindow(batchdlg::IDC_SPLITTER));
    ASSERT_NE(bar, nullptr);
    const wxRect list = d->FindWindow(batchdlg::IDC_TEXTURE_LIST)->GetRect();
    const wxRect group = d->FindWindow(batchdlg::IDC_TEXTURES_GROUP)->GetRect();
    // GetBottom is the last pixel inside a rectangle, hence the + 1. The lower of the two edges
    // counts: with bottoms at 199 and 205 and the bar at 212 the gap is 212 - 206 = 6.
    const int gap = bar->GetRect().y - std::max(list.GetBottom() + 1, group.GetBottom() + 1);
    ASSERT_GE(gap, 0);
    const int minHeight = d->GetMinSize().y;

    DragSplitter(bar, 40);
    ASSERT_EQ(bar->m_offset, 40);
    // The gap absorbs the first part of the move: with a minimum of 400 and a gap of 6, a move of
    // 40 gives 434. One pixel of rounding is allowed.
    EXPECT_NEAR(d->GetMinSize().y, minHeight + 40 - gap, 1);
    // Asks for far less than the minimum, to show that the limit is really applied to the window.
    d->SetSize(wxSize(d->GetSize().x, 50));
    PumpEvents(50);
    EXPECT_NEAR(d->GetSize().y, minHeight + 40 - gap, 1) << "the dialog cannot be made smaller";
    DragSplitter(bar, -60);
    ASSERT_EQ(bar->m_offset, -20);
    EXPECT_EQ(d->GetMinSize().y, minHeight) << "a bar above its place needs no extra height";
    DragSplitter(bar, 50);
    const int offset = bar->m_offset;
    ASSERT_EQ(offset, 30);

    // One DPI to half as much again: the offset grows by half.
    const int forced = CDpiInfo::GetForcedDpi();
    const int from = UiTestDpi();
    const int to = from * 3 / 2;
    // The first pass reports a change from the starting DPI to itself, which must leave the offset
    // alone; the second goes up by half. From 96 to 144 an offset of 30 becomes 45.
    for (int dpi : {from, to}) {
        CDpiInfo::SetForcedDpi(dpi);
        wxDPIChangedEvent event(wxSize(from, from), wxSize(dpi, dpi));
        event.SetEventObject(d);
        d->GetEventHandler()->ProcessEvent(event);
        PumpEvents(100);
    }
    CDpiInfo::SetForcedDpi(forced);
    EXPECT_NEAR(bar->m_offset, offset * to / from, 1);
    d->Destroy();
    // Destroy puts off the deletion until events are processed, so they are pumped before the
    // stored entries are emptied again for the tests that follow.
    PumpEvents(20);
    WriteProfileString("", "Batch processing dialog splitter", "");
    WriteProfileString("", "Batch processing dialog position", "");
}

namespace {

const char kSaveQuestion[] = "To continue, you will need to save the project. Do you want to save it?";

// The save question: its text, its "Don't ask me again" box, then the answer.
CModalScript::Step Answer(int button, std::string* text) {
    // The step keeps the pointer, so the string must live until the script has run. If the label
    // is not found the string stays as it was, and the caller's comparison with the expected
    // question fails.
    return [button, text](wxDialog* box) {
        if (auto* label = dynamic_cast<wxStaticText*>(box->FindWindow(IDC_MESSAGE_TEXT)))
            *text = label->GetLabelText().ToStdString(wxConvUTF8);
        EXPECT_NE(box->FindWindow(IDC_MESSAGE_CHECK), nullptr);
        EXPECT_NE(box->FindWindow(IDNO), nullptr);
        ClickButton(box, button);
    };
}

}  // namespace

// Goes through three ways of not saving. In each the question must appear once, the batch dialog
// must stay closed, the project must remain changed and the file on disk must stay untouched.
TEST_F(BatchDialog, WithoutASavedProjectTheCommandEndsUnlessTheSaveSucceeds) {
    // New project or changed project; the answer; whether Save As is cancelled. None of them may reach
    // the dialog.
    struct Case {
        bool newProject;
        int answer;
        const char* what;
    };
    const Case cases[] = {{true, IDNO, "new project, No"},
                          {false, IDNO, "changed project, No"},
                          {true, IDYES, "new project, Yes, Save As cancelled"}};
    const std::string project = MakeTextBoxText();
    int saveAsShown = 0;
    // Takes the place of the real file dialog: it counts the calls and returns an empty answer,
    // which counts as cancelled.
    CPellanorDlg::SetFileDialogRunner([&](wxWindow*, const SFileDialogRequest&) {
        ++saveAsShown;
        return SFileDialogAnswer{};
    });
    // Taken after the helper has saved the project, so any later write by the command would show
    // in the comparison at the end.
    const auto written = fs::last_write_time(project);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This bare file name stands for a project that has not been saved yet; the other cases
        // use the path of the real file.
        m_dlg->SetProjectPath(c.newProject ? "newproject.lvp" : project);
        View().SetModified(1, 0);
        saveAsShown = 0;
        std::string question;
        {
            // The script has a single step, so a second dialog, such as the batch dialog, is
            // counted as unexpected.
            CModalScript script({Answer(c.answer, &question)});
            EXPECT_EQ(RunBatchProcessingCommand(*m_dlg), 0);
            PumpEvents(50);
            EXPECT_EQ(script.next, 1u);
            EXPECT_EQ(script.unexpected, 0) << "the batch dialog opened";
            ASSERT_EQ(script.titles.size(), 1u);
            EXPECT_EQ(script.titles[0], "Lumivex");
        }
        EXPECT_EQ(question, kSaveQuestion);
        // Save As may appear just after Yes on the new project; a No must end the command before
        // it.
        EXPECT_EQ(saveAsShown, c.answer == IDYES ? 1 : 0);
        EXPECT_TRUE(View().IsModified());
    }
    // The runner refers to a local variable of this test and must be taken out before that goes
    // away.
    CPellanorDlg::SetFileDialogRunner(nullptr);
    EXPECT_EQ(fs::last_write_time(project), written);
    EXPECT_TRUE(m_sink.boxes.empty());
}

// Follows the command along its full path: Yes to the question, the dialog with three settings,
// Start, the run under the progress window and the reopened project.
TEST_F(BatchDialog, AChangedProjectIsSavedOnYesRunsWithTheProgressWindowAndIsOpenedAgain) {
    const std::string project = MakeTextBoxText();
    const std::string result = (m_folder / "run.png").string();
    m_dlg->OnObjectAdd();
    // Counts the object just added, so the same number after the reopening shows that it had been
    // saved to the file.
    const int objects = View().GetScene().GetObjectCount();
    ASSERT_TRUE(View().IsModified());
    std::string question;
    bool savedBeforeTheDialog = false;
    auto start = [&](wxDialog* dialog) {
        auto* d = dynamic_cast<CBatchProcessingDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        // Recorded at the moment the dialog opens, because the reopening after the run would hide
        // whether the save came first.
        savedBeforeTheDialog = !View().IsModified() && m_dlg->GetProjectPath() == project;
        SetParam(*d, "-res", -1, result);
        SetParam(*d, "-iw", -1, "320");
        SetParam(*d, "-ih", -1, "240");
        ClickButton(d, batchdlg::IDC_START);
    };
    // The progress window, looked at from inside the run: shown with the log, the main window disabled
    // and in batch mode.
    static std::string s_shot;
    // Static variables can be used by the lambda below without a capture. They start with values
    // that fail the checks, in case the progress window is never seen.
    static bool s_mainEnabled = true, s_batchMode = false;
    // A static keeps its text when the test is repeated in one process, and a text left here would
    // stop the pump from looking for the window.
    s_shot.clear();
    SetWindowMessagePump([](int maxMessages) {
        // The messages are still dispatched as usual; the look at the windows is an addition to
        // the normal pump.
        DispatchPendingMessages(maxMessages);
        if (!s_shot.empty()) return;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* progress = dynamic_cast<CProcessDialog*>(w);
            // Waits until the window is visible and has some log text, so the picture does not
            // show an empty log.
            if (!progress || !progress->IsShown() || progress->GetShownText().empty()) continue;
            s_mainEnabled = g_MainDlg->IsEnabled();
            s_batchMode = g_MainDlg->m_batchMode != 0;
            s_shot = SaveShot(progress, "batch_progress");
        }
    });
    {
        CModalScript script({Answer(IDYES, &question), start});
        EXPECT_EQ(RunBatchProcessingCommand(*m_dlg), 0);
        EXPECT_EQ(script.unexpected, 0);
    }
    // Puts the normal pump back, so that later runs no longer search for the progress window.
    SetWindowMessagePump(DispatchPendingMessages);
    EXPECT_EQ(question, kSaveQuestion);
    EXPECT_TRUE(savedBeforeTheDialog);
    EXPECT_FALSE(s_shot.empty()) << "no progress window during the run";
    EXPECT_FALSE(s_mainEnabled);
    EXPECT_TRUE(s_batchMode);
    EXPECT_EQ(m_dlg->m_batchMode, 0);
    CDib image;
    ASSERT_GT(image.Load(result), 0) << "the run wrote no image";
    // The width set through "-iw" shows that the dialog's values reached the run.
    EXPECT_EQ(image.GetWidth(), 320);
    // The project is open again: its path, its objects, a fresh undo history, nothing changed; the
    // progress window is gone.
    EXPECT_EQ(m_dlg->GetProjectPath(), project);
    EXPECT_EQ(View().GetScene().GetObjectCount(), objects);
    // The added object had left a step to undo; zero means that the project was loaded afresh.
    EXPECT_EQ(View().CanStepUndo(1), 0);
    EXPECT_FALSE(View().IsModified());
    PumpEvents(50);
    for (wxWindow* w : wxTopLevelWindows) EXPECT_FALSE(dynamic_cast<CProcessDialog*>(w) && w->IsShown());
    // The run ends with a word: finished, and how many files failed.
    EXPECT_EQ(m_sink.boxes, (std::vector<std::string>{"Batch processing has finished.\nFiles processed: 1, failed: 0."}));
}

// Forces the engine to fail and expects its number twice, as the command's return value and in a
// single message box.
TEST_F(BatchDialog, AFailedBatchIsReportedOnceWithItsNumberAndTheProjectIsOpenedAgain) {
    const std::string project = MakeTextBoxText();
    m_dlg->OnObjectAdd();
    // Makes sure that there is a step to undo before the run; without it the last check would
    // prove nothing.
    ASSERT_NE(View().CanStepUndo(1), 0);
    const int objects = View().GetScene().GetObjectCount();
    std::string question;
    // A saved, unchanged project goes straight to the dialog; the run gets an empty argument list,
    // which the engine refuses with error 1.
    View().SetModified(0, 0);
    CModalScript script({[&](wxDialog* dialog) {
        auto* d = dynamic_cast<CBatchProcessingDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        // The dialog is ended directly with Start's id instead of a click, so the button's own
        // handling does not run and the emptied list is what the command receives.
        d->BatchArgs.clear();
        d->EndModal(batchdlg::IDC_START);
    }});
    EXPECT_EQ(RunBatchProcessingCommand(*m_dlg), 1);
    EXPECT_EQ(script.next, 1u);
    EXPECT_EQ(script.unexpected, 0);
    // The whole list is compared, so a second box or another text fails the test too.
    EXPECT_EQ(m_sink.boxes, (std::vector<std::string>{"Batch process error: 1"}));
    EXPECT_EQ(m_dlg->GetProjectPath(), project);
    EXPECT_EQ(View().GetScene().GetObjectCount(), objects);
    EXPECT_EQ(View().CanStepUndo(1), 0) << "the project was not opened again";
}
