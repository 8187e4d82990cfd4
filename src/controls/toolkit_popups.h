// Popups the toolkit shows on its own behalf: a menu dropped from the menu bar or shown as a context menu,
// a combo box's list. While one is up it owns the keyboard, so a window's own key handling must leave its
// keys (Escape above all) to it.
#pragma once

// Whether such a popup of this process is up now.
bool IsToolkitPopupOpen();
