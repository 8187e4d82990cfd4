// Small helpers the owner-drawn controls share: the button command a control sends its parent, and the
// conversion of a COLORREF to a toolkit colour.
#pragma once

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/window.h>

#include "platform/win_types.h"

// Sends a button command with the control's id to its parent at once.
inline void NotifyParentCommand(wxWindow* control) {
    if (!control || !control->GetParent()) return;
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetParent()->GetEventHandler()->ProcessEvent(event);
}

inline wxColour ColourFromRef(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }
