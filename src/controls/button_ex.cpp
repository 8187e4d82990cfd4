/*
 * Draws a native push button with an optional icon and label centred on it as one group. The
 * constructor takes the border bits out of the window style and remembers a sunken edge, which
 * DrawFrame later paints by hand. SetIconFromResource scales the wanted size to the window's DPI
 * and passes the result to SetIcon, which stores it and asks for a repaint. DrawItem then works
 * from the stored icon, the label and the state bits alone.
 */
#include "controls/button_ex.h"

#include <wx/dc.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "controls/dpi_support.h"

long CButtonEx::BorderStyle(long style) {
    // GTK draws no frame for a plain window, so the control draws its own edge.
    return (style & ~wxBORDER_MASK) | wxBORDER_NONE;
}

CButtonEx::CButtonEx(wxWindow* parent, wxWindowID id, const std::string& label, const wxPoint& pos,
                     const wxSize& size, long style)
    : COwnerDrawButton(parent, id, pos, size, BorderStyle(style)) {
    SetLabel(wxString::FromUTF8(label));
    // Tests the caller's style, because the window itself was created without border bits.
    if ((style & wxBORDER_MASK) == wxBORDER_SUNKEN) {
        m_themedBorder = true;
        for (int& w : m_borderWidths) w = 1;
    }
}

CButtonEx::~CButtonEx() = default;

// Shadow goes along the top and left, highlight along the bottom and right. The highlight is drawn
// second and so takes the corners where the two meet.
void CButtonEx::DrawFrame(wxDC& dc) {
    if (!m_themedBorder) return;
    const wxSize size = GetClientSize();
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT);
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(0, 0, size.x, 0);
    dc.DrawLine(0, 0, 0, size.y);
    dc.SetPen(wxPen(light));
    dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
    dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
}

bool CButtonEx::SetIconFromResource(const std::string& name, int width, int height) {
    // Dropping the old icon first means a failed load leaves no stale picture. Sizes are given for
    // 96 DPI: 16 at 144 DPI becomes 16 * 144 / 96 = 24.
    m_icon = wxBitmap();
    const CDpiInfo dpi = WindowDpi(this);
    wxBitmap icon;
    LoadScaledIcon(name, MulDiv(width, dpi.m_dpiX, 96), MulDiv(height, dpi.m_dpiY, 96), &icon);
    SetIcon(icon);
    return m_icon.IsOk();
}

void CButtonEx::SetIcon(const wxBitmap& icon) {
    m_icon = icon;
    Refresh();
}

void CButtonEx::DrawItem(wxDC& dc, const wxRect& rect, unsigned state) {
    wxRendererNative& renderer = wxRendererNative::Get();
    dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour()
                                         : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    int flags = 0;
    if (state & ODS_SELECTED) flags |= wxCONTROL_PRESSED;
    if (state & ODS_DISABLED) flags |= wxCONTROL_DISABLED;
    if (state & ODS_FOCUS) flags |= wxCONTROL_FOCUSED;
    if (state & ODS_DEFAULT) flags |= wxCONTROL_ISDEFAULT;
    // A disabled button never gets the hot look, even with the pointer over it.
    if (!(state & ODS_DISABLED) && IsHot()) flags |= wxCONTROL_CURRENT;
    renderer.DrawPushButton(this, dc, rect, flags);

    const wxString label = GetLabel();
    const int gap = ScaleX(this, 4);
    const wxSize text = label.empty() ? wxSize() : dc.GetTextExtent(label);
    // The icon's logical size: on a scaled desktop it holds more pixels than it takes on the button.
    const wxSize iconSize = m_icon.IsOk() ? wxSize(m_icon.GetLogicalSize()) : wxSize();
    const int iconWidth = iconSize.x;
    // The gap counts only when icon and text are both present. With a 16-pixel icon, a gap of 4
    // and text 40 wide, the total is 60; in a rectangle 100 wide at x 0, the icon starts at 20 and
    // the text at 40.
    const int total = iconWidth + (iconWidth && text.x ? gap : 0) + text.x;
    int x = rect.x + (rect.width - total) / 2;
    const int shift = (state & ODS_SELECTED) ? 1 : 0;
    if (m_icon.IsOk()) {
        // The greyed copy keeps the icon's scale factor, so it takes the same room as the normal
        // one.
        const wxBitmap shown = (state & ODS_DISABLED)
                                   ? wxBitmap(m_icon.ConvertToImage().ConvertToDisabled(),
                                              wxBITMAP_SCREEN_DEPTH, m_icon.GetScaleFactor())
                                   : m_icon;
        dc.DrawBitmap(shown, x + shift, rect.y + (rect.height - iconSize.y) / 2 + shift, true);
        x += iconWidth + gap;
    }
    if (!label.empty()) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour((state & ODS_DISABLED) ? wxSYS_COLOUR_GRAYTEXT
                                                                                : wxSYS_COLOUR_BTNTEXT));
        dc.DrawText(label, x + shift, rect.y + (rect.height - text.y) / 2 + shift);
    }
    if ((state & ODS_FOCUS) && !(state & ODS_DISABLED))
        renderer.DrawFocusRect(this, dc, wxRect(rect).Deflate(ScaleX(this, 3)), 0);
}
