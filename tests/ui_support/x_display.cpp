#include "ui_support/x_display.h"

#include <unistd.h>

#include <X11/Xlib.h>

void WaitUntilDisplayIdle() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    // A fresh server's root window has no children; give a slow previous client five seconds to go.
    for (int tries = 0; tries < 1000; ++tries) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        if (children) XFree(children);
        if (count == 0) break;
        usleep(5000);
    }
    XCloseDisplay(display);
}
