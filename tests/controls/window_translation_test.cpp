/*
 * Builds dialogs and menus with English texts, applies a small German language to them and checks
 * which texts change and which stay. The strings come from one language text that each test loads
 * through its own scratch language, which has to live as long as the translation calls. Controls
 * are found by their IDs within a section, so the IDs in the windows and the keys in the text must
 * match. The last test runs the same functions with a language that has nothing loaded.
 */
#include "controls/window_translation.h"

#include <gtest/gtest.h>
#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include "controls/scratch_language.h"
#include "ui_support/ui_support.h"

namespace {

// In a dialog section key 0 is the caption and the other numbers are control IDs; commas separate
// the items of a list. A hint line starts with the IDs it applies to, and the rest is the text,
// which may hold commas itself: hint_1 names 100, 102 and 999. There is deliberately no hint_4, so
// reading stops before hint_5. In the menu section a key such as 0+302 names the popup that holds
// command 302, while 302 alone names the command.
const char* const kLanguage =
    "[Colours]\nred=Rot\n\n"
    "[Test dialog]\n"
    "0=Optionen\n"
    "100=Name des Titels:\n"
    "101=&Kopieren\n"
    "102=[Colours]/red,Gr\xC3\xBCn,Blau\n"
    "103=Eins,Zwei,Drei\n"
    "104=Spalte A,Spalte B\n"
    "106=Innen\n"
    "107=<3>,Klein,Mittel,Gro\xC3\x9F\n"
    "1=Speichern\n"
    "2=Abbrechen\n"
    "hint_0=101,Copy\\tCtrl+C\n"
    "hint_1=100,102,999,Pick a colour, or type one\n"
    "hint_2=,No control\n"
    "hint_3=103,Still read after a hint without a control\n"
    "hint_5=104,After a gap: never read\n\n"
    "[Test menu]\n"
    "0+201=&Datei\n"
    "0+302=&Zuletzt\n"
    "302=Zweite\n"
    "203=&Umbruch\n";

// A dialog as the window code builds it in English: a label, a button, combo boxes, a list with four
// columns and a page with a control of its own.
class CTestDialog : public wxDialog {
public:
    // Selections are set here so that a test can tell whether replacing the items keeps them.
    CTestDialog() : wxDialog(nullptr, wxID_ANY, "Options", wxDefaultPosition, wxSize(560, 320)) {
        m_label = new wxStaticText(this, 100, "Title name:", wxPoint(10, 10));
        m_copy = new wxButton(this, 101, "&Copy", wxPoint(10, 40));
        const wxString colours[] = {"Red", "Green", "Blue"};
        m_combo = new wxComboBox(this, 102, "", wxPoint(10, 80), wxDefaultSize, 3, colours, wxCB_READONLY);
        m_combo->SetSelection(1);
        const wxString numbers[] = {"One", "Two", "Three", "Four"};
        // Four items against the three under key 103: the mismatch is what keeps this list in
        // English.
        m_choice = new wxChoice(this, 103, wxPoint(10, 120), wxDefaultSize, 4, numbers);
        m_choice->SetSelection(2);
        // Columns exist only in report mode.
        m_list = new wxListCtrl(this, 104, wxPoint(10, 160), wxSize(300, 100), wxLC_REPORT);
        for (const char* title : {"A", "B", "C", "D"}) m_list->AppendColumn(title);
        m_page = new wxPanel(this, 105, wxPoint(320, 10), wxSize(200, 100));
        // A child of the page, not of the dialog, so translating the dialog does not reach it.
        m_inner = new wxStaticText(m_page, 106, "Inner", wxPoint(5, 5));
        const wxString sizes[] = {"Small", "Medium", "Large"};
        m_bitmapCombo =
            new wxBitmapComboBox(this, 107, "", wxPoint(320, 120), wxDefaultSize, 3, sizes, wxCB_READONLY);
        m_bitmapCombo->SetSelection(2);
        // The toolkit's wxID_OK and wxID_CANCEL are not the numbers 1 and 2 used as keys in the
        // language text, so these two buttons need a mapping.
        m_ok = new wxButton(this, wxID_OK, "Save", wxPoint(320, 160));
        m_cancel = new wxButton(this, wxID_CANCEL, "Cancel", wxPoint(420, 160));
    }

    // The controls belong to the dialog as child windows; the pointers are valid until it is
    // destroyed.
    wxStaticText* m_label;
    wxButton* m_copy;
    wxComboBox* m_combo;
    wxChoice* m_choice;
    wxListCtrl* m_list;
    wxPanel* m_page;
    wxStaticText* m_inner;
    wxBitmapComboBox* m_bitmapCombo;
    wxButton* m_ok;
    wxButton* m_cancel;
};

// The mask has to be set before GetColumn, as it tells the list which parts of the item to fill
// in. The title comes back as UTF-8, like the language text.
std::string ColumnTitle(wxListCtrl* list, int column) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(column, item);
    return item.GetText().utf8_string();
}

}  // namespace

TEST(WindowTranslation, DialogCaptionControlsCombosAndColumns) {
    CScratchLanguage language(kLanguage);
    auto* dialog = new CTestDialog;
    TranslateDialog(*language, "Test dialog", dialog);

    // The caption comes from key 0 of the section.
    EXPECT_EQ(dialog->GetTitle(), "Optionen");
    EXPECT_EQ(dialog->m_label->GetLabel(), "Name des Titels:");
    EXPECT_EQ(dialog->m_copy->GetLabel(), "&Kopieren");
    // The dialog's own OK and Cancel buttons take keys 1 and 2.
    EXPECT_EQ(dialog->m_ok->GetLabel(), "Speichern");
    EXPECT_EQ(dialog->m_cancel->GetLabel(), "Abbrechen");
    // Three items for three: replaced (a reference item included), the selection stays.
    EXPECT_EQ(dialog->m_combo->GetString(0), "Rot");
    // Compared as UTF-8 bytes, because a plain narrow literal would be converted by the current
    // locale.
    EXPECT_EQ(dialog->m_combo->GetString(1).utf8_string(), "Gr\xC3\xBCn");
    EXPECT_EQ(dialog->m_combo->GetSelection(), 1);
    EXPECT_EQ(dialog->m_combo->GetValue().utf8_string(), "Gr\xC3\xBCn");
    // Three items for four: unchanged.
    EXPECT_EQ(dialog->m_choice->GetString(0), "One");
    EXPECT_EQ(dialog->m_choice->GetCount(), 4u);
    EXPECT_EQ(dialog->m_choice->GetSelection(), 2);
    // "<3>" and three items.
    EXPECT_EQ(dialog->m_bitmapCombo->GetString(2).utf8_string(), "Gro\xC3\x9F");
    // The marker "<3>" is no item of its own: the count stays 3 and the last text lands at index
    // 2.
    EXPECT_EQ(dialog->m_bitmapCombo->GetCount(), 3u);
    EXPECT_EQ(dialog->m_bitmapCombo->GetSelection(), 2);
    // Two titles for four columns: the first two change.
    EXPECT_EQ(ColumnTitle(dialog->m_list, 0), "Spalte A");
    EXPECT_EQ(ColumnTitle(dialog->m_list, 1), "Spalte B");
    EXPECT_EQ(ColumnTitle(dialog->m_list, 2), "C");
    // The page's own control belongs to the page's section.
    EXPECT_EQ(dialog->m_inner->GetLabel(), "Inner");
    // The page is passed as the window with the same section name, and now its child 106 finds its
    // key.
    TranslateDialog(*language, "Test dialog", dialog->m_page);
    EXPECT_EQ(dialog->m_inner->GetLabel(), "Innen");

    // A control made later is translated on its own.
    auto* late = new wxStaticText(dialog, 106, "Late");
    // The ID 106 is shared with the label on the page, so both take the same text.
    TranslateWindow(*language, "Test dialog", late);
    EXPECT_EQ(late->GetLabel(), "Innen");
    // Without a window there is no ID to look up, and the given default comes back.
    EXPECT_EQ(TranslateWindowText(*language, "Test dialog", nullptr, "dflt"), "dflt");
    dialog->Destroy();
}

TEST(WindowTranslation, ToolHintsWithShortcutsAndSeveralControls) {
    CScratchLanguage language(kLanguage);
    auto* dialog = new CTestDialog;
    // Called before any translation: hints depend on the control IDs, not on the captions.
    SetDialogHints(*language, "Test dialog", dialog);
    // The language text holds a backslash and a t, not a tab character. What follows them is the
    // shortcut, shown in brackets.
    EXPECT_EQ(dialog->m_copy->GetToolTipText(), "Copy (Ctrl+C)");
    EXPECT_EQ(dialog->m_label->GetToolTipText(), "Pick a colour, or type one");
    // Control 102 gets the same hint as 100; the ID 999, which the dialog lacks, does not stop the
    // others.
    EXPECT_EQ(dialog->m_combo->GetToolTipText(), "Pick a colour, or type one");
    EXPECT_EQ(dialog->m_choice->GetToolTipText(), "Still read after a hint without a control");
    // The list's hint is hint_5, beyond the gap, so no tooltip is created at all.
    EXPECT_EQ(dialog->m_list->GetToolTip(), nullptr);

    // Only the first capture of a process shows what is on the screen, so one picture: translated.
    TranslateDialog(*language, "Test dialog", dialog);
    dialog->Show();
    SaveShot(dialog, "window_translation_test_dialog");
    dialog->Destroy();
}

TEST(WindowTranslation, MenusByCommandIdAndPopupTitles) {
    CScratchLanguage language(kLanguage);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Menu test");
    // The frame takes over the menu bar, the bar this menu, and this menu its submenu, so
    // destroying the frame frees them all.
    auto* file = new wxMenu;
    file->Append(201, "&Open");
    auto* recent = new wxMenu;
    recent->Append(301, "First");
    recent->Append(302, "Second");
    file->AppendSubMenu(recent, "&Recent");
    file->AppendSeparator();
    file->AppendCheckItem(203, "&Wrap");
    // Checked and disabled on purpose, to show that a new label leaves the item's state alone.
    file->Check(203, true);
    file->Enable(203, false);
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    frame->SetMenuBar(bar);

    TranslateMenu(*language, "Test menu", bar);
    // The title of the File menu comes from 0+201, found through its command 201.
    EXPECT_EQ(bar->GetMenuLabel(0), "&Datei");
    EXPECT_EQ(file->FindItem(201)->GetItemLabel(), "&Open");  // no key: unchanged
    // The popup's title comes from the key of its second command.
    EXPECT_EQ(file->FindItemByPosition(1)->GetItemLabel(), "&Zuletzt");
    EXPECT_EQ(recent->FindItem(302)->GetItemLabel(), "Zweite");
    wxMenuItem* wrap = file->FindItem(203);
    EXPECT_EQ(wrap->GetItemLabel(), "&Umbruch");
    EXPECT_FALSE(wrap->IsEnabled());
    EXPECT_TRUE(wrap->IsChecked());
    EXPECT_TRUE(file->FindItemByPosition(2)->IsSeparator());
    // The last argument is the number before the plus sign: 0 finds 0+302. No key starts with 1+,
    // so the next call gives an empty text.
    EXPECT_EQ(GetPopupText(*language, "Test menu", recent, 0), "&Zuletzt");
    EXPECT_EQ(GetPopupText(*language, "Test menu", recent, 1), "");
    frame->Destroy();
}

TEST(WindowTranslation, NothingChangesWithoutALoadedLanguage) {
    CScratchLanguage scratch(kLanguage);
    // Same program and version as the scratch language, with the search folder already set, but
    // LoadLanguage is not called; the index -1 means that no language is current.
    CLanguage unloaded("Lumivex/Pellanor", 590);
    ASSERT_EQ(unloaded.GetCurrentIndex(), -1);
    auto* dialog = new CTestDialog;
    TranslateDialog(unloaded, "Test dialog", dialog);
    SetDialogHints(unloaded, "Test dialog", dialog);
    EXPECT_EQ(dialog->GetTitle(), "Options");
    EXPECT_EQ(dialog->m_combo->GetString(0), "Red");
    EXPECT_EQ(dialog->m_copy->GetToolTip(), nullptr);
    // The old entry shows that the output list is emptied even when there is nothing to return.
    std::vector<std::string> items{"stale"};
    EXPECT_EQ(GetControlStringList(unloaded, "Test dialog", dialog->m_combo, items), 0);
    EXPECT_TRUE(items.empty());
    auto* menu = new wxMenu;
    menu->Append(203, "&Wrap");
    TranslateMenu(unloaded, "Test menu", menu);
    EXPECT_EQ(menu->FindItem(203)->GetItemLabel(), "&Wrap");
    // This menu was not attached to a window or bar, so the test itself has to delete it.
    delete menu;
    dialog->Destroy();
}
