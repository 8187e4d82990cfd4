// The string rules behind translating dialogs, menus and tool hints in place: how a hint value splits into
// control ids and text, how a shortcut after a tab is shown, when a combo box takes a translated item
// list, and which key names a popup menu's title. Toolkit-free; the window walks are in
// controls/window_translation.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct SHintValue {
    std::vector<int> ids;
    std::string text;
};

// Splits a "hint_N" value: the separating comma is the last comma not followed by a space (so the text
// may hold ", "); the ids are the decimal numbers leading each comma-separated piece before it. False
// when the value has no separating comma.
bool ParseHintValue(const std::string& value, SHintValue* hint);

// "Copy\tCtrl+C" becomes "Copy (Ctrl+C)": a tab after at least one character puts what follows it in
// parentheses, after one space.
std::string FormatHintShortcut(const std::string& text);

// A combo box's translated list, optionally led by "<N>" giving the item count. Removes that leading
// item when N is not zero and tells whether the list replaces a combo box of `comboCount` items (the
// count must equal both the combo's item count and the list's).
bool PrepareComboItems(std::vector<std::string>& items, int comboCount);

// A menu as far as popup titles care: commands by id (0 for separators) and popups with their items.
struct SMenuNode {
    int id = 0;
    bool popup = false;
    std::vector<SMenuNode> items;
};

// The key of a popup title: the depth, '+', the command id.
std::string PopupKey(int depth, int commandId);

// The title of a popup: the first non-empty lookup of "depth+id" over the popup's own commands (ids of 1
// and up), then over its sub-popups one level deeper, in order. Empty when none is found.
std::string FindPopupText(const SMenuNode& popup, int depth,
                          const std::function<std::string(const std::string& key)>& lookup);

// At most `maxChars` bytes of a UTF-8 string, never cutting a character in two.
std::string TruncateUtf8(const std::string& text, std::size_t maxChars);

// Column titles longer than this are cut.
inline constexpr std::size_t kMaxColumnTitle = 1023;
