#include "ui_support/ui_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <png.h>

#include "controls/toolkit_popups.h"
#include "foundation/data_folder.h"
#include "ui_support/layout_check.h"
#include "ui_support/x_display.h"

void PumpEvents(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            while (wxTheApp->Pending()) wxTheApp->Dispatch();
            wxTheApp->Yield(true);
        }
        wxMilliSleep(2);
    } while (std::chrono::steady_clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < until) PumpEvents(20);
    return done();
}

namespace {

// Pumps events until the toolkit had nothing to hand out for `quietMs` in a row, at most `limitMs`. A
// paint or layout the toolkit has scheduled waits on a timer of up to a frame, which is not pending
// before it is due: the quiet spell is longer than a frame. What the server sent in answer to earlier
// requests (exposures, configures) counts, as the display is synced before each look.
void PumpUntilQuiet(int quietMs, int limitMs) {
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + std::chrono::milliseconds(limitMs);
    auto quietSince = start;
    for (;;) {
        gdk_display_sync(gdk_display_get_default());
        const bool busy = wxTheApp && (wxTheApp->Pending() || wxTheApp->HasPendingEvents());
        PumpEvents(0);
        const auto now = std::chrono::steady_clock::now();
        if (busy) quietSince = now;
        if (now - quietSince >= std::chrono::milliseconds(quietMs) || now >= limit) break;
    }
}

}  // namespace

bool OpenMenuWithTheMouse(wxMenu* menu, int settleMs) {
    GtkWidget* title = menu ? menu->m_owner : nullptr;
    GdkWindow* window = title ? gtk_widget_get_window(title) : nullptr;
    if (!window) return false;
    GtkAllocation at{};
    gtk_widget_get_allocation(title, &at);
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    wxUIActionSimulator sim;
    sim.MouseMove(x + at.x + at.width / 2, y + at.y + at.height / 2);
    PumpEvents(100);
    sim.MouseClick();
    PumpUntil([&] { return gtk_widget_get_mapped(menu->m_menu); }, 5000);
    PumpEvents(settleMs);
    return gtk_widget_get_mapped(menu->m_menu);
}

void WhenModal(std::function<void()> action) {
    // CallAfter runs from the event loop, which the modal run is by then.
    wxTheApp->CallAfter([action = std::move(action)] {
        PumpEvents(20);
        action();
    });
}

wxWindow* FindTopWindow(const wxWindow* except) {
    wxWindow* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
        if (w != except && w->IsShown() && !w->IsBeingDeleted()) found = w;
    }
    return found;
}

std::string SaveShot(wxWindow* window, const std::string& name) {
    if (!window) return {};
    window->Raise();
    window->Refresh();
    window->Update();
    // The raise and the paint are done once the toolkit has gone quiet.
    PumpUntilQuiet(25, 80);
    const std::string path = SaveScreenShot(wxRect(window->GetScreenPosition(), window->GetSize()), name);
    // What a developer looks at in the picture is checked here as well: a cut text or two controls on
    // top of each other fails the test that took it.
    CLayoutCheck layout;
    layout.Check(window, name + UiTestDpiTag());
    if (!layout.Faults().empty())
        ADD_FAILURE() << "layout faults in the shot " << path << ":\n" << layout.Report();
    return path;
}

std::string SaveScreenShot(const wxRect& rect, const std::string& name) {
    if (rect.IsEmpty()) return {};
    const std::filesystem::path folder = std::filesystem::path(LUMIVEX_BINARY_DIR) / "shots";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string file = name;
    file += UiTestDpiTag();
    const std::string path = (folder / (file + ".png")).string();
    std::filesystem::remove(path, ec);

    // The X server's own pixels, read on a connection of this process's own: the toolkit's screen reads
    // return stale pictures after the first one in a process. The toolkit's drawing is flushed and done
    // first. The server counts the screen's pixels, the toolkit logical ones.
    const int scale = UiTestScale();
    gdk_display_sync(gdk_display_get_default());
    int width = rect.width * scale, height = rect.height * scale;
    std::vector<std::uint8_t> rgb;
    if (GrabScreenRect(rect.x * scale, rect.y * scale, width, height, rgb)) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width);
        image.height = static_cast<png_uint_32>(height);
        image.format = PNG_FORMAT_RGB;
        // A shot is looked at, not kept: speed over the last bytes of compression.
        image.flags = PNG_IMAGE_FLAG_FAST;
        if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) return path;
    }

    wxBitmap bitmap(rect.GetSize(), 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return bitmap.SaveFile(path, wxBITMAP_TYPE_PNG) ? path : std::string();
}

std::string UiTestDpiTag() {
    if (UiTestScale() != 1) return "@" + std::to_string(UiTestScale()) + "x";
    return UiTestDpi() != 96 ? "@" + std::to_string(UiTestDpi()) : std::string();
}

bool ClickButton(wxWindow* parent, int id) {
    wxWindow* w = parent ? parent->FindWindow(id) : nullptr;
    auto* button = dynamic_cast<wxButton*>(w);
    if (!button || !button->IsEnabled()) return false;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    return true;
}

void UseBuildDataFolders() {
    const char* data = std::getenv("LUMIVEX_DATA");
    const std::string build = LUMIVEX_BINARY_DIR;
    g_DataFolder = data && *data ? std::string(data) : build + "/Data_lvx/";
    if (g_DataFolder.back() != '/') g_DataFolder += '/';
    g_TexturesFolder = build + "/Textures/";
}

std::string HoverForToolTip(wxWindow* window) {
    wxUIActionSimulator sim;
    const wxRect rect = window->GetScreenRect();
    const wxPoint centre = rect.GetPosition() + rect.GetSize() / 2;
    std::string text;
    // The toolkit shows a tip after the pointer rested a moment; a pointer that came from another tip
    // may have to come in afresh.
    for (int attempt = 0; attempt < 3 && text.empty(); ++attempt) {
        sim.MouseMove(rect.GetPosition() - wxPoint(20, 20));
        PumpEvents(150);
        sim.MouseMove(centre - wxPoint(6, 0));
        PumpEvents(50);
        sim.MouseMove(centre);
        PumpUntil([&] { return !(text = ShownToolTipText()).empty(); }, 2500);
    }
    return text;
}
