// Help requests of the windows: F1 anywhere and the dialogs' Help buttons ask for the help of the dialog
// they are in. A dialog's window id is its template number, so the request carries the dialog help bit
// plus that number; the handler (the main window) maps it to a page.
#pragma once

#include <functional>

class wxWindow;

using HelpRequestHandler = std::function<void(unsigned data, unsigned command)>;

// Who answers help requests (null: nobody).
void SetHelpRequestHandler(HelpRequestHandler handler);

// Asks for the help of the top-level window that holds `window`: a context request with the dialog help
// bit plus its window id, or the index when the window has no id of its own.
void RequestWindowHelp(wxWindow* window);

// From now on F1 (without modifiers) asks for the help of the window that has the keyboard focus.
void InstallF1Help();
