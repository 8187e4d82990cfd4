// Plain Xlib for the window tests' main, kept apart from the toolkit's headers (Xlib's macros clash).
#pragma once

// Prepares the shared display named by DISPLAY for the next test process: waits until the previous
// holder's windows are gone (it may have ended a moment before the server saw its connection close),
// then puts back what a fresh server has: the pointer in the middle of the screen, no button, key or
// modifier down or locked, the focus following the pointer, no property on the root window but the
// keyboard rules.
void ResetSharedDisplay();
