#include "foundation/history_list.h"

#include <algorithm>

#include <cstdio>
#include <filesystem>

#include "foundation/registry_helpers.h"
#include "foundation/string_conversions.h"

namespace {

// How many values of the older numbering are looked at when clearing them up after a load.
constexpr int kOldCleanupLoadLast = 12;
// ... and after a save.
constexpr int kOldCleanupSaveLast = 9;

std::string ValueName(int index, bool oldNumbering) {
    char buf[32];
    std::snprintf(buf, sizeof buf, oldNumbering ? "History.%d" : "History.%02d", index);
    return buf;
}

}  // namespace

CHistoryList::~CHistoryList() {
    Save();
}

void CHistoryList::Load(HKEY root, const std::string& subKey) {
    m_items.clear();
    m_oldNumbering = false;
    m_rootKey = root;
    m_subKey = subKey;
    HKEY key = OpenRegKey(root, subKey, KEY_ALL_ACCESS);
    if (!key) return;
    CRegistryBatch batch;

    bool bothNumberings = false;
    const std::string old0 = ReadRegString(key, "History.0", "");
    if (!old0.empty()) {
        if (!ReadRegString(key, "History.00", "").empty())
            bothNumberings = true;
        else
            m_oldNumbering = true;
    } else if (RegValueExists(key, "History.0")) {
        RegDeleteValue(key, "History.0");
    }

    int stoppedAt = m_maxCount;
    for (int i = 0; i < m_maxCount; ++i) {
        const std::string value = ReadRegString(key, ValueName(i, m_oldNumbering), "");
        if (!value.empty()) {
            m_items.push_back(value);
        } else if (!m_items.empty()) {
            stoppedAt = i;
            break;
        }
    }

    // Values of the older numbering are removed only where they are not this list's current values:
    // after a load in the older numbering, those just read stay until the next save rewrites them.
    if (bothNumberings) {
        for (int i = 0; i <= kOldCleanupLoadLast; ++i) {
            const std::string name = ValueName(i, true);
            // "History.0".."History.9" never coincide with the two-digit names; from 10 on both
            // numberings name the same value, which belongs to the current list and stays.
            if (name == ValueName(i, false)) continue;
            RegDeleteValue(key, name);
        }
    } else if (m_oldNumbering) {
        for (int i = stoppedAt; i <= kOldCleanupLoadLast; ++i) RegDeleteValue(key, ValueName(i, true));
    }
    RegCloseKey(key);
}

void CHistoryList::Save(HKEY root, const std::string& subKey) {
    if (!root) root = m_rootKey;
    const std::string& path = subKey.empty() ? m_subKey : subKey;
    if (!root) return;
    HKEY key = CreateRegKey(root, path, KEY_ALL_ACCESS);
    if (!key) return;
    CRegistryBatch batch;
    if (m_oldNumbering) {
        // "History.0".."History.9" never coincide with a two-digit name, so this cannot touch the
        // values written below.
        for (int i = 0; i <= kOldCleanupSaveLast; ++i) RegDeleteValue(key, ValueName(i, true));
        m_oldNumbering = false;
    }
    const int count = static_cast<int>(m_items.size());
    for (int i = 0; i < count; ++i)
        WriteRegString(key, ValueName(i, false), m_items[static_cast<std::size_t>(i)]);
    for (int i = count; i < m_maxCount; ++i) RegDeleteValue(key, ValueName(i, false));
    RegCloseKey(key);
}

bool CHistoryList::Matches(const std::string& a, const std::string& b) const {
    return m_ignoreCase ? EqualNoCase(a, b) : a == b;
}

void CHistoryList::Add(const std::string& item) {
    if (item.empty()) return;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (Matches(*it, item)) {
            m_items.erase(it);
            break;
        }
    }
    m_items.insert(m_items.begin(), item);
    if (m_maxCount >= 0 && static_cast<int>(m_items.size()) > m_maxCount) m_items.pop_back();
}

void CHistoryList::Remove(const std::string& item) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (Matches(*it, item)) {
            m_items.erase(it);
            return;
        }
    }
}

std::string CHistoryList::GetAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_items.size())) return {};
    return m_items[static_cast<std::size_t>(index)];
}

std::string CHistoryList::GetShortened(int index, int maxLength) const {
    const std::string item = GetAt(index);
    if (maxLength < 2) return item;
    // Lengths count characters, not bytes: a UTF-8 continuation byte (10xxxxxx) adds none, so the cut
    // never falls inside a character, which would leave the menu line blank.
    auto starts = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    const auto characters = static_cast<std::size_t>(std::count_if(item.begin(), item.end(), starts));
    if (characters <= static_cast<std::size_t>(maxLength)) return item;
    std::size_t keep = static_cast<std::size_t>(maxLength - 2);
    std::size_t at = item.size();
    while (keep > 0 && at > 0)
        if (starts(item[--at])) --keep;
    return "..." + item.substr(at);
}

std::vector<std::string> FolderPlaces(const std::vector<std::string>& folders) {
    std::vector<std::string> places;
    std::error_code ec;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (!it->empty() && std::filesystem::is_directory(*it, ec)) places.push_back(*it);
    return places;
}
