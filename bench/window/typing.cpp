// One keystroke in the Design page's text, timed in a process of its own, the way bench/run-typing
// alternates them with the headless renders of the same scene:
//   typing window   <project> <keys> <rtf-out>   the main window (1600 x 1150) with the project's first
//                   text object selected; each of <keys> keystrokes ("x" at the end of the text, the character
//                   written at the caret and the editor's change notice, as a typed key gives them) is timed from the keystroke to the preview's first
//                   changed picture on screen (the quick preview) and to the settled picture (the full
//                   render on screen). Prints "key <ms to apply> <ms to first change> <ms to settled>"
//                   per key, "preview <w> <h>", and writes the object's text after the last key.
//   typing headless <project> <keys> <rtf-in> <w> <h>   a preview with no window of that size: the
//                   object's text becomes <rtf-in> and the scene is rendered the way the preview does
//                   after an edit: quick (floor shadow recomputed, synchronous quality 0) and full
//                   (quality 1, changed area). Prints "render <quick ms> <full ms> <ms to set the text>"
//                   <keys> times.
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/pellanor_dlg.h"
#include "app/preview_window.h"
#include "app/window_app.h"
#include "controls/textured_rich_edit_ctrl.h"
#include "document/preview_host.h"
#include "document/static_gl_view.h"
#include "engine/pellanor_view.h"
#include "foundation/data_folder.h"
#include "foundation/path_parts.h"
#include "pages/design_page.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "window_bench_support.h"
#include "platform/timing_trace.h"

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Dispatches events until `done` holds or `ms` have passed.
template <typename Done>
bool PumpUntil(Done done, int ms) {
    const double end = NowMs() + ms;
    while (!done() && NowMs() < end) {
        wxTheApp->ProcessPendingEvents();
        if (wxTheApp->Pending()) {
            wxTheApp->Dispatch();
        } else {
            wxMilliSleep(1);
        }
    }
    return done();
}

void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

int FirstTextObject(const CPellanorView& scene) {
    for (int i = 0; i < scene.GetObjectCount(); ++i)
        if (scene.GetObjectType(i) == 9999) return i;
    return -1;
}

int RunWindow(const std::string& project, int keys, const std::string& rtfOut) {
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    if (StartWindowToolkit("typing") != 0) return 1;
    QuietSink sink;
    SetMessageSink(&sink);
    double quick = 0, full = 0;
    timing_trace::SetListener([&](const char* name, double ms) {
        const std::string n = name;
        if (n == "preview-paint-quick" && quick == 0) quick = ms;
        if (n == "preview-paint-full" && full == 0 && quick > 0) full = ms;
    });
    int rc = 1;
    {
        // The timers (the pause before the apply, the full render's start) run from an active loop.
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        auto* dlg = new CPellanorDlg({"lumivex"});
        g_MainDlg = dlg;
        dlg->OnInitDialog();
        dlg->SetSize(wxRect(0, 0, 1600, 1150));
        dlg->Show();
        Pump(300);
        dlg->OpenProject(project, false, true);
        CStaticGLView& view = dlg->GetPreview();
        const int object = FirstTextObject(view.GetScene());
        if (object < 0) {
            std::fprintf(stderr, "typing: the project has no text object; types:");
            for (int i = 0; i < view.GetScene().GetObjectCount(); ++i)
                std::fprintf(stderr, " %d", view.GetScene().GetObjectType(i));
            std::fprintf(stderr, "\n");
            return 1;
        }
        dlg->OnSelectObject(object);
        CDesignPage* page = dlg->GetDesignPage();
        page->UpdateControls(1);
        if (auto* tabs = dynamic_cast<wxBookCtrlBase*>(page->GetParent()))
            for (size_t i = 0; i < tabs->GetPageCount(); ++i)
                if (tabs->GetPage(i) == page) tabs->SetSelection(i);
        Pump(1500);
        CTexturedRichEditCtrl* editor = page->GetEditor();
        double keyDown = 0, applied = 0;
        // Bound after the page's own handler, so heard first: the moment the pause ends and the text
        // goes to the object.
        static_cast<wxWindow*>(page)->Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
            if (event.GetId() == CDesignPage::kApplyTimer && applied == 0) applied = NowMs();
            event.Skip();
        });
        const wxSize client = dlg->GetPreviewWindow()->GetClientSize();
        std::printf("preview %d %d\n", client.x, client.y);
        rc = 0;
        for (int k = 0; k < keys; ++k) {
            Pump(100);
            editor->SetFocus();
            editor->SetInsertionPointEnd();
            Pump(400);
            quick = full = keyDown = applied = 0;
            // The keystroke as the editor takes it in: the character goes in at the caret and the
            // control reports the change, as it does for a key typed on the display.
            keyDown = NowMs();
            const long end = editor->GetLastPosition();
            editor->SetSelection(end, end);
            editor->ReplaceText("x", false, -1, -1);
            wxCommandEvent changed(wxEVT_TEXT, editor->GetId());
            changed.SetEventObject(editor);
            editor->GetEventHandler()->ProcessEvent(changed);
            if (!PumpUntil([&] { return full > 0 && quick > 0; }, 20000)) {
                std::fprintf(stderr, "typing: text object %d, current %d, is text %d, mask %d, value '%s'\n", object,
                             view.GetScene().GetCurrentObject(), page->IsCurrentObjectText() ? 1 : 0,
                             editor->GetEventMask(), editor->GetValue().utf8_string().c_str());
                std::fprintf(stderr, "typing: the preview did not settle after key %d (key %.0f apply %.0f quick %.0f full %.0f)\n",
                             k + 1, keyDown, applied, quick, full);
                rc = 1;
                break;
            }
            std::printf("key %.1f %.1f %.1f\n", applied - keyDown, quick - keyDown, full - keyDown);
            std::fflush(stdout);
            Pump(300);
        }
        std::ofstream(rtfOut, std::ios::binary) << view.GetObjectRtf(object);
        timing_trace::SetListener(nullptr);
        view.SetModified(0, 0);
        Pump(50);
        dlg->Hide();
        delete dlg;
        g_MainDlg = nullptr;
    }
    StopWindowToolkit();
    return rc;
}

int RunHeadless(const std::string& project, int keys, const std::string& rtfIn, int width, int height) {
    std::ifstream in(rtfIn, std::ios::binary);
    std::stringstream rtf;
    rtf << in.rdbuf();
    BatchHost host;
    CStaticGLView view;
    view.SetHost(&host);
    view.SetClientRect(RECT{0, 0, width, height});
    if (!view.InitPreview()) return 1;
    if (view.LoadProject(project, "", 0, 0, 1) != 0) return 1;
    view.m_autoPreview = 0;
    const int object = FirstTextObject(view.GetScene());
    if (object < 0) return 1;
    const std::string original = view.GetObjectRtf(object);
    view.StartRender(1, 0, nullptr, 1);
    for (int k = 0; k < keys; ++k) {
        // Alternate between the two texts, so every render draws a changed scene.
        const double ts = NowMs();
        view.SetObjectText(k % 2 == 0 ? rtf.str() : original, nullptr, 0, object, 0);
        const double t0 = NowMs();
        view.RequestRender(1);  // floor shadow and the synchronous quick preview
        const double t1 = NowMs();
        view.StartRender(1, 0, nullptr, 1);
        const double t2 = NowMs();
        std::printf("render %.1f %.1f %.1f\n", t1 - t0, t2 - t1, t0 - ts);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: typing window <project> <keys> <rtf-out> | headless <project> <keys> <rtf-in> <w> <h>\n");
        return 2;
    }
    const std::string mode = argv[1], project = argv[2], rtfFile = argv[4];
    const int keys = std::atoi(argv[3]);
    BenchEnvironment environment("lumivex-typing");
    if (!environment.Ready()) return 1;
    int rc;
    if (mode == "window") {
        rc = RunWindow(project, keys, rtfFile);
    } else {
        if (argc < 7) return 2;
        rc = RunHeadless(project, keys, rtfFile, std::atoi(argv[5]), std::atoi(argv[6]));
    }
    return rc;
}
