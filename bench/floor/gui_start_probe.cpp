// What bench/run-gui-start's floor must match: the program's own start-up (lumivex's main, with the
// window layers linked in instead of opened as a module) with its arguments, stopped at the first
// rendered preview on the screen. It prints, on stdout,
//   frame <width> <height>            the main window's size
//   preview <width> <height>          the preview's client size, the size of the picture it shows
//   render quick|full <samples>       which render that picture is and its samples per pixel
// and ends at once. Run it in the environment of a timed run (display, data folder, settings store).
// With <picture file>, the picture the preview shows goes there too (binary PPM).
//   gui_start_probe [--picture <picture file>] <project> [more of lumivex's arguments]
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch/batch_options.h"
#include "app/batch/batch_run.h"
#include "app/batch/pellanor_app.h"
#include "app/pellanor_dlg.h"
#include "app/preview_window.h"
#include "app/window_app.h"
#include "document/static_gl_view.h"
#include "engine/jitter_tables.h"
#include "engine/pellanor_view.h"
#include "floor/ppm_file.h"
#include "imaging/dib.h"
#include "platform/timing_trace.h"

namespace {

// The samples of the picture on the screen: a quick preview draws once, twice with focus blur (one
// pass per eye); a full render takes the jitter table of its quality, chosen as the worker chooses it.
int SamplesOf(CStaticGLView& view, bool full) {
    const CPellanorView& scene = view.GetScene();
    if (!full) return scene.GetFocusBlur() != 0.0f ? 2 : 1;
    const RECT s = scene.GetScissorRect();
    const int quality = (s.Width() + s.Height() < 300) ? 4 : 3;
    return static_cast<int>(JitterTableForQuality(quality).size());
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    // The program's name stays lumivex: the toolkit's class name and the settings follow it.
    std::vector<std::string> args(argv, argv + argc);
    args[0] = "lumivex";
    static std::string picture;
    if (args.size() > 2 && args[1] == "--picture") {
        picture = args[2];
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    g_BatchEntry = [](CPellanorApp& app) {
        return RunBatchFromCommandLine(BatchArgsFromCommandLine(app.GetBatchArgs()));
    };
    // What the window module's entry installs.
    g_RunPellanorDlg = [](CPellanorApp& app) { return RunPellanorDlg(app.GetArgs()); };
    g_WindowToolkitStart = [](CPellanorApp& app) {
        return StartWindowToolkit(app.GetArgs().empty() ? "" : app.GetArgs()[0]);
    };
    g_WindowToolkitStop = [] { StopWindowToolkit(); };
    g_MainWindowEntry = [](CPellanorApp& app) { return RunMainWindow(app); };
    // The moments come here instead of to stderr; the one wanted is heard inside the preview's paint.
    timing_trace::SetListener([](const char* name, double) {
        if (std::strcmp(name, "preview-rendered") != 0 || !g_MainDlg) return;
        CPreviewWindow* preview = g_MainDlg->GetPreviewWindow();
        if (!preview) return;
        // Whether the picture is a quick preview or a full render is the view's own flag, as the paint
        // reads it.
        CStaticGLView& view = g_MainDlg->GetPreview();
        const bool full = view.m_fullRender != 0;
        const wxSize frame = g_MainDlg->GetSize();
        const wxSize client = preview->GetClientSize();
        std::printf("frame %d %d\npreview %d %d\nrender %s %d\n", frame.x, frame.y, client.x, client.y,
                    full ? "full" : "quick", SamplesOf(view, full));
        std::fflush(stdout);
        // The same composition as the paint that has just shown it.
        if (CDib shown; !picture.empty() && view.ComposeClientImage(&shown, client.x, client.y))
            WritePpm(shown, picture);
        std::_Exit(0);
    });
    CPellanorApp app(std::move(args));
    const int status = app.Run();
    std::fprintf(stderr, "gui_start_probe: the program ended (status %d) before a rendered preview\n",
                 status);
    return 1;
}
