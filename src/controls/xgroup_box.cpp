/*
 * Keeps the title font of a native static box in step with the window's DPI. The font is made in
 * the constructor, checked again on a DPI change and before the title is measured, and m_fontDpi
 * tells which DPI it belongs to.
 */
#include "controls/xgroup_box.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "controls/dpi_support.h"

CXGroupBox::CXGroupBox(wxWindow* parent, wxWindowID id, const std::string& title, const wxPoint& pos,
                       const wxSize& size)
    : wxStaticBox(parent, id, wxString::FromUTF8(title), pos, size) {
    Lower();
    EnsureTitleFont();
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
        EnsureTitleFont();
        Refresh();
        e.Skip();
    });
}

void CXGroupBox::SetTitle(const std::string& title, bool redraw) {
    SetLabel(wxString::FromUTF8(title));
    if (redraw) {
        Refresh();
        Update();
    }
}

void CXGroupBox::EnsureTitleFont() {
    const int dpi = WindowDpi(this).m_dpiX;
    if (dpi == m_fontDpi && m_titleFont.IsOk()) return;
    // Only the weight is carried over from the old font; the rest comes afresh from the parent.
    // The first time there is no old font, so the weight is normal.
    const bool bold = m_titleFont.IsOk() && m_titleFont.GetWeight() == wxFONTWEIGHT_BOLD;
    wxFont font = GetParent() && GetParent()->GetFont().IsOk() ? GetParent()->GetFont()
                                                               : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    m_titleFont = font;
    m_fontDpi = dpi;
    SetFont(m_titleFont);
}

int CXGroupBox::GetTitleBandHeight() {
    EnsureTitleFont();
    wxClientDC dc(this);
    dc.SetFont(m_titleFont);
    // A blank stands in for an empty title, so the band keeps a line's height.
    const wxString title = GetLabel().empty() ? wxString(" ") : GetLabelText();
    return dc.GetTextExtent(title).y + 1;
}
