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
// LoadModelCatalogue shows them.
bool LoadModelCatalogueUnlessFatal();

// Starts LoadModelCatalogueUnlessFatal on a worker thread, so that start-up can go on meanwhile (the
// shapes' and meshes' drawing must be connected first: InstallModelDrawHook). The boxes it would show
// are held back. LoadModelCatalogue and FinishModelCatalogueAhead wait for it and then show them;
// nothing else may touch the catalogue until then. Nothing when a read ahead already runs.
void StartModelCatalogueAhead();
// Waits for the read ahead and shows the boxes it held back; nothing when none was started.
void FinishModelCatalogueAhead();

// Deletes the entries the loader created and empties the catalogue globals (tests load several
// catalogues in one process).
void ClearModelCatalogue();

// How a fatal catalogue error ends the process; std::exit by default.
using CatalogueExitFn = void (*)(int code);
void SetCatalogueExitHandler(CatalogueExitFn handler);
