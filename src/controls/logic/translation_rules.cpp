/*
 * Turns strings and a menu tree into the pieces used to translate a user interface. ParseHintValue
 * finds the separating comma from the right, then walks the pieces to its left through LeadingId
 * to collect ids. FindPopupText walks a menu tree depth-first, asking the caller's lookup for keys
 * built by PopupKey. The functions keep no state between calls, but PrepareComboItems edits the
 * caller's list and ParseHintValue refills the caller's struct.
 */
#include "controls/logic/translation_rules.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// The decimal number at the start of `piece` (after blanks); false when it does not start with one.
bool LeadingId(const std::string& piece, int* id) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    const std::size_t start = i;
    long value = 0;
    while (i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i]))) {
        value = value * 10 + (piece[i] - '0');
        if (value > INT_MAX) return false;
        ++i;
    }
    // No digit after the blanks means no id. *id is written only on success, so the caller's value
    // survives a failure.
    if (i == start) return false;
    *id = static_cast<int>(value);
    return true;
}

}  // namespace

bool ParseHintValue(const std::string& value, SHintValue* hint) {
    hint->ids.clear();
    hint->text.clear();
    std::size_t comma = value.rfind(',');
    // "12,13,Open, save" steps back from the comma after "Open" to the one after 13, giving ids 12
    // and 13 and text "Open, save". Position 0 is handled apart because comma - 1 would wrap round
    // and restart the search from the end.
    while (comma != std::string::npos && comma + 1 < value.size() && value[comma + 1] == ' ')
        comma = comma == 0 ? std::string::npos : value.rfind(',', comma - 1);
    if (comma == std::string::npos) return false;
    hint->text = value.substr(comma + 1);
    // The id list ends at the separating comma, so a hint text may begin with a digit.
    std::size_t start = 0;
    while (start < comma) {
        std::size_t end = value.find(',', start);
        if (end == std::string::npos || end > comma) end = comma;
        int id = 0;
        // A piece without a leading number is skipped and does not fail the whole value.
        if (LeadingId(value.substr(start, end - start), &id)) hint->ids.push_back(id);
        start = end + 1;
    }
    return true;
}

std::string FormatHintShortcut(const std::string& text) {
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos || tab == 0) return text;
    std::string result = text.substr(0, tab);
    if (result.back() != ' ') result += ' ';
    return result + "(" + text.substr(tab + 1) + ")";
}

bool PrepareComboItems(std::vector<std::string>& items, int comboCount) {
    if (items.empty()) return false;
    long expected = static_cast<long>(items.size());
    const std::string& first = items.front();
    if (first.size() >= 2 && first.front() == '<' && first.back() == '>') {
        const std::size_t b = first.find_first_not_of("<> \t");
        const std::size_t e = first.find_last_not_of("<> \t");
        const std::string inner = b == std::string::npos ? std::string() : first.substr(b, e - b + 1);
        const long count = std::strtol(inner.c_str(), nullptr, 10);
        if (count != 0) {
            expected = count;
            items.erase(items.begin());
        }
    }
    return expected == comboCount && expected == static_cast<long>(items.size());
}

std::string TruncateUtf8(const std::string& text, std::size_t maxChars) {
    if (text.size() <= maxChars) return text;
    // text[end] is the first byte dropped. With "aé" (61 C3 A9) and a limit of 2 it is A9, a
    // continuation byte, so the cut moves back to 1 and leaves "a".
    std::size_t end = maxChars;
    // Step back over continuation bytes so that no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string PopupKey(int depth, int commandId) {
    return std::to_string(depth) + "+" + std::to_string(commandId);
}

std::string FindPopupText(const SMenuNode& popup, int depth,
                          const std::function<std::string(const std::string& key)>& lookup) {
    // Direct commands are tried before any sub-popup, even one that stands earlier in the menu.
    for (const SMenuNode& item : popup.items) {
        if (item.popup || item.id < 1) continue;
        std::string text = lookup(PopupKey(depth, item.id));
        if (!text.empty()) return text;
    }
    for (const SMenuNode& item : popup.items) {
        if (!item.popup) continue;
        std::string text = FindPopupText(item, depth + 1, lookup);
        if (!text.empty()) return text;
    }
    return {};
}
