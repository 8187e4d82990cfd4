/*
 * Lets the user put together the command line of a batch run for the open project, and runs it
 * inside the program. The dialog's tables and value controls are a view of m_model: handlers read
 * them into the model, change it, write it back with the Sync functions and rebuild the line,
 * which also leaves the argument list in BatchArgs. m_syncing marks the times when code and not
 * the user changes a control. RunBatchProcessingCommand is the way through it all: save the
 * project, show the dialog, save again, run with the progress window, open the project again.
 */
#include "app/batch_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/batch/batch_run.h"
#include "app/logic/help_topics.h"
#include "app/logic/shell_services.h"
#include "app/logic/window_title.h"
#include "app/pellanor_dlg.h"
#include "controls/button_ex.h"
#include "controls/command_menu.h"
#include "controls/dpi_support.h"
#include "controls/list_ctrl_ex.h"
#include "controls/logic/file_dialog_title.h"
#include "controls/logic/message_box_logic.h"
#include "controls/model_load_progress.h"
#include "controls/splitter_ctrl.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "controls/xmessage_box.h"
#include "engine/model_type.h"
#include "foundation/language.h"
#include "foundation/string_conversions.h"
#include "output/dialogs/process_dialog.h"
#include "platform/launch_environment.h"
#include "platform/message_sink.h"
#include "platform/registry.h"

using namespace batchdlg;

// Row and caret position of the last edit in the image table. RememberEditCaret writes it when an
// edit ends and InsertMacro reads it, so that a macro lands where the user was typing.
BatchEditCaretPos BatchEditCaret;

namespace {

std::string ToUtf8(const wxString& s) { return s.ToStdString(wxConvUTF8); }
wxString FromUtf8(const std::string& s) { return wxString::FromUTF8(s); }

std::string Tr(const std::string& section, const std::string& key, const std::string& def) {
    return g_Language.Translate(section, key, def);
}

// Accepts both kinds of slash: "/pics/a.png" and "C:\pics\a.png" both give "a.png". A path that
// ends in a slash gives an empty text, one without a slash comes back whole.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Dialog units of the template into pixels.
wxRect Dlu(wxWindow* w, int x, int y, int cx, int cy) {
    const wxPoint p = w->ConvertDialogToPixels(wxPoint(x, y));
    const wxSize s = w->ConvertDialogToPixels(wxSize(cx, cy));
    return wxRect(p, s);
}

}  // namespace

CBatchProcessingDialog::CBatchProcessingDialog(CPellanorDlg* owner)
    : CResizableDialog(IDD, owner, "Batch Processing"), m_owner(owner) {
    // The command line shown and run names the launcher, as a user starts the program.
    m_programPath = LauncherBeside(ToUtf8(wxStandardPaths::Get().GetExecutablePath()));
    // The order matters: the controls are placed for this client size, and OnInitDialog anchors
    // and fills controls that CreateControls must have made.
    SetClientSize(ConvertDialogToPixels(wxSize(347, 370)));
    CreateControls();
    SetEscapeId(IDC_CANCEL);
    SetAffirmativeId(IDC_START);
    OnInitDialog();
}

CBatchProcessingDialog::~CBatchProcessingDialog() = default;

// Positions are dialog units of a 347 by 370 template, turned into pixels by Dlu, so the layout
// follows the dialog's font. Lists, groups and the splitter take their rectangle in the
// constructor, most others get it from make.
void CBatchProcessingDialog::CreateControls() {
    auto at = [this](int x, int y, int cx, int cy) { return Dlu(this, x, y, cx, cy); };
    // Sizes a control after its construction and returns it with its own type, so that creating,
    // placing and storing it fit in one expression.
    auto make = [](auto* control, const wxRect& r) {
        control->SetSize(r);
        return control;
    };
    wxRect r = at(7, 4, 333, 46);
    m_projectGroup = new CXGroupBox(this, IDC_PROJECT_GROUP, "Project", r.GetPosition(), r.GetSize());
    r = at(14, 16, 319, 28);
    m_projectList = new CListCtrlEx(this, IDC_PROJECT_LIST, r.GetPosition(), r.GetSize(),
                                    wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME);
    r = at(7, 54, 333, 44);
    m_objectList = new CListCtrlEx(this, IDC_OBJECT_LIST, r.GetPosition(), r.GetSize(),
                                   wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME);
    // The list starts as a report; the objects show as the main window's list shows them.
    m_objectList->SetSingleStyle(CPellanorDlg::GetObjectsViewStyle() == 0 ? wxLC_LIST : wxLC_ICON);
    r = at(7, 102, 333, 132);
    m_texturesGroup = new CXGroupBox(this, IDC_TEXTURES_GROUP, "Textures", r.GetPosition(), r.GetSize());
    m_macrosButton = make(new CButtonEx(this, IDC_MACROS), at(14, 114, 14, 14));
    m_browseButton = make(new CButtonEx(this, IDC_BROWSE), at(300, 114, 14, 14));
    m_clearButton = make(new CButtonEx(this, IDC_CLEAR), at(318, 114, 14, 14));
    r = at(14, 130, 319, 98);
    m_textureList = new CListCtrlEx(this, IDC_TEXTURE_LIST, r.GetPosition(), r.GetSize(),
                                    wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME);
    r = at(7, 236, 333, 4);
    m_splitter = new CSplitterCtrl(this, IDC_SPLITTER, r.GetPosition(), r.GetSize());
    r = at(7, 242, 333, 100);
    m_commandGroup = new CXGroupBox(this, IDC_COMMAND_GROUP, "Command Line", r.GetPosition(), r.GetSize());
    m_paramLabel = make(new wxStaticText(this, IDC_PARAM_LABEL, "Parameters"), at(14, 258, 48, 9));
    m_paramCombo = new wxComboBox(this, IDC_PARAM_COMBO, wxString(), at(64, 255, 150, 14).GetPosition(),
                                  at(64, 255, 150, 14).GetSize(), 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
    // The text field and the check box below share one place beside the combo. SyncValueControls
    // shows the one that suits the chosen parameter and hides the other.
    m_valueField = make(new wxTextCtrl(this, IDC_VALUE), at(218, 255, 115, 14));
    m_enableBox = make(new wxCheckBox(this, IDC_ENABLE, "Enable"), at(218, 256, 115, 12));
    m_commandLine = make(new wxTextCtrl(this, IDC_COMMAND_LINE, wxString(), wxDefaultPosition, wxDefaultSize,
                                        wxTE_MULTILINE | wxTE_READONLY),
                         at(14, 274, 299, 62));
    m_copyButton = make(new CButtonEx(this, IDC_COPY), at(317, 274, 16, 16));
    // One edit field serves both the project list and the image list. It has no place of its own
    // in the layout and stays hidden until a cell is edited.
    m_cellEditor = new wxTextCtrl(this, IDC_CELL_EDITOR, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxTE_PROCESS_ENTER | wxBORDER_SIMPLE);
    m_cellEditor->Hide();
    make(new wxButton(this, IDC_HELP, "Help"), at(7, 349, 50, 14));
    m_startButton = make(new wxButton(this, IDC_START, "Start"), at(182, 349, 50, 14));
    make(new wxButton(this, IDC_SAVE, "Save"), at(236, 349, 50, 14));
    make(new wxButton(this, IDC_CANCEL, "Cancel"), at(290, 349, 50, 14));
    m_startButton->SetDefault();

    // The handlers are bound after the last control exists, since many of them reach through
    // several controls, for example to rebuild the command line.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseTexture(); }, IDC_BROWSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearTexture(); }, IDC_CLEAR);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopyCommandLine(); }, IDC_COPY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowMacrosMenu(); }, IDC_MACROS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartBatch(); }, IDC_START);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveBatch(); }, IDC_SAVE);
    // A second ending (Escape or Cancel arriving as the dialog already ends) is no second EndModal.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (IsModal()) EndModal(IDC_CANCEL); }, IDC_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBatchHelp(); }, IDC_HELP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBatchSplitterMoved(); }, IDC_SPLITTER);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnParameterSelected(); }, IDC_PARAM_COMBO);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBatchValueChanged(); }, IDC_ENABLE);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnBatchValueChanged(); }, IDC_VALUE);
    // Ticking and unticking share one handler, which tells them apart by the event type.
    Bind(wxEVT_LIST_ITEM_CHECKED, &CBatchProcessingDialog::OnProjectChecked, this, IDC_PROJECT_LIST);
    Bind(wxEVT_LIST_ITEM_UNCHECKED, &CBatchProcessingDialog::OnProjectChecked, this, IDC_PROJECT_LIST);
    Bind(wxEVT_LIST_END_LABEL_EDIT, &CBatchProcessingDialog::OnProjectEditEnd, this, IDC_PROJECT_LIST);
    Bind(wxEVT_LIST_ITEM_CHECKED, &CBatchProcessingDialog::OnTextureChecked, this, IDC_TEXTURE_LIST);
    Bind(wxEVT_LIST_ITEM_UNCHECKED, &CBatchProcessingDialog::OnTextureChecked, this, IDC_TEXTURE_LIST);
    Bind(wxEVT_LIST_END_LABEL_EDIT, &CBatchProcessingDialog::OnTextureEditEnd, this, IDC_TEXTURE_LIST);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CBatchProcessingDialog::OnTextureSelChanged, this, IDC_TEXTURE_LIST);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CBatchProcessingDialog::OnTextureActivated, this, IDC_TEXTURE_LIST);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CBatchProcessingDialog::OnObjectSelChanged, this, IDC_OBJECT_LIST);
}

// Counts the rows object o has in the image table and, where asked, appends their slot ids and
// labels. Both lists grow in the same order, so ids[r] and labels[r] belong to row r. OnInitDialog
// needs counts and ids, FillTextureList ids and labels; going through one function keeps their
// rows in step.
int CBatchProcessingDialog::SideRowCount(int o, std::vector<int>* ids, std::vector<std::string>* labels) const {
    const CPellanorView& scene = m_owner->GetPreview().GetScene();
    const int type = scene.GetObjectType(o);
    int rows = 0;
    if (type == kBatchTextObjectType) {
        // A text object lists its slots without a test for user pictures, but at most 20: with 25
        // slots the table shows the first 20.
        const int count = std::min(scene.GetSideCount(o), 20);
        for (int j = 0; j < count; ++j, ++rows) {
            const int id = scene.GetSideSlotId(j, o);
            if (ids) ids->push_back(id);
            if (!labels) continue;
            const std::string file = scene.GetSlotFile(id, o);
            std::string label;
            // A gradient slot is named as such even when it also has a file; other slots show the
            // file name without its folder.
            if (scene.GetSlotKind(id, o) == 4)
                label = Tr("Messages", "gradient", "Gradient");
            else if (!file.empty())
                label = FileNameOf(file);
            // A slot without an image still gets a name, so no row is blank.
            if (label.empty()) label = Tr("Batch processing", "textslot", "Image") + " " + std::to_string(j + 1);
            labels->push_back(label);
        }
        return rows;
    }
    // An object whose type has no catalogue entry has no rows, so it offers nothing to replace.
    CModelType* model = FindModelType(type, -1);
    if (!model) return 0;
    const int variation = scene.GetObjectVariation(o);
    const int count = scene.GetSideCount(o);
    for (int j = 0; j < count; ++j) {
        // A side is listed when it takes a user picture at all; the catalogue entry's current texture
        // set is not the object's, so it cannot say which sides the object shows pictures on.
        if (!model->IsSideCustomizable(-1, j, false, variation)) continue;
        ++rows;
        if (ids) ids->push_back(scene.GetSideSlotId(j, o));
        if (labels) {
            const std::string side = model->GetSideName(variation, j);
            // The translation key is the side's name with "image" added, so a side "front" is
            // looked up as "frontimage", with the plain name as the default text.
            labels->push_back(Tr("Messages", side + "image", side));
        }
    }
    return rows;
}

// Runs once from the constructor. The sequence is anchors and splitter, columns, objects,
// parameters, stored values, first display and last the saved layout; later steps use what the
// earlier ones set up.
bool CBatchProcessingDialog::OnInitDialog() {
    CResizableDialog::OnInitDialog();
    TranslateDialog(g_Language, "Batch", this);
    SetDialogHints(g_Language, "Batch", this);
    ShowSizeGrip(true);

    for (wxWindow* w : {static_cast<wxWindow*>(m_projectGroup), static_cast<wxWindow*>(m_projectList),
                        static_cast<wxWindow*>(m_objectList)})
        AddAnchor(w, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_texturesGroup, TOP_LEFT, BOTTOM_RIGHT);
    AddAnchor(m_textureList, TOP_LEFT, BOTTOM_RIGHT);
    // These get no anchor because the image list places them: the three buttons are attached to
    // its columns further down, and the edit field is its cell editor.
    for (wxWindow* w : {static_cast<wxWindow*>(m_macrosButton), static_cast<wxWindow*>(m_browseButton),
                        static_cast<wxWindow*>(m_clearButton), static_cast<wxWindow*>(m_cellEditor)})
        AddAnchor(w, NOANCHOR, NOANCHOR);
    for (wxWindow* w : {static_cast<wxWindow*>(m_commandGroup), static_cast<wxWindow*>(m_valueField),
                        static_cast<wxWindow*>(m_enableBox), static_cast<wxWindow*>(m_commandLine),
                        static_cast<wxWindow*>(m_splitter)})
        AddAnchor(w, BOTTOM_LEFT, BOTTOM_RIGHT);
    for (wxWindow* w : {static_cast<wxWindow*>(m_paramLabel), static_cast<wxWindow*>(m_paramCombo),
                        FindWindow(IDC_HELP)})
        AddAnchor(w, BOTTOM_LEFT, NOANCHOR);
    AddAnchor(m_copyButton, BOTTOM_RIGHT, BOTTOM_RIGHT);
    for (int id : {IDC_START, IDC_SAVE, IDC_CANCEL}) AddAnchor(FindWindow(id), BOTTOM_RIGHT, NOANCHOR);
    m_splitter->AttachControl(m_textureList, SPLITTER_MOVE_BOTTOM);
    m_splitter->AttachControl(m_texturesGroup, SPLITTER_MOVE_BOTTOM);
    m_splitter->AttachControl(m_commandGroup, SPLITTER_MOVE_TOP);
    m_splitter->AttachControl(m_commandLine, SPLITTER_MOVE_TOP);
    for (wxWindow* w : {static_cast<wxWindow*>(m_paramLabel), static_cast<wxWindow*>(m_paramCombo),
                        static_cast<wxWindow*>(m_valueField), static_cast<wxWindow*>(m_enableBox),
                        static_cast<wxWindow*>(m_copyButton)})
        m_splitter->AttachControl(w, SPLITTER_MOVE_TOP | SPLITTER_MOVE_BOTTOM);

    CStaticGLView& view = m_owner->GetPreview();
    const CPellanorView& scene = view.GetScene();
    const int n = scene.GetObjectCount();
    m_enableBox->Hide();

    // The project list: one row, the mask check box and the project.
    const int dpi = WindowDpi(this).m_dpiX > 0 ? WindowDpi(this).m_dpiX : 96;
    m_projectList->EnableCheckBoxes(true);
    m_projectList->InsertColumn(0, FromUtf8(Tr("Messages", "maskproject", "Mask")));
    m_projectList->InsertColumn(1, FromUtf8(Tr("Messages", "file", "Project file")));
    m_projectList->SetDefaultEditor(nullptr, nullptr, m_cellEditor);
    m_projectList->SetColumnReadOnly(0, true);
    m_projectList->InsertTextItem(0, wxString());

    m_textureList->EnableCheckBoxes(true);
    m_textureList->InsertColumn(0, FromUtf8(Tr("Messages", "maskside", "Side")));
    m_textureList->InsertColumn(1, FromUtf8(Tr("Messages", "texture", "Image")));
    // The callback stores the caret when a cell edit ends, which InsertMacro depends on. The
    // project list has none, as macros go into image rows.
    m_textureList->SetDefaultEditor(nullptr, &CBatchProcessingDialog::RememberEditCaret, m_cellEditor);
    m_textureList->SetColumnReadOnly(0, true);
    m_textureList->AttachControl(m_macrosButton, 0, false);
    m_textureList->AttachControl(m_browseButton, 2, false);
    m_textureList->AttachControl(m_clearButton, 2, false);

    // Widths are given for 96 DPI and scaled: the first column is 120 pixels there and 180 at 144
    // DPI. The second takes the rest less 30 scaled pixels, so a 600 pixel list at 96 DPI leaves
    // it 450, and it never starts below 40.
    const int first = 120 * dpi / 96;
    const int second = std::max(40, m_textureList->GetClientSize().x - first - 30 * dpi / 96);
    for (CListCtrlEx* list : {m_projectList, m_textureList}) {
        list->SetColumnWidth(0, first);
        list->SetColumnWidth(1, second);
    }

    // The objects with the main window's icons.
    if (CListCtrlEx* mainList = m_owner->GetObjectList()) {
        // SetImageList leaves the ownership with the main window's list, so closing this dialog
        // does not destroy the icons that list goes on using.
        m_objectList->SetImageList(mainList->GetImageList(wxIMAGE_LIST_NORMAL), wxIMAGE_LIST_NORMAL);
        m_objectList->SetImageList(mainList->GetImageList(wxIMAGE_LIST_SMALL), wxIMAGE_LIST_SMALL);
    }
    std::vector<std::string> names;
    std::vector<int> rowCounts;
    // Sized before the loop, because SideRowCount appends straight into the element of each
    // object.
    m_model.sideIds.assign(n, {});
    for (int i = 0; i < n; ++i) {
        names.push_back(view.GetObjectName(i, 1));
        m_objectList->InsertImageItem(i, FromUtf8(names.back()), view.GetObjectIconIndex(i, 0, 1));
        m_model.objectTypes.push_back(scene.GetObjectType(i));
        rowCounts.push_back(SideRowCount(i, &m_model.sideIds[i], nullptr));
    }
    // Asks the scene at the time of the call instead of keeping a copy. The two sides order their
    // arguments differently: the model passes object then slot, the scene takes slot then object.
    m_model.slotFile = [this](int o, int id) { return m_owner->GetPreview().GetScene().GetSlotFile(id, o); };

    // The parameter combo; the stored settings only when made for these objects.
    m_entries = BuildBatchParamEntries(Tr, m_model.objectTypes, names);
    for (const BatchParamEntry& e : m_entries) m_paramCombo->Append(FromUtf8(e.text));
    // Stored values are accepted only if they fit the present objects, rows and parameters.
    // Otherwise the tables start blank but in full shape: an object with 3 rows gets 3 empty
    // texts, and each parameter entry gets one.
    if (!m_model.ApplyStored(view.m_batchModels, view.m_batchTextures, view.m_batchParams, rowCounts,
                             m_entries.size())) {
        m_model.sideValues.assign(n, {});
        for (int i = 0; i < n; ++i) m_model.sideValues[i].assign(rowCounts[i], std::string());
        m_model.paramValues.assign(m_entries.size(), std::string());
    }
    m_paramCombo->SetSelection(0);

    // Called here to give the buttons their first icons, not because the DPI has changed. The
    // bar's room is measured further down.
    AfterDpiChange();
    TranslateDialog(g_Language, "Batch processing", this);

    // The mask is looked for among the values as they were stored. The open project's path fills
    // an empty project field only after that.
    m_model.project = view.m_batchProjectFile;
    m_model.FindMask();
    if (m_model.project.empty()) m_model.project = m_owner->GetProjectPath();
    // Opens on the object that holds the mask, so that its tick is in view, otherwise on the first
    // object, or on none when the scene is empty.
    SelectObject(m_model.maskKind == 2 ? m_model.maskObject : (n > 0 ? 0 : -1));
    if (n == 0) FillTextureList();
    SyncProjectRow();
    SyncValueControls();
    BuildBatchCommandLine();

    // Measured before the saved placement and bar position are loaded, while the layout is still
    // the template's. OnBatchSplitterMoved counts from this value, so measuring later would give a
    // wrong minimum height.
    m_splitterRoom = MeasureSplitterRoom();
    EnablePlacementSave("", "Batch processing dialog position", true);
    m_splitter->LoadPosition("", "Batch processing dialog splitter");
    m_projectList->LoadColumnWidths("", "Batch processing dialog project");
    m_textureList->LoadColumnWidths("", "Batch processing dialog images");
    return true;
}

int CBatchProcessingDialog::DoModal() { return ShowModal(); }

// Selects an object from code. A row outside the list clears the selection and empties the image
// table; a row that is already selected and shown changes nothing.
void CBatchProcessingDialog::SelectObject(int row) {
    if (row < 0 || row >= m_objectList->GetItemCount()) {
        m_selectedObject = -1;
        FillTextureList();
        return;
    }
    if (m_objectList->GetSelectedIndex() == row && m_selectedObject == row) return;
    m_objectList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // If the selection event has already run OnObjectSelChanged, m_selectedObject equals row by
    // now and the table is not filled a second time.
    if (m_selectedObject != row) {
        m_textureList->EndEdit(true);
        m_selectedObject = row;
        FillTextureList();
    }
}

void CBatchProcessingDialog::OnObjectSelChanged(wxListEvent& event) {
    if (event.GetIndex() == m_selectedObject) return;
    // The open edit has to end while m_selectedObject still names the old object, because
    // OnTextureEditEnd stores the text under that object. After the switch it would land on a row
    // of the new one.
    m_textureList->EndEdit(true);
    m_selectedObject = static_cast<int>(event.GetIndex());
    FillTextureList();
}

// Rebuilds the image table for the selected object; with none selected it stays empty. Texts and
// ticks are left to SyncTextureRows, and the first row is selected so that the buttons have a row
// to work on.
void CBatchProcessingDialog::FillTextureList() {
    m_syncing = true;
    m_textureList->DeleteAllItems();
    if (m_selectedObject >= 0) {
        std::vector<int> ids;
        std::vector<std::string> labels;
        SideRowCount(m_selectedObject, &ids, &labels);
        for (std::size_t r = 0; r < labels.size(); ++r) {
            const long row = m_textureList->InsertTextItem(static_cast<long>(r), FromUtf8(labels[r]));
            // The slot id travels with the row as its item value, since the row number alone does
            // not name the slot.
            m_textureList->SetItemValue(row, static_cast<std::uint32_t>(ids[r]));
        }
    }
    // m_syncing is a plain flag and does not count nesting: SyncTextureRows sets it and leaves it
    // false. So the filling ends its own use of it before that call.
    m_syncing = false;
    SyncTextureRows();
    if (m_textureList->GetItemCount() > 0)
        m_textureList->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    UpdateRowButtons();
}

// Writes the model's texts and the mask tick into the rows shown. Cells that already match are
// left alone.
void CBatchProcessingDialog::SyncTextureRows() {
    m_syncing = true;
    for (long r = 0; r < m_textureList->GetItemCount(); ++r) {
        const std::string value = m_model.SideValue(m_selectedObject, static_cast<int>(r));
        if (ToUtf8(m_textureList->GetItemText(r, 1)) != value) m_textureList->SetItem(r, 1, FromUtf8(value));
        // A tick needs kind 2 and both object and row to match. With the mask on row 2 of object
        // 1, row 2 of object 0 stays unticked while that object is shown.
        const bool mask = m_model.maskKind == 2 && m_model.maskObject == m_selectedObject && m_model.maskRow == r;
        if (m_textureList->IsItemChecked(r) != mask) m_textureList->CheckItem(r, mask);
    }
    m_syncing = false;
}

void CBatchProcessingDialog::SyncProjectRow() {
    m_syncing = true;
    if (ToUtf8(m_projectList->GetItemText(0, 1)) != m_model.project)
        m_projectList->SetItem(0, 1, FromUtf8(m_model.project));
    const bool mask = m_model.maskKind == 1;
    if (m_projectList->IsItemChecked(0) != mask) m_projectList->CheckItem(0, mask);
    m_syncing = false;
}

// Shows the stored value of the chosen parameter in the control that suits it. An option whose
// table text begins with '!' is a switch and uses the check box, the others use the text field.
// The combo index goes through m_entries[sel].row, as entries and table rows are numbered
// differently.
void CBatchProcessingDialog::SyncValueControls() {
    const int sel = m_paramCombo->GetSelection();
    if (sel < 0 || sel >= static_cast<int>(m_entries.size())) return;
    const bool flag = BatchParameterTable()[m_entries[sel].row].option[0] == '!';
    const std::string value = m_model.ParamValue(static_cast<std::size_t>(sel));
    m_syncing = true;
    if (flag) {
        // Any text counts as on; StoreShownValue writes "on" or an empty text.
        m_checkValue = value.empty() ? 0 : 1;
        m_enableBox->SetValue(m_checkValue != 0);
    } else if (ToUtf8(m_valueField->GetValue()) != value) {
        // ChangeValue sends no text event, unlike SetValue, and an equal text is not written
        // again, so the caret stays where the user has it.
        m_valueField->ChangeValue(FromUtf8(value));
    }
    m_enableBox->Show(flag);
    m_valueField->Show(!flag);
    m_syncing = false;
}

void CBatchProcessingDialog::ReadProjectRow() { m_model.project = ToUtf8(m_projectList->GetItemText(0, 1)); }

// Copies the image column into the selected object's values. With no object selected the table is
// empty, so the loop does not run with index -1.
void CBatchProcessingDialog::ReadTextureRows() {
    for (long r = 0; r < m_textureList->GetItemCount(); ++r)
        m_model.SetSideValue(m_selectedObject, static_cast<int>(r), ToUtf8(m_textureList->GetItemText(r, 1)));
}

// Stores the shown control's value under the combo's current entry, the reverse of
// SyncValueControls. It is right only while the control still shows that entry; see
// OnParameterSelected.
void CBatchProcessingDialog::StoreShownValue() {
    const int sel = m_paramCombo->GetSelection();
    if (sel < 0 || sel >= static_cast<int>(m_entries.size())) return;
    if (m_model.paramValues.size() <= static_cast<std::size_t>(sel)) m_model.paramValues.resize(sel + 1);
    const bool flag = BatchParameterTable()[m_entries[sel].row].option[0] == '!';
    m_checkValue = m_enableBox->GetValue() ? 1 : 0;
    m_model.paramValues[sel] = flag ? (m_checkValue ? "on" : "") : ToUtf8(m_valueField->GetValue());
}

BatchProjectInfo CBatchProcessingDialog::ProjectInfo() const {
    return {m_owner->GetProjectPath(), m_owner->GetPreview().m_imageFileName};
}

int CBatchProcessingDialog::SelectedTextureRow() const {
    return static_cast<int>(m_textureList->GetSelectedIndex());
}

// Moves the one mask: kind 0 takes it away, 1 puts it on the project, 2 on the given row of the
// selected object. Typed texts are read first, so that SetMask works on what the user sees.
void CBatchProcessingDialog::SetBatchMask(int kind, int row) {
    ReadTextureRows();
    ReadProjectRow();
    m_model.SetMask(kind, m_selectedObject, row, ProjectInfo());
    // The tables must show the model's new texts before the line is built, because
    // BuildBatchCommandLine reads the tables back and would otherwise overwrite the model with the
    // old ones. The same order holds wherever a handler changes a value in the model.
    SyncTextureRows();
    SyncProjectRow();
    SyncValueControls();
    UpdateRowButtons();
    BuildBatchCommandLine();
}

// Reads the controls into the model, builds the line from it and shows it. Returns 0 when the line
// can be run and 1 when it holds more than one mask.
int CBatchProcessingDialog::BuildBatchCommandLine() {
    // While code is filling the controls they may be half done, so the line then comes from the
    // model as it stands.
    if (!m_syncing) {
        ReadTextureRows();
        ReadProjectRow();
        StoreShownValue();
    }
    const BatchCommandLine cmd = m_model.Build(m_programPath);
    BatchArgs = cmd.args;
    m_commandLine->ChangeValue(FromUtf8(cmd.text));
    const bool tooMany = cmd.masks > 1;
    // Start stays grey while the line holds more than one mask; the warning comes once per conflict.
    m_startButton->Enable(!tooMany);
    if (!tooMany) {
        // Solving the conflict arms the warning again, so a later second mask is reported anew.
        m_maskWarned = false;
        return 0;
    }
    if (!m_maskWarned) {
        // Set before the box opens, so that a rebuild while it is on screen does not open another.
        m_maskWarned = true;
        ShowMessage(Tr("Messages", "batchmaskerr", "A batch command can only contain one mask!"),
                    MB_OK | MB_ICONERROR, "Lumivex");
    }
    return 1;
}

// Made from the argument list, not from the text shown in the field. BatchArgs must be current,
// which is why OnCopyCommandLine rebuilds first.
std::string CBatchProcessingDialog::ShellLine() const { return ShellCommandLine(m_programPath, BatchArgs); }

// Macros and Browse need a selected row, Clear also a row that has a text. Called after changes of
// selection, rows or texts, since the buttons do not watch the table themselves.
void CBatchProcessingDialog::UpdateRowButtons() {
    const int row = SelectedTextureRow();
    const bool hasRows = m_textureList->GetItemCount() > 0;
    m_macrosButton->Enable(hasRows && row >= 0);
    m_browseButton->Enable(hasRows && row >= 0);
    m_clearButton->Enable(hasRows && row >= 0 && !m_model.SideValue(m_selectedObject, row).empty());
}

void CBatchProcessingDialog::OnTextureSelChanged(wxListEvent&) { UpdateRowButtons(); }

void CBatchProcessingDialog::OnTextureActivated(wxListEvent& event) {
    // Column 0 is read-only, so activating it, or an event without a column, opens the file
    // choice. Column 1 can be edited in place and is left to that.
    if (event.GetColumn() <= 0) OnBrowseTexture();
}

void CBatchProcessingDialog::OnProjectChecked(wxListEvent& event) {
    // SyncProjectRow also ticks the box; without this test it would come back here and set the
    // mask again.
    if (m_syncing) return;
    const bool checked = event.GetEventType() == wxEVT_LIST_ITEM_CHECKED;
    SetBatchMask(checked ? 1 : 0, -1);
}

void CBatchProcessingDialog::OnTextureChecked(wxListEvent& event) {
    if (m_syncing) return;
    const bool checked = event.GetEventType() == wxEVT_LIST_ITEM_CHECKED;
    const int row = static_cast<int>(event.GetIndex());
    // The row whose box was clicked becomes the selected one, so that the macro, browse and clear
    // buttons act on it.
    m_textureList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    SetBatchMask(checked ? 2 : 0, checked ? row : -1);
}

void CBatchProcessingDialog::OnProjectEditEnd(wxListEvent&) {
    ReadProjectRow();
    BuildBatchCommandLine();
}

// Keeps the tick in step with the typed text: a text that IsMask accepts makes its row the mask,
// and an ordinary text in the mask row takes the mask away. Other edits leave the mask as it is.
void CBatchProcessingDialog::OnTextureEditEnd(wxListEvent& event) {
    const int row = static_cast<int>(event.GetIndex());
    const std::string text = ToUtf8(event.GetItem().GetText());
    m_model.SetSideValue(m_selectedObject, row, text);
    const bool isMaskRow = m_model.maskKind == 2 && m_model.maskObject == m_selectedObject && m_model.maskRow == row;
    if (CBatchModel::IsMask(text) && !isMaskRow)
        SetBatchMask(2, row);
    else if (!CBatchModel::IsMask(text) && isMaskRow)
        SetBatchMask(0, -1);
    UpdateRowButtons();
    BuildBatchCommandLine();
}

// Called by the list with the edit field as a cell edit ends. It takes over the text, notes row
// and caret, and passes the list's decision through, so it neither forces nor refuses an edit. The
// list takes it as a callback without an object, hence the global BatchEditCaret.
bool CBatchProcessingDialog::RememberEditCaret(wxWindow** editor, int row, int, wxString& text, std::uint32_t,
                                               CListCtrlEx*, bool accept) {
    if (auto* field = editor ? dynamic_cast<wxTextCtrl*>(*editor) : nullptr) {
        text = field->GetValue();
        BatchEditCaret.row = row;
        BatchEditCaret.position = static_cast<int>(field->GetInsertionPoint());
    }
    return accept;
}

void CBatchProcessingDialog::OnBrowseTexture() {
    const int row = SelectedTextureRow();
    if (row < 0) return;
    const std::string current = m_model.SideValue(m_selectedObject, row);
    std::string result;
    const bool maskRow = m_model.maskKind == 2 && m_model.maskObject == m_selectedObject && m_model.maskRow == row;
    if (maskRow) {
        wxDirDialog dialog(this, FromUtf8(FileDialogTitle(EFileDialogTitle::Folder)),
                           FromUtf8(PathFolder(current)));
        if (dialog.ShowModal() != wxID_OK) return;
        result = ToUtf8(dialog.GetPath());
        // A folder such as "/" already ends in a slash and gets no second one.
        if (!result.empty() && result.back() != '/') result += '/';
        result += FileNameOf(current);
    } else {
        wxFileDialog dialog(this, FromUtf8(FileDialogTitle(EFileDialogTitle::Open)),
                            FromUtf8(PathFolder(current)), FromUtf8(FileNameOf(current)),
                            FromUtf8(g_Language.Translate("Messages", "images", "Images") +
                                     "|*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.webp;*.tif;*.tiff|" +
                                     g_Language.Translate("Messages", "allfiles", "All files") + "|*.*"),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return;
        result = ToUtf8(dialog.GetPath());
    }
    if (result.empty()) return;
    m_model.SetSideValue(m_selectedObject, row, result);
    SyncTextureRows();
    UpdateRowButtons();
    BuildBatchCommandLine();
}

void CBatchProcessingDialog::OnClearTexture() {
    const int row = SelectedTextureRow();
    if (row < 0) return;
    // Drops an open edit instead of committing it; its text would otherwise come back into the row
    // being cleared.
    m_textureList->EndEdit(false);
    m_model.SetSideValue(m_selectedObject, row, std::string());
    SyncTextureRows();
    UpdateRowButtons();
    BuildBatchCommandLine();
}

void CBatchProcessingDialog::OnCopyCommandLine() {
    BuildBatchCommandLine();
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->Clear();
    // The clipboard takes ownership of the data object, so it is not deleted here. Flush then asks
    // for the text to stay available after the program has ended.
    wxTheClipboard->SetData(new wxTextDataObject(FromUtf8(ShellLine())));
    wxTheClipboard->Flush();
    wxTheClipboard->Close();
}

void CBatchProcessingDialog::ShowMacrosMenu() {
    const int row = SelectedTextureRow();
    if (row < 0) return;
    const CWideCommandIds wideIds;
    wxMenu menu;
    const bool maskRow = m_model.maskObject == m_selectedObject && m_model.maskRow == row;
    for (const BatchMacro& m : BatchMacros()) {
        menu.Append(m.command, FromUtf8(m.text));
        // The macros from kFirstImageMacroCommand on can be chosen only when the mask is on an
        // image row, and not in that row itself.
        if (m.command >= kFirstImageMacroCommand) menu.Enable(m.command, m_model.maskKind == 2 && !maskRow);
    }
    TranslateMenu(g_Language, "Macros menu", &menu);
    const wxRect r = m_macrosButton->GetRect();
    const int command = GetPopupMenuSelectionFromUser(menu, r.GetBottomLeft());
    // A menu closed without a choice gives wxID_NONE and leaves the text alone.
    if (command != wxID_NONE) InsertMacro(command);
}

// Puts the macro's text into the selected row at the remembered caret. Nothing happens without a
// selected row or for a command that is not in the macro table.
void CBatchProcessingDialog::InsertMacro(int command) {
    const int row = SelectedTextureRow();
    if (row < 0) return;
    const auto& macros = BatchMacros();
    const auto it = std::find_if(macros.begin(), macros.end(), [&](const BatchMacro& m) { return m.command == command; });
    if (it == macros.end()) return;
    // Committing the open edit comes first: it brings the typed text into the model and makes
    // RememberEditCaret note the caret, and both are used below.
    m_textureList->EndEdit(true);
    // A caret noted in another row says nothing about this one, so -1 is passed for no position. A
    // matching one is stored again after the insertion, so that a second macro can go on from
    // there.
    int caret = BatchEditCaret.row == row ? BatchEditCaret.position : -1;
    const std::string value = InsertBatchMacro(m_model.SideValue(m_selectedObject, row), it->macro, caret);
    if (BatchEditCaret.row == row) BatchEditCaret.position = caret;
    m_model.SetSideValue(m_selectedObject, row, value);
    SyncTextureRows();
    UpdateRowButtons();
    BuildBatchCommandLine();
}

// The common end of Start and Save, with the button's id as the dialog's result. The result of
// building the line is not used here, so Save also keeps settings that hold two masks;
// OnStartBatch has tested for that before it calls.
void CBatchProcessingDialog::StoreBatchSettings(int code) {
    // An edit still open is part of what the user sees: commit it before storing or running.
    m_textureList->EndEdit(true);
    m_projectList->EndEdit(true);
    BuildBatchCommandLine();
    m_owner->GetPreview().SetBatchSettings(m_model.project, m_model.paramValues, m_model.sideValues, 1);
    if (IsModal()) EndModal(code);
}

void CBatchProcessingDialog::OnStartBatch() {
    // An edit still open can bring in a second mask, so both tables are committed before the line
    // is tested. If it holds more than one mask the dialog stays open.
    m_textureList->EndEdit(true);
    m_projectList->EndEdit(true);
    if (BuildBatchCommandLine() != 0) return;
    StoreBatchSettings(IDC_START);
}

void CBatchProcessingDialog::OnSaveBatch() { StoreBatchSettings(IDC_SAVE); }

void CBatchProcessingDialog::OnBatchHelp() { m_owner->WinHelp(kDialogHelpBase + IDD, kHelpContext); }

void CBatchProcessingDialog::OnParameterSelected() {
    // The combo already names the new entry while the control still shows the old one's value.
    // Showing the new value must therefore come first; storing here would write the old value
    // under the new entry.
    SyncValueControls();
    m_valueField->SetInsertionPointEnd();
    m_valueField->ShowPosition(m_valueField->GetLastPosition());
}

void CBatchProcessingDialog::OnBatchValueChanged() {
    // Setting the check box or the field from SyncValueControls is not an edit by the user and
    // must not rebuild the line.
    if (m_syncing) return;
    BuildBatchCommandLine();
}

void CBatchProcessingDialog::OnBatchSplitterMoved() {
    // Nothing is done while the bar is being dragged. After the drag the moved layout becomes the
    // base for the anchors, so that the next resize starts from it.
    if (m_splitter->IsDragging()) return;
    UpdateAllAnchors();
    // The dialog cannot become smaller than the moved bar needs: the bar's offset beyond the room it had
    // below itself at the dialog's own size.
    SetMinSizeExtra(wxSize(0, std::max(0, m_splitter->m_offset - m_splitterRoom)));
}

// Gives the free height between the bar at its unmoved place and the lower edge of the image list
// or its group. With the bar at 400, no offset and a lowest edge of 396 it is 4; a bar then moved
// by 50 raises the dialog's minimum height by 46.
int CBatchProcessingDialog::MeasureSplitterRoom() const {
    // Between the bar and the controls above it whose bottom edge follows it.
    int lowest = 0;
    for (const wxWindow* w : {static_cast<const wxWindow*>(m_textureList), static_cast<const wxWindow*>(m_texturesGroup)})
        lowest = std::max(lowest, w->GetRect().y + w->GetRect().height);
    return std::max(0, m_splitter->GetRect().y - m_splitter->m_offset - lowest);
}

void CBatchProcessingDialog::AfterDpiChange() {
    const CDpiInfo dpi = WindowDpi(this);
    // The icons are 24 pixels at 96 DPI and 36 at 144. A DPI of zero or less counts as 96.
    const int w = 24 * (dpi.m_dpiX > 0 ? dpi.m_dpiX : 96) / 96, h = 24 * (dpi.m_dpiY > 0 ? dpi.m_dpiY : 96) / 96;
    const std::pair<CButtonEx*, const char*> icons[] = {
        {m_macrosButton, "MENU_24"}, {m_browseButton, "BROWSE_24"}, {m_clearButton, "DELETE_24"}, {m_copyButton, "COPY_TO_CLIP_24"}};
    for (const auto& [button, name] : icons) {
        const wxBitmap icon = m_owner->CreateSvgIcon(name, w, h);
        // A button keeps its present icon when the new one could not be made.
        if (icon.IsOk()) button->SetIcon(icon);
    }
    // The bar keeps its place in proportion: its offset and room follow the new DPI.
    m_splitterRoom = ScaleFromOldDpiY(m_splitterRoom);
    if (m_splitter && m_splitter->m_offset != 0) {
        // An offset of 40 at 96 DPI becomes 60 at 144, so the bar moves by the difference of 20.
        // The room was scaled just before, because OnBatchSplitterMoved sets the minimum size from
        // both values.
        const int wanted = ScaleFromOldDpiY(m_splitter->m_offset);
        if (wanted != m_splitter->m_offset) {
            // The window has its new size: the bar's limits are measured anew before it moves.
            m_splitter->RecomputeLimits();
            m_splitter->MoveBy(wanted - m_splitter->m_offset);
            OnBatchSplitterMoved();
        }
    }
}

// Makes sure the project is on disk before the batch dialog opens. Returns true when it is saved,
// either already or after the question, and false when the user declines or the saving did not
// succeed.
bool AskSaveBeforeBatch(CPellanorDlg& owner) {
    const CStaticGLView& view = owner.GetPreview();
    // Evaluated again at each call, so the last line judges the state after the attempt to save. A
    // new project counts as unsaved even without changes, as it has no file of its own yet.
    auto saved = [&] { return !IsNewProjectPath(owner.GetProjectPath()) && !view.IsModified(); };
    if (saved()) return true;
    const std::string question =
        Tr("Messages", "batchsaveproject", "To continue, you will need to save the project. Do you want to save it?");
    const int answer = XMessageBox(&owner, question, "Lumivex",
                                   MB_YESNO | MB_ICONQUESTION | MB_CHECKDEFAULTONLY | MB_DONOTASKAGAIN, &g_Language,
                                   "Batch save project warning", 0);
    // The button pressed is in the low 16 bits; the rest of the answer is masked off before the
    // comparison.
    if ((answer & 0xFFFF) != IDYES) return false;
    if (IsNewProjectPath(owner.GetProjectPath())) owner.OnSaveProjectAs();
    else owner.SaveProjectToPath(owner.GetProjectPath());
    // A cancelled Save As or a failed write ends the command.
    return saved();
}

std::string BatchEndText(const CBatchOutcome& outcome) {
    const std::string text =
        outcome.cancelled
            ? Tr("Messages", "batchcancelled", "Batch processing was cancelled.\nFiles processed: %d, failed: %d.")
            : Tr("Messages", "batchfinished", "Batch processing has finished.\nFiles processed: %d, failed: %d.");
    // The inner call fills the first %d and the outer one the second: 5 files with 1 failure read
    // "Files processed: 5, failed: 1.". A translation has to keep the two numbers in this order.
    return FormatNumberInText(FormatNumberInText(text, outcome.files), outcome.failed);
}

unsigned BatchEndIcon(const CBatchOutcome& outcome) {
    // A run that found no file also gets the warning sign, although nothing failed.
    return outcome.cancelled || outcome.failed > 0 || outcome.files == 0 ? MB_ICONWARNING : MB_ICONINFORMATION;
}

namespace {

// The boxes of a batch run take their default answer and go to the log, as in a run without a display:
// an unattended run must not stop at a box for each file that fails (the run's log and its summary name
// the failures).
class CBatchRunSink final : public IMessageSink {
public:
    // The sink in use is remembered before this one takes its place, and the destructor puts it
    // back. That sink must outlive this object, since boxes and log lines are passed on to it.
    CBatchRunSink() : m_previous(&GetMessageSink()) { SetMessageSink(this); }
    ~CBatchRunSink() override { SetMessageSink(m_previous); }
    CBatchRunSink(const CBatchRunSink&) = delete;
    CBatchRunSink& operator=(const CBatchRunSink&) = delete;
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        m_previous->Log("[" + caption + "] " + text);
        return DefaultAnswer(style);
    }
    void Log(const std::string& line) override { m_previous->Log(line); }

private:
    IMessageSink* m_previous;
};

}  // namespace

// Runs the batch in the owner's own preview, so afterwards the scene may hold another project; the
// caller has to open its own again.
CBatchOutcome RunBatchWithProgress(CPellanorDlg& owner, const std::string& project,
                                   const std::vector<std::string>& args) {
    // The run shows its log in the progress window, whose Cancel is the only input taken meanwhile.
    auto* progress = new CProcessDialog(&owner);
    progress->ShowAndPaint();
    CBatchRun batch(owner.GetPreview(), *progress);
    batch.m_currentProjectPath = project;
    CBatchOutcome outcome;
    owner.m_batchMode = 1;
    {
        // The three objects of this block last exactly as long as the run. At its end the import
        // callback goes first, then the former message sink returns, then the windows are enabled,
        // all before the progress window is hidden.
        wxWindowDisabler disabler(progress);
        CBatchRunSink quiet;
        // A model the importer takes long on keeps the log window painted, and its Cancel ends the
        // import as well as the run: the project fails with the model as one that could not be loaded.
        CModelLoadProgress loading([progress] { return progress->cancelled.load() != 0; });
        outcome = batch.Run(args);
    }
    owner.m_batchMode = 0;
    // Written after the block, when the usual message sink is back in place.
    if (!progress->GetWholeLogText().empty()) LogLine(progress->GetWholeLogText());
    progress->Hide();
    // Destroy leaves the deletion to wxWidgets, which waits until pending events of the window are
    // done; a plain delete could leave them pointing at a dead window.
    progress->Destroy();
    return outcome;
}

// Returns the run's result, where 0 means it got going. Leaving early, by declining to save,
// closing the dialog without Start or failing to write the project, also returns 0.
int RunBatchProcessingCommand(CPellanorDlg& owner) {
    if (!AskSaveBeforeBatch(owner)) return 0;
    std::vector<std::string> args;
    {
        // The arguments are copied out and the dialog is gone before the run begins. Save ends
        // here as well: its settings stay with the project but nothing is run.
        CBatchProcessingDialog dialog(&owner);
        if (dialog.DoModal() != IDC_START) return 0;
        args = dialog.BatchArgs;
    }
    // Start stored the dialog's settings in the project: save it with them, and come back to it after the
    // run, which opens other projects into the scene. A project that cannot be written is not run, since
    // opening it again afterwards would lose what was not saved.
    const std::string project = owner.GetProjectPath();
    if (!owner.SaveProjectToPath(project)) return 0;
    const CBatchOutcome outcome = RunBatchWithProgress(owner, project, args);
    const int result = outcome.result;
    if (result != 0) {
        std::string text = Tr("Messages", "batcherror", "Batch process error: ");
        // The language file's reader trims the space at the end of the text.
        if (!text.empty() && text.back() != ' ') text += ' ';
        ShowMessage(text + std::to_string(result), MB_OK | MB_ICONERROR, "Lumivex");
    }
    // Done after a failed or cancelled run too, and before the closing message, so the user has
    // the original project back when the box appears.
    owner.OpenProject(project, true, true);
    // A run that got going ends with a word on what it did; a refused run had its error box.
    if (result == 0) ShowMessage(BatchEndText(outcome), MB_OK | BatchEndIcon(outcome), "Lumivex");
    return result;
}
