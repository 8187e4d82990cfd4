// CAboutDlg: the About box. The program icon, title and line of rights on a white band, the update status (checked
// afresh on every opening; it turns into the download link when a newer version exists), the link to
// the maker's web site and the "Check update at startup" option.
#pragma once

#include <wx/timer.h>

#include "app/logic/update_check.h"
#include "controls/dialog_dpi.h"

class wxCheckBox;
class wxGenericHyperlinkCtrl;
class wxStaticBitmap;
class wxStaticText;

class CAboutDlg : public CDialogDPI {
public:
    // `check` is the main window's update check (shared with the menu and start-up); `url` the request
    // and `fetcher` what sends it.
    CAboutDlg(wxWindow* parent, CUpdateCheck& check, const std::string& url, CUpdateCheck::Fetcher fetcher);

    // The status text (label or link) and whether it is the download link.
    wxString GetStatusText() const;
    bool IsStatusLink() const;
    wxCheckBox* GetStartupCheck() const { return m_startupCheck; }

    enum { IDD = 100, IDC_ICON = 1200, IDC_TITLE = 1126, IDC_RIGHTS = 1201, IDC_STATUS = 1127, IDC_STARTUP = 1209,
           IDC_HOMEPAGE = 1123, IDC_BAND = 1132 };

protected:
    void RelayoutForDpi() override;

private:
    void OnTimer(wxTimerEvent& event);

    CUpdateCheck& m_check;
    wxTimer m_timer;
    wxStaticBitmap* m_icon = nullptr;
    wxStaticText* m_title = nullptr;
    wxStaticText* m_rights = nullptr;
    wxStaticText* m_status = nullptr;
    wxGenericHyperlinkCtrl* m_statusLink = nullptr;
    wxGenericHyperlinkCtrl* m_homepage = nullptr;
    wxCheckBox* m_startupCheck = nullptr;
    wxFont m_titleFont;
};
