#include "pages/project_page.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <assimp/Importer.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "controls/command_menu.h"
#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "controls/list_ctrl_ex.h"
#include "controls/logic/file_dialog_title.h"
#include "controls/logic/number_text.h"
#include "controls/logic/project_size_logic.h"
#include "controls/logic/transform_camera_values.h"
#include "controls/model_load_progress.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "document/static_gl_view.h"
#include "engine/engine_globals.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "engine/texture_slot.h"
#include "foundation/language.h"
#include "pages/camera_page.h"
#include "pages/design_page.h"
#include "pages/transformation_page.h"
#include "platform/registry.h"
#include "platform/message_sink.h"
#include "res/resource_ids.h"

namespace {

constexpr int kGroupCombo = 1233;
constexpr int kModelList = 1041;
constexpr int kSizeCombo = 1234;
constexpr int kUnitCombo = 1235;
constexpr int kSizeLabelIds[3] = {1047, 1046, 1045};
constexpr int kSizeBarIds[3] = {1075, 1068, 1069};
constexpr int kSizeFieldIds[3] = {1087, 1088, 1089};
constexpr int kFitButton = 1082;
constexpr int kParamGroup = 1078;
constexpr int kParamLabel0 = 1048;
constexpr int kParamBar0 = 1100;
constexpr int kParamField0 = 1090;
// The objects' list of the main window, whose item of the current object follows a model change.
constexpr int kObjectList = 1207;

// The page as laid out at 96 DPI; rows 1 to 5 of the parameters lie below their group until a
// variation needs them.
constexpr int kPageWidth = 320;
constexpr int kPageHeight = 540;
constexpr int kRowPitch = 28;

const CModelVariation* FindVariation(int type, int variation) {
    const CModelType* entry = FindModelType(type, variation);
    if (!entry || variation < 0) return nullptr;
    return &entry->m_variations[static_cast<std::size_t>(variation)];
}

std::string Text(const std::string& section, const std::string& key, const std::string& defaultText) {
    return g_Language.TranslateText(section, key, defaultText);
}

// Where the other pages live: anywhere below the main window.
template <class T>
T* FindPage(wxWindow* top) {
    if (!top) return nullptr;
    for (wxWindow* child : top->GetChildren()) {
        if (T* page = dynamic_cast<T*>(child)) return page;
        if (T* page = FindPage<T>(child)) return page;
    }
    return nullptr;
}

}  // namespace

CProjectPage::CProjectPage(wxWindow* parent, CStaticGLView& view)
    : CSidePage(res::IDD_PROJECT_PAGE, parent, view, "Project"), m_timer([this] { return ApplyTypedValues(); }) {
    CreateControls();
    OnInitDialog();
}

CProjectPage::~CProjectPage() {
    m_timer.Stop();
    // The image lists belong to the main window's object list.
    if (m_list) {
        m_list->SetImageList(nullptr, wxIMAGE_LIST_NORMAL);
        m_list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    }
}

void CProjectPage::CreateControls() {
    SetSize(ScaleX(this, kPageWidth), ScaleY(this, kPageHeight));
    auto rect = [this](int x, int y, int w, int h) {
        return std::make_pair(wxPoint(ScaleX(this, x), ScaleY(this, y)), wxSize(ScaleX(this, w), ScaleY(this, h)));
    };
    auto [gp, gs] = rect(4, 4, 312, 28);
    m_groupCombo = new wxChoice(this, kGroupCombo, gp, gs);
    auto [lp, ls] = rect(4, 36, 312, 204);
    m_list = new CListCtrlEx(this, kModelList, lp, ls,
                             wxLC_ICON | wxLC_SINGLE_SEL | wxLC_AUTOARRANGE | wxBORDER_THEME);
    auto [sp, ss] = rect(4, 246, 214, 28);
    m_sizeCombo = new wxChoice(this, kSizeCombo, sp, ss);
    m_sizeCombo->Append("Standard");
    m_sizeCombo->Append("User-defined");
    auto [up, us] = rect(222, 246, 94, 28);
    m_unitCombo = new wxChoice(this, kUnitCombo, up, us);
    for (const char* unit : {"Percent", "Millimeters", "Inches"}) m_unitCombo->Append(unit);
    const char* sizeNames[3] = {"Width", "Height", "Depth"};
    for (int i = 0; i < 3; ++i) {
        const int y = 280 + i * kRowPitch;
        auto [p1, s1] = rect(4, y + 4, 62, 20);
        m_sizeLabels[i] = new wxStaticText(this, kSizeLabelIds[i], sizeNames[i], p1, s1, wxST_NO_AUTORESIZE);
        auto [p2, s2] = rect(68, y + 1, 178, 22);
        m_sizeBars[i] = new CPageScrollBar(this, kSizeBarIds[i], p2, s2);
        auto [p3, s3] = rect(250, y, 66, 26);
        m_sizeFields[i] = new CEditEx(this, kSizeFieldIds[i], wxString(), p3, s3);
    }
    auto [bp, bs] = rect(4, 366, 312, 28);
    m_fitButton = new wxButton(this, kFitButton, "Fit Sizes to Side Images", bp, bs);
    auto [pp, ps] = rect(4, 400, 312, 58);
    m_paramGroup = new CXGroupBox(this, kParamGroup, "Parameters", pp, ps);
    for (int k = 0; k < kParamRows; ++k) {
        const int y = 424 + k * kRowPitch;
        auto [p1, s1] = rect(12, y + 4, 96, 20);
        m_paramLabels[k] = new wxStaticText(this, kParamLabel0 + k, wxString::Format("Param%d", k), p1, s1,
                                            wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        auto [p2, s2] = rect(110, y + 1, 136, 22);
        m_paramBars[k] = new CPageScrollBar(this, kParamBar0 + k, p2, s2);
        auto [p3, s3] = rect(250, y, 58, 26);
        m_paramFields[k] = new CEditEx(this, kParamField0 + k, wxString(), p3, s3);
        if (k > 0) {
            m_paramLabels[k]->Hide();
            m_paramBars[k]->Hide();
            m_paramFields[k]->Hide();
        }
    }
    m_paramGroup->Lower();

    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CProjectPage::OnListClick, this);
    m_list->Bind(wxEVT_LIST_KEY_DOWN, &CProjectPage::OnListKey, this);
    m_list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CProjectPage::OnListRightClick, this);
    m_groupCombo->Bind(wxEVT_CHOICE, &CProjectPage::OnGroupChanged, this);
    m_sizeCombo->Bind(wxEVT_CHOICE, &CProjectPage::OnSizeChanged, this);
    m_unitCombo->Bind(wxEVT_CHOICE, &CProjectPage::OnUnitChanged, this);
    // The fields pass on only the notices of typing (see CEditEx).
    for (int id : kSizeFieldIds) Bind(wxEVT_TEXT, &CProjectPage::OnSizeText, this, id);
    Bind(wxEVT_TEXT, &CProjectPage::OnParamText, this, kParamField0, kParamField0 + kParamRows - 1);
    m_fitButton->Bind(wxEVT_BUTTON, &CProjectPage::OnFitSizes, this);
    auto handler = [this](CPageScrollBar& bar, ScrollCode code, int, int newPos) { OnScroll(bar, code, newPos); };
    for (CPageScrollBar* bar : m_sizeBars) bar->SetHandler(handler);
    for (CPageScrollBar* bar : m_paramBars) bar->SetHandler(handler);
}

bool CProjectPage::OnInitDialog() {
    CSidePage::OnInitDialog();
    for (CPageScrollBar* bar : m_sizeBars) SetBar(bar, 1, 100, 1, 1);
    ShowSizeGrip(false);
    AddAnchor(m_groupCombo, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_list, TOP_LEFT, BOTTOM_RIGHT);
    for (wxWindow* w : {static_cast<wxWindow*>(m_paramGroup), static_cast<wxWindow*>(m_sizeCombo),
                        static_cast<wxWindow*>(m_fitButton)})
        AddAnchor(w, BOTTOM_LEFT, BOTTOM_RIGHT);
    for (int i = 0; i < 3; ++i) {
        AddAnchor(m_sizeBars[i], BOTTOM_LEFT, BOTTOM_RIGHT);
        AddAnchor(m_sizeFields[i], BOTTOM_RIGHT);
        AddAnchor(m_sizeLabels[i], BOTTOM_LEFT);
    }
    AddAnchor(m_unitCombo, BOTTOM_RIGHT);
    for (int k = 0; k < kParamRows; ++k) {
        AddAnchor(m_paramLabels[k], BOTTOM_LEFT, NOANCHOR, false);
        AddAnchor(m_paramBars[k], BOTTOM_LEFT, BOTTOM_RIGHT, false);
        AddAnchor(m_paramFields[k], BOTTOM_RIGHT, NOANCHOR, false);
    }

    m_groupFilter = GetProfileInt("", "Models type", 0);
    RecreateDpiResources();
    SetModelsViewStyle(-1);
    m_modelsListMode = GetProfileInt("", "Models list mode", 0);
    WriteProfileInt("", "Models list mode", m_modelsListMode);
    FillModelsList(-1, nullptr);
    if (m_list->GetItemCount() == 0)
        ShowMessage(Text("Messages", "Error: Models not loaded!", "Error: Models not loaded!"), MB_OK | MB_ICONERROR);
    return true;
}

void CProjectPage::RecreateDpiResources() {
    // The list shows the pictures of the main window's object list, at its spacing.
    if (wxWindow* top = wxGetTopLevelParent(this)) {
        if (auto* objects = dynamic_cast<CListCtrlEx*>(top->FindWindow(kObjectList))) {
            m_list->SetImageList(objects->GetImageList(wxIMAGE_LIST_NORMAL), wxIMAGE_LIST_NORMAL);
            m_list->SetImageList(objects->GetImageList(wxIMAGE_LIST_SMALL), wxIMAGE_LIST_SMALL);
        }
    }
    if (m_list->InReportView() && m_list->GetColumnCount() > 0)
        m_list->SetColumnWidth(0, m_list->GetClientSize().x / 2);
}

// ---- model list ----

void CProjectPage::FillModelsList(int mode, CListCtrlEx* list) {
    if (!list) list = m_list;
    if (mode < 0) mode = m_modelsListMode;
    if (list == m_list) RecreateDpiResources();
    list->Freeze();
    list->DeleteAllItems();
    const wxImageList* images = list->GetImageList(list->InReportView() || list->HasFlag(wxLC_LIST)
                                                       ? wxIMAGE_LIST_SMALL
                                                       : wxIMAGE_LIST_NORMAL);
    auto icon = [&](int type, int variation) {
        const int index = m_view.GetObjectIconIndex(type, variation, 0);
        return images && index >= 0 && index < images->GetImageCount() ? index : -1;
    };
    long row = 0;
    for (int type : g_ModelOrder) {
        const CModelType* entry = FindModelType(type, -1);
        if (!entry) continue;
        if (m_groupFilter > 0 && entry->m_number != m_groupFilter) continue;
        const unsigned low = static_cast<unsigned>(type) & 0xFFFFu;
        if (mode == 1 && type != CModelType::kImportedModelType) {
            for (int v = 0; v < entry->GetVariationCount(); ++v) {
                const long item = list->InsertImageItem(
                    row++, wxString::FromUTF8(m_view.GetObjectDisplayName(type, v, 0, 0)), icon(type, v));
                list->SetItemValue(item, (static_cast<unsigned>(v) << 16) | low);
            }
        } else {
            const bool choose = type == CModelType::kImportedModelType || entry->GetVariationCount() > 1;
            const long item = list->InsertImageItem(
                row++, wxString::FromUTF8(m_view.GetObjectDisplayName(type, -1, 0, 0)), icon(type, 0));
            list->SetItemValue(item, choose ? (kNoVariation << 16) | low : low);
        }
    }
    list->Thaw();
    if (list == m_list) SelectListItem(m_currentType, m_currentVariation);
}

void CProjectPage::SelectListItem(int type, int variation) {
    const std::uint32_t exact = (static_cast<std::uint32_t>(variation) << 16) | (static_cast<unsigned>(type) & 0xFFFFu);
    const std::uint32_t collapsed = (kNoVariation << 16) | (static_cast<unsigned>(type) & 0xFFFFu);
    long found = -1;
    for (long i = 0; i < m_list->GetItemCount() && found < 0; ++i) {
        const std::uint32_t value = m_list->GetItemValue(i);
        if (value == exact || value == collapsed) found = i;
    }
    for (long i = 0; i < m_list->GetItemCount(); ++i)
        if (i != found) m_list->SetItemState(i, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    if (found < 0) return;
    m_list->SetItemState(found, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(found);
}

void CProjectPage::SetModelsListMode(int mode) {
    if (mode < 0) mode = GetProfileInt("", "Models list mode", 0);
    m_modelsListMode = mode ? 1 : 0;
    WriteProfileInt("", "Models list mode", m_modelsListMode);
    FillModelsList(-1, nullptr);
}

int CProjectPage::GetModelsViewStyle() {
    return GetProfileInt("", "Models view style", 1);
}

void CProjectPage::SetModelsViewStyle(int style) {
    if (style < 0) style = GetModelsViewStyle();
    style = style ? 1 : 0;
    WriteProfileInt("", "Models view style", style);
    const long wanted = style ? wxLC_ICON : wxLC_LIST;
    if (!m_list->HasFlag(wanted)) {
        m_list->SetSingleStyle(style ? wxLC_LIST : wxLC_ICON, false);
        m_list->SetSingleStyle(wanted, true);
        FillModelsList(-1, nullptr);
    }
}

void CProjectPage::OnListClick(wxListEvent&) {
    OnModelsListClick(false);
}

void CProjectPage::OnListKey(wxListEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
        OnModelsListClick(true);
    else
        event.Skip();
}

void CProjectPage::OnModelsListClick(bool byKey) {
    const long selected = m_list->GetSelectedIndex();
    if (selected < 0) return;
    const std::uint32_t value = m_list->GetItemValue(selected);
    const int type = static_cast<std::int16_t>(value & 0xFFFFu);
    int variation = static_cast<std::int16_t>(value >> 16);
    if (type == -1) {
        SetModelsListMode(m_modelsListMode == 0 ? 1 : 0);
        return;
    }
    if (type < 0) return;
    if (type == CModelType::kImportedModelType) {
        OnImportedModel();
        return;
    }
    if (variation < 0) {
        variation = ChooseVariation(type, byKey, nullptr, this);
        if (variation < 0) return;
    }
    m_currentType = type;
    m_currentVariation = variation;
    SelectModel(type, variation, false);
}

std::vector<std::pair<int, std::string>> CProjectPage::ImportedModelMenuEntries() const {
    std::vector<std::pair<int, std::string>> entries;
    entries.emplace_back(kCmdBrowseModel, Text("Messages", "browse", "Browse..."));
    entries.emplace_back(0, "-");
    entries.emplace_back(kCmdModelHelp, Text("Messages", "helpdots", "Help..."));
    entries.emplace_back(0, "-");
    if (m_recentModels.empty()) {
        entries.emplace_back(-kCmdRecentModel, Text("Messages", "empty", "(empty)"));
        return entries;
    }
    for (std::size_t i = 0; i < m_recentModels.size(); ++i) {
        std::string text = m_recentModels[i];
        // Long paths keep their tail: "..." and the last characters, 60 in all.
        if (text.size() > 60) text = "..." + text.substr(text.size() - 57);
        entries.emplace_back(kCmdRecentModel + static_cast<int>(i), text);
    }
    return entries;
}

void CProjectPage::OnImportedModel() {
    const CWideCommandIds wideIds;
    wxMenu menu;
    for (const auto& [id, text] : ImportedModelMenuEntries()) {
        if (text == "-" && id == 0) {
            menu.AppendSeparator();
            continue;
        }
        wxMenuItem* item = menu.Append(std::abs(id), wxString::FromUTF8(text));
        if (id < 0) item->Enable(false);
    }
    const int command = GetPopupMenuSelectionFromUser(menu);
    if (command == wxID_NONE || command <= 0) return;
    std::string file;
    if (command == kCmdModelHelp) {
        // The main window shows its help; the model page of the help is its own subject there.
        wxCommandEvent help(wxEVT_MENU, res::ID_HELP_INDEX);
        if (wxWindow* top = wxGetTopLevelParent(this)) top->GetEventHandler()->ProcessEvent(help);
        return;
    }
    if (command >= kCmdRecentModel && command < kCmdRecentModel + 12) {
        const std::size_t i = static_cast<std::size_t>(command - kCmdRecentModel);
        if (i < m_recentModels.size()) file = m_recentModels[i];
    } else {
        std::string extensions;
        Assimp::Importer().GetExtensionList(extensions);
        const wxString filter = wxString::FromUTF8(Text("Messages", "recommendedformat", "Recommended format") +
                                                   " (*.gltf;*.glb)|*.gltf;*.glb|" +
                                                   Text("Messages", "allformats", "All formats") + "|" +
                                                   extensions + "|" + Text("Messages", "allfiles", "All files") +
                                                   " (*.*)|*");
        // The object's own model file first; without one the dialog starts in the current folder.
        const C3DObject* object = m_view.GetObject(-1);
        const std::string current = object ? object->m_customModelPath : std::string();
        const std::filesystem::path currentPath(current);
        wxFileDialog dialog(
            wxGetTopLevelParent(this), wxString::FromUTF8(FileDialogTitle(EFileDialogTitle::Open)),
            wxString::FromUTF8(current.empty() ? std::filesystem::current_path().string()
                                               : currentPath.parent_path().string()),
            wxString::FromUTF8(currentPath.filename().string()), filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return;
        file = dialog.GetPath().ToStdString(wxConvUTF8);
    }
    UseModelFile(file);
}

bool CProjectPage::UseModelFile(const std::string& file) {
    int variation = m_currentVariation;
    if (!file.empty()) {
        std::string reason;
        int slot = -1;
        {
            // A cancelled read is one that failed: the object keeps its model and the box says why.
            CModelLoadProgress loading(wxGetTopLevelParent(this));
            slot = m_view.SetCustomModelFile(file, -1, &reason);
        }
        if (slot < 0) {
            ShowMessage(Text("Messages", "modelnotloaded", "Custom model not loaded!") + "\n\n" + file +
                            (reason.empty() ? std::string() : "\n" + reason),
                        MB_OK | MB_ICONERROR);
            return false;
        }
        m_recentModels.erase(std::remove(m_recentModels.begin(), m_recentModels.end(), file), m_recentModels.end());
        m_recentModels.insert(m_recentModels.begin(), file);
        if (m_recentModels.size() > 12) m_recentModels.resize(12);
        variation = slot;
    }
    m_currentType = CModelType::kImportedModelType;
    m_currentVariation = variation;
    SelectModel(CModelType::kImportedModelType, variation, true);
    return true;
}

int CProjectPage::ChooseVariation(int type, bool atItem, CListCtrlEx* list, wxWindow* owner) {
    const bool ownList = !list || list == m_list;
    if (!list) list = m_list;
    const long selected = list->GetSelectedIndex();
    int fallback = -1;
    if (!ownList && selected >= 0) fallback = static_cast<std::int16_t>(list->GetItemValue(selected) >> 16);
    const CModelType* entry = FindModelType(type, -1);
    if (!entry) return fallback;
    const CWideCommandIds wideIds;
    wxMenu menu;
    for (int v = 0; v < entry->GetVariationCount(); ++v) {
        wxMenuItem* item = menu.AppendCheckItem(kCmdVariation + v,
                                                wxString::FromUTF8(m_view.GetObjectDisplayName(type, v, 0, 1)));
        if (v == fallback || (fallback < 0 && type == m_currentType && v == m_currentVariation)) item->Check(true);
    }
    wxPoint where = wxDefaultPosition;
    if (atItem && selected >= 0) {
        wxRect r;
        list->GetItemRect(selected, r, wxLIST_RECT_ICON);
        where = owner->ScreenToClient(list->ClientToScreen(r.GetBottomLeft()));
    }
    const int command = owner->GetPopupMenuSelectionFromUser(menu, where);
    if (command == wxID_NONE || command < kCmdVariation || command >= kCmdVariation + entry->GetVariationCount())
        return fallback;
    return command - kCmdVariation;
}

void CProjectPage::OnListRightClick(wxListEvent& event) {
    // The Models submenu of the main window's View menu, handled there.
    wxFrame* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
    if (!frame || !frame->GetMenuBar()) return;
    wxMenu* models = nullptr;
    frame->GetMenuBar()->FindItem(res::ID_MODELS_EXPAND, &models);
    if (!models) return;
    TranslateMenu(g_Language, "Main menu", models);
    frame->PopupMenu(models, frame->ScreenToClient(m_list->ClientToScreen(event.GetPoint())));
}

void CProjectPage::OnGroupChanged(wxCommandEvent&) {
    const int index = m_groupCombo->GetSelection();
    if (index < 0) return;
    m_groupFilter = static_cast<int>(reinterpret_cast<std::intptr_t>(m_groupCombo->GetClientData(index)));
    WriteProfileInt("", "Models type", m_groupFilter);
    FillModelsList(-1, nullptr);
}

void CProjectPage::SelectModel(int type, int variation, bool resetSize) {
    const CPellanorView& scene = m_view.GetScene();
    const int current = scene.GetCurrentObject();
    if (type != CModelType::kImportedModelType && scene.GetObjectType(current) == type &&
        scene.GetObjectVariation(current) == variation)
        return;
    const auto& args = m_view.GetArguments();
    const bool timing = std::find(args.begin(), args.end(), "--rendertime") != args.end();
    const auto start = std::chrono::steady_clock::now();
    m_view.SuspendUndo(1, 0);
    if (resetSize) m_view.SetObjectSizePreset(0, -1, 0);
    m_view.SetObjectModel(type, variation, -1, 0);
    RefreshAfterModelChange();
    m_view.SuspendUndo(0, 1);
    m_view.RequestRender(1);
    if (timing) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        wxMessageBox(wxString::Format("Render time %d", static_cast<int>(ms.count())), wxString(), wxOK);
    }
}

void CProjectPage::RefreshAfterModelChange() {
    wxWindow* top = wxGetTopLevelParent(this);
    // The current object's item of the main window's object list shows the new model.
    if (auto* objects = top ? dynamic_cast<CListCtrlEx*>(top->FindWindow(kObjectList)) : nullptr) {
        const int current = m_view.GetScene().GetCurrentObject();
        if (current >= 0 && current < objects->GetItemCount()) {
            objects->SetItemText(current, wxString::FromUTF8(m_view.GetObjectName(current, 1)));
            const wxImageList* images =
                objects->GetImageList(objects->HasFlag(wxLC_ICON) ? wxIMAGE_LIST_NORMAL : wxIMAGE_LIST_SMALL);
            const int icon = m_view.GetObjectIconIndex(current, 0, 1);
            objects->SetItemImage(current, images && icon >= 0 && icon < images->GetImageCount() ? icon : -1);
        }
    }
    UpdateControls(1);
    if (auto* page = FindPage<CTransformationPage>(top)) page->UpdateControls(1);
    if (auto* page = FindPage<CCameraPage>(top)) page->UpdateControls(1);
}

int CProjectPage::UpdateControls(int clearPreset) {
    CSidePage::UpdateControls(clearPreset);
    UpdateSizeControls();
    const CPellanorView& scene = m_view.GetScene();
    const int current = scene.GetCurrentObject();
    m_currentType = scene.GetObjectType(current);
    m_currentVariation = scene.GetObjectVariation(current);
    SelectListItem(m_currentType, m_currentVariation);
    FillSizeCombo(-1);
    const int preset = m_view.GetObjectSizePreset(-1);
    m_sizeCombo->SetSelection(preset < 0 ? static_cast<int>(m_sizeCombo->GetCount()) - 1 : preset);
    m_sizeIndex = m_sizeCombo->GetSelection();
    m_view.SetObjectSizePreset(preset, -1, 0);
    if (auto* design = FindPage<CDesignPage>(wxGetTopLevelParent(this))) design->UpdateControls(0);
    return 1;
}

void CProjectPage::ApplyLanguage() {
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    FillGroupCombo();
    RelabelList();
    FillSizeCombo(-1);
    m_unitCombo->SetSelection(m_unitIndex);
}

void CProjectPage::FillGroupCombo() {
    m_groupCombo->Clear();
    for (std::size_t i = 0; i < g_TypeOrder.size(); ++i) {
        const std::string name = i < g_TypeNames.size() ? g_TypeNames[i] : std::string();
        const int id = g_TypeOrder[i];
        const int index = m_groupCombo->Append(wxString::FromUTF8(Text(m_section, name, name)),
                                               reinterpret_cast<void*>(static_cast<std::intptr_t>(id)));
        if (id == m_groupFilter) m_groupCombo->SetSelection(index);
    }
}

void CProjectPage::RelabelList() {
    for (long i = 0; i < m_list->GetItemCount(); ++i) {
        const std::uint32_t value = m_list->GetItemValue(i);
        const int type = static_cast<std::int16_t>(value & 0xFFFFu);
        const int variation = static_cast<std::int16_t>(value >> 16);
        std::string text;
        if (type == -1)
            text = m_modelsListMode ? Text("Messages", "collapse", "collapse") : Text("Messages", "expand", "expand");
        else
            text = m_view.GetObjectDisplayName(type, variation, 0, 0);
        m_list->SetItemText(i, wxString::FromUTF8(text));
    }
}

// ---- sizes ----

void CProjectPage::SetBar(CPageScrollBar* bar, int min, int max, int pos, int step) {
    bar->SetRange(min, max);
    bar->SetSteps({step, 5 * step});
    bar->SetPos(pos);
}

int CProjectPage::ParamRowCount() const {
    const C3DObject* object = m_view.GetObject(-1);
    const CModelVariation* v =
        object ? FindVariation(m_view.GetScene().GetObjectType(-1), m_view.GetScene().GetObjectVariation(-1)) : nullptr;
    return v ? std::min<int>(kParamRows, static_cast<int>(v->m_paramDefs.size())) : 0;
}

void CProjectPage::FillSizeCombo(int selection) {
    if (selection < 0) selection = m_sizeCombo->GetSelection();
    const CPellanorView& scene = m_view.GetScene();
    const CModelVariation* variation = FindVariation(scene.GetObjectType(-1), scene.GetObjectVariation(-1));
    m_sizeCombo->Freeze();
    m_sizeCombo->Clear();
    if (variation) {
        for (const CModelSize& size : variation->m_sizePresets) {
            std::string text;
            if (size.m_name.empty()) {
                text = Text(m_section, "Default", "Default");
                if (size.m_unit == CModelSize::kUnitPercent)
                    text += " (" + FormatFloat(size.m_realSize, "%g") + " mm)";
            } else {
                const std::size_t bracket = size.m_name.find(" (");
                const std::string head = size.m_name.substr(0, bracket);
                text = Text(m_section, head, head);
                if (bracket != std::string::npos) text += size.m_name.substr(bracket);
            }
            m_sizeCombo->Append(wxString::FromUTF8(text));
        }
    }
    m_sizeCombo->Append(wxString::FromUTF8(Text(m_section, "userdefined", "User-defined")));
    if (selection >= 0 && selection < static_cast<int>(m_sizeCombo->GetCount())) m_sizeCombo->SetSelection(selection);
    m_sizeCombo->Thaw();

    // Parameter rows: the labels, then as many rows inside the group as the variation has parameters.
    const int p = ParamRowCount();
    for (int k = 0; k < p; ++k) {
        const CModelParam& def = variation->m_paramDefs[static_cast<std::size_t>(k)];
        std::string label = Text(m_section, def.m_name, def.m_name);
        if (def.m_kind == 1) label += " (%)";
        m_paramLabels[k]->SetLabel(wxString::FromUTF8(label));
    }
    const wxRect group = m_paramGroup->GetRect();
    int visible = 0;
    while (visible < kParamRows && m_paramLabels[visible]->GetRect().GetBottom() <= group.GetBottom()) ++visible;
    if (visible != p) {
        auto bottom = [this](int rows) {
            return rows == 0 ? m_fitButton->GetRect().GetBottom() : m_paramFields[rows - 1]->GetRect().GetBottom();
        };
        const int delta = bottom(visible) - bottom(p);
        wxSize listSize = m_list->GetSize();
        listSize.y = std::max(0, listSize.y + delta);
        m_list->SetSize(listSize);
        m_paramGroup->SetSize(group.x, group.y + delta, group.width, std::max(0, group.height - delta));
        std::vector<wxWindow*> moved = {m_sizeCombo, m_unitCombo, m_fitButton};
        for (int i = 0; i < 3; ++i) {
            moved.push_back(m_sizeLabels[i]);
            moved.push_back(m_sizeBars[i]);
            moved.push_back(m_sizeFields[i]);
        }
        for (int k = 0; k < kParamRows; ++k) {
            moved.push_back(m_paramLabels[k]);
            moved.push_back(m_paramBars[k]);
            moved.push_back(m_paramFields[k]);
        }
        for (wxWindow* w : moved) w->Move(w->GetPosition().x, w->GetPosition().y + delta);
        const long selected = m_list->GetSelectedIndex();
        if (selected >= 0) m_list->EnsureVisible(selected);
        UpdateAllAnchors();
    }
    for (int k = 0; k < kParamRows; ++k) {
        m_paramLabels[k]->Show(k < p);
        m_paramBars[k]->Show(k < p);
        m_paramFields[k]->Show(k < p);
    }
}

void CProjectPage::UpdateSizeControls() {
    const CPellanorView& scene = m_view.GetScene();
    const CModelSize size = scene.GetObjectSize(-1);
    const int unit = size.m_unit;
    const double reference = size.GetUnitReference();
    const float values[3] = {size.m_sizeX, size.m_sizeY, size.m_sizeZ};
    for (int i = 0; i < 3; ++i) {
        m_size[i] = static_cast<float>(RoundTwoDecimals(values[i]));
        m_sizeFields[i]->SetDouble(false, m_size[i]);
        SetBar(m_sizeBars[i], 1, SizeBarMax(reference, unit), SizeBarPosition(m_size[i], unit), SizeStep(unit));
    }
    m_unitIndex = unit;
    m_unitCombo->SetSelection(unit);
    const CModelVariation* variation = FindVariation(scene.GetObjectType(-1), scene.GetObjectVariation(-1));
    if (!variation || variation->m_paramDefs.empty()) return;
    const std::vector<float> params = m_view.GetObjectParams(-1);
    m_notify = false;
    for (int k = 0; k < ParamRowCount(); ++k) {
        const CModelParam& def = variation->m_paramDefs[static_cast<std::size_t>(k)];
        const double stored = static_cast<std::size_t>(k) < params.size() ? params[static_cast<std::size_t>(k)] : 0.0;
        const SParamRow row = ParamRowFromStored(def.m_kind, def.m_minimum, def.m_maximum, stored, unit, reference);
        SetBar(m_paramBars[k], row.barMin, row.barMax, row.barPos, SizeStep(unit));
        m_paramFields[k]->SetDouble(false, row.shown);
    }
    m_notify = true;
}

void CProjectPage::SelectSizePreset(int preset, int interactive) {
    const int last = static_cast<int>(m_sizeCombo->GetCount()) - 1;
    m_sizeCombo->SetSelection(preset < 0 || preset > last ? last : preset);
    m_sizeIndex = m_sizeCombo->GetSelection();
    m_view.SetObjectSizePreset(preset, -1, interactive);
}

void CProjectPage::OnSizeChanged(wxCommandEvent&) {
    m_sizeIndex = m_sizeCombo->GetSelection();
    const int last = static_cast<int>(m_sizeCombo->GetCount()) - 1;
    int preset = m_sizeIndex;
    if (preset < 0 || preset == last) {
        preset = -1;
        m_sizeCombo->SetSelection(last);
    }
    m_view.SetObjectSizePreset(preset, -1, 1);
    UpdateSizeControls();
}

void CProjectPage::OnUnitChanged(wxCommandEvent&) {
    m_unitIndex = m_unitCombo->GetSelection();
    m_sizeCombo->SetSelection(static_cast<int>(m_sizeCombo->GetCount()) - 1);
    m_view.SetObjectSizePreset(-1, -1, 0);
    m_view.SetCustomSizeUnit(m_unitIndex, -1, 1);
    UpdateSizeControls();
}

void CProjectPage::OnSizeText(wxCommandEvent& event) {
    int axis = 0;
    while (axis < 3 && m_sizeFields[axis] != event.GetEventObject()) ++axis;
    if (axis == 3) return;
    const CModelSize size = m_view.GetScene().GetObjectSize(-1);
    const double typed = m_sizeFields[axis]->GetDouble();
    const STypedSize t = TypeSize(typed, m_size[axis], size.GetUnitReference());
    m_size[axis] = static_cast<float>(t.stored);
    if (!t.changed) return;
    CEditEx* field = m_sizeFields[axis];
    if (t.showLimit) {
        field->SetDouble(false, t.stored);
        field->SetInsertionPointEnd();
    } else if (t.empty) {
        field->SetTextQuiet(wxString());
    }
    m_sizeBars[axis]->SetPos(SizeBarPosition(t.stored, size.m_unit));
    m_timer.Restart(600);
}

void CProjectPage::OnParamText(wxCommandEvent& event) {
    if (!m_notify) return;
    int k = 0;
    while (k < kParamRows && m_paramFields[k] != event.GetEventObject()) ++k;
    if (k == kParamRows) return;
    const CPellanorView& scene = m_view.GetScene();
    const CModelVariation* variation = FindVariation(scene.GetObjectType(-1), scene.GetObjectVariation(-1));
    if (variation && k < static_cast<int>(variation->m_paramDefs.size())) {
        const CModelParam& def = variation->m_paramDefs[static_cast<std::size_t>(k)];
        const CModelSize size = scene.GetObjectSize(-1);
        const int step = size.m_unit == CModelSize::kUnitInch && def.m_kind == 0 ? 10 : 1;
        const double largest = size.m_unit == CModelSize::kUnitPercent
                                   ? 100.0
                                   : std::max({size.m_sizeX, size.m_sizeY, size.m_sizeZ});
        const double d = m_paramFields[k]->GetDouble();
        const double limited = LimitTypedParam(def.m_kind, def.m_minimum, def.m_maximum, d, largest);
        if (limited != d) {
            m_notify = false;
            m_paramFields[k]->SetDouble(false, limited);
            m_paramFields[k]->SetInsertionPointEnd();
            m_notify = true;
        }
        m_paramBars[k]->SetPos(static_cast<int>(step * limited));
    }
    m_timer.Restart(600);
}

void CProjectPage::ReadSizeFields() {
    for (int i = 0; i < 3; ++i) m_size[i] = static_cast<float>(m_sizeFields[i]->GetDouble());
}

void CProjectPage::OnApplyTimer() {
    if (ApplyTypedValues()) m_timer.Stop();
}

bool CProjectPage::ApplyTypedValues() {
    // A render that does not stop postpones the typed values to the next tick.
    if (!m_view.StopRender()) return false;
    m_timer.Stop();
    ReadSizeFields();
    m_view.SuspendUndo(1, 0);
    m_sizeCombo->SetSelection(static_cast<int>(m_sizeCombo->GetCount()) - 1);
    m_view.SetObjectSizePreset(-1, -1, 0);
    if (m_size[0] > 0) m_view.SetCustomSizeX(m_size[0], -1, 1);
    if (m_size[1] > 0) m_view.SetCustomSizeY(m_size[1], -1, 1);
    if (m_size[2] > 0) m_view.SetCustomSizeZ(m_size[2], -1, 1);
    const CPellanorView& scene = m_view.GetScene();
    const CModelVariation* variation = FindVariation(scene.GetObjectType(-1), scene.GetObjectVariation(-1));
    const double reference = scene.GetObjectSize(-1).GetUnitReference();
    for (int k = 0; variation && k < ParamRowCount(); ++k) {
        const CModelParam& def = variation->m_paramDefs[static_cast<std::size_t>(k)];
        const double value = ParamStoredFromField(def.m_kind, m_paramFields[k]->GetDouble(), reference);
        m_view.SetObjectParam(k, static_cast<float>(value), -1, 1);
    }
    m_view.SuspendUndo(0, 1);
    return true;
}

void CProjectPage::OnScroll(CPageScrollBar& scrolled, ScrollCode code, int newPos) {
    if (code == ScrollCode::EndScroll) return;
    CPageScrollBar* bar = &scrolled;
    const CModelSize size = m_view.GetScene().GetObjectSize(-1);
    const int step = SizeStep(size.m_unit);
    if (code == ScrollCode::ThumbTrack) m_view.SetDragMode(CStaticGLView::kDragCamera);
    if (code == ScrollCode::ThumbPosition) m_view.SetDragMode(CStaticGLView::kDragNone);
    const int pos = bar->SetPos(newPos);
    for (int i = 0; i < 3; ++i) {
        if (bar != m_sizeBars[i]) continue;
        m_sizeCombo->SetSelection(static_cast<int>(m_sizeCombo->GetCount()) - 1);
        m_view.SetObjectSizePreset(-1, -1, 0);
        const double value = std::clamp(static_cast<double>(pos) / step, 0.01, size.GetUnitReference());
        if (i == 0) m_view.SetCustomSizeX(static_cast<float>(value), -1, 1);
        if (i == 1) m_view.SetCustomSizeY(static_cast<float>(value), -1, 1);
        if (i == 2) m_view.SetCustomSizeZ(static_cast<float>(value), -1, 1);
        UpdateSizeControls();
    }
    for (int k = 0; k < kParamRows; ++k) {
        if (bar != m_paramBars[k]) continue;
        SelectSizePreset(-1, 0);
        SetModelParameter(k, static_cast<float>(pos), 0, -1, 1);
    }
}

void CProjectPage::SetModelParameter(int index, float value, int isPercent, int object, int interactive) {
    const CPellanorView& scene = m_view.GetScene();
    const CModelVariation* variation = FindVariation(scene.GetObjectType(object), scene.GetObjectVariation(object));
    if (!variation || index < 0 || index >= static_cast<int>(variation->m_paramDefs.size())) return;
    const CModelParam& def = variation->m_paramDefs[static_cast<std::size_t>(index)];
    const CModelSize size = scene.GetObjectSize(object);
    double c = value;
    if (isPercent && index < kParamRows) {
        const CPageScrollBar* b = m_paramBars[index];
        c = b->GetMin() + (b->GetMax() - b->GetMin()) * static_cast<double>(value) / 100.0;
    }
    const double result =
        ParamStoredFromBar(def.m_kind, def.m_minimum, def.m_maximum, c, size.m_unit, size.GetUnitReference());
    m_view.SetObjectParam(index, static_cast<float>(result), object, interactive);
    UpdateSizeControls();
}

void CProjectPage::OnFitSizes(wxCommandEvent&) {
    FitSizesToSideImages();
    m_view.RequestRender(1);
}

void CProjectPage::FitSizesToSideImages() {
    const CPellanorView& scene = m_view.GetScene();
    const int type = scene.GetObjectType(-1);
    const int variationIndex = scene.GetObjectVariation(-1);
    if (type == CModelType::kTextType) return;
    ReadSizeFields();
    m_view.SuspendUndo(1, 0);
    m_sizeCombo->SetSelection(static_cast<int>(m_sizeCombo->GetCount()) - 1);
    m_view.SetObjectSizePreset(-1, -1, 0);

    SFitInput in;
    in.current = {m_size[0], m_size[1], m_size[2]};
    const CModelType* entry = FindModelType(type, variationIndex);
    const CModelVariation* variation = FindVariation(type, variationIndex);
    if (variation) {
        if (!variation->m_sizePresets.empty()) {
            const CModelSize& first = variation->m_sizePresets.front();
            in.factors = {first.m_factorX, first.m_factorY, first.m_factorZ};
        }
        in.multipliers = {variation->m_fitMul[0], variation->m_fitMul[1], variation->m_fitMul[2]};
    }
    const CModelSize size = scene.GetObjectSize(-1);
    in.largest = size.m_unit == CModelSize::kUnitPercent ? 100.0
                                                         : std::max({size.m_sizeX, size.m_sizeY, size.m_sizeZ});
    auto takesImage = [&](int side) {
        return entry && entry->IsSideCustomizable(CModelType::kCurrentSet, side, false, variationIndex);
    };
    for (int side = 0; side < 4; ++side) {
        const int slot = scene.GetSideSlotId(side, -1);
        const CTextureSlot* texture = slot >= 0 ? scene.GetTextureSlot(slot, -1) : nullptr;
        const int width = slot >= 0 ? scene.GetSlotImageWidth(slot, -1) : 0;
        in.counts[side] = texture && scene.GetSlotKind(slot, -1) == 1 && width != 0 && takesImage(side);
        in.imageWidth[side] = width;
        in.imageHeight[side] = slot >= 0 ? scene.GetSlotImageHeight(slot, -1) : 0;
    }
    in.depthSidesTakeImages = takesImage(2) || takesImage(3) || takesImage(4);
    const std::array<double, 3> fitted = FitSizesToImages(in);
    if (type != 3 && type != 4 && type != 5) m_view.SetCustomSizeZ(static_cast<float>(fitted[2]), -1, 0);
    m_view.SetCustomSizeX(static_cast<float>(fitted[0]), -1, 0);
    m_view.SetCustomSizeY(static_cast<float>(fitted[1]), -1, 0);
    m_view.SuspendUndo(0, 1);
    UpdateControls(1);
}

wxSize CProjectPage::GetRecommendedSideSize(int target, int side, int flag) {
    const CPellanorView& scene = m_view.GetScene();
    const int type = scene.GetObjectType(-1);
    if (type == CModelType::kTextType) return wxSize(target, target);
    ReadSizeFields();
    const int variation = scene.GetObjectVariation(-1);
    const CModelType* entry = FindModelType(type, -1);
    if (!entry) return wxSize(target, target);
    int width = target, height = target;
    entry->GetRecommendedSideSize(target, m_size[0], m_size[1], m_size[2], side, flag != 0, variation, width, height);
    return wxSize(width, height);
}
