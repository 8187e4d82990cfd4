/*
 * Keeps a block of history entries in a wxMenu in step with a CHistoryList, and lets a callback
 * run on a GTK menu's "show" signal. A fill first compares the menu with the list and rebuilds the
 * block only when they differ. Entry i has the id firstId + i, which is how a later fill finds the
 * old entries.
 */
#include "controls/command_menu.h"

#include <gtk/gtk.h>
#include <wx/menu.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "foundation/history_list.h"

// The assert handler is process-wide: wxWidgets assertions stay silent while this object lives, so
// keep its scope short.
CWideCommandIds::CWideCommandIds() : m_previous(wxSetAssertHandler(nullptr)) {}

CWideCommandIds::~CWideCommandIds() {
    wxSetAssertHandler(m_previous);
}

namespace {

wxString EntryText(const CHistoryList& list, int index, int maxLength) {
    // A path's "&" is text, not a mnemonic.
    wxString text = wxString::FromUTF8(list.GetShortened(index, maxLength));
    // Doubled after shortening, so the extra characters don't count against maxLength.
    text.Replace("&", "&&");
    return text;
}

// Whether the menu holds exactly the list's entries, in order, where a fill would put them.
bool HoldsEntries(const CHistoryList& list, wxMenu* menu, int firstId, int position, int maxLength) {
    const int count = list.GetCount();
    // An item with the id just past the last entry is left from a longer list, so a refill is
    // needed.
    if (count == 0 || menu->FindChildItem(firstId + count)) return false;
    const int others = static_cast<int>(menu->GetMenuItemCount()) - count;
    if (others < 0) return false;
    // With 10 items, 4 of them entries, position -2 gives 6 - 2 = 4, the index a fill reaches
    // after removing the entries.
    const int at = std::clamp(position < 0 ? position + others : position, 0, others);
    for (int i = 0; i < count; ++i) {
        const wxMenuItem* item = menu->FindItemByPosition(static_cast<size_t>(at + i));
        if (!item || item->GetId() != firstId + i || item->GetItemLabel() != EntryText(list, i, maxLength))
            return false;
    }
    return true;
}

}  // namespace

void FillHistoryMenu(const CHistoryList& list, wxMenu* menu, int firstId, int position, int maxLength) {
    if (!menu) return;
    if (position == 0 && list.GetCount() == 0) return;  // the resource's placeholder stays
    // A menu that already shows the entries keeps its items (an open one keeps its highlight).
    if (HoldsEntries(list, menu, firstId, position, maxLength)) return;
    // Runs to the maximum, not the current count, so that entries of a list that has shrunk go
    // too.
    for (int k = 0; k < list.GetMaxCount(); ++k)
        if (menu->FindChildItem(firstId + k)) menu->Destroy(firstId + k);
    if (position < 0) position += static_cast<int>(menu->GetMenuItemCount());
    position = std::clamp(position, 0, static_cast<int>(menu->GetMenuItemCount()));
    const CWideCommandIds wideIds;
    for (int i = 0; i < list.GetCount(); ++i)
        menu->Insert(static_cast<size_t>(position + i), firstId + i, EntryText(list, i, maxLength));
}

namespace {

void RunBeforeShown(GtkWidget*, gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
}

void DeleteUpdate(gpointer data, GClosure*) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void CallBeforeMenuShows(wxMenu* menu, std::function<void()> update) {
    if (!menu || !menu->m_menu || !update) return;
    // The closure owns the heap copy; GLib calls DeleteUpdate when the handler is disconnected or
    // the menu widget is finalized.
    g_signal_connect_data(menu->m_menu, "show", G_CALLBACK(RunBeforeShown),
                          new std::function<void()>(std::move(update)), DeleteUpdate, GConnectFlags(0));
}
