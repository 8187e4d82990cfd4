// The style every window of the program takes from the desktop theme: the controls are placed in
// classic dialog units, so buttons, fields, combo boxes and check boxes take the slim padding and the
// minimum heights of classic controls (the theme's own touch-sized ones would clip their texts and
// icons in the rooms the windows give them). Sizes are in font units, so they grow with the DPI.
#pragma once

// Installs the style sheet for the default screen (idempotent). The toolkit must be running.
void InstallCompactControlStyle();

class wxWindow;
// An icon button whose picture takes the whole button but for its border (a small square button).
void UseIconButtonStyle(wxWindow* button);
// The up-down arrows beside a number field, drawn as a "-" and a "+" button side by side: each button
// keeps room around its sign (the slim style above would press the two signs together).
void UseUpDownButtonStyle(wxWindow* spin);
// Gives every one-line field below `parent` at least the height its text line needs (the toolkit's own
// guess for a field laid out by a sizer comes out a few pixels short). Call before the sizer fits.
void FitEntryHeights(wxWindow* parent);
