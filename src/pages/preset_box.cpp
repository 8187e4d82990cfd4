#include "pages/preset_box.h"

#include <wx/button.h>
#include <wx/choice.h>

#include <algorithm>
#include <vector>

#include "controls/dpi_support.h"
#include "controls/logic/page_values.h"
#include "controls/resizable_dialog.h"
#include "controls/xgroup_box.h"
#include "controls/xmessage_box.h"
#include "foundation/language.h"
#include "foundation/profile_keys.h"
#include "pages/enter_name_dialog.h"
#include "pages/page_support.h"
#include "platform/message_sink.h"

CPresetBox::CPresetBox(wxWindow* page, const std::string& registrySection, const std::string& groupTitle,
                       const wxRect& r, Reader reader, Writer writer)
    : m_page(page), m_section(registrySection), m_reader(std::move(reader)), m_writer(std::move(writer)) {
    auto sx = [page](int v) { return ScaleX(page, v); };
    auto sy = [page](int v) { return ScaleY(page, v); };
    m_group = new CXGroupBox(page, IDC_PRESET_GROUP, groupTitle, wxPoint(sx(r.x), sy(r.y)),
                             wxSize(sx(r.width), sy(r.height)));
    const int buttonW = 72, gap = 6, inner = 10;
    const int rowY = r.y + 22, rowH = 28;
    const int deleteX = r.GetRight() + 1 - inner - buttonW;
    const int saveX = deleteX - gap - buttonW;
    m_list = new wxChoice(page, IDC_PRESET_LIST, wxPoint(sx(r.x + inner), sy(rowY)),
                          wxSize(sx(saveX - gap - r.x - inner), sy(rowH)), 0, nullptr, wxCB_SORT);
    m_save = new wxButton(page, IDC_PRESET_SAVE, "Save...", wxPoint(sx(saveX), sy(rowY)), wxSize(sx(buttonW), sy(rowH)));
    m_delete = new wxButton(page, IDC_PRESET_DELETE, "Delete...", wxPoint(sx(deleteX), sy(rowY)),
                            wxSize(sx(buttonW), sy(rowH)));
    m_delete->Disable();
    m_save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); });
    m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Delete(); });
    m_list->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelect(); });
}

void CPresetBox::Fill() {
    std::vector<std::string> names;
    EnumProfileSubKeys(m_section, names);
    m_list->Clear();
    for (const std::string& name : names) m_list->Append(wxString::FromUTF8(name));
    ClearSelection();
}

void CPresetBox::ClearSelection() {
    m_list->SetSelection(wxNOT_FOUND);
    m_delete->Disable();
}

void CPresetBox::AddAnchors(CResizableLayout& layout) {
    layout.AddAnchor(m_group, TOP_LEFT, ANCHOR{100, 0});
    layout.AddAnchor(m_list, TOP_LEFT, ANCHOR{100, 0});
    layout.AddAnchor(m_save, ANCHOR{100, 0});
    layout.AddAnchor(m_delete, ANCHOR{100, 0});
}

void CPresetBox::FitButtons(CResizableLayout& layout) {
    // Each button keeps its right edge; what Delete grows or shrinks moves Save, and the list's width
    // takes up what both together grew or shrank.
    const int deleteGrew = FitButtonToTexts(layout, m_delete, {m_delete->GetLabel()}, true);
    if (deleteGrew != 0) {
        const wxRect save = m_save->GetRect();
        m_save->SetSize(save.x - deleteGrew, save.y, save.width, save.height);
        layout.UpdateAnchor(m_save);
    }
    const int grew = deleteGrew + FitButtonToTexts(layout, m_save, {m_save->GetLabel()}, true);
    if (grew != 0) {
        const wxRect list = m_list->GetRect();
        m_list->SetSize(list.x, list.y, std::max(list.width - grew, ScaleX(m_list, 40)), list.height);
        layout.UpdateAnchor(m_list);
    }
}

std::string CPresetBox::GetSelectedName() const {
    const int sel = m_list->GetSelection();
    return sel == wxNOT_FOUND ? std::string() : m_list->GetString(sel).utf8_string();
}

void CPresetBox::Save() {
    const std::string caption = g_Language.TranslateText("Presets", "newpreset", "New Preset");
    CEnterNameDialog dialog(caption, m_section, m_page);
    const int result = dialog.ShowModal();
    const std::string name = dialog.GetEnteredName();
    if (result != wxID_OK || name.empty() || !IsValidPresetName(name)) return;
    // Saving under an existing name overwrites it; a preset that could not be written is not listed.
    if (!m_writer || !m_writer(name)) return;
    int index = m_list->FindString(wxString::FromUTF8(name), false);  // names ignore case, as the store does
    if (index == wxNOT_FOUND) index = m_list->Append(wxString::FromUTF8(name));
    m_list->SetSelection(index);
    m_delete->Enable();
}

void CPresetBox::Delete() {
    const std::string name = GetSelectedName();
    if (name.empty()) return;
    // The name goes in where "%s" stands, as text: a translation is never used as a format.
    std::string question = g_Language.TranslateText("Messages", "deletepreset", "Do you want to delete preset '%s'?");
    if (const std::size_t at = question.find("%s"); at != std::string::npos) question.replace(at, 2, name);
    if (XMessageBox(m_page, question, "Lumivex", MB_YESNO | MB_ICONQUESTION, &g_Language) != IDYES) return;
    // Only the one listed preset goes: a name that could address another key is never passed on.
    if (name.find('\\') == std::string::npos) DeleteProfileSubKey(PresetSection(name));
    m_list->Delete(static_cast<unsigned>(m_list->GetSelection()));
    ClearSelection();
}

void CPresetBox::OnSelect() {
    const std::string name = GetSelectedName();
    m_delete->Enable(!name.empty());
    if (!name.empty() && m_reader) m_reader(name);
}
