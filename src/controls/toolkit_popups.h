// Popups the toolkit shows on its own behalf: a menu dropped from the menu bar or shown as a context menu,
// a combo box's list. While one is up it owns the keyboard, so a window's own key handling must leave its
// keys (Escape above all) to it.
#pragma once

#include <string>

// Whether such a popup of this process is up now.
bool IsToolkitPopupOpen();

// The tool tip the toolkit shows: it stays up until the pointer moves, also when its control took
// another tip or none, or a dialog opened over it. The windows hide it then.
void HideToolTip();
// The text of the tool tip up now; empty when none is.
std::string ShownToolTipText();
// From now on a window that opens (a dialog above all) hides the tool tip that is up.
void InstallToolTipHiding();
