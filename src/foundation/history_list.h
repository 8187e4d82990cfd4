// CHistoryList: a most-recently-used list of strings (project files, folders, images, gradients) kept in
// the settings store as numbered string values "History.00", "History.01", ... under one key. Lists read
// in the older numbering ("History.0", ...) are converted at the next save.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

class CHistoryList {
public:
    CHistoryList() = default;
    CHistoryList(const CHistoryList&) = delete;
    CHistoryList& operator=(const CHistoryList&) = delete;
    // Saves to the remembered key (nothing when the list was never loaded).
    ~CHistoryList();

    void SetMaxCount(int n) { m_maxCount = n; }
    int GetMaxCount() const { return m_maxCount; }
    // Reads the list (replacing the items) and remembers the key for saving.
    void Load(HKEY root, const std::string& subKey);
    // Writes the list; a null root and an empty sub-key mean the remembered ones.
    void Save(HKEY root = nullptr, const std::string& subKey = std::string());
    // Items are compared exactly: file names that differ in letter case name different files. Lists of
    // texts for which letter case means nothing (gradients) compare ignoring it.
    void SetIgnoreCase(bool ignoreCase) { m_ignoreCase = ignoreCase; }
    // Moves or inserts the item to the front (an equal item, in other letter case too when the list
    // ignores case, is replaced); an empty item is ignored; the oldest item beyond the maximum is dropped.
    void Add(const std::string& item);
    // Removes the first item equal to it.
    void Remove(const std::string& item);
    std::string GetAt(int index) const;
    // For menus: an item longer than maxLength characters becomes "..." + its last (maxLength - 2)
    // characters (UTF-8 characters, never cut inside one).
    std::string GetShortened(int index, int maxLength) const;

    const std::vector<std::string>& GetItems() const { return m_items; }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    std::vector<std::string>::const_iterator begin() const { return m_items.begin(); }
    std::vector<std::string>::const_iterator end() const { return m_items.end(); }

private:
    bool Matches(const std::string& a, const std::string& b) const;

    std::vector<std::string> m_items;
    bool m_oldNumbering = false;
    HKEY m_rootKey = nullptr;
    std::string m_subKey;
    int m_maxCount = 12;
    bool m_ignoreCase = false;
};

// The places a file dialog offers beside its file list, in the order they are shown: the entries of a
// folder history that name existing folders, the last of them first (each is put at the top in turn;
// missing folders are left out without a word).
std::vector<std::string> FolderPlaces(const std::vector<std::string>& folders);
