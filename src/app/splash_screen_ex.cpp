/*
 * Runs the start-up splash from rendering its picture to taking the window down. ShowStartupSplash
 * creates the window hidden while a worker draws the SVG, then loads the picture and shows it, in
 * that order, because Show takes position and size from what LoadSplashPicture stored. When no
 * event loop is active, the window dispatches events through a temporary one to get itself
 * painted. Hide ends it, called from outside or by the timeout; the timeout and the fade-out steps
 * have separate timers that share OnTimer.
 */
#include "app/splash_screen_ex.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "app/batch/pellanor_app.h"
#include "controls/dib_bitmap.h"
#include "controls/dpi_support.h"
#include "controls/logic/splash_options.h"
#include "foundation/data_folder.h"
#include "foundation/dpi_info.h"
#include "imaging/svg/svg_dib.h"
#include "platform/registry.h"
#include "platform/timing_trace.h"

CSplashScreenEx* g_SplashWnd = nullptr;

namespace {

constexpr int kFadeMs = 100;
constexpr int kFadeSteps = 5;

}  // namespace

CSplashScreenEx::CSplashScreenEx() : m_font(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {
    m_timer.SetOwner(this, 0);
    m_fadeTimer.SetOwner(this, 1);
    Bind(wxEVT_PAINT, &CSplashScreenEx::OnPaint, this);
    // Swallowing the erase event avoids a flash of plain background before the picture is drawn.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_TIMER, &CSplashScreenEx::OnTimer, this);
}

CSplashScreenEx::~CSplashScreenEx() {
    if (g_SplashWnd == this) g_SplashWnd = nullptr;
}

// A null placement or text is stored as empty, and an empty placement still creates a 1 x 1
// window; Show sets the real position and size. The flags must be stored by now, as
// LoadSplashPicture, Show and Hide read them.
bool CSplashScreenEx::Create(wxWindow* parent, const RECT* placement, const std::string* text, unsigned timeout,
                             unsigned flags) {
    m_placement = placement ? *placement : RECT{};
    m_text = text ? *text : std::string();
    m_timeout = timeout;
    m_flags = flags;
    const long style = wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP;
    const wxPoint pos(m_placement.left, m_placement.top);
    const wxSize size(std::max(1, m_placement.right - m_placement.left),
                      std::max(1, m_placement.bottom - m_placement.top));
    return wxFrame::Create(parent, wxID_ANY, wxEmptyString, pos, size, style);
}

bool CSplashScreenEx::LoadSplashPicture(const CDib& picture, const std::string& pictureName) {
    picture.CopyTo(&m_picture);
    const int width = m_picture.GetWidth();
    const int height = m_picture.GetHeight();
    m_textRect = RECT{0, 0, width, height};

    // For "models_splash.svg" the options come from "models_splash.ini". The frame is drawn into
    // the picture itself, so this has to happen before DibToBitmap makes the bitmap that is
    // painted.
    const CSplashOptions options = ReadSplashOptions(SplashOptionsFileName(pictureName), width, height);
    DrawSplashFrame(m_picture, options);
    if (options.hasTextFont) SetTextFont(options.textFont);
    // The colour is packed with red in the high byte: 0xFF8000 gives red 255, green 128 and blue
    // 0.
    if (options.hasTextColor)
        m_textColour = wxColour((options.textColor >> 16) & 0xFF, (options.textColor >> 8) & 0xFF,
                                options.textColor & 0xFF);
    if (options.hasTextRect) m_textRect = options.textRect;

    if (m_flags & SPLASH_CENTER_SCREEN) {
        RECT monitor{};
        if (m_placement.right > m_placement.left && m_placement.bottom > m_placement.top) {
            const wxRect area = GetMonitorWorkArea(wxRect(m_placement.left, m_placement.top,
                                                          m_placement.right - m_placement.left,
                                                          m_placement.bottom - m_placement.top));
            // wxRect's right and bottom are the last pixels inside, RECT's are one past them: an
            // area 1920 wide at 0 has GetRight 1919 and becomes right 1920.
            monitor = RECT{area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetBottom() + 1};
        }
        const wxSize screen = wxGetDisplaySize();
        const POINT p = SplashPosition(monitor, screen.x, screen.y, width, height);
        m_x = p.x;
        m_y = p.y;
    }
    m_bitmap = DibToBitmap(m_picture);
    Refresh();
    return true;
}

void CSplashScreenEx::SetTextFont(int height) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (height != 0) {
        // The height is worked out from a fresh default font, so repeated calls do not build on
        // each other. 13 pixels serve when the toolkit reports no usable height, and a height of 0
        // restores the default font.
        const int defaultHeight = font.GetPixelSize().y > 0 ? font.GetPixelSize().y : 13;
        font.SetPixelSize(wxSize(0, SplashFontHeight(height, defaultHeight)));
    }
    m_font = font;
    Refresh();
}

void CSplashScreenEx::Show() {
    SetSize(m_x, m_y, std::max(1, m_picture.GetWidth()), std::max(1, m_picture.GetHeight()));
    if ((m_flags & SPLASH_FADE_IN) && CanSetTransparent()) {
        // Made fully transparent before it is shown, so the splash does not flash up opaque ahead
        // of the fade. The base class is named in the calls because this class's own Show hides
        // wxFrame's.
        SetTransparent(0);
        wxFrame::Show(true);
        FadeIn();
    } else {
        wxFrame::Show(true);
    }
    Refresh();
    Update();
    // The main window's set-up runs before any event loop: without these events the splash would
    // never reach the screen before it is taken down again.
    DispatchUntilPainted(250);
    if (m_timeout != 0) m_timer.StartOnce(static_cast<int>(m_timeout));
}

void CSplashScreenEx::Hide() {
    // The timeout and an outside caller may both ask for this; the flag keeps the second call from
    // restarting the fade or destroying the window twice.
    if (m_hiding || IsBeingDeleted()) return;
    m_hiding = true;
    m_timer.Stop();
    if ((m_flags & SPLASH_FADE_OUT) && CanSetTransparent() && IsShown()) {
        // The fade-out runs on the event loop, beside the main window coming up.
        m_fadeStep = 0;
        m_fadeTimer.Start(kFadeMs / kFadeSteps);
        return;
    }
    wxFrame::Show(false);
    Destroy();
}

void CSplashScreenEx::FadeOutStep() {
    // With five steps 20 ms apart, the opacity goes 204, 153, 102, 51, and the fifth step hides
    // and destroys the window instead of setting 0.
    ++m_fadeStep;
    if (m_fadeStep < kFadeSteps) {
        SetTransparent(static_cast<wxByte>(255 - 255 * m_fadeStep / kFadeSteps));
        return;
    }
    m_fadeTimer.Stop();
    wxFrame::Show(false);
    Destroy();
}

void CSplashScreenEx::FadeIn() {
    // A short blend; the toolkit's events go on meanwhile, so the splash is painted while it fades in.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kFadeSteps; ++i) {
        SetTransparent(static_cast<wxByte>(255 * i / kFadeSteps));
        // Deadlines count from the start of the fade, at 20, 40, 60, 80 and 100 ms, so a step that
        // runs late does not lengthen the whole blend.
        const auto stepEnd = start + std::chrono::milliseconds(kFadeMs * i / kFadeSteps);
        while (std::chrono::steady_clock::now() < stepEnd) {
            DispatchUntilPainted(0);
            wxMilliSleep(1);
        }
    }
    SetTransparent(255);
}

// Uses the active event loop, or a temporary one when none is active. The activator is declared
// after the loop's owner and so is destroyed first, which deactivates the temporary loop before it
// is deleted. With maxMs 0 it handles what is pending and returns, as FadeIn needs between its
// steps; otherwise it waits in slices of 5 ms until the first paint or the deadline.
void CSplashScreenEx::DispatchUntilPainted(int maxMs) {
    std::unique_ptr<wxEventLoopBase> own;
    std::unique_ptr<wxEventLoopActivator> activate;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) {
        own.reset(wxTheApp ? wxTheApp->GetTraits()->CreateEventLoop() : nullptr);
        if (!own) return;
        activate = std::make_unique<wxEventLoopActivator>(own.get());
        loop = own.get();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    do {
        while (loop->Pending()) loop->Dispatch();
        if (m_painted || maxMs <= 0) break;
        loop->DispatchTimeout(5);
    } while (!m_painted && std::chrono::steady_clock::now() < end);
}

void CSplashScreenEx::OnPaint(wxPaintEvent&) {
    // The paint DC must be created even when there is no bitmap: it marks the window area as
    // painted, and without it paint events would keep coming.
    wxPaintDC dc(this);
    if (m_bitmap.IsOk()) dc.DrawBitmap(m_bitmap, 0, 0, false);
    m_painted = true;
    timing_trace::MomentOnce("splash-painted");
    if (!m_text.empty()) {
        dc.SetFont(m_font);
        dc.SetTextForeground(m_textColour);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxRect rect(m_textRect.left, m_textRect.top, m_textRect.right - m_textRect.left,
                          m_textRect.bottom - m_textRect.top);
        dc.DrawLabel(wxString::FromUTF8(m_text), rect, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
    }
}

void CSplashScreenEx::OnTimer(wxTimerEvent& event) {
    if (event.GetId() == 1) {
        FadeOutStep();
        return;
    }
    Hide();
}

CSplashScreenEx* ShowStartupSplash(CPellanorApp& app) {
    RECT placement{};
    const std::string position = GetProfileString("", "Window position", "");
    // Fewer than four numbers count as no placement: "100,50" has filled left and top by the time
    // sscanf returns 2, so the whole rectangle is reset.
    if (!position.empty() &&
        std::sscanf(position.c_str(), "%d,%d,%d,%d,", &placement.left, &placement.top, &placement.right,
                    &placement.bottom) < 4)
        placement = RECT{};
    const std::string& svgText = app.GetSplashSvg();
    auto scaleFor = [](wxWindow* window) {
        CDpiInfo dpi;
        dpi.m_window = window;
        dpi.Update();
        // Rounds the scale to whole percents: 144 DPI gives 150 and so 1.5, 110 DPI gives 115 and
        // so 1.15.
        return MulDiv(100, dpi.m_dpiX, 96) / 100.0;
    };
    auto draw = [&svgText](double scale) {
        auto svg = std::make_unique<CSvgDib>();
        if (!svg->LoadMemory("", svgText.data(), svgText.size(), true, scale, scale)) svg.reset();
        return svg;
    };
    // The picture is drawn on a worker while the window is created, at the DPI of no window in
    // particular. That is the splash's own unless its monitor has a DPI of its own; then it is drawn
    // again once the window knows it.
    const double guessedScale = svgText.empty() ? 0.0 : scaleFor(nullptr);
    std::future<std::unique_ptr<CSvgDib>> drawn;
    if (!svgText.empty()) drawn = std::async(std::launch::async, draw, guessedScale);
    auto* splash = new CSplashScreenEx;
    g_SplashWnd = splash;
    if (!splash->Create(nullptr, &placement, nullptr, 0, SPLASH_FADE_IN | SPLASH_FADE_OUT | SPLASH_CENTER_SCREEN)) {
        g_SplashWnd = nullptr;
        // The window was never created, so the object is deleted directly. If the worker is still
        // drawing, the future's destructor waits for it on return.
        delete splash;
        return nullptr;
    }
    if (drawn.valid()) {
        const double scale = scaleFor(splash);
        std::unique_ptr<CSvgDib> svg = drawn.get();
        // Both scales come from the same rounding, so an exact comparison is enough. A drawing
        // that fails yields null, and the splash is shown without a picture.
        if (scale != guessedScale) svg = draw(scale);
        if (svg) splash->LoadSplashPicture(*svg, g_DataFolder + "models.dat|models_splash.svg");
    }
    splash->m_loadStart = app.GetLoadStartTime();
    timing_trace::Moment("splash: picture rendered");
    splash->Show();
    timing_trace::Moment("splash: shown");
    return splash;
}
