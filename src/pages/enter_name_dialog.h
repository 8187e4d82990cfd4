// CEnterNameDialog: the small modal dialog in which the user types one name. With a settings section
// it is the preset name prompt: its combo box lists the presets stored below that section, so one can be
// picked and overwritten, and a name that cannot be a preset (a backslash, a control character, blanks
// only, "..") is refused with a message while the dialog stays open. Without a section it is a plain
// field. OK is enabled exactly while the input holds text.
#pragma once

#include <string>

#include "controls/resizable_dialog.h"

class CEditEx;
class CXGroupBox;
class wxButton;
class wxComboBox;

class CEnterNameDialog : public CResizableDialog {
public:
    static constexpr int kTemplateId = 144;
    static constexpr int IDC_NAME_GROUP = 1077;
    static constexpr int IDC_NAME_COMBO = 1204;
    static constexpr int IDC_NAME_EDIT = 1216;

    // Plain mode with the name preset to defaultName; a non-empty group title replaces "Name of preset".
    CEnterNameDialog(const std::string& caption, const std::string& groupTitle, const std::string& defaultName,
                     wxWindow* parent);
    // List mode over the presets of the settings section, empty name.
    CEnterNameDialog(const std::string& caption, const std::string& registrySection, wxWindow* parent);
    // Plain mode, empty name.
    CEnterNameDialog(const std::string& caption, wxWindow* parent);

    bool OnInitDialog() override;

    // The accepted name (after OK); empty after Cancel unless it was preset.
    const std::string& GetEnteredName() const { return m_name; }
    bool IsListMode() const { return !m_registrySection.empty(); }
    wxComboBox* GetCombo() const { return m_combo; }
    CEditEx* GetEdit() const { return m_edit; }
    wxButton* GetOkButton() const { return m_ok; }

private:
    void Build();
    void UpdateOk();
    void OnOk(wxCommandEvent& event);
    wxString ActiveText() const;

    std::string m_caption;
    std::string m_groupTitle;
    std::string m_registrySection;
    std::string m_name;
    CXGroupBox* m_group = nullptr;
    wxComboBox* m_combo = nullptr;
    CEditEx* m_edit = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_cancel = nullptr;
};
