// The main window's shell windows and services: help for F1 and the help commands, the update check
// against a loopback HTTPS server (a stand-in xdg-open on PATH logs what the browser would get), the
// About box and the welcome screen.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/about_dlg.h"
#include "app/logic/update_check.h"
#include "app/welcome_dialog.h"
#include "controls/thumbnail_grid.h"
#include "controls/dialog_dpi.h"
#include "controls/logic/message_box_logic.h"
#include "foundation/data_folder.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "platform/web_grab.h"
#include "res/resource_ids.h"
#include "support/loopback_https.h"
#include "support/scratch_folder.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/browser_stand_in.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

// Acts on the next modal dialog other than `except` once it is open (polled, so also a box that a timer
// raises inside a nested loop).
class CBoxWatcher : public wxTimer {
public:
    CBoxWatcher(const wxWindow* except, std::function<void(wxDialog*)> action)
        : m_except(except), m_action(std::move(action)) {
        Start(40);
    }
    void Notify() override {
        auto* box = dynamic_cast<wxDialog*>(FindTopWindow(m_except));
        if (!box || !box->IsModal()) return;
        Stop();
        seen = true;
        m_action(box);
    }
    bool seen = false;

private:
    const wxWindow* m_except;
    std::function<void(wxDialog*)> m_action;
};

template <typename T>
T* Child(wxWindow* parent, int id) {
    return dynamic_cast<T*>(parent->FindWindow(id));
}

std::string BoxText(wxDialog* box) {
    wxWindow* text = box->FindWindow(IDC_MESSAGE_TEXT);
    auto* label = dynamic_cast<wxStaticText*>(box->FindWindow(IDC_MESSAGE_TEXT));
    (void)text;
    return label ? label->GetLabelText().ToStdString(wxConvUTF8) : std::string();
}

class ShellWindows : public CMainWindowTest {
protected:
    // The main window with the web site at the loopback server and an update fetcher that trusts it.
    CPellanorDlg& StartWith(const lumivex_test::CLoopbackHttps& server, int checkAtStartup = 0) {
        WriteProfileString("", "Web site", server.Address());
        WriteProfileInt("", "Check update at startup", checkAtStartup);
        const std::string ca = server.CaFile();
        return Start({"lumivex"}, [ca](CPellanorDlg& dlg) { dlg.SetUpdateFetcher(WebUpdateFetcher(ca)); });
    }
    // Starts a check and waits until its report is done (a box, when there is one, is handled by a watcher).
    void CheckAndWait(int source) {
        m_dlg->StartUpdateCheck(source);
        EXPECT_TRUE(PumpUntil([this] { return !m_dlg->IsUpdateReportPending(); }));
        PumpEvents(50);
    }
};

#define REQUIRE_SERVER(server) \
    if (!(server).IsRunning()) GTEST_SKIP() << "openssl or python3 missing: no loopback HTTPS server"

TEST_F(ShellWindows, F1AndTheHelpCommandsOpenTheShippedPages) {
    WriteProfileInt("", "Check update at startup", 0);
    CBrowserStandIn browser;
    CPellanorDlg& dlg = Start();
    // F1 inside the Save Animation dialog (template 193), then in a dialog without a page of its own.
    // Each key goes out once the dialog's button has the focus, and the dialog stays until its page
    // was opened: on a busy machine either can take longer than a fixed pause.
    auto pagesOpened = [&] {
        const std::string log = browser.Opened(0);
        return std::count(log.begin(), log.end(), '\n');
    };
    for (const int id : {193, 322}) {
        CDialogDPI dialog(id, &dlg, "Help test");
        auto* button = new wxButton(&dialog, wxID_OK, "OK");
        WhenModal([&] {
            button->SetFocus();
            EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == button; }, 5000));
            const auto before = pagesOpened();
            wxUIActionSimulator keys;
            keys.Char(WXK_F1);
            EXPECT_TRUE(PumpUntil([&] { return pagesOpened() > before; }, 10000));
            dialog.EndModal(wxID_CANCEL);
        });
        dialog.ShowModal();
    }
    // Each page opens in a process of its own, so the next command waits until the last one has written.
    for (const int command : {res::ID_HELP_INDEX, res::ID_COMMAND_LINE_HELP}) {
        const auto before = pagesOpened();
        Command(command);
        EXPECT_TRUE(PumpUntil([&] { return pagesOpened() > before; }, 10000));
    }
    const std::string help = g_DataFolder + "help/";
    EXPECT_EQ(browser.Opened(), help + "save-animation.html\n" + help + "index.html\n" + help + "index.html\n" +
                                    help + "command-line-batch-mode.html\n");
}

TEST_F(ShellWindows, ManualCheckShowsTheNotesAndYesOpensTheDownloadPage) {
    lumivex_test::CLoopbackHttps server("body", "7.1.0\n<li>Faster export</li>");
    REQUIRE_SERVER(server);
    CBrowserStandIn browser;
    CPellanorDlg& dlg = StartWith(server);
    std::string text;
    CBoxWatcher watcher(&dlg, [&](wxDialog* box) {
        text = BoxText(box);
        ClickButton(box, IDYES);
    });
    CheckAndWait(kUpdateFromMenu);
    ASSERT_TRUE(watcher.seen);
    EXPECT_NE(text.find("New version 7.1.0 is available.\n\n-  Faster export\nOpen the download page?"),
              std::string::npos)
        << "[" << text << "]";
    // The download page with its parameters in order (the English file's suffix is "en" when loaded).
    const std::string opened = browser.Opened();
    EXPECT_EQ(opened.rfind(server.Address() + "/", 0), 0u) << opened;
    EXPECT_NE(opened.find("lumivex/download/?utm_medium=software&utm_source=Lumivex&utm_campaign=7.0.0"
                          "&utm_content=check_menu\n"),
              std::string::npos)
        << opened;
    EXPECT_NE(server.RequestLog().find("/_version/?prd=lumivex&fmt=2&lng="), std::string::npos);
    EXPECT_NE(server.RequestLog().find("&src=main&ver=7.0.0"), std::string::npos);
}

TEST_F(ShellWindows, DontRemindSilencesOneVersionOnly) {
    std::unique_ptr<lumivex_test::CLoopbackHttps> server =
        std::make_unique<lumivex_test::CLoopbackHttps>("body", "7.1.0");
    REQUIRE_SERVER(*server);
    CPellanorDlg& dlg = StartWith(*server);
    // The automatic check offers the box that can be silenced; tick it and answer No.
    {
        CBoxWatcher watcher(&dlg, [](wxDialog* box) {
            wxCheckBox* check = Child<wxCheckBox>(box, IDC_MESSAGE_CHECK);
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->GetLabel(), "Don't remind about this version");
            check->SetValue(true);
            wxCommandEvent tick(wxEVT_CHECKBOX, IDC_MESSAGE_CHECK);
            tick.SetEventObject(check);
            tick.SetInt(1);
            check->ProcessWindowEvent(tick);
            ClickButton(box, IDNO);
        });
        CheckAndWait(kUpdateAtStartup);
        EXPECT_TRUE(watcher.seen);
    }
    {
        CBoxWatcher watcher(&dlg, [](wxDialog* box) { box->EndModal(IDNO); });
        CheckAndWait(kUpdateAtStartup);
        EXPECT_FALSE(watcher.seen) << "7.1.0 was silenced";
    }
    server = std::make_unique<lumivex_test::CLoopbackHttps>("body", "7.2.0");
    WriteProfileString("", "Web site", server->Address());
    dlg.SetUpdateFetcher(WebUpdateFetcher(server->CaFile()));
    {
        CBoxWatcher watcher(&dlg, [](wxDialog* box) { box->EndModal(IDNO); });
        CheckAndWait(kUpdateAtStartup);
        EXPECT_TRUE(watcher.seen) << "7.2.0 asks again";
    }
}

TEST_F(ShellWindows, AServerThatNeverAnswersEndsInTheError) {
    lumivex_test::CLoopbackHttps server("hang");
    REQUIRE_SERVER(server);
    CPellanorDlg& dlg = StartWith(server);
    // Short limits stand for the real ones (10 s to connect, 20 s in all).
    const std::string ca = server.CaFile();
    dlg.SetUpdateFetcher([ca](const std::string& url, std::string& body, const std::atomic<bool>& abort) {
        SWebGrabOptions options;
        options.caFile = ca;
        options.totalTimeoutMs = 1500;
        options.abort = &abort;
        return CWebGrab(options).GetString(url, body);
    });
    std::string text;
    CBoxWatcher watcher(&dlg, [&](wxDialog* box) {
        text = BoxText(box);
        ClickButton(box, IDNO);
    });
    CheckAndWait(kUpdateFromMenu);
    EXPECT_TRUE(watcher.seen);
    EXPECT_NE(text.find("Error occurred while checking new version. Open the download page?"), std::string::npos)
        << text;
}

void ShootAbout(CMainWindowTest& test, CPellanorDlg& dlg, const std::string& body, const std::string& expected,
                bool link, const char* shot) {
    lumivex_test::CLoopbackHttps server(body.empty() ? "status:404" : "body", body);
    if (!server.IsRunning()) GTEST_SKIP() << "no loopback HTTPS server";
    WriteProfileString("", "Web site", server.Address());
    dlg.SetUpdateFetcher(WebUpdateFetcher(server.CaFile()));
    CAboutDlg about(&dlg, dlg.GetUpdateCheck(), dlg.UpdateCheckUrl(kUpdateFromAbout), WebUpdateFetcher(server.CaFile()));
    about.Show();
    PumpUntil([&] { return about.GetStatusText().ToStdString() != "Checking for updates..."; });
    EXPECT_EQ(about.GetStatusText().ToStdString(wxConvUTF8), expected);
    EXPECT_EQ(about.IsStatusLink(), link);
    // The line of rights stands under the title.
    auto* rights = dynamic_cast<wxStaticText*>(about.FindWindow(CAboutDlg::IDC_RIGHTS));
    wxWindow* title = about.FindWindow(CAboutDlg::IDC_TITLE);
    EXPECT_NE(rights, nullptr);
    if (rights && title) {
        EXPECT_NE(rights->GetLabel().ToStdString(wxConvUTF8).find("Tellivar Development"), std::string::npos);
        EXPECT_TRUE(rights->IsShown());
        EXPECT_GE(rights->GetPosition().y, title->GetRect().GetBottom());
    }
    // The option is written at once.
    about.GetStartupCheck()->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, CAboutDlg::IDC_STARTUP);
    click.SetEventObject(about.GetStartupCheck());
    about.GetStartupCheck()->ProcessWindowEvent(click);
    EXPECT_EQ(GetProfileInt("", "Check update at startup", 1), 0);
    if (shot) SaveShot(&about, shot);
    about.Hide();
    (void)test;
}

TEST_F(ShellWindows, AboutBoxShowsTheNewVersionAsALink) {
    WriteProfileInt("", "Check update at startup", 0);
    CPellanorDlg& dlg = Start();
    ShootAbout(*this, dlg, "7.1.0", "New version (7.1.0) is available", true, "about_box");
}

TEST_F(ShellWindows, AboutBoxShowsTheNewVersionAsALink_Dpi144) {
    WriteProfileInt("", "Check update at startup", 0);
    CPellanorDlg& dlg = Start();
    ShootAbout(*this, dlg, "7.1.0", "New version (7.1.0) is available", true, "about_box");
}

TEST_F(ShellWindows, AboutBoxOfflineSaysSo) {
    WriteProfileInt("", "Check update at startup", 0);
    CPellanorDlg& dlg = Start();
    ShootAbout(*this, dlg, "", "Error occurred while checking new version", false, nullptr);
}

TEST_F(ShellWindows, WelcomeScreenItemsAndChoices) {
    WriteProfileInt("", "Check update at startup", 0);
    CBrowserStandIn browser;
    CPellanorDlg& dlg = Start();
    auto icons = [&dlg](const std::string& n, int w, int h, double e, double g) { return dlg.CreateSvgIcon(n, w, h, e, g); };
    {
        // An empty history: five items, no "continue".
        CWelcomeDialog welcome(&dlg, false, icons);
        EXPECT_EQ(welcome.GetItemCommands(),
                  (std::vector<int>{res::ID_NEW_PROJECT, res::ID_OPEN_PROJECT, res::ID_TUTORIALS, res::ID_SUPPORT,
                                    res::ID_HOMEPAGE}));
        for (int i = 0; i < welcome.GetList()->GetItemCount(); ++i)
            EXPECT_FALSE(welcome.GetList()->GetItemText(i).empty()) << i;
        // The items read row by row, three a row, each English text whole under its icon.
        CThumbnailGrid* grid = welcome.GetList();
        wxRect first, cell;
        ASSERT_TRUE(grid->GetItemRect(0, first));
        for (int i = 0; i < grid->GetItemCount(); ++i) {
            ASSERT_TRUE(grid->GetItemRect(i, cell));
            if (i < 3) EXPECT_EQ(cell.y, first.y) << i;
            else EXPECT_GT(cell.y, first.GetBottom()) << i;
            wxString shown;
            for (const wxString& line : grid->GetCaptionLines(i)) shown += (shown.empty() ? "" : " ") + line;
            EXPECT_EQ(shown, grid->GetItemText(i)) << i;
        }
        // Unticking is written at once, whatever ends the dialog.
        WhenModal([&] {
            welcome.GetStartupCheck()->SetValue(false);
            wxCommandEvent click(wxEVT_CHECKBOX, CWelcomeDialog::IDC_STARTUP);
            click.SetEventObject(welcome.GetStartupCheck());
            welcome.GetStartupCheck()->ProcessWindowEvent(click);
            EXPECT_EQ(GetProfileInt("", "Show welcome screen", 1), 0);
            welcome.ChooseItem(1);
        });
        EXPECT_EQ(welcome.ShowModal(), res::ID_OPEN_PROJECT);
    }
    {
        // The support item opens its page and ends with no command.
        CWelcomeDialog welcome(&dlg, true, icons);
        EXPECT_EQ(welcome.GetItemCommands().size(), 6u);
        WhenModal([&] { welcome.ChooseItem(4); });
        EXPECT_EQ(welcome.ShowModal(), wxID_CANCEL);
        EXPECT_NE(browser.Opened().find("/support/?utm_medium=software"), std::string::npos);
    }
}

void ShootWelcome(CPellanorDlg& dlg, int iconSize) {
    CWelcomeDialog welcome(&dlg, true, [&dlg](const std::string& n, int w, int h, double e, double g) {
        return dlg.CreateSvgIcon(n, w, h, e, g);
    });
    welcome.Show();
    PumpEvents(100);
    int w = 0, h = 0;
    ASSERT_NE(welcome.GetList()->GetImageList(wxIMAGE_LIST_NORMAL), nullptr);
    welcome.GetList()->GetImageList(wxIMAGE_LIST_NORMAL)->GetSize(0, w, h);
    EXPECT_EQ(w, iconSize);
    EXPECT_EQ(h, iconSize);
    SaveShot(&welcome, "welcome_screen");
    welcome.Hide();
}

TEST_F(ShellWindows, WelcomeScreenShot) {
    WriteProfileInt("", "Check update at startup", 0);
    ShootWelcome(Start(), 48);
}

TEST_F(ShellWindows, WelcomeScreenShot_Dpi144) {
    WriteProfileInt("", "Check update at startup", 0);
    ShootWelcome(Start(), 72);
}

}  // namespace

namespace {

// The menu states follow the buttons and the stored view styles as a menu opens.
TEST_F(ShellWindows, MenuStatesFollowTheButtonsAndStylesWhenAMenuOpens) {
    WriteProfileInt("", "Check update at startup", 0);
    CPellanorDlg& dlg = Start();
    wxMenuBar* bar = dlg.GetMenuBar();
    auto update = [&](int id) {
        wxMenu* menu = dlg.FindMenuWithCommand(id);
        ASSERT_NE(menu, nullptr) << id;
        menu->UpdateUI(&dlg);
    };
    update(res::ID_OBJECT_DELETE);
    EXPECT_FALSE(bar->IsEnabled(res::ID_OBJECT_DELETE));  // one object: the list button is grey
    Command(res::ID_OBJECT_ADD);
    update(res::ID_OBJECT_DELETE);
    EXPECT_TRUE(bar->IsEnabled(res::ID_OBJECT_DELETE));
    update(res::ID_EDIT_UNDO);
    EXPECT_EQ(bar->IsEnabled(res::ID_EDIT_UNDO), dlg.FindWindow(res::IDC_UNDO)->IsEnabled());
    update(res::ID_OBJECTS_VIEW_ICONS);
    EXPECT_TRUE(bar->IsChecked(res::ID_OBJECTS_VIEW_ICONS));
    EXPECT_FALSE(bar->IsChecked(res::ID_OBJECTS_VIEW_LIST));
    Command(res::ID_OBJECTS_VIEW_LIST);
    update(res::ID_OBJECTS_VIEW_ICONS);
    EXPECT_TRUE(bar->IsChecked(res::ID_OBJECTS_VIEW_LIST));
    EXPECT_FALSE(bar->IsChecked(res::ID_OBJECTS_VIEW_ICONS));
}

}  // namespace
