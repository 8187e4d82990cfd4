// Menus that carry the program's command ids: the guard that lets menu items take them, the recent
// entries of a history list in a menu, and the hook that prepares a menu before it is measured.
#pragma once

#include <wx/debug.h>

#include <functional>

class CHistoryList;
class wxMenu;

// The program's command ids run up to 57666, beyond the 16-bit range that the toolkit's menu items check
// for portability to another platform; GTK keeps any int. While one of these lives, menu items take such
// ids without the check, so the ids stay those the language files and the tour use.
class CWideCommandIds {
public:
    CWideCommandIds();
    ~CWideCommandIds();
    CWideCommandIds(const CWideCommandIds&) = delete;
    CWideCommandIds& operator=(const CWideCommandIds&) = delete;

private:
    wxAssertHandler_t m_previous;
};

// Puts the list's entries into `menu` with ids from `firstId`, at `position` (negative: counted from
// the end), each shortened to `maxLength` characters; entries of an earlier fill are replaced unless
// they are the list's already. An empty list at position 0 leaves the menu as it is (its placeholder
// stays).
void FillHistoryMenu(const CHistoryList& list, wxMenu* menu, int firstId, int position, int maxLength);

// Runs `update` each time the menu is about to open, before GTK measures and places it, so that items
// the update adds or removes are part of its size. (The toolkit's open event comes after that.)
void CallBeforeMenuShows(wxMenu* menu, std::function<void()> update);
