// CDpiInfo: the small record through which code asks for the DPI that pixel constants designed for 96
// DPI are scaled to (MulDiv(v, dpi, 96)). The window layer installs a provider that answers from real
// windows and monitors; without one (headless, tests) the screen counts as 96 DPI unless a DPI was set.
// The DPI counts the window toolkit's logical pixels: where the toolkit draws each of them as several
// screen pixels (a desktop scaled by 2), it is the screen's DPI divided by that factor.
#pragma once

#include <cstdint>

// Win32 MulDiv: a * b / c rounded to the nearest integer (halves away from zero); -1 when c is 0 or the
// result does not fit an int.
int MulDiv(int a, int b, int c);

// What the window layer supplies. `window` is the toolkit's window pointer, null for the active window.
class IDpiProvider {
public:
    virtual ~IDpiProvider() = default;
    virtual void GetSystemDpi(int* x, int* y) = 0;
    // The DPI of the window's monitor; false when it cannot be known (the record keeps the system DPI).
    virtual bool GetWindowDpi(void* window, int* x, int* y) = 0;
};

// Installs the provider (null restores the headless one). Not owned.
void SetDpiProvider(IDpiProvider* provider);

struct CDpiInfo {
    bool m_initialised = false;
    int m_systemDpiX = 96;
    int m_systemDpiY = 96;
    int m_dpiX = 96;
    int m_dpiY = 96;
    void* m_window = nullptr;

    // Reads the system DPI on the record's first use, then the window's DPI when it can be known.
    void Update();
    // No per-thread awareness switch exists here; the call keeps its shape for start-up and returns 0.
    std::intptr_t SetThreadDpiAwarenessContext(std::intptr_t context);

    int ScaleX(int v) const { return MulDiv(v, m_dpiX, 96); }
    int ScaleY(int v) const { return MulDiv(v, m_dpiY, 96); }

    // A DPI that every record reports for the screen and for every window, whatever the provider says
    // (tests lay windows out at 120, 144 or 192 DPI on a 96-DPI display); 0 clears it.
    static void SetForcedDpi(int dpi);
    static int GetForcedDpi();
};
