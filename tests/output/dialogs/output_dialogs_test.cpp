// The output windows with the real main window and the example card: the progress and log window, the
// Save Image dialog (size and margin fields, greyed fields, print size, the preview frame, refused sizes,
// the custom render with its log and Cancel), the Save Animation dialog (couplings, refused rate, frame
// limit, Cancel), the file name and format of both, numbers in German, and the export with the main
// window locked; screenshots of all five windows.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/image_view_dialog.h"
#include "app/pellanor_dlg.h"
#include "controls/button_ex.h"
#include "controls/list_ctrl_ex.h"
#include "controls/toolkit_popups.h"
#include "controls/logic/message_box_logic.h"
#include "controls/xmessage_box.h"
#include "document/static_gl_view.h"
#include "foundation/history_list.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "output/avi_writer.h"
#include "output/dialogs/image_options_dialog.h"
#include "output/dialogs/output_commands.h"
#include "output/dialogs/process_dialog.h"
#include "output/dialogs/save_image_dialog.h"
#include "output/dialogs/save_video_dialog.h"
#include "output/format_tables.h"
#include "platform/message_sink.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"
#include "ui_support/layout_check.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/output_context.h"
#include "ui_support/toolkit_log_capture.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

// The shipped language files of the source tree, listed for one test; English again after it.
struct CShippedLanguages {
    std::string folder = CLanguage::GetSearchFolder();
    CShippedLanguages() {
        CLanguage::SetSearchFolder(LUMIVEX_SOURCE_DIR "/data/");
        g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
    }
    ~CShippedLanguages() {
        g_Language.LoadLanguage("English");
        CLanguage::SetSearchFolder(folder);
    }
};

const std::string kCard = ExampleProject("card.lvp");

// Answers every box with `answer` and keeps their texts, in place of the fixture's sink while it lives.
class CAnsweringSink : public IMessageSink {
public:
    explicit CAnsweringSink(IMessageSink& restore) : m_restore(restore) { SetMessageSink(this); }
    ~CAnsweringSink() override { SetMessageSink(&m_restore); }
    int Show(const std::string& text, const std::string&, unsigned style) override {
        // The preview's notice of a render that did not stop in time, which a loaded machine may show
        // while a dialog opens, is none of the dialogs' questions.
        if (text.rfind("Error (sc)", 0) == 0) return DefaultAnswer(style);
        boxes.push_back(text);
        return answer;
    }
    void Log(const std::string&) override {}
    std::vector<std::string> boxes;
    int answer = IDNO;

private:
    IMessageSink& m_restore;
};

class OutputWindows : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        if (!fs::exists(kCard)) GTEST_SKIP() << "examples not built";
        Start({"lumivex", kCard});
    }
    void TearDown() override {
        SetWindowMessagePump(DispatchPendingMessages);
        CMainWindowTest::TearDown();
    }
    COutputContext Context() { return MainWindowOutputContext(*m_dlg); }
    void LookAtTheCompressorChoice();
    void LookAtSaveImageBesideTheFrame();
    static wxTextCtrl* Edit(wxWindow* dialog, int id) { return static_cast<wxTextCtrl*>(dialog->FindWindow(id)); }
    static std::string Value(wxWindow* dialog, int id) { return Edit(dialog, id)->GetValue().ToStdString(); }
    // Types into a field as the user would: the field's change notice runs its handler.
    static void Type(wxWindow* dialog, int id, const std::string& text) {
        Edit(dialog, id)->SetValue(text);
        Edit(dialog, id)->SetInsertionPointEnd();
    }
    // 3000 x 1500 pixels without margins at 300 DPI: a print of 10 x 5 inches.
    void PrintSizeSettings() {
        View().SetImageCustomSize(1);
        View().SetImageKeepProportion(0);
        View().SetImageWidth(3000);
        View().SetImageHeight(1500);
        View().SetImageMarginProportion(0);
        for (auto setter : {&CStaticGLView::SetImageMarginX1, &CStaticGLView::SetImageMarginY1,
                            &CStaticGLView::SetImageMarginX2, &CStaticGLView::SetImageMarginY2})
            (View().*setter)(0);
        View().SetImageDpi(300);
    }
    // The custom-size settings of the image tests, with the file in the scratch folder.
    void CustomImageSettings(const std::string& file) {
        View().SetImageCustomSize(1);
        View().SetImageKeepProportion(0);
        View().SetImageWidth(1000);
        View().SetImageHeight(500);
        for (auto setter : {&CStaticGLView::SetImageMarginX1, &CStaticGLView::SetImageMarginY1,
                            &CStaticGLView::SetImageMarginX2, &CStaticGLView::SetImageMarginY2})
            (View().*setter)(10);
        View().SetImageFileName(file);
        View().SetImageFormat(0);
    }

    CScratchFolder m_scratch;
};

// ---- progress and log window ----------------------------------------------------------------------

TEST_F(OutputWindows, ProgressWindowCancelGreysAndKeepsTheWindow) {
    auto* progress = new CProcessDialog(m_dlg);
    progress->Show();
    PumpEvents(30);
    wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr);

    // Escape means Cancel; the window stays open.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    progress->GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ(progress->cancelled.load(), 1);
    EXPECT_FALSE(cancel->IsEnabled());
    EXPECT_TRUE(progress->IsShown());

    // The close box and a second Cancel change nothing more.
    EXPECT_FALSE(progress->Close());
    EXPECT_TRUE(progress->IsShown());
    EXPECT_EQ(progress->cancelled.load(), 1);
    progress->Destroy();
    PumpEvents(10);
}

TEST_F(OutputWindows, ProgressWindowCancelButtonAndEnter) {
    auto* progress = new CProcessDialog(m_dlg);
    progress->Show();
    PumpEvents(30);
    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    progress->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(progress->cancelled.load(), 0);
    EXPECT_TRUE(progress->IsShown());
    ASSERT_TRUE(ClickButton(progress, wxID_CANCEL));
    EXPECT_EQ(progress->cancelled.load(), 1);
    EXPECT_FALSE(progress->FindWindow(wxID_CANCEL)->IsEnabled());
    progress->Destroy();
    PumpEvents(10);
}

// The window holds at most 65,535 characters of log: reading a longer log gives its first part, so an
// operation that reads, appends and writes back drops its lines; a log below the limit keeps every line.
// The window takes the main window's icons.
TEST_F(OutputWindows, ProgressLogKeepsItsLimitAndTheMainWindowsIcon) {
    auto* progress = new CProcessDialog(m_dlg);
    progress->Show();
    ASSERT_GT(m_dlg->GetIcons().GetIconCount(), 0u);
    EXPECT_EQ(progress->GetIcons().GetIconCount(), m_dlg->GetIcons().GetIconCount());
    EXPECT_TRUE(progress->GetIcon().IsSameAs(m_dlg->GetIcon()));

    progress->SetLogText("first line");
    progress->SetLogText(progress->GetLogText() + "\r\n\r\nsecond line");
    EXPECT_EQ(progress->GetLogText(), "first line\r\n\r\nsecond line");
    EXPECT_EQ(progress->GetShownText(), "first line\n\nsecond line");

    const std::string filler(CProcessLog::kMaxLogText - 3, 'x');
    progress->SetLogText(filler + "\xC3\xA4\xC3\xA4");  // the limit falls inside the second character
    EXPECT_EQ(progress->GetLogText(), filler + "\xC3\xA4");
    progress->SetLogText(progress->GetLogText() + "\r\n\r\nlast line");
    EXPECT_EQ(progress->GetLogText(), filler + "\xC3\xA4\r") << "what goes beyond the limit is dropped";
    EXPECT_EQ(progress->GetShownText(), filler + "\xC3\xA4");
    progress->Destroy();
    PumpEvents(10);
}

// ---- Save Image ------------------------------------------------------------------------------------

TEST_F(OutputWindows, SaveImageShowsTheFrameWhileOpenAndHidesItOnCancel) {
    View().SetImageCustomSize(0);
    View().SetImageMarginX1(0);
    RECT shown{};
    WhenModal([&] {
        shown = View().m_frameRect;
        wxWindow* dialog = FindTopWindow(m_dlg);
        ASSERT_NE(dialog, nullptr);
        ClickButton(dialog, wxID_CANCEL);
    });
    const std::string before = View().m_imageFileName;
    EXPECT_EQ(RunSaveImageCommand(Context()), -2);
    EXPECT_GT(shown.Width(), 0);
    EXPECT_GT(shown.Height(), 0);
    EXPECT_EQ(View().m_frameRect.Width(), 0);
    EXPECT_EQ(View().m_imageFileName, before);
    EXPECT_TRUE(m_sink.boxes.empty());
}

// A Cancel or Escape that reaches a save dialog while its file chooser opens ends the dialog: the save
// that asked for the file stops there, stores nothing and does not end the dialog a second time; nor
// does a Save that was queued behind the Escape.
TEST_F(OutputWindows, CancelWhileTheFileChooserIsOpenEndsTheSaveDialogsOnce) {
    struct ChooserScope {
        ~ChooserScope() { SetSaveFileChooser(nullptr); }
    } restore;
    SetSaveFileChooser([&](wxWindow* parent, const std::string&, std::string& path, int&,
                           const std::vector<std::string>&) {
        if (auto* dialog = dynamic_cast<wxDialog*>(parent)) dialog->EndModal(wxID_CANCEL);
        path = m_scratch / "chosen.out";
        return true;
    });
    View().SetImageFileName("no-folder.png");
    WhenModal([&] {
        auto* dialog = dynamic_cast<CSaveImageDialog*>(FindTopWindow(m_dlg));
        ASSERT_NE(dialog, nullptr);
        dialog->OnSave();
    });
    EXPECT_EQ(RunSaveImageCommand(Context()), -2);
    EXPECT_EQ(View().m_imageFileName, "no-folder.png");

    View().SetVideoFileName("no-folder.gif");
    WhenModal([&] {
        auto* dialog = dynamic_cast<CSaveVideoDialog*>(FindTopWindow(m_dlg));
        ASSERT_NE(dialog, nullptr);
        dialog->OnSave();
    });
    RunSaveAnimationCommand(Context());
    EXPECT_EQ(View().m_videoFileName, "no-folder.gif");
    EXPECT_FALSE(fs::exists(m_scratch / "chosen.out"));

    // A Save queued behind the Escape that ended the dialog comes after the end: it does nothing.
    const std::string target = m_scratch / "queued.png";
    View().SetImageFileName(target);
    WhenModal([&] {
        auto* dialog = dynamic_cast<CSaveImageDialog*>(FindTopWindow(m_dlg));
        ASSERT_NE(dialog, nullptr);
        dialog->EndModal(wxID_CANCEL);
        dialog->OnSave();
    });
    EXPECT_EQ(RunSaveImageCommand(Context()), -2);
    View().SetVideoFileName(m_scratch / "queued.gif");
    WhenModal([&] {
        auto* dialog = dynamic_cast<CSaveVideoDialog*>(FindTopWindow(m_dlg));
        ASSERT_NE(dialog, nullptr);
        dialog->EndModal(wxID_CANCEL);
        dialog->OnSave();
    });
    RunSaveAnimationCommand(Context());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(m_scratch / "queued.gif"));
}

// Browse of both save dialogs offers the main window's existing history folders as places, the last one
// first, and leaves out a folder that is gone.
TEST_F(OutputWindows, BrowseOffersTheHistoryFoldersAsPlaces) {
    const fs::path older = m_scratch / "older", gone = m_scratch / "gone", newer = m_scratch / "newer";
    fs::create_directories(older);
    fs::create_directories(newer);
    CHistoryList& history = m_dlg->GetFoldersHistory();
    for (const fs::path& folder : {older, gone, newer}) history.Add(folder.string());
    std::vector<std::string> expected;
    for (const std::string& folder : history)
        if (fs::is_directory(folder)) expected.insert(expected.begin(), folder);
    ASSERT_GE(expected.size(), 2u);
    struct ChooserScope {
        ~ChooserScope() { SetSaveFileChooser(nullptr); }
    } restore;
    std::vector<std::string> places;
    int asked = 0;
    SetSaveFileChooser([&](wxWindow*, const std::string&, std::string&, int&,
                           const std::vector<std::string>& offered) {
        ++asked;
        places = offered;
        return false;
    });
    View().SetImageFileName(m_scratch / "picture.png");
    View().SetVideoFileName(m_scratch / "spin.gif");
    for (const bool animation : {false, true}) {
        places.clear();
        WhenModal([&] {
            auto* dialog = dynamic_cast<wxDialog*>(FindTopWindow(m_dlg));
            ASSERT_NE(dialog, nullptr);
            ClickButton(dialog, 1083);
            PumpEvents(20);
            dialog->EndModal(wxID_CANCEL);
        });
        if (animation)
            RunSaveAnimationCommand(Context());
        else
            RunSaveImageCommand(Context());
        EXPECT_EQ(asked, animation ? 2 : 1);
        EXPECT_EQ(places, expected) << (animation ? "animation" : "image");
        EXPECT_EQ(std::count(places.begin(), places.end(), gone.string()), 0);
    }
}

TEST_F(OutputWindows, SaveImageMarginFields) {
    View().SetImageCustomSize(0);
    View().SetImageMarginProportion(1);
    CSaveImageDialog dialog(Context());
    dialog.Show();
    PumpEvents(20);
    const RECT before = View().m_frameRect;

    Type(&dialog, CSaveImageDialog::IDC_MARGIN_LEFT, "12");
    for (int id : {CSaveImageDialog::IDC_MARGIN_LEFT, CSaveImageDialog::IDC_MARGIN_TOP,
                   CSaveImageDialog::IDC_MARGIN_RIGHT, CSaveImageDialog::IDC_MARGIN_BOTTOM})
        EXPECT_EQ(Value(&dialog, id), "12") << id;
    for (int id : {CSaveImageDialog::IDC_MARGIN_TOP, CSaveImageDialog::IDC_MARGIN_RIGHT,
                   CSaveImageDialog::IDC_MARGIN_BOTTOM})
        EXPECT_FALSE(Edit(&dialog, id)->IsEditable()) << id;
    // The frame grows by the margins on every side.
    EXPECT_EQ(View().m_frameRect.left, before.left - 12);
    EXPECT_EQ(View().m_frameRect.bottom, before.bottom + 12);

    // Pasted text keeps its digits with the caret at its end; a large value stops at 1000.
    Type(&dialog, CSaveImageDialog::IDC_MARGIN_LEFT, "1a2");
    EXPECT_EQ(Value(&dialog, CSaveImageDialog::IDC_MARGIN_LEFT), "12");
    EXPECT_EQ(Edit(&dialog, CSaveImageDialog::IDC_MARGIN_LEFT)->GetInsertionPoint(), 2);
    Type(&dialog, CSaveImageDialog::IDC_MARGIN_LEFT, "5000");
    EXPECT_EQ(Value(&dialog, CSaveImageDialog::IDC_MARGIN_LEFT), "1000");
    EXPECT_EQ(Value(&dialog, CSaveImageDialog::IDC_MARGIN_BOTTOM), "1000");
    dialog.Hide();
}

TEST_F(OutputWindows, SaveImagePrintSizeAndProportion) {
    PrintSizeSettings();
    CSaveImageDialog dialog(Context());
    dialog.Show();
    PumpEvents(20);
    EXPECT_EQ(Value(&dialog, CSaveImageDialog::IDC_PRINT_SIZE), "10.00 x 5.00 inches, 25.40 x 12.70 cm");
    Type(&dialog, CSaveImageDialog::IDC_DPI, "0");
    EXPECT_EQ(Value(&dialog, CSaveImageDialog::IDC_PRINT_SIZE), "");

    // Keep proportion on: clicking into Height makes it the driving side, Width follows.
    auto* keep = static_cast<wxBitmapToggleButton*>(dialog.FindWindow(CSaveImageDialog::IDC_KEEP_PROPORTION));
    keep->SetValue(true);
    dialog.OnKeepProportion();
    dialog.OnSizeFocus(CSaveImageDialog::IDC_HEIGHT);
    EXPECT_TRUE(Edit(&dialog, CSaveImageDialog::IDC_HEIGHT)->IsEditable());
    EXPECT_FALSE(Edit(&dialog, CSaveImageDialog::IDC_WIDTH)->IsEditable());
    const RECT src = dialog.m_job.SourceRect(View().GetBufferSize());
    Type(&dialog, CSaveImageDialog::IDC_HEIGHT, "400");
    EXPECT_EQ(Value(&dialog, CSaveImageDialog::IDC_WIDTH), std::to_string(View().GetProportionalWidth(400, src)));
    dialog.Hide();
}

// A field whose value is not the user's to set shows it: without Custom the width and height are the
// measured size and their fields and arrows are greyed, as are the three margins that follow the left one;
// with Custom a typed width stays.
TEST_F(OutputWindows, SaveImageFieldsThatAreNotUsedLookIt) {
    View().SetImageCustomSize(0);
    View().SetImageKeepProportion(0);
    View().SetImageMarginProportion(1);
    CSaveImageDialog dialog(Context());
    dialog.Show();
    PumpEvents(20);
    const int sizeFields[] = {CSaveImageDialog::IDC_WIDTH, CSaveImageDialog::IDC_WIDTH_SPIN,
                              CSaveImageDialog::IDC_HEIGHT, CSaveImageDialog::IDC_HEIGHT_SPIN};
    const int followers[] = {CSaveImageDialog::IDC_MARGIN_TOP,    CSaveImageDialog::IDC_MARGIN_TOP_SPIN,
                             CSaveImageDialog::IDC_MARGIN_RIGHT,  CSaveImageDialog::IDC_MARGIN_RIGHT_SPIN,
                             CSaveImageDialog::IDC_MARGIN_BOTTOM, CSaveImageDialog::IDC_MARGIN_BOTTOM_SPIN};
    for (int id : sizeFields) EXPECT_FALSE(dialog.FindWindow(id)->IsEnabled()) << id;
    for (int id : followers) EXPECT_FALSE(dialog.FindWindow(id)->IsEnabled()) << id;
    EXPECT_TRUE(dialog.FindWindow(CSaveImageDialog::IDC_MARGIN_LEFT_SPIN)->IsEnabled());
    SaveShot(&dialog, "save_image_measured_size");

    auto* custom = static_cast<wxToggleButton*>(dialog.FindWindow(CSaveImageDialog::IDC_CUSTOM));
    custom->SetValue(true);
    dialog.OnCustom();
    for (int id : sizeFields) EXPECT_TRUE(dialog.FindWindow(id)->IsEnabled()) << id;
    Edit(&dialog, CSaveImageDialog::IDC_WIDTH)->SetFocus();
    Type(&dialog, CSaveImageDialog::IDC_WIDTH, "640");
    EXPECT_EQ(Value(&dialog, CSaveImageDialog::IDC_WIDTH), "640");
    EXPECT_EQ(dialog.m_job.width, 640);

    auto* together =
        static_cast<wxBitmapToggleButton*>(dialog.FindWindow(CSaveImageDialog::IDC_MARGIN_PROPORTION));
    together->SetValue(false);
    dialog.OnMarginProportion();
    for (int id : followers) EXPECT_TRUE(dialog.FindWindow(id)->IsEnabled()) << id;
    custom->SetValue(false);
    dialog.OnCustom();
    for (int id : sizeFields) EXPECT_FALSE(dialog.FindWindow(id)->IsEnabled()) << id;
    dialog.Hide();
}

TEST_F(OutputWindows, SaveImageRefusesSizesWithoutPicture) {
    CustomImageSettings(m_scratch / "refused.png");
    View().SetImageMarginProportion(0);
    const int storedWidth = View().m_imageWidth;
    CSaveImageDialog dialog(Context());
    dialog.Show();
    PumpEvents(20);
    // Margins that eat the whole width.
    Type(&dialog, CSaveImageDialog::IDC_MARGIN_LEFT, "600");
    Type(&dialog, CSaveImageDialog::IDC_MARGIN_RIGHT, "600");
    dialog.OnSave();
    ASSERT_EQ(m_sink.boxes.size(), 1u);
    EXPECT_EQ(m_sink.boxes[0], "The width and height must be larger than the margins.");
    // A negative margin.
    Type(&dialog, CSaveImageDialog::IDC_MARGIN_LEFT, "0");
    Type(&dialog, CSaveImageDialog::IDC_MARGIN_RIGHT, "-5");
    EXPECT_EQ(Value(&dialog, CSaveImageDialog::IDC_MARGIN_RIGHT), "-5");
    dialog.OnSave();
    ASSERT_EQ(m_sink.boxes.size(), 2u);
    EXPECT_EQ(m_sink.boxes[1], "The margins cannot be negative.");
    EXPECT_EQ(View().m_imageWidth, storedWidth);
    EXPECT_EQ(View().m_imageMarginX2, 10);
    dialog.Hide();
}

// The first bytes of a written file.
std::string FileStart(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A name typed with another format's extension writes that format, and the dialog shows the row; ".jpeg"
// is JPEG; an extension no row has is refused with a box rather than given a second one, so that no file
// holds another format's data under its name. The same holds for Browse.
TEST_F(OutputWindows, SaveImageTypedExtensionChoosesTheFormat) {
    struct ChooserScope {
        ~ChooserScope() { SetSaveFileChooser(nullptr); }
    } restore;
    View().SetImageCustomSize(0);
    View().SetImageFileName(m_scratch / "start.gif");
    View().SetImageFormat(2);  // GIF
    const std::string webp = m_scratch / "out.webp";
    int shownRow = -1;
    WhenModal([&] {
        wxWindow* dialog = FindTopWindow(m_dlg);
        ASSERT_NE(dialog, nullptr);
        auto* format = static_cast<wxChoice*>(dialog->FindWindow(CSaveImageDialog::IDC_FORMAT));
        ASSERT_EQ(format->GetSelection(), 3) << "the GIF row";
        Type(dialog, CSaveImageDialog::IDC_FILE, webp);
        ClickButton(dialog, wxID_OK);
        shownRow = format->GetSelection();
    });
    EXPECT_EQ(RunSaveImageCommand(Context()), 1);
    EXPECT_EQ(shownRow, 1) << "the WebP row";
    EXPECT_EQ(View().m_imageFormat, 4);
    const std::string header = FileStart(webp, 12);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(header.substr(8, 4), "WEBP");

    // No row has ".tif" (nor ".xyz"): the box names it and the formats offered, the dialog stays open
    // and nothing is written under that name or another.
    for (const char* name : {"out.tif", "logo.xyz"}) {
        const std::string typed = m_scratch / name;
        View().SetImageFileName(typed);
        m_sink.boxes.clear();
        bool stillOpen = false;
        WhenModal([&] {
            auto* dialog = static_cast<wxDialog*>(FindTopWindow(m_dlg));
            ClickButton(dialog, wxID_OK);
            stillOpen = dialog->IsModal();
            ClickButton(dialog, wxID_CANCEL);
        });
        EXPECT_EQ(RunSaveImageCommand(Context()), -2) << name;
        EXPECT_TRUE(stillOpen) << name;
        ASSERT_EQ(m_sink.boxes.size(), 1u) << name;
        EXPECT_EQ(m_sink.boxes[0],
                  "Files of the type " + CPathParts(typed).GetExtension() +
                      " cannot be saved here.\n\nThe formats offered are: .png, .webp, .jpg, "
                      ".gif, .bmp");
        EXPECT_EQ(View().m_imageFileName, typed);
        for (const auto& entry : fs::directory_iterator(m_scratch.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind(CPathParts(typed).GetFileName(), 0),
                      std::string::npos)
                << entry.path();
    }

    // ".jpeg" with GIF chosen: a JPEG file.
    const std::string jpeg = m_scratch / "out.JPEG";
    View().SetImageFormat(2);
    View().SetImageFileName(jpeg);
    WhenModal([&] {
        wxWindow* dialog = FindTopWindow(m_dlg);
        ASSERT_NE(dialog, nullptr);
        ClickButton(dialog, wxID_OK);
        shownRow = static_cast<wxChoice*>(dialog->FindWindow(CSaveImageDialog::IDC_FORMAT))->GetSelection();
    });
    EXPECT_EQ(RunSaveImageCommand(Context()), 1);
    EXPECT_EQ(shownRow, 2) << "the JPEG row";
    EXPECT_EQ(View().m_imageFormat, 1);
    EXPECT_EQ(View().m_imageFileName, jpeg);
    EXPECT_EQ(FileStart(jpeg, 3), "\xFF\xD8\xFF");

    // Browse: the JPEG filter with a name ending in .bmp writes a BMP.
    const std::string bmp = m_scratch / "browsed.bmp";
    SetSaveFileChooser([&](wxWindow*, const std::string&, std::string& path, int& filterIndex,
                           const std::vector<std::string>&) {
        path = bmp;
        filterIndex = 3;
        return true;
    });
    WhenModal([&] {
        wxWindow* dialog = FindTopWindow(m_dlg);
        ASSERT_NE(dialog, nullptr);
        ClickButton(dialog, CSaveImageDialog::IDC_BROWSE);
        shownRow = static_cast<wxChoice*>(dialog->FindWindow(CSaveImageDialog::IDC_FORMAT))->GetSelection();
        ClickButton(dialog, wxID_OK);
    });
    EXPECT_EQ(RunSaveImageCommand(Context()), 1);
    EXPECT_EQ(shownRow, 4) << "the BMP row";
    EXPECT_EQ(View().m_imageFormat, 3);
    EXPECT_EQ(FileStart(bmp, 2), "BM");
}

// A tool tip of the main window that is up when Save Image opens (the toolbar's, say) goes: it would
// stand over the dialog until the pointer moved.
TEST_F(OutputWindows, AToolTipUpGoesWhenSaveImageOpens) {
    wxWindow* button = m_dlg->FindWindow(res::IDC_SAVE_IMAGE);
    ASSERT_NE(button, nullptr);
    m_dlg->Raise();
    PumpEvents(100);
    ASSERT_FALSE(HoverForToolTip(button).empty()) << "no tool tip came";
    std::string tipOverDialog = "(not opened)";
    WhenModal([&] {
        wxWindow* dialog = FindTopWindow(m_dlg);
        ASSERT_NE(dialog, nullptr);
        PumpEvents(100);
        tipOverDialog = ShownToolTipText();
        ClickButton(dialog, wxID_CANCEL);
    });
    EXPECT_EQ(RunSaveImageCommand(Context()), -2);
    EXPECT_EQ(tipOverDialog, "");
}

// With "Open image in default app" ticked the saved image opens in the program's own image viewer.
TEST_F(OutputWindows, SaveImageOpensTheSavedImageInTheImageViewer) {
    const std::string file = m_scratch / "shown.png";
    View().SetImageCustomSize(0);
    View().SetImageFileName(file);
    View().SetImageFormat(0);
    WriteProfileInt("Save image", "Open image", 1);
    std::string viewed;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* viewer = dynamic_cast<CImageViewDialog*>(FindTopWindow(m_dlg));
        if (!viewer || !viewer->IsModal()) return;
        poll.Stop();
        viewed = viewer->GetImagePath();
        viewer->EndModal(wxID_OK);
    });
    WhenModal([&] {
        wxWindow* dialog = FindTopWindow(m_dlg);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(static_cast<wxCheckBox*>(dialog->FindWindow(1135))->GetValue());
        poll.Start(50);
        ClickButton(dialog, wxID_OK);
    });
    EXPECT_EQ(RunSaveImageCommand(Context()), 1);
    PumpUntil([&] { return !viewed.empty(); }, 5000);
    poll.Stop();
    WriteProfileInt("Save image", "Open image", 0);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(viewed, file);
}

TEST_F(OutputWindows, SaveImageCustomSizeLogsAndWritesTheFile) {
    const std::string file = m_scratch / "card.png";
    CustomImageSettings(file);
    CSaveImageDialog dialog(Context());
    auto* progress = new CProcessDialog(m_dlg);
    progress->Show();
    EXPECT_EQ(dialog.RenderAndSave(progress), 1);
    EXPECT_NE(progress->GetLogText().find("Rendering custom size image... (1000 x 500)"), std::string::npos);
    EXPECT_NE(progress->GetShownText().find("Rendering custom size image... (1000 x 500)"), std::string::npos);
    progress->Destroy();
    ASSERT_TRUE(fs::exists(file));
    const ProcessResult identify = RunProcess({"identify", "-format", "%wx%h", file});
    if (identify.started && identify.exitCode == 0) EXPECT_EQ(identify.output, "1000x500");
    EXPECT_TRUE(m_sink.boxes.empty());
    // The working size has its margins back.
    EXPECT_EQ(dialog.m_job.width, 1000);
    EXPECT_EQ(dialog.m_job.height, 500);
}

// Cancel arrives while the render runs: the progress callback sees it, nothing is written, no box.
TEST_F(OutputWindows, SaveImageCancelMidRenderWritesNothing) {
    const std::string file = m_scratch / "cancelled.png";
    CustomImageSettings(file);
    CSaveImageDialog dialog(Context());
    auto* progress = new CProcessDialog(m_dlg);
    progress->Show();
    static CProcessDialog* s_progress = nullptr;
    static int s_calls = 0;
    static bool s_mainEnabled = true, s_progressEnabled = false;
    s_progress = progress;
    s_calls = 0;
    SetWindowMessagePump([](int maxMessages) {
        if (++s_calls == 2) {
            s_mainEnabled = g_MainDlg->IsEnabled();
            s_progressEnabled = s_progress->IsEnabled() && s_progress->FindWindow(wxID_CANCEL)->IsEnabled();
            ClickButton(s_progress, wxID_CANCEL);
        }
        DispatchPendingMessages(maxMessages);
    });
    EXPECT_EQ(dialog.RenderAndSave(progress), -1);
    SetWindowMessagePump(DispatchPendingMessages);
    EXPECT_GE(s_calls, 2);
    EXPECT_FALSE(s_mainEnabled);
    EXPECT_TRUE(s_progressEnabled);
    EXPECT_TRUE(m_dlg->IsEnabled());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(m_sink.boxes.empty());
    progress->Destroy();
}

// ---- Save Animation --------------------------------------------------------------------------------

TEST_F(OutputWindows, SaveAnimationCouplingsAndRefusals) {
    View().SetVideoFormat(1);
    View().SetVideoFileName(m_scratch / "spin.gif");
    View().SetVideoFrameRate(10.0f);
    const int storedFrames = View().m_videoFrames;
    CSaveVideoDialog dialog(Context());
    dialog.Show();
    PumpEvents(20);
    Type(&dialog, CSaveVideoDialog::IDC_FRAME_RATE, "20");
    Type(&dialog, CSaveVideoDialog::IDC_DURATION, "3");
    EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_FRAMES), "60");
    Type(&dialog, CSaveVideoDialog::IDC_FRAMES, "45");
    EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_DURATION), "2.25");

    // A rate of 0 gives no duration and is refused on Save; nothing is stored.
    Type(&dialog, CSaveVideoDialog::IDC_FRAME_RATE, "0");
    Type(&dialog, CSaveVideoDialog::IDC_FRAMES, "30");
    EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_DURATION), "2.25");
    dialog.OnSave();
    ASSERT_EQ(m_sink.boxes.size(), 1u);
    EXPECT_EQ(m_sink.boxes[0], "The frame rate must be greater than 0.");
    EXPECT_FLOAT_EQ(View().m_videoFrameRate, 10.0f);

    // An HTML page kind takes at most 999 frames; GIF has no limit.
    Type(&dialog, CSaveVideoDialog::IDC_FRAME_RATE, "20");
    auto* format = static_cast<wxChoice*>(dialog.FindWindow(CSaveVideoDialog::IDC_FORMAT));
    format->SetSelection(0);
    dialog.OnFormatChanged();
    EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_FILE), m_scratch / "spin.html");
    Type(&dialog, CSaveVideoDialog::IDC_FRAMES, "1000");
    dialog.OnSave();
    ASSERT_EQ(m_sink.boxes.size(), 2u);
    EXPECT_EQ(m_sink.boxes[1], "Too many frames (max. 999)!");
    EXPECT_EQ(View().m_videoFrames, storedFrames);
    dialog.Hide();
}

// The "Open animation in" check box names the program that the desktop opens the chosen format with, as
// the desktop answers when the dialog asks; a format that no program opens leaves the box off, with its
// plain text. Two desktops open GIF pictures with different programs and know no other format.
TEST_F(OutputWindows, SaveAnimationNamesTheProgramThatOpensTheFormat) {
    struct EnvironmentScope {
        const char* names[5] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                                "XDG_CURRENT_DESKTOP"};
        std::vector<std::optional<std::string>> saved;
        EnvironmentScope() {
            for (const char* name : names)
                saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
        }
        ~EnvironmentScope() {
            for (std::size_t i = 0; i < saved.size(); ++i) {
                if (saved[i])
                    setenv(names[i], saved[i]->c_str(), 1);
                else
                    unsetenv(names[i]);
            }
        }
    } restore;
    CShippedLanguages languages;
    ASSERT_TRUE(g_Language.LoadLanguage("English"));
    View().SetVideoFormat(kAnimFormatGif);
    View().SetVideoFileName(m_scratch / "spin.gif");
    const int gifRow = AnimationFormatRowFromId(kAnimFormatGif), aviRow = AnimationFormatRowFromId(kAnimFormatAvi);
    const struct {
        const char* id;
        std::string name;
    } viewers[] = {{"lvx-viewer", "Lvx Viewer"}, {"other-viewer", "Other Viewer"}};
    for (const auto& [id, viewer] : viewers) {
        SCOPED_TRACE(viewer);
        const std::string desktop = m_scratch / (std::string("desktop_") + id);
        fs::create_directories(desktop + "/data/mime");
        fs::create_directories(desktop + "/data/applications");
        fs::create_directories(desktop + "/config");
        CScratchFolder::Write(desktop + "/data/mime/globs2", "50:image/gif:*.gif\n");
        CScratchFolder::Write(desktop + "/data/applications/" + id + ".desktop",
                              "[Desktop Entry]\nType=Application\nName=" + viewer + "\nExec=sh %f\n");
        CScratchFolder::Write(desktop + "/config/mimeapps.list",
                              "[Default Applications]\nimage/gif=" + std::string(id) + ".desktop\n");
        setenv("XDG_DATA_HOME", (desktop + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (desktop + "/config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (desktop + "/none").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (desktop + "/none").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");

        CSaveVideoDialog dialog(Context());
        dialog.Show();
        PumpEvents(20);
        auto* format = static_cast<wxChoice*>(dialog.FindWindow(CSaveVideoDialog::IDC_FORMAT));
        auto* open = static_cast<wxCheckBox*>(dialog.FindWindow(CSaveVideoDialog::IDC_OPEN));
        EXPECT_EQ(format->GetSelection(), gifRow);
        EXPECT_EQ(open->GetLabel().ToStdString(wxConvUTF8), "Open animation in " + viewer);
        EXPECT_TRUE(open->IsEnabled());
        format->SetSelection(aviRow);
        dialog.OnFormatChanged();
        EXPECT_EQ(open->GetLabel().ToStdString(wxConvUTF8), "Open animation in default app");
        EXPECT_FALSE(open->IsEnabled());
        format->SetSelection(gifRow);
        dialog.OnFormatChanged();
        EXPECT_EQ(open->GetLabel().ToStdString(wxConvUTF8), "Open animation in " + viewer);
        EXPECT_TRUE(open->IsEnabled());
        dialog.Hide();
    }
}

// The name typed (or browsed to) and the format row agree on Save as in Save Image: an extension of a row
// chooses it, and a name without one gets the chosen row's extension after it.
TEST_F(OutputWindows, SaveAnimationTypedExtensionChoosesTheFormat) {
    struct ChooserScope {
        ~ChooserScope() { SetSaveFileChooser(nullptr); }
    } restore;
    const struct {
        int storedFormat;
        const char* typed;
        bool browse;
        int savedFormat;
        const char* savedName;
    } cases[] = {
        {kAnimFormatWebP, "grand_anim.gif", false, kAnimFormatGif, "grand_anim.gif"},
        {kAnimFormatGif, "spin.WebP", false, kAnimFormatWebP, "spin.WebP"},
        {kAnimFormatGif, "page.html", false, kAnimFormatOnePngCss, "page.html"},
        {kAnimFormatMultiPngJs, "page.html", false, kAnimFormatMultiPngJs, "page.html"},
        {kAnimFormatWebP, "movie.avi", true, kAnimFormatAvi, "movie.avi"},
    };
    for (const auto& c : cases) {
        const std::string typed = m_scratch / c.typed;
        SetSaveFileChooser([&](wxWindow*, const std::string&, std::string& path, int& filterIndex,
                               const std::vector<std::string>&) {
            path = typed;
            filterIndex = 4;  // the WebP filter
            return true;
        });
        View().SetVideoFormat(c.storedFormat);
        View().SetVideoFileName(m_scratch / "start.gif");
        View().SetVideoFrames(25);
        int shownRow = -1;
        CSaveVideoDialog dialog(Context());
        WhenModal([&] {
            if (c.browse)
                ClickButton(&dialog, CSaveVideoDialog::IDC_BROWSE);
            else
                Type(&dialog, CSaveVideoDialog::IDC_FILE, typed);
            ClickButton(&dialog, wxID_OK);
            shownRow =
                static_cast<wxChoice*>(dialog.FindWindow(CSaveVideoDialog::IDC_FORMAT))->GetSelection();
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK) << c.typed;
        EXPECT_EQ(View().m_videoFormat, c.savedFormat) << c.typed;
        EXPECT_EQ(shownRow, AnimationFormatRowFromId(c.savedFormat)) << c.typed;
        EXPECT_EQ(View().m_videoFileName, m_scratch / c.savedName) << c.typed;
    }
}

// Save asks before it replaces a file that exists, as Save Project As does: No keeps the file and the
// dialog open, Yes replaces it; a new file is written without a question.
TEST_F(OutputWindows, SaveImageAsksBeforeReplacingAFile) {
    CAnsweringSink sink(m_sink);
    const std::string question = "'logo.png' already exists. Do you want to replace it?";
    const auto asked = [&] { return std::count(sink.boxes.begin(), sink.boxes.end(), question); };
    View().SetImageCustomSize(0);
    View().SetImageFormat(0);
    const std::string file = m_scratch / "logo.png";
    CScratchFolder::Write(file, "old picture");
    View().SetImageFileName(file);
    sink.answer = IDNO;
    bool stillOpen = false;
    WhenModal([&] {
        auto* dialog = static_cast<wxDialog*>(FindTopWindow(m_dlg));
        ClickButton(dialog, wxID_OK);
        stillOpen = dialog->IsModal();
        ClickButton(dialog, wxID_CANCEL);
    });
    EXPECT_EQ(RunSaveImageCommand(Context()), -2);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(CScratchFolder::Read(file), "old picture");

    sink.answer = IDYES;
    WhenModal([&] { ClickButton(FindTopWindow(m_dlg), wxID_OK); });
    EXPECT_EQ(RunSaveImageCommand(Context()), 1);
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(FileStart(file, 4), "\x89PNG");

    View().SetImageFileName(m_scratch / "new.png");
    WhenModal([&] { ClickButton(FindTopWindow(m_dlg), wxID_OK); });
    EXPECT_EQ(RunSaveImageCommand(Context()), 1);
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(FileStart(m_scratch / "new.png", 4), "\x89PNG");
}

// A picture that cannot be written says why, in the words the project save uses.
TEST_F(OutputWindows, SaveImageSaysWhyItCouldNotSave) {
    View().SetImageCustomSize(0);
    View().SetImageFormat(0);
    const std::string file = m_scratch / "gone/logo.png";
    View().SetImageFileName(file);
    WhenModal([&] { ClickButton(FindTopWindow(m_dlg), wxID_OK); });
    EXPECT_EQ(RunSaveImageCommand(Context()), 0);
    ASSERT_FALSE(m_sink.boxes.empty());
    EXPECT_EQ(m_sink.boxes.back(), "Could not save image:\n" + file + "\n\nThe folder does not exist.");
}

// Save Animation asks as Save Image does (an existing 75-frame animation is not replaced by a click);
// the page kinds list only the files that exist and can be cancelled, and ask nothing when none does;
// an extension no animation format has is refused.
TEST_F(OutputWindows, SaveAnimationAsksBeforeReplacingFiles) {
    CAnsweringSink sink(m_sink);
    const auto save = [&](int formatId, const std::string& typed, int answer) {
        View().SetVideoFormat(formatId);
        View().SetVideoFileName(m_scratch / "start.gif");
        View().SetVideoFrames(25);
        sink.answer = answer;
        sink.boxes.clear();
        CSaveVideoDialog dialog(Context());
        bool stillOpen = false;
        WhenModal([&] {
            Type(&dialog, CSaveVideoDialog::IDC_FILE, typed);
            ClickButton(&dialog, wxID_OK);
            stillOpen = dialog.IsModal();
            if (stillOpen) ClickButton(&dialog, wxID_CANCEL);
        });
        return dialog.ShowModal() == wxID_OK && !stillOpen;
    };
    const std::string a6 = m_scratch / "a6.webp";
    CScratchFolder::Write(a6, "75 frames");
    EXPECT_FALSE(save(kAnimFormatWebP, a6, IDNO));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0], "'a6.webp' already exists. Do you want to replace it?");
    EXPECT_EQ(CScratchFolder::Read(a6), "75 frames");
    EXPECT_TRUE(save(kAnimFormatWebP, a6, IDYES));
    EXPECT_EQ(View().m_videoFileName, a6);

    // A page whose files are all new: no box.
    const std::string a7 = m_scratch / "a7.html";
    EXPECT_TRUE(save(kAnimFormatOnePngCss, a7, IDCANCEL));
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front();
    // Its strip exists: only the strip is listed, and Cancel keeps the dialog open.
    CScratchFolder::Write(m_scratch / "a7.png", "old strip");
    EXPECT_FALSE(save(kAnimFormatOnePngCss, a7, IDCANCEL));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0], "The following files will be overwritten.\n\n" + m_scratch / "a7.png" + "\n");
    EXPECT_TRUE(save(kAnimFormatOnePngCss, a7, IDOK));

    EXPECT_FALSE(save(kAnimFormatWebP, m_scratch / "a6.png", IDOK));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0],
              "Files of the type .png cannot be saved here.\n\nThe formats offered are: .html, "
              ".webp, .apng, .gif, .swf, .avi, .mp4");
    EXPECT_FALSE(fs::exists(m_scratch / "a6.png.webp"));
}

TEST_F(OutputWindows, SaveAnimationSizeChecksAndCancelKeepsTheTarget) {
    const std::string target = m_scratch / "keep.webp";
    View().SetVideoFileName(target);
    View().SetVideoCustomSize(0);
    WhenModal([&] {
        auto* dialog = FindTopWindow(m_dlg);
        ASSERT_NE(dialog, nullptr);
        // Same size as the preview: the size edits are empty and disabled.
        EXPECT_FALSE(Edit(dialog, CSaveVideoDialog::IDC_WIDTH)->IsEnabled());
        EXPECT_EQ(Value(dialog, CSaveVideoDialog::IDC_WIDTH), "");
        auto* custom = static_cast<wxRadioButton*>(dialog->FindWindow(CSaveVideoDialog::IDC_CUSTOM_SIZE));
        custom->SetValue(true);
        static_cast<CSaveVideoDialog*>(dialog)->OnCustomSize();
        auto* width = static_cast<wxCheckBox*>(dialog->FindWindow(CSaveVideoDialog::IDC_WIDTH_GIVEN));
        width->SetValue(false);
        static_cast<CSaveVideoDialog*>(dialog)->OnWidthGiven();
        // Unticking Width with Height clear ticks Height again.
        EXPECT_TRUE(static_cast<wxCheckBox*>(dialog->FindWindow(CSaveVideoDialog::IDC_HEIGHT_GIVEN))->GetValue());
        Type(dialog, CSaveVideoDialog::IDC_HEIGHT, "2500");
        EXPECT_EQ(Value(dialog, CSaveVideoDialog::IDC_HEIGHT), "2000");
        Type(dialog, CSaveVideoDialog::IDC_FILE, m_scratch / "other.webp");
        ClickButton(dialog, wxID_CANCEL);
    });
    RunSaveAnimationCommand(Context());
    EXPECT_EQ(View().m_videoFileName, target);
    EXPECT_EQ(View().m_videoCustomSize, 0);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(OutputWindows, SaveAnimationExportLocksTheMainWindow) {
    const std::string target = m_scratch / "spin.gif";
    View().SetVideoFileName(target);
    View().SetVideoFormat(1);
    View().SetVideoFrames(3);
    View().SetVideoFrameRate(10.0f);
    View().SetVideoCustomSize(1);
    View().SetVideoWidth(64);
    View().SetVideoHeight(64);
    const int objects = m_dlg->GetObjectList()->GetItemCount();
    static int s_calls = 0;
    static bool s_mainEnabled = true, s_progressShown = false;
    static int s_countDuring = -1;
    static bool s_addEnabled = true;
    s_calls = 0;
    SetWindowMessagePump([](int maxMessages) {
        if (++s_calls == 1) {
            s_mainEnabled = g_MainDlg->IsEnabled();
            wxWindow* progress = FindTopWindow(g_MainDlg);
            s_progressShown = progress && dynamic_cast<CProcessDialog*>(progress) && progress->IsEnabled();
            // The main window and its controls take no clicks or keys meanwhile.
            s_addEnabled = g_MainDlg->GetListButton(res::IDC_OBJECT_ADD)->IsEnabled();
            s_countDuring = g_MainDlg->GetObjectList()->GetItemCount();
        }
        DispatchPendingMessages(maxMessages);
    });
    WhenModal([&] { ClickButton(FindTopWindow(m_dlg), wxID_OK); });
    RunSaveAnimationCommand(Context());
    SetWindowMessagePump(DispatchPendingMessages);
    EXPECT_GE(s_calls, 1);
    EXPECT_FALSE(s_mainEnabled);
    EXPECT_TRUE(s_progressShown);
    EXPECT_TRUE(m_dlg->IsEnabled());
    EXPECT_FALSE(s_addEnabled);
    EXPECT_EQ(s_countDuring, objects);
    EXPECT_TRUE(m_dlg->GetListButton(res::IDC_OBJECT_ADD)->IsEnabled());
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(m_sink.boxes.empty()) << (m_sink.boxes.empty() ? "" : m_sink.boxes[0]);
}

// The bar and the title follow the frames being rendered: the measuring pass is a phase of its own, so
// after frame k of N the bar stands at k / N and the title says so, for a short and a longer animation.
TEST_F(OutputWindows, SaveAnimationProgressMovesWithTheFrames) {
    struct SSeen {
        int value = -1, range = -1;
        std::string title;
    };
    static std::map<std::string, SSeen> s_seen;  // by the log's frame counter ("1/4"), the last pump of it
    static std::vector<int> s_measuring;          // bar values while the size is measured
    for (const int frames : {4, 10}) {
        SCOPED_TRACE(frames);
        s_seen.clear();
        s_measuring.clear();
        const std::string target = m_scratch / ("spin" + std::to_string(frames) + ".gif");
        View().SetVideoFileName(target);
        View().SetVideoFormat(1);
        View().SetVideoFrames(frames);
        View().SetVideoFrameRate(10.0f);
        View().SetVideoCustomSize(1);
        View().SetVideoWidth(48);
        View().SetVideoHeight(48);
        SetWindowMessagePump([](int maxMessages) {
            if (auto* progress = dynamic_cast<CProcessDialog*>(FindTopWindow(g_MainDlg))) {
                const std::string log = progress->GetLogText();
                const wxGauge* bar = g_MainDlg->GetProgressBar();
                const std::size_t blank = log.find_last_of(' ');
                if (log.find("Rendering") == std::string::npos)
                    s_measuring.push_back(bar->GetValue());
                else if (blank != std::string::npos && log.find('/', blank) != std::string::npos)
                    s_seen[log.substr(blank + 1)] = {bar->GetValue(), bar->GetRange(),
                                                     g_MainDlg->GetTitle().ToStdString()};
            }
            DispatchPendingMessages(maxMessages);
        });
        WhenModal([&] { ClickButton(FindTopWindow(m_dlg), wxID_OK); });
        RunSaveAnimationCommand(Context());
        SetWindowMessagePump(DispatchPendingMessages);
        ASSERT_TRUE(fs::exists(target));
        ASSERT_FALSE(s_measuring.empty());
        for (const int k : {1, 2, frames}) {
            const std::string counter = std::to_string(k) + "/" + std::to_string(frames);
            ASSERT_TRUE(s_seen.count(counter)) << counter;
            const SSeen& seen = s_seen[counter];
            EXPECT_EQ(seen.range, frames) << counter;
            EXPECT_EQ(seen.value, k) << counter;
            EXPECT_EQ(seen.title.rfind(std::to_string(100 * k / frames) + "% - ", 0), 0u)
                << counter << ": " << seen.title;
        }
        EXPECT_EQ(m_dlg->GetProgressBar()->GetValue(), 0);
        EXPECT_EQ(m_dlg->GetTitle().find('%'), std::string::npos);
    }
}

// A batch started with a display runs in the main window with the progress window and ends the program
// with the batch's status.
TEST_F(OutputWindows, BatchWithADisplayWritesTheImageAndExits) {
    const std::string program = std::string(LUMIVEX_BINARY_DIR) + "/lumivex";
    if (!fs::exists(program)) GTEST_SKIP() << "program not built";
    const std::string result = m_scratch / "batch.png";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = config ? config : "";
    setenv("XDG_CONFIG_HOME", (m_scratch / "config").c_str(), 1);
    const ProcessResult run =
        RunProcess({program, "-b", kCard, "-res", result, "-iw", "120", "-ih", "80"}, 110000);
    if (config) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(fs::exists(result));
    const ProcessResult identify = RunProcess({"identify", "-format", "%wx%h", result});
    if (identify.started && identify.exitCode == 0) EXPECT_EQ(identify.output, "120x80");
}

// ---- options dialogs -------------------------------------------------------------------------------

TEST_F(OutputWindows, OptionsDialogsClampAndReturnTheirValues) {
    CSaveImageOptionsDialog image(m_dlg);
    image.m_jpegQuality = 0;
    image.m_webpQuality = 250;
    image.m_gifErrorDiffusion = 1;
    image.TransferDataToWindow();
    image.TransferDataFromWindow();
    EXPECT_EQ(image.m_jpegQuality, 1);
    EXPECT_EQ(image.m_webpQuality, 100);
    EXPECT_EQ(image.m_gifErrorDiffusion, 1);

    CSaveVideoOptionsDialog video(m_dlg);
    video.m_mp4Quality = 6;
    video.m_ffmpegPath = "/usr/bin/ffmpeg";
    video.TransferDataToWindow();
    EXPECT_TRUE(video.FindWindow(CSaveVideoOptionsDialog::IDC_FFMPEG_CLEAR)->IsEnabled());
    video.OnClearFFmpeg();
    EXPECT_FALSE(video.FindWindow(CSaveVideoOptionsDialog::IDC_FFMPEG_CLEAR)->IsEnabled());
    video.TransferDataFromWindow();
    EXPECT_EQ(video.m_mp4Quality, 6);
    video.m_mp4Quality = 0;  // below 1 Mbit/s shows the lowest position
    video.TransferDataToWindow();
    video.TransferDataFromWindow();
    EXPECT_EQ(video.m_mp4Quality, 1);
    EXPECT_EQ(video.m_ffmpegPath, "");
}

// ---- numbers in the user's language -------------------------------------------------------------

// The numbers the dialogs show take the language's decimal separator, and typed ones are read with it
// (a point is still understood); what the profile keeps stays in the point form.
TEST_F(OutputWindows, GermanNumbersTakeTheDecimalComma) {
    CShippedLanguages restore;
    ASSERT_TRUE(g_Language.LoadLanguage("Deutsch"));
    ASSERT_EQ(g_Language.GetLanguageName(), "Deutsch");
    PrintSizeSettings();
    {
        CSaveImageDialog dialog(Context());
        dialog.Show();
        PumpEvents(20);
        EXPECT_EQ(Value(&dialog, CSaveImageDialog::IDC_PRINT_SIZE), "10,00 x 5,00 Zoll, 25,40 x 12,70 cm");
        dialog.Hide();
    }

    View().SetVideoFormat(kAnimFormatGif);
    View().SetVideoFileName(m_scratch / "spin.gif");
    View().SetVideoFrames(25);
    View().SetVideoFrameRate(20.0f);
    CSaveVideoDialog dialog(Context());
    WhenModal([&] {
        EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_DURATION), "1,25");
        Type(&dialog, CSaveVideoDialog::IDC_DURATION, "2,5");
        EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_FRAMES), "50");
        Type(&dialog, CSaveVideoDialog::IDC_FRAME_RATE, "12,5");
        EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_FRAMES), "31");
        wxSpinEvent up(wxEVT_SPIN_UP, CSaveVideoDialog::IDC_DURATION_SPIN);
        dialog.GetEventHandler()->ProcessEvent(up);
        EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_DURATION), "3,5");
        EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_FRAMES), "44");
        Type(&dialog, CSaveVideoDialog::IDC_FRAMES, "45");
        EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_DURATION), "3,6");
        Type(&dialog, CSaveVideoDialog::IDC_DURATION, "2.5");
        EXPECT_EQ(Value(&dialog, CSaveVideoDialog::IDC_FRAMES), "31");
        ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_FLOAT_EQ(View().m_videoFrameRate, 12.5f);
    EXPECT_EQ(View().m_videoFrames, 31);
    EXPECT_EQ(GetProfileString("Save animation", "Default frame rate", ""), "12.5");
}

// ---- screenshots -----------------------------------------------------------------------------------

class OutputShots : public OutputWindows {
protected:
    // The up-down arrows show a "-" and a "+" button side by side: each button is wider than a line of
    // text is high, so the two signs do not run together (the slim button style once pressed them to
    // half that, more so at higher DPIs).
    static void ExpectRoomyUpDowns(wxWindow& dialog) {
        int found = 0;
        for (wxWindow* child : dialog.GetChildren()) {
            if (!dynamic_cast<wxSpinButton*>(child)) continue;
            ++found;
            EXPECT_GE(child->GetSize().x / 2, child->GetCharHeight() * 5 / 4)
                << dialog.GetLabel() << ": up-down " << child->GetId() << " is " << child->GetSize().x
                << " wide";
        }
        EXPECT_GT(found, 0);
    }
    void ShootBoxes();
    void ShootAll() {
        CustomImageSettings(m_scratch / "card.png");
        View().SetImageDpi(300);
        {
            CSaveImageDialog dialog(Context());
            dialog.Show();
            PumpEvents(100);
            SaveShot(&dialog, "save_image_dialog");
            ExpectRoomyUpDowns(dialog);
            dialog.Hide();
        }
        {
            CSaveImageOptionsDialog dialog(m_dlg);
            dialog.m_jpegQuality = 90;
            dialog.m_webpQuality = 80;
            dialog.m_gifErrorDiffusion = 1;
            dialog.TransferDataToWindow();
            dialog.Show();
            PumpEvents(100);
            SaveShot(&dialog, "image_options_dialog");
            dialog.Hide();
        }
        {
            View().SetVideoFormat(4);
            View().SetVideoFileName(m_scratch / "spin.webp");
            CSaveVideoDialog dialog(Context());
            dialog.Show();
            PumpEvents(100);
            SaveShot(&dialog, "save_animation_dialog");
            ExpectRoomyUpDowns(dialog);
            dialog.Hide();
        }
        {
            CSaveVideoOptionsDialog dialog(m_dlg, Context().svgIcon);
            dialog.m_webpQuality = 90;
            dialog.m_swfQuality = 70;
            dialog.m_mp4Quality = 6;
            dialog.m_ffmpegPath = "/usr/bin/ffmpeg";
            dialog.TransferDataToWindow();
            dialog.Show();
            PumpEvents(100);
            SaveShot(&dialog, "animation_options_dialog");
            dialog.Hide();
        }
        {
            auto* progress = new CProcessDialog(m_dlg);
            progress->Show();
            progress->SetLogText("/home/user/projects/card.lvp\r\n1. Texture 0: /home/user/pictures/front.png\r\n"
                                 "Result image: /home/user/projects/card.png\r\n\r\n"
                                 "Rendering custom size image... (1000 x 500)");
            PumpEvents(100);
            SaveShot(progress, "process_dialog");
            progress->Destroy();
        }
    }
};

// The boxes the save dialogs show before they replace a file or refuse an extension, shown for real,
// photographed and answered with their way out (Cancel or No).
class CShootingSink : public IMessageSink {
public:
    CShootingSink(IMessageSink& restore, wxWindow* mainWindow) : m_restore(restore), m_main(mainWindow) {
        SetMessageSink(this);
    }
    ~CShootingSink() override { SetMessageSink(&m_restore); }
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        const std::string name = "save_box_" + std::to_string(++shown);
        WhenModal([this, name] {
            wxWindow* box = FindTopWindow(m_main);
            EXPECT_FALSE(SaveShot(box, name).empty());
            EXPECT_TRUE(ClickButton(box, IDCANCEL) || ClickButton(box, IDNO) || ClickButton(box, IDOK));
        });
        return XMessageBox(nullptr, text, caption, style, &g_Language);
    }
    void Log(const std::string&) override {}
    int shown = 0;

private:
    IMessageSink& m_restore;
    wxWindow* m_main;
};

void OutputShots::ShootBoxes() {
    CShootingSink sink(m_sink, m_dlg);
    CScratchFolder::Write(m_scratch / "a6.webp", "old");
    CScratchFolder::Write(m_scratch / "a7.png", "old");
    const struct {
        int format;
        const char* typed;
    } cases[] = {
        {kAnimFormatWebP, "a6.webp"}, {kAnimFormatOnePngJs, "a7.html"}, {kAnimFormatWebP, "logo.tiff"}};
    for (const auto& c : cases) {
        View().SetVideoFormat(c.format);
        View().SetVideoFileName(m_scratch / "start.webp");
        CSaveVideoDialog dialog(Context());
        WhenModal([&] {
            Type(&dialog, CSaveVideoDialog::IDC_FILE, m_scratch / c.typed);
            ClickButton(&dialog, wxID_OK);
            if (dialog.IsModal()) ClickButton(&dialog, wxID_CANCEL);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL) << c.typed;
    }
    EXPECT_EQ(sink.shown, 3);
}

TEST_F(OutputShots, SaveBoxes) {
    ShootBoxes();
}
TEST_F(OutputShots, SaveBoxes_Dpi144) {
    ShootBoxes();
}

TEST_F(OutputShots, AllWindows) { ShootAll(); }
TEST_F(OutputShots, AllWindows_Dpi144) { ShootAll(); }

}  // namespace

// The compressor choice of an AVI export: a stock choice dialog, whose list the program gives room for
// its rows and its scroll bar (the stock size left the bar less than it needs, and GTK complained).
void OutputWindows::LookAtTheCompressorChoice() {
    CSaveVideoOptionsDialog video(m_dlg);  // installs the choice dialog
    CToolkitLogCapture log;
    CAviWriter writer(64, 64);
    bool shown = false;
    WhenModal([&] {
        auto* dialog = dynamic_cast<wxDialog*>(FindTopWindow(m_dlg));
        if (!dialog) return;
        shown = true;
        PumpEvents(100);
        CLayoutCheck check;
        check.Check(dialog, "compressor choice");
        EXPECT_TRUE(check.Faults().empty()) << check.Report();
        EXPECT_FALSE(SaveShot(dialog, "compressor_choice").empty());
        dialog->EndModal(wxID_CANCEL);
    });
    EXPECT_FALSE(writer.ChooseCompressor());
    EXPECT_TRUE(shown);
    EXPECT_EQ(log.Joined(), "");
}

// Save Image opens beside the framed area, so that the preview shows what will be saved while the
// dialog is open; the dialog fits on the screen with every text whole, in German too (its longest).
void OutputWindows::LookAtSaveImageBesideTheFrame() {
    CShippedLanguages restore;
    // A window of a third of the screen at its left: there is room beside the frame.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    m_dlg->SetSize(wxRect(screen.GetPosition(), wxSize(screen.width * 2 / 5, screen.height * 3 / 4)));
    PumpEvents(100);
    WaitForSizing();
    View().SetImageCustomSize(0);
    View().SetImageFormat(4);  // WebP, whose row has the longest text
    for (const char* language : {"English", "Deutsch"}) {
        ASSERT_TRUE(g_Language.LoadLanguage(language));
        bool shown = false;
        WhenModal([&] {
            auto* dialog = dynamic_cast<CSaveImageDialog*>(FindTopWindow(m_dlg));
            if (!dialog) return;
            shown = true;
            PumpEvents(100);
            RECT area;
            View().GetPreviewArea(&area);
            const RECT f = View().m_frameRect;
            const wxPoint origin = m_dlg->GetPreviewWindow()->GetScreenPosition();
            const wxRect framed(origin.x + f.left - area.left, origin.y + f.top - area.top, f.Width(), f.Height());
            const wxRect placed = dialog->GetScreenRect();
            EXPECT_FALSE(placed.Intersects(framed))
                << language << ": the dialog at " << placed.x << "," << placed.y << " " << placed.width << "x"
                << placed.height << " covers the framed area " << framed.x << "," << framed.y << " "
                << framed.width << "x" << framed.height;
            EXPECT_TRUE(screen.Contains(placed)) << language << ": " << placed.width << "x" << placed.height
                                                 << " on a screen of " << screen.width << "x" << screen.height;
            CLayoutCheck check;
            check.Check(dialog, std::string("Save Image (") + language + ")");
            EXPECT_TRUE(check.Faults().empty()) << check.Report();
            SaveScreenShot(screen, std::string("save_image_beside_frame_") + language);
            ClickButton(dialog, wxID_CANCEL);
        });
        EXPECT_EQ(RunSaveImageCommand(Context()), -2);
        EXPECT_TRUE(shown) << language;
        // Where the user leaves the dialog is where it opens next: no longer placed by the frame.
        WriteProfileString("", "Save image dialog position", "");
    }
}

TEST_F(OutputWindows, SaveImageOpensBesideTheFramedArea) { LookAtSaveImageBesideTheFrame(); }
TEST_F(OutputWindows, SaveImageOpensBesideTheFramedArea_Dpi144) { LookAtSaveImageBesideTheFrame(); }
TEST_F(OutputWindows, SaveImageOpensBesideTheFramedArea_Scale2) { LookAtSaveImageBesideTheFrame(); }

TEST_F(OutputWindows, CompressorChoiceGivesItsListRoom) { LookAtTheCompressorChoice(); }
TEST_F(OutputWindows, CompressorChoiceGivesItsListRoom_Dpi144) { LookAtTheCompressorChoice(); }
