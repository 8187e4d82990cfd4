/*
 * Connects the guided tour's overlay window to the main window. BuildSteps turns the numbered
 * texts of the language file into steps and notes the undo index and tab page at that moment; the
 * overlay then calls back into OnTourStep, which switches pages and models as steps are shown.
 * When the tour ends, or after an export, RestoreTourScene goes back to what was noted.
 * CreateTourOverlay has to run first, since StartTour and ExportTour only show a message without
 * an overlay.
 */
#include "app/tour_main.h"

#include <wx/utils.h>
#include <wx/weakref.h>

#include <memory>

#include "app/logic/tour_layout.h"
#include "app/pellanor_dlg.h"
#include "app/tour_overlay.h"
#include "controls/button_st.h"
#include "controls/model_load_progress.h"
#include "controls/tab_ctrl_ex.h"
#include "foundation/language.h"
#include "pages/enter_name_dialog.h"
#include "pages/project_page.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

// A weak reference: it turns null by itself when the overlay window is destroyed, so users of it
// test it first.
wxWeakRef<CTourOverlayWnd> g_Overlay;
// Both are written by BuildSteps at each start or export; -1 means there is nothing to go back to.
int g_SavedUndoIndex = -1;
int g_SavedPage = -1;
bool g_Restoring = false;

// The steps that show the pages of a model put this catalogue model on the selected object.
constexpr int kFirstModelStep = 8, kLastModelStep = 13;
constexpr int kTourModelType = 9, kTourModelVariation = 1;

// Puts back the scene (through its undo state) and the tab page saved when the tour was built.
void RestoreTourScene(CPellanorDlg& owner) {
    CStaticGLView& view = owner.GetPreview();
    // An unchanged undo index means the tour left the scene alone, so the reload is skipped.
    // g_Restoring keeps a nested call from starting a second restore while the first is loading.
    if (g_SavedUndoIndex >= 0 && view.GetUndoIndex() != g_SavedUndoIndex && !g_Restoring) {
        g_Restoring = true;
        {
            CModelLoadProgress loading(&owner);
            view.RestoreUndoState(g_SavedUndoIndex);
        }
        owner.RefreshPagesFromSelection(1);
        if (CButtonST* undo = owner.GetToolButton(res::IDC_UNDO)) undo->Enable(view.CanStepUndo(1) != 0);
        if (CButtonST* redo = owner.GetToolButton(res::IDC_REDO)) redo->Enable(view.CanStepUndo(0) != 0);
        g_Restoring = false;
    }
    CTabCtrlEx* tabs = owner.GetTabs();
    if (tabs && g_SavedPage >= 0 && tabs->GetCurrentPage() != g_SavedPage) tabs->SetCurrentPage(g_SavedPage);
}

// A step of 0 or more has just been shown, with value as its tab page or negative for none; a
// negative step means the tour has ended. The page is switched before the model is put on the
// selected object.
void OnTourStep(CPellanorDlg& owner, int step, int value) {
    if (step >= 0) {
        if (value >= 0 && owner.GetTabs()) owner.GetTabs()->SetCurrentPage(value);
        if (step >= kFirstModelStep && step <= kLastModelStep && owner.GetProjectPage())
            owner.GetProjectPage()->SelectModel(kTourModelType, kTourModelVariation, false);
        return;
    }
    // The first ended tour opens the welcome screen, and is recorded so the start-up knows the tour has
    // been seen.
    if (GetProfileString("", "Show tour", "").empty()) {
        // Posted rather than handled at once, so the command runs only after this callback has
        // returned to the overlay.
        wxCommandEvent welcome(wxEVT_MENU, res::ID_WELCOME_SCREEN);
        welcome.SetEventObject(&owner);
        wxPostEvent(&owner, welcome);
    }
    WriteProfileString("", "Show tour", "7.0.0");
    RestoreTourScene(owner);
}

// Reads the steps into the overlay; the language whose texts were used gives the code page.
int BuildSteps(CPellanorDlg& owner, CTourOverlayWnd& overlay) {
    overlay.ClearSteps();
    const CLanguage* source = &g_Language;
    std::unique_ptr<CLanguage> english;
    // A language without a first step has no tour, so the English texts are used for all steps,
    // never mixed in singly. The english pointer owns what source points to, so it has to live
    // until the code page is read.
    if (g_Language.Translate("Tour main", "0.text", "").empty()) {
        english = std::make_unique<CLanguage>(g_Language.GetProgramId(), g_Language.GetMinVersion());
        english->LoadLanguage("english");
        source = english.get();
    }
    // The first number without a text ends the list, so texts 0, 1 and 3 give two steps. A step
    // marked as dropped is passed over without ending it.
    for (int n = 0;; ++n) {
        const std::string text = source->Translate("Tour main", std::to_string(n) + ".text", "");
        if (text.empty()) break;
        const TourStepIds ids = ParseTourIds(ParseIntList(source->Translate("Tour main", std::to_string(n) + ".ids", "")));
        if (ids.dropped) continue;
        TourStep step;
        step.text = text;
        step.menuBar = ids.menuBar;
        step.page = ids.showPage;
        wxWindow* parent = &owner;
        // Control ids are looked up inside the step's own tab page, or in the main window when it
        // names none. If the page or a control is not found, the step is still added, just without
        // that control.
        if (ids.pageIndex >= 0) parent = owner.GetTabs() ? owner.GetTabs()->GetPage(ids.pageIndex) : nullptr;
        for (int id : ids.ids)
            if (wxWindow* w = parent ? parent->FindWindow(id) : nullptr) step.controls.emplace_back(w);
        overlay.AddTourStep(step);
    }
    // Noted before the caller starts the overlay, whose steps change both the page and the scene.
    g_SavedUndoIndex = owner.GetPreview().GetUndoIndex();
    g_SavedPage = owner.GetTabs() ? owner.GetTabs()->GetCurrentPage() : -1;
    return source->GetCodePage();
}

TourStepCallback Callback(CPellanorDlg& owner) {
    // The callback holds the main window by reference, so the window must outlive the overlay's
    // use of it.
    return [&owner](int index, const TourStep*, int page) { OnTourStep(owner, index, page); };
}

bool OverlayReady() {
    if (g_Overlay) return true;
    ShowMessage(g_Language.Translate("Messages", "tournotready", "The tour window has not been set up."),
                MB_OK | MB_ICONWARNING, "Lumivex");
    return false;
}

}  // namespace

void CreateTourOverlay(CPellanorDlg& owner) {
    if (g_Overlay) return;
    auto* overlay = new CTourOverlayWnd();
    if (!overlay->Create(&owner, 0)) {
        delete overlay;
        return;
    }
    // Set before ApplyTourLanguage, which does nothing while the reference is empty.
    g_Overlay = overlay;
    ApplyTourLanguage();
    // The overlay follows the main window (the main window hands it the keys while a step is shown).
    auto follow = [](wxEvent& event) {
        if (g_Overlay) g_Overlay->Reposition();
        event.Skip();
    };
    owner.Bind(wxEVT_MOVE, follow);
    owner.Bind(wxEVT_SIZE, follow);
    owner.Bind(wxEVT_DPI_CHANGED, [](wxDPIChangedEvent& event) {
        if (g_Overlay) g_Overlay->RecreateFonts();
        event.Skip();
    });
}

CTourOverlayWnd* GetTourOverlay() { return g_Overlay.get(); }

void ApplyTourLanguage() {
    if (!g_Overlay) return;
    g_Overlay->SetButtonTexts(g_Language.Translate("Tour", "back", "Back"), g_Language.Translate("Tour", "next", "Next"),
                              g_Language.Translate("Tour", "close", "Close"));
    g_Overlay->RecreateFonts();
}

int StartTour(CPellanorDlg& owner) {
    // Holding Shift exports the tour to a folder instead of showing it. Either way the step count
    // is returned, or 0 when the overlay is not ready or the folder prompt is cancelled.
    if (!OverlayReady()) return 0;
    if (wxGetKeyState(WXK_SHIFT)) {
        CEnterNameDialog ask(g_Language.Translate("Tour", "folder", "Enter tour folder"),
                             g_Language.Translate("Tour", "path", "Path"), GetProfileString("", "_tour_path", ""),
                             &owner);
        if (ask.ShowModal() != wxID_OK) return 0;
        const std::string folder = ask.GetEnteredName();
        WriteProfileString("", "_tour_path", folder);
        ExportTour(owner, folder);
        return g_Overlay ? g_Overlay->GetStepCount() : 0;
    }
    const int codePage = BuildSteps(owner, *g_Overlay);
    g_Overlay->Start(Callback(owner), 0, codePage);
    return g_Overlay->GetStepCount();
}

bool ExportTour(CPellanorDlg& owner, const std::string& folder) {
    if (!OverlayReady()) return false;
    const int codePage = BuildSteps(owner, *g_Overlay);
    if (g_Overlay->GetStepCount() == 0) return false;
    // Starts at -1 instead of the first step: the export needs the callback and the code page in
    // place, so that the pages can be switched as it goes through them.
    g_Overlay->Start(Callback(owner), -1, codePage);
    const bool ok = g_Overlay->ExportTourHtml(folder, "tour");
    // The export walked the pages (and put the tour's model on the selected object) without ending a
    // tour: the user's scene and page come back all the same.
    RestoreTourScene(owner);
    const std::string failed = g_Language.Translate("Tour", "exportfailed", "The tour could not be written to");
    if (!ok) ShowMessage(failed + " " + folder, MB_OK | MB_ICONWARNING, "Lumivex");
    return ok;
}
