// A private Xvfb server for one test process (the window tests' main when no shared display is free, and
// the monkey). Toolkit-free.
#pragma once

// Starts Xvfb on a free display number (Xvfb picks it and reports it through -displayfd) with one
// screen at the given DPI, 1600x1200 pixels at 96 DPI and as large in inches at any other, and points
// DISPLAY at it. False when the server could not be started
// or did not report its display.
bool StartPrivateXvfb(int dpi);

// Ends the server StartPrivateXvfb started, if any, and waits for it. Uses kill and waitpid only, so a
// fault handler may call it before the process ends without running its exit code.
void StopPrivateXvfb();
