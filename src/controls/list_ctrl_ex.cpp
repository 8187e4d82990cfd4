#include "controls/list_ctrl_ex.h"

#include <algorithm>

#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/tooltip.h>

#include "controls/dpi_support.h"
#include "platform/registry.h"

namespace {

wxString EditorText(wxWindow* editor) {
    if (auto* entry = dynamic_cast<wxTextEntry*>(editor)) return entry->GetValue();
    return editor->GetLabel();
}

void SetEditorText(wxWindow* editor, const wxString& text) {
    if (auto* entry = dynamic_cast<wxTextEntry*>(editor))
        entry->ChangeValue(text);
    else
        editor->SetLabel(text);
}

CEditorRecordState StateOf(const CListCtrlEx::EditorInfo* record) {
    if (!record) return {};
    return CEditorRecordState{true, record->HasEditor(), record->readOnly};
}

wxColour ToColour(std::int32_t colorref) {
    wxColour colour;
    colour.SetRGB(static_cast<wxUint32>(colorref));
    return colour;
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CListCtrlEx, wxListCtrl);

CListCtrlEx::CListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, pos, size, style);
}

bool CListCtrlEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    // Every list of the program is a report view; its rows are always selected as a whole.
    style = (style & ~wxLC_MASK_TYPE) | wxLC_REPORT;
    if (!wxListCtrl::Create(parent, id, pos, size, style)) return false;
    Init();
    return true;
}

void CListCtrlEx::Init() {
    m_defaultColours.background = static_cast<std::int32_t>(GetBackgroundColour().GetRGB());
    m_defaultColours.text = static_cast<std::int32_t>(GetTextColour().GetRGB());
    ConnectHandlers(true);
}

CListCtrlEx::~CListCtrlEx() {
    if (!GetHandle()) return;
    m_hook.Unwatch();
    m_editRecord = nullptr;
    // The child windows outlive this part of the object; nothing may reach it through them any more.
    ConnectHandlers(false);

    if (m_saveWidths) {
        std::vector<int> widths(static_cast<std::size_t>(GetColumnCount()));
        for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = GetColumnWidth(static_cast<int>(i));
        WriteProfileString(m_widthSection, m_widthEntry, FormatColumnWidths(widths, WindowDpi(this).m_dpiX));
    }
}

void CListCtrlEx::ConnectHandlers(bool connect) {
    auto handle = [this, connect](wxEvtHandler* source, const auto& type, auto method) {
        if (connect)
            source->Bind(type, method, this);
        else
            source->Unbind(type, method, this);
    };
    wxWindow* rows = RowsWindow();
    handle(rows, wxEVT_LEFT_UP, &CListCtrlEx::OnRowsClick);
    handle(rows, wxEVT_LEFT_DCLICK, &CListCtrlEx::OnRowsDoubleClick);
    handle(rows, wxEVT_MOTION, &CListCtrlEx::OnRowsMotion);
    handle(this, wxEVT_CHAR_HOOK, &CListCtrlEx::OnCharHook);
    handle(this, wxEVT_SIZE, &CListCtrlEx::OnSizeOrMove);
    handle(this, wxEVT_MOVE, &CListCtrlEx::OnSizeOrMove);
    handle(this, EVT_MSGHOOK_END_EDIT, &CListCtrlEx::OnEndEditNotice);
}

wxWindow* CListCtrlEx::RowsWindow() const {
    // The generic list scrolls the window that draws the rows; the header sits above it.
    wxWindow* rows = GetTargetWindow();
    return rows ? rows : const_cast<CListCtrlEx*>(this);
}

// ---- rows and their records ----

CListCtrlEx::ItemData* CListCtrlEx::RowRecord(long row) const {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    return reinterpret_cast<ItemData*>(GetItemData(row));
}

CListCtrlEx::ItemData* CListCtrlEx::EnsureRowRecord(long row) {
    ItemData* record = RowRecord(row);
    if (!record) {
        m_rows.push_back(std::make_unique<ItemData>());
        record = m_rows.back().get();
        SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(record));
    }
    return record;
}

void CListCtrlEx::FreeRowRecord(long row) {
    ItemData* record = RowRecord(row);
    if (!record) return;
    SetItemPtrData(row, 0);
    if (m_editRecord == record) m_editRecord = nullptr;
    std::erase_if(m_rows, [record](const std::unique_ptr<ItemData>& r) { return r.get() == record; });
}

CListCtrlEx::ColumnInfo* CListCtrlEx::ColumnRecord(int column) const {
    for (const auto& record : m_columns)
        if (record->column == column) return record.get();
    return nullptr;
}

CListCtrlEx::ColumnInfo& CListCtrlEx::EnsureColumnRecord(int column) {
    if (ColumnInfo* record = ColumnRecord(column)) return *record;
    m_columns.push_back(std::make_unique<ColumnInfo>());
    m_columns.back()->column = column;
    return *m_columns.back();
}

CListCtrlEx::CellInfo* CListCtrlEx::CellRecord(ItemData* row, int column) {
    if (!row) return nullptr;
    for (CellInfo& cell : row->cells)
        if (cell.column == column) return &cell;
    return nullptr;
}

long CListCtrlEx::InsertTextItem(long index, const wxString& text) {
    return InsertImageItem(index, text, -1);
}

long CListCtrlEx::InsertImageItem(long index, const wxString& text, int image) {
    const long row = InsertItem(index, text, image);
    // A row inserted above the edited one moves it down.
    if (row >= 0 && m_editRecord && row <= m_editRow) ++m_editRow;
    return row;
}

void CListCtrlEx::RemeasureItems() {
    // A report's columns keep the widths the user gave them.
    if (InReportView()) return;
    // Setting the spacing, even to what it is, has the list lay its items out anew before it paints.
    // (The spacing read is the one of the current view, small icons or not, and goes back there.)
    SetItemSpacing(GetItemSpacing().x, HasFlag(wxLC_SMALL_ICON));
    Refresh();
}

void CListCtrlEx::SetItemValue(long row, std::uint32_t value) {
    if (row < 0 || row >= GetItemCount()) return;
    EnsureRowRecord(row)->value = value;
}

std::uint32_t CListCtrlEx::GetItemValue(long row) const {
    const ItemData* record = RowRecord(row);
    return record ? record->value : 0;
}

bool CListCtrlEx::DeleteItem(long row) {
    // The toolkit's label editor keeps the index of its row and does not follow deletions: a label being
    // edited ends unkept when rows go (an undo that rebuilds the list, say).
    if (GetEditControl()) EndEditLabel(true);
    if (row >= 0 && row < GetItemCount()) {
        // The edited row going away ends its edit unkept; a row above it moves it up.
        if (m_editRecord && row == m_editRow) EndEdit(false);
        if (m_editRecord && row < m_editRow) --m_editRow;
        FreeRowRecord(row);
    }
    return wxListCtrl::DeleteItem(row);
}

bool CListCtrlEx::DeleteAllItems() {
    if (GetEditControl()) EndEditLabel(true);
    if (m_editRecord) EndEdit(false);
    for (long row = 0; row < GetItemCount(); ++row) SetItemPtrData(row, 0);
    m_rows.clear();
    m_lastClickedRow = -1;
    return wxListCtrl::DeleteAllItems();
}

long CListCtrlEx::GetSelectedIndex() const {
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// ---- editors ----

void CListCtrlEx::SetDefaultEditor(EditorCallback begin, EditorCallback end, wxWindow* editor) {
    m_defaultEditor.begin = begin;
    m_defaultEditor.end = end;
    m_defaultEditor.editor = editor;
}

void CListCtrlEx::SetColumnEditor(int column, wxWindow* editor) {
    ColumnInfo& record = EnsureColumnRecord(column);
    record.begin = nullptr;
    record.end = nullptr;
    record.editor = editor;
}

void CListCtrlEx::SetColumnReadOnly(int column, bool readOnly) {
    if (column < 0 || column >= GetColumnCount()) return;
    EnsureColumnRecord(column).readOnly = readOnly;
}

bool CListCtrlEx::GetCellRect(long row, int column, wxRect& rect) const {
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return false;
    // Outside the report view an item is one cell (the toolkit has no sub-item rectangles there).
    if (!InReportView()) return column == 0 && GetItemRect(row, rect, wxLIST_RECT_LABEL);
    return GetSubItemRect(row, column, rect, wxLIST_RECT_LABEL);
}

bool CListCtrlEx::HitTestCell(const wxPoint& point, long& row, int& column) const {
    const wxWindow* rows = RowsWindow();
    const wxPoint inRows = rows == this ? point : point - rows->GetPosition();
    int flags = 0;
    row = HitTest(inRows, flags);
    column = -1;
    if (row < 0 || !(flags & wxLIST_HITTEST_ONITEM)) return false;
    if (!InReportView()) {
        column = 0;
        return true;
    }
    // The generic list does not tell the column: find the cell whose bounds hold the point.
    for (int c = 0; c < GetColumnCount(); ++c) {
        wxRect bounds;
        if (GetSubItemRect(row, c, bounds, wxLIST_RECT_BOUNDS) && point.x >= bounds.x &&
            point.x < bounds.x + bounds.width) {
            column = c;
            return true;
        }
    }
    return false;
}

bool CListCtrlEx::EditCell(long row, int column) {
    ItemData* record = RowRecord(row);
    EndEdit(true);
    if (record) row = FindItem(-1, reinterpret_cast<wxUIntPtr>(record));

    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return false;
    ColumnInfo* columnRecord = ColumnRecord(column);
    record = RowRecord(row);
    CellInfo* cellRecord = CellRecord(record, column);
    if ((columnRecord && columnRecord->readOnly) || (record && record->readOnly) ||
        (cellRecord && cellRecord->readOnly))
        return false;

    EditorInfo* chosen = nullptr;
    switch (ChooseEditorRecord(StateOf(&m_defaultEditor), StateOf(columnRecord), StateOf(record),
                               StateOf(cellRecord))) {
        case EEditorLevel::Default: chosen = &m_defaultEditor; break;
        case EEditorLevel::Column: chosen = columnRecord; break;
        case EEditorLevel::Row: chosen = record; break;
        case EEditorLevel::Cell: chosen = cellRecord; break;
        case EEditorLevel::None: return false;
    }

    m_editRow = row;
    m_editColumn = column;
    m_tabRow = static_cast<int>(row);
    m_tabColumn = column;
    wxString text = GetItemText(row, column);
    if (chosen->begin) chosen->begin(&chosen->editor, static_cast<int>(row), column, text, GetItemValue(row), this, true);
    wxWindow* editor = chosen->editor;
    if (!editor) return false;

    // Selecting first: the list may scroll to its focused row, and the editor goes where the cell ends up.
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // Bring the cell into view, scrolling sideways when it sticks out of the visible rows.
    EnsureVisible(row);
    wxRect cell;
    if (!GetCellRect(row, column, cell)) return false;
    const int clientWidth = RowsWindow()->GetClientSize().x;
    if (cell.GetRight() + 1 > clientWidth) {
        if (cell.width > clientWidth)
            ScrollSideways(cell.x, false);
        else
            ScrollSideways(cell.GetRight() + 1 - clientWidth, true);
    } else if (cell.x < 0) {
        ScrollSideways(cell.x, true);
    }
    GetCellRect(row, column, cell);
    const int right = std::min(cell.GetRight() + 1, clientWidth - 4);
    editor->Hide();
    if (editor->GetParent() != this) editor->Reparent(this);
    editor->SetSize(cell.x, cell.y, std::max(right - cell.x, 1), cell.height);
    if (!chosen->begin) SetEditorText(editor, text);
    m_editRecord = chosen;
    editor->Show();
    editor->Raise();
    editor->SetFocus();
    // An edit field starts with the caret after the text and nothing selected; GTK selects the whole
    // text when the field takes the focus, so this comes after SetFocus.
    if (!chosen->begin) {
        if (auto* field = dynamic_cast<wxTextCtrl*>(editor)) field->SetInsertionPointEnd();
    }
    m_hook.Watch(editor, this, nullptr);
    return true;
}

void CListCtrlEx::ScrollSideways(int dx, bool atLeast) {
    // The list scrolls in whole units; `atLeast` rounds away from zero so that the whole distance is
    // covered, otherwise towards zero so that a left edge does not pass out of view.
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitX <= 0 || dx == 0) return;
    int units = dx / unitX;
    if (atLeast && dx % unitX != 0) units += dx > 0 ? 1 : -1;
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    Scroll(std::max(0, x + units), -1);
}

void CListCtrlEx::EndEdit(bool accept) {
    // Unwatching first makes a nested or repeated call do nothing.
    if (!m_hook.Unwatch() || !m_editRecord || !m_editRecord->editor) {
        m_editRecord = nullptr;
        return;
    }
    EditorInfo* record = m_editRecord;
    m_editRecord = nullptr;
    wxWindow* editor = record->editor;
    editor->Hide();

    const long row = m_editRow;
    const int column = m_editColumn;
    const bool rowExists = row >= 0 && row < GetItemCount();
    const wxString oldText = rowExists ? GetItemText(row, column) : wxString();
    wxString newText;
    std::uint32_t value = 0;
    if (rowExists) {
        newText = oldText;
        value = GetItemValue(row);
    } else {
        accept = false;
    }
    if (record->end)
        accept = record->end(&record->editor, static_cast<int>(row), column, newText, value, this, accept);
    else
        newText = EditorText(editor);

    if (accept && rowExists && newText != oldText) {
        SetItem(row, column, newText);
        if (GetParent()) {
            wxListEvent notice(wxEVT_LIST_END_LABEL_EDIT, GetId());
            notice.SetEventObject(this);
            notice.SetIndex(row);
            notice.SetColumn(column);
            wxListItem item;
            item.SetId(row);
            item.SetColumn(column);
            item.SetText(newText);
            notice.SetItem(item);
            GetParent()->GetEventHandler()->ProcessEvent(notice);
        }
    }
    if (rowExists) RefreshRow(row);
}

void CListCtrlEx::RefreshRow(long row) {
    ItemData* record = RowRecord(row);
    const CellInfo* cell = CellRecord(record, 0);
    const ColumnInfo* column = ColumnRecord(0);
    // The generic list colours whole rows: the first column's look-up stands for the row.
    if ((cell && cell->colours.IsSet()) || (record && record->colours.IsSet()) || (column && column->colours.IsSet())) {
        const CCellColours shown = LookupCellColours(cell ? &cell->colours : nullptr, record ? &record->colours : nullptr,
                                                     column ? &column->colours : nullptr, m_defaultColours);
        SetItemBackgroundColour(row, ToColour(shown.background));
        SetItemTextColour(row, ToColour(shown.text));
    }
    RefreshItem(row);
}

// ---- mouse and keys ----

void CListCtrlEx::OnRowsClick(wxMouseEvent& event) {
    const wxPoint point = event.GetPosition() + RowsWindow()->GetPosition();
    long row = -1;
    int column = -1;
    HitTestCell(point, row, column);
    // A click on the row clicked last edits the clicked cell; the first click only selects.
    const bool edit = row >= 0 && row == m_lastClickedRow && EditCell(row, column);
    m_lastClickedRow = row;
    if (!edit) event.Skip();
}

void CListCtrlEx::OnRowsDoubleClick(wxMouseEvent& event) {
    const wxPoint point = event.GetPosition() + RowsWindow()->GetPosition();
    long row = -1;
    int column = -1;
    if (!HitTestCell(point, row, column) || !EditCell(row, column)) event.Skip();
}

void CListCtrlEx::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE) {
        if (!IsEditing()) {
            event.Skip();
            return;
        }
        EndEdit(key != WXK_ESCAPE);
        RowsWindow()->SetFocus();
        return;
    }
    if (key == WXK_TAB && !event.ControlDown()) {
        const bool backward = event.ShiftDown();
        auto* from = dynamic_cast<wxWindow*>(event.GetEventObject());
        wxWindow* editor = GetActiveEditor();
        bool fromEditor = false;
        for (wxWindow* w = from; w && editor; w = w->GetParent())
            if (w == editor) fromEditor = true;
        if (fromEditor) {
            // Handled as if the list had the key, once the editor is done with it.
            CallAfter([this, backward] {
                if (!HandleTab(backward)) {
                    EndEdit(true);
                    Navigate(backward ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
                }
            });
            return;
        }
        if (HandleTab(backward)) return;
    }
    event.Skip();
}

bool CListCtrlEx::HandleTab(bool backward) {
    int row = m_tabRow;
    int column = m_tabColumn;
    const bool taken = MoveTabCursor(row, column, GetItemCount(), GetColumnCount(), backward,
                                     [this](int r, int c) { return EditCell(r, c); });
    if (!taken) m_tabRow = m_tabColumn = -1;
    return taken;
}

void CListCtrlEx::OnEndEditNotice(wxCommandEvent& event) {
    EndEdit(event.GetInt() != 0);
}

// ---- attached controls ----

bool CListCtrlEx::AttachControl(wxWindow* control, int group, bool useOwnWidth) {
    if (!GetHandle() || !control) return false;
    const CDpiInfo dpi = WindowDpi(this);
    if (m_attached.empty()) {
        const wxRect rect = control->GetRect();
        m_metrics = MetricsFromFirstControl(rect.height, rect.GetBottom() + 1, GetRect().y, dpi.m_dpiY);
    }
    Attached entry;
    entry.control = control;
    entry.group = group;
    entry.ownWidth = useOwnWidth ? MulDiv(control->GetSize().x, 96, dpi.m_dpiX) : 0;
    m_attached.push_back(entry);
    LayoutAttachedControls(GetRect());
    return true;
}

void CListCtrlEx::LayoutAttachedControls(const wxRect& listRect) {
    if (m_attached.empty()) return;
    const CDpiInfo dpi = WindowDpi(this);
    std::vector<CAttachedItem> items;
    for (const Attached& a : m_attached) items.push_back(CAttachedItem{a.group, a.ownWidth});
    const RECT list{listRect.x, listRect.y, listRect.x + listRect.width, listRect.y + listRect.height};
    const std::vector<RECT> rects = ::LayoutAttachedControls(list, m_metrics, items, dpi.m_dpiX, dpi.m_dpiY);
    for (std::size_t i = 0; i < m_attached.size(); ++i) {
        wxWindow* control = m_attached[i].control;
        if (!control || control->IsBeingDeleted()) continue;
        control->SetSize(rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height());
        control->Show();
        control->Refresh();
    }
}

void CListCtrlEx::MoveTo(const wxRect& rect, bool relayout) {
    m_moving = true;
    if (relayout) LayoutAttachedControls(rect);
    SetSize(rect);
    m_moving = false;
}

void CListCtrlEx::OnSizeOrMove(wxEvent& event) {
    event.Skip();  // the list lays out its header and rows itself
    if (!m_moving) LayoutAttachedControls(GetRect());
}

// ---- column widths and tips ----

void CListCtrlEx::LoadColumnWidths(const std::string& section, const std::string& entry) {
    m_widthSection = section;
    m_widthEntry = entry;
    m_saveWidths = true;
    const std::vector<int> widths =
        ParseColumnWidths(GetProfileString(section, entry, ""), GetColumnCount(), WindowDpi(this).m_dpiX);
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (widths[i] >= 0) SetColumnWidth(static_cast<int>(i), widths[i]);
}

void CListCtrlEx::SetTooltipCallback(TooltipCallback callback, void* owner) {
    m_tooltipCallback = callback;
    m_tooltipOwner = owner;
    m_tipRow = -1;
    m_tipColumn = -1;
}

void CListCtrlEx::OnRowsMotion(wxMouseEvent& event) {
    event.Skip();
    if (m_tooltipCallback) ShowCellTip(event.GetPosition() + RowsWindow()->GetPosition());
}

void CListCtrlEx::ShowCellTip(const wxPoint& point) {
    long row = -1;
    int column = -1;
    HitTestCell(point, row, column);
    if (row == m_tipRow && column == m_tipColumn) return;
    // Each cell is a tip of its own: the text changes as the pointer enters another cell.
    m_tipRow = row;
    m_tipColumn = column;
    wxWindow* rows = RowsWindow();
    wxString text;
    if (row >= 0) text = CutTooltipText(m_tooltipCallback(m_tooltipOwner, static_cast<int>(row), column).ToStdWstring());
    if (text.empty())
        rows->UnsetToolTip();
    else
        rows->SetToolTip(text);
}
