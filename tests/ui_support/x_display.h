// Plain Xlib for the window tests' main, kept apart from the toolkit's headers (Xlib's macros clash).
#pragma once

#include <cstdint>
#include <vector>

// Prepares the shared display named by DISPLAY for the next test process: waits until the previous
// holder's windows are gone (it may have ended a moment before the server saw its connection close),
// then puts back what a fresh server has: the pointer in the middle of the screen, no button, key or
// modifier down or locked, the focus following the pointer, no property on the root window but the
// keyboard rules.
void ResetSharedDisplay();

// Starts openbox on the display named by DISPLAY and waits until it manages the screen (it names its
// check window on the root window). A window manager that places normal windows itself, as many
// desktops do, for the tests that need one; it must run before the toolkit starts, which asks once
// whether there is one. False when there is no openbox or it never takes the display.
bool StartWindowManager();
// Ends the window manager StartWindowManager started, if any, and waits for it.
void StopWindowManager();

// The X server's own pixels of the screen rectangle x, y, width x height (server pixels) as RGB rows,
// read from the root window of the display named by DISPLAY; the part of the rectangle on the screen
// only, its size in width and height. False when nothing of it lies on the screen or the display
// cannot be read.
bool GrabScreenRect(int x, int y, int& width, int& height, std::vector<std::uint8_t>& rgb);
