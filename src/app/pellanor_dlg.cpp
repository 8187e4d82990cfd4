// The main window's construction and its start-up (the fixed order of OnInitDialog), and the run that
// start-up hands over to.
#include "app/pellanor_dlg.h"
#include "app/wx_render_scheduler.h"

#include <unistd.h>
#include <wx/accel.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "app/batch/batch_run.h"
#include "app/batch_dialog.h"
#include "app/batch/pellanor_app.h"
#include "app/tour_main.h"
#include "app/launcher_entry_progress.h"
#include "app/batch/command_line_usage.h"
#include "app/logic/main_window_rules.h"
#include "app/logic/shell_services.h"
#include "app/preview_window.h"
#include "app/recommended_size_dialog.h"
#include "app/splash_screen_ex.h"
#include "app/window_app.h"
#include "controls/command_menu.h"
#include "controls/button_ex.h"
#include "controls/button_st.h"
#include "controls/colour_popup_xp.h"
#include "controls/dpi_support.h"
#include "controls/list_ctrl_ex.h"
#include "controls/splitter_ctrl.h"
#include "controls/tab_ctrl_ex.h"
#include "controls/xmessage_box.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "output/process_log.h"
#include "pages/camera_page.h"
#include "pages/design_page.h"
#include "pages/light_page.h"
#include "pages/project_page.h"
#include "pages/reflection_page.h"
#include "pages/shadow_page.h"
#include "pages/transformation_page.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "platform/timing_trace.h"
#include "res/main_window_resources.h"
#include "res/resource_ids.h"

CPellanorDlg* g_MainDlg = nullptr;

namespace {

// The zoom of new scenes until the user keeps one of their own ("Default zoom").
constexpr int kStockZoom = 50;

// Builds the popup that starts at lines[pos] (a kPopup line) up to its kEnd; pos ends past the kEnd.
wxMenu* BuildPopup(const std::vector<res::SMenuLine>& lines, std::size_t& pos) {
    auto* menu = new wxMenu;
    for (++pos; pos < lines.size(); ++pos) {
        const res::SMenuLine& line = lines[pos];
        switch (line.kind) {
            case res::SMenuLine::kEnd:
                return menu;
            case res::SMenuLine::kSeparator:
                menu->AppendSeparator();
                break;
            case res::SMenuLine::kPopup: {
                const wxString text = wxString::FromUTF8(line.text);
                menu->AppendSubMenu(BuildPopup(lines, pos), text);
                break;
            }
            case res::SMenuLine::kItem: {
                wxMenuItem* item =
                    menu->Append(line.id, wxString::FromUTF8(line.text), wxString(),
                                 (line.flags & res::kCheckable) ? wxITEM_CHECK : wxITEM_NORMAL);
                if ((line.flags & res::kChecked) == res::kChecked) item->Check(true);
                if (line.flags & res::kGrayed) item->Enable(false);
                break;
            }
        }
    }
    return menu;
}

int DataPixelsX(const wxWindow* w, int dlu) {
    return ScaleX(w, res::DluToPixelsX(dlu));
}
int DataPixelsY(const wxWindow* w, int dlu) {
    return ScaleY(w, res::DluToPixelsY(dlu));
}

}  // namespace

std::vector<std::pair<wxString, wxMenu*>> BuildMenuFromTable(const std::vector<res::SMenuLine>& lines) {
    const CWideCommandIds wideIds;
    // The table's top-level popups, parentless: each goes into a menu bar or is shown on its own.
    std::vector<std::pair<wxString, wxMenu*>> popups;
    for (std::size_t pos = 0; pos < lines.size(); ++pos) {
        if (lines[pos].kind != res::SMenuLine::kPopup) continue;
        const wxString title = wxString::FromUTF8(lines[pos].text);
        popups.emplace_back(title, BuildPopup(lines, pos));
    }
    return popups;
}

CPellanorDlg::CPellanorDlg(std::vector<std::string> args)
    : wxFrame(nullptr, res::IDD_PELLANOR_DIALOG, kProductTitle, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE),
      CResizableLayout(this, true),
      m_args(std::move(args)),
      m_scheduler(std::make_unique<CWxRenderScheduler>()) {
    // The main window never scrolls its content: it is laid out by its anchors and splitters only.
    m_contentScrolling = false;
    m_view.SetHost(this);
    m_view.SetScheduler(m_scheduler.get());
    if (m_args.size() > 1) m_view.SetArguments({m_args.begin() + 1, m_args.end()});
    CreateMenuBar();
    CreateControls();
    BindHandlers();
    BindShellCommands();
}

CPellanorDlg::~CPellanorDlg() {
    if (!m_placementSaved) SaveWindowRect();
    // A render still running reports to this window's controls: stop it while they exist, then let
    // the view report nowhere and keep its timers to itself. The pages and the preview window reach
    // the view; they go before it does.
    m_view.StopRender();
    m_view.SetHost(nullptr);
    m_view.SetScheduler(nullptr);
    DestroyChildren();
    if (g_MainDlg == this) g_MainDlg = nullptr;
}

void CPellanorDlg::CreateMenuBar() {
    auto* bar = new wxMenuBar;
    for (const auto& [title, popup] : BuildMenuFromTable(res::MainMenu())) bar->Append(popup, title);
    SetMenuBar(bar);
}

void CPellanorDlg::CreateControls() {
    SetClientSize(DataPixelsX(this, res::kMainDialogWidthDlu), DataPixelsY(this, res::kMainDialogHeightDlu));
    auto rectOf = [this](int id) {
        for (const res::SControlRect& c : res::MainDialogControls())
            if (c.id == id)
                return wxRect(DataPixelsX(this, c.x), DataPixelsY(this, c.y), DataPixelsX(this, c.cx),
                              DataPixelsY(this, c.cy));
        return wxRect();
    };
    // The tool buttons sit on white; the controls cover the rest of the client area.
    SetBackgroundColour(*wxWHITE);

    // Tool buttons in member order.
    for (const res::SButtonIcon& b : res::ToolbarButtonIcons()) {
        const wxRect r = rectOf(b.id);
        m_toolButtons.push_back(new CButtonST(this, b.id, "", r.GetPosition(), r.GetSize()));
    }
    const wxRect progress = rectOf(res::IDC_PROGRESS);
    m_progress = new wxGauge(this, res::IDC_PROGRESS, 100, progress.GetPosition(), progress.GetSize());

    for (const res::SButtonIcon& b : res::ListButtonIcons()) {
        const wxRect r = rectOf(b.id);
        m_listButtons.push_back(new CButtonEx(this, b.id, "", r.GetPosition(), r.GetSize()));
    }
    const wxRect list = rectOf(res::IDC_OBJECT_LIST);
    m_objectList = new CListCtrlEx(this, res::IDC_OBJECT_LIST, list.GetPosition(), list.GetSize(),
                                   wxLC_ICON | wxLC_EDIT_LABELS | wxLC_SINGLE_SEL | wxBORDER_THEME);
    const wxRect tabs = rectOf(res::IDC_TABS);
    m_tabs = new CTabCtrlEx(this, res::IDC_TABS, tabs.GetPosition(), tabs.GetSize());
    const wxRect horz = rectOf(res::IDC_SPLITTER_HORZ);
    m_listSplitter = new CSplitterCtrl(this, res::IDC_SPLITTER_HORZ, horz.GetPosition(), horz.GetSize());
    const wxRect vert = rectOf(res::IDC_SPLITTER_VERT);
    m_paneSplitter = new CSplitterCtrl(this, res::IDC_SPLITTER_VERT, vert.GetPosition(), vert.GetSize());
    const wxRect preview = rectOf(res::IDC_PREVIEW);
    m_preview = new CPreviewWindow(this, res::IDC_PREVIEW, m_view);
    m_preview->SetSize(preview);
}

CButtonEx* CPellanorDlg::GetListButton(int id) const {
    for (CButtonEx* b : m_listButtons)
        if (b->GetId() == id) return b;
    return nullptr;
}

CButtonST* CPellanorDlg::GetToolButton(int id) const {
    for (CButtonST* b : m_toolButtons)
        if (b->GetId() == id) return b;
    return nullptr;
}

std::vector<CSidePage*> CPellanorDlg::TabPages() const {
    return {m_designPage, m_transformationPage, m_cameraPage, m_lightPage, m_shadowPage, m_reflectionPage};
}

std::vector<CSidePage*> CPellanorDlg::AllPages() const {
    std::vector<CSidePage*> pages = {m_projectPage};
    for (CSidePage* p : TabPages()) pages.push_back(p);
    return pages;
}

CTransformationPage* CPellanorDlg::GetTransformationPage() {
    FillTab(1);
    return m_transformationPage;
}

CCameraPage* CPellanorDlg::GetCameraPage() {
    FillTab(2);
    return m_cameraPage;
}

CLightPage* CPellanorDlg::GetLightPage() {
    FillTab(3);
    return m_lightPage;
}

CShadowPage* CPellanorDlg::GetShadowPage() {
    FillTab(4);
    return m_shadowPage;
}

CReflectionPage* CPellanorDlg::GetReflectionPage() {
    FillTab(5);
    return m_reflectionPage;
}

// Through the tab control, which then knows the page is built.
void CPellanorDlg::FillTab(int index) {
    if (m_tabs) m_tabs->GetPage(index);
}

void CPellanorDlg::BuildTabPage(CSidePage* page) {
    if (!page || page->IsBuilt()) return;
    page->Build();
    if (timing_trace::Enabled()) timing_trace::Moment(("page built: " + page->GetSection()).c_str());
}

void CPellanorDlg::CreatePages() {
    // The project page has no tab: it lives hidden in the main window.
    m_projectPage = new CProjectPage(this, m_view);
    m_projectPage->Hide();
    m_designPage = new CDesignPage(m_tabs, m_view);
    timing_trace::Moment("pages: design");
    m_designPage->SetProjectPage(m_projectPage);
    m_designPage->SetObjectItemTextHandler([this](int index) { UpdateObjectItemText(index); });
    CDesignPage::SImageHost images;
    images.chooseFile = [this](const std::string& file, const std::string& folder) {
        return ChooseImageFile(file, folder);
    };
    images.saveAs = [this](std::string& path, int* filterIndex, CDib& image) {
        return SaveImageAs(path, filterIndex, &image, true, 95);
    };
    images.textImages = &m_imagesHistory;
    images.modelImages = &m_modelImagesHistory;
    images.folders = &m_foldersHistory;
    m_designPage->SetImageHost(std::move(images));
    m_designPage->SetRecommendedSizeRunner([this](wxWindow* parent) {
        CRecommendedSizeDialog dialog(parent, m_view);
        return dialog.ShowModal() == wxID_OK;
    });
    timing_trace::Moment("pages: design hosts");
    // The pages behind the other tabs start empty: nobody sees them before their tab is selected, and
    // each is built then (or when asked for), in the language and with the values of that moment.
    m_transformationPage = new CTransformationPage(m_tabs, m_view, CSidePage::kBuildLater);
    m_cameraPage = new CCameraPage(m_tabs, m_view, CSidePage::kBuildLater);
    m_lightPage = new CLightPage(m_tabs, m_view, CSidePage::kBuildLater);
    m_shadowPage = new CShadowPage(m_tabs, m_view, CSidePage::kBuildLater);
    m_reflectionPage = new CReflectionPage(m_tabs, m_view, CSidePage::kBuildLater);
    timing_trace::Moment("pages: other five");
    const auto& captions = res::TabCaptions();
    const std::vector<CSidePage*> pages = TabPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The camera page's tab is created as "Model" (its section); the language step names it ("Camera"
        // without a language file).
        CSidePage* page = pages[i];
        std::function<void()> fill;
        if (!page->IsBuilt()) fill = [this, page] { BuildTabPage(page); };
        m_tabs->AddPage(i == 2 ? captions[i].section : captions[i].caption, page, std::move(fill));
    }
    m_tabs->Lower();
}

void CPellanorDlg::RegisterAnchors() {
    const int l = GetProfileInt("", "Left pane scale", 0);
    AddAnchor(m_objectList, TOP_LEFT, ANCHOR{l, 0});
    for (CButtonEx* b : m_listButtons) AddAnchor(b, NOANCHOR, NOANCHOR);
    AddAnchor(m_tabs, TOP_LEFT, ANCHOR{l, 100});
    for (int id : {res::IDC_SAVE_IMAGE, res::IDC_SAVE_ANIMATION, res::IDC_OPEN_LAST_SAVED})
        AddAnchor(GetToolButton(id), ANCHOR{l, 0});
    AddAnchor(m_progress, ANCHOR{l, 0}, ANCHOR{100, 0});
    for (int id : {res::IDC_RENDER_PREVIEW, res::IDC_ZOOM_IN, res::IDC_ZOOM_OUT})
        AddAnchor(GetToolButton(id), ANCHOR{100, 0});
    AddAnchor(m_preview, ANCHOR{l, 0}, ANCHOR{100, 100});
    AddAnchor(m_listSplitter, TOP_LEFT, ANCHOR{l, 0});
    AddAnchor(m_paneSplitter, ANCHOR{l, 0}, ANCHOR{l, 100});
}

void CPellanorDlg::ApplyOutputDefaults() {
    const std::string img = "Save image", ani = "Save animation";
    m_view.SetZoom(static_cast<float>(static_cast<unsigned>(GetProfileInt("", "Default zoom", kStockZoom))), 0);
    m_view.SetTransparentBackground(GetProfileInt("", "Default background transp", 1) != 0 ? 1 : 0, 0);
    m_view.SetBackgroundColor(static_cast<std::uint32_t>(GetProfileInt("", "Default background color", -1)),
                              0);
    // The integer output defaults, in the order of the profile table.
    struct SIntDefault {
        const std::string& section;
        const char* key;
        int value;
        void (CStaticGLView::*setter)(int);
    };
    const SIntDefault before[] = {
        {img, "Default center scene", 1, &CStaticGLView::SetImageCenterScene},
        {img, "Default format", 0, &CStaticGLView::SetImageFormat},
        {img, "Default Jpeg quality", 95, &CStaticGLView::SetImageJpegQuality},
        {img, "Default WebP quality", 95, &CStaticGLView::SetImageWebpQuality},
        {img, "Default Gif err diff", 1, &CStaticGLView::SetImageGifErrorDiffusion},
        {ani, "Default center scene", 1, &CStaticGLView::SetVideoCenterScene},
        {ani, "Default format", 4, &CStaticGLView::SetVideoFormat},
        {ani, "Default rotate type", 0, &CStaticGLView::SetVideoRotateType},
        {ani, "Default rotate dir", 1, &CStaticGLView::SetVideoRotateDirection},
        {ani, "Default frames", 75, &CStaticGLView::SetVideoFrames},
    };
    const SIntDefault after[] = {
        {ani, "Default WebP quality", 95, &CStaticGLView::SetVideoWebpQuality},
        {ani, "Default Swf quality", 95, &CStaticGLView::SetVideoSwfQuality},
        {ani, "Default Gif err diff", 1, &CStaticGLView::SetVideoGifErrorDiffusion},
        {ani, "Default Avi codec", 0, &CStaticGLView::SetVideoAviCodec},
        {ani, "Default Avi quality", 0, &CStaticGLView::SetVideoAviQuality},
        {ani, "Default Avi flip", 0, &CStaticGLView::SetVideoAviFlip},
        {ani, "Default MP4 quality", 6000000, &CStaticGLView::SetVideoMp4Quality},
    };
    for (const SIntDefault& d : before) (m_view.*d.setter)(GetProfileInt(d.section, d.key, d.value));
    // The frame rate is kept as text: "12.5" is a rate of its own.
    m_view.SetVideoFrameRate(ParseFrameRate(GetProfileString(ani, "Default frame rate", "25")));
    for (const SIntDefault& d : after) (m_view.*d.setter)(GetProfileInt(d.section, d.key, d.value));
    m_view.m_autoPreview = GetProfileInt("", "Auto render", 1);
    wxMenuBar* bar = GetMenuBar();
    bar->Check(res::ID_AUTO_PREVIEW, m_view.m_autoPreview != 0);
    bar->Check(res::ID_CHECK_UPDATE_AT_STARTUP, GetProfileInt("", "Check update at startup", 1) != 0);
}

void CPellanorDlg::LoadIconSet() {
    m_iconSetMissing = 0;
    for (const res::SIconFile& icon : res::MainIconFiles()) {
        const std::string path = g_DataFolder + "models.dat|icons\\0\\" + icon.file;
        if (!m_iconSet.LoadFile(icon.key, path, 1.0, 1.0, 0.0, 1.0)) ++m_iconSetMissing;
    }
    if (m_iconSetMissing > 0)
        LogLine("main window: " + std::to_string(m_iconSetMissing) +
                " icons are missing from models.dat; their buttons show no picture");
}

void CPellanorDlg::LoadHistoryLists() {
    std::string root = kRegistryRoot;
    root += '\\';
    m_imagesHistory.Load(HKEY_CURRENT_USER, root + "Images 3D text history");
    m_foldersHistory.Load(HKEY_CURRENT_USER, root + "Folders history");
    if (m_foldersHistory.GetCount() == 0 && !g_TexturesFolder.empty()) m_foldersHistory.Add(g_TexturesFolder);
    m_projectsFoldersHistory.SetMaxCount(12);
    m_projectsFoldersHistory.Load(HKEY_CURRENT_USER, root + "Projects folders history");
    m_projectsHistory.SetMaxCount(10);
    m_projectsHistory.Load(HKEY_CURRENT_USER, root + "Projects history");
}

bool CPellanorDlg::OnInitDialog() {
    // 1. The Japanese edition starts in Japanese.
    if (IsJapaneseEdition(LUMIVEX_VERSION, g_Language.GetNames())) g_Language.LoadLanguage("japanese");
    // 2. The colour pickers' custom colours live in one section for the whole program.
    CColourPopupXP::SetDefaultSection("Custom colors");
    // 3. The base: every control anchored where it stands.
    CResizableLayout::OnInitDialog();
    m_normalRect = GetRect();
    // 4. The guided tour's overlay.
    CreateTourOverlay(*this);
    timing_trace::Moment("init: tour overlay");
    // 5. The program icon, at the sizes desktops ask for. A minimised window is drawn by the desktop
    // (task bar, window list), which shows this icon; the window itself paints nothing then.
    wxIconBundle icons;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        wxBitmap bitmap;
        if (!LoadScaledIcon(g_DataFolder + "models.dat|icons\\0\\lumivex.svg", size, size, &bitmap)) break;
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        icons.AddIcon(icon);
    }
    if (!icons.IsEmpty()) SetIcons(icons);
    timing_trace::Moment("init: program icons");
    // 6. Progress on the launcher, through the session bus when there is one (none: no progress shown).
    m_taskbar = CLauncherEntryProgress::Connect();
    // 7. The busy state starts empty.
    m_busy = CBusyCounter();
    // 8. Accelerator table 102: TranslateAccelerators reads it for every key the window hears (see
    // BindHandlers), so the tour can hold the shortcuts back.
    timing_trace::Moment("init: launcher progress");
    // 9. The language menu.
    BuildLanguageMenu();
    // 10. History lists.
    LoadHistoryLists();
    // 11. The Texture menu loses its view popup (the View menu has one) and "Recommended size...".
    if (wxMenu* texture = FindMenuWithCommand(res::ID_TEXTURE_IMAGE)) {
        for (int n = 0; n < 2 && texture->GetMenuItemCount() > 0; ++n)
            texture->Destroy(texture->FindItemByPosition(0));
        if (texture->FindChildItem(res::ID_TEXTURE_RECOMMENDED_SIZE))
            texture->Destroy(res::ID_TEXTURE_RECOMMENDED_SIZE);
    }
    timing_trace::Moment("init: language menu, histories");
    // 12. The preview control; without it there is nothing to show. The catalogue it reads may still be
    // on its way from start-up's worker: the scene's set-up waits for it.
    if (!m_view.InitPreview()) return false;
    timing_trace::Moment("init: preview control");
    // 13. Output defaults and the two menu checks.
    ApplyOutputDefaults();
    // 14. The object list: tips name the object's kind; its view style is written back at once.
    m_objectList->SetTooltipCallback(
        [](void* owner, int row, int) {
            return wxString::FromUTF8(static_cast<CPellanorDlg*>(owner)->ObjectListTooltipText(row));
        },
        this);
    SetObjectsViewStyle(GetObjectsViewStyle());
    // 15. The SVG icon set.
    LoadIconSet();
    timing_trace::Moment("init: icon set");
    // 16. Tool buttons on white.
    for (CButtonST* b : m_toolButtons) {
        b->SetFaceColor(*wxWHITE, false);
        b->SetDrawCaption(false);
    }
    for (const res::SButtonIcon& b : res::ToolbarButtonIcons()) GetToolButton(b.id)->SetToolTip(b.tip);
    for (const res::SButtonIcon& b : res::ListButtonIcons()) GetListButton(b.id)->SetToolTip(b.tip);
    // 17. DPI-sized resources. The preview's render waits: nobody sees it before the window is shown,
    // and a project named on the command line replaces the scene at once.
    m_deferDpiRender = true;
    RecreateDpiResources();
    m_deferDpiRender = false;
    timing_trace::Moment("init: dpi resources");
    // 18. Pages and tabs.
    CreatePages();
    timing_trace::Moment("init: pages");
    // 19. The list buttons ride above the list: three from its left edge, three from its right.
    for (int id : {res::IDC_OBJECT_ADD, res::IDC_OBJECT_DUPLICATE, res::IDC_OBJECT_DELETE})
        m_objectList->AttachControl(GetListButton(id), 0, false);
    for (int id : {res::IDC_OBJECT_RENAME, res::IDC_OBJECT_UP, res::IDC_OBJECT_DOWN})
        m_objectList->AttachControl(GetListButton(id), 2, false);
    // 20. No size grip.
    ShowSizeGrip(false);
    // 21. Anchors.
    RegisterAnchors();
    // 22. Splitters.
    m_listSplitter->AttachControl(m_objectList, SPLITTER_MOVE_BOTTOM);
    m_listSplitter->AttachControl(m_tabs, SPLITTER_MOVE_TOP);
    m_listSplitter->SetMaxSizes(-1, 300);
    for (wxWindow* w : {static_cast<wxWindow*>(m_objectList), static_cast<wxWindow*>(m_tabs),
                        static_cast<wxWindow*>(m_listSplitter)})
        m_paneSplitter->AttachControl(w, SPLITTER_MOVE_RIGHT);
    m_paneSplitter->AttachControl(m_preview, SPLITTER_MOVE_LEFT);
    m_paneSplitter->SetMaxSizes(48, 180);
    timing_trace::Moment("init: anchors, splitters");
    // 23. Texts.
    ApplyLanguageToUi();
    timing_trace::Moment("init: texts");
    // 24. What this build does not offer: the texture-size overview, the Models popup, the tour item.
    if (wxMenu* tools = FindMenuWithCommand(res::ID_RECOMMENDED_TEXTURE_SIZES))
        tools->Destroy(res::ID_RECOMMENDED_TEXTURE_SIZES);
    if (wxMenu* view = FindMenuWithCommand(res::ID_RENDER_PREVIEW); view && view->GetMenuItemCount() > 1)
        view->Destroy(view->FindItemByPosition(1));
    if (wxMenu* help = FindMenuWithCommand(res::ID_INTERACTIVE_TOUR)) help->Destroy(res::ID_INTERACTIVE_TOUR);
    // 25. Placement and splitter positions.
    m_placementSection = "";
    m_placementEntry = "Window position";
    m_placementSave = true;
    m_listSplitter->LoadPosition("", "Window position splitter horz");
    m_paneSplitter->LoadPosition("", "Window position splitter vert");
    // The side pane is never narrower than the Design page's layout (its font may be wider than the one the
    // window's own layout was measured with): the splitter gives it the missing width.
    const int needed = m_tabs->CalcSizeFromPage(wxSize(m_designPage->LayoutWidth(), 1)).x;
    if (const int missing = needed - m_tabs->GetSize().x; missing > 0) {
        m_paneSplitter->MoveBy(missing);
        UpdateAllAnchors();
    }
    // 26. First refresh, one undo state, title, not modified.
    RefreshPagesFromSelection(1);
    m_view.ResetUndoHistory();
    GetToolButton(res::IDC_UNDO)->Enable(false);
    GetToolButton(res::IDC_REDO)->Enable(false);
    UpdateWindowTitle(-1);
    m_view.SetModified(0, 1);
    // The scene the program made itself shows whole once the window has its size, unless the user chose
    // a zoom of their own for new scenes. The desktop may still size the window after it shows (a
    // restored placement, the frame's decorations learnt late), so the fit is made again after each
    // sizing while the scene is the untouched start scene.
    if (IsNewProjectPath(m_projectPath) && m_batchMode == 0 &&
        GetProfileInt("", "Default zoom", kStockZoom) == kStockZoom) {
        CallAfter([this] { FitStartSceneIntoPreview(); });
        m_fitStartScene = true;
        m_preview->SetSizedHandler([this] {
            // Only the scene of the start: once the user changed it or another project came, never again.
            if (m_fitStartScene && (!IsNewProjectPath(m_projectPath) || m_view.IsModified())) m_fitStartScene = false;
            if (m_fitStartScene) FitStartSceneIntoPreview();
        });
    }
    timing_trace::Moment("init: first refresh");
    // 27. The splash goes.
    if (g_SplashWnd) {
        if (g_SplashWnd->m_loadStart != 0) {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
            ShowMessage("Load time: " + std::to_string(now - g_SplashWnd->m_loadStart), MB_OK, "Lumivex");
        }
        g_SplashWnd->Hide();
        g_SplashWnd = nullptr;
    }
    // 28. The command line.
    DispatchArguments();
    // The render the DPI step left: needed when the command line rendered no scene of its own.
    if (!m_exitPosted && m_view.GetLastRenderRect().IsEmpty()) m_view.RequestRender(0);
    timing_trace::Moment("init: command line");
    // 29. The folder of the last project becomes the current folder.
    if (m_projectsHistory.GetCount() > 0) {
        const CPathParts last(m_projectsHistory.GetAt(0));
        const std::string folder = last.GetDrive() + last.GetFolder();
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            // A folder that has gone away leaves the current folder as it is.
        }
    }
    // 30. The automatic update check, unless this start-up ran a batch.
    if (!m_startupBatch && GetProfileInt("", "Check update at startup", 1) != 0) StartUpdateCheck(kUpdateAtStartup);
    // 31. Project files may be dropped onto the window.
    InstallDropTarget();
    // 32. The object list has the focus.
    m_objectList->SetFocus();
    return true;
}

void CPellanorDlg::DispatchArguments() {
    const CStartupDispatch d = DispatchStartupArguments(m_args);
    switch (d.kind) {
        case CStartupDispatch::kNone:
            // The welcome screen, once the tour has been completed, when the profile asks for it.
            if (!GetProfileString("", "Show tour", "").empty() && GetProfileInt("", "Show welcome screen", 1) != 0)
                CallAfter([this] { ShowWelcomeScreen(); });
            break;
        case CStartupDispatch::kTest:
            g_TestMode = true;
            break;
        case CStartupDispatch::kBatch: {
            if (d.batchArgs.empty()) {
                // Nothing to run: the usage, as a start without a display gives it, and no window.
                PrintCommandLineUsage(kBatchWithoutProject);
                m_exitCode = 1;
                m_exitPosted = true;
                break;
            }
            m_startupBatch = true;
            LoadWindowRect();
            // With a display the run shows its log in the progress window.
            const CBatchOutcome outcome = RunBatchWithProgress(*this, m_projectPath, d.batchArgs);
            // A batch started from the command line ends the program with its status, as a headless one does.
            m_exitCode = outcome.ExitStatus();
            m_exitPosted = true;
            break;
        }
        case CStartupDispatch::kIgnored:
            break;
        case CStartupDispatch::kOpen:
            // The window shows first: a project whose models take long to read opens in a window that
            // is there, repaints and says what it waits for. The name is made absolute now, as start-up
            // moves the current folder before the project opens.
            CallAfter([this, path = d.path.empty() ? GetCurrentFolder() : AbsolutePath(d.path)] {
                OpenProject(path, true, true);
            });
            break;
    }
}

void CPellanorDlg::SetProjectPath(const std::string& path) {
    m_projectPath = path;
    UpdateWindowTitle(-1);
}

void CPellanorDlg::EndMainWindow() {
    // The placement is taken while the window still stands where the user left it: once hidden, the
    // desktop takes its frame away and may report the window somewhere else.
    if (IsShown()) {
        SaveWindowRect();
        m_placementSaved = true;
    }
    Hide();
    // The window may close while a dialog of its own runs a loop inside the window's: the window's loop
    // then ends once control comes back to it.
    if (m_runLoop) m_runLoop->ScheduleExit(0);
}

int RunPellanorDlg(const std::vector<std::string>& args) {
    // A desktop ending the session (or a script) asks with SIGTERM: the window closes as if the user had
    // closed it, so that start-up's shut-down still writes the settings back.
    if (wxTheApp)
        wxTheApp->SetSignalHandler(SIGTERM, [](int) {
            if (g_MainDlg) g_MainDlg->EndMainWindow();
        });
    timing_trace::Moment("main window: start");
    auto* dlg = new CPellanorDlg(args);
    timing_trace::Moment("main window: constructed");
    g_MainDlg = dlg;
    if (!dlg->OnInitDialog()) {
        dlg->Destroy();
        g_MainDlg = nullptr;
        return 1;
    }
    int rc = dlg->GetExitCode();
    if (!dlg->IsExitPosted()) {
        timing_trace::Moment("main window: initialised");
        dlg->Show();
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        dlg->SetRunLoop(&loop);
        rc = loop.Run();
        dlg->SetRunLoop(nullptr);
    }
    g_MainDlg = nullptr;
    delete dlg;
    return rc;
}
