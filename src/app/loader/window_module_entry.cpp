// The one entry of lumivex-windows.so: hands the program the toolkit's start and stop and the main
// window's run, and sets the main window that RunMainWindow hands over to. The program finds it by name
// (app/batch/window_module.h); everything else of the module binds to the program's core at load time.
#include "app/batch/pellanor_app.h"
#include "app/batch/window_module.h"
#include "app/pellanor_dlg.h"
#include "app/window_app.h"

extern "C" __attribute__((visibility("default"))) void LumivexWindowEntries(CWindowEntries* out) {
    g_RunPellanorDlg = [](CPellanorApp& app) { return RunPellanorDlg(app.GetArgs()); };
    out->version = kWindowEntriesVersion;
    out->start = [](CPellanorApp* app) {
        return StartWindowToolkit(app->GetArgs().empty() ? "" : app->GetArgs()[0]);
    };
    out->stop = [] { StopWindowToolkit(); };
    out->runMainWindow = [](CPellanorApp* app) { return RunMainWindow(*app); };
}
