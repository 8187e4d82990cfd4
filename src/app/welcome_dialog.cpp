/*
 * Builds a dialog with a header band, a grid of actions and a startup check box, and turns the
 * chosen item into an opened web page or a dialog result. The constructor fills m_commands and
 * m_icons together with the grid's rows, so one index serves all three. RelayoutForDpi makes the
 * pictures from m_icons and therefore runs after the items exist. A selection passes through
 * OnItemSelected to ChooseItem, which ends the dialog for any valid index.
 */
#include "app/welcome_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/logic/main_window_rules.h"
#include "app/logic/shell_services.h"
#include "controls/dpi_support.h"
#include "controls/thumbnail_grid.h"
#include "foundation/language.h"
#include "platform/registry.h"
#include "platform/version.h"
#include "res/resource_ids.h"

namespace {

constexpr const char* kSection = "Welcome";

// A menu text as an item text: no mnemonic marks, no shortcut, no final "...".
std::string ItemText(std::string text) {
    // The shortcut goes first, so that the dots before it come to stand at the end:
    // "&Open...\tCtrl+O" ends as "Open".
    if (const std::size_t tab = text.find('\t'); tab != std::string::npos) text.resize(tab);
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The character after a mark is taken as it is, so "&&" leaves one "&"; a mark at the very
        // end is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    if (plain.size() >= 3 && plain.compare(plain.size() - 3, 3, "...") == 0) plain.resize(plain.size() - 3);
    return plain;
}

// The text is looked up by section and key, so an item can borrow a text from another section, as
// the tutorials item does from the main menu.
struct SAction {
    const char* section;
    int key;
    const char* defaultText;
    const char* icon;
    int command;
};

}  // namespace

CWelcomeDialog::CWelcomeDialog(wxWindow* parent, bool hasRecentProject, IconMaker makeIcon)
    : CDialogDPI(IDD, parent,
                 wxString::FromUTF8(FillProductPlaceholders(g_Language.Translate(kSection, "0", "Welcome Screen")))),
      m_makeIcon(std::move(makeIcon)) {
    auto* band = new wxPanel(this, IDC_BAND);
    band->SetBackgroundColour(*wxWHITE);
    m_icon = new wxStaticBitmap(band, IDC_ICON, wxBitmap());
    const std::string title = FillProductPlaceholders(g_Language.Translate(
        kSection, std::to_string(IDC_TITLE), "{PRODUCT_NAME} {VERSION} by Tellivar Development"));
    m_title = new wxStaticText(band, IDC_TITLE, wxString::FromUTF8(title));
    auto* hint = new wxStaticText(band, IDC_HINT,
                                  wxString::FromUTF8(g_Language.Translate(
                                      kSection, std::to_string(IDC_HINT),
                                      "You can open this dialog later from menu \"Help\"")));
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(m_title, 0, wxBOTTOM, FromDIP(2));
    texts->Add(hint, 0);
    auto* bandSizer = new wxBoxSizer(wxHORIZONTAL);
    bandSizer->Add(m_icon, 0, wxALL | wxALIGN_CENTER_VERTICAL, FromDIP(8));
    bandSizer->Add(texts, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
    band->SetSizer(bandSizer);

    m_list = new CThumbnailGrid(this, IDC_LIST, wxDefaultPosition, wxSize(ScaleX(this, 560), ScaleY(this, 250)));
    m_startupCheck = new wxCheckBox(this, IDC_STARTUP,
                                    wxString::FromUTF8(g_Language.Translate(kSection, std::to_string(IDC_STARTUP),
                                                                            "Show this dialog at startup")));
    // With nothing stored yet the box starts checked.
    m_startupCheck->SetValue(GetProfileInt("", "Show welcome screen", 1) != 0);
    auto* close = new wxButton(this, wxID_CANCEL,
                               wxString::FromUTF8(g_Language.Translate(kSection, "2", "Close")));
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(m_startupCheck, 0, wxALIGN_CENTER_VERTICAL);
    bottom->AddStretchSpacer();
    bottom->Add(close, 0);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(band, 0, wxEXPAND);
    all->Add(m_list, 1, wxEXPAND | wxALL, FromDIP(10));
    all->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
    SetSizer(all);

    // The items; the language file names them (English defaults so that none is ever blank).
    const SAction actions[] = {
        {kSection, 1136, "Create a new project with the wizard", "T_WIZARD", res::ID_NEW_PROJECT},
        {kSection, 1137, "Continue with the last project", "T_OPEN_LAST", res::ID_RECENT_PROJECT_FIRST},
        {kSection, 1138, "Open another project", "T_OPEN", res::ID_OPEN_PROJECT},
        {"Main menu", res::ID_TUTORIALS, "Tutorials (Internet)...", "T_HELP", res::ID_TUTORIALS},
        {kSection, 1140, "Ask the support", "T_SUPPORT", res::ID_SUPPORT},
        {kSection, 1120, "Visit our web site", "T_HOMEPAGE", res::ID_HOMEPAGE},
    };
    for (const SAction& action : actions) {
        // Leaving the item out moves the later ones up by one, so rows must be matched to commands
        // through m_commands and not by their place in the table above.
        if (action.command == res::ID_RECENT_PROJECT_FIRST && !hasRecentProject) continue;
        const std::string text = ItemText(g_Language.TranslateMenuItem(action.section, action.key, action.defaultText));
        // The picture index is the size of m_commands before the new entry is added, which is also
        // the place its icon name takes in m_icons.
        const long index = m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(text),
                                              static_cast<int>(m_commands.size()));
        m_list->SetItemData(index, action.command);
        m_commands.push_back(action.command);
        m_icons.push_back(action.icon);
    }
    // Needs the title, the icon, the grid and the icon names to exist. The position is restored
    // after it, when the dialog has its fitted size.
    RelayoutForDpi();
    RestorePosition("", "Welcome screen position");

    // The choice is stored at once, so it holds however the dialog is closed.
    m_startupCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        WriteProfileInt("", "Show welcome screen", m_startupCheck->GetValue() ? 1 : 0);
    });
    // Bound after the items are inserted, so filling the grid cannot choose one.
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CWelcomeDialog::OnItemSelected, this);
}

void CWelcomeDialog::RelayoutForDpi() {
    const int w = ScaleX(this, 48);
    const int h = ScaleY(this, 48);
    // The title bold and two points larger than the dialog's font.
    wxFont title = GetFont().Bold();
    // Reckoned from the dialog's font and not from the title's own, so repeated calls do not make
    // the title grow: 9 points always give 11.
    title.SetFractionalPointSize(GetFont().GetFractionalPointSize() + 2);
    m_title->SetFont(title);
    if (m_makeIcon) {
        const wxBitmap header = m_makeIcon("I_WIZARD", w, h, 0.3, 1.0);
        if (header.IsOk()) m_icon->SetBitmap(header);
        auto* images = new wxImageList(w, h, true, static_cast<int>(m_icons.size()));
        for (const std::string& name : m_icons) {
            wxBitmap icon = m_makeIcon(name, w, h, 0.0, 1.0);
            // An icon that cannot be made is replaced by a bitmap of the same size, as leaving it
            // out would shift the pictures of the items after it.
            if (!icon.IsOk()) icon = wxBitmap(w, h, 32);
            images->Add(icon);
        }
        // The grid takes over the new image list, so it is not deleted here.
        m_list->AssignImageList(images, wxIMAGE_LIST_NORMAL);
    }
    // Three items a row; a long item text takes up to three lines under its icon.
    m_list->SetCaptionRoom(ScaleX(this, 150), 3);
    Layout();
    Fit();
}

// An index outside the list does nothing. Web items end with wxID_CANCEL, so the caller gets no
// command to run; the others end with their command id.
void CWelcomeDialog::ChooseItem(int index) {
    if (index < 0 || index >= static_cast<int>(m_commands.size())) return;
    const int command = m_commands[index];
    const std::string site = GetWebSiteAddress();
    switch (command) {
        case res::ID_SUPPORT:
            OpenWebUrl(site + "$LNG/support/", "welcome");
            EndModal(wxID_CANCEL);
            break;
        case res::ID_HOMEPAGE:
            OpenWebUrl(site + "$LNG/", "welcome");
            EndModal(wxID_CANCEL);
            break;
        case res::ID_TUTORIALS:
            OpenWebUrl(site + "$LNG/lumivex/tutorials/", "welcome");
            EndModal(wxID_CANCEL);
            break;
        default:
            EndModal(command);
            break;
    }
}

void CWelcomeDialog::OnItemSelected(wxListEvent& event) {
    // Ending the dialog from inside the list's own notification is left to the next turn of the loop.
    const int index = static_cast<int>(event.GetIndex());
    // The index is copied because the event is gone by the time the call runs. The dialog may have
    // ended in between, by its Close button or an earlier selection, and EndModal is valid only
    // while it is modal.
    CallAfter([this, index] { if (IsModal()) ChooseItem(index); });
}
