#include "controls/command_menu.h"

#include <wx/menu.h>

#include <algorithm>

#include "foundation/history_list.h"

CWideCommandIds::CWideCommandIds() : m_previous(wxSetAssertHandler(nullptr)) {}

CWideCommandIds::~CWideCommandIds() {
    wxSetAssertHandler(m_previous);
}

void FillHistoryMenu(const CHistoryList& list, wxMenu* menu, int firstId, int position, int maxLength) {
    if (!menu) return;
    if (position == 0 && list.GetCount() == 0) return;  // the resource's placeholder stays
    for (int k = 0; k < list.GetMaxCount(); ++k)
        if (menu->FindChildItem(firstId + k)) menu->Destroy(firstId + k);
    if (position < 0) position += static_cast<int>(menu->GetMenuItemCount());
    position = std::clamp(position, 0, static_cast<int>(menu->GetMenuItemCount()));
    const CWideCommandIds wideIds;
    for (int i = 0; i < list.GetCount(); ++i) {
        // A path's "&" is text, not a mnemonic.
        wxString text = wxString::FromUTF8(list.GetShortened(i, maxLength));
        text.Replace("&", "&&");
        menu->Insert(static_cast<size_t>(position + i), firstId + i, text);
    }
}
