#include "controls/dpi_support.h"

#include <wx/defs.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include <algorithm>

#include <wx/display.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include "controls/dib_bitmap.h"
#include "imaging/svg/svg_dib.h"

namespace {

// The DPI the desktop sets its texts at, in the toolkit's logical pixels (its font resolution); 0 when
// the desktop sets none. Windows scale their pixel sizes with it, so that they grow with their texts: a
// desktop at 144 DPI commonly keeps the monitor's physical 96 DPI and scales only the fonts. A desktop
// scaled by 2 (GDK_SCALE, or the window scaling factor of its settings) draws every logical pixel as
// 2 x 2 screen pixels itself, and its font resolution is already a logical one (96 on a 192-DPI screen):
// multiplying by the scale factor here would scale the windows twice.
int FontDpi() {
#ifdef __WXGTK3__
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return 0;
    const double resolution = gdk_screen_get_resolution(screen);
    if (resolution <= 0) return 0;
    return static_cast<int>(resolution + 0.5);
#else
    return 0;
#endif
}

// The scale factor of the screen's monitors (GTK on X11 has one for the whole screen).
double ScreenScale() {
#ifdef __WXGTK3__
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return 1;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    return scale > 1 ? scale : 1;
#else
    return 1;
#endif
}

class CWindowDpiProvider final : public IDpiProvider {
public:
    void GetSystemDpi(int* x, int* y) override {
        if (const int dpi = FontDpi(); dpi > 0) {
            *x = *y = dpi;
            return;
        }
        const wxSize ppi = wxGetDisplayPPI();
        *x = ppi.x > 0 ? ppi.x : 96;
        *y = ppi.y > 0 ? ppi.y : 96;
    }
    bool GetWindowDpi(void* window, int* x, int* y) override {
        if (const int dpi = FontDpi(); dpi > 0) {
            *x = *y = dpi;
            return true;
        }
        const wxWindow* w = static_cast<const wxWindow*>(window);
        if (!w) w = wxGetActiveWindow();
        if (!w) return false;
        const wxSize dpi = w->GetDPI();
        if (dpi.x <= 0 || dpi.y <= 0) return false;
        *x = dpi.x;
        *y = dpi.y;
        return true;
    }
};

CWindowDpiProvider g_WindowDpiProvider;

}  // namespace

void InstallWindowDpiProvider() { SetDpiProvider(&g_WindowDpiProvider); }
void RemoveWindowDpiProvider() { SetDpiProvider(nullptr); }

CDpiInfo WindowDpi(const wxWindow* window) {
    CDpiInfo dpi;
    dpi.m_window = const_cast<wxWindow*>(window);
    dpi.Update();
    return dpi;
}

int ScaleX(const wxWindow* window, int v) { return WindowDpi(window).ScaleX(v); }
int ScaleY(const wxWindow* window, int v) { return WindowDpi(window).ScaleY(v); }

double DeviceScale(const wxWindow* window) {
    const double scale = window ? window->GetContentScaleFactor() : ScreenScale();
    return scale > 1 ? scale : 1;
}

int DevicePixels(int logical, double scale) {
    return scale > 1 ? static_cast<int>(logical * scale + 0.5) : logical;
}

wxBitmap ForDevicePixels(wxBitmap bitmap, double scale) {
    if (bitmap.IsOk() && scale > 1) bitmap.SetScaleFactor(scale);
    return bitmap;
}

wxRect GetMonitorWorkArea(const wxWindow* window) {
    int index = window ? wxDisplay::GetFromWindow(window) : 0;
    if (index == wxNOT_FOUND) index = 0;
    if (wxDisplay::GetCount() == 0) return wxRect(wxPoint(0, 0), wxGetDisplaySize());
    const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    return area.IsEmpty() ? wxRect(wxPoint(0, 0), wxGetDisplaySize()) : area;
}

wxRect GetMonitorWorkArea(const wxRect& rect) {
    if (wxDisplay::GetCount() == 0) return wxRect(wxPoint(0, 0), wxGetDisplaySize());
    // The display that holds the rectangle's centre, else the one whose area is nearest to it.
    const wxPoint centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
    int index = wxDisplay::GetFromPoint(centre);
    if (index == wxNOT_FOUND) {
        long best = -1;
        for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
            const wxRect g = wxDisplay(i).GetGeometry();
            const long dx = centre.x < g.x ? g.x - centre.x : centre.x > g.GetRight() ? centre.x - g.GetRight() : 0;
            const long dy = centre.y < g.y ? g.y - centre.y : centre.y > g.GetBottom() ? centre.y - g.GetBottom() : 0;
            const long d = dx * dx + dy * dy;
            if (best < 0 || d < best) {
                best = d;
                index = static_cast<int>(i);
            }
        }
    }
    if (index < 0) index = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    return area.IsEmpty() ? wxRect(wxPoint(0, 0), wxGetDisplaySize()) : area;
}

bool LoadScaledIcon(const std::string& svgName, int width, int height, wxBitmap* icon) {
    if (!icon) return false;
    *icon = wxBitmap();
    if (width <= 0 || height <= 0) return false;
    const double scale = DeviceScale(nullptr);
    CSvgDib svg;
    // A negative size is a size in pixels: the screen's pixels, so that a scaled desktop shows the
    // picture sharp rather than enlarged.
    if (!svg.LoadFile("", svgName, -DevicePixels(width, scale), -DevicePixels(height, scale))) return false;
    *icon = ForDevicePixels(DibToBitmap(svg), scale);
    return icon->IsOk();
}
