#include "controls/list_ctrl_ex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "controls/dpi_support.h"
#include "controls/font_preview_combo.h"
#include "platform/registry.h"
#include "ui_support/ui_support.h"

namespace {

enum { ID_LIST = 1001, ID_ADD, ID_REMOVE, ID_OPTIONS, ID_UP, ID_DOWN, ID_FONTS, ID_OTHER };

struct CEndEditNotice {
    long row;
    int column;
    wxString text;
};

// A dialog with a list of four rows of three columns (names, values, units), buttons attached above the
// list, a text field as the cell editor, a font combo and a plain button below.
class CListTestDialog : public wxDialog {
public:
    CListTestDialog()
        : wxDialog(nullptr, wxID_ANY, "List", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
        const int x = ScaleX(this, 10);
        const int buttonSize = ScaleY(this, 36);
        const int gap = ScaleY(this, 4);
        const int listTop = ScaleY(this, 12) + buttonSize + gap;
        SetClientSize(ScaleX(this, 420), ScaleY(this, 330));
        m_add = new wxButton(this, ID_ADD, "+", wxPoint(x, listTop - gap - buttonSize), wxSize(buttonSize, buttonSize));
        m_remove = new wxButton(this, ID_REMOVE, "-", wxDefaultPosition, wxSize(buttonSize, buttonSize));
        m_options = new wxButton(this, ID_OPTIONS, "Options", wxDefaultPosition, wxSize(ScaleX(this, 80), buttonSize));
        m_up = new wxButton(this, ID_UP, wxString::FromUTF8("\u2191"), wxDefaultPosition, wxSize(buttonSize, buttonSize));
        m_down = new wxButton(this, ID_DOWN, wxString::FromUTF8("\u2193"), wxDefaultPosition, wxSize(buttonSize, buttonSize));
        m_list = new CListCtrlEx(this, ID_LIST, wxPoint(x, listTop), wxSize(ScaleX(this, 400), ScaleY(this, 160)));
        m_list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, ScaleX(this, 130));
        m_list->InsertColumn(1, "Value", wxLIST_FORMAT_LEFT, ScaleX(this, 120));
        m_list->InsertColumn(2, "Unit", wxLIST_FORMAT_LEFT, ScaleX(this, 100));
        const char* rows[][3] = {{"Width", "12.5", "cm"}, {"Height", "8", "cm"}, {"Angle", "45", "deg"}, {"Depth", "2.5", "cm"}};
        for (long i = 0; i < 4; ++i) {
            m_list->InsertTextItem(i, rows[i][0]);
            m_list->SetItem(i, 1, rows[i][1]);
            m_list->SetItem(i, 2, rows[i][2]);
            m_list->SetItemValue(i, static_cast<std::uint32_t>(100 + i));
        }
        m_list->SetColumnReadOnly(0, true);
        m_editor = new wxTextCtrl(m_list, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxBORDER_NONE | wxTE_PROCESS_ENTER);
        m_editor->Hide();
        m_list->SetDefaultEditor(nullptr, nullptr, m_editor);
        m_list->AttachControl(m_add, 0, false);
        m_list->AttachControl(m_remove, 0, false);
        m_list->AttachControl(m_options, 0, true);
        m_list->AttachControl(m_up, 1, false);
        m_list->AttachControl(m_down, 1, false);

        const int below = listTop + ScaleY(this, 160) + ScaleY(this, 10);
        m_fonts = new CFontPreviewCombo(this, ID_FONTS, wxPoint(x, below), wxSize(ScaleX(this, 250), -1));
        m_fonts->SetFontHeight(ScaleY(this, 20), true);
        m_other = new wxButton(this, ID_OTHER, "Other", wxPoint(ScaleX(this, 280), below), wxSize(ScaleX(this, 130), -1));

        Bind(wxEVT_LIST_END_LABEL_EDIT, [this](wxListEvent& e) {
            m_notices.push_back(CEndEditNotice{e.GetIndex(), e.GetColumn(), e.GetText()});
        });
    }

    // The screen point in the middle of a cell.
    wxPoint CellCentre(long row, int column) const {
        wxRect cell;
        m_list->GetCellRect(row, column, cell);
        return m_list->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
    }

    CListCtrlEx* m_list = nullptr;
    wxTextCtrl* m_editor = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_remove = nullptr;
    wxButton* m_options = nullptr;
    wxButton* m_up = nullptr;
    wxButton* m_down = nullptr;
    CFontPreviewCombo* m_fonts = nullptr;
    wxButton* m_other = nullptr;
    std::vector<CEndEditNotice> m_notices;
};

// The editor's place: the cell's label rectangle, its right edge kept inside the visible rows.
wxRect ExpectedEditorRect(CListCtrlEx* list, long row, int column) {
    wxRect cell;
    list->GetCellRect(row, column, cell);
    const int clientWidth = list->GetTargetWindow()->GetClientSize().x;
    cell.width = std::min(cell.x + cell.width, clientWidth - 4) - cell.x;
    return cell;
}

class ListCtrlEx : public ::testing::Test {
protected:
    void SetUp() override {
        m_dialog = new CListTestDialog;
        m_dialog->Show();
        PumpEvents(150);
        // Keyboard input follows the pointer on the test display.
        m_sim.MouseMove(m_dialog->GetScreenRect().GetPosition() + wxPoint(ScaleX(m_dialog, 200), ScaleY(m_dialog, 320)));
        PumpEvents(100);
    }
    void TearDown() override {
        m_dialog->Destroy();
        PumpEvents(50);
    }

    void Click(const wxPoint& screen) {
        m_sim.MouseMove(screen);
        PumpEvents(60);
        m_sim.MouseClick();
        // Longer than the double-click time, so two clicks stay two clicks.
        PumpEvents(600);
    }
    void Key(int code, int modifiers = wxMOD_NONE) {
        m_sim.Char(code, modifiers);
        PumpEvents(120);
    }

    CListTestDialog* m_dialog = nullptr;
    wxUIActionSimulator m_sim;
};

}  // namespace

TEST_F(ListCtrlEx, SecondClickEditsTheCellTabMovesEscapeKeepsEnterStores) {
    CListCtrlEx* list = m_dialog->m_list;
    // The first click only selects the row; the second click on it edits the clicked cell.
    Click(m_dialog->CellCentre(1, 1));
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_FALSE(list->IsEditing());
    Click(m_dialog->CellCentre(1, 1));
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ(list->GetActiveEditor(), m_dialog->m_editor);
    EXPECT_EQ(list->GetEditRow(), 1);
    EXPECT_EQ(list->GetEditColumn(), 1);
    EXPECT_TRUE(m_dialog->m_editor->IsShown());
    EXPECT_EQ(m_dialog->m_editor->GetParent(), list);
    EXPECT_EQ(m_dialog->m_editor->GetRect(), ExpectedEditorRect(list, 1, 1));
    EXPECT_EQ(m_dialog->m_editor->GetValue(), "8");
    EXPECT_EQ(m_dialog->m_editor->GetInsertionPoint(), 1);

    // Escape throws the typed text away.
    m_sim.Text("99");
    PumpEvents(120);
    EXPECT_EQ(m_dialog->m_editor->GetValue(), "899");
    Key(WXK_ESCAPE);
    EXPECT_FALSE(list->IsEditing());
    EXPECT_FALSE(m_dialog->m_editor->IsShown());
    EXPECT_EQ(list->GetItemText(1, 1), "8");
    EXPECT_TRUE(m_dialog->m_notices.empty());
    EXPECT_TRUE(m_dialog->IsShown()) << "Escape in the editor must not close the dialog";

    // Tab walks to the next editable cell: (1, 2), then over the read-only name of row 2 to (2, 1).
    Click(m_dialog->CellCentre(1, 1));
    ASSERT_TRUE(list->IsEditing());
    Key(WXK_TAB);
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ(list->GetEditRow(), 1);
    EXPECT_EQ(list->GetEditColumn(), 2);
    EXPECT_EQ(m_dialog->m_editor->GetRect(), ExpectedEditorRect(list, 1, 2));
    Key(WXK_TAB);
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ(list->GetEditRow(), 2);
    EXPECT_EQ(list->GetEditColumn(), 1);
    EXPECT_EQ(m_dialog->m_editor->GetValue(), "45");
    EXPECT_TRUE(m_dialog->m_notices.empty()) << "unchanged cells send no notice";
    // Shift+Tab goes back to (1, 2).
    Key(WXK_TAB, wxMOD_SHIFT);
    EXPECT_EQ(list->GetEditRow(), 1);
    EXPECT_EQ(list->GetEditColumn(), 2);
    Key(WXK_TAB);

    // Enter stores the new text and sends exactly one notice.
    m_dialog->m_editor->SelectAll();
    m_sim.Text("60");
    PumpEvents(120);
    Key(WXK_RETURN);
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ(list->GetItemText(2, 1), "60");
    ASSERT_EQ(m_dialog->m_notices.size(), 1u);
    EXPECT_EQ(m_dialog->m_notices[0].row, 2);
    EXPECT_EQ(m_dialog->m_notices[0].column, 1);
    EXPECT_EQ(m_dialog->m_notices[0].text, "60");
    EXPECT_TRUE(m_dialog->IsShown());
}

TEST_F(ListCtrlEx, TabFromTheLastEditableCellLeavesTheList) {
    CListCtrlEx* list = m_dialog->m_list;
    ASSERT_TRUE(list->EditCell(3, 2));
    PumpEvents(100);
    Key(WXK_TAB);
    EXPECT_FALSE(list->IsEditing());
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus && focus != m_dialog->m_editor && focus != list && focus->GetParent() != list)
        << "the focus moves on to the next control of the dialog";
    // The cursor left the list: the next Tab into it starts over at the first editable cell.
    list->SetFocus();
    PumpEvents(60);
    Key(WXK_TAB);
    EXPECT_TRUE(list->IsEditing());
    EXPECT_EQ(list->GetEditRow(), 0);
    EXPECT_EQ(list->GetEditColumn(), 1);
    list->EndEdit(false);
}

TEST_F(ListCtrlEx, ClicksElsewhereAndFocusLossKeepTheValue) {
    CListCtrlEx* list = m_dialog->m_list;
    ASSERT_TRUE(list->EditCell(0, 1));
    PumpEvents(100);
    m_dialog->m_editor->ChangeValue("13");
    // A click on another control of the dialog ends the edit and keeps the text.
    Click(m_dialog->m_other->GetScreenRect().GetPosition() + wxPoint(5, 5));
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ(list->GetItemText(0, 1), "13");
    EXPECT_EQ(m_dialog->m_notices.size(), 1u);

    // Clicks inside the editor go on editing.
    ASSERT_TRUE(list->EditCell(0, 2));
    PumpEvents(100);
    Click(m_dialog->m_editor->GetScreenRect().GetPosition() + wxPoint(3, 3));
    EXPECT_TRUE(list->IsEditing());
    // Moving the focus away keeps the value too.
    m_dialog->m_editor->ChangeValue("mm");
    m_dialog->m_other->SetFocus();
    PumpEvents(150);
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ(list->GetItemText(0, 2), "mm");
    EXPECT_EQ(m_dialog->m_notices.size(), 2u);

    // So do a scroll and a turn of the wheel over the rows.
    wxWindow* rows = list->GetTargetWindow();
    ASSERT_TRUE(list->EditCell(1, 2));
    m_dialog->m_editor->ChangeValue("in");
    wxScrollWinEvent scroll(wxEVT_SCROLLWIN_LINEDOWN, 0, wxVERTICAL);
    scroll.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(scroll);
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ(list->GetItemText(1, 2), "in");
    ASSERT_TRUE(list->EditCell(1, 1));
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_FALSE(list->IsEditing());

    // A double click edits at once.
    m_sim.MouseMove(m_dialog->CellCentre(3, 1));
    PumpEvents(60);
    m_sim.MouseDblClick();
    PumpEvents(300);
    EXPECT_TRUE(list->IsEditing());
    EXPECT_EQ(list->GetEditRow(), 3);
    EXPECT_EQ(list->GetEditColumn(), 1);
    list->EndEdit(false);
}

namespace {

int g_EndCalls = 0;
bool g_EndResult = true;
const char* g_EndText = nullptr;

bool TestEndCallback(wxWindow** editor, int, int, wxString& text, std::uint32_t value, CListCtrlEx*, bool accept) {
    ++g_EndCalls;
    EXPECT_EQ(value, 102u);
    (void)accept;
    text = g_EndText ? wxString(g_EndText) : static_cast<wxTextCtrl*>(*editor)->GetValue();
    return g_EndResult;
}

bool TestBeginCallback(wxWindow** editor, int row, int column, wxString& text, std::uint32_t value, CListCtrlEx*,
                       bool accept) {
    EXPECT_TRUE(accept);
    EXPECT_EQ(value, static_cast<std::uint32_t>(100 + row));
    EXPECT_NE(column, 0);
    static_cast<wxTextCtrl*>(*editor)->ChangeValue("<" + text + ">");
    return true;
}

}  // namespace

TEST_F(ListCtrlEx, EndCallbackDecidesTheResult) {
    CListCtrlEx* list = m_dialog->m_list;
    list->SetDefaultEditor(TestBeginCallback, TestEndCallback, m_dialog->m_editor);
    struct Case {
        bool accept;      // how the edit ends
        bool result;      // what the callback answers
        const char* text; // what it writes (null: the editor's text)
        const char* cell; // the cell afterwards
        std::size_t notices;
    };
    const Case cases[] = {
        {true, false, "x", "45", 0},    // refused: unchanged, no notice
        {true, true, "45", "45", 0},    // kept but unchanged: no notice
        {false, true, "46", "46", 1},   // Escape, but the callback keeps it
        {true, true, nullptr, "<46>", 2},  // the begin callback filled the editor
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(list->EditCell(2, 1));
        EXPECT_EQ(m_dialog->m_editor->GetValue(), "<" + list->GetItemText(2, 1) + ">");
        g_EndResult = c.result;
        g_EndText = c.text;
        list->EndEdit(c.accept);
        EXPECT_EQ(list->GetItemText(2, 1), c.cell);
        EXPECT_EQ(m_dialog->m_notices.size(), c.notices);
    }
    EXPECT_EQ(g_EndCalls, 4);
    // A repeated end does nothing.
    list->EndEdit(true);
    EXPECT_EQ(g_EndCalls, 4);
}

TEST_F(ListCtrlEx, ReadOnlyCellsAndRowRecordsAndDeletion) {
    CListCtrlEx* list = m_dialog->m_list;
    EXPECT_FALSE(list->EditCell(1, 0));  // read-only column
    EXPECT_FALSE(list->EditCell(7, 1));  // no such row
    EXPECT_FALSE(list->EditCell(1, 3));  // no such column
    EXPECT_EQ(list->GetItemValue(2), 102u);
    EXPECT_EQ(list->GetItemValue(9), 0u);

    // Deleting a row above the edited one keeps the edit on the same cell.
    ASSERT_TRUE(list->EditCell(3, 1));
    m_dialog->m_editor->ChangeValue("3.5");
    ASSERT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->GetEditRow(), 2);
    list->EndEdit(true);
    EXPECT_EQ(list->GetItemText(2, 1), "3.5");
    EXPECT_EQ(list->GetItemText(2, 0), "Depth");
    EXPECT_EQ(list->GetItemValue(2), 103u);
    // Deleting the edited row ends its edit without a notice.
    ASSERT_TRUE(list->EditCell(1, 2));
    const std::size_t notices = m_dialog->m_notices.size();
    ASSERT_TRUE(list->DeleteItem(1));
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ(m_dialog->m_notices.size(), notices);
    EXPECT_EQ(list->InsertTextItem(0, "New"), 0);
    EXPECT_EQ(list->GetItemValue(0), 0u);
    EXPECT_EQ(list->GetItemValue(1), 101u);
    ASSERT_TRUE(list->DeleteAllItems());
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
}

int g_LabelAssertions = 0;
void CountLabelAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    ++g_LabelAssertions;
}

// The toolkit's label editor keeps its row's index: rows deleted under it (an undo that rebuilds the
// object list while a name is being edited) end the edit unkept, and its focus loss finds no row gone.
TEST_F(ListCtrlEx, DeletingRowsEndsALabelEditUnkept) {
    CListCtrlEx* list = m_dialog->m_list;
    g_LabelAssertions = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(CountLabelAssertion);
    for (const bool all : {false, true}) {
        const long rows = list->GetItemCount();
        ASSERT_GE(rows, 3);
        const wxString name = list->GetItemText(rows - 1);
        wxTextCtrl* editor = list->EditLabel(rows - 1);
        ASSERT_NE(editor, nullptr);
        PumpEvents(50);
        editor->ChangeValue("Renamed");
        if (all)
            list->DeleteAllItems();
        else
            list->DeleteItem(0);
        EXPECT_EQ(list->GetEditControl(), nullptr);
        m_dialog->m_other->SetFocus();
        PumpEvents(100);
        if (!all) EXPECT_EQ(list->GetItemText(list->GetItemCount() - 1), name);
    }
    wxSetAssertHandler(previous);
    EXPECT_EQ(g_LabelAssertions, 0);
}

TEST_F(ListCtrlEx, ComboEditorWithItsListOpenIsNotEnded) {
    CListCtrlEx* list = m_dialog->m_list;
    auto* combo = new wxComboBox(list, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr);
    combo->Append("cm");
    combo->Append("mm");
    combo->Hide();
    list->SetColumnEditor(2, combo);
    ASSERT_TRUE(list->EditCell(0, 2));
    PumpEvents(100);
    wxCommandEvent dropDown(wxEVT_COMBOBOX_DROPDOWN, combo->GetId());
    dropDown.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(dropDown);
    // A click elsewhere while the list is open does not end the edit.
    auto clickOther = [this] {
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        click.SetEventObject(m_dialog->m_other);
        m_dialog->m_other->GetEventHandler()->ProcessEvent(click);
    };
    clickOther();
    EXPECT_TRUE(list->IsEditing());
    wxCommandEvent closeUp(wxEVT_COMBOBOX_CLOSEUP, combo->GetId());
    closeUp.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(closeUp);
    combo->SetValue("mm");
    clickOther();
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ(list->GetItemText(0, 2), "mm");

    // Destroying an editor while it is watched ends nothing and leaves no stale entry behind.
    ASSERT_TRUE(list->EditCell(1, 2));
    CMsgHook hook;
    auto* other = new wxTextCtrl(m_dialog, wxID_ANY);
    EXPECT_TRUE(hook.Watch(other, m_dialog));
    EXPECT_FALSE(hook.Watch(nullptr, m_dialog));
    EXPECT_FALSE(hook.Watch(other, nullptr));
    EXPECT_TRUE(hook.Watch(other, m_dialog));
    other->Destroy();
    EXPECT_EQ(hook.GetWatched(), nullptr);
    EXPECT_FALSE(hook.Unwatch());
    EXPECT_TRUE(list->IsEditing());
    list->EndEdit(false);
}

TEST_F(ListCtrlEx, CellsBeyondTheRightEdgeAreScrolledIntoView) {
    CListCtrlEx* list = m_dialog->m_list;
    list->SetColumnWidth(0, ScaleX(m_dialog, 380));
    PumpEvents(50);
    wxRect cell;
    list->GetCellRect(2, 2, cell);
    const int clientWidth = list->GetTargetWindow()->GetClientSize().x;
    ASSERT_GT(cell.x, clientWidth);
    ASSERT_TRUE(list->EditCell(2, 2));
    PumpEvents(50);
    list->GetCellRect(2, 2, cell);
    EXPECT_LT(cell.x, clientWidth);
    EXPECT_GE(cell.GetRight(), 0);
    const wxRect editor = m_dialog->m_editor->GetRect();
    EXPECT_EQ(editor, ExpectedEditorRect(list, 2, 2));
    EXPECT_LE(editor.GetRight(), clientWidth - 5);
    list->EndEdit(false);
}

TEST_F(ListCtrlEx, AttachedControlsSitAboveTheList) {
    CListCtrlEx* list = m_dialog->m_list;
    auto check = [&] {
        const wxRect l = list->GetRect();
        const wxRect add = m_dialog->m_add->GetRect();
        const wxRect remove = m_dialog->m_remove->GetRect();
        const wxRect options = m_dialog->m_options->GetRect();
        const wxRect up = m_dialog->m_up->GetRect();
        const wxRect down = m_dialog->m_down->GetRect();
        EXPECT_EQ(add.x, l.x);
        EXPECT_EQ(add.GetBottom() + 1 + ScaleY(m_dialog, 4), l.y);
        EXPECT_EQ(add.width, add.height);
        EXPECT_EQ(remove.x, add.GetRight() + 1 + ScaleX(m_dialog, 4));
        EXPECT_EQ(remove.y, add.y);
        EXPECT_EQ(options.x, remove.GetRight() + 1 + ScaleX(m_dialog, 4));
        EXPECT_EQ(options.width, ScaleX(m_dialog, 80));
        // The right group in reverse attachment order from the list's right edge.
        EXPECT_EQ(down.GetRight(), l.GetRight());
        EXPECT_EQ(up.GetRight() + 1 + ScaleX(m_dialog, 4), down.x);
        EXPECT_EQ(up.y, add.y);
        EXPECT_EQ(down.height, add.height);
    };
    check();
    list->MoveTo(wxRect(ScaleX(m_dialog, 20), ScaleY(m_dialog, 60), ScaleX(m_dialog, 300), ScaleY(m_dialog, 100)), true);
    check();
    list->SetSize(ScaleX(m_dialog, 15), ScaleY(m_dialog, 50), ScaleX(m_dialog, 350), ScaleY(m_dialog, 120));
    PumpEvents(50);
    check();
}

TEST_F(ListCtrlEx, CellTipsComeFromTheCallbackAndLongOnesAreCut) {
    CListCtrlEx* list = m_dialog->m_list;
    struct Owner {
        int calls = 0;
        int row = -1, column = -1;
    } owner;
    list->SetTooltipCallback(
        [](void* o, int row, int column) {
            auto* self = static_cast<Owner*>(o);
            ++self->calls;
            self->row = row;
            self->column = column;
            if (column == 2) return wxString();
            std::string text(1200, 'x');
            for (int i = 0; i < 996; ++i) text[204 + i] = static_cast<char>('0' + i % 10);
            return wxString(text);
        },
        &owner);
    wxWindow* rows = list->GetTargetWindow();
    auto moveTo = [&](long row, int column) {
        wxRect cell;
        list->GetCellRect(row, column, cell);
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetEventObject(rows);
        motion.SetPosition(wxPoint(cell.x + 4, cell.y + cell.height / 2) - rows->GetPosition());
        rows->GetEventHandler()->ProcessEvent(motion);
    };
    moveTo(2, 1);
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(owner.row, 2);
    EXPECT_EQ(owner.column, 1);
    const wxString tip = rows->GetToolTipText();
    ASSERT_EQ(tip.length(), 999u);
    EXPECT_TRUE(tip.StartsWith("...0123456789"));
    moveTo(2, 1);
    EXPECT_EQ(owner.calls, 1) << "the same cell asks only once";
    moveTo(2, 2);
    EXPECT_EQ(owner.calls, 2);
    EXPECT_TRUE(rows->GetToolTipText().empty());
}

TEST_F(ListCtrlEx, CellTipsInTheIconViewTakeTheItemAsItsOneCell) {
    // The pointer over an item of the icon view: the tip is the item's, and no toolkit assertion (the
    // toolkit has sub-item rectangles in the report view only).
    CListCtrlEx* list = m_dialog->m_list;
    int asserts = 0;
    static int* counter = nullptr;
    counter = &asserts;
    const wxAssertHandler_t previous =
        wxSetAssertHandler([](const wxString&, int, const wxString&, const wxString&, const wxString&) { ++*counter; });
    struct Owner {
        int row = -1, column = -1;
    } owner;
    list->SetTooltipCallback(
        [](void* o, int row, int column) {
            static_cast<Owner*>(o)->row = row;
            static_cast<Owner*>(o)->column = column;
            return wxString("tip");
        },
        &owner);
    list->SetSingleStyle(wxLC_ICON);
    // The icon view lays its items out when it is next idle.
    list->Update();
    PumpEvents(300);
    wxRect item;
    ASSERT_TRUE(list->GetItemRect(1, item, wxLIST_RECT_LABEL));
    wxRect cell;
    EXPECT_TRUE(list->GetCellRect(1, 0, cell));
    EXPECT_EQ(cell, item);
    EXPECT_FALSE(list->GetCellRect(1, 1, cell));
    // The pointer passes over the whole view: no toolkit assertion on the way, and a tip over item 1
    // names it as its one cell.
    wxWindow* rows = list->GetTargetWindow();
    const wxSize size = rows->GetClientSize();
    for (int y = 0; y < size.y; y += 3) {
        for (int x = 0; x < size.x; x += 3) {
            wxMouseEvent motion(wxEVT_MOTION);
            motion.SetEventObject(rows);
            motion.SetPosition(wxPoint(x, y));
            rows->GetEventHandler()->ProcessEvent(motion);
            if (owner.row == 1) EXPECT_EQ(owner.column, 0);
        }
    }
    wxSetAssertHandler(previous);
    EXPECT_EQ(asserts, 0);
}

TEST(ListCtrlExWidths, SavedAt96DpiAndRestoredAtAnotherDpi) {
    const int previous = CDpiInfo::GetForcedDpi();
    auto make = [](wxWindow* parent) {
        auto* list = new CListCtrlEx(parent, wxID_ANY, wxDefaultPosition, wxSize(400, 200));
        list->InsertColumn(0, "A", wxLIST_FORMAT_LEFT, 50);
        list->InsertColumn(1, "B", wxLIST_FORMAT_LEFT, 50);
        list->InsertColumn(2, "C", wxLIST_FORMAT_LEFT, 50);
        return list;
    };
    auto* frame = new wxDialog(nullptr, wxID_ANY, "Widths");
    CDpiInfo::SetForcedDpi(144);
    WriteProfileString("ListTest", "Widths", "");
    CListCtrlEx* list = make(frame);
    list->LoadColumnWidths("ListTest", "Widths");
    list->SetColumnWidth(0, 150);
    list->SetColumnWidth(1, 300);
    list->SetColumnWidth(2, 45);
    list->Destroy();
    EXPECT_EQ(GetProfileString("ListTest", "Widths", ""), "100,200,30");

    // Restored at 96 DPI two thirds as wide.
    CDpiInfo::SetForcedDpi(96);
    list = make(frame);
    list->LoadColumnWidths("ListTest", "Widths");
    EXPECT_EQ(list->GetColumnWidth(0), 100);
    EXPECT_EQ(list->GetColumnWidth(1), 200);
    EXPECT_EQ(list->GetColumnWidth(2), 30);
    list->Destroy();

    // Values beyond the column count and negative ones leave the columns alone.
    WriteProfileString("ListTest", "Widths", "70,-20,x,90,110");
    list = make(frame);
    list->LoadColumnWidths("ListTest", "Widths");
    EXPECT_EQ(list->GetColumnWidth(0), 70);
    EXPECT_EQ(list->GetColumnWidth(1), 50);
    EXPECT_EQ(list->GetColumnWidth(2), 50);
    list->Destroy();
    CDpiInfo::SetForcedDpi(previous);
    frame->Destroy();
    PumpEvents(30);
}

namespace {

void ListScreenshot(const std::string& name) {
    auto* dialog = new CListTestDialog;
    dialog->Show();
    PumpEvents(150);
    dialog->m_fonts->SetSelection(0);
    ASSERT_TRUE(dialog->m_list->EditCell(1, 1));
    dialog->m_editor->ChangeValue("8.25");
    PumpEvents(150);
    EXPECT_TRUE(dialog->m_list->IsEditing());
    EXPECT_FALSE(SaveShot(dialog, name).empty());
    dialog->m_list->EndEdit(false);

    dialog->Destroy();
    PumpEvents(50);
}

// The font list dropped down inside a dialog tall enough to hold it.
void FontListScreenshot(const std::string& name) {
    auto* fonts = new wxDialog(nullptr, wxID_ANY, "Fonts");
    fonts->SetClientSize(ScaleX(fonts, 420), ScaleY(fonts, 340));
    auto* combo = new CFontPreviewCombo(fonts, ID_FONTS, wxPoint(ScaleX(fonts, 10), ScaleY(fonts, 10)),
                                        wxSize(ScaleX(fonts, 250), -1));
    combo->SetFontHeight(ScaleY(fonts, 20), true);
    combo->SetPopupMaxHeight(ScaleY(fonts, 280));
    // A second child keeps the dialog from stretching the combo over its whole client area.
    new wxButton(fonts, wxID_CANCEL, "Close", wxPoint(ScaleX(fonts, 280), ScaleY(fonts, 10)), wxSize(ScaleX(fonts, 130), -1));
    combo->SetSelection(1);
    fonts->Show();
    PumpEvents(150);
    EXPECT_FALSE(SaveShot(fonts, name).empty());
    combo->ShowPopup();
    PumpEvents(300);
    EXPECT_TRUE(combo->IsPopupShown());
    wxWindow* popup = combo->GetPopupWindow();
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->GetSize().x, combo->DropDownWidth());
    EXPECT_TRUE(fonts->GetScreenRect().Contains(popup->GetScreenRect()));
    // The screen grab does not see the drop-down window on the test display: its own pixels are put
    // over the dialog's picture where it lies.
    wxWindow* list = combo->GetPopupControl()->GetControl();
    list->Refresh();
    list->Update();
    PumpEvents(200);
    wxBitmap drawn(list->GetSize(), 24);
    {
        wxClientDC from(list);
        wxMemoryDC to(drawn);
        to.Blit(0, 0, list->GetSize().x, list->GetSize().y, &from, 0, 0);
    }
    const std::string path = SaveShot(fonts, name + "_dropped");
    ASSERT_FALSE(path.empty());
    wxImage shot(path, wxBITMAP_TYPE_PNG);
    const wxPoint at = list->GetScreenPosition() - fonts->GetScreenPosition();
    shot.Paste(drawn.ConvertToImage(), at.x, at.y);
    EXPECT_TRUE(shot.SaveFile(path, wxBITMAP_TYPE_PNG));
    combo->HidePopup();
    PumpEvents(50);
    fonts->Destroy();
    PumpEvents(50);
}

}  // namespace

TEST(ListCtrlExShot, EditorButtonsAndFonts) { ListScreenshot("list_ctrl_ex"); }
TEST(ListCtrlExShot, EditorButtonsAndFonts_Dpi144) { ListScreenshot("list_ctrl_ex"); }
TEST(ListCtrlExShot, FontListDropped) { FontListScreenshot("font_preview_combo"); }
TEST(ListCtrlExShot, FontListDropped_Dpi144) { FontListScreenshot("font_preview_combo"); }
