/*
 * Builds the About box from sizers, starts the update check it was handed and polls it with a
 * timer until an answer is there. The answer goes either into the plain status label or into a
 * link that takes the label's place, and the box is then fitted again around its centre. Fixed
 * texts come from the "About" language section, while the texts of the answer come from
 * "Messages". The start-up option is written to the profile at each click, so closing the box has
 * nothing to save.
 */
#include "app/about_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/logic/main_window_rules.h"
#include "app/logic/shell_services.h"
#include "app/logic/update_check.h"
#include "controls/dpi_support.h"
#include "controls/window_translation.h"
#include "foundation/language.h"
#include "platform/registry.h"
#include "foundation/data_folder.h"
#include "platform/version.h"

namespace {

constexpr const char* kSection = "About";
constexpr const char* kIconName = "models.dat|icons\\0\\lumivex.svg";
// wxString::FromUTF8 reads this, so the compiler must encode the escape as UTF-8.
constexpr const char* kRightsText = "Copyright \u00a9 2026 Tellivar Development. All rights reserved.";

// The decimal control id is the language key: IDC_TITLE looks up "1126". Renumbering a control in
// the header would therefore lose its translation.
std::string Translated(int id, const std::string& defaultText) {
    return g_Language.Translate(kSection, std::to_string(id), defaultText);
}

}  // namespace

// `check` is kept by reference and must outlive the box. The controls come first, then the
// handlers, and the timer last, because OnTimer uses the status controls without testing them.
CAboutDlg::CAboutDlg(wxWindow* parent, CUpdateCheck& check, const std::string& url,
                     CUpdateCheck::Fetcher fetcher)
    : CDialogDPI(IDD, parent, wxString::FromUTF8(g_Language.Translate(kSection, "0", "About Lumivex"))),
      m_check(check),
      m_timer(this, kUpdateFromAbout) {
    auto* band = new wxPanel(this, IDC_BAND);
    band->SetBackgroundColour(*wxWHITE);
    m_icon = new wxStaticBitmap(band, IDC_ICON, wxBitmap());
    const std::string title = FillProductPlaceholders(Translated(IDC_TITLE, "Tellivar {PRODUCT_NAME} {VERSION}"));
    m_title = new wxStaticText(band, IDC_TITLE, wxString::FromUTF8(title));
    m_rights = new wxStaticText(band, IDC_RIGHTS,
                                wxString::FromUTF8(Translated(IDC_RIGHTS, kRightsText)));
    m_status = new wxStaticText(band, IDC_STATUS,
                                wxString::FromUTF8(Translated(IDC_STATUS, "Checking for updates...")));
    // wxWidgets asserts that a hyperlink has a label or an address, hence the "-". OnTimer sets
    // the real ones; until then the sizer gives the hidden link no space.
    m_statusLink = new wxGenericHyperlinkCtrl(band, wxID_ANY, "-", "");
    m_statusLink->Hide();
    const std::string site = GetWebSiteAddress();
    m_homepage = new wxGenericHyperlinkCtrl(band, IDC_HOMEPAGE,
                                            wxString::FromUTF8(Translated(IDC_HOMEPAGE, "Tellivar Development web site")),
                                            wxString::FromUTF8(DecorateWebUrl(site + "$LNG/", "about")));
    for (wxGenericHyperlinkCtrl* link : {m_statusLink, m_homepage}) link->SetBackgroundColour(*wxWHITE);

    auto* text = new wxBoxSizer(wxVERTICAL);
    text->Add(m_title, 0, wxBOTTOM, FromDIP(4));
    text->Add(m_rights, 0, wxBOTTOM, FromDIP(10));
    text->Add(m_status, 0, wxBOTTOM, FromDIP(4));
    text->Add(m_statusLink, 0, wxBOTTOM, FromDIP(4));
    text->AddStretchSpacer();
    text->Add(m_homepage, 0);
    auto* bandSizer = new wxBoxSizer(wxHORIZONTAL);
    bandSizer->Add(m_icon, 0, wxALL, FromDIP(14));
    bandSizer->Add(text, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, FromDIP(16));
    band->SetSizer(bandSizer);

    m_startupCheck = new wxCheckBox(this, IDC_STARTUP,
                                    wxString::FromUTF8(Translated(IDC_STARTUP, "Check update at startup")));
    m_startupCheck->SetValue(GetProfileInt("", "Check update at startup", 1) != 0);
    // The key is a literal 1 because wxID_OK has a different value in wxWidgets.
    auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8(Translated(1, "OK")));
    ok->SetDefault();
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(m_startupCheck, 0, wxALIGN_CENTER_VERTICAL);
    bottom->AddStretchSpacer();
    bottom->Add(ok, 0);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(band, 0, wxEXPAND);
    all->Add(bottom, 0, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(all);

    // Needs m_icon, m_title and the sizers to exist. Called from a constructor, it runs this
    // class's version even if a class derives from it.
    RelayoutForDpi();

    m_startupCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        WriteProfileInt("", "Check update at startup", m_startupCheck->GetValue() ? 1 : 0);
    });
    // Each handler holds its own copy of the address. As it does not skip the event, wxWidgets
    // does not open the control's URL as well.
    auto open = [](const std::string& address) {
        return [address](wxHyperlinkEvent&) { OpenWebUrl(address, "about"); };
    };
    m_homepage->Bind(wxEVT_HYPERLINK, open(site + "$LNG/"));
    m_statusLink->Bind(wxEVT_HYPERLINK, open(UpdateDownloadAddress(site)));
    Bind(wxEVT_TIMER, &CAboutDlg::OnTimer, this, kUpdateFromAbout);

    // A check of its own; when one is already running, its answer is shown.
    m_check.Start(url, std::move(fetcher));
    m_timer.Start(100);
    CentreOnParent();
}

void CAboutDlg::RelayoutForDpi() {
    const int size = ScaleX(this, 128);
    wxBitmap icon;
    if (LoadScaledIcon(g_DataFolder + kIconName, size, size, &icon)) m_icon->SetBitmap(icon);
    // The title five points larger than the dialog's font.
    m_titleFont = GetFont();
    // Starts from the dialog's font each time, not from m_titleFont, so repeated calls do not add
    // up: 9 points give 14 every time.
    m_titleFont.SetFractionalPointSize(GetFont().GetFractionalPointSize() + 5);
    m_titleFont.MakeBold();
    m_title->SetFont(m_titleFont);
    Layout();
    Fit();
}

// Waits for the next tick while the shared check is unfinished or running again. Stopping the
// timer first means that the answer is filled in once per box.
void CAboutDlg::OnTimer(wxTimerEvent&) {
    if (!m_check.IsFinished() || m_check.IsRunning()) return;
    m_timer.Stop();
    bool link = false;
    const std::string label = BuildAboutUpdateLabel(
        m_check.GetAnswer(), kProgramVersion,
        [](const std::string& key, const std::string& d) { return g_Language.TranslateText("Messages", key, d); },
        &link);
    if (link) {
        m_statusLink->SetLabel(wxString::FromUTF8(label));
        m_statusLink->SetURL(wxString::FromUTF8(DecorateWebUrl(UpdateDownloadAddress(GetWebSiteAddress()), "about")));
        m_statusLink->SetSize(m_statusLink->GetBestSize());
        m_status->Hide();
        m_statusLink->Show();
    } else {
        m_status->SetLabel(wxString::FromUTF8(label));
    }
    // The box grows about its centre, so that it stays centred where it opened.
    const wxRect before = GetRect();
    Layout();
    Fit();
    const wxSize after = GetSize();
    // A box at x = 100 that grows from 400 to 460 wide moves to 100 + (400 - 460) / 2 = 70, so its
    // centre stays at 300.
    if (after != before.GetSize())
        Move(before.x + (before.width - after.x) / 2, before.y + (before.height - after.y) / 2);
}

wxString CAboutDlg::GetStatusText() const {
    return IsStatusLink() ? m_statusLink->GetLabel() : m_status->GetLabel();
}

// IsShown reports the link's own flag, not whether the box is on screen, so this also holds before
// the box is shown.
bool CAboutDlg::IsStatusLink() const {
    return m_statusLink->IsShown();
}
