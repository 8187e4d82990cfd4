/*
 * Swaps the strings of live windows and menus for those the language manager holds in one section.
 * A control is handled by its kind: combo boxes get new items, report lists new column titles, and
 * other controls a new label. An empty lookup result leaves the present text standing, so a partly
 * translated section is fine. Menus are walked recursively, and a popup's title is searched
 * through a plain copy of its tree. Nothing is remembered here between calls.
 */
#include "controls/window_translation.h"

#include <wx/bmpcbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/window.h>

#include "controls/logic/translation_rules.h"
#include "foundation/language.h"

namespace {

// A negative index means that no language is loaded. The entry points test this before they change
// anything, which keeps the built-in texts.
bool Loaded(const CLanguage& language) {
    return language.GetCurrentIndex() >= 0;
}

// FromUTF8 gives an empty string for malformed UTF-8, and the callers test for emptiness before
// this conversion, so the text must be valid UTF-8.
wxString Wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// An entry of a comma list may be a reference to a text kept elsewhere; a plain entry passes
// through unchanged.
std::string ResolveItem(const CLanguage& language, const std::string& item) {
    return IsLanguageReference(item) ? language.ResolveReference(item, "") : item;
}

// The combo kinds whose items come from a comma list; their selection index survives the change.
wxItemContainer* ComboItems(wxWindow* window) {
    // Null for other kinds of window sends TranslateChildWindow on to its list and label cases.
    if (auto* combo = dynamic_cast<wxComboBox*>(window)) return combo;
    if (auto* choice = dynamic_cast<wxChoice*>(window)) return choice;
    if (auto* bitmapCombo = dynamic_cast<wxBitmapComboBox*>(window)) return bitmapCombo;
    return nullptr;
}

// PrepareComboItems sees the present item count and can turn the list down, which leaves the combo
// as it is. The loop indexes the combo by the list's size, so it relies on the list having no more
// entries than the combo.
void TranslateComboItems(const CLanguage& language, const std::string& section, wxWindow* window,
                         wxItemContainer* combo) {
    std::vector<std::string> items;
    GetControlStringList(language, section, window, items);
    if (!PrepareComboItems(items, static_cast<int>(combo->GetCount()))) return;
    const int selection = combo->GetSelection();
    // Replacing the strings in place keeps each item's client data and picture.
    for (unsigned i = 0; i < items.size(); ++i) combo->SetString(i, Wx(ResolveItem(language, items[i])));
    // With no item selected there is nothing to restore, and text typed into an editable combo box
    // is not touched.
    if (selection == wxNOT_FOUND) return;
    // Choosing the same item again would not refresh the text an editable combo box shows.
    if (auto* editable = dynamic_cast<wxComboBox*>(window)) editable->SetSelection(wxNOT_FOUND);
    combo->SetSelection(selection);
}

// Titles go to columns by position and the shorter side sets the limit: of five titles for three
// columns the first three are used, and with two titles the third column keeps its own.
void TranslateColumnTitles(const CLanguage& language, const std::string& section, wxListCtrl* list) {
    std::vector<std::string> titles;
    GetControlStringList(language, section, list, titles);
    const int count = std::min(static_cast<int>(titles.size()), list->GetColumnCount());
    for (int i = 0; i < count; ++i) {
        wxListItem column;
        // The mask names the text alone, so the column's width, alignment and picture stay.
        column.SetMask(wxLIST_MASK_TEXT);
        // The cut comes after the reference is resolved, so the limit applies to the final text.
        column.SetText(Wx(TruncateUtf8(ResolveItem(language, titles[i]), kMaxColumnTitle)));
        list->SetColumn(i, column);
    }
}

// Copies the menu's structure and order into nodes free of toolkit types, for FindPopupText to
// search. A submenu becomes a popup node with its own items, a separator gets id 0.
SMenuNode MenuNode(const wxMenu* menu) {
    SMenuNode node;
    node.popup = true;
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        SMenuNode child;
        if (const wxMenu* sub = item->GetSubMenu()) {
            child = MenuNode(sub);
        } else {
            child.id = item->IsSeparator() ? 0 : item->GetId();
        }
        node.items.push_back(std::move(child));
    }
    return node;
}

// Looks one level deep, where wxWindow::FindWindow would descend into nested pages and could hit a
// control there with the same id. The first match wins.
wxWindow* DirectChild(wxWindow* parent, int id) {
    for (wxWindow* child : parent->GetChildren())
        if (child->GetId() == id && !child->IsTopLevel()) return child;
    return nullptr;
}

}  // namespace

// The top-level test comes before the ids, so a dialog uses key "0" whatever its id. A control
// with wxID_CANCEL looks up "2", one with id 1050 looks up "1050".
std::string TranslateWindowText(const CLanguage& language, const std::string& section, const wxWindow* window,
                                const std::string& defaultText) {
    if (!window || !Loaded(language)) return defaultText;
    // The language files name a dialog's own OK and Cancel buttons by their classic ids 1 and 2.
    const int id = window->GetId();
    const std::string key = window->IsTopLevel() ? std::string("0")
                            : id == wxID_OK      ? std::string("1")
                            : id == wxID_CANCEL  ? std::string("2")
                                                 : std::to_string(id);
    return language.Translate(section, key, defaultText);
}

// Clears the list before any early return, so old entries do not survive. The id is used as it is,
// without the mapping to "1" and "2" that TranslateWindowText does.
int GetControlStringList(const CLanguage& language, const std::string& section, const wxWindow* window,
                         std::vector<std::string>& items) {
    items.clear();
    if (!window || !Loaded(language)) return 0;
    return language.GetStringList(section, std::to_string(window->GetId()), items);
}

// Combo boxes and lists return even when nothing was translated, so their label is left alone.
void TranslateChildWindow(const CLanguage& language, const std::string& section, wxWindow* window) {
    if (!window || !Loaded(language)) return;
    if (wxItemContainer* combo = ComboItems(window)) {
        TranslateComboItems(language, section, window, combo);
        return;
    }
    if (auto* list = dynamic_cast<wxListCtrl*>(window)) {
        if (list->InReportView()) TranslateColumnTitles(language, section, list);
        return;
    }
    const std::string text = TranslateWindowText(language, section, window, "");
    if (!text.empty()) window->SetLabel(Wx(text));
}

void TranslateWindow(const CLanguage& language, const std::string& section, wxWindow* window) {
    if (window) TranslateChildWindow(language, section, window);
}

void TranslateDialogWindow(const CLanguage& language, const std::string& section, wxWindow* window) {
    if (!window || !Loaded(language)) return;
    const std::string caption = TranslateWindowText(language, section, window, "");
    if (!caption.empty()) window->SetLabel(Wx(caption));
    // Only direct children: a page placed inside the dialog is translated by its own call, and owned
    // top-level windows are not controls of the dialog.
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) TranslateChildWindow(language, section, child);
    // New texts may need more room, so the sizer runs again; without one the controls keep their
    // places.
    if (window->GetSizer()) window->Layout();
}

void TranslateDialog(const CLanguage& language, const std::string& section, wxWindow* window) {
    if (window && Loaded(language)) TranslateDialogWindow(language, section, window);
}

std::string GetPopupText(const CLanguage& language, const std::string& section, const wxMenu* popup,
                         int depth) {
    if (!popup || !Loaded(language)) return {};
    return FindPopupText(MenuNode(popup), depth,
                         [&](const std::string& key) { return language.Translate(section, key, ""); });
}

void TranslateMenu(const CLanguage& language, const std::string& section, wxMenu* menu) {
    if (!menu || !Loaded(language)) return;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (wxMenu* sub = item->GetSubMenu()) {
            // The search starts at depth 0 again for each submenu, counted from that submenu.
            const std::string title = GetPopupText(language, section, sub, 0);
            if (!title.empty()) item->SetItemLabel(Wx(title));
            TranslateMenu(language, section, sub);
            continue;
        }
        if (item->IsSeparator() || item->GetId() == 0) continue;
        const std::string text = language.TranslateMenuItem(section, item->GetId(), "");
        if (text.empty()) continue;
        // Both states are read before the label changes and written back after it. IsChecked is
        // asked of checkable items alone, as the toolkit asserts on others.
        const bool enabled = item->IsEnabled();
        const bool checked = item->IsCheckable() && item->IsChecked();
        item->SetItemLabel(Wx(text));
        item->Enable(enabled);
        if (item->IsCheckable()) item->Check(checked);
    }
}

void TranslateMenu(const CLanguage& language, const std::string& section, wxMenuBar* menuBar) {
    if (!menuBar || !Loaded(language)) return;
    for (std::size_t pos = 0; pos < menuBar->GetMenuCount(); ++pos) {
        wxMenu* menu = menuBar->GetMenu(pos);
        const std::string title = GetPopupText(language, section, menu, 0);
        // A top menu's title belongs to the bar and is set by position, not on the menu.
        if (!title.empty()) menuBar->SetMenuLabel(pos, Wx(title));
        TranslateMenu(language, section, menu);
    }
}

void SetDialogHints(const CLanguage& language, const std::string& section, wxWindow* dialog) {
    if (!dialog || !Loaded(language)) return;
    // The numbering must have no gaps: after hint_0 and hint_1, a missing hint_2 ends the loop and
    // hint_3 is not read. A value that fails to parse is merely skipped. One hint can serve
    // several ids, and an id without a direct child is passed over.
    for (int n = 0;; ++n) {
        const std::string value = language.Translate(section, "hint_" + std::to_string(n), "");
        if (value.empty()) break;
        SHintValue hint;
        if (!ParseHintValue(value, &hint)) continue;
        const wxString text = Wx(FormatHintShortcut(ResolveItem(language, hint.text)));
        for (int id : hint.ids)
            if (wxWindow* control = DirectChild(dialog, id)) control->SetToolTip(text);
    }
}
