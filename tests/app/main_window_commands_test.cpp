// Commands of the main window on the real frame in English: the shortcuts and the close during a tour
// step, the Welcome Screen command with Shift or Ctrl, and Texture > Color... showing the Design page.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <vector>

#include "app/pellanor_dlg.h"
#include "app/tour_main.h"
#include "app/tour_overlay.h"
#include "controls/colour_popup_xp.h"
#include "controls/toolkit_popups.h"
#include "controls/tab_ctrl_ex.h"
#include "pages/design_page.h"
#include "english_main_window.h"
#include "modal_script.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "ui_support/ui_support.h"

namespace {

class MainWindowCommands : public CEnglishMainWindow {
protected:
    void SetUp() override {
        CEnglishMainWindow::SetUp();
        // The tour has been seen before: ending one opens no welcome screen.
        WriteProfileString("", "Show tour", "7.0.0");
        CPellanorDlg::SetFileDialogRunner([this](wxWindow*, const SFileDialogRequest& request) {
            m_requests.push_back(request);
            return SFileDialogAnswer{};
        });
    }
    void TearDown() override {
        CEnglishMainWindow::TearDown();
        CPellanorDlg::SetFileDialogRunner(nullptr);
    }
    // Ctrl+S as the window hears it from a control of a page (the toolkit hands the frame every key
    // pressed inside it first).
    bool CtrlSFrom(wxWindow* focus) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = 'S';
        key.m_controlDown = true;
        key.SetEventObject(focus);
        const bool handled = m_dlg->ProcessWindowEvent(key);
        PumpEvents(50);
        return handled;
    }
    // A control of the Design page that takes the focus.
    wxWindow* PageControl() {
        for (wxWindow* child : m_dlg->GetDesignPage()->GetChildren())
            if (child->IsShown() && child->IsEnabled() && child->AcceptsFocus()) return child;
        return m_dlg->GetDesignPage();
    }
    void StartTourStep() {
        Command(res::ID_INTERACTIVE_TOUR);
        PumpEvents(50);
        ASSERT_NE(GetTourOverlay(), nullptr);
        ASSERT_GE(GetTourOverlay()->GetCurrentStep(), 0);
    }

    std::vector<SFileDialogRequest> m_requests;
};

// Counts the window's close requests and refuses them, so that a test sees an unwanted close without
// losing the window.
class CCloseCounter {
public:
    explicit CCloseCounter(wxWindow* window) : m_window(window) {
        m_window->Bind(wxEVT_CLOSE_WINDOW, &CCloseCounter::OnClose, this);
    }
    ~CCloseCounter() { m_window->Unbind(wxEVT_CLOSE_WINDOW, &CCloseCounter::OnClose, this); }
    int count = 0;

private:
    void OnClose(wxCloseEvent& event) {
        ++count;
        event.Veto();
    }
    wxWindow* m_window;
};

}  // namespace

// Escape that closes a menu opened with the mouse belongs to the menu: the window stays, whether the
// project is modified or not, and asks nothing. Escape on the window itself still closes it.
TEST_F(MainWindowCommands, EscapeClosingAMenuOpenedWithTheMouseKeepsTheWindow) {
    const struct {
        int command;  // an entry of the menu to open
        bool modified;
    } cases[] = {{res::ID_OPEN_PROJECT, false}, {res::ID_EDIT_UNDO, false}, {res::ID_APP_ABOUT, false},
                 {res::ID_OPEN_PROJECT, true}};
    for (const auto& c : cases) {
        if (c.modified && !View().IsModified()) Command(res::ID_OBJECT_ADD);
        wxMenu* menu = m_dlg->FindMenuWithCommand(c.command);
        ASSERT_NE(menu, nullptr);
        m_dlg->Raise();
        PumpEvents(200);
        CCloseCounter closes(m_dlg);
        ASSERT_TRUE(OpenMenuWithTheMouse(menu)) << "the menu of " << c.command << " did not open";
        wxUIActionSimulator sim;
        sim.Char(WXK_ESCAPE);
        PumpEvents(400);
        EXPECT_FALSE(gtk_widget_get_mapped(menu->m_menu)) << "Escape left the menu of " << c.command << " open";
        EXPECT_EQ(closes.count, 0) << "Escape closing the menu of " << c.command << " closed the window";
        EXPECT_TRUE(m_sink.boxes.empty()) << "a box came up";
        EXPECT_TRUE(m_dlg->IsShown());
    }
    // Escape typed on the window itself is its close, as before.
    CCloseCounter closes(m_dlg);
    m_dlg->GetObjectList()->SetFocus();
    PumpEvents(200);
    wxUIActionSimulator sim;
    sim.Char(WXK_ESCAPE);
    PumpEvents(300);
    EXPECT_EQ(closes.count, 1);
}

TEST_F(MainWindowCommands, DuringATourStepCtrlSSavesNothingWhereverTheFocusIs) {
    m_dlg->GetTabs()->SetCurrentPage(0);
    wxWindow* control = PageControl();
    StartTourStep();
    CTourOverlayWnd* tour = GetTourOverlay();
    const int step = tour->GetCurrentStep();
    // Through the frame's key path, from a page and from the window itself.
    CtrlSFrom(control);
    CtrlSFrom(m_dlg);
    wxKeyEvent direct(wxEVT_CHAR_HOOK);
    direct.m_keyCode = 'S';
    direct.m_controlDown = true;
    EXPECT_TRUE(m_dlg->TranslateAccelerators(direct)) << "the tour takes the key";
    // And typed on the keyboard, with the focus in the page.
    m_dlg->Raise();
    control->SetFocus();
    PumpEvents(200);
    wxUIActionSimulator sim;
    sim.MouseMove(control->GetScreenRect().GetPosition() + wxPoint(3, 3));
    sim.Char('s', wxMOD_CONTROL);
    sim.Char(WXK_F2);
    PumpEvents(300);
    EXPECT_TRUE(m_requests.empty()) << "a shortcut saved during the tour";
    EXPECT_TRUE(m_sink.boxes.empty());
    EXPECT_EQ(tour->GetCurrentStep(), step);
    EXPECT_EQ(View().IsModified(), 0);

    // Once the tour has ended, the same key from the page saves (a new project asks for its name).
    tour->HandleKey(WXK_ESCAPE);
    PumpEvents(50);
    ASSERT_EQ(tour->GetCurrentStep(), -1);
    EXPECT_TRUE(CtrlSFrom(control));
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_TRUE(m_requests[0].save);
}

TEST_F(MainWindowCommands, ClosingOrExitDuringATourStepEndsTheTourAndKeepsTheProgram) {
    for (const bool exitCommand : {false, true}) {
        StartTourStep();
        if (exitCommand)
            Command(res::ID_APP_EXIT);
        else
            m_dlg->Close();
        PumpEvents(100);
        EXPECT_EQ(GetTourOverlay()->GetCurrentStep(), -1) << exitCommand;
        EXPECT_FALSE(GetTourOverlay()->IsShown());
        EXPECT_TRUE(m_dlg->IsShown()) << "the window closed during the tour";
        EXPECT_TRUE(m_sink.boxes.empty());
    }
}

// The same for a combo box's list and for the colour popup: their Escape closes them, never the window.
TEST_F(MainWindowCommands, EscapeClosingAListOrAPopupKeepsTheWindow) {
    // A list of the Model page, opened after it took the focus as a click does.
    m_dlg->GetTabs()->SetCurrentPage(2);
    PumpEvents(100);
    wxChoice* choice = nullptr;
    std::function<void(wxWindow*)> find = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (choice || !child->IsShownOnScreen() || !child->IsEnabled()) continue;
            choice = dynamic_cast<wxChoice*>(child);
            find(child);
        }
    };
    find(m_dlg->GetTabs());
    ASSERT_NE(choice, nullptr);
    m_dlg->Raise();
    PumpEvents(200);
    wxUIActionSimulator sim;
    {
        CCloseCounter closes(m_dlg);
        choice->SetFocus();
        PumpEvents(100);
        gtk_combo_box_popup(GTK_COMBO_BOX(choice->GetHandle()));
        ASSERT_TRUE(PumpUntil([] { return IsToolkitPopupOpen(); }, 5000)) << "the list did not open";
        PumpEvents(200);
        sim.Char(WXK_ESCAPE);
        PumpEvents(400);
        EXPECT_FALSE(IsToolkitPopupOpen()) << "Escape left the list open";
        EXPECT_EQ(closes.count, 0) << "Escape closing the list closed the window";
    }
    // A popup window of the main window hands its keys on to it: its Escape is not the main window's.
    {
        CCloseCounter closes(m_dlg);
        auto* popup = new wxPopupTransientWindow(m_dlg);
        auto* field = new wxTextCtrl(popup, wxID_ANY);
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(field);
        m_dlg->ProcessWindowEvent(escape);
        PumpEvents(50);
        EXPECT_EQ(closes.count, 0) << "Escape in a popup window closed the window";
        popup->Destroy();
        PumpEvents(20);
    }
    // The colour popup of Texture > Color..., ended with Escape typed on the keyboard.
    CCloseCounter closes(m_dlg);
    int ended = 0;
    CModalScript popup({[&](wxDialog* d) {
        d->Raise();
        d->SetFocus();
        PumpEvents(200);
        sim.Char(WXK_ESCAPE);
        PumpEvents(300);
        if (d->IsModal()) d->EndModal(wxID_CANCEL);
        else ++ended;
    }});
    Command(res::ID_TEXTURE_COLOR);
    PumpEvents(300);
    ASSERT_EQ(popup.next, 1u) << "no colour popup";
    EXPECT_EQ(ended, 1) << "Escape did not end the colour popup";
    EXPECT_EQ(closes.count, 0) << "Escape ending the colour popup closed the window";
    EXPECT_TRUE(m_sink.boxes.empty());
}

TEST_F(MainWindowCommands, WelcomeScreenWithShiftOrCtrlResetsTheSizes) {
    struct Case {
        bool shift, ctrl;
        wxSize size;
    } cases[] = {{true, false, {1014, 720}}, {false, true, {1114, 784}}, {true, true, {1014, 720}}};
    for (const Case& c : cases) {
        m_dlg->SetSize(900, 600);
        for (const char* key :
             {"Image effects position", "Image view position", "New project wizard position"})
            WriteProfileString("", key, "1,2");
        CModalScript none;
        m_dlg->OnWelcomeScreenCommand(c.shift, c.ctrl);
        PumpEvents(100);
        EXPECT_EQ(m_dlg->GetSize(), c.size) << c.shift << c.ctrl;
        EXPECT_EQ(GetProfileString("", "Image effects position", ""), "1100,777");
        EXPECT_EQ(GetProfileString("", "Image view position", ""), "1100,777");
        EXPECT_EQ(GetProfileString("", "New project wizard position", ""), "634,192,1448,799,1,0");
        EXPECT_TRUE(none.titles.empty()) << "the welcome screen opened";
    }
    // Neither key: the welcome screen, and no size change.
    m_dlg->SetSize(900, 600);
    PumpEvents(50);
    const wxSize size = m_dlg->GetSize();
    CModalScript welcome({[](wxDialog* d) { d->EndModal(wxID_CANCEL); }});
    m_dlg->OnWelcomeScreenCommand(false, false);
    PumpEvents(50);
    ASSERT_EQ(welcome.titles.size(), 1u);
    EXPECT_EQ(welcome.titles[0], "Welcome Screen");
    EXPECT_EQ(m_dlg->GetSize(), size);
}

TEST_F(MainWindowCommands, TextureColorBringsTheDesignPageForward) {
    m_dlg->GetTabs()->SetCurrentPage(3);
    int pageWhenAsked = -1;
    CModalScript popup({[&](wxDialog* d) {
        pageWhenAsked = m_dlg->GetTabs()->GetCurrentPage();
        if (auto* colours = dynamic_cast<CColourPopupXP*>(d))
            colours->EndSelection(false);
        else
            d->EndModal(wxID_CANCEL);
    }});
    Command(res::ID_TEXTURE_COLOR);
    PumpEvents(100);
    EXPECT_EQ(m_dlg->GetTabs()->GetCurrentPage(), 0);
    ASSERT_EQ(popup.next, 1u) << "no colour popup";
    EXPECT_EQ(pageWhenAsked, 0);
    // Another texture command leaves the page as it is.
    m_dlg->GetTabs()->SetCurrentPage(2);
    Command(res::ID_TEXTURE_FIRST);
    EXPECT_EQ(m_dlg->GetTabs()->GetCurrentPage(), 2);
}
