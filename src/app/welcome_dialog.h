// CWelcomeDialog: the welcome screen. It offers the first steps (a new project with the wizard, the last
// project, another project, the tutorials, the support, the maker's web site) as icons; it acts on the
// project only through the command id it ends with, which the main window then runs. The three web
// actions open their page themselves and end the dialog with 2.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>

#include "controls/dialog_dpi.h"

class wxCheckBox;
class CThumbnailGrid;
class wxListEvent;
class wxStaticBitmap;
class wxStaticText;

class CWelcomeDialog : public CDialogDPI {
public:
    // Renders an icon of the program's icon set: name, width, height, expand, gamma.
    using IconMaker = std::function<wxBitmap(const std::string&, int, int, double, double)>;

    // `hasRecentProject` adds the item that continues with the most recent project.
    CWelcomeDialog(wxWindow* parent, bool hasRecentProject, IconMaker makeIcon);

    // The command ids of the items, in their order.
    const std::vector<int>& GetItemCommands() const { return m_commands; }
    CThumbnailGrid* GetList() const { return m_list; }
    wxCheckBox* GetStartupCheck() const { return m_startupCheck; }
    // What choosing item `index` does (also what a click does).
    void ChooseItem(int index);

    enum { IDD = 167, IDC_BAND = 1132, IDC_ICON = 1130, IDC_TITLE = 1127, IDC_HINT = 1129, IDC_LIST = 1141,
           IDC_STARTUP = 1135 };

protected:
    void RelayoutForDpi() override;

private:
    void OnItemSelected(wxListEvent& event);

    IconMaker m_makeIcon;
    std::vector<int> m_commands;
    std::vector<std::string> m_icons;
    wxStaticBitmap* m_icon = nullptr;
    wxStaticText* m_title = nullptr;
    CThumbnailGrid* m_list = nullptr;
    wxCheckBox* m_startupCheck = nullptr;
};
