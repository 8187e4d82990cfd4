#include "controls/msg_hook.h"

#include <map>
#include <set>
#include <vector>

#include <wx/combo.h>
#include <wx/eventfilter.h>
#include <wx/window.h>

wxDEFINE_EVENT(EVT_MSGHOOK_END_EDIT, wxCommandEvent);

namespace {

// Shared by every instance, used only on the user-interface thread: the live instances (the filter is
// installed while there is one) and the watched windows with the instance that watches each.
std::set<CMsgHook*> g_HookInstances;
std::map<wxWindow*, CMsgHook*> g_WatchedWindows;

bool IsInside(const wxWindow* window, const wxWindow* ancestor) {
    for (; window; window = window->GetParent())
        if (window == ancestor) return true;
    return false;
}

// The instance watching the window or, failing that, its nearest ancestor that is watched.
CMsgHook* MappedInstance(wxWindow* window) {
    for (; window; window = window->GetParent()) {
        const auto it = g_WatchedWindows.find(window);
        if (it != g_WatchedWindows.end()) return it->second;
    }
    return nullptr;
}

// Actions outside an editor that end its editing (a click, a scroll, the wheel, a menu).
bool IsOutsideAction(wxEventType type) {
    static const wxEventType kTypes[] = {
        wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_MOUSEWHEEL, wxEVT_MENU_OPEN,
        wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
        wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
        wxEVT_SCROLLWIN_THUMBRELEASE, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP,
        wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
        wxEVT_SCROLL_THUMBRELEASE};
    for (wxEventType t : kTypes)
        if (t == type) return true;
    return false;
}

bool HasDroppedList(wxWindow* window) {
    auto* combo = dynamic_cast<wxComboCtrl*>(window);
    return combo && combo->IsPopupShown();
}

}  // namespace

class CMsgHook::CFilter final : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (type == wxEVT_DESTROY) {
            const auto it = g_WatchedWindows.find(window);
            if (it != g_WatchedWindows.end()) it->second->Unwatch();
            return Event_Skip;
        }
        if (g_WatchedWindows.empty()) return Event_Skip;

        if (type == wxEVT_KILL_FOCUS) {
            CMsgHook* hook = MappedInstance(window);
            if (!hook || hook->m_suspended) return Event_Skip;
            // Focus moving inside the editor (into a child of it) is still editing.
            const wxWindow* gaining = static_cast<wxFocusEvent&>(event).GetWindow();
            if (gaining && IsInside(gaining, hook->m_watched)) return Event_Skip;
            hook->SendEndEdit(true);
        } else if (type == wxEVT_KEY_DOWN) {
            const int key = static_cast<wxKeyEvent&>(event).GetKeyCode();
            if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE) {
                if (CMsgHook* hook = MappedInstance(window)) hook->SendEndEdit(key != WXK_ESCAPE);
            }
        } else if (type == wxEVT_COMBOBOX_DROPDOWN || type == wxEVT_COMBOBOX_CLOSEUP) {
            if (CMsgHook* hook = MappedInstance(window)) hook->m_suspended = type == wxEVT_COMBOBOX_DROPDOWN;
        } else if (IsOutsideAction(type)) {
            if (MappedInstance(window)) return Event_Skip;  // the action happens inside an editor
            // Ending an edit changes the map; take the instances first and check each before use.
            std::vector<CMsgHook*> hooks;
            for (const auto& [watched, hook] : g_WatchedWindows) hooks.push_back(hook);
            for (CMsgHook* hook : hooks) {
                if (!g_HookInstances.count(hook) || !hook->m_watched) continue;
                const auto it = g_WatchedWindows.find(hook->m_watched);
                if (it == g_WatchedWindows.end() || it->second != hook) continue;
                if (hook->m_watched->IsBeingDeleted() || hook->m_suspended || HasDroppedList(hook->m_watched))
                    continue;
                hook->SendEndEdit(true);
            }
        }
        return Event_Skip;
    }
};

namespace {
wxEventFilter* g_Filter = nullptr;  // installed while an instance lives
}

CMsgHook::CMsgHook() {
    if (g_HookInstances.empty()) {
        static CFilter filter;
        g_Filter = &filter;
        wxEvtHandler::AddFilter(g_Filter);
    }
    g_HookInstances.insert(this);
}

CMsgHook::~CMsgHook() {
    Unwatch();
    g_HookInstances.erase(this);
    if (g_HookInstances.empty() && g_Filter) {
        wxEvtHandler::RemoveFilter(g_Filter);
        g_Filter = nullptr;
    }
}

bool CMsgHook::Watch(wxWindow* watched, wxWindow* owner, wxWindow* notify) {
    if (!watched || !owner || watched->IsBeingDeleted() || owner->IsBeingDeleted()) return false;
    Unwatch();
    m_watched = watched;
    m_owner = owner;
    m_notify = notify;
    g_WatchedWindows[watched] = this;
    m_suspended = false;
    return true;
}

bool CMsgHook::Unwatch() {
    bool removed = false;
    if (m_watched) {
        // Only this instance's own entry: another instance may have taken the window over since.
        const auto it = g_WatchedWindows.find(m_watched);
        if (it != g_WatchedWindows.end() && it->second == this) {
            g_WatchedWindows.erase(it);
            removed = true;
        }
    }
    m_watched = m_owner = m_notify = nullptr;
    m_suspended = false;
    return removed;
}

void CMsgHook::SendEndEdit(bool keep) {
    wxWindow* target = m_notify ? m_notify : m_owner;
    if (!target) return;
    wxCommandEvent notice(EVT_MSGHOOK_END_EDIT, target->GetId());
    notice.SetInt(keep ? 1 : 0);
    notice.SetEventObject(m_watched);
    target->GetEventHandler()->ProcessEvent(notice);
}
