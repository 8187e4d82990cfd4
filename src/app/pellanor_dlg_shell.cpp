// CPellanorDlg: help, the maker's web pages, the update check, the about box, the credits and the
// welcome screen.
#include <wx/menu.h>
#include <wx/utils.h>

#include "app/about_dlg.h"
#include "app/logic/help_topics.h"
#include "app/logic/shell_services.h"
#include "app/pellanor_dlg.h"
#include "app/welcome_dialog.h"
#include "controls/help_request.h"
#include "controls/toolkit_popups.h"
#include "controls/xmessage_box.h"
#include "engine/engine_globals.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "platform/version.h"
#include "res/resource_ids.h"

namespace {

// Looks up a text in the "Messages" language section, with defaultText handed over as the
// fallback. OnUpdateTimer also passes its address to BuildUpdateReport, so a change of its
// signature must fit there too.
std::string Message(const std::string& key, const std::string& defaultText) {
    return g_Language.TranslateText("Messages", key, defaultText);
}

}  // namespace

// Connects the commands to their handlers and sets up what the update check and help need.
// StartUpdateCheck relies on the timer binding and the fetcher made here, so this has to run
// before a check is started.
void CPellanorDlg::BindShellCommands() {
    for (const int id : {res::ID_APP_ABOUT, res::ID_CREDITS, res::ID_HOMEPAGE, res::ID_SUPPORT, res::ID_TUTORIALS,
                         res::ID_MORE_LANGUAGES, res::ID_CHECK_UPDATE, res::ID_CHECK_UPDATE_AT_STARTUP,
                         res::ID_WELCOME_SCREEN, res::ID_HELP_INDEX, res::ID_COMMAND_LINE_HELP})
        Bind(wxEVT_MENU, &CPellanorDlg::OnShellCommand, this, id);
    Bind(wxEVT_BUTTON, &CPellanorDlg::OnShellCommand, this, res::IDC_HOMEPAGE);
    // SetOwner gives the timer its id, so it has to come before GetId() is read for the binding;
    // the other way round the ticks would not reach OnUpdateTimer.
    m_updateTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CPellanorDlg::OnUpdateTimer, this, m_updateTimer.GetId());
    m_updateFetcher = WebUpdateFetcher();
    // F1 and the dialogs' Help buttons come here while the main window exists.
    SetHelpRequestHandler([](unsigned data, unsigned command) {
        // The handler captures nothing and looks the window up at each request, so a request made
        // while g_MainDlg is null does nothing.
        if (g_MainDlg) g_MainDlg->WinHelp(data, command);
    });
    InstallF1Help();
    InstallToolTipHiding();
    BindCommandStates();
}

// Serves both the menu commands and the home page button. The two home page ids open the same
// address and differ only in the source name passed along, "toolbar" or "main_menu".
void CPellanorDlg::OnShellCommand(wxCommandEvent& event) {
    const std::string site = GetWebSiteAddress();
    switch (event.GetId()) {
        case res::ID_APP_ABOUT:
            ShowAboutBox();
            break;
        case res::ID_CREDITS:
            XMessageBox(this, GetCreditsText(wxGetKeyState(WXK_SHIFT)), Message("credits", "Credits"), 0x10040,
                        &g_Language);
            break;
        case res::IDC_HOMEPAGE:
            OpenWebUrl(site + "$LNG/", "toolbar");
            break;
        case res::ID_HOMEPAGE:
            OpenWebUrl(site + "$LNG/", "main_menu");
            break;
        case res::ID_SUPPORT:
            OpenWebUrl(site + "$LNG/support/", "main_menu");
            break;
        case res::ID_TUTORIALS:
            OpenWebUrl(site + "$LNG/lumivex/tutorials/", "main_menu");
            break;
        case res::ID_MORE_LANGUAGES:
            OpenWebUrl(site + "$LNG/lumivex/download/#languages", "lang_menu");
            break;
        case res::ID_CHECK_UPDATE:
            StartUpdateCheck(kUpdateFromMenu);
            break;
        case res::ID_CHECK_UPDATE_AT_STARTUP: {
            // A missing entry counts as 1, so the first use of the command on a fresh profile
            // stores 0 and clears the check mark.
            const int now = GetProfileInt("", "Check update at startup", 1) != 0 ? 0 : 1;
            WriteProfileInt("", "Check update at startup", now);
            if (wxMenuBar* bar = GetMenuBar(); bar && bar->FindItem(res::ID_CHECK_UPDATE_AT_STARTUP))
                bar->Check(res::ID_CHECK_UPDATE_AT_STARTUP, now != 0);
            break;
        }
        case res::ID_WELCOME_SCREEN:
            OnWelcomeScreenCommand(wxGetKeyState(WXK_SHIFT), wxGetKeyState(WXK_CONTROL));
            break;
        case res::ID_HELP_INDEX:
            WinHelp(0, 3);
            break;
        case res::ID_COMMAND_LINE_HELP:
            ShowHelp("command-line-batch-mode.html", "main_menu", 0);
            break;
        default:
            event.Skip();
            break;
    }
}

// Tries the local page for the current language suffix first. The web address is used when no
// local page is found or when opening it fails, and only then does content matter.
void CPellanorDlg::ShowHelp(const std::string& topic, const std::string& content, int /*local*/) {
    const std::string page = LocalHelpPage(g_DataFolder, g_Language.Translate("Info", "Suffix", ""), topic);
    if (!page.empty() && OpenLocalPage(page)) return;
    OpenWebUrl(BuildHelpAddress(topic), content);
}

// Turns a numeric help request, from the help index command or from the handler set in
// BindShellCommands, into a page and a context for ShowHelp.
void CPellanorDlg::WinHelp(unsigned data, unsigned command) {
    const SHelpTopic topic = HelpTopicForRequest(data, command);
    ShowHelp(topic.page, topic.context, 0);
}

std::string CPellanorDlg::UpdateCheckUrl(int source) const {
    return BuildUpdateCheckUrl(GetWebSiteAddress(), g_TestMode, g_Language.Translate("Info", "Suffix", ""), source,
                               kProgramVersion);
}

void CPellanorDlg::StartUpdateCheck(int source) {
    // A check already running is reported when it ends, by whichever window waits for it.
    m_updateCheck.Start(UpdateCheckUrl(source), m_updateFetcher, source == kUpdateAtStartup ? 1000 : 0);
    // Kept until the check ends, because OnUpdateTimer builds its report from the source as well
    // as from the answer.
    m_updateSource = source;
    m_updateTimer.Start(100);
}

// Polls the check every 100 ms and reports its result once.
void CPellanorDlg::OnUpdateTimer(wxTimerEvent&) {
    if (!m_updateCheck.IsFinished() || m_updateCheck.IsRunning()) return;
    // The timer repeats, so it stops before a message box opens; otherwise further ticks during
    // the box would report the same result again.
    m_updateTimer.Stop();
    const SUpdateReport report =
        BuildUpdateReport(m_updateCheck.GetAnswer(), m_updateSource, kProgramVersion, &Message);
    if (report.kind == SUpdateReport::kNothing) return;
    const std::string checkBox = Message("check_dontremind", "Don't remind about this version");
    int answer = 0;
    if (report.kind == SUpdateReport::kNewVersion)
        answer = XMessageBox(nullptr, report.text, "Lumivex", report.style, &g_Language, report.answerKey, 0, &checkBox);
    else
        answer = XMessageBox(nullptr, report.text, "Lumivex", report.style, &g_Language);
    // Only the low 16 bits hold the button, so an answer of 0x10006 still counts as IDYES (6). A
    // report without a download source opens no page, whatever the answer.
    if ((answer & 0xFFFF) == IDYES && !report.downloadSource.empty())
        OpenWebUrl(UpdateDownloadAddress(GetWebSiteAddress()), report.downloadSource);
}

void CPellanorDlg::ShowAboutBox() {
    {
        // The box works on the same m_updateCheck as the menu command, not on a check of its own.
        CAboutDlg about(this, m_updateCheck, UpdateCheckUrl(kUpdateFromAbout), m_updateFetcher);
        about.ShowModal();
    }
    // The stored setting is read again once the box has closed, so the menu's check mark agrees
    // with whatever is stored by then.
    if (wxMenuBar* bar = GetMenuBar(); bar && bar->FindItem(res::ID_CHECK_UPDATE_AT_STARTUP))
        bar->Check(res::ID_CHECK_UPDATE_AT_STARTUP, GetProfileInt("", "Check update at startup", 1) != 0);
}

void CPellanorDlg::OnWelcomeScreenCommand(bool shiftDown, bool ctrlDown) {
    if (!shiftDown && !ctrlDown) {
        ShowWelcomeScreen();
        return;
    }
    // Shift or Ctrl: the window and the dialogs that remember their places come back to known sizes
    // (for screenshots of the program at a fixed size).
    if (IsMaximized()) Maximize(false);
    // Shift wins when both keys are down: the window becomes 1014 by 720, and 1114 by 784 with
    // Ctrl alone.
    if (shiftDown) SetSize(wxSize(1014, 720));
    else SetSize(wxSize(1114, 784));
    WriteProfileString("", "Image effects position", "1100,777");
    WriteProfileString("", "Image view position", "1100,777");
    WriteProfileString("", "New project wizard position", "634,192,1448,799,1,0");
}

// Shows the welcome dialog and runs the choice made there as if it came from the menu.
void CPellanorDlg::ShowWelcomeScreen() {
    int command = wxID_CANCEL;
    {
        CWelcomeDialog welcome(this, m_projectsHistory.GetCount() > 0,
                               [this](const std::string& name, int w, int h, double expand, double gamma) {
                                   return CreateSvgIcon(name, w, h, expand, gamma);
                               });
        command = welcome.ShowModal();
    }
    if (command == wxID_CANCEL || command == 2 || command <= 0) return;
    wxCommandEvent run(wxEVT_MENU, command);
    run.SetEventObject(this);
    // Posted rather than handled at once, so the command runs from the event loop after this
    // method has returned and the dialog is gone.
    wxPostEvent(this, run);
}
