// CXGroupBox: the framed group box of the pages and dialogs. On this toolkit the frame is the native
// one (it follows the desktop theme, and its inside stays transparent so the controls on it and the page
// behind show through); what the box adds is its title font, a copy of the control's font (bold kept)
// made anew whenever the window's DPI changes. It lies below its sibling controls, which sit on it.
#pragma once

#include <string>

#include <wx/font.h>
#include <wx/statbox.h>

class CXGroupBox final : public wxStaticBox {
public:
    CXGroupBox(wxWindow* parent, wxWindowID id, const std::string& title, const wxPoint& pos, const wxSize& size);

    void SetTitle(const std::string& title, bool redraw = true);
    // The title band's height: the title's text height + 1; the frame's top line runs through its middle.
    int GetTitleBandHeight();
    const wxFont& GetTitleFont() const { return m_titleFont; }
    int GetTitleFontDpi() const { return m_fontDpi; }

private:
    // Makes the title font for the window's current DPI (nothing when it is up to date).
    void EnsureTitleFont();

    wxFont m_titleFont;
    int m_fontDpi = 0;
};
