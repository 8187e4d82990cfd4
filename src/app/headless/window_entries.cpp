// The program's window entries in a build without the window layers (LUMIVEX_WINDOWS=OFF): none are
// installed, so start-up always goes on headless and a batch runs straight in the batch engine.
#include "app/window_app.h"

void InstallWindowEntries() {}
