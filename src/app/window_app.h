// The window program on wxWidgets: the toolkit's application object, start and stop of the toolkit
// inside the program's own start-up (the core's start-up order stays in charge), the message sink that
// shows real boxes, and the main-window run that start-up hands over to.
#pragma once

#include <functional>
#include <string>

class CPellanorApp;

// Starts the toolkit for start-up (GTK, the numeric locale back to "C", the message locale from the desktop,
// the DPI provider, the window message sink). 0 on success; non-zero when no display can be opened (start-up
// then goes on headless).
int StartWindowToolkit(const std::string& programName);
// Lets the toolkit's own texts (file chooser, stock buttons) follow the desktop's message language;
// the other categories, numbers above all, are left alone. Part of StartWindowToolkit.
void ApplyDesktopMessageLocale();
// Undoes StartWindowToolkit; safe to call when it never ran.
void StopWindowToolkit();
bool IsWindowToolkitRunning();

// Shows the splash window, then runs the main window until it closes; the process exit status. The
// model catalogue is read on a worker meanwhile (StartModelCatalogueAhead).
int RunMainWindow(CPellanorApp& app);

// The main window's run (the window module's entry sets it to RunPellanorDlg). Left empty, RunMainWindow
// only shows the splash and says that no main window exists in this build.
extern std::function<int(CPellanorApp& app)> g_RunPellanorDlg;

// Fills the start-up hooks of CPellanorApp: forwarders into the window module, opened at their first
// call (app/loader/window_entries.cpp), or nothing in a build without windows (app/headless/).
void InstallWindowEntries();
