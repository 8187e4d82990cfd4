// The main window as a frame: title, busy state and taskbar progress, what the preview control asks of
// its host, the texts of the language, the DPI-sized icons and image lists, and the saved placement.
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

#include "platform/timing_trace.h"
#include "app/batch/pellanor_app.h"
#include "app/tour_main.h"
#include "app/tour_overlay.h"
#include "app/logic/main_window_rules.h"
#include "app/logic/scene_fit.h"
#include "app/logic/shell_services.h"
#include "app/pellanor_dlg.h"
#include "app/preview_window.h"
#include "controls/command_menu.h"
#include "controls/button_ex.h"
#include "controls/button_st.h"
#include "controls/dib_bitmap.h"
#include "controls/dpi_support.h"
#include "controls/list_ctrl_ex.h"
#include "controls/model_load_progress.h"
#include "controls/tab_ctrl_ex.h"
#include "controls/toolkit_sizes.h"
#include "controls/window_translation.h"
#include "foundation/language.h"
#include "pages/camera_page.h"
#include "pages/design_page.h"
#include "pages/light_page.h"
#include "pages/project_page.h"
#include "pages/reflection_page.h"
#include "pages/shadow_page.h"
#include "pages/transformation_page.h"
#include "platform/registry.h"
#include "res/main_window_resources.h"
#include "res/resource_ids.h"

// ---- title, taskbar, busy ----

void CPellanorDlg::UpdateWindowTitle(int percent) {
    SetTitle(wxString::FromUTF8(BuildWindowTitle(percent, m_view.IsModified() != 0, m_projectPath)));
}

void CPellanorDlg::SetTaskbarProgress(int state, long long completed, long long total) {
    if (!m_taskbar) return;
    if (total < 0) {
        m_taskbar->SetProgressState(static_cast<ITaskbarProgress::State>(state));
        if (state == ITaskbarProgress::kNormal) m_taskbar->SetProgressValue(0, 0);
        return;
    }
    m_taskbar->SetProgressValue(static_cast<unsigned long long>(std::max(completed, 0LL)),
                                static_cast<unsigned long long>(total));
}

void CPellanorDlg::SetBusy(bool busy, bool redraw) {
    if (busy) {
        if (!m_busy.Enter()) return;
        Disable();
        wxBeginBusyCursor();
        m_view.m_dimmed = 1;
        m_view.KillRenderTimers();
    } else {
        if (!m_busy.Leave()) return;
        wxEndBusyCursor();
        Enable();
        m_view.m_dimmed = 0;
    }
    if (m_preview) m_preview->Redraw(redraw);
}

// ---- the preview control's host ----

void CPellanorDlg::GetProgressRange(int& lower, int& upper) {
    lower = m_progressLower;
    upper = m_progressUpper;
}

void CPellanorDlg::SetProgressRange(int lower, int upper) {
    m_progressLower = lower;
    m_progressUpper = std::max(upper, lower);
    m_progress->SetRange(std::max(m_progressUpper - m_progressLower, 1));
}

void CPellanorDlg::SetProgressPos(int position) {
    m_progress->SetValue(std::clamp(position - m_progressLower, 0, m_progress->GetRange()));
}

std::chrono::milliseconds CPellanorDlg::s_loadPumpAfter{300};

void CPellanorDlg::PumpMessages(int /*count*/) {
    // Only a window load (the window is disabled and a model being read is watched), on this thread, and
    // never inside another pump. The toolkit cannot count its messages: what is pending of the windows'
    // own (paints, sizes, the progress bar) is taken, input waits in the queue, and posted commands and
    // deferred calls wait for the end of the load, so nothing can start another command or touch the
    // scene being built.
    static bool pumping = false;
    if (pumping || !wxTheApp || !wxThread::IsMain() || !CModelLoadProgress::IsActive()) return;
    // A short load is over before anything would show: the windows wait for its end as before.
    if (std::chrono::steady_clock::now() - CModelLoadProgress::ActiveSince() < s_loadPumpAfter) return;
    // Outside the main loop (a window run by a test) a loop of its own does the same.
    std::unique_ptr<wxEventLoopBase> own;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop && wxTheApp->GetTraits()) {
        own.reset(wxTheApp->GetTraits()->CreateEventLoop());
        loop = own.get();
    }
    if (!loop) return;
    pumping = true;
    wxTheApp->SuspendProcessingOfPendingEvents();
    loop->YieldFor(wxEVT_CATEGORY_UI);
    wxTheApp->ResumeProcessingOfPendingEvents();
    pumping = false;
}

void CPellanorDlg::Repaint(bool updateNow) {
    if (m_preview) m_preview->Redraw(updateNow);
}

void CPellanorDlg::UpdateUndoButtons() {
    GetToolButton(res::IDC_UNDO)->Enable(m_view.CanStepUndo(1) != 0);
    GetToolButton(res::IDC_REDO)->Enable(m_view.CanStepUndo(0) != 0);
}

void CPellanorDlg::UndoStateRecorded() {
    UpdateUndoButtons();
}

void CPellanorDlg::RefreshPagesAfterDrag(bool transformation) {
    if (m_cameraPage) m_cameraPage->UpdateControls(1);
    if (transformation && m_transformationPage) m_transformationPage->UpdateControls(1);
}

int CPellanorDlg::GetDpi() {
    return WindowDpi(this).m_dpiX;
}

void CPellanorDlg::PostToUiThread(std::function<void()> task) {
    CallAfter(std::move(task));
}

// ---- language ----

void CPellanorDlg::ApplyLanguageToUi() {
    const std::string degree = g_Language.Translate("Messages", "degreechar", "EMPTY");
    g_DegreeSign = degree == "EMPTY" ? std::string("\xC2\xB0") : degree;
    TranslateMenu(g_Language, "Main menu", GetMenuBar());
    TranslateDialog(g_Language, "Main dialog", this);
    SetDialogHints(g_Language, "Main dialog", this);
    ApplyToolbarTips();
    ApplyTourLanguage();
    UpdateWindowTitle(-1);
    const auto& captions = res::TabCaptions();
    for (std::size_t i = 0; i < captions.size() && i < m_tabs->GetPageCount(); ++i) {
        std::string text = g_Language.TranslateMenuItem(captions[i].section, 0, captions[i].caption);
        if (text.size() > 2047) text.resize(2047);
        m_tabs->SetPageText(i, wxString::FromUTF8(text));
    }
    m_tabs->SetCurrentPage(m_tabs->GetCurrentPage());
    if (m_designPage) RefreshObjectList();
    for (CSidePage* page : AllPages())
        if (page) page->ApplyLanguage();
}

void CPellanorDlg::BuildLanguageMenu() {
    wxMenu* options = FindMenuWithCommand(res::ID_CHECK_UPDATE_AT_STARTUP);
    wxMenu* languages = FindMenuWithCommand(res::ID_LANGUAGE_FIRST);
    if (!options || !languages) return;
    if (IsJapaneseEdition(LUMIVEX_VERSION, g_Language.GetNames())) {
        for (int n = 0; n < 2 && options->GetMenuItemCount() > 0; ++n)
            options->Destroy(options->FindItemByPosition(options->GetMenuItemCount() - 1));
        return;
    }
    const int count = g_Language.GetLanguageCount();
    for (int i = 0; i <= res::ID_LANGUAGE_LAST - res::ID_LANGUAGE_FIRST; ++i) {
        if (i == 0 && count == 0) continue;
        if (languages->FindChildItem(res::ID_LANGUAGE_FIRST + i))
            languages->Destroy(res::ID_LANGUAGE_FIRST + i);
    }
    const CWideCommandIds wideIds;
    // Only as many languages as the command range holds; more are not offered.
    const int current = g_Language.FindLanguage("");
    for (int i = 0; i < count && i <= res::ID_LANGUAGE_LAST - res::ID_LANGUAGE_FIRST; ++i) {
        wxMenuItem* item = languages->InsertCheckItem(static_cast<size_t>(i), res::ID_LANGUAGE_FIRST + i,
                                                      wxString::FromUTF8(g_Language.GetLanguageName(i)));
        if (i == current) item->Check(true);
    }
}

// ---- DPI ----

wxBitmap CPellanorDlg::CreateSvgIcon(const std::string& name, int width, int height, double expand,
                                     double gamma) {
    // Drawn for the screen's pixels and shown at width x height logical pixels.
    const double scale = DeviceScale(this);
    const std::unique_ptr<CDib> dib =
        m_iconSet.MakeIcon(name, DevicePixels(width, scale), DevicePixels(height, scale), expand, gamma);
    return dib ? ForDevicePixels(DibToBitmap(*dib), scale) : wxBitmap();
}

void CPellanorDlg::RecreateDpiResources() {
    m_view.UpdateCheckerPattern();
    timing_trace::Moment("dpi: checker");
    const CDpiInfo dpi = WindowDpi(this);
    const int small = MulDiv(24, dpi.m_dpiX, 96), smallH = MulDiv(24, dpi.m_dpiY, 96);
    for (const res::SButtonIcon& b : res::ListButtonIcons())
        if (CButtonEx* button = GetListButton(b.id)) button->SetIcon(CreateSvgIcon(b.icon, small, smallH));
    timing_trace::Moment("dpi: list icons");
    const int big = MulDiv(48, dpi.m_dpiX, 96), bigH = MulDiv(48, dpi.m_dpiY, 96);
    m_toolbarIcons.clear();
    for (const res::SButtonIcon& b : res::ToolbarButtonIcons()) {
        CButtonST* button = GetToolButton(b.id);
        button->SetFlat(true);
        m_toolbarIcons.push_back(CreateSvgIcon(b.icon, big, bigH));
        button->SetIcon(m_toolbarIcons.back(), wxBitmap(), big, bigH);
    }
    timing_trace::Moment("dpi: tool icons");
    if (m_objectList->GetEditControl()) m_objectList->EndEditLabel(true);
    const int percent = MulDiv(100, dpi.m_dpiX, 96);
    const double scale = DeviceScale(this);
    m_objectList->AssignImageList(LoadScaledImageList(percent, "models.dat|models_", "png", scale),
                                  wxIMAGE_LIST_NORMAL);
    m_objectList->AssignImageList(LoadScaledImageList(percent, "models.dat|models_sm_", "png", scale),
                                  wxIMAGE_LIST_SMALL);
    timing_trace::Moment("dpi: image lists");
    // The toolkit's list places its icons and sizes its list columns itself: no spacing to set.
    m_view.SetDpi(dpi.m_dpiX, (IsInSizeMove() || m_deferDpiRender) ? 0 : 1);
}

void CPellanorDlg::ArrangeLayout(bool redraw) {
    CResizableLayout::ArrangeLayout(redraw);
    // The progress bar stretches between the tool buttons: a window narrower than its own minimum (the
    // desktop may make it so for a moment as it shows) leaves the bar less than the toolkit can draw it
    // in. It goes out of the way then, and comes back once there is room.
    if (!m_progress) return;
    if (const wxSize least = ToolkitMinimumSize(m_progress); least != wxDefaultSize) m_progressLeast = least;
    const wxSize given = m_progress->GetSize();
    const bool room = given.x >= std::max(m_progressLeast.x, 1) && given.y >= std::max(m_progressLeast.y, 1);
    if (m_progress->IsShown() != room) m_progress->Show(room);
}

int CPellanorDlg::AcceleratorKeyCode(const res::SAccelerator& accelerator) {
    return accelerator.key >= res::kKeyF1 ? WXK_F1 + (accelerator.key - res::kKeyF1) : accelerator.key;
}

bool CPellanorDlg::TranslateAccelerators(wxKeyEvent& event) {
    // While the tour shows a step its overlay has the keys first, and no shortcut fires.
    if (CTourOverlayWnd* tour = GetTourOverlay(); tour && tour->GetCurrentStep() >= 0)
        return tour->HandleKey(event.GetKeyCode());
    int key = event.GetKeyCode();
    if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    unsigned modifiers = 0;
    if (event.ControlDown()) modifiers |= res::kCtrl;
    if (event.ShiftDown()) modifiers |= res::kShift;
    if (event.AltDown()) modifiers |= res::kAlt;
    for (const res::SAccelerator& a : res::MainAccelerators()) {
        if (AcceleratorKeyCode(a) != key || a.modifiers != modifiers) continue;
        wxCommandEvent command(wxEVT_MENU, a.command);
        command.SetEventObject(this);
        ProcessWindowEvent(command);
        return true;
    }
    return false;
}

void CPellanorDlg::OnDpiChanged(wxDPIChangedEvent& event) {
    event.Skip();
    const DPI_PAIR next{event.GetNewDPI().x, event.GetNewDPI().y};
    if (next.x <= 0 || next.y <= 0 || next == m_lastChangeDpi) return;
    m_previousDpi = m_lastChangeDpi.IsSet() ? m_lastChangeDpi : m_initDpi;
    m_lastChangeDpi = next;
    BeforeDpiChange();
    AfterDpiChange();
}

void CPellanorDlg::FitStartSceneIntoPreview() {
    if (!IsNewProjectPath(m_projectPath) || m_view.IsModified() || m_view.HasBackgroundImage()) return;
    const wxSize size = m_preview->GetClientSize();
    RECT client;
    m_view.GetPreviewClientRect(&client);
    if (client.Width() != size.x || client.Height() != size.y) m_view.OnSize(size.x, size.y, false);
    if (!FitSceneIntoPreview(m_view)) return;
    // The start's scene is not the user's change: one undo state, not modified, and nothing to undo
    // (the fit's own undo state had enabled the Undo button).
    m_view.ResetUndoHistory();
    UpdateUndoButtons();
    m_view.SetModified(0, 1);
    RefreshPagesFromSelection(0);
}

// ---- placement ----

void CPellanorDlg::LoadWindowRect() {
    m_placementLoaded = true;
    if (!m_placementSave) return;
    const std::string placement = GetProfileString(m_placementSection, m_placementEntry, "");
    if (!placement.empty()) {
        ApplyPlacement(*this, placement, m_normalRect);
        if (!IsMaximized()) m_startRect = GetRect();
        // A size set before the first show makes the toolkit hold the window back until the desktop
        // reports its frame, and pass the window through a size of almost nothing meanwhile (GTK then
        // complains of widgets allocated below their minimum). Set as a client size it shows at once;
        // the frame's real thickness is answered as the desktop shows it (KeepStartPlacement).
        SetClientSize(GetClientSize());
        return;
    }
    // The first start: the window's own size at this DPI, made no larger than the work area and centred
    // on it, so that the whole window shows.
    const wxRect area = GetMonitorWorkArea(this);
    const wxSize size(std::min(GetSize().x, area.width), std::min(GetSize().y, area.height));
    const wxSize min = GetMinSize();
    if (min.x > size.x || min.y > size.y) SetMinSize(wxSize(std::min(min.x, size.x), std::min(min.y, size.y)));
    SetSize(area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2, size.x, size.y);
    m_normalRect = GetRect();
    m_startRect = m_normalRect;
}

void CPellanorDlg::SaveWindowRect() {
    if (!m_placementSave) return;
    WriteProfileString(m_placementSection, m_placementEntry,
                       PlacementText(*this, m_normalRect, false, m_initDpi, m_lastChangeDpi));
}
