// What a new user meets in the dialogs of the real main window: the project's save dialog with its own
// title in the project's folder, the progress window painted with a working Cancel before the export
// holds the thread, and a new project that offers no earlier project's picture for one-click overwriting.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <string>

#include "app/new_wizard.h"
#include "controls/list_ctrl_ex.h"
#include "app/pellanor_dlg.h"
#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "foundation/path_parts.h"
#include "output/dialogs/output_commands.h"
#include "output/dialogs/process_dialog.h"
#include "output/dialogs/save_image_dialog.h"
#include "output/dialogs/save_video_dialog.h"
#include "output/process_log.h"
#include "pages/design_page.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"
#include "app/english_main_window.h"
#include "ui_support/layout_check.h"
#include "ui_support/output_context.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

class FirstUseDialogs : public CEnglishMainWindow {
protected:
    void TearDown() override {
        SetWindowMessagePump(DispatchPendingMessages);
        CPellanorDlg::SetFileDialogRunner(nullptr);
        CEnglishMainWindow::TearDown();
        if (!m_cwd.empty() && chdir(m_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << m_cwd;
    }
    // A copy of the example card in the scratch folder, opened as the user would open it.
    std::string OpenCardCopy(const std::string& example = "card.lvp") {
        const std::string path = m_scratch / example;
        fs::copy_file(ExampleProject(example), path);
        m_dlg->OpenProject(path, false, true);
        EXPECT_EQ(m_dlg->GetProjectPath(), path);
        PumpEvents(50);
        return path;
    }
    COutputContext Context() { return MainWindowOutputContext(*m_dlg); }

    CScratchFolder m_scratch;
    std::string m_cwd = GetCurrentFolder();
};

// The folder the running toolkit file chooser shows (empty when it tells none).
std::string ChooserFolder(wxFileDialog* dialog) {
    using GetFolder = char* (*)(void*);
    auto get = reinterpret_cast<GetFolder>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_current_folder"));
    auto release = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "g_free"));
    if (!get || !release) return {};
    char* folder = get(dialog->GetHandle());
    const std::string result = folder ? folder : "";
    release(folder);
    return result;
}

std::string Rtf(const std::string& text) { return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs60 " + text + "\\par}"; }

// Items of an icon or list view whose caption is wider than the room the list measured for it.
std::vector<std::string> CutCaptions(wxListCtrl* list) {
    std::vector<std::string> cut;
    for (long i = 0; i < list->GetItemCount(); ++i) {
        const wxString text = list->GetItemText(i);
        wxRect label;
        if (text.empty() || !list->GetItemRect(i, label, wxLIST_RECT_LABEL)) continue;
        const int needed = list->GetTextExtent(text).x;
        if (label.width < needed)
            cut.push_back(text.ToStdString(wxConvUTF8) + " (" + std::to_string(label.width) + " < " +
                          std::to_string(needed) + ")");
    }
    return cut;
}

std::string Canonical(const std::string& folder) {
    std::error_code ec;
    const fs::path path = fs::canonical(folder, ec);
    return ec ? folder : path.string();
}

// The toolkit's own save dialog of Save Project As, looked at while it runs: its title is the command's,
// and it opens in the project's folder even when an image dialog left the current folder elsewhere
// (the program's textures).
TEST_F(FirstUseDialogs, SaveProjectAsHasItsTitleAndOpensInTheProjectsFolder) {
    const std::string project = OpenCardCopy();
    const std::string elsewhere = m_scratch / "Textures";
    fs::create_directory(elsewhere);
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    std::string title, folder;
    bool shown = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxFileDialog* dialog = GetRunningFileDialog();
        if (!dialog || !dialog->IsShown()) {
            timer.StartOnce(100);
            return;
        }
        PumpEvents(300);
        shown = true;
        using GetTitle = const char* (*)(void*);
        if (auto get = reinterpret_cast<GetTitle>(dlsym(RTLD_DEFAULT, "gtk_window_get_title")))
            title = get(dialog->GetHandle()) ? get(dialog->GetHandle()) : "";
        folder = ChooserFolder(dialog);
        dialog->EndModal(wxID_CANCEL);
    });
    timer.StartOnce(300);
    m_dlg->OnSaveProjectAs();
    timer.Stop();
    ASSERT_TRUE(shown) << "the save dialog was not found while it ran";
    EXPECT_EQ(title, "Save Project As");
    EXPECT_EQ(Canonical(folder), Canonical(m_scratch.Path()));
    EXPECT_EQ(m_dlg->GetProjectPath(), project) << "a cancelled Save As keeps the project's path";
}

// Where the project dialogs start and what they are called, through the scripted dialog: a new project
// in the last project folder, the Open dialog with its own title.
TEST_F(FirstUseDialogs, NewProjectSavesIntoTheLastProjectFolderAndOpenHasItsTitle) {
    OpenCardCopy();
    std::vector<SFileDialogRequest> requests;
    CPellanorDlg::SetFileDialogRunner([&](wxWindow*, const SFileDialogRequest& request) {
        requests.push_back(request);
        return SFileDialogAnswer{};
    });
    m_dlg->SetProjectPath("newproject.lvp");
    ASSERT_EQ(chdir(fs::temp_directory_path().c_str()), 0);
    m_dlg->OnSaveProjectAs();
    m_dlg->OpenProject(m_scratch.Path(), true, true);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Canonical(requests[0].folder), Canonical(m_scratch.Path()));
    EXPECT_EQ(requests[0].title, "Save Project As");
    EXPECT_EQ(requests[1].title, "Open Project");
}

// The progress window of an export, looked at from the export's first pump: already painted, Cancel on
// screen, the Save Animation dialog gone; a real click on Cancel is taken at once and ends the export
// with nothing written.
TEST_F(FirstUseDialogs, ProgressWindowIsPaintedAndCancelAnswersFromTheStart) {
    OpenCardCopy();
    const std::string target = m_scratch / "spin.gif";
    View().SetVideoFileName(target);
    View().SetVideoFormat(1);
    View().SetVideoFrames(40);
    View().SetVideoFrameRate(10.0f);
    View().SetVideoCustomSize(1);
    View().SetVideoWidth(96);
    View().SetVideoHeight(96);
    static int s_calls;
    static bool s_painted, s_cancelShown, s_saveDialogShown, s_cancelTaken;
    s_calls = 0;
    s_painted = s_cancelShown = s_cancelTaken = false;
    s_saveDialogShown = true;
    SetWindowMessagePump([](int maxMessages) {
        if (++s_calls == 1) {
            CProcessDialog* progress = nullptr;
            s_saveDialogShown = false;
            for (wxWindow* w : wxTopLevelWindows) {
                if (auto* p = dynamic_cast<CProcessDialog*>(w); p && p->IsShown()) progress = p;
                if (dynamic_cast<CSaveVideoDialog*>(w) && w->IsShown()) s_saveDialogShown = true;
            }
            if (progress) {
                s_painted = progress->HasBeenPainted();
                wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
                s_cancelShown = cancel && cancel->IsShownOnScreen() && cancel->IsEnabled();
                SaveShot(progress, "progress_at_start");
                if (cancel) {
                    wxUIActionSimulator mouse;
                    mouse.MouseMove(cancel->GetScreenRect().GetPosition() + cancel->GetSize() / 2);
                    mouse.MouseClick();
                    s_cancelTaken = PumpUntil([progress] { return progress->cancelled.load() != 0; }, 3000);
                }
            }
        }
        DispatchPendingMessages(maxMessages);
    });
    WhenModal([&] { ClickButton(FindTopWindow(m_dlg), wxID_OK); });
    RunSaveAnimationCommand(Context());
    SetWindowMessagePump(DispatchPendingMessages);
    ASSERT_GE(s_calls, 1);
    EXPECT_TRUE(s_painted) << "the progress window was blank when the export began";
    EXPECT_TRUE(s_cancelShown);
    EXPECT_FALSE(s_saveDialogShown);
    EXPECT_TRUE(s_cancelTaken) << "a click on Cancel was not taken";
    EXPECT_FALSE(fs::exists(target));
}

// After the wizard made a new project, Save Image offers no file of the project before it: its field
// holds no name of that project's picture (Save then asks for a name), and so does Save Animation.
TEST_F(FirstUseDialogs, NewProjectOffersNoPictureOfThePreviousProject) {
    OpenCardCopy();
    const std::string picture = m_scratch / "card.png", animation = m_scratch / "card.gif";
    View().SetImageFileName(picture);
    View().SetVideoFileName(animation);
    View().SetModified(0, 0);
    bool finished = false;
    WhenModal([&] {
        auto* wizard = dynamic_cast<CNewWizard*>(FindTopWindow(m_dlg));
        if (!wizard) {
            if (auto* dialog = dynamic_cast<wxDialog*>(FindTopWindow(m_dlg))) dialog->EndModal(wxID_CANCEL);
            return;
        }
        PumpEvents(50);
        for (int step = 0; step < 6 && wizard->IsModal(); ++step) {
            wizard->NextOrFinish();
            PumpEvents(20);
        }
        finished = !wizard->IsModal();
        if (wizard->IsModal()) wizard->EndModal(wxID_CANCEL);
    });
    m_dlg->OnNewProject();
    ASSERT_TRUE(finished) << "the wizard did not finish" << (m_sink.boxes.empty() ? "" : ": " + m_sink.boxes.back());
    ASSERT_EQ(m_dlg->GetProjectPath(), "newproject.lvp");
    EXPECT_TRUE(View().m_imageFileName.empty()) << View().m_imageFileName;
    EXPECT_TRUE(View().m_videoFileName.empty()) << View().m_videoFileName;

    std::string offered = "?";
    WhenModal([&] {
        wxWindow* dialog = FindTopWindow(m_dlg);
        if (auto* file = dialog ? dynamic_cast<wxTextCtrl*>(dialog->FindWindow(1082)) : nullptr)
            offered = file->GetValue().ToStdString(wxConvUTF8);
        if (auto* d = dynamic_cast<wxDialog*>(dialog)) d->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(RunSaveImageCommand(Context()), -2);
    EXPECT_EQ(offered.find("card"), std::string::npos) << offered;
    EXPECT_NE(offered, "?") << "the Save Image dialog was not seen";
    EXPECT_FALSE(fs::exists(picture));
}

// The object list after its names changed in place (another project of as many objects, as the Welcome
// screen's "Continue with the last project" opens it, or the text typed for an object): every caption is
// measured for its new text, in the icon view and in the list view.
TEST_F(FirstUseDialogs, ObjectListMeasuresNamesThatChangedInPlace) {
    // Two projects of as many objects, the second with long names.
    const std::string first = OpenCardCopy("text_on_gradient_box.lvp");
    const int count = View().GetScene().GetObjectCount();
    ASSERT_GE(count, 2);
    for (int i = 0; i < count; ++i) View().SetObjectName(i, i == 0 ? "Hello World!!" : "Text 2 of the project", 0);
    const std::string second = m_scratch / "long_names.lvp";
    ASSERT_EQ(View().SaveProject(second, ""), 1);
    for (int style : {1, 0}) {
        m_dlg->SetObjectsViewStyle(style);
        m_dlg->OpenProject(first, false, true);
        PumpEvents(50);
        m_dlg->OpenProject(second, false, true);
        PumpEvents(50);
        ASSERT_EQ(m_dlg->GetObjectList()->GetItemCount(), count);
        EXPECT_EQ(m_dlg->GetObjectList()->GetItemText(0), "Hello World!!");
        EXPECT_EQ(CutCaptions(m_dlg->GetObjectList()), std::vector<std::string>{}) << "view style " << style;
        // A name given to the selected object takes the same way.
        View().SetObjectName(0, "Hello World!! Hello again and again", 0);
        m_dlg->UpdateObjectItemText(0);
        PumpEvents(50);
        EXPECT_EQ(CutCaptions(m_dlg->GetObjectList()), std::vector<std::string>{}) << "renamed, view style " << style;
        SaveShot(m_dlg->GetObjectList(), "object_list_renamed_" + std::to_string(style));
    }
}

// The Design page's list of a model's sides in the thumbnail view: each thumbnail's caption whole.
TEST_F(FirstUseDialogs, SideListThumbnailCaptionsAreWhole) {
    OpenCardCopy();
    const CPellanorView& scene = View().GetScene();
    int model = -1;
    for (int i = 0; i < scene.GetObjectCount() && model < 0; ++i)
        if (scene.GetObjectType(i) != CPellanorView::kTextType) model = i;
    ASSERT_GE(model, 0) << "the card holds no model";
    m_dlg->OnSelectObject(model);
    CDesignPage* design = m_dlg->GetDesignPage();
    ASSERT_NE(design, nullptr);
    // The model's own pictures, side by side: the last texture set.
    auto* sets = static_cast<wxChoice*>(design->FindWindow(CDesignPage::IDC_VARIATION));
    ASSERT_GT(sets->GetCount(), 1u);
    sets->SetSelection(static_cast<int>(sets->GetCount()) - 1);
    wxCommandEvent chosen(wxEVT_CHOICE, CDesignPage::IDC_VARIATION);
    chosen.SetEventObject(sets);
    chosen.SetInt(sets->GetSelection());
    sets->GetEventHandler()->ProcessEvent(chosen);
    PumpEvents(30);
    for (int style : {2, 1, 3}) {
        design->SetImagesViewStyle(style);
        PumpEvents(50);
        CListCtrlEx* sides = design->GetSideList();
        ASSERT_GT(sides->GetItemCount(), 0);
        EXPECT_EQ(CutCaptions(sides), std::vector<std::string>{}) << "images view style " << style;
    }
    SaveShot(design->GetSideList(), "side_list_thumbnails");
    design->SetImagesViewStyle(2);
}

// Save Animation: after each change of format the "Open animation in ..." check box is as wide as its new
// text (the name of the program that opens the format).
TEST_F(FirstUseDialogs, OpenAnimationCheckBoxFollowsItsTextForEveryFormat) {
    OpenCardCopy();
    std::vector<std::string> faults;
    int rows = 0;
    WhenModal([&] {
        auto* dialog = dynamic_cast<CSaveVideoDialog*>(FindTopWindow(m_dlg));
        if (!dialog) return;
        auto* format = dynamic_cast<wxChoice*>(dialog->FindWindow(1176));
        auto* open = dynamic_cast<wxCheckBox*>(dialog->FindWindow(1135));
        if (format && open) {
            rows = static_cast<int>(format->GetCount());
            for (int row = 0; row < rows; ++row) {
                format->SetSelection(row);
                wxCommandEvent changed(wxEVT_CHOICE, format->GetId());
                changed.SetEventObject(format);
                changed.SetInt(row);
                format->ProcessWindowEvent(changed);
                PumpEvents(20);
                CLayoutCheck check;
                check.Check(dialog, "Save Animation, format " + format->GetString(row).ToStdString(wxConvUTF8));
                for (const std::string& fault : check.Faults())
                    if (fault.find("1135") != std::string::npos) faults.push_back(fault);
                const wxString label = wxControl::RemoveMnemonics(open->GetLabel());
                if (open->GetSize().x < open->GetTextExtent(label).x)
                    faults.push_back(label.ToStdString(wxConvUTF8) + ": " + std::to_string(open->GetSize().x));
            }
            SaveShot(dialog, "save_animation_last_format");
        }
        dialog->EndModal(wxID_CANCEL);
    });
    RunSaveAnimationCommand(Context());
    EXPECT_GT(rows, 1) << "the dialog was not seen";
    EXPECT_EQ(faults, std::vector<std::string>{});
}

}  // namespace
