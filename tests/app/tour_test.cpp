// The guided tour over the real main window with the English tour: the steps, screenshots of three of
// them, the navigation keys, a click through the highlight, the end restoring the tab, and the HTML
// export that a Shift-start writes.
#include "app/tour_main.h"

#include <gtest/gtest.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/pellanor_dlg.h"
#include "english_main_window.h"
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
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_dlg);
        m_dlg->ProcessWindowEvent(event);
        PumpEvents(50);
    }
    void Key(int code) {
        GetTourOverlay()->HandleKey(code);
        PumpEvents(30);
    }
};

}  // namespace

TEST_F(Tour, StepsShowAndTheKeysMoveBetweenThem) {
    WriteProfileString("", "Show tour", "");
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
    EXPECT_TRUE(m_sink.boxes.empty());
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
