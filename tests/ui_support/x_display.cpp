/*
 * Talks to the X server named by DISPLAY to clean it between test processes, run openbox on it and
 * read its pixels back. ResetSharedDisplay comes first: it also deletes the root property that
 * StartWindowManager later polls for, so a leftover one cannot pass for a running window manager.
 * The child's process id is the state the start and stop functions share. GrabScreenRect keeps its
 * own connection from its first call on, so DISPLAY must be settled by then.
 */
#include "ui_support/x_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

void ResetSharedDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const Window root = DefaultRootWindow(display);
    // A fresh server's root window has no children; give a slow previous client five seconds to go.
    for (int tries = 0; tries < 1000; ++tries) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display, root, &rootReturn, &parent, &children, &count);
        if (children) XFree(children);
        if (count == 0) break;
        usleep(5000);
    }

    // The key map holds one bit per key code: code 38 is bit 6 of byte 4. Keys still down are
    // released through XTest, which the server handles like real input.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8))) XTestFakeKeyEvent(display, code, False, CurrentTime);
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    // The button masks are consecutive bits, so button 3 tests Button1Mask << 2, which is
    // Button3Mask.
    for (unsigned button = 1; button <= 5; ++button)
        if (mask & (Button1Mask << (button - 1))) XTestFakeButtonEvent(display, button, False, CurrentTime);
    // Mask 0xff selects all eight modifiers and the value 0 clears them. Locked and latched
    // modifiers are separate states, so each needs its own call.
    XkbLockModifiers(display, XkbUseCoreKbd, 0xff, 0);
    XkbLatchModifiers(display, XkbUseCoreKbd, 0xff, 0);

    const Screen* screen = DefaultScreenOfDisplay(display);
    XWarpPointer(display, None, root, 0, 0, 0, 0, screen->width / 2, screen->height / 2);
    XSetInputFocus(display, PointerRoot, RevertToNone, CurrentTime);

    int count = 0;
    if (Atom* properties = XListProperties(display, root, &count)) {
        for (int i = 0; i < count; ++i) {
            char* name = XGetAtomName(display, properties[i]);
            if (name && std::strcmp(name, "_XKB_RULES_NAMES") != 0) XDeleteProperty(display, root, properties[i]);
            if (name) XFree(name);
        }
        XFree(properties);
    }
    // Xlib buffers requests; this waits until the server has handled them all, so the toolkit
    // connects to a display already reset.
    XSync(display, False);
    XCloseDisplay(display);
}

namespace {
pid_t g_WindowManagerPid = -1;

// Only the property's presence counts, so one item of any type is enough. A missing property also
// returns Success, but with a count of 0.
bool WindowManagerRuns(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                          &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return status == Success && count > 0;
}
}  // namespace

bool StartWindowManager() {
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    char program[] = "openbox", noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    const int failed = posix_spawnp(&g_WindowManagerPid, "openbox", &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    // posix_spawnp returns an error number and may leave the pid undefined, so it is put back to
    // -1 to keep StopWindowManager from signalling it.
    if (failed) {
        g_WindowManagerPid = -1;
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    bool runs = false;
    // Polls up to 1000 times, 10 ms apart, so about ten seconds at most; after that the child is
    // ended again.
    for (int tries = 0; display && !runs && tries < 1000; ++tries) {
        runs = WindowManagerRuns(display);
        if (!runs) usleep(10000);
    }
    if (display) XCloseDisplay(display);
    if (!runs) StopWindowManager();
    return runs;
}

void StopWindowManager() {
    if (g_WindowManagerPid <= 0) return;
    kill(g_WindowManagerPid, SIGTERM);
    // Reaps the child, so no zombie is left and its id is not signalled again.
    waitpid(g_WindowManagerPid, nullptr, 0);
    g_WindowManagerPid = -1;
}

bool GrabScreenRect(int x, int y, int& width, int& height, std::vector<std::uint8_t>& rgb) {
    // One connection for the process: the first shot opens it.
    static Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    // The far edges are taken before x and y are clamped: x = -10 with width 100 gives right = 90,
    // then x = 0 and width = 90.
    const int right = std::min(x + width, DisplayWidth(display, screen)),
              bottom = std::min(y + height, DisplayHeight(display, screen));
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (right <= x || bottom <= y) return false;
    width = right - x;
    height = bottom - y;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return false;
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    const bool plain = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
                       image->green_mask == 0xff00 && image->blue_mask == 0xff &&
                       image->byte_order == LSBFirst;
    for (int row = 0; row < height; ++row) {
        std::uint8_t* out = rgb.data() + static_cast<std::size_t>(row) * width * 3;
        // Rows are stepped by bytes_per_line, since the server may pad them.
        const auto* in = reinterpret_cast<const std::uint8_t*>(image->data + static_cast<long>(row) *
                                                                                 image->bytes_per_line);
        for (int col = 0; col < width; ++col, out += 3) {
            if (plain) {
                // With the low byte first, a 0xRRGGBB pixel lies in memory as blue, green, red,
                // unused.
                out[0] = in[col * 4 + 2], out[1] = in[col * 4 + 1], out[2] = in[col * 4];
            } else {
                const unsigned long pixel = XGetPixel(image, col, row);
                // Scales a channel of any width to 0..255: for mask 0xf800 the shift is 11 and top
                // is 31, so a value of 16 becomes 16 * 255 / 31 = 131. An empty mask returns early
                // because the shift loop would never find a set bit.
                auto channel = [pixel](unsigned long mask) {
                    if (!mask) return std::uint8_t(0);
                    int shift = 0;
                    while (!((mask >> shift) & 1)) ++shift;
                    const unsigned long top = mask >> shift;
                    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / top);
                };
                out[0] = channel(image->red_mask), out[1] = channel(image->green_mask),
                out[2] = channel(image->blue_mask);
            }
        }
    }
    XDestroyImage(image);
    return true;
}
