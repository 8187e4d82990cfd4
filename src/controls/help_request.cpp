/*
 * Keeps one process-wide handler for help requests and feeds it from two sides: direct calls of
 * RequestWindowHelp, and an application-wide event filter that turns a plain F1 into the same
 * call. While no handler is set, the filter lets F1 go on as an ordinary key.
 */
#include "controls/help_request.h"

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace {

HelpRequestHandler& Handler() {
    static HelpRequestHandler handler;
    return handler;
}

constexpr unsigned kDialogBit = 0x20000;
constexpr unsigned kContextRequest = 1;
constexpr unsigned kIndexRequest = 3;

class CF1Filter final : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_CHAR_HOOK) return Event_Skip;
        auto& key = static_cast<wxKeyEvent&>(event);
        if (key.GetKeyCode() != WXK_F1 || key.GetModifiers() != wxMOD_NONE || !Handler()) return Event_Skip;
        wxWindow* focus = wxWindow::FindFocus();
        wxWindow* window = focus ? focus : wxDynamicCast(event.GetEventObject(), wxWindow);
        if (!window) return Event_Skip;
        RequestWindowHelp(window);
        return Event_Processed;
    }
};

}  // namespace

void SetHelpRequestHandler(HelpRequestHandler handler) {
    Handler() = std::move(handler);
}

void RequestWindowHelp(wxWindow* window) {
    if (!Handler()) return;
    wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    const int id = top ? top->GetId() : -1;
    // Ids that wxWidgets gives out for wxID_ANY are negative, so only a positive id counts: 130 is
    // sent as 0x20000 + 130 = 0x20082.
    if (id > 0)
        Handler()(kDialogBit + static_cast<unsigned>(id), kContextRequest);
    else
        Handler()(0, kIndexRequest);
}

void InstallF1Help() {
    static CF1Filter* filter = nullptr;
    if (filter) return;
    filter = new CF1Filter;
    wxEvtHandler::AddFilter(filter);
}
