// CButtonST: the owner-drawn command button of the main window's icon row. It draws through the
// desktop theme (a flat toolbar look when flat) or with its own face painter, shows an idle and a
// hover icon, and fades its face colour in and out as the mouse enters and leaves; hovering is tracked
// with a polling timer.
#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/timer.h>

#include <string>

#include "controls/logic/button_face.h"
#include "controls/owner_draw_button.h"

class CButtonST : public COwnerDrawButton {
public:
    static constexpr int kPollTimerId = 10;
    static constexpr int kFadeTimerId = 666;

    // Whether new buttons draw through the theme; start-up leaves it on. Read at construction.
    static void SetThemedDrawingDefault(bool themed);

    CButtonST(wxWindow* parent, wxWindowID id, const std::string& caption = {},
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
    ~CButtonST() override;

    // The hover icon shows while hovered or pressed, the idle one otherwise (the hover icon when none is
    // given). width x height is the icon size when both are non-zero, else the hover icon's size.
    void SetIcon(const wxBitmap& hoverIcon, const wxBitmap& idleIcon = wxBitmap(), int width = 0,
                 int height = 0);
    // Sets the face colour; the hover colour is 25 lighter and the captions black or white to suit.
    void SetFaceColor(const wxColour& colour, bool repaint = true);
    void SetFlat(bool flat);
    // 0 icon left of the caption, 1 icon above it, other values the top-left corner.
    void SetIconAlignment(int alignment);
    void SetDrawCaption(bool draw);
    void SetCaptionFont(const wxFont& font);
    void SetShowFocus(bool show);

    // The icon shown while not hovered.
    const wxBitmap& GetIdleIcon() const { return m_idleIcon; }
    // The room the icon takes on the button, in logical pixels.
    wxSize GetIconSize() const { return wxSize(m_iconWidth, m_iconHeight); }
    bool IsHovered() const { return m_hover.m_hovered; }
    int GetFadeStep() const { return m_hover.m_fadeStep; }
    bool IsFlat() const { return m_flat; }
    bool UsesThemedDrawing() const { return m_themedDrawing && m_themeOpen; }
    wxColour GetFaceColor() const { return m_faceColour; }
    wxColour GetCaptionColor() const { return m_captionColour; }
    wxColour GetHoverColor() const { return m_hoverColour; }
    // For tests: the mouse and timer steps the toolkit would drive.
    void SimulateMouseMove(bool inside);
    void SimulateTimer(int id);

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;
    void OnButtonLeftDown(wxMouseEvent& event) override;
    void OnButtonLeftUp(wxMouseEvent& event) override;
    void OnButtonMotion(wxMouseEvent& event) override;

private:
    void OpenTheme();
    void SyncTimers();
    void OnTimer(wxTimerEvent& event);
    bool PointerInside() const;
    void PaintFace(wxDC& dc, const wxRect& rect, const wxColour& colour, int state, double t) const;

    static bool s_themedDrawingDefault;

    wxBitmap m_hoverIcon;
    wxBitmap m_idleIcon;
    wxFont m_captionFont;
    bool m_themedDrawing = true;
    bool m_themeOpen = false;
    std::string m_themeClass;  // "BUTTON" or "TOOLBAR"
    bool m_flat = false;
    bool m_showFocus = false;
    int m_iconAlignment = 0;
    bool m_drawCaption = true;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    wxColour m_faceColour;
    wxColour m_captionColour;
    wxColour m_hoverColour;
    wxColour m_activeCaptionColour;
    CButtonHoverState m_hover;
    wxTimer m_pollTimer;
    wxTimer m_fadeTimer;
};
