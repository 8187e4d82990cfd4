// The floor of bench/run-gui-start: a bare wxWidgets 3.2 program that shows one frame of the main
// window's size and, with "render", first renders one picture of the preview's size with OSMesa (the
// same pixel format, depth, stencil and accumulation bits as the renderer asks for: clear and a few
// hundred lit triangles) and paints it into the frame. It writes the same "lumivex-timing" lines on
// stderr as the program does under LUMIVEX_TIMING and stays until it is terminated.
//   bare_frame frame|render <frame width> <frame height> <picture width> <picture height>
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/wx.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Moment(const char* name) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "lumivex-timing %s %.3f\n", name, ms);
    std::fflush(stderr);
}

wxBitmap RenderOnce(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 32, 1, 1, nullptr);
    if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, width, height)) {
        std::fprintf(stderr, "bare_frame: no OSMesa context\n");
        std::exit(1);
    }
    glViewport(0, 0, width, height);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -double(height) / width, double(height) / width, 2.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.0f);
    glRotatef(25.0f, 1.0f, 1.0f, 0.0f);
    // A sphere of 32 x 16 quads.
    glBegin(GL_TRIANGLES);
    const int slices = 32, stacks = 16;
    auto vertex = [](double theta, double phi) {
        const double x = std::sin(phi) * std::cos(theta), y = std::cos(phi), z = std::sin(phi) * std::sin(theta);
        glNormal3d(x, y, z);
        glVertex3d(x, y, z);
    };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const double p0 = M_PI * i / stacks, p1 = M_PI * (i + 1) / stacks;
            const double t0 = 2 * M_PI * j / slices, t1 = 2 * M_PI * (j + 1) / slices;
            vertex(t0, p0), vertex(t1, p0), vertex(t1, p1);
            vertex(t0, p0), vertex(t1, p1), vertex(t0, p1);
        }
    glEnd();
    glFinish();
    wxImage image(width, height, false);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels.data() + static_cast<size_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x, rgb += 3) {
            rgb[0] = row[x * 4 + 2];
            rgb[1] = row[x * 4 + 1];
            rgb[2] = row[x * 4 + 0];
        }
    }
    OSMesaDestroyContext(context);
    return wxBitmap(image);
}

class BareApp : public wxApp {
public:
    bool OnInit() override {
        if (argc < 6) {
            std::fprintf(stderr, "usage: bare_frame frame|render fw fh pw ph\n");
            return false;
        }
        const bool render = std::strcmp(argv[1].c_str(), "render") == 0;
        const int fw = std::atoi(argv[2].c_str()), fh = std::atoi(argv[3].c_str());
        const int pw = std::atoi(argv[4].c_str()), ph = std::atoi(argv[5].c_str());
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare frame", wxDefaultPosition, wxSize(fw, fh));
        auto* panel = new wxWindow(frame, wxID_ANY);
        if (render) m_picture = RenderOnce(pw, ph);
        panel->Bind(wxEVT_PAINT, [this, panel](wxPaintEvent&) {
            wxPaintDC dc(panel);
            Moment("window-painted");
            if (m_picture.IsOk()) {
                dc.DrawBitmap(m_picture, 0, 0);
                Moment("preview-rendered");
            }
        });
        frame->Show();
        return true;
    }

private:
    wxBitmap m_picture;
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
