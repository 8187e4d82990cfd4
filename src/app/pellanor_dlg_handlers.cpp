// The main window's commands and notifications: the object list and its buttons, the views, Auto
// Preview, the Alt+digit selection, undo and redo, zoom, the wheel over the preview and closing.
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/batch_dialog.h"
#include "app/image_view_dialog.h"
#include "app/logic/main_window_rules.h"
#include "app/output_commands_glue.h"
#include "app/pellanor_dlg.h"
#include "app/preview_window.h"
#include "app/tour_main.h"
#include "app/tour_overlay.h"
#include "controls/button_ex.h"
#include "controls/button_st.h"
#include "controls/command_menu.h"
#include "controls/list_ctrl_ex.h"
#include "controls/model_load_progress.h"
#include "controls/splitter_ctrl.h"
#include "controls/tab_ctrl_ex.h"
#include "controls/toolkit_popups.h"
#include "controls/toolkit_sizes.h"
#include "controls/window_translation.h"
#include "controls/xmessage_box.h"
#include "foundation/language.h"
#include "output/dialogs/output_dialog_support.h"
#include "pages/camera_page.h"
#include "pages/design_page.h"
#include "pages/project_page.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/main_window_resources.h"
#include "res/resource_ids.h"

namespace {

// The text of a new text object: "Text " and its one-based number, centred, Times New Roman at 50
// points in light blue.
std::string NewTextObjectRtf(int number) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}"
           "{\\colortbl ;\\red85\\green170\\blue255;}\n\r\n\r"
           "\\viewkind4\\uc1\\pard\\qc\\cf1\\lang1049\\f0\\fs100 Text " +
           std::to_string(number) + "\\par\n\r}\n\r\n\r";
}

}  // namespace

void CPellanorDlg::BindHandlers() {
    Bind(wxEVT_MENU, &CPellanorDlg::OnCommand, this);
    Bind(wxEVT_BUTTON, &CPellanorDlg::OnCommand, this);
    m_objectList->Bind(wxEVT_LIST_END_LABEL_EDIT, &CPellanorDlg::OnEndLabelEdit, this);
    m_objectList->Bind(wxEVT_LIST_ITEM_SELECTED, &CPellanorDlg::OnItemSelected, this);
    m_objectList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CPellanorDlg::OnItemActivated, this);
    m_objectList->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CPellanorDlg::OnListContextMenu, this);
    m_preview->Bind(wxEVT_MOUSEWHEEL, &CPellanorDlg::OnMouseWheel, this);
    Bind(wxEVT_CLOSE_WINDOW, &CPellanorDlg::OnClose, this);
    // The shortcuts, wherever the focus is in this window (the pages too), and none during a tour step.
    // Escape is the window's cancel, as Exit is, when it is pressed on the window itself: a menu, a combo
    // box's list, a popup or an in-place editor that is up owns its Escape (the pages that keep Escape
    // for themselves never pass it on to here).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // GTK hands the frame the keys typed into a menu it dropped with the mouse before the menu sees
        // them: the menu's keys are the menu's.
        if (IsToolkitPopupOpen()) {
            event.Skip();
            return;
        }
        if (TranslateAccelerators(event)) return;
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers() && IsEscapeForTheWindow(event)) {
            Close();
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_MENU_OPEN, &CPellanorDlg::OnMenuOpen, this);
    // GTK measures a menu before the open event above arrives: the two menus whose entries change are
    // also brought up to date just before that, or new entries would open cut off behind a scroll strip.
    if (wxMenu* file = FindMenuWithCommand(res::ID_OPEN_PROJECT))
        CallBeforeMenuShows(file, [this] { UpdateHistoryMenus(); });
    if (wxMenu* texture = FindMenuWithCommand(res::ID_TEXTURE_IMAGE))
        CallBeforeMenuShows(texture, [this, texture] { UpdateTextureMenu(texture); });
    Bind(wxEVT_DPI_CHANGED, &CPellanorDlg::OnDpiChanged, this);
    auto track = [this](wxEvent& e) {
        if (IsShown() && !IsMaximized() && !IsIconized()) m_normalRect = GetRect();
        e.Skip();
    };
    Bind(wxEVT_MOVE, [this, track](wxMoveEvent& e) {
        KeepStartPlacement();
        track(e);
    });
    Bind(wxEVT_SIZE, [this, track](wxSizeEvent& e) {
        KeepStartPlacement();
        track(e);
    });
}

void CPellanorDlg::KeepStartPlacement() {
    if (m_startRect.IsEmpty() || !IsShown()) return;
    // Only the desktop's first placements are answered, soon after showing and a few times at most: a
    // later move is the user's own. The desktop may first report the place asked for and only then
    // put the window where it likes, so a report of the right place does not end the watch.
    constexpr long kPlacementWindowMs = 1500;
    if (IsMaximized() || IsIconized() || m_startPlacementsLeft <= 0 || !HasWindowManager() ||
        wxGetLocalTimeMillis() - m_shownAtMs > kPlacementWindowMs) {
        m_startRect = wxRect();
        return;
    }
    // The toolkit passes the window through sizes below its minimum while it learns the frame's
    // thickness: no placement of the desktop's.
    const wxSize size = GetSize(), least = GetMinSize();
    if (GetRect() == m_startRect || size.x < least.x || size.y < least.y) return;
    --m_startPlacementsLeft;
    const wxRect wanted = m_startRect;
    CallAfter([this, wanted] {
        if (IsShown() && !IsMaximized() && !IsIconized()) SetSize(wanted);
    });
}

bool CPellanorDlg::Show(bool show) {
    if (show && !IsShown() && m_placementSave && !m_placementLoaded) LoadWindowRect();
    if (show) {
        m_placementSaved = false;
        if (!IsShown()) m_shownAtMs = wxGetLocalTimeMillis();
    }
    return wxFrame::Show(show);
}

bool CPellanorDlg::IsEscapeForTheWindow(const wxKeyEvent& event) const {
    const auto* source = dynamic_cast<const wxWindow*>(event.GetEventObject());
    if (!source) source = FindFocus();
    if (source && wxGetTopLevelParent(const_cast<wxWindow*>(source)) != this) return false;
    if (m_objectList && m_objectList->GetEditControl()) return false;
    // A label editor of any list of the window (a page's too) ends its edit with Escape.
    for (const wxWindow* w = source; w && w != this; w = w->GetParent())
        if (dynamic_cast<const wxTextCtrl*>(w) && w->GetParent() &&
            (dynamic_cast<const wxListCtrl*>(w->GetParent()) ||
             (w->GetParent()->GetParent() && dynamic_cast<const wxListCtrl*>(w->GetParent()->GetParent()))))
            return false;
    return true;
}

void CPellanorDlg::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id >= res::ID_SELECT_OBJECT_FIRST && id <= res::ID_SELECT_OBJECT_LAST) {
        OnSelectObject(id - res::ID_SELECT_OBJECT_FIRST);
        return;
    }
    if (id >= res::ID_LANGUAGE_FIRST && id <= res::ID_LANGUAGE_LAST) {
        OnLanguageCommand(id);
        return;
    }
    if (OnProjectCommand(id)) return;
    if (id >= res::ID_TEXTURE_FIRST && id <= res::ID_TEXTURE_LAST) {
        // The Texture menu works on the Design page's selected side; Color... shows that page first.
        if (id == res::ID_TEXTURE_COLOR && m_tabs) m_tabs->SetCurrentPage(0);
        if (m_designPage) m_designPage->OnTextureCommand(id);
        return;
    }
    switch (id) {
        case res::ID_RECOMMENDED_TEXTURE_SIZES:
            if (m_designPage) m_designPage->ShowRecommendedSizeDialog();
            break;
        case res::IDC_OBJECT_ADD:
        case res::ID_OBJECT_ADD:
            OnObjectAdd();
            break;
        case res::IDC_OBJECT_DELETE:
        case res::ID_OBJECT_DELETE:
            OnObjectDelete();
            break;
        case res::IDC_OBJECT_DUPLICATE:
        case res::ID_OBJECT_DUPLICATE:
            OnObjectDuplicate();
            break;
        case res::IDC_OBJECT_RENAME:
        case res::ID_OBJECT_RENAME:
            OnObjectRename();
            break;
        case res::IDC_OBJECT_UP:
        case res::ID_OBJECT_UP:
            OnObjectMove(-1);
            break;
        case res::IDC_OBJECT_DOWN:
        case res::ID_OBJECT_DOWN:
            OnObjectMove(1);
            break;
        case res::IDC_UNDO:
        case res::ID_EDIT_UNDO:
            OnUndoRedo(true);
            break;
        case res::IDC_REDO:
        case res::ID_EDIT_REDO:
            OnUndoRedo(false);
            break;
        case res::IDC_SAVE_IMAGE:
        case res::ID_SAVE_IMAGE:
            RunSaveImageDialog(*this);
            break;
        case res::IDC_SAVE_ANIMATION:
        case res::ID_SAVE_ANIMATION:
            RunSaveAnimationDialog(*this);
            break;
        case res::IDC_OPEN_LAST_SAVED:
        case res::ID_OPEN_LAST_SAVED:
            OpenLastSaved();
            break;
        case res::IDC_RENDER_PREVIEW:
        case res::ID_RENDER_PREVIEW:
            m_view.StartRender(1, 1, nullptr, 0);
            Repaint(false);
            break;
        case res::IDC_ZOOM_IN:
        case res::ID_ZOOM_IN:
            m_cameraPage->SetZoom(5, false, true);
            break;
        case res::IDC_ZOOM_OUT:
        case res::ID_ZOOM_OUT:
            m_cameraPage->SetZoom(-5, false, true);
            break;
        case res::ID_OBJECTS_VIEW_LIST:
        case res::ID_OBJECTS_VIEW_ICONS:
            SetObjectsViewStyle(id - res::ID_OBJECTS_VIEW_LIST);
            break;
        case res::ID_MODELS_EXPAND:
            m_projectPage->SetModelsListMode(m_projectPage->GetModelsListMode() == 0 ? 1 : 0);
            break;
        case res::ID_MODELS_VIEW_LIST:
        case res::ID_MODELS_VIEW_ICONS:
            m_projectPage->SetModelsViewStyle(id - res::ID_MODELS_VIEW_LIST);
            break;
        case res::ID_AUTO_PREVIEW:
            OnAutoPreview();
            break;
        case res::IDC_SPLITTER_HORZ:
        case res::IDC_SPLITTER_VERT:
            UpdateAllAnchors();
            break;
        case res::ID_APP_EXIT:
            Close();
            break;
        case res::ID_BATCH_PROCESSING:
            RunBatchProcessingCommand(*this);
            break;
        case res::ID_INTERACTIVE_TOUR:
            StartTour(*this);
            break;
        // The help and web commands are handled where their windows live.
        default:
            event.Skip();
            break;
    }
}

void CPellanorDlg::OpenLastSaved() {
    // The last-write time of each saved file that is still there.
    auto written = [](const std::string& path) -> std::optional<std::filesystem::file_time_type> {
        std::error_code error;
        if (path.empty() || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
        const auto time = std::filesystem::last_write_time(path, error);
        if (error) return std::nullopt;
        return time;
    };
    const auto image = written(m_lastSavedImage);
    const auto animation = written(m_lastSavedAnimation);
    if (!image && !animation) {
        XMessageBox(this, g_Language.TranslateText("Messages", "notsavedyet", "Not saved yet!"), "Lumivex",
                    MB_OK | MB_ICONWARNING, &g_Language);
        return;
    }
    if (image && (!animation || *animation <= *image)) {
        ShowImageView(m_lastSavedImage);
        return;
    }
    OpenInAssociatedProgram(m_lastSavedAnimation);
}

void CPellanorDlg::ShowImageView(const std::string& path) {
    CImageViewDialog view(this);
    view.SetImagePath(path);
    view.ShowModal();
}

void CPellanorDlg::OnLanguageCommand(int id) {
    if (g_Language.GetLanguageCount() == 0) return;
    wxMenuBar* bar = GetMenuBar();
    const int current = g_Language.GetCurrentIndex();
    if (current >= 0 && bar->FindItem(res::ID_LANGUAGE_FIRST + current))
        bar->Check(res::ID_LANGUAGE_FIRST + current, false);
    g_Language.LoadLanguage(g_Language.GetLanguageName(id - res::ID_LANGUAGE_FIRST));
    // Stored when chosen, as every other setting: a batch started while this window stays open
    // speaks the language the user sees.
    WriteProfileString("", "Language", g_Language.GetLanguageName(-1));
    ApplyLanguageToUi();
    if (bar->FindItem(id)) bar->Check(id, true);
}

void CPellanorDlg::SelectListItem(int index) {
    m_selectedIndex = index;
    m_objectList->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_objectList->EnsureVisible(index);
}

void CPellanorDlg::OnObjectAdd() {
    m_view.SuspendUndo(1, 0);
    const int n = m_view.AddObject(CPellanorView::kTextType, 1, 1);
    m_view.SetObjectText(NewTextObjectRtf(n + 1), nullptr, 1, n, 1);
    m_view.SuspendUndo(0, 1);
    m_objectList->InsertImageItem(n, wxString::FromUTF8(m_view.GetObjectName(n, 1)), ObjectIcon(n));
    SelectListItem(n);
    EnableListButton(res::IDC_OBJECT_DELETE, m_view.GetScene().GetObjectCount() >= 2);
    RefreshPagesFromSelection(0);
}

void CPellanorDlg::OnObjectDelete() {
    // The list never becomes empty, also when the command comes from the menu or the keyboard.
    if (m_view.GetScene().GetObjectCount() < 2) return;
    const int removed = m_view.DeleteObject(m_view.GetScene().GetCurrentObject(), 1);
    if (removed >= 0 && removed < m_objectList->GetItemCount()) m_objectList->DeleteItem(removed);
    m_objectList->Arrange();
    const int current = m_view.GetScene().GetCurrentObject();
    if (current >= 0 && current < m_objectList->GetItemCount()) SelectListItem(current);
    EnableListButton(res::IDC_OBJECT_DELETE, m_view.GetScene().GetObjectCount() >= 2);
    RefreshPagesFromSelection(0);
}

void CPellanorDlg::OnObjectDuplicate() {
    const int n = m_view.DuplicateObject(m_view.GetScene().GetCurrentObject(), 1, 1);
    m_objectList->InsertImageItem(n, wxString::FromUTF8(m_view.GetObjectName(n, 1)), ObjectIcon(n));
    SelectListItem(n);
    EnableListButton(res::IDC_OBJECT_DELETE, m_view.GetScene().GetObjectCount() >= 2);
    RefreshPagesFromSelection(0);
}

void CPellanorDlg::OnObjectRename() {
    if (m_selectedIndex < 0 || m_selectedIndex >= m_objectList->GetItemCount()) return;
    m_objectList->SetFocus();
    m_objectList->EditLabel(m_selectedIndex);
}

void CPellanorDlg::OnObjectMove(int delta) {
    m_view.MoveCurrentObject(delta, 1);
    RefreshObjectList();
}

void CPellanorDlg::OnUndoRedo(bool undo) {
    if (m_undoGuard) return;
    m_undoGuard = true;
    {
        // A step back to a model the cache no longer holds reads it again.
        CModelLoadProgress loading(this);
        m_view.StepUndo(undo ? 1 : 0);
    }
    RefreshPagesFromSelection(1);
    // The pages' refresh stopped the full render the step's quick preview asked for.
    m_view.ScheduleFullRender();
    UpdateUndoButtons();
    m_undoGuard = false;
}

void CPellanorDlg::OnSelectObject(int index) {
    if (index < 0 || index >= m_objectList->GetItemCount()) return;
    m_objectList->SetItemState(index, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The list reports the change when it comes from the user; a change made here may go unreported.
    if (index != m_selectedIndex) {
        m_selectedIndex = index;
        m_view.GetScene().SetCurrentObject(index);
        RefreshPagesFromSelection(0);
    }
}

void CPellanorDlg::OnAutoPreview() {
    m_view.m_autoPreview = m_view.m_autoPreview ? 0 : 1;
    WriteProfileInt("", "Auto render", m_view.m_autoPreview);
    if (m_view.m_autoPreview) {
        m_view.StartRender(1, 1, nullptr, 1);
        Repaint(false);
    }
    GetMenuBar()->Check(res::ID_AUTO_PREVIEW, m_view.m_autoPreview != 0);
}

void CPellanorDlg::OnEndLabelEdit(wxListEvent& event) {
    // The list never takes the edited text itself: the item shows what the scene then answers.
    event.Veto();
    if (event.IsEditCancelled()) return;
    m_view.SetObjectName(-1, event.GetLabel().ToStdString(wxConvUTF8), 1);
    if (m_selectedIndex < m_objectList->GetItemCount())
        m_objectList->SetItemText(m_selectedIndex,
                                  wxString::FromUTF8(m_view.GetObjectName(m_selectedIndex, 1)));
}

void CPellanorDlg::OnItemSelected(wxListEvent& event) {
    const int index = static_cast<int>(event.GetIndex());
    if (index == m_selectedIndex || index < 0) return;
    m_selectedIndex = index;
    m_view.GetScene().SetCurrentObject(index);
    RefreshPagesFromSelection(0);
}

void CPellanorDlg::OnItemActivated(wxListEvent& /*event*/) {
    OnObjectRename();
}

void CPellanorDlg::OnListContextMenu(wxListEvent& event) {
    std::vector<std::unique_ptr<wxMenu>> popups;
    for (const auto& entry : BuildMenuFromTable(res::ObjectMenu())) popups.emplace_back(entry.second);
    if (popups.empty()) return;
    wxMenu* popup = popups.front().get();
    popup->Check(res::ID_OBJECTS_VIEW_LIST + (GetObjectsViewStyle() ? 1 : 0), true);
    // "Object menu" texts win over those of "Main menu".
    TranslateMenu(g_Language, "Main menu", popup);
    TranslateMenu(g_Language, "Object menu", popup);
    const wxPoint point = ScreenToClient(m_objectList->ClientToScreen(event.GetPoint()));
    PopupMenu(popup, point);
}

void CPellanorDlg::OnMouseWheel(wxMouseEvent& event) {
    if (!m_cameraPage) {
        event.Skip();
        return;
    }
    m_cameraPage->SetZoom(WheelZoomStep(event.GetWheelRotation()), false, true);
}

void CPellanorDlg::OnClose(wxCloseEvent& event) {
    // Closing the window (or Exit) while the tour shows a step ends the tour, not the program.
    if (CTourOverlayWnd* tour = GetTourOverlay(); event.CanVeto() && tour && tour->GetCurrentStep() >= 0) {
        tour->End();
        event.Veto();
        return;
    }
    // A modified project is saved, kept (No) or the window stays open (Cancel, or a save that failed).
    if (event.CanVeto() && !AskSaveModifiedProject()) {
        event.Veto();
        return;
    }
    if (m_runLoop) {
        EndMainWindow();
        return;
    }
    event.Skip();
}
