// CPellanorDlg: the states of the menu commands (enabled, checked, their text), set as a menu opens,
// and the tool tips of the "Toolbar" language section.
#include <wx/menu.h>

#include "app/pellanor_dlg.h"
#include "controls/button_ex.h"
#include "controls/button_st.h"
#include "engine/object_3d.h"
#include "foundation/language.h"
#include "pages/project_page.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

void CPellanorDlg::BindCommandStates() {
    // Enabled exactly when the button of the same command is.
    const std::pair<int, int> mirrored[] = {
        {res::ID_EDIT_UNDO, res::IDC_UNDO},          {res::ID_EDIT_REDO, res::IDC_REDO},
        {res::ID_OBJECT_DELETE, res::IDC_OBJECT_DELETE}, {res::ID_OBJECT_UP, res::IDC_OBJECT_UP},
        {res::ID_OBJECT_DOWN, res::IDC_OBJECT_DOWN},
    };
    for (const auto& [command, button] : mirrored) {
        Bind(wxEVT_UPDATE_UI, [this, button = button](wxUpdateUIEvent& event) {
            wxWindow* control = FindWindow(button);
            event.Enable(control && control->IsEnabled());
        }, command);
    }
    // Radio-like view choices: checked when the command is the first one plus the stored style.
    auto checkStyle = [this](int first, int last, const char* entry, int defaultStyle) {
        Bind(wxEVT_UPDATE_UI, [first, entry, defaultStyle](wxUpdateUIEvent& event) {
            event.Check(event.GetId() == first + GetProfileInt("", entry, defaultStyle));
        }, first, last);
    };
    checkStyle(res::ID_TEXTURE_VIEW_DETAILS, res::ID_TEXTURE_VIEW_DETAILS + 4, "Images view style", 2);
    checkStyle(res::ID_OBJECTS_VIEW_LIST, res::ID_OBJECTS_VIEW_ICONS, "Objects view style", 1);
    checkStyle(res::ID_MODELS_VIEW_LIST, res::ID_MODELS_VIEW_ICONS, "Models view style", 1);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        const bool expanded = m_projectPage && m_projectPage->GetModelsListMode() != 0;
        event.SetText(wxString::FromUTF8(expanded ? g_Language.TranslateText("Messages", "collapse", "collapse")
                                                  : g_Language.TranslateText("Messages", "expand", "expand")));
    }, res::ID_MODELS_EXPAND);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        const CPellanorView& scene = m_view.GetScene();
        const int current = scene.GetCurrentObject();
        event.Enable(current < 0 || scene.GetObjectType(current) != C3DObject::kTextType);
    }, res::ID_RECOMMENDED_TEXTURE_SIZES);
}

void CPellanorDlg::ApplyToolbarTips() {
    // A control with a text in the "Toolbar" section shows it as its tip; the others keep their hints.
    for (wxWindow* child : GetChildren()) {
        const int id = child->GetId();
        if (id <= 0) continue;
        const std::string tip = g_Language.TranslateMenuItem("Toolbar", id, "");
        if (!tip.empty()) child->SetToolTip(wxString::FromUTF8(tip.substr(0, 79)));
    }
}
