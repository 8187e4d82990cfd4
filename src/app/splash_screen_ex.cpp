#include "app/splash_screen_ex.h"

#include <cstdio>

#include <wx/app.h>
#include <wx/dcclient.h>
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

CSplashScreenEx* g_SplashWnd = nullptr;

namespace {

constexpr int kFadeMs = 100;
constexpr int kFadeSteps = 5;

}  // namespace

CSplashScreenEx::CSplashScreenEx() : m_font(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {
    m_timer.SetOwner(this, 0);
    Bind(wxEVT_PAINT, &CSplashScreenEx::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_TIMER, &CSplashScreenEx::OnTimer, this);
}

CSplashScreenEx::~CSplashScreenEx() {
    if (g_SplashWnd == this) g_SplashWnd = nullptr;
}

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

    const CSplashOptions options = ReadSplashOptions(SplashOptionsFileName(pictureName), width, height);
    DrawSplashFrame(m_picture, options);
    if (options.hasTextFont) SetTextFont(options.textFont);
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
        const int defaultHeight = font.GetPixelSize().y > 0 ? font.GetPixelSize().y : 13;
        font.SetPixelSize(wxSize(0, SplashFontHeight(height, defaultHeight)));
    }
    m_font = font;
    Refresh();
}

void CSplashScreenEx::Show() {
    SetSize(m_x, m_y, std::max(1, m_picture.GetWidth()), std::max(1, m_picture.GetHeight()));
    if ((m_flags & SPLASH_FADE_IN) && CanSetTransparent()) {
        SetTransparent(0);
        wxFrame::Show(true);
        Fade(true);
    } else {
        wxFrame::Show(true);
    }
    Refresh();
    Update();
    if (m_timeout != 0) m_timer.StartOnce(static_cast<int>(m_timeout));
}

void CSplashScreenEx::Hide() {
    if (m_hiding || IsBeingDeleted()) return;
    m_hiding = true;
    m_timer.Stop();
    if ((m_flags & SPLASH_FADE_OUT) && CanSetTransparent() && IsShown()) Fade(false);
    wxFrame::Show(false);
    Destroy();
}

void CSplashScreenEx::Fade(bool in) {
    // A short blend; without a compositor the alpha has no effect and the steps only cost 100 ms.
    for (int i = 1; i <= kFadeSteps; ++i) {
        const int alpha = in ? 255 * i / kFadeSteps : 255 - 255 * i / kFadeSteps;
        SetTransparent(static_cast<wxByte>(alpha));
        Update();
        wxMilliSleep(kFadeMs / kFadeSteps);
    }
    if (in) SetTransparent(255);
}

void CSplashScreenEx::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (m_bitmap.IsOk()) dc.DrawBitmap(m_bitmap, 0, 0, false);
    if (!m_text.empty()) {
        dc.SetFont(m_font);
        dc.SetTextForeground(m_textColour);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxRect rect(m_textRect.left, m_textRect.top, m_textRect.right - m_textRect.left,
                          m_textRect.bottom - m_textRect.top);
        dc.DrawLabel(wxString::FromUTF8(m_text), rect, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
    }
}

void CSplashScreenEx::OnTimer(wxTimerEvent&) { Hide(); }

CSplashScreenEx* ShowStartupSplash(CPellanorApp& app) {
    RECT placement{};
    const std::string position = GetProfileString("", "Window position", "");
    if (!position.empty() &&
        std::sscanf(position.c_str(), "%d,%d,%d,%d,", &placement.left, &placement.top, &placement.right,
                    &placement.bottom) < 4)
        placement = RECT{};
    auto* splash = new CSplashScreenEx;
    g_SplashWnd = splash;
    if (!splash->Create(nullptr, &placement, nullptr, 0, SPLASH_FADE_IN | SPLASH_FADE_OUT | SPLASH_CENTER_SCREEN)) {
        g_SplashWnd = nullptr;
        delete splash;
        return nullptr;
    }
    const std::string& svgText = app.GetSplashSvg();
    if (!svgText.empty()) {
        CDpiInfo dpi;
        dpi.m_window = splash;
        dpi.Update();
        const double scale = MulDiv(100, dpi.m_dpiX, 96) / 100.0;
        CSvgDib svg;
        if (svg.LoadMemory("", svgText.data(), svgText.size(), true, scale, scale))
            splash->LoadSplashPicture(svg, g_DataFolder + "models.dat|models_splash.svg");
    }
    splash->m_loadStart = app.GetLoadStartTime();
    splash->Show();
    return splash;
}
