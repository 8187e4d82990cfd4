/*
 * Prompts for one name with a combo box and an edit field that share the same place, of which
 * IsListMode decides the visible one. The constructors store their texts and call Build, which
 * creates the controls and ends in OnInitDialog, where they are translated and filled. Changes of
 * the input go to UpdateOk, and the OK button goes to OnOk, which stores the name and closes the
 * dialog once the text passes the checks.
 */
#include "pages/enter_name_dialog.h"

#include <wx/button.h>
#include <wx/combobox.h>

#include <vector>

#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "controls/logic/page_values.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "controls/xmessage_box.h"
#include "foundation/language.h"
#include "foundation/profile_keys.h"
#include "platform/message_sink.h"

namespace {
const char* const kSection = "Presets";
}

CEnterNameDialog::CEnterNameDialog(const std::string& caption, const std::string& groupTitle,
                                   const std::string& defaultName, wxWindow* parent)
    : CResizableDialog(kTemplateId, parent, wxString::FromUTF8(caption)),
      m_caption(caption),
      m_groupTitle(groupTitle),
      m_name(defaultName) {
    Build();
}

CEnterNameDialog::CEnterNameDialog(const std::string& caption, const std::string& registrySection,
                                   wxWindow* parent)
    : CResizableDialog(kTemplateId, parent, wxString::FromUTF8(caption)),
      m_caption(caption),
      m_registrySection(registrySection) {
    Build();
}

CEnterNameDialog::CEnterNameDialog(const std::string& caption, wxWindow* parent)
    : CResizableDialog(kTemplateId, parent, wxString::FromUTF8(caption)), m_caption(caption) {
    Build();
}

// Must run after the member initialisers, because OnInitDialog at its end already reads the
// caption, group title, section and name. As this happens during construction, the virtual call
// reaches this class's OnInitDialog and not that of a derived class.
void CEnterNameDialog::Build() {
    // 96-DPI layout: the framed input above OK and Cancel.
    SetClientSize(ScaleX(this, 300), ScaleY(this, 124));
    m_group = new CXGroupBox(this, IDC_NAME_GROUP, "Name of preset", wxPoint(ScaleX(this, 8), ScaleY(this, 6)),
                             wxSize(ScaleX(this, 284), ScaleY(this, 72)));
    const wxPoint inputPos(ScaleX(this, 20), ScaleY(this, 30));
    const wxSize inputSize(ScaleX(this, 260), -1);
    m_combo = new wxComboBox(this, IDC_NAME_COMBO, wxString(), inputPos, inputSize, 0, nullptr, wxCB_SORT);
    m_edit = new CEditEx(this, IDC_NAME_EDIT, wxString(), inputPos, inputSize);
    m_edit->Hide();
    const wxSize button(ScaleX(this, 84), ScaleY(this, 30));
    m_ok = new wxButton(this, wxID_OK, "OK", wxPoint(ScaleX(this, 112), ScaleY(this, 86)), button);
    m_cancel = new wxButton(this, wxID_CANCEL, "Cancel", wxPoint(ScaleX(this, 208), ScaleY(this, 86)), button);
    m_ok->SetDefault();
    m_ok->Disable();
    m_combo->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOk(); });
    m_combo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { UpdateOk(); });
    m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOk(); });
    // OnOk does not skip the event, so the default handling that would close the dialog does not
    // run and a refused name keeps it open.
    m_ok->Bind(wxEVT_BUTTON, &CEnterNameDialog::OnOk, this);
    SetEscapeId(wxID_CANCEL);
    OnInitDialog();
}

bool CEnterNameDialog::OnInitDialog() {
    CResizableDialog::OnInitDialog();
    AddAnchor(m_group, TOP_LEFT, ANCHOR{100, 0});
    AddAnchor(m_combo, TOP_LEFT, ANCHOR{100, 0});
    AddAnchor(m_edit, TOP_LEFT, ANCHOR{100, 0});
    AddAnchor(m_ok, ANCHOR{100, 0});
    AddAnchor(m_cancel, ANCHOR{100, 0});
    TranslateDialog(g_Language, kSection, this);
    // The caller's caption and group title are set after TranslateDialog, so that they have the
    // last word.
    SetTitle(wxString::FromUTF8(m_caption));
    if (!m_groupTitle.empty()) m_group->SetTitle(m_groupTitle, true);
    if (IsListMode()) {
        std::vector<std::string> names;
        EnumProfileSubKeys(m_registrySection, names);
        // The order of the names does not matter here, as wxCB_SORT sorts the list.
        for (const std::string& n : names) m_combo->Append(wxString::FromUTF8(n));
        m_combo->ChangeValue(wxString::FromUTF8(m_name));
        m_combo->SetFocus();
    } else {
        m_combo->Hide();
        m_edit->Show();
        m_edit->SetTextQuiet(wxString::FromUTF8(m_name));
        m_edit->SetFocus();
    }
    // ChangeValue sends no text event, so the state of OK is set by hand: a default name such as
    // "Draft" enables it, an empty one leaves it disabled.
    UpdateOk();
    return true;
}

wxString CEnterNameDialog::ActiveText() const {
    return IsListMode() ? m_combo->GetValue() : m_edit->GetValue();
}

// Only an empty text disables OK. Blanks enable it, and in list mode OnOk then refuses them.
void CEnterNameDialog::UpdateOk() {
    m_ok->Enable(!ActiveText().empty());
}

void CEnterNameDialog::OnOk(wxCommandEvent& /*event*/) {
    const std::string text = ActiveText().utf8_string();
    if (text.empty()) return;
    // In list mode the name stands for a subkey of the section, where a backslash would separate
    // key levels. Plain mode accepts whatever is not empty.
    if (IsListMode() && !IsValidPresetName(text)) {
        const std::string message = g_Language.TranslateText(
            "Messages", "badpresetname",
            "A preset name cannot be blank and cannot contain a backslash, \"..\" or control characters.");
        XMessageBox(this, message, "Lumivex", MB_OK | MB_ICONWARNING, &g_Language);
        return;  // the dialog stays open with the text, so the user can correct it
    }
    // Written only after the checks, so Cancel leaves the name the dialog was opened with.
    m_name = text;
    EndModal(wxID_OK);
}
