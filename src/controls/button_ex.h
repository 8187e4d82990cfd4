// CButtonEx: the button base of the dialogs' icon push buttons and of the owner-drawn controls that sit
// on a button (gradient bar, thumbnail grid). It adds a client edge that follows the desktop theme and
// an icon the button owns, loaded at the size that suits the window's DPI.
#pragma once

#include <wx/bitmap.h>

#include <string>

#include "controls/owner_draw_button.h"

class CButtonEx : public COwnerDrawButton {
public:
    // A style holding wxBORDER_SUNKEN (the client edge) gets a one-pixel sunken edge in the theme's
    // shadow and highlight colours, drawn by the control over the edge of its client area.
    CButtonEx(wxWindow* parent, wxWindowID id, const std::string& label = {},
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
    ~CButtonEx() override;

    // Loads the named picture ("models.dat|icon_box.svg" or an SVG path) at width x height 96-DPI
    // pixels scaled to the window's DPI and shows it. False (and no image) when it cannot be loaded.
    bool SetIconFromResource(const std::string& name, int width, int height);
    // Shows `icon` (the button keeps it); the previous one is dropped.
    void SetIcon(const wxBitmap& icon);
    const wxBitmap& GetIcon() const { return m_icon; }

    bool HasThemedBorder() const { return m_themedBorder; }
    // Border widths in device pixels: left, top, right, bottom.
    const int* GetBorderWidths() const { return m_borderWidths; }

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;
    void DrawFrame(wxDC& dc) override;

private:
    static long BorderStyle(long style);

    bool m_themedBorder = false;
    int m_borderWidths[4] = {0, 0, 0, 0};
    wxBitmap m_icon;
};
