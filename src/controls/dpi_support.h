// The window half of the DPI utility: the provider that answers CDpiInfo from the toolkit, the monitor
// work area, scaled icons from the shipped SVG pictures, and small helpers every window uses to scale
// its 96-DPI pixel constants.
#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

#include "foundation/dpi_info.h"

class wxWindow;

// Installs the toolkit's DPI provider for every CDpiInfo (idempotent). The toolkit must be running.
void InstallWindowDpiProvider();
void RemoveWindowDpiProvider();

// The DPI (x, y) of the monitor the window is on, through CDpiInfo (so a forced test DPI counts).
CDpiInfo WindowDpi(const wxWindow* window);
// MulDiv(v, dpi, 96) with the window's horizontal / vertical DPI.
int ScaleX(const wxWindow* window, int v);
int ScaleY(const wxWindow* window, int v);

// How many screen pixels the toolkit draws for one logical pixel of the window (the screen's for null):
// 2 on a desktop scaled by 2, else 1. Sizes handed to windows are logical; pictures are made for the
// screen's pixels and marked with this factor, so that they keep their logical size and stay sharp.
double DeviceScale(const wxWindow* window);
// A logical length in screen pixels at that factor.
int DevicePixels(int logical, double scale);
// The bitmap, made for `scale` screen pixels per logical pixel, marked so that it shows at its logical
// size (width / scale).
wxBitmap ForDevicePixels(wxBitmap bitmap, double scale);

// The work area of the monitor nearest to the window (the primary one for null), in screen
// coordinates; the whole primary screen when no monitor information can be had.
wxRect GetMonitorWorkArea(const wxWindow* window);
// The work area of the monitor nearest to a rectangle.
wxRect GetMonitorWorkArea(const wxRect& rect);

// Renders a picture of the data archive ("models.dat|icon_box.svg" or a plain SVG path) to show at
// width x height logical pixels, made for the screen's pixels (DeviceScale). False (and an invalid
// bitmap) when it cannot be read or rendered.
bool LoadScaledIcon(const std::string& svgName, int width, int height, wxBitmap* icon);
