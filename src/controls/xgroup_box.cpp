#include "controls/xgroup_box.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "controls/dpi_support.h"

CXGroupBox::CXGroupBox(wxWindow* parent, wxWindowID id, const std::string& title, const wxPoint& pos,
                       const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxTRANSPARENT_WINDOW) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::SetLabel(wxString::FromUTF8(title));
    Lower();
    Bind(wxEVT_PAINT, &CXGroupBox::OnPaint, this);
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
        Refresh();
        e.Skip();
    });
}

void CXGroupBox::SetLabel(const wxString& label) {
    wxControl::SetLabel(label);
    m_measured = false;
    Refresh();
}

void CXGroupBox::SetTitle(const std::string& title, bool redraw) {
    wxControl::SetLabel(wxString::FromUTF8(title));
    m_measured = false;
    if (redraw) {
        Refresh();
        Update();
    }
}

void CXGroupBox::EnsureTitleFont() {
    const int dpi = WindowDpi(this).m_dpiX;
    if (dpi != m_fontDpi || !m_titleFont.IsOk()) {
        const bool bold = m_titleFont.IsOk() && m_titleFont.GetWeight() == wxFONTWEIGHT_BOLD;
        wxFont font = GetFont().IsOk() ? GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
        m_titleFont = font;
        m_fontDpi = dpi;
        m_measured = false;
    }
    const wxString title = GetLabel().empty() ? wxString(" ") : GetLabelText();
    if (!m_measured || title != m_measuredTitle) {
        wxClientDC dc(this);
        dc.SetFont(m_titleFont);
        m_textExtent = dc.GetTextExtent(title);
        m_measuredTitle = title;
        m_measured = true;
    }
}

int CXGroupBox::GetTitleBandHeight() {
    EnsureTitleFont();
    return m_textExtent.y + 1;
}

wxSize CXGroupBox::DoGetBestSize() const { return wxSize(100, 60); }

void CXGroupBox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    EnsureTitleFont();
    const wxSize size = GetClientSize();
    const wxColour back = GetParent() ? GetParent()->GetBackgroundColour()
                                      : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetBackground(wxBrush(back));
    dc.Clear();

    const int band = m_textExtent.y + 1;
    const int frameTop = band / 2;
    // The classic etched frame: a highlight line offset by one pixel under a shadow line.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT), 1));
    dc.DrawRectangle(1, frameTop + 1, size.x - 1, size.y - frameTop - 1);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 1));
    dc.DrawRectangle(0, frameTop, size.x - 1, size.y - frameTop - 1);

    if (GetLabel().empty()) return;
    const CDpiInfo dpi = WindowDpi(this);
    const int mx = MulDiv(m_marginX, dpi.m_dpiX, 96);
    const int my = MulDiv(m_marginY, dpi.m_dpiY, 96);
    const wxRect title(mx, my, m_textExtent.x + 6, band);
    // Erase the frame line behind the title.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(title);
    dc.SetFont(m_titleFont);
    dc.SetTextForeground(IsEnabled() ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)
                                     : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    dc.DrawText(GetLabelText(), title.x + 3, title.y + (band - m_textExtent.y) / 2);
}
