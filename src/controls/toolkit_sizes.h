// The smallest size the toolkit itself draws a control in (its theme's borders, padding and minimum
// lengths). A control laid out below it is drawn wrongly and makes the toolkit complain.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

// wxDefaultSize for a hidden control: GTK measures only what it shows.
wxSize ToolkitMinimumSize(wxWindow* control);

// Whether a window manager frames and places the toplevel windows (on X11, one that names itself on the
// root window). Without one a window stands exactly where the program put it.
bool HasWindowManager();
