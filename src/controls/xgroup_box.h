// CXGroupBox: the framed group box of the pages and dialogs. The frame runs through the middle of the
// title band, the title is drawn in its own font (a copy of the control's, bold kept) that is made anew
// whenever the window's DPI changes, and the margins are 96-DPI units scaled to the DPI. It lies below its
// sibling controls, which sit on it.
#pragma once

#include <string>

#include <wx/control.h>
#include <wx/font.h>

class CXGroupBox final : public wxControl {
public:
    CXGroupBox(wxWindow* parent, wxWindowID id, const std::string& title, const wxPoint& pos, const wxSize& size);

    void SetTitle(const std::string& title, bool redraw = true);
    // The title band's height: max(icon, text height) + 1 (the frame's top line runs through its middle).
    int GetTitleBandHeight();
    const wxFont& GetTitleFont() const { return m_titleFont; }
    int GetTitleFontDpi() const { return m_fontDpi; }

    void SetLabel(const wxString& label) override;
    bool AcceptsFocus() const override { return false; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void EnsureTitleFont();

    wxFont m_titleFont;
    int m_fontDpi = 0;
    wxSize m_textExtent;
    wxString m_measuredTitle;
    bool m_measured = false;
    int m_marginX = 8;  // 96-DPI units
    int m_marginY = 0;
};
