// The floors of bench/run-gui-start: a bare wxWidgets 3.2 program that shows one frame of the main
// window's size and writes the same "lumivex-timing" lines on stderr as the program does under
// LUMIVEX_TIMING; it stays until it is terminated.
//   bare_frame frame  <frame width> <frame height>
//       the frame alone (built as bench_bare_frame, from wx core and base only);
//   bare_frame render <frame width> <frame height> <picture width> <picture height> <project> quick|full
//       (built as bench_bare_frame_scene, with the core) once the frame is painted, the project is
//       loaded into a preview control of the core with the picture's size as its client size and
//       rendered the way the program's first preview is ("quick": the load's own synchronous preview,
//       one sample; "full": then the anti-aliased render of the preview area), and the picture goes
//       into the frame. The catalogue is read ahead from the start, as the program reads it. With
//       BARE_FRAME_PICTURE set, the picture also goes to that file (binary PPM), for the bench to
//       compare with the program's.
#include <wx/dcclient.h>
#include <wx/rawbmp.h>
#include <wx/wx.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef BARE_FRAME_SCENE
#include <memory>

#include "document/preview_host.h"
#include "document/static_gl_view.h"
#include "engine/model_catalogue.h"
#include "engine/pellanor_view.h"
#include "engine/shapes/shape_dispatch.h"
#include "foundation/data_folder.h"
#include "foundation/path_parts.h"
#include "floor/ppm_file.h"
#include "imaging/dib.h"
#include "platform/message_sink.h"
#endif

namespace {

void Moment(const char* name) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    std::fprintf(stderr, "lumivex-timing %s %.3f\n", name, ms);
    std::fflush(stderr);
}

#ifdef BARE_FRAME_SCENE
class PrintingSink : public IMessageSink {
public:
    int Show(const std::string& text, const std::string&, unsigned style) override {
        std::fprintf(stderr, "bare_frame: box: %s\n", text.c_str());
        return DefaultAnswer(style);
    }
    void Log(const std::string&) override {}
};

// The picture of the preview as the program puts it on the screen: the client area composed from the
// render buffer, its colours straight into the bitmap's pixels.
wxBitmap ToBitmap(const CDib& dib) {
    const int width = dib.GetWidth(), height = dib.GetHeight();
    wxBitmap bitmap(width, height, 24);
    wxNativePixelData data(bitmap);
    if (!data) return wxBitmap();
    wxNativePixelData::Iterator rowStart(data);
    for (int y = 0; y < height; ++y) {
        wxNativePixelData::Iterator p = rowStart;
        const std::uint32_t* row = dib.GetRow(y);
        for (int x = 0; x < width; ++x, ++p) {
            p.Red() = static_cast<unsigned char>(row[x] >> 16);
            p.Green() = static_cast<unsigned char>(row[x] >> 8);
            p.Blue() = static_cast<unsigned char>(row[x]);
        }
        rowStart.OffsetY(data, 1);
    }
    return bitmap;
}

// Loads and renders the project; the picture of `width` x `height`, or an invalid bitmap on a failure
// (said on stderr, so the bench stops with it).
wxBitmap RenderProject(const std::string& project, int width, int height, bool full) {
    static PrintingSink sink;
    SetMessageSink(&sink);
    // The view outlives the picture: the process keeps it, as the program keeps its preview.
    static std::unique_ptr<CStaticGLView> view;
    view = std::make_unique<CStaticGLView>();
    view->SetClientRect(RECT{0, 0, width, height});
    if (!view->InitPreview()) return wxBitmap();
    // As the program opens a project named on its command line: the load renders the quick preview.
    if (view->LoadProject(project, "", 0, 1, 1) != 0) {
        std::fprintf(stderr, "bare_frame: %s did not load\n", project.c_str());
        return wxBitmap();
    }
    if (full) view->StartRender(1, 0, nullptr, 1);
    const RECT r = view->GetLastRenderRect();
    if (r.IsEmpty()) {
        std::fprintf(stderr, "bare_frame: nothing rendered\n");
        return wxBitmap();
    }
    CDib picture;
    if (!view->ComposeClientImage(&picture, width, height)) return wxBitmap();
    std::fprintf(stderr, "bare_frame: rendered %s, %d x %d of the frame\n", full ? "full" : "quick",
                 r.Width(), r.Height());
    if (const char* file = std::getenv("BARE_FRAME_PICTURE"); file && *file) WritePpm(picture, file);
    return ToBitmap(picture);
}
#endif

class BareApp : public wxApp {
public:
    bool OnInit() override {
        const bool render = argc >= 2 && std::strcmp(argv[1].c_str(), "render") == 0;
        if (argc < 4 || (render && argc < 8)) {
            std::fprintf(stderr, "usage: bare_frame frame fw fh | render fw fh pw ph project quick|full\n");
            return false;
        }
        const int fw = std::atoi(argv[2].c_str()), fh = std::atoi(argv[3].c_str());
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare frame", wxDefaultPosition, wxSize(fw, fh));
        auto* panel = new wxWindow(frame, wxID_ANY);
        if (render) {
#ifdef BARE_FRAME_SCENE
            // GTK has set the locale from the environment; numbers in project files are C.
            std::setlocale(LC_NUMERIC, "C");
            InitDataFolders(CPathParts().GetFolder());
            InstallModelDrawHook();
            StartModelCatalogueAhead();
            m_pw = std::atoi(argv[4].c_str());
            m_ph = std::atoi(argv[5].c_str());
            m_project = argv[6].utf8_string();
            m_full = std::strcmp(argv[7].c_str(), "full") == 0;
#else
            std::fprintf(stderr, "bare_frame: built without the scene (bench_bare_frame_scene renders)\n");
            return false;
#endif
        }
        panel->Bind(wxEVT_PAINT, [this, panel, render](wxPaintEvent&) {
            wxPaintDC dc(panel);
            Moment("window-painted");
            if (m_picture.IsOk()) {
                dc.DrawBitmap(m_picture, 0, 0);
                Moment("preview-rendered");
            } else if (render && !m_renderAsked) {
                m_renderAsked = true;
                panel->CallAfter([this, panel] { RenderAndShow(panel); });
            }
        });
        frame->Show();
        return true;
    }

private:
    void RenderAndShow(wxWindow* panel) {
#ifdef BARE_FRAME_SCENE
        m_picture = RenderProject(m_project, m_pw, m_ph, m_full);
        if (!m_picture.IsOk()) std::exit(1);
        panel->Refresh(false);
#else
        (void)panel;
#endif
    }

    wxBitmap m_picture;
    bool m_renderAsked = false;
    int m_pw = 0, m_ph = 0;
    std::string m_project;
    bool m_full = false;
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
