// CSplashScreenEx: the borderless picture shown while the main window starts. Start-up renders the splash
// SVG at the screen's DPI, hands it over with its options file (frame, text), and shows it centred with a
// fade-in; the main window's initialisation hides it with a fade-out, and the window then deletes itself.
#pragma once

#include <cstdint>
#include <string>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "imaging/dib.h"
#include "platform/win_types.h"

class CPellanorApp;

inline constexpr unsigned SPLASH_FADE_IN = 1;
inline constexpr unsigned SPLASH_FADE_OUT = 2;
inline constexpr unsigned SPLASH_CENTER_SCREEN = 8;

class CSplashScreenEx final : public wxFrame {
public:
    CSplashScreenEx();
    ~CSplashScreenEx() override;

    // Stores the settings and creates the (hidden) window. `placement` is the saved main-window
    // rectangle, empty when there is none; timeout 0 means the splash stays until Hide.
    bool Create(wxWindow* parent, const RECT* placement, const std::string* text, unsigned timeout,
                unsigned flags);
    // Copies the picture, reads its options file (picture name with ".ini" for the last four
    // characters), draws the frame and places the window. Always true.
    bool LoadSplashPicture(const CDib& picture, const std::string& pictureName);
    void SetTextFont(int height);
    void Show();
    // Fades out (when asked), then destroys the window; the toolkit deletes the object afterwards.
    void Hide();

    std::int64_t m_loadStart = 0;  // steady-clock milliseconds set by "--loadtime", read by the main window

    const CDib& GetPicture() const { return m_picture; }
    wxPoint GetPicturePosition() const { return wxPoint(m_x, m_y); }
    const RECT& GetTextRect() const { return m_textRect; }
    wxColour GetTextColour() const { return m_textColour; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);
    void FadeIn();
    void FadeOutStep();
    // Dispatches the toolkit's events (the splash's own map and paint) until `painted` is set or
    // `maxMs` have passed; start-up has no event loop running yet.
    void DispatchUntilPainted(int maxMs);

    CDib m_picture;
    wxBitmap m_bitmap;
    int m_x = 0;
    int m_y = 0;
    RECT m_placement{};
    unsigned m_flags = 0;
    unsigned m_timeout = 2000;
    std::string m_text;
    RECT m_textRect{};
    wxColour m_textColour = *wxBLACK;
    wxFont m_font;
    wxTimer m_timer;
    wxTimer m_fadeTimer;  // the fade-out's steps, run by the event loop
    int m_fadeStep = 0;
    bool m_hiding = false;
    bool m_painted = false;
};

// Set when start-up creates the splash; the main window's initialisation hides it and clears this.
extern CSplashScreenEx* g_SplashWnd;

// Start-up's splash steps: creation on the saved main-window placement, the picture from models.dat
// rendered at the DPI, the load-time mark, and Show. Null when the window cannot be created.
CSplashScreenEx* ShowStartupSplash(CPellanorApp& app);
