// Support for the window tests: the test DPI, event pumping, modal runs driven from inside, and the
// screenshots every window test leaves in <build>/shots/.
#pragma once

#include <functional>
#include <string>

#include <wx/window.h>

class wxMenu;

// The DPI this test process lays windows out at (96 unless the test's name asks for Dpi120, Dpi144 or
// Dpi192; see ui_test_main.cpp).
int UiTestDpi();
// The factor GTK scales this test process's windows by (1 unless the test's name asks for Scale2): its
// screen has that many pixels for each logical one.
int UiTestScale();
// Whether the test runs under a window manager (its name contains WindowManager and openbox started).
bool UiTestHasWindowManager();
// What the test's screenshots and messages add to a name for its DPI and scale ("@144", "@2x"), empty
// at 96 DPI unscaled.
std::string UiTestDpiTag();

// Lets the toolkit handle what is pending for about `ms` milliseconds (at least one pass).
void PumpEvents(int ms = 30);

// Pumps events until `done` answers true or `timeoutMs` milliseconds have passed; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// Clicks the title of `menu` in the main window's menu bar with the mouse, as a user opens it (GTK then
// grabs the keyboard for the menu, unlike a menu opened with Alt), and waits until its list is up and
// then `settleMs` more. Whether the list shows.
bool OpenMenuWithTheMouse(wxMenu* menu, int settleMs = 200);

// Runs `action` once the next modal loop has started (ShowModal blocks the caller); the action usually
// inspects the dialog, clicks and ends it. Call before ShowModal or a function that shows a modal box.
void WhenModal(std::function<void()> action);

// The newest shown top-level window other than `except` (a modal box opened by the code under test).
wxWindow* FindTopWindow(const wxWindow* except = nullptr);

// Writes the window's on-screen pixels to <build>/shots/<name>.png (with "@144" and the like before
// ".png" at other DPIs) and runs the layout check (layout_check.h) on the window, each fault failing the
// calling test. Returns the path written, empty on failure.
std::string SaveShot(wxWindow* window, const std::string& name);

// The same for a rectangle of the screen (a native window the toolkit knows no size of).
std::string SaveScreenShot(const wxRect& rect, const std::string& name);

// Rests the pointer on the middle of `window` until the toolkit shows a tool tip: its text, or empty
// when none came within a few seconds.
std::string HoverForToolTip(wxWindow* window);

// Points the program's data and textures folders at the build's (or at $LUMIVEX_DATA for the data).
void UseBuildDataFolders();

// Clicks the button with the given id inside `parent` through a real command event.
bool ClickButton(wxWindow* parent, int id);
