// CMsgHook: tells the owner of a temporary in-place editor (the cell editors of CListCtrlEx) when the
// editing has to end: the editor loses the focus to a window outside it, Enter or Escape is pressed in
// it, or the user clicks, scrolls or turns the wheel anywhere else in the program. One event filter,
// shared by every instance, is installed while any instance exists; the editors themselves are left
// as they are.
#pragma once

#include <wx/event.h>

class wxWindow;

// The end-edit notice, processed at once by the notify window (the owner when there is none):
// GetInt() is 1 to end the editing and keep the value, 0 to end it and discard the value; the event
// object is the watched editor.
wxDECLARE_EVENT(EVT_MSGHOOK_END_EDIT, wxCommandEvent);

class CMsgHook {
public:
    CMsgHook();
    ~CMsgHook();
    CMsgHook(const CMsgHook&) = delete;
    CMsgHook& operator=(const CMsgHook&) = delete;

    // Watches `watched` for `owner` (told through `notify` when that is not null). False unless both
    // the watched and the owner window exist. Stops watching the previous window first; a window
    // watched by another instance is taken over.
    bool Watch(wxWindow* watched, wxWindow* owner, wxWindow* notify = nullptr);
    // Stops watching; true when a watched window was removed from the shared map.
    bool Unwatch();

    wxWindow* GetWatched() const { return m_watched; }
    bool IsSuspended() const { return m_suspended; }

private:
    class CFilter;
    friend class CFilter;

    void SendEndEdit(bool keep);

    wxWindow* m_watched = nullptr;
    wxWindow* m_owner = nullptr;
    wxWindow* m_notify = nullptr;
    // Set while a drop-down list of the editor is open: clicks in the list must not end the editing.
    bool m_suspended = false;
};
