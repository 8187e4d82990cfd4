// The program's window entries: the window layers live in modules/lumivex-windows.so, opened only when
// start-up wants a window (a display is there), so a headless run never loads the toolkit. Where the
// module is looked for follows from the program's own path (/proc/self/exe), never from the environment
// or the current folder.
#include "app/batch/window_module.h"
#include "app/window_app.h"
#include "foundation/path_parts.h"

void InstallWindowEntries() {
    InstallWindowModuleEntries(WindowModuleCandidates(GetProgramPath()));
}
