// Translating dialogs, menus and tool hints in place: a window's caption and its direct children by
// control id, combo-box items and list column titles from comma lists, menu commands by command id and
// popup titles by "depth+id" keys, and tool hints from the numbered "hint_" keys. Every call leaves the
// window or menu unchanged while `language` has no language loaded. The language manager is
// toolkit-free, so these are free functions that take it.
#pragma once

#include <string>
#include <vector>

class CLanguage;
class wxMenu;
class wxMenuBar;
class wxWindow;

// The caption (key 0 for a top-level window, else its id) and every direct child of `window`.
void TranslateDialog(const CLanguage& language, const std::string& section, wxWindow* window);
void TranslateDialogWindow(const CLanguage& language, const std::string& section, wxWindow* window);
// One control, for instance one created after its dialog was translated.
void TranslateWindow(const CLanguage& language, const std::string& section, wxWindow* window);
void TranslateChildWindow(const CLanguage& language, const std::string& section, wxWindow* window);
// The window's text under key 0 (top-level) or its id; the default without a language or window.
std::string TranslateWindowText(const CLanguage& language, const std::string& section, const wxWindow* window,
                                const std::string& defaultText);
// The comma list under the control's key; empty without a language.
int GetControlStringList(const CLanguage& language, const std::string& section, const wxWindow* window,
                         std::vector<std::string>& items);

// The title of a popup from the keys "depth+id" of its commands; empty when none is found.
std::string GetPopupText(const CLanguage& language, const std::string& section, const wxMenu* popup,
                         int depth);
// Commands by id (enabled and checked states kept), popup titles, recursively.
void TranslateMenu(const CLanguage& language, const std::string& section, wxMenu* menu);
void TranslateMenu(const CLanguage& language, const std::string& section, wxMenuBar* menuBar);

// Installs the tool hints "hint_0", "hint_1", ... of the section on the dialog's direct children.
void SetDialogHints(const CLanguage& language, const std::string& section, wxWindow* dialog);
