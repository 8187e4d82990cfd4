// The main window's project commands (new, open, save, save as, the recent projects and folders, files
// dropped onto the window) with the question that guards every replacement of a modified project, the
// File menu's history entries, and the two image file dialogs that pages and dialogs reach through
// g_MainDlg.
#include <unistd.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "app/logic/file_filters.h"
#include "app/logic/main_window_rules.h"
#include "app/logic/shell_services.h"
#include "app/logic/window_title.h"
#include "app/new_wizard.h"
#include "app/pellanor_dlg.h"
#include "pages/design_page.h"
#include "pages/enter_name_dialog.h"
#include "controls/command_menu.h"
#include "controls/logic/file_dialog_title.h"
#include "controls/model_load_progress.h"
#include "controls/xmessage_box.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "imaging/dib.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

constexpr const char* kCaption = "Lumivex";

wxFileDialog* g_runningFileDialog = nullptr;

FileDialogRunner& DialogRunner() {
    static FileDialogRunner runner;
    return runner;
}

std::string Translate(const char* key, const char* english) {
    return g_Language.TranslateText("Messages", key, english);
}

// "%s" of a message replaced by the text (the messages hold at most one).
std::string FormatText(const std::string& format, const std::string& text) {
    std::string result = format;
    const std::size_t at = result.find("%s");
    if (at != std::string::npos) result.replace(at, 2, text);
    return result;
}

// Shift held while a project is saved asks for the captured shadow image to be stored with it, so that
// the file opens without computing the shadow again. Read at the moment of writing.
bool StoreShadowTextureRequested() {
    return wxGetKeyState(WXK_SHIFT);
}

std::string FolderOf(const std::string& path) {
    return CPathParts(path).GetFolder();
}

// Dropped files reach the window through this target; the window decides what to do with them.
class CProjectDropTarget : public wxFileDropTarget {
public:
    explicit CProjectDropTarget(CPellanorDlg* owner) : m_owner(owner) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> files;
        for (const wxString& name : names) files.push_back(name.ToStdString(wxConvUTF8));
        // The drop ends before the project opens: the open may show dialogs of its own.
        m_owner->CallAfter([owner = m_owner, files] { owner->OpenDroppedFiles(files); });
        return true;
    }

private:
    CPellanorDlg* m_owner;
};

}  // namespace

SFileDialogAnswer RunToolkitFileDialog(wxWindow* parent, const SFileDialogRequest& request) {
    long style = request.save ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (request.save && request.overwritePrompt) style |= wxFD_OVERWRITE_PROMPT;
    const wxString title =
        wxString::FromUTF8(request.title.empty() ? FileDialogTitle(request.save ? EFileDialogTitle::SaveAs
                                                                                : EFileDialogTitle::Open)
                                                 : request.title);
    wxFileDialog dialog(parent, title, wxString::FromUTF8(request.folder),
                        wxString::FromUTF8(request.fileName),
                        wxString::FromUTF8(ToToolkitWildcard(request.filter)), style);
    dialog.SetFilterIndex(std::max(request.filterIndex, 1) - 1);
    for (const std::string& place : request.places) dialog.AddShortcut(wxString::FromUTF8(place));
    SFileDialogAnswer answer;
    g_runningFileDialog = &dialog;
    struct SRunning {
        ~SRunning() { g_runningFileDialog = nullptr; }
    } running;
    for (;;) {
        if (dialog.ShowModal() != wxID_OK) return answer;
        answer.path = dialog.GetPath().ToStdString(wxConvUTF8);
        answer.filterIndex = dialog.GetFilterIndex() + 1;
        if (!request.save || request.defaultExtension.empty()) break;
        // The dialog checked the name as typed; the name with the default extension is the one written.
        const std::string typed = answer.path;
        answer.path = AppendDefaultExtension(typed, "." + request.defaultExtension);
        if (answer.path == typed || !request.overwritePrompt || !FileExists(answer.path)) break;
        const std::string question =
            FormatText(Translate("overwrite", "'%s' already exists. Do you want to replace it?"),
                       CPathParts(answer.path).GetFileName());
        wxMessageDialog box(&dialog, wxString::FromUTF8(question), kCaption,
                            wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
        if (box.ShowModal() == wxID_YES) break;
    }
    answer.ok = true;
    return answer;
}

wxFileDialog* GetRunningFileDialog() {
    return g_runningFileDialog;
}

void CPellanorDlg::SetFileDialogRunner(FileDialogRunner runner) {
    DialogRunner() = std::move(runner);
}

SFileDialogAnswer CPellanorDlg::RunFileDialog(const SFileDialogRequest& request) {
    if (DialogRunner()) return DialogRunner()(this, request);
    return RunToolkitFileDialog(this, request);
}

std::vector<std::string> CPellanorDlg::ExistingFolders(const CHistoryList& list) {
    return FolderPlaces(list.GetItems());
}

void CPellanorDlg::InstallDropTarget() {
    SetDropTarget(new CProjectDropTarget(this));
}

bool CPellanorDlg::OnProjectCommand(int id) {
    if (id >= res::ID_RECENT_PROJECT_FIRST && id < res::ID_RECENT_PROJECT_FIRST + 10) {
        OnRecentProject(id - res::ID_RECENT_PROJECT_FIRST);
        return true;
    }
    if (id >= res::ID_RECENT_FOLDER_FIRST && id < res::ID_RECENT_FOLDER_FIRST + 16) {
        OnRecentFolder(id - res::ID_RECENT_FOLDER_FIRST);
        return true;
    }
    switch (id) {
        case res::IDC_NEW_PROJECT:
        case res::ID_NEW_PROJECT:
            OnNewProject();
            return true;
        case res::IDC_OPEN_PROJECT:
        case res::ID_OPEN_PROJECT:
            OnOpenProject();
            return true;
        case res::IDC_SAVE_PROJECT:
        case res::ID_SAVE_PROJECT:
            OnSaveProject();
            return true;
        case res::ID_SAVE_PROJECT_AS:
            OnSaveProjectAs();
            return true;
        default:
            return false;
    }
}

// ---- opening ----

void CPellanorDlg::OpenProject(const std::string& pathIn, bool interactive, bool loadImages) {
    m_fitStartScene = false;
    // A relative name (the command line's, a drop's) would mean another file once the current folder
    // moves: the title, the histories and the next Save keep the absolute path.
    std::string path = pathIn.empty() ? GetCurrentFolder() : AbsolutePath(pathIn);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (path.back() != '/' && path.back() != '\\') path += '/';
        SFileDialogRequest request;
        request.filter = BuildProjectFilter();
        request.defaultExtension = "lvp";
        request.folder = path;
        request.places = ExistingFolders(m_projectsFoldersHistory);
        request.title = CommandTitle(g_Language.Translate("Main menu", std::to_string(res::ID_OPEN_PROJECT),
                                                          "&Open Project...\tCtrl+O"));
        const SFileDialogAnswer answer = RunFileDialog(request);
        if (!answer.ok) return;
        path = AbsolutePath(answer.path);
    }
    if (!CPathParts(path).Exists()) {
        if (m_batchMode) return;
        // A stale menu entry goes away with its message, also one stored by a version that kept
        // relative names.
        for (CHistoryList* list : {&m_projectsFoldersHistory, &m_projectsHistory}) {
            list->Remove(path);
            if (pathIn != path) list->Remove(pathIn);
            list->Save();
        }
        ShowMessage(Translate("notfound", "Sorry, file not found!"), MB_OK | MB_ICONERROR, kCaption);
        return;
    }

    SetBusy(true, true);
    int rc = 0;
    {
        // A model the importer takes long on keeps the window awake, and can be cancelled.
        CModelLoadProgress loading(this);
        rc = m_view.LoadProject(path, "", 0, interactive ? 1 : 0, loadImages ? 1 : 0);
    }
    // The loader leaves the scene as it was when it fails; the path and the histories stay with it, so
    // that the next save cannot write over the file that did not load.
    const bool loaded = rc == 0;
    if (loaded || m_batchMode) {
        m_view.ResetUndoHistory();
        UpdateUndoButtons();
    }
    if (loaded) {
        m_projectPath = path;
        m_view.SetModified(0, 1);
        UpdateWindowTitle(-1);
    }
    RefreshPagesFromSelection(1);
    if (loaded && !m_batchMode) {
        m_projectsFoldersHistory.Add(FolderOf(path));
        m_projectsFoldersHistory.Save();
        m_projectsHistory.Add(path);
        m_projectsHistory.Save();
    }
    SetBusy(false, true);
    // The pages' refresh stopped the full render the load's quick preview asked for.
    if (loaded && interactive && !m_batchMode) m_view.ScheduleFullRender();
    // One box names the file and what is wrong with it: the loader's own, or this one.
    if (!loaded && !m_batchMode)
        if (const std::string text = ProjectNotOpenedText(rc, path, Translate); !text.empty())
            ShowMessage(text, MB_OK | MB_ICONERROR, kCaption);
}

void CPellanorDlg::OnOpenProject() {
    if (!AskSaveModifiedProject()) return;
    OpenProject(m_projectsFoldersHistory.GetAt(0), true, true);
}

void CPellanorDlg::OnRecentProject(int index) {
    if (index >= m_projectsHistory.GetCount() || !AskSaveModifiedProject()) return;
    OpenProject(m_projectsHistory.GetAt(index), true, true);
}

void CPellanorDlg::OnRecentFolder(int index) {
    if (index >= m_projectsFoldersHistory.GetCount() || !AskSaveModifiedProject()) return;
    OpenProject(m_projectsFoldersHistory.GetAt(index), true, true);
}

void CPellanorDlg::OpenDroppedFiles(const std::vector<std::string>& files) {
    if (files.empty() || !IsProjectFileName(files.front())) return;
    if (!AskSaveModifiedProject()) return;
    OpenProject(files.front(), true, true);
}

// ---- new ----

void CPellanorDlg::OnNewProject() {
    if (!AskSaveModifiedProject()) return;
    // The wizard builds the new scene as one undo step; cancelled (or unable to read its templates) it
    // leaves the project as it was, under its own name.
    CNewWizard wizard(*this);
    if (wizard.ShowModal() != wxID_OK) return;
    m_fitStartScene = false;
    UpdateUndoButtons();
    m_projectPath = kNewProjectPath;
    // The new project has no pictures of its own yet: Save Image and Save Animation must not offer the
    // previous project's files, which one click would overwrite.
    m_view.m_imageFileName.clear();
    m_view.m_videoFileName.clear();
    UpdateWindowTitle(-1);
    WriteProfileInt("", "Default background color", static_cast<int>(m_view.GetBackgroundColor()));
    WriteProfileInt("", "Default background transp", m_view.IsBackgroundTransparent());
    RefreshPagesFromSelection(1);
}

// ---- saving ----

bool CPellanorDlg::AskSaveModifiedProject() {
    if (!m_view.IsModified()) return true;
    const std::string question = FormatText(Translate("saveproject", "Do you want to save project '%s'?"),
                                            CPathParts(m_projectPath).GetFileName());
    const int answer =
        XMessageBox(this, question, kCaption, MB_YESNOCANCEL | MB_ICONQUESTION, &g_Language) & 0xFFFF;
    if (answer == IDNO) return true;
    if (answer != IDYES) return false;
    // Yes goes on only when the project was really saved: a cancelled Save As or a failed write keeps
    // the project that would otherwise be lost.
    if (IsNewProjectPath(m_projectPath)) {
        OnSaveProjectAs();
        return !IsNewProjectPath(m_projectPath) && !m_view.IsModified();
    }
    return SaveProjectToPath(m_projectPath);
}

bool CPellanorDlg::SaveProjectToPath(const std::string& pathIn) {
    const std::string path = AbsolutePath(pathIn);
    // The path becomes the project's only once the file is written: a failed save leaves the title, the
    // histories and the next Ctrl+S with the project as it was.
    if (!m_view.SaveProject(path, "", StoreShadowTextureRequested())) {
        ShowMessage(ProjectNotSavedText(CPathParts(path).GetFileName(), m_view.GetLastSaveError(), Translate),
                    MB_OK | MB_ICONERROR, kCaption);
        return false;
    }
    m_projectPath = path;
    m_projectsFoldersHistory.Add(FolderOf(path));
    m_projectsFoldersHistory.Save();
    m_projectsHistory.Add(path);
    m_projectsHistory.Save();
    UpdateWindowTitle(-1);
    return true;
}

void CPellanorDlg::OnSaveProject() {
    if (IsNewProjectPath(m_projectPath)) {
        OnSaveProjectAs();
        return;
    }
    const std::string question = FormatText(Translate("saveproject", "Do you want to save project '%s'?"),
                                            CPathParts(m_projectPath).GetFileName());
    const int answer = XMessageBox(this, question, kCaption, 0x1800024, &g_Language, "Save project warning", 0);
    if ((answer & 0xFFFF) == IDYES) SaveProjectToPath(m_projectPath);
}

bool CPellanorDlg::AskTemplateNumber(int& number) {
    CEnterNameDialog dialog(Translate("entertemplatenumber", "Enter template number"), this);
    if (dialog.ShowModal() != wxID_OK) return false;
    // The number is the text's leading digits (none: 0), as the project's template suffix reads it.
    number = std::atoi(dialog.GetEnteredName().c_str());
    return true;
}

void CPellanorDlg::OnSaveProjectAs() {
    const bool templateMode = m_args.size() > 1 && m_args[1] == "--savetemplate";
    int templateNumber = 0;
    if (templateMode && !AskTemplateNumber(templateNumber)) return;
    SFileDialogRequest request;
    request.save = true;
    request.filter = BuildProjectFilter();
    request.defaultExtension = "lvp";
    request.fileName = CPathParts(m_projectPath).GetFileName();
    // The project's own folder, else the last project folder; never wherever an image dialog left the
    // current folder (the textures, say).
    request.folder = ProjectDialogFolder(m_projectPath, m_projectsFoldersHistory.GetAt(0), wxGetHomeDir().ToStdString(wxConvUTF8));
    request.title = CommandTitle(g_Language.Translate("Main menu", std::to_string(res::ID_SAVE_PROJECT_AS),
                                                      "Save Project &As...\tCtrl+Shift+S"));
    request.overwritePrompt = true;
    request.places = ExistingFolders(m_projectsFoldersHistory);
    const SFileDialogAnswer answer = RunFileDialog(request);
    if (!answer.ok || answer.path.empty()) return;
    const std::string path = AbsolutePath(AppendDefaultExtension(answer.path, ".lvp"));
    if (templateMode) {
        if (!m_view.SaveProject(path, "_9999_" + std::to_string(templateNumber), StoreShadowTextureRequested()))
            ShowMessage(FormatText(Translate("cantsaveproject", "Sorry, can't save your project '%s'!"),
                                   CPathParts(path).GetFileName()),
                        MB_OK | MB_ICONERROR, kCaption);
        return;
    }
    SaveProjectToPath(path);
}

// ---- the File menu's histories ----

void CPellanorDlg::OnMenuOpen(wxMenuEvent& event) {
    event.Skip();
    wxMenu* menu = event.GetMenu();
    if (!menu) return;
    if (menu == FindMenuWithCommand(res::ID_OPEN_PROJECT)) UpdateHistoryMenus();
    else if (menu == FindMenuWithCommand(res::ID_TEXTURE_IMAGE)) UpdateTextureMenu(menu);

}

void CPellanorDlg::UpdateTextureMenu(wxMenu* menu) {
    if (!menu || !m_designPage) return;
    m_designPage->UpdateImageMenu(menu, true);
    const CHistoryList& images = m_designPage->IsCurrentObjectText() ? m_imagesHistory : m_modelImagesHistory;
    const struct {
        const CHistoryList& list;
        int firstId;
    } histories[] = {{images, res::ID_TEXTURE_RECENT_IMAGE_FIRST}, {m_foldersHistory, res::ID_TEXTURE_RECENT_FOLDER_FIRST}};
    // The entries can be chosen when an image can: while the Design page's image button is enabled.
    const wxWindow* imageButton = m_designPage->FindWindow(CDesignPage::IDC_SIDE_IMAGE);
    const bool enabled = imageButton && imageButton->IsEnabled();
    for (const auto& history : histories) {
        wxMenu* popup = FindMenuWithCommand(history.firstId, menu);
        FillHistoryMenu(history.list, popup, history.firstId, 0, 60);
        for (int k = 0; popup && k < history.list.GetMaxCount(); ++k)
            if (wxMenuItem* item = popup->FindChildItem(history.firstId + k))
                item->Enable(enabled && history.list.GetCount() > 0);
    }
}

void CPellanorDlg::UpdateHistoryMenus() {
    wxMenu* file = FindMenuWithCommand(res::ID_OPEN_PROJECT);
    wxMenu* folders = FindMenuWithCommand(res::ID_RECENT_FOLDER_FIRST);
    if (!file || !folders) {
        ShowMessage("Projects/folders history menu not found!", MB_OK | MB_ICONERROR, "");
        return;
    }
    FillHistoryMenu(m_projectsFoldersHistory, folders, res::ID_RECENT_FOLDER_FIRST, 0, 60);
    FillHistoryMenu(m_projectsHistory, file, res::ID_RECENT_PROJECT_FIRST, -2, 60);
    const int count = static_cast<int>(file->GetMenuItemCount());
    auto isSeparator = [file](int pos) {
        wxMenuItem* item = pos >= 0 ? file->FindItemByPosition(static_cast<size_t>(pos)) : nullptr;
        return item && item->IsSeparator();
    };
    if (m_projectsHistory.GetCount() > 0) {
        const int n = count - m_projectsHistory.GetCount();
        if (!isSeparator(n - 3)) file->InsertSeparator(static_cast<size_t>(n - 2));
    } else if (isSeparator(count - 2) && isSeparator(count - 3)) {
        file->Destroy(file->FindItemByPosition(static_cast<size_t>(count - 2)));
    }
}

// ---- image files ----

std::string CPellanorDlg::ChooseImageFile(const std::string& fileName, const std::string& folder) {
    SFileDialogRequest request;
    request.filter = BuildOpenImageFilter();
    request.fileName = fileName;
    request.folder = folder.empty() ? GetCurrentFolder() : folder;
    request.places = ExistingFolders(m_foldersHistory);
    const SFileDialogAnswer answer = RunFileDialog(request);
    if (!answer.ok) return {};
    const std::string chosenFolder = FolderOf(answer.path);
    if (!chosenFolder.empty() && chdir(chosenFolder.c_str()) != 0) {
        // The file was chosen; a folder that cannot become current changes nothing else.
    }
    return answer.path;
}

bool CPellanorDlg::SaveImageAs(std::string& path, int* filterIndex, CDib* image, bool keepAlpha,
                               int quality) {
    if (!image || image->GetWidth() == 0 || image->GetHeight() == 0) return false;
    SFileDialogRequest request;
    request.save = true;
    request.filter = BuildSaveImageFilter();
    request.defaultExtension = "png";
    request.fileName = path;
    request.overwritePrompt = true;
    if (path.empty()) {
        request.folder = GetCurrentFolder();
        request.filterIndex = 1;
    } else {
        request.folder = FolderOf(path);
        request.filterIndex = filterIndex ? *filterIndex : 1;
    }
    request.places = ExistingFolders(m_foldersHistory);
    const SFileDialogAnswer answer = RunFileDialog(request);
    if (!answer.ok) return false;
    const SImageSaveFormat format = ChooseImageSaveFormat(answer.filterIndex, answer.path);
    path = format.path;
    CDib& dib = *image;
    bool written = false;
    switch (format.formatId) {
        case 0:
            written = dib.SavePng(path, keepAlpha ? 32 : 24, 72);
            break;
        case 1:
            written = dib.SaveJpeg(path, true, quality, 72);
            break;
        case 2:
            written = dib.SaveGif(path, false);
            break;
        case 3:
            written = dib.SaveBmp(path, keepAlpha ? 32 : 24, false, 72);
            break;
        case 4:
            written = dib.SaveWebP(path, quality);
            break;
        default:
            break;
    }
    // Only a folder that received the file is offered again.
    if (written) m_foldersHistory.Add(FolderOf(path));
    else XMessageBox(this, Translate("error_common", "Error!"), kCaption, MB_OK | MB_ICONERROR, &g_Language);
    if (filterIndex) *filterIndex = format.filterIndex;
    return true;
}
