// The model catalogue loader: reads "models.ini" (and the credits text) from "models.dat" in the data
// folder into g_ModelTypes and the display-order globals, once per process.
#pragma once

// Section "Models", key "first_icon".
extern int g_FirstModelIcon;

// Fills the catalogue; does nothing when it already holds an entry. A missing archive or a catalogue
// without models is fatal: the message is shown and the process ends with exit code 1 (through the
// fatal-exit hook below).
void LoadModelCatalogue();
// The same, except that a catalogue whose load would be fatal is left alone (false, nothing changed)
// for LoadModelCatalogue to report. Messages about single models that cannot be loaded are shown as
// LoadModelCatalogue shows them. For a load ahead of time on another thread: nothing else may touch
// the catalogue until it has returned.
bool LoadModelCatalogueUnlessFatal();

// Deletes the entries the loader created and empties the catalogue globals (tests load several
// catalogues in one process).
void ClearModelCatalogue();

// How a fatal catalogue error ends the process; std::exit by default.
using CatalogueExitFn = void (*)(int code);
void SetCatalogueExitHandler(CatalogueExitFn handler);
