// CBatchProcessingDialog: composes a batch run of the current project without typing a command line:
// the project file or a mask of project files, the image for each side of each object or a mask of
// images to iterate, and the values of the batch options. It shows the equivalent command line, copies
// it to the clipboard (quoted for a POSIX shell), stores its settings in the project and, on Start,
// leaves the argument vector in BatchArgs for the batch engine.
#pragma once

#include <string>
#include <vector>

#include "app/batch/batch_run.h"
#include "app/logic/batch_command.h"
#include "controls/resizable_dialog.h"

class CButtonEx;
class CListCtrlEx;
class CPellanorDlg;
class CSplitterCtrl;
class CXGroupBox;
class wxCheckBox;
class wxComboBox;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

// Window ids of the dialog and its controls.
namespace batchdlg {
inline constexpr int IDD = 321;
inline constexpr int IDC_START = 1, IDC_CANCEL = 2, IDC_HELP = 3, IDC_SAVE = 4;
inline constexpr int IDC_TEXTURES_GROUP = 1023, IDC_PROJECT_GROUP = 1077, IDC_COMMAND_GROUP = 1078;
inline constexpr int IDC_PROJECT_LIST = 1082, IDC_BROWSE = 1083, IDC_CLEAR = 1085, IDC_MACROS = 1086,
                     IDC_COPY = 1087;
inline constexpr int IDC_OBJECT_LIST = 1207, IDC_TEXTURE_LIST = 1227, IDC_SPLITTER = 1263, IDC_ENABLE = 1280,
                     IDC_COMMAND_LINE = 1288, IDC_CELL_EDITOR = 1293, IDC_PARAM_COMBO = 1295,
                     IDC_VALUE = 1296, IDC_PARAM_LABEL = 1297;
}  // namespace batchdlg

// The row and caret position where the texture list's last edit ended; the macros menu inserts there.
struct BatchEditCaretPos {
    int row = -1;
    int position = -1;
};
extern BatchEditCaretPos BatchEditCaret;

class CBatchProcessingDialog : public CResizableDialog {
public:
    explicit CBatchProcessingDialog(CPellanorDlg* owner);
    ~CBatchProcessingDialog() override;

    bool OnInitDialog() override;
    // 1 after Start, 4 after Save, 2 after Cancel or closing.
    int DoModal();

    std::vector<std::string> BatchArgs;

    // The values, the object types and the mask.
    CBatchModel& Model() { return m_model; }
    // Moves the mask (kind 0 none, 1 project, 2 image on `row` of the selected object).
    void SetBatchMask(int kind, int row);
    // Rebuilds BatchArgs and the command-line field; 1 when more than one mask was found.
    int BuildBatchCommandLine();
    // What the copy button puts on the clipboard: the program with "-b" and BatchArgs, each quoted for
    // a POSIX shell.
    std::string ShellLine() const;
    // The program the command line starts (the running program unless set).
    void SetProgramPath(const std::string& path) { m_programPath = path; }

    // Commands (also reached from the controls).
    void OnBrowseTexture();
    void OnClearTexture();
    void OnCopyCommandLine();
    void ShowMacrosMenu();
    void InsertMacro(int command);
    void OnStartBatch();
    void OnSaveBatch();
    void OnBatchHelp();
    void OnParameterSelected();
    void OnBatchValueChanged();
    void SelectObject(int row);

    void AfterDpiChange() override;

    // Controls (tests drive them).
    CListCtrlEx* GetProjectList() const { return m_projectList; }
    CListCtrlEx* GetObjectList() const { return m_objectList; }
    CListCtrlEx* GetTextureList() const { return m_textureList; }
    wxComboBox* GetParamCombo() const { return m_paramCombo; }
    wxTextCtrl* GetValueField() const { return m_valueField; }
    wxCheckBox* GetEnableBox() const { return m_enableBox; }
    wxTextCtrl* GetCommandLineField() const { return m_commandLine; }
    wxTextCtrl* GetCellEditor() const { return m_cellEditor; }
    const std::vector<BatchParamEntry>& GetParamEntries() const { return m_entries; }
    int GetSelectedObject() const { return m_selectedObject; }
    bool IsMaskWarningShown() const { return m_maskWarned; }

private:
    void CreateControls();
    void FillTextureList();
    void SyncTextureRows();
    void SyncProjectRow();
    void SyncValueControls();
    void ReadProjectRow();
    void ReadTextureRows();
    void StoreShownValue();
    void StoreBatchSettings(int code);
    void UpdateRowButtons();
    BatchProjectInfo ProjectInfo() const;
    int SelectedTextureRow() const;
    int SideRowCount(int object, std::vector<int>* ids, std::vector<std::string>* labels) const;

    void OnProjectChecked(wxListEvent& event);
    void OnTextureChecked(wxListEvent& event);
    void OnProjectEditEnd(wxListEvent& event);
    void OnTextureEditEnd(wxListEvent& event);
    void OnTextureSelChanged(wxListEvent& event);
    void OnObjectSelChanged(wxListEvent& event);
    void OnTextureActivated(wxListEvent& event);
    void OnBatchSplitterMoved();
    // The gap between the bar and the controls above it whose bottom edge follows it.
    int MeasureSplitterRoom() const;

    static bool RememberEditCaret(wxWindow** editor, int row, int column, wxString& text, std::uint32_t value,
                                  CListCtrlEx* list, bool accept);

    CPellanorDlg* m_owner;
    CBatchModel m_model;
    std::vector<BatchParamEntry> m_entries;
    int m_selectedObject = -1;
    int m_checkValue = 0;
    std::string m_programPath;
    bool m_syncing = false;
    bool m_maskWarned = false;

    CListCtrlEx* m_projectList = nullptr;
    CListCtrlEx* m_objectList = nullptr;
    CXGroupBox* m_projectGroup = nullptr;
    CXGroupBox* m_texturesGroup = nullptr;
    CXGroupBox* m_commandGroup = nullptr;
    CButtonEx* m_macrosButton = nullptr;
    CButtonEx* m_browseButton = nullptr;
    CButtonEx* m_clearButton = nullptr;
    CListCtrlEx* m_textureList = nullptr;
    wxTextCtrl* m_commandLine = nullptr;
    wxTextCtrl* m_cellEditor = nullptr;
    wxStaticText* m_paramLabel = nullptr;
    wxComboBox* m_paramCombo = nullptr;
    wxTextCtrl* m_valueField = nullptr;
    wxCheckBox* m_enableBox = nullptr;
    CButtonEx* m_copyButton = nullptr;
    CSplitterCtrl* m_splitter = nullptr;
    int m_splitterRoom = 0;  // measured before the stored offset is applied
    wxButton* m_startButton = nullptr;
};

// The main window's Batch Processing command: a new or modified project is saved first (after a question;
// No, a cancelled Save As or a failed save end the command), then the dialog runs; after Start the project
// is saved again, the batch runs over the dialog's arguments with the progress window, a non-zero result
// is reported, the project is opened again whatever the result, and a run that started ends with a word
// on how many files it did and how many failed. Returns the batch result (0 also when
// nothing ran).
int RunBatchProcessingCommand(CPellanorDlg& owner);
// The question and save before the dialog; true when the project is saved and unchanged.
bool AskSaveBeforeBatch(CPellanorDlg& owner);
// The word the window gives at the end of a run: finished or cancelled, the files worked on and how many
// of them failed; a warning icon when not all went well.
std::string BatchEndText(const CBatchOutcome& outcome);
unsigned BatchEndIcon(const CBatchOutcome& outcome);
// Runs the batch over `args` in the main window's scene with the progress window, `project` being the one
// the scene holds. The main window is in batch mode meanwhile; the log also goes to the program's log.
CBatchOutcome RunBatchWithProgress(CPellanorDlg& owner, const std::string& project,
                                   const std::vector<std::string>& args);
