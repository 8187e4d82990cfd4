// CListCtrlEx: the program's report-view list. On top of wxListCtrl it keeps a user value per row, lays
// out a row of small controls (the list's buttons) above the list, shows a tip per cell whose text the
// owner supplies, keeps the column widths in the settings store, and lets cells be edited in place by an
// editor window that the owner provides, with callbacks that can rewrite or refuse the value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/listctrl.h>

#include "controls/logic/list_ctrl_logic.h"
#include "controls/msg_hook.h"

class CListCtrlEx : public wxListCtrl {
public:
    // Begin callback (accept is true) and end callback: the record's editor field (the begin callback
    // may store an editor there), the cell, its text (in/out; the end callback must leave the final text
    // in it), the row's user value, the list and the accept flag. The end callback's result replaces the
    // accept flag; the begin callback's result is not used.
    using EditorCallback = bool (*)(wxWindow** editor, int row, int column, wxString& text, std::uint32_t value,
                                    CListCtrlEx* list, bool accept);
    // The tip of a cell; an empty text shows none.
    using TooltipCallback = wxString (*)(void* owner, int row, int column);

    struct EditorInfo {
        EditorCallback begin = nullptr;
        EditorCallback end = nullptr;
        wxWindow* editor = nullptr;
        bool readOnly = false;
        bool HasEditor() const { return begin || editor; }
    };
    struct ColumnInfo : EditorInfo {
        int column = 0;
        CCellColours colours;
    };
    struct CellInfo : EditorInfo {
        CCellColours colours;
        int column = 0;
    };
    // A row's record, attached to the row as its item data.
    struct ItemData : EditorInfo {
        virtual ~ItemData() = default;
        std::vector<CellInfo> cells;
        CCellColours colours;
        std::uint32_t value = 0;
    };

    CListCtrlEx() = default;
    CListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxBORDER_THEME);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxBORDER_THEME);
    // Writes the column widths when LoadColumnWidths switched saving on.
    ~CListCtrlEx() override;

    // Insert a row with user value 0; the new row's index.
    long InsertTextItem(long index, const wxString& text);
    long InsertImageItem(long index, const wxString& text, int image);
    void SetItemValue(long row, std::uint32_t value);
    std::uint32_t GetItemValue(long row) const;
    bool DeleteItem(long row);
    bool DeleteAllItems();
    // The first selected row, -1 when none.
    long GetSelectedIndex() const;
    // Lays the items out again for their texts as they are now. The toolkit's list measures an item's
    // label only when items come or go, so a text changed in place (a renamed object, a row filled after
    // it was inserted) would stay cut to the room of its old text.
    void RemeasureItems();

    void SetDefaultEditor(EditorCallback begin, EditorCallback end, wxWindow* editor);
    void SetColumnEditor(int column, wxWindow* editor);
    void SetColumnReadOnly(int column, bool readOnly);

    // Opens the cell's editor over the cell; false when the cell cannot be edited.
    bool EditCell(long row, int column);
    // Ends an edit in progress, keeping (accept) or discarding the value; nothing without one.
    void EndEdit(bool accept);
    bool IsEditing() const { return m_editRecord != nullptr; }
    // The editor window of the edit in progress (null when none) and the edited cell.
    wxWindow* GetActiveEditor() const { return m_editRecord ? m_editRecord->editor : nullptr; }
    long GetEditRow() const { return m_editRow; }
    int GetEditColumn() const { return m_editColumn; }

    // Adds a control to the row above the list: group 0 on the left, other groups on the right, as wide
    // as the first control is high unless `useOwnWidth`. The first control fixes the row's metrics.
    bool AttachControl(wxWindow* control, int group, bool useOwnWidth);
    // Moves the list; with `relayout` the attached controls are laid out for the new place first.
    void MoveTo(const wxRect& rect, bool relayout);

    // Applies the widths saved under section/entry and saves them again when the list goes away.
    void LoadColumnWidths(const std::string& section, const std::string& entry);
    void SetTooltipCallback(TooltipCallback callback, void* owner);

    // The label rectangle of a cell in the list's own coordinates (where the editor goes).
    bool GetCellRect(long row, int column, wxRect& rect) const;
    // The cell under a point of the list's own coordinates; false when there is none.
    bool HitTestCell(const wxPoint& point, long& row, int& column) const;

private:
    void Init();
    void ConnectHandlers(bool connect);
    // The window that shows the rows (the header is a sibling of it).
    wxWindow* RowsWindow() const;
    ItemData* RowRecord(long row) const;
    ItemData* EnsureRowRecord(long row);
    ColumnInfo* ColumnRecord(int column) const;
    ColumnInfo& EnsureColumnRecord(int column);
    static CellInfo* CellRecord(ItemData* row, int column);
    void FreeRowRecord(long row);
    void RefreshRow(long row);
    void ScrollSideways(int dx, bool atLeast);
    void LayoutAttachedControls(const wxRect& listRect);
    bool HandleTab(bool backward);
    void ShowCellTip(const wxPoint& pointInRows);

    void OnRowsClick(wxMouseEvent& event);
    void OnRowsDoubleClick(wxMouseEvent& event);
    void OnRowsMotion(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnSizeOrMove(wxEvent& event);
    void OnEndEditNotice(wxCommandEvent& event);

    EditorInfo m_defaultEditor;
    std::vector<std::unique_ptr<ColumnInfo>> m_columns;
    std::vector<std::unique_ptr<ItemData>> m_rows;

    EditorInfo* m_editRecord = nullptr;
    long m_editRow = -1;
    int m_editColumn = -1;
    int m_tabRow = -1;
    int m_tabColumn = -1;
    long m_lastClickedRow = -1;
    CCellColours m_defaultColours;
    CMsgHook m_hook;

    std::string m_widthSection;
    std::string m_widthEntry;
    bool m_saveWidths = false;

    struct Attached {
        wxWindow* control = nullptr;
        int group = 0;
        int ownWidth = 0;  // 96-DPI units, 0 = the default width
    };
    std::vector<Attached> m_attached;
    CAttachedMetrics m_metrics;
    bool m_moving = false;

    TooltipCallback m_tooltipCallback = nullptr;
    void* m_tooltipOwner = nullptr;
    long m_tipRow = -1;
    int m_tipColumn = -1;

    wxDECLARE_DYNAMIC_CLASS(CListCtrlEx);
};
