// The main window's guided tour: the overlay it owns, the steps read from the language file (section
// "Tour main": "n.text" the step's text, "n.ids" which controls it shows and which tab page), the start
// (or, with Shift held, the HTML export), and the step callback that switches the tab and, at the end,
// puts the scene and the tab back.
#pragma once

#include <string>

class CPellanorDlg;
class CTourOverlayWnd;

// Creates the overlay window over the main window (while it initialises).
void CreateTourOverlay(CPellanorDlg& owner);
// The overlay; null before it was created and after the main window went away.
CTourOverlayWnd* GetTourOverlay();
// The overlay's Back, Next and Close texts in the current language.
void ApplyTourLanguage();
// Builds the steps and starts at step 0; with Shift held, asks for a folder and exports the tour there.
// The number of steps (0 when there is no tour or no overlay).
int StartTour(CPellanorDlg& owner);
// Builds the steps and exports them into `folder` as tour.html with its pictures; false on failure.
bool ExportTour(CPellanorDlg& owner, const std::string& folder);
