// The guided tour over the real main window with the English tour: the steps, screenshots of three of
// them, the navigation keys, a click through the highlight, the model the model steps show, the end
// restoring the scene and the tab, the welcome screen after the first tour, and the HTML export that a
// Shift-start writes.
#include "app/tour_main.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/pellanor_dlg.h"
#include "english_main_window.h"
#include "modal_script.h"
#include "app/welcome_dialog.h"
#include "pages/enter_name_dialog.h"
#include "app/tour_overlay.h"
#include "controls/tab_ctrl_ex.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Tour : public CEnglishMainWindow {
protected:
    // The tour has been seen before, so ending one opens no welcome screen unless a test asks for it.
    void SetUp() override {
        CEnglishMainWindow::SetUp();
        WriteProfileString("", "Show tour", "7.0.0");
    }
    // Commands and keys wait until no full render runs: a step that changes the scene stops a running one
    // and gives up with an error box when the worker does not end within a second, which a loaded machine
    // can take while a new scene's first samples are drawn.
    void Settle() {
        CStaticGLView& view = m_dlg->GetPreview();
        PumpUntil([&] { return view.m_fullRender == 1 && !view.HasRenderThread(); }, 10000);
    }
    void Command(int id) {
        Settle();
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_dlg);
        m_dlg->ProcessWindowEvent(event);
        PumpEvents(50);
    }
    void Key(int code) {
        Settle();
        GetTourOverlay()->HandleKey(code);
        PumpEvents(30);
    }
};

}  // namespace

TEST_F(Tour, StepsShowAndTheKeysMoveBetweenThem) {
    // The first tour: its end opens the welcome screen.
    WriteProfileString("", "Show tour", "");
    CModalScript welcome({[](wxDialog* d) { d->EndModal(wxID_CANCEL); }});
    m_dlg->GetTabs()->SetCurrentPage(3);
    Command(res::ID_INTERACTIVE_TOUR);
    CTourOverlayWnd* overlay = GetTourOverlay();
    ASSERT_NE(overlay, nullptr);
    const int count = overlay->GetStepCount();
    ASSERT_GE(count, 10);
    EXPECT_EQ(overlay->GetCurrentStep(), 0);
    EXPECT_TRUE(overlay->IsShown());
    EXPECT_FALSE(overlay->IsButtonEnabled(0));
    EXPECT_TRUE(overlay->IsButtonEnabled(1));
    EXPECT_FALSE(SaveShot(GetTourOverlay(), "tour_step_1").empty());
    // The menu bar step, then the object list.
    EXPECT_TRUE(overlay->GetSteps()[1].menuBar);
    Key(WXK_PAGEDOWN);
    Key(WXK_PAGEDOWN);
    EXPECT_EQ(overlay->GetCurrentStep(), 2);
    EXPECT_FALSE(overlay->GetStepRect().IsEmpty());
    EXPECT_TRUE(overlay->IsButtonEnabled(0));
    EXPECT_FALSE(SaveShot(GetTourOverlay(), "tour_step_3").empty());
    // A tab step shows its page.
    for (int i = 0; i < 6; ++i) Key(WXK_PAGEDOWN);
    EXPECT_EQ(overlay->GetCurrentStep(), 8);
    EXPECT_EQ(m_dlg->GetTabs()->GetCurrentPage(), 0);
    Key(WXK_PAGEDOWN);
    EXPECT_EQ(m_dlg->GetTabs()->GetCurrentPage(), 1);
    EXPECT_FALSE(SaveShot(GetTourOverlay(), "tour_step_10").empty());
    Key(WXK_END);
    EXPECT_EQ(overlay->GetCurrentStep(), count - 1);
    EXPECT_FALSE(overlay->IsButtonEnabled(1));
    Key(WXK_PAGEDOWN);
    EXPECT_EQ(overlay->GetCurrentStep(), count - 1);
    Key(WXK_HOME);
    EXPECT_EQ(overlay->GetCurrentStep(), 0);
    Key(WXK_PAGEUP);
    EXPECT_EQ(overlay->GetCurrentStep(), 0);
    Key(WXK_ESCAPE);
    EXPECT_EQ(overlay->GetCurrentStep(), -1);
    EXPECT_FALSE(overlay->IsShown());
    // The end puts the tab back and records the tour.
    EXPECT_EQ(m_dlg->GetTabs()->GetCurrentPage(), 3);
    EXPECT_EQ(GetProfileString("", "Show tour", ""), "7.0.0");
    PumpEvents(200);
    ASSERT_EQ(welcome.next, 1u) << "no welcome screen after the first tour";
    EXPECT_EQ(welcome.titles[0], "Welcome Screen");
    // Ending it again opens nothing.
    Command(res::ID_INTERACTIVE_TOUR);
    Key(WXK_ESCAPE);
    PumpEvents(200);
    EXPECT_EQ(welcome.next, 1u);
    EXPECT_EQ(welcome.unexpected, 0);
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front();
}

TEST_F(Tour, StepsShowAndTheKeysMoveBetweenThem_Dpi144) {
    Command(res::ID_INTERACTIVE_TOUR);
    CTourOverlayWnd* overlay = GetTourOverlay();
    ASSERT_NE(overlay, nullptr);
    Key(WXK_PAGEDOWN);
    Key(WXK_PAGEDOWN);
    Key(WXK_PAGEDOWN);
    EXPECT_FALSE(SaveShot(GetTourOverlay(), "tour_step_4").empty());
    Key(WXK_ESCAPE);
}

TEST_F(Tour, AClickInsideTheHighlightReachesTheControl) {
    Command(res::ID_INTERACTIVE_TOUR);
    CTourOverlayWnd* overlay = GetTourOverlay();
    ASSERT_NE(overlay, nullptr);
    // The step of the object buttons: Add lies in the highlight.
    Key(WXK_PAGEDOWN);
    Key(WXK_PAGEDOWN);
    Key(WXK_PAGEDOWN);
    ASSERT_EQ(overlay->GetCurrentStep(), 3);
    wxWindow* add = m_dlg->FindWindow(res::IDC_OBJECT_ADD);
    ASSERT_NE(add, nullptr);
    const int before = m_dlg->GetPreview().GetScene().GetObjectCount();
    wxUIActionSimulator sim;
    const wxRect r = add->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    PumpEvents(50);
    sim.MouseClick();
    PumpEvents(200);
    EXPECT_EQ(m_dlg->GetPreview().GetScene().GetObjectCount(), before + 1);
    EXPECT_EQ(overlay->GetCurrentStep(), 3);
    // A click on Next (outside the highlight) reaches the overlay.
    const wxRect next = overlay->GetButtonRect(1);
    const wxPoint at = overlay->ClientToScreen(next.GetPosition() + wxSize(next.width / 2, next.height / 2));
    sim.MouseMove(at);
    PumpEvents(50);
    sim.MouseClick();
    PumpEvents(200);
    EXPECT_EQ(overlay->GetCurrentStep(), 4);
    Key(WXK_ESCAPE);
}

TEST_F(Tour, TheExportWritesTheTourAsHtmlWithWebPPictures) {
    const fs::path folder = fs::temp_directory_path() / ("tour_export_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // No separator at the end of the folder: the export adds one.
    ASSERT_TRUE(ExportTour(*m_dlg, folder.string()));
    const std::string html = ReadFile(folder / "tour.html");
    ASSERT_FALSE(html.empty());
    EXPECT_NE(html.find("<div id=\"tour_step_0_1\">\r\n\t<b>1.</b> "), std::string::npos);
    EXPECT_NE(html.find("<img src=\"tour-0.webp\">"), std::string::npos);
    EXPECT_NE(html.find("<h2><b>The Design page</b></h2><br>"), std::string::npos);
    for (const char* name : {"tour-0.webp", "tour-1.webp", "tour-2.webp", "tour-4.webp"}) {
        const std::string picture = ReadFile(folder / name);
        ASSERT_GT(picture.size(), 12u) << name;
        EXPECT_EQ(picture.substr(0, 4), "RIFF");
        EXPECT_EQ(picture.substr(8, 4), "WEBP");
    }
    EXPECT_FALSE(fs::exists(folder.string() + "tour.html"));
    EXPECT_FALSE(GetTourOverlay()->IsShown());
    fs::remove_all(folder);
}

TEST_F(Tour, TheModelStepsShowACatalogueModelAndTheEndPutsTheSceneBack) {
    CStaticGLView& view = m_dlg->GetPreview();
    const CPellanorView& scene = view.GetScene();
    const int object = scene.GetCurrentObject();
    const int type = scene.GetObjectType(object), variation = scene.GetObjectVariation(object);
    ASSERT_FALSE(type == 9 && variation == 1) << "the start scene already shows the tour's model";
    const int undoIndex = view.GetUndoIndex();
    const int objects = scene.GetObjectCount();
    Command(res::ID_INTERACTIVE_TOUR);
    CTourOverlayWnd* overlay = GetTourOverlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_GT(overlay->GetStepCount(), 8);
    // Up to the step before the first model step nothing changes the scene.
    for (int i = 0; i < 7; ++i) Key(WXK_PAGEDOWN);
    EXPECT_EQ(scene.GetObjectType(object), type);
    Key(WXK_PAGEDOWN);
    ASSERT_EQ(overlay->GetCurrentStep(), 8);
    EXPECT_EQ(scene.GetObjectType(object), 9);
    EXPECT_EQ(scene.GetObjectVariation(object), 1);
    Key(WXK_END);
    EXPECT_EQ(scene.GetObjectType(object), 9);
    Key(WXK_ESCAPE);
    EXPECT_EQ(overlay->GetCurrentStep(), -1);
    EXPECT_EQ(scene.GetObjectType(object), type);
    EXPECT_EQ(scene.GetObjectVariation(object), variation);
    EXPECT_EQ(scene.GetObjectCount(), objects);
    EXPECT_EQ(view.GetUndoIndex(), undoIndex);
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front();
}

namespace {

// Holds the Shift key down through the display's own input (XTest) while it lives.
class CShiftHeld {
public:
    CShiftHeld() {
        m_sim.KeyDown(WXK_SHIFT);
        PumpEvents(50);
    }
    ~CShiftHeld() {
        m_sim.KeyUp(WXK_SHIFT);
        PumpEvents(50);
    }

private:
    wxUIActionSimulator m_sim;
};

}  // namespace

TEST_F(Tour, StartingWithShiftAsksForAFolderAndExportsTheTourThere) {
    const fs::path folder = fs::temp_directory_path() / ("tour_shift_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteProfileString("", "_tour_path", "/proposed/folder");
    const CPellanorView& scene = m_dlg->GetPreview().GetScene();
    const int object = scene.GetCurrentObject(), type = scene.GetObjectType(object);
    const int undoIndex = m_dlg->GetPreview().GetUndoIndex(), page = m_dlg->GetTabs()->GetCurrentPage();
    std::string proposed;
    CModalScript script({[&](wxDialog* dialog) {
        auto* ask = dynamic_cast<CEnterNameDialog*>(dialog);
        ASSERT_NE(ask, nullptr);
        auto* edit = dynamic_cast<wxTextCtrl*>(ask->FindWindow(CEnterNameDialog::IDC_NAME_EDIT));
        ASSERT_NE(edit, nullptr);
        proposed = edit->GetValue().ToStdString(wxConvUTF8);
        edit->SetValue(wxString::FromUTF8(folder.string()));
        ClickButton(ask, wxID_OK);
    }});
    {
        CShiftHeld shift;
        ASSERT_TRUE(wxGetKeyState(WXK_SHIFT)) << "the display did not report the Shift key";
        Command(res::ID_INTERACTIVE_TOUR);
    }
    EXPECT_FALSE(wxGetKeyState(WXK_SHIFT));
    EXPECT_EQ(script.next, 1u);
    ASSERT_EQ(script.titles.size(), 1u);
    EXPECT_EQ(script.titles[0], "Enter tour folder");
    EXPECT_EQ(proposed, "/proposed/folder");
    EXPECT_EQ(GetProfileString("", "_tour_path", ""), folder.string());
    const std::string html = ReadFile(folder / "tour.html");
    EXPECT_NE(html.find("<img src=\"tour-0.webp\">"), std::string::npos);
    const std::string picture = ReadFile(folder / "tour-0.webp");
    ASSERT_GT(picture.size(), 12u);
    EXPECT_EQ(picture.substr(8, 4), "WEBP");
    // The export shows no step, and the pages it walked through leave the scene and the tab as they were.
    EXPECT_EQ(scene.GetObjectType(object), type);
    EXPECT_EQ(m_dlg->GetPreview().GetUndoIndex(), undoIndex);
    EXPECT_EQ(m_dlg->GetTabs()->GetCurrentPage(), page);
    EXPECT_EQ(GetTourOverlay()->GetCurrentStep(), -1);
    EXPECT_FALSE(GetTourOverlay()->IsShown());
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front();
    fs::remove_all(folder);
}
