// The main window with its real start-up in the test process (a scratch settings store per test
// process): defaults, the object list and its commands, rename in place, the wheel zoom, the title, the
// icons at the DPI and screenshots.
#include "app/pellanor_dlg.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/preview_window.h"
#include "controls/button_ex.h"
#include "controls/command_menu.h"
#include "controls/button_st.h"
#include "controls/list_ctrl_ex.h"
#include "controls/tab_ctrl_ex.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "pages/camera_page.h"
#include "pages/project_page.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kCard = std::string(LUMIVEX_BINARY_DIR) + "/examples/card.lvp";

class MainWindow : public CMainWindowTest {
protected:
    std::vector<std::string> ListTexts() const {
        std::vector<std::string> texts;
        CListCtrlEx* list = m_dlg->GetObjectList();
        for (int i = 0; i < list->GetItemCount(); ++i)
            texts.push_back(list->GetItemText(i).ToStdString(wxConvUTF8));
        return texts;
    }
    bool DeleteEnabled() const { return m_dlg->GetListButton(res::IDC_OBJECT_DELETE)->IsEnabled(); }
    int SceneCount() const { return m_dlg->GetPreview().GetScene().GetObjectCount(); }
};

std::vector<std::string> MenuTexts(wxMenu* menu) {
    std::vector<std::string> texts;
    for (wxMenuItem* item : menu->GetMenuItems())
        texts.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().ToStdString(wxConvUTF8));
    return texts;
}

TEST_F(MainWindow, EmptySettingsGiveTheStartDefaults) {
    CPellanorDlg& dlg = Start();
    CStaticGLView& view = dlg.GetPreview();
    // The default zoom, or less where the preview would cut the sample text at it.
    EXPECT_LE(view.GetZoom(), 50.0f);
    EXPECT_GE(view.GetZoom(), 20.0f);
    EXPECT_EQ(view.IsBackgroundTransparent(), 1);
    EXPECT_EQ(view.m_autoPreview, 1);
    EXPECT_EQ(view.m_videoFormat, 4);
    EXPECT_FLOAT_EQ(view.m_videoFrameRate, 25.0f);
    EXPECT_TRUE(dlg.GetMenuBar()->IsChecked(res::ID_AUTO_PREVIEW));
    EXPECT_TRUE(dlg.GetMenuBar()->IsChecked(res::ID_CHECK_UPDATE_AT_STARTUP));
    // Icon view, written back at once.
    EXPECT_TRUE(dlg.GetObjectList()->HasFlag(wxLC_ICON));
    EXPECT_EQ(GetProfileInt("", "Objects view style", -5), 1);
    // The tabs in order; without a language file the third reads "Camera".
    const std::vector<std::string> tabs = {"Design", "Transformation", "Camera",
                                           "Light",  "Shadow",         "Reflection"};
    ASSERT_EQ(dlg.GetTabs()->GetPageCount(), tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(dlg.GetTabs()->GetPageText(i).ToStdString(), tabs[i]);
    EXPECT_FALSE(dlg.GetProjectPage()->IsShown());
    // A fresh project: one undo state, not modified, titled with the product only.
    EXPECT_FALSE(dlg.GetToolButton(res::IDC_UNDO)->IsEnabled());
    EXPECT_FALSE(dlg.GetToolButton(res::IDC_REDO)->IsEnabled());
    EXPECT_EQ(view.IsModified(), 0);
    EXPECT_EQ(dlg.GetTitle().ToStdString(), "Tellivar Lumivex");
    EXPECT_EQ(static_cast<int>(ListTexts().size()), SceneCount());
    EXPECT_EQ(DeleteEnabled(), SceneCount() >= 2);
    // Every list row and tool button carries a tip, so none shows up blank.
    EXPECT_FALSE(dlg.GetToolButton(res::IDC_SAVE_IMAGE)->GetToolTipText().empty());
    EXPECT_FALSE(dlg.GetListButton(res::IDC_OBJECT_RENAME)->GetToolTipText().empty());
}

TEST_F(MainWindow, StoredSettingsReachTheViewAndTheList) {
    WriteProfileString("Save animation", "Default frame rate", "12.5");
    WriteProfileInt("Save animation", "Default MP4 quality", 2500000);
    WriteProfileInt("Save image", "Default Jpeg quality", 70);
    WriteProfileInt("", "Default zoom", 80);
    WriteProfileInt("", "Auto render", 0);
    WriteProfileInt("", "Objects view style", 0);
    CPellanorDlg& dlg = Start();
    CStaticGLView& view = dlg.GetPreview();
    EXPECT_FLOAT_EQ(view.m_videoFrameRate, 12.5f);
    EXPECT_EQ(view.m_videoMp4Quality, 2500000);
    EXPECT_EQ(view.m_imageJpegQuality, 70);
    EXPECT_FLOAT_EQ(view.GetZoom(), 80.0f);
    EXPECT_EQ(view.m_autoPreview, 0);
    EXPECT_FALSE(dlg.GetMenuBar()->IsChecked(res::ID_AUTO_PREVIEW));
    EXPECT_TRUE(dlg.GetObjectList()->HasFlag(wxLC_LIST));
    EXPECT_EQ(static_cast<int>(ListTexts().size()), SceneCount());
    // Start-up's own settings leave the fresh project unmodified.
    EXPECT_EQ(view.IsModified(), 0);
}

TEST_F(MainWindow, StartupRemovesWhatThisBuildDoesNotOffer) {
    CPellanorDlg& dlg = Start();
    wxMenu* texture = dlg.FindMenuWithCommand(res::ID_TEXTURE_IMAGE);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(MenuTexts(texture).front(), "Recent Images");
    EXPECT_EQ(texture->FindChildItem(res::ID_TEXTURE_RECOMMENDED_SIZE), nullptr);
    wxMenu* tools = dlg.FindMenuWithCommand(res::ID_BATCH_PROCESSING);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(MenuTexts(tools), std::vector<std::string>{"Batch Processing..."});
    wxMenu* view = dlg.FindMenuWithCommand(res::ID_RENDER_PREVIEW);
    ASSERT_NE(view, nullptr);
    for (const std::string& text : MenuTexts(view)) EXPECT_NE(text, "Models");
    EXPECT_EQ(dlg.FindMenuWithCommand(res::ID_INTERACTIVE_TOUR), nullptr);
    EXPECT_EQ(dlg.FindMenuWithCommand(res::ID_MODELS_EXPAND), nullptr);
    // Without languages the language menu holds the one inactive, checked "English".
    wxMenu* languages = dlg.FindMenuWithCommand(res::ID_LANGUAGE_FIRST);
    ASSERT_NE(languages, nullptr);
    if (g_Language.GetLanguageCount() == 0) {
        EXPECT_EQ(MenuTexts(languages).front(), "English");
        EXPECT_TRUE(languages->IsChecked(res::ID_LANGUAGE_FIRST));
        EXPECT_FALSE(languages->IsEnabled(res::ID_LANGUAGE_FIRST));
    }
    EXPECT_EQ(languages->FindChildItem(res::ID_LANGUAGE_LAST), nullptr);
}

TEST_F(MainWindow, WithTheEnglishLanguageFileTextsComeFromIt) {
    CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
    g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
    ASSERT_GE(g_Language.GetLanguageCount(), 1);
    ASSERT_TRUE(g_Language.LoadLanguage("English"));
    CPellanorDlg& dlg = Start();
    // The language menu lists the installed languages, the current one checked.
    wxMenu* languages = dlg.FindMenuWithCommand(res::ID_LANGUAGE_FIRST);
    ASSERT_NE(languages, nullptr);
    const int current = g_Language.GetCurrentIndex();
    EXPECT_TRUE(languages->IsChecked(res::ID_LANGUAGE_FIRST + current));
    EXPECT_EQ(MenuTexts(languages)[current], g_Language.GetLanguageName(current));
    EXPECT_EQ(MenuTexts(languages).back(), "More languages (Internet)...");
    EXPECT_EQ(dlg.GetTabs()->GetPageText(2).ToStdString(), "Camera");
    EXPECT_EQ(dlg.GetMenuBar()->GetMenuLabelText(0).ToStdString(), "File");
    // Choosing the current language again reloads it and keeps the check mark.
    Command(res::ID_LANGUAGE_FIRST + current);
    EXPECT_TRUE(languages->IsChecked(res::ID_LANGUAGE_FIRST + current));
}

TEST_F(MainWindow, OpensTheProjectOfTheCommandLineAndTitlesIt) {
    if (!fs::exists(kCard)) GTEST_SKIP() << "examples not built";
    CPellanorDlg& dlg = Start({"lumivex", kCard});
    for (const std::string& box : m_sink.boxes) ADD_FAILURE() << "unexpected box: " << box;
    EXPECT_EQ(dlg.GetProjectPath(), kCard);
    EXPECT_EQ(dlg.GetTitle().ToStdString(), "card.lvp - Tellivar Lumivex");
    EXPECT_EQ(static_cast<int>(ListTexts().size()), SceneCount());
    Command(res::ID_OBJECT_ADD);
    EXPECT_EQ(dlg.GetTitle().ToStdString(), "* card.lvp - Tellivar Lumivex");
}

// A damaged project named on the command line gets one box, which names the file and says what is
// wrong with it: the start of a real project (cut short) and random bytes.
TEST_F(MainWindow, ABrokenProjectOnTheCommandLineIsReportedOnceAndNothingIsLost) {
    if (!fs::exists(kCard)) GTEST_SKIP() << "examples not built";
    std::string card;
    {
        std::ifstream in(kCard, std::ios::binary);
        card.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(card.size(), 600u);
    std::string noise(2000, '\0');
    unsigned seed = 11;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"trunc.lvp", card.substr(0, 600)},
                                      {"noise.lvp", noise}}) {
        SCOPED_TRACE(name);
        const fs::path broken = fs::temp_directory_path() / ("lumivex_main_window_" + name);
        {
            std::ofstream out(broken, std::ios::binary);
            out << bytes;
        }
        m_sink.boxes.clear();
        CPellanorDlg& dlg = Start({"lumivex", broken.string()});
        fs::remove(broken);
        ASSERT_EQ(m_sink.boxes.size(), 1u) << (m_sink.boxes.empty() ? "" : m_sink.boxes.back());
        EXPECT_EQ(m_sink.boxes[0], "This file is damaged or is not a Lumivex project:\n\n" + broken.string());
        EXPECT_EQ(dlg.GetProjectPath(), "newproject.lvp");
        EXPECT_EQ(static_cast<int>(ListTexts().size()), SceneCount());
        EXPECT_GE(SceneCount(), 1);
        m_dlg->Hide();
        delete m_dlg;
        m_dlg = nullptr;
        PumpEvents(10);
    }
}

TEST_F(MainWindow, AddNamesTextObjectsAndDeleteKeepsOneObject) {
    Start();
    const int start = SceneCount();
    ASSERT_EQ(start, 1) << "the new project starts with one object";
    EXPECT_FALSE(DeleteEnabled());
    Command(res::IDC_OBJECT_ADD);
    Command(res::ID_OBJECT_ADD);
    ASSERT_EQ(SceneCount(), 3);
    const std::vector<std::string> texts = ListTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "Text 2");
    EXPECT_EQ(texts[2], "Text 3");
    EXPECT_EQ(m_dlg->GetSelectedIndex(), 2);
    EXPECT_EQ(m_dlg->GetObjectList()->GetSelectedIndex(), 2);
    EXPECT_TRUE(DeleteEnabled());
    // Adding records one undo state each.
    EXPECT_TRUE(m_dlg->GetToolButton(res::IDC_UNDO)->IsEnabled());

    Command(res::IDC_OBJECT_DELETE);
    Command(res::ID_OBJECT_DELETE);
    EXPECT_EQ(SceneCount(), 1);
    EXPECT_EQ(ListTexts().size(), 1u);
    EXPECT_FALSE(DeleteEnabled());
    // The command from the menu or keyboard does not empty the scene either.
    Command(res::ID_OBJECT_DELETE);
    EXPECT_EQ(SceneCount(), 1);
    EXPECT_EQ(ListTexts().size(), 1u);
}

// The Undo and Redo buttons say what the history holds, as the Edit menu does: after the start on a fresh
// profile (once the start scene was fitted into the preview and the window has settled), after an open
// and after a step back and forth.
TEST_F(MainWindow, UndoButtonsAgreeWithTheHistoryAndTheMenu) {
    CPellanorDlg& dlg = Start();
    wxMenuBar* bar = dlg.GetMenuBar();
    auto expectAgreement = [&](const char* when) {
        PumpEvents(300);
        WaitForSizing();
        CStaticGLView& view = dlg.GetPreview();
        for (const auto& [button, command, undo] :
             {std::tuple{res::IDC_UNDO, res::ID_EDIT_UNDO, 1}, std::tuple{res::IDC_REDO, res::ID_EDIT_REDO, 0}}) {
            EXPECT_EQ(dlg.GetToolButton(button)->IsEnabled(), view.CanStepUndo(undo) != 0)
                << when << (undo ? ": Undo" : ": Redo");
            dlg.FindMenuWithCommand(command)->UpdateUI(&dlg);
            EXPECT_EQ(bar->IsEnabled(command), view.CanStepUndo(undo) != 0) << when << (undo ? ": Undo" : ": Redo");
        }
    };
    expectAgreement("start");
    EXPECT_FALSE(dlg.GetToolButton(res::IDC_UNDO)->IsEnabled());
    dlg.OpenProject(kCard, false, true);
    expectAgreement("open");
    EXPECT_FALSE(dlg.GetToolButton(res::IDC_UNDO)->IsEnabled());
    Command(res::ID_OBJECT_ADD);
    expectAgreement("add");
    Command(res::IDC_UNDO);
    expectAgreement("undo");
    Command(res::IDC_REDO);
    expectAgreement("redo");
}

// After an open, an undo step and a redo step the full render follows the quick preview by itself, as
// after an edit: the quick preview's draft shadow does not stay.
TEST_F(MainWindow, TheFullRenderFollowsAnOpenAndUndoAndRedo) {
    CPellanorDlg& dlg = Start();
    CStaticGLView& view = dlg.GetPreview();
    view.m_autoPreview = 1;
    auto fullRenderFollows = [&](const char* when, const std::function<void()>& step) {
        ASSERT_TRUE(PumpUntil([&] { return !view.HasRenderThread(); }, 60000)) << when;
        const int starts = view.GetFullRenderStarts();
        step();
        EXPECT_TRUE(PumpUntil([&] { return view.GetFullRenderStarts() > starts; }, 3000)) << when;
        EXPECT_TRUE(PumpUntil([&] { return view.HoldsFinishedRender() && !view.HasRenderThread(); }, 60000))
            << when;
    };
    fullRenderFollows("open", [&] { dlg.OpenProject(ExampleProject("text_shadow_reflection.lvp"), true, true); });
    fullRenderFollows("edit", [&] { view.SetShadowOpacity(view.GetScene().GetShadowOpacity() * 0.5f, 1); });
    fullRenderFollows("undo", [&] { Command(res::IDC_UNDO); });
    fullRenderFollows("redo", [&] { Command(res::ID_EDIT_REDO); });
}

// The commands that change the scene and then refresh the pages (whose Design page stores its text again,
// which stops the render) keep the full render the change armed: the quick preview's banded draft does not
// stay. So too for a selection that follows an edit before its full render began.
TEST_F(MainWindow, TheFullRenderFollowsTheObjectCommands) {
    CPellanorDlg& dlg = Start();
    CStaticGLView& view = dlg.GetPreview();
    view.m_autoPreview = 1;
    const struct {
        const char* name;
        std::function<void()> step;
    } cases[] = {
        {"add", [&] { Command(res::ID_OBJECT_ADD); }},
        {"add button",
         [&] {
             wxCommandEvent click(wxEVT_BUTTON, res::IDC_OBJECT_ADD);
             click.SetEventObject(dlg.GetListButton(res::IDC_OBJECT_ADD));
             dlg.GetListButton(res::IDC_OBJECT_ADD)->ProcessWindowEvent(click);
         }},
        {"duplicate", [&] { Command(res::ID_OBJECT_DUPLICATE); }},
        {"delete", [&] { Command(res::ID_OBJECT_DELETE); }},
        {"edit, then another object selected",
         [&] {
             view.SetShadowOpacity(view.GetScene().GetShadowOpacity() * 0.5f, 1);
             Command(res::ID_SELECT_OBJECT_FIRST + (view.GetScene().GetCurrentObject() == 0 ? 1 : 0));
         }},
        {"another object selected while the full render draws",
         [&] {
             const int before = view.GetFullRenderStarts();
             view.SetShadowOpacity(view.GetScene().GetShadowOpacity() * 0.5f, 1);
             ASSERT_TRUE(PumpUntil(
                 [&] {
                     return view.GetFullRenderStarts() > before &&
                            view.GetRenderState() == CStaticGLView::kRendering;
                 },
                 3000));
             const int drawing = view.GetFullRenderStarts();
             Command(res::ID_SELECT_OBJECT_FIRST + (view.GetScene().GetCurrentObject() == 0 ? 1 : 0));
             // Drawn anew, unless it had just finished when the selection came.
             EXPECT_TRUE(PumpUntil([&] { return view.GetFullRenderStarts() > drawing; }, 3000) ||
                         view.HoldsFinishedRender());
         }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PumpUntil([&] { return !view.HasRenderThread(); }, 60000)) << c.name;
        const int starts = view.GetFullRenderStarts();
        c.step();
        const bool started = PumpUntil([&] { return view.GetFullRenderStarts() > starts; }, 3000);
        EXPECT_TRUE(started) << c.name;
        if (started)
            EXPECT_TRUE(
                PumpUntil([&] { return view.HoldsFinishedRender() && !view.HasRenderThread(); }, 60000))
                << c.name;
    }
    EXPECT_EQ(SceneCount(), 3) << "add, add, duplicate and delete leave three objects";
}

TEST_F(MainWindow, UndoAndRedoRebuildTheList) {
    Start();
    Command(res::ID_OBJECT_ADD);
    ASSERT_EQ(ListTexts().size(), 2u);
    Command(res::IDC_UNDO);
    EXPECT_EQ(SceneCount(), 1);
    EXPECT_EQ(ListTexts().size(), 1u);
    EXPECT_TRUE(m_dlg->GetToolButton(res::IDC_REDO)->IsEnabled());
    Command(res::ID_EDIT_REDO);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{ListTexts()[0], "Text 2"}));
    EXPECT_FALSE(m_dlg->GetToolButton(res::IDC_REDO)->IsEnabled());
}

TEST_F(MainWindow, AltDigitSelectsThatRowThroughTheAccelerators) {
    CPellanorDlg& dlg = Start();
    Command(res::ID_OBJECT_ADD);
    Command(res::ID_SELECT_OBJECT_FIRST);
    ASSERT_EQ(dlg.GetSelectedIndex(), 0);
    wxKeyEvent alt2(wxEVT_KEY_DOWN);
    alt2.m_keyCode = '2';
    alt2.m_altDown = true;
    EXPECT_TRUE(dlg.TranslateAccelerators(alt2));
    PumpEvents(10);
    EXPECT_EQ(dlg.GetSelectedIndex(), 1);
    EXPECT_EQ(dlg.GetObjectList()->GetSelectedIndex(), 1);
    EXPECT_EQ(dlg.GetPreview().GetScene().GetCurrentObject(), 1);
    // Alt+5 with two rows changes nothing.
    wxKeyEvent alt5 = alt2;
    alt5.m_keyCode = '5';
    EXPECT_TRUE(dlg.TranslateAccelerators(alt5));
    EXPECT_EQ(dlg.GetSelectedIndex(), 1);
    // A plain digit is no shortcut.
    wxKeyEvent plain(wxEVT_KEY_DOWN);
    plain.m_keyCode = '1';
    EXPECT_FALSE(dlg.TranslateAccelerators(plain));
}

TEST_F(MainWindow, AltTwoTypedOnTheKeyboardSelectsTheSecondRow) {
    CPellanorDlg& dlg = Start();
    Command(res::ID_OBJECT_ADD);
    Command(res::ID_SELECT_OBJECT_FIRST);
    dlg.Raise();
    dlg.GetObjectList()->SetFocus();
    PumpEvents(200);
    wxUIActionSimulator sim;
    sim.Char('2', wxMOD_ALT);
    PumpEvents(300);
    EXPECT_EQ(dlg.GetSelectedIndex(), 1);
    EXPECT_EQ(dlg.GetObjectList()->GetSelectedIndex(), 1);
}

TEST_F(MainWindow, EscapeTypedWhileRenamingKeepsTheNameAndTheProjectUnmodified) {
    CPellanorDlg& dlg = Start();
    const std::string shown = ListTexts()[0];
    // The raise settles first: its late focus-in would take the focus from the edit box and end the edit.
    dlg.Raise();
    PumpEvents(200);
    Command(res::IDC_OBJECT_RENAME);
    wxTextCtrl* edit = dlg.GetObjectList()->GetEditControl();
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    PumpEvents(200);
    wxUIActionSimulator sim;
    sim.Text("Other");
    sim.Char(WXK_ESCAPE);
    PumpEvents(300);
    EXPECT_EQ(dlg.GetObjectList()->GetEditControl(), nullptr);
    EXPECT_EQ(ListTexts()[0], shown);
    EXPECT_EQ(dlg.GetPreview().GetObjectName(0, 0), "");
    EXPECT_EQ(dlg.GetPreview().IsModified(), 0);
    EXPECT_EQ(dlg.GetTitle().ToStdString(), "Tellivar Lumivex");
    EXPECT_TRUE(dlg.IsShown()) << "the rename box's Escape closed the window";
}

// Escape typed in the window is its cancel: the save question of a modified project first (Cancel
// keeps the window), then the window ends its run.
TEST_F(MainWindow, EscapeClosesTheWindowAfterTheSaveQuestion) {
    CPellanorDlg& dlg = Start();
    Command(res::ID_OBJECT_ADD);
    ASSERT_EQ(dlg.GetPreview().IsModified(), 1);
    dlg.Raise();
    dlg.GetObjectList()->SetFocus();
    PumpEvents(200);
    wxUIActionSimulator sim;
    int asked = 0;
    int answer = IDCANCEL;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* box = dynamic_cast<wxDialog*>(FindTopWindow(&dlg));
        if (!box || !box->IsModal()) return;
        ++asked;
        ClickButton(box, answer);
    });
    poll.Start(50);

    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return asked == 1; }, 5000)) << "no save question";
    PumpEvents(100);
    EXPECT_TRUE(dlg.IsShown());
    EXPECT_EQ(dlg.GetPreview().IsModified(), 1);

    // No: the project is left and the window's run ends.
    answer = IDNO;
    wxGUIEventLoop loop;
    dlg.SetRunLoop(&loop);
    wxTimer safety;
    safety.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(1); });
    safety.StartOnce(10000);
    dlg.CallAfter([&] {
        dlg.GetObjectList()->SetFocus();
        sim.Char(WXK_ESCAPE);
    });
    EXPECT_EQ(loop.Run(), 0) << "Escape did not end the window";
    dlg.SetRunLoop(nullptr);
    safety.Stop();
    poll.Stop();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(dlg.IsShown());
}

// The window closed while one of its dialogs is up (the desktop ending the session sends the close then):
// the run of the window ends once the dialog is gone, instead of going on with the window hidden.
TEST_F(MainWindow, ClosingWhileADialogIsUpEndsTheRunAfterIt) {
    CPellanorDlg& dlg = Start();
    PumpEvents(100);
    wxGUIEventLoop loop;
    dlg.SetRunLoop(&loop);
    wxTimer safety;
    safety.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.ScheduleExit(1); });
    safety.StartOnce(10000);
    bool closedInside = false;
    dlg.CallAfter([&] {
        wxDialog box(&dlg, wxID_ANY, "Lumivex");
        WhenModal([&] {
            closedInside = dlg.Close();
            box.EndModal(wxID_OK);
        });
        box.ShowModal();
    });
    EXPECT_EQ(loop.Run(), 0) << "the run went on after the window closed";
    dlg.SetRunLoop(nullptr);
    safety.Stop();
    EXPECT_TRUE(closedInside);
    EXPECT_FALSE(dlg.IsShown());
}

TEST_F(MainWindow, RenameInPlace) {
    CPellanorDlg& dlg = Start();
    CListCtrlEx* list = dlg.GetObjectList();
    CStaticGLView& view = dlg.GetPreview();
    const std::string shown = ListTexts()[0];

    // Escape (a cancelled edit) changes nothing and leaves the project unmodified.
    Command(res::ID_OBJECT_RENAME);
    ASSERT_NE(list->GetEditControl(), nullptr);
    list->GetEditControl()->SetValue("Ignored");
    list->EndEditLabel(true);
    PumpEvents(10);
    EXPECT_EQ(view.IsModified(), 0);
    EXPECT_EQ(ListTexts()[0], shown);
    EXPECT_EQ(view.GetObjectName(0, 0), "");

    // A text becomes the user name.
    Command(res::IDC_OBJECT_RENAME);
    ASSERT_NE(list->GetEditControl(), nullptr);
    list->GetEditControl()->SetValue("Headline");
    list->EndEditLabel(false);
    PumpEvents(10);
    EXPECT_EQ(view.GetObjectName(0, 0), "Headline");
    EXPECT_EQ(ListTexts()[0], "Headline");
    EXPECT_EQ(view.IsModified(), 1);
    EXPECT_EQ(dlg.GetTitle().ToStdString(), "* Tellivar Lumivex");

    // An empty text clears it; the list shows the display name again.
    list->EditLabel(0);
    ASSERT_NE(list->GetEditControl(), nullptr);
    list->GetEditControl()->SetValue("");
    list->EndEditLabel(false);
    PumpEvents(10);
    EXPECT_EQ(view.GetObjectName(0, 0), "");
    EXPECT_EQ(ListTexts()[0], shown);
}

TEST_F(MainWindow, WheelOverThePreviewZoomsByDeltaOverTwenty) {
    CPellanorDlg& dlg = Start();
    CStaticGLView& view = dlg.GetPreview();
    auto wheel = [&](int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.SetEventObject(dlg.GetPreviewWindow());
        dlg.GetPreviewWindow()->ProcessWindowEvent(event);
    };
    view.SetZoom(50.0f, 0);
    wheel(120);
    EXPECT_FLOAT_EQ(view.GetZoom(), 56.0f);
    wheel(10);
    EXPECT_FLOAT_EQ(view.GetZoom(), 56.0f);
    wheel(-240);
    EXPECT_FLOAT_EQ(view.GetZoom(), 44.0f);
    Command(res::IDC_ZOOM_IN);
    EXPECT_FLOAT_EQ(view.GetZoom(), 49.0f);
}

TEST_F(MainWindow, ObjectsViewStyleIsWrittenAndKeepsTheRows) {
    CPellanorDlg& dlg = Start();
    Command(res::ID_OBJECT_ADD);
    Command(res::ID_OBJECTS_VIEW_LIST);
    EXPECT_EQ(GetProfileInt("", "Objects view style", -5), 0);
    EXPECT_TRUE(dlg.GetObjectList()->HasFlag(wxLC_LIST));
    EXPECT_EQ(ListTexts().size(), 2u);
    EXPECT_EQ(dlg.GetObjectList()->GetSelectedIndex(), 1);
    Command(res::ID_OBJECTS_VIEW_ICONS);
    EXPECT_EQ(GetProfileInt("", "Objects view style", -5), 1);
    EXPECT_TRUE(dlg.GetObjectList()->HasFlag(wxLC_ICON));
    EXPECT_EQ(ListTexts().size(), 2u);
}

TEST_F(MainWindow, AutoPreviewTogglesFlagProfileAndCheck) {
    CPellanorDlg& dlg = Start();
    Command(res::ID_AUTO_PREVIEW);
    EXPECT_EQ(dlg.GetPreview().m_autoPreview, 0);
    EXPECT_EQ(GetProfileInt("", "Auto render", -5), 0);
    EXPECT_FALSE(dlg.GetMenuBar()->IsChecked(res::ID_AUTO_PREVIEW));
    Command(res::ID_AUTO_PREVIEW);
    EXPECT_EQ(dlg.GetPreview().m_autoPreview, 1);
    EXPECT_TRUE(dlg.GetMenuBar()->IsChecked(res::ID_AUTO_PREVIEW));
}

TEST_F(MainWindow, BusyStateNestsAndUnmatchedOffChangesNothing) {
    CPellanorDlg& dlg = Start();
    dlg.SetBusy(false, false);
    EXPECT_TRUE(dlg.IsEnabled());
    EXPECT_FALSE(wxIsBusy());
    dlg.SetBusy(true, false);
    dlg.SetBusy(true, false);
    dlg.SetBusy(false, false);
    EXPECT_FALSE(dlg.IsEnabled());
    EXPECT_TRUE(wxIsBusy());
    dlg.SetBusy(false, false);
    EXPECT_TRUE(dlg.IsEnabled());
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(MainWindow, ProgressFromThePreviewHost) {
    CPellanorDlg& dlg = Start();
    dlg.SetProgressRange(0, 79);
    dlg.SetProgressPos(40);
    EXPECT_EQ(dlg.GetProgressBar()->GetValue(), 40);
    dlg.SetProgressPos(500);
    EXPECT_EQ(dlg.GetProgressBar()->GetValue(), dlg.GetProgressBar()->GetRange());
    int lower = -1, upper = -1;
    dlg.GetProgressRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 79);
    dlg.UpdateWindowTitle(42);
    EXPECT_EQ(dlg.GetTitle().ToStdString(), "42% - Tellivar Lumivex");
}

TEST_F(MainWindow, HistoryMenuEntriesGoBeforeTheLastTwoItems) {
    Start();
    CHistoryList history;
    history.SetMaxCount(10);
    for (const char* path : {"/p/c.lvp", "/p/b.lvp", "/p/a&b.lvp"}) history.Add(path);
    const CWideCommandIds wideIds;
    wxMenu menu;
    for (int id = 1; id <= 4; ++id) menu.Append(id, "item");
    menu.AppendSeparator();
    menu.Append(5, "Exit");
    FillHistoryMenu(history, &menu, res::ID_RECENT_PROJECT_FIRST, -2, 60);
    ASSERT_EQ(menu.GetMenuItemCount(), 9u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(menu.FindItemByPosition(4 + i)->GetId(), res::ID_RECENT_PROJECT_FIRST + i);
    EXPECT_EQ(menu.FindItemByPosition(4)->GetItemLabelText().ToStdString(), "/p/a&b.lvp");
    // Filling again with the same list adds nothing and keeps the items; a changed list replaces them.
    const wxMenuItem* first = menu.FindItemByPosition(4);
    FillHistoryMenu(history, &menu, res::ID_RECENT_PROJECT_FIRST, -2, 60);
    EXPECT_EQ(menu.GetMenuItemCount(), 9u);
    EXPECT_EQ(menu.FindItemByPosition(4), first);
    history.Add("/p/d.lvp");
    FillHistoryMenu(history, &menu, res::ID_RECENT_PROJECT_FIRST, -2, 60);
    ASSERT_EQ(menu.GetMenuItemCount(), 10u);
    EXPECT_EQ(menu.FindItemByPosition(4)->GetItemLabelText().ToStdString(), "/p/d.lvp");
    EXPECT_EQ(menu.FindItemByPosition(7)->GetItemLabelText().ToStdString(), "/p/c.lvp");
    EXPECT_EQ(menu.FindItemByPosition(8)->IsSeparator(), true);
    // An empty list at position 0 keeps the placeholder.
    CHistoryList empty;
    wxMenu folders;
    folders.Append(res::ID_RECENT_FOLDER_FIRST, "Empty 0");
    FillHistoryMenu(empty, &folders, res::ID_RECENT_FOLDER_FIRST, 0, 60);
    EXPECT_EQ(folders.GetMenuItemCount(), 1u);
}

// A square test icon for the icon set (the shipped ones may be missing from models.dat).
const char* kTestIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><rect x='2' y='2' width='20' height='20' "
    "fill='#3070c0'/></svg>";

void CheckIconSizes(CPellanorDlg& dlg, int listSize, int toolSize) {
    for (const char* key :
         {"ADD_24", "DELETE_24", "DUPLICATE_24", "RENAME_24", "UP_24", "DOWN_24", "T_WIZARD", "T_OPEN",
          "T_SAVE_PROJECT", "T_UNDO", "T_REDO", "T_HOMEPAGE", "T_SAVE_IMAGE", "T_SAVE_ANI",
          "T_OPEN_LAST_IMAGE", "T_RENDER", "T_ZOOM_IN", "T_ZOOM_OUT"})
        ASSERT_TRUE(dlg.GetIconSet().LoadMemory(key, kTestIcon, 0, false, 1.0, 1.0));
    dlg.RecreateDpiResources();
    for (int id : {res::IDC_OBJECT_ADD, res::IDC_OBJECT_DOWN}) {
        const wxBitmap& icon = dlg.GetListButton(id)->GetIcon();
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetWidth(), listSize);
        EXPECT_EQ(icon.GetHeight(), listSize);
    }
    ASSERT_EQ(dlg.GetToolbarIcons().size(), 12u);
    for (const wxBitmap& icon : dlg.GetToolbarIcons()) {
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetWidth(), toolSize);
        EXPECT_EQ(icon.GetHeight(), toolSize);
    }
    EXPECT_FALSE(dlg.CreateSvgIcon("NO_SUCH_ICON", 24, 24).IsOk());
}

TEST_F(MainWindow, IconsFollowTheDpi) {
    CheckIconSizes(Start(), 24, 48);
}

// The desktop draws the minimised window and the task bar entry from the window's icons: one for each
// size it asks for, so none of them is a scaled-down large picture.
TEST_F(MainWindow, TheWindowCarriesTheProgramIconInEverySize) {
    CPellanorDlg& dlg = Start();
    const wxIconBundle& icons = dlg.GetIcons();
    ASSERT_EQ(icons.GetIconCount(), 7u);
    for (const int size : {16, 32, 48, 256}) {
        const wxIcon icon = icons.GetIconOfExactSize(wxSize(size, size));
        ASSERT_TRUE(icon.IsOk()) << size;
    }
}
TEST_F(MainWindow, IconsFollowTheDpi_Dpi144) {
    CheckIconSizes(Start(), 36, 72);
}

void ShootCard(CPellanorDlg& dlg) {
    PumpEvents(300);
    EXPECT_FALSE(SaveShot(&dlg, "main_window_card").empty());
}

TEST_F(MainWindow, ScreenshotWithCard) {
    if (!fs::exists(kCard)) GTEST_SKIP() << "examples not built";
    ShootCard(Start({"lumivex", kCard}));
}

TEST_F(MainWindow, ScreenshotWithCard_Dpi144) {
    if (!fs::exists(kCard)) GTEST_SKIP() << "examples not built";
    ShootCard(Start({"lumivex", kCard}));
}

}  // namespace
