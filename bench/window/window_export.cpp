// One animation export timed in a process of its own, the way bench/run-window-export alternates them:
//   window_export window   <project> <frames> <width> <height> <out>   the main window's Save Animation
//                          path: the progress window, the other windows disabled, the export on the
//                          window's preview (needs a display)
//   window_export headless <project> <frames> <width> <height> <out>   the same export on a preview with
//                          no window, as a batch run makes it
// Prints "ms_per_frame <x>" and, for the window, "titles <first> | <middle> | <last>": the main window's
// title after the first, the middle and the last frame written.
#include <wx/app.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pellanor_dlg.h"
#include "app/preview_window.h"
#include "app/window_app.h"
#include "document/preview_host.h"
#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "foundation/path_parts.h"
#include "output/animation_export.h"
#include "output/dialogs/process_dialog.h"
#include "output/format_tables.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "window_bench_support.h"

namespace {

// Forwards to the progress window's progress and notes the main window's title as frames are written.
class TitleWatch : public CAnimationExportProgress {
public:
    TitleWatch(CAnimationExportProgress& inner, wxTopLevelWindow* main) : m_inner(inner), m_main(main) {}
    std::string GetLogText() override { return m_inner.GetLogText(); }
    void SetLogText(const std::string& text) override { m_inner.SetLogText(text); }
    bool IsCancelled() override { return m_inner.IsCancelled(); }
    void PumpMessages(int n) override { m_inner.PumpMessages(n); }
    void FrameWritten(int frame, int frames) override {
        m_inner.FrameWritten(frame, frames);
        if (frame == 0 || frame == frames / 2 || frame == frames - 1)
            titles.push_back(m_main->GetTitle().ToStdString(wxConvUTF8));
    }
    std::vector<std::string> titles;

private:
    CAnimationExportProgress& m_inner;
    wxTopLevelWindow* m_main;
};

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Pump(int ms) {
    const double end = NowMs() + ms;
    do {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
        wxMilliSleep(2);
    } while (NowMs() < end);
}

CAnimationExportSettings Settings(CStaticGLView& view, int frames, int width, int height, const std::string& out) {
    CAnimationExportSettings s = AnimationSettingsFromView(view);
    // A width of 0: the size of the content as the preview frames it ("original size").
    s.customSize = width > 0 ? 1 : 0;
    s.widthGiven = s.heightGiven = s.customSize;
    s.width = width;
    s.height = height;
    s.frames = frames;
    const std::string ext = CPathParts(out).GetExtension();
    for (size_t i = 0; i < AnimationFormatList.size(); ++i)
        if (out.size() > 4 && out.substr(out.size() - 4) == ".gif" && AnimationFormatList[i].formatId == kAnimFormatGif)
            s.formatRow = static_cast<int>(i);
    s.fileName = out;
    s.openWhenDone = 0;
    (void)ext;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: window_export window|headless project frames width height out.gif\n");
        return 2;
    }
    const std::string mode = argv[1], project = argv[2], out = argv[6];
    const int frames = std::atoi(argv[3]), width = std::atoi(argv[4]), height = std::atoi(argv[5]);
    BenchEnvironment environment("lumivex-winexp");
    if (!environment.Ready()) return 1;
    int rc = 1;
    if (mode == "headless") {
        BatchHost host;
        CStaticGLView view;
        view.SetHost(&host);
        view.SetClientRect(RECT{0, 0, 1000, 750});
        view.InitPreview();
        if (view.LoadProject(project, "", 0, 0, 1) != 0) return 1;
        CAnimationExportSettings s = Settings(view, frames, width, height, out);
        const double t0 = NowMs();
        const EAnimationExportResult r = ExportAnimation(view, s, nullptr);
        const double t = NowMs() - t0;
        std::printf("ms_per_frame %.2f\n", t / frames);
        rc = r == EAnimationExportResult::kDone ? 0 : 1;
    } else {
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        if (StartWindowToolkit("window_export") != 0) return 1;
        wxInitAllImageHandlers();
        environment.QuietBoxes();  // boxes take their default answer instead of waiting for a click
        {
            auto* dlg = new CPellanorDlg({"lumivex"});
            g_MainDlg = dlg;
            dlg->OnInitDialog();
            // A large window, as on a desktop screen: the preview the export repaints is large too.
            dlg->SetSize(wxRect(0, 0, 1600, 1150));
            dlg->Show();
            Pump(300);
            dlg->OpenProject(project, false, true);
            Pump(1500);
            CStaticGLView& view = dlg->GetPreview();
            CAnimationExportSettings s = Settings(view, frames, width, height, out);
            const double t0 = NowMs();
            // As the Save Animation command runs it once its dialog closed with Save.
            auto* progress = new CProcessDialog(dlg);
            progress->Show();
            TitleWatch watch(progress->ExportProgress(), dlg);
            EAnimationExportResult r;
            {
                wxWindowDisabler disabler(progress);
                r = ExportAnimation(view, s, &watch);
            }
            progress->Destroy();
            const double t = NowMs() - t0;
            std::printf("ms_per_frame %.2f\n", t / frames);
            std::printf("titles");
            for (size_t i = 0; i < watch.titles.size(); ++i) std::printf("%s %s", i ? " |" : "", watch.titles[i].c_str());
            std::printf("\n");
            std::fflush(stdout);
            rc = r == EAnimationExportResult::kDone ? 0 : 1;
            dlg->GetPreview().SetModified(0, 0);
            Pump(50);
            dlg->Hide();
            delete dlg;
            g_MainDlg = nullptr;
        }
        StopWindowToolkit();
    }
    return rc;
}
