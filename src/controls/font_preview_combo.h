// CFontPreviewCombo: the owner-drawn font list of the Design page. Every installed scalable typeface is
// listed by name, followed by a sample text drawn in that typeface, so that the user sees the font
// before choosing it for the 3D text. The selection field shows the name only.
#pragma once

#include <vector>

#include <wx/odcombo.h>

class CFontPreviewCombo : public wxOwnerDrawnComboBox {
public:
    CFontPreviewCombo() = default;
    CFontPreviewCombo(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxCB_READONLY);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxCB_READONLY);

    // Lists the installed families again, keeping the selected index (clamped to the new list).
    void Fill();
    // Sets the pixel height of the previews; nothing when unchanged and no refill is asked.
    void SetFontHeight(int height, bool refill);
    int GetFontHeight() const { return m_fontHeight; }

    // The text drawn in each typeface after its name.
    const wxString& SampleText() const { return m_sample; }
    void SetSampleText(const wxString& text);
    int GetWidestName() const { return m_widestName; }
    int GetTallestName() const { return m_tallestName; }
    int GetWidestSample() const { return m_widestSample; }
    // The width the drop-down list opens with.
    int DropDownWidth() const;

    void ShowPopup() override;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    wxCoord OnMeasureItemWidth(size_t item) const override;

private:
    wxFont ItemFont(const wxString& face) const;
    // Measures every item before it is listed (names, samples and heights).
    void Measure(const std::vector<wxString>& names);
    void ApplyFieldHeight();

    int m_fontHeight = 16;
    wxString m_sample = "Abcde 123 (%*!)";
    int m_widestName = 0;
    int m_tallestName = 0;
    int m_widestSample = 0;
    std::vector<int> m_itemHeights;
};
