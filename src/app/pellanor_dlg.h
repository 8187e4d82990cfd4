// CPellanorDlg: the main window. A frame laid out as window template 102 (tool buttons and progress bar
// on top, the object list with its buttons and the side-panel tabs on the left, the preview on the
// right), with menu 4 and accelerator table 102. It owns the preview control (the scene) and is its
// host: title, progress, repaint and undo notices come back here on the user-interface thread.
//
// The implementation is split by concern: pellanor_dlg.cpp (construction and start-up),
// pellanor_dlg_handlers.cpp (commands and notifications), pellanor_dlg_list.cpp (page refresh, object
// list, menus), pellanor_dlg_frame.cpp (title, busy state, host calls, DPI resources, placement).
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/taskbar_progress.h"
#include "app/logic/update_check.h"
#include "app/logic/window_title.h"
#include "controls/resizable_dialog.h"
#include "document/preview_host.h"
#include "document/static_gl_view.h"
#include "foundation/history_list.h"
#include "imaging/svg/svg_dib.h"

class CButtonEx;
class CButtonST;
class CCameraPage;
class CDesignPage;
class CLightPage;
class CListCtrlEx;
class CPreviewWindow;
class CWxRenderScheduler;
class CProjectPage;
class CReflectionPage;
class CShadowPage;
class CSidePage;
class CSplitterCtrl;
class CTabCtrlEx;
class CTransformationPage;
class wxGauge;
class wxImageList;
class wxListEvent;
class wxMenu;
class wxMenuBar;

namespace res {
struct SMenuLine;
struct SAccelerator;
}
// The top-level popups of a menu table (res/main_window_resources.h) with their titles; the caller owns
// the menus (a menu bar takes them over).
std::vector<std::pair<wxString, wxMenu*>> BuildMenuFromTable(const std::vector<res::SMenuLine>& lines);

class CDib;
class wxMenuEvent;

// One run of an open or save file dialog, in the framework's terms: the filter in its "caption|pattern||"
// form, filter indexes counted from 1, the default extension without its dot.
struct SFileDialogRequest {
    bool save = false;
    std::string filter;
    std::string defaultExtension;
    std::string fileName;
    std::string folder;
    int filterIndex = 1;
    bool overwritePrompt = false;
    std::vector<std::string> places;  // folders offered beside the file list, in the order shown
    std::string title;                // the dialog's title; empty: the toolkit's own
};
struct SFileDialogAnswer {
    bool ok = false;
    std::string path;
    int filterIndex = 1;
};
// Shows the toolkit's file dialog (a save dialog appends the default extension to a name without one and
// asks before that name replaces a file). Tests put their own runner in place of it.
using FileDialogRunner = std::function<SFileDialogAnswer(wxWindow* parent, const SFileDialogRequest&)>;
SFileDialogAnswer RunToolkitFileDialog(wxWindow* parent, const SFileDialogRequest& request);
// The toolkit's file dialog while RunToolkitFileDialog shows it, else null. The native dialog is no
// top-level window of the toolkit's list, so this is how a window test reaches it.
class wxFileDialog;
wxFileDialog* GetRunningFileDialog();

class CPellanorDlg : public wxFrame, public CResizableLayout, public IPreviewHost {
public:
    // `args` is the program's argument vector (element 0 the program). The window is created hidden with
    // its controls; OnInitDialog does the rest.
    explicit CPellanorDlg(std::vector<std::string> args);
    ~CPellanorDlg() override;

    // Start-up, in its fixed order. False when the preview control cannot start (the program ends).
    bool OnInitDialog() override;
    // Whether start-up asked to end the program right away (a batch run that succeeded).
    bool IsExitPosted() const { return m_exitPosted; }
    // The program's exit status when start-up asked to end it (a batch run's status).
    int GetExitCode() const { return m_exitCode; }

    // ---- title, progress, busy ----
    void UpdateWindowTitle(int percent) override;
    void SetTaskbarProgress(int state, long long completed, long long total) override;
    // Nests: see CBusyCounter.
    void SetBusy(bool busy, bool redraw);
    // The image or animation saved last, for Open Last Saved.
    void SetLastSaved(bool animation, const std::string& path) {
        (animation ? m_lastSavedAnimation : m_lastSavedImage) = path;
    }
    // Shows the newer of the last saved image (in the image viewer) and animation (in the program
    // the desktop opens it with); "Not saved yet!" when neither file is there.
    void OpenLastSaved();
    // The image in the program's own image viewer, run modally over this window.
    void ShowImageView(const std::string& path);
    bool IsBusy() const { return m_busy.IsBusy(); }
    void UpdateObjectItemText(int index);

    // ---- page refresh and object list ----
    int RefreshPagesFromSelection(int rebuildList);
    void RefreshObjectList();
    std::string ObjectListTooltipText(int index) const;
    // The menu (searched from its last position) that directly holds the command; null when none.
    wxMenu* FindMenuWithCommand(int id, wxMenu* menu = nullptr) const;
    // The image list of a horizontal strip "g_DataFolder + prefix + bucket + . + extension"; null when
    // the strip cannot be loaded. `scale`: the screen's pixels for each logical one.
    static wxImageList* LoadScaledImageList(int percent, const std::string& prefix,
                                            const std::string& extension, double scale = 1.0);
    static int GetObjectsViewStyle();
    // The selected object's list view: 0 list, 1 icons.
    void SetObjectsViewStyle(int style);

    // ---- language ----
    void ApplyLanguageToUi();
    void BuildLanguageMenu();

    // The anchored layout, and the progress bar kept out of it while there is no room for it.
    void ArrangeLayout(bool redraw) override;

    // ---- DPI ----
    void BeforeDpiChange() override;
    void AfterDpiChange() override;
    void RecreateDpiResources() override;
    // The named icon of the icon set at width x height; an invalid bitmap when the set lacks it.
    wxBitmap CreateSvgIcon(const std::string& name, int width, int height, double expand = 0.0,
                           double gamma = 1.0);
    // The main window's shortcuts for a key pressed in a page; true when one fired.
    bool TranslateAccelerators(wxKeyEvent& event);
    // Whether an Escape the window hears was pressed on the window itself, not in a window or an editor
    // of its own that ends with it (a popup window of this one, a list's in-place editor).
    bool IsEscapeForTheWindow(const wxKeyEvent& event) const;
    // The toolkit's key code of an accelerator-table entry.
    static int AcceleratorKeyCode(const res::SAccelerator& accelerator);

    // The icon set that CreateSvgIcon renders from, and the tool-button icons made last.
    CSvgDib& GetIconSet() { return m_iconSet; }
    const std::vector<wxBitmap>& GetToolbarIcons() const { return m_toolbarIcons; }

    // ---- placement ----
    // Loads the saved placement before the first show.
    bool Show(bool show = true) override;
    void LoadWindowRect();
    void SaveWindowRect();
    // Puts the window once more where the start put it when the desktop placed or sized it otherwise.
    void KeepStartPlacement();

    // ---- IPreviewHost ----
    bool IsBatchMode() override { return m_batchMode != 0; }
    bool IsPreviewShown() override { return true; }
    void GetProgressRange(int& lower, int& upper) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int position) override;
    void PumpMessages(int count) override;
    // How long a load runs before its reads let the windows' messages through (tests shorten it).
    static void SetLoadPumpAfter(std::chrono::milliseconds after) { s_loadPumpAfter = after; }
    void Repaint(bool updateNow) override;
    void UndoStateRecorded() override;
    void RefreshPagesAfterDrag(bool transformation) override;
    int GetDpi() override;
    void PostToUiThread(std::function<void()> task) override;

    // ---- accessors ----
    CStaticGLView& GetPreview() { return m_view; }
    CPreviewWindow* GetPreviewWindow() const { return m_preview; }
    CTabCtrlEx* GetTabs() const { return m_tabs; }
    CListCtrlEx* GetObjectList() const { return m_objectList; }
    CProjectPage* GetProjectPage() const { return m_projectPage; }
    CDesignPage* GetDesignPage() const { return m_designPage; }
    // The pages behind the first tab are built when first needed: when their tab is selected or one of
    // these asks for them.
    CTransformationPage* GetTransformationPage();
    CCameraPage* GetCameraPage();
    CLightPage* GetLightPage();
    CShadowPage* GetShadowPage();
    CReflectionPage* GetReflectionPage();
    CButtonEx* GetListButton(int id) const;
    CButtonST* GetToolButton(int id) const;
    wxGauge* GetProgressBar() const { return m_progress; }
    const std::string& GetProjectPath() const { return m_projectPath; }
    void SetProjectPath(const std::string& path);
    int GetSelectedIndex() const { return m_selectedIndex; }
    CHistoryList& GetProjectsHistory() { return m_projectsHistory; }
    CHistoryList& GetFoldersHistory() { return m_foldersHistory; }
    const std::vector<std::string>& GetArgs() const { return m_args; }
    int m_batchMode = 0;
    int m_exitCode = 0;

    // ---- commands (also reached from the menus and the accelerators) ----
    void OnObjectAdd();
    void OnObjectDelete();
    void OnObjectDuplicate();
    void OnObjectRename();
    void OnObjectMove(int delta);
    void OnUndoRedo(bool undo);
    void OnSelectObject(int index);
    void OnAutoPreview();
    // ---- help, web pages, update check, about box, welcome screen ----
    // Opens the help page of a topic ("index.html" when empty): the page shipped in the data folder when
    // there is one, else the online page; `content` is the link's source ("main_menu", "dialog").
    void ShowHelp(const std::string& topic, const std::string& content, int local = 0);
    // A help request (help data, help command) of this window or of a dialog.
    void WinHelp(unsigned data, unsigned command);
    // Starts an update check from the Help menu (kUpdateFromMenu) or start-up (kUpdateAtStartup); its
    // result is reported by this window's timer.
    void StartUpdateCheck(int source);
    CUpdateCheck& GetUpdateCheck() { return m_updateCheck; }
    // Whether this window still waits to report a check.
    bool IsUpdateReportPending() const { return m_updateTimer.IsRunning(); }
    // What sends the update check's request (tests put a fetcher that trusts their own server here).
    void SetUpdateFetcher(CUpdateCheck::Fetcher fetcher) { m_updateFetcher = std::move(fetcher); }
    std::string UpdateCheckUrl(int source) const;
    // Runs the welcome screen and then the command it ended with.
    void ShowWelcomeScreen();
    // Help > Welcome Screen: the welcome screen; with Shift (or else Ctrl) held, the window is sized to
    // 1014 x 720 (1114 x 784) and the remembered places of three dialogs are reset instead.
    void OnWelcomeScreenCommand(bool shiftDown, bool ctrlDown);
    void ShowAboutBox();


    // ---- projects ----
    // Opens a project: a file, a folder (an open dialog starts there) or "" (the current folder). A file
    // that fails to load changes neither the scene, the project path nor the histories.
    void OpenProject(const std::string& path, bool interactive, bool loadImages);
    // True when the caller may replace the project: no changes, No, or Yes and the project was saved.
    bool AskSaveModifiedProject();
    // Saves and, only when the save succeeded, makes `path` the project path. True when saved.
    bool SaveProjectToPath(const std::string& path);
    void OnNewProject();
    void OnOpenProject();
    void OnSaveProject();
    void OnSaveProjectAs();
    void OnRecentProject(int index);
    void OnRecentFolder(int index);
    // A file dropped onto the window: a project opens, anything else is ignored.
    void OpenDroppedFiles(const std::vector<std::string>& files);
    // Fills the File menu's recent projects and its "Recent Folders" popup.
    void UpdateHistoryMenus();
    // Prepares the Texture menu as it opens: the Design page's item states, the recent images (of the
    // selected object's kind) and the recent image folders.
    void UpdateTextureMenu(wxMenu* menu);
    CHistoryList& GetProjectsFoldersHistory() { return m_projectsFoldersHistory; }
    CHistoryList& GetImagesHistory() { return m_imagesHistory; }
    CHistoryList& GetModelImagesHistory() { return m_modelImagesHistory; }

    // ---- image file dialogs ----
    // The chosen image file ("" when cancelled); the current folder becomes its folder.
    std::string ChooseImageFile(const std::string& fileName, const std::string& folder);
    // Writes `image` where the user says, in the format the typed extension (else the filter) names.
    // False without an image or when cancelled; true otherwise, also after a failed write (reported).
    bool SaveImageAs(std::string& path, int* filterIndex, CDib* image, bool keepAlpha, int quality);

    // The file dialog in use (the toolkit's unless a test put its own).
    static void SetFileDialogRunner(FileDialogRunner runner);
    // Ends the run: the window hides and the loop that runs it returns.
    void EndMainWindow();
    void SetRunLoop(class wxEventLoopBase* loop) { m_runLoop = loop; }

private:
    void CreateControls();
    void CreateMenuBar();
    void CreatePages();
    void RegisterAnchors();
    void ApplyOutputDefaults();
    void LoadIconSet();
    void LoadHistoryLists();
    void DispatchArguments();
    // Every page, built or not (an unbuilt page ignores ApplyLanguage and UpdateControls: building it
    // brings it up to date).
    std::vector<CSidePage*> AllPages() const;
    std::vector<CSidePage*> TabPages() const;
    // Builds a tab page that is not built yet (nothing for null); the tab control asks for it.
    void BuildTabPage(CSidePage* page);
    // Has the tab control fill the page of a tab (building it when it is not built yet).
    void FillTab(int index);
    void EnableListButton(int id, bool enable);
    // The list image of object `index`; -1 when the image list has none for it.
    int ObjectIcon(int index) const;
    void UpdateUndoButtons();
    void BindHandlers();

    // Handlers.
    void OnCommand(wxCommandEvent& event);
    void OnEndLabelEdit(wxListEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnListContextMenu(wxListEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnDpiChanged(wxDPIChangedEvent& event);
    void OnLanguageCommand(int id);
    // The project commands of OnCommand; false for an id that is none of them.
    bool OnProjectCommand(int id);
    void OnMenuOpen(wxMenuEvent& event);
    SFileDialogAnswer RunFileDialog(const SFileDialogRequest& request);
    // Lowers the zoom of the first start's scene when the preview cuts it (see FitSceneIntoPreview).
    void FitStartSceneIntoPreview();
    // The places of a file dialog: the history's entries that are existing folders, oldest first.
    static std::vector<std::string> ExistingFolders(const CHistoryList& list);
    // The number of a template that --savetemplate writes; false when none was given.
    bool AskTemplateNumber(int& number);
    void InstallDropTarget();
    void SelectListItem(int index);
    void BindShellCommands();
    void BindCommandStates();
    void ApplyToolbarTips();
    void OnShellCommand(wxCommandEvent& event);
    void OnUpdateTimer(wxTimerEvent& event);

    std::vector<std::string> m_args;
    CSvgDib m_iconSet;
    CSplitterCtrl* m_listSplitter = nullptr;
    CSplitterCtrl* m_paneSplitter = nullptr;
    CStaticGLView m_view;
    CPreviewWindow* m_preview = nullptr;
    CTabCtrlEx* m_tabs = nullptr;
    CListCtrlEx* m_objectList = nullptr;
    std::vector<CButtonEx*> m_listButtons;
    CTransformationPage* m_transformationPage = nullptr;
    CProjectPage* m_projectPage = nullptr;
    CCameraPage* m_cameraPage = nullptr;
    CDesignPage* m_designPage = nullptr;
    CLightPage* m_lightPage = nullptr;
    CShadowPage* m_shadowPage = nullptr;
    CReflectionPage* m_reflectionPage = nullptr;
    std::vector<CButtonST*> m_toolButtons;
    wxWindow* m_toolbarBand = nullptr;
    std::vector<wxBitmap> m_toolbarIcons;  // the white band behind the tool buttons
    wxGauge* m_progress = nullptr;
    static std::chrono::milliseconds s_loadPumpAfter;
    // The smallest size GTK draws the progress bar in, as last measured while it was shown.
    wxSize m_progressLeast{1, 1};
    std::string m_projectPath = kNewProjectPath;
    CHistoryList m_imagesHistory;
    CHistoryList m_foldersHistory;
    CHistoryList m_projectsFoldersHistory;
    CHistoryList m_projectsHistory;
    CHistoryList m_modelImagesHistory;
    std::string m_lastSavedImage;
    std::string m_lastSavedAnimation;
    CHistoryList m_importedHistory;

    std::unique_ptr<ITaskbarProgress> m_taskbar;
    // The preview control's timers on the toolkit; handed back before the view goes.
    std::unique_ptr<CWxRenderScheduler> m_scheduler;
    CBusyCounter m_busy;
    int m_selectedIndex = 0;
    bool m_undoGuard = false;
    bool m_exitPosted = false;
    int m_iconSetMissing = 0;
    wxEventLoopBase* m_runLoop = nullptr;
    // The update check (one at a time, shared by the menu, start-up and the about box) and the timer
    // that reports it here; the timer's id is the source of the check it waits for.
    CUpdateCheck m_updateCheck;
    CUpdateCheck::Fetcher m_updateFetcher;
    wxTimer m_updateTimer;
    int m_updateSource = 0;
    bool m_startupBatch = false;
    // Start-up's DPI step leaves the preview's render to what follows it (the project the command line
    // opens renders its own scene); set only while the main window initialises.
    bool m_deferDpiRender = false;

    std::string m_placementSection;
    std::string m_placementEntry;
    bool m_placementSave = false;
    bool m_placementLoaded = false;
    // Saved as the window closed (later reports of its position are not where the user left it).
    bool m_placementSaved = false;
    // Whether the preview still shows the start's own scene, which is fitted again after each sizing.
    bool m_fitStartScene = false;
    wxRect m_normalRect;
    // Where the start put the window (its stored placement, or the middle of the work area at the
    // first start) until the desktop has shown it: a window manager that places normal windows itself
    // (one that honours only positions the user gave), or frames that turn out thicker than the toolkit
    // guessed before showing, are answered by putting the window there once more. Empty afterwards.
    wxRect m_startRect;
    int m_startPlacementsLeft = 2;
    wxLongLong m_shownAtMs = 0;
};

// The one main window while it exists (null before and after).
extern CPellanorDlg* g_MainDlg;

// Creates the main window, runs its start-up and shows it until it closes; the process exit status.
// Start-up's hand-over (g_RunPellanorDlg) calls it.
int RunPellanorDlg(const std::vector<std::string>& args);
