// Plain Xlib for the window tests' main, kept apart from the toolkit's headers (Xlib's macros clash).
#pragma once

// Waits until no other client has a window on the display named by DISPLAY (the previous holder of a
// shared display may have ended a moment before the server saw its connection close), then
// disconnects: as the last client goes, the server resets, so the toolkit connects to a display in its
// initial state.
void WaitUntilDisplayIdle();
