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

    // Lists the installed families again, keeping the selected family (none stays none).
    void Fill();
    // Shows a face: the listed item `item`, or with wxNOT_FOUND no item and `note` in the selection field
    // and as the tool tip (the stored face that is not listed, say; empty: an empty field).
    void ShowFace(int item, const wxString& note);
    // Sets the pixel height of the previews; nothing when unchanged and no refill is asked.
    void SetFontHeight(int height, bool refill);
    int GetFontHeight() const { return m_fontHeight; }

    // The text drawn in each typeface after its name.
    const wxString& SampleText() const { return m_sample; }
    void SetSampleText(const wxString& text);
    int GetWidestName() const { return m_widestName; }
    int GetTallestName() const { return m_tallestName; }
    int GetWidestSample() const;
    // The width the drop-down list opens with.
    int DropDownWidth() const;
    // What the selection field shows of the selected name, or of the note when no item is selected: all
    // of it when it fits, else its start and an ellipsis (a long family name would otherwise be cut off in
    // the middle of a letter).
    wxString FieldText() const;
    const wxString& FieldNote() const { return m_fieldNote; }

    void ShowPopup() override;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    wxCoord OnMeasureItemWidth(size_t item) const override;
    wxSize DoGetBestSize() const override;

private:
    wxFont ItemFont(const wxString& face) const;
    // Measures the listed names in the control's own font (cheap: one font for all); the samples,
    // one typeface each, are left for MeasureSamples.
    void MeasureNames(const std::vector<wxString>& names);
    // Measures every sample in its own typeface (the widest sample, the items' heights) when that is
    // still to be done. Loading every installed typeface is what filling the list costs; the selection
    // field needs none of it, so it waits until the first paint is over (or until something asks).
    void MeasureSamples() const;
    void MeasureSamplesAfterPaint(wxPaintEvent& event);
    void ApplyFieldHeight();
    // The toolkit draws the field's text itself when no item is selected: it gets the note, cut to fit.
    void ShowNote();

    // What the field says while no item is selected; whether the tool tip shows it.
    wxString m_fieldNote;
    bool m_noteTip = false;
    int m_fontHeight = 16;
    wxString m_sample = "Abcde 123 (%*!)";
    int m_widestName = 0;
    int m_tallestName = 0;
    // The listed names and their own heights (the height of an item whose typeface cannot be loaded).
    std::vector<wxString> m_names;
    std::vector<int> m_nameHeights;
    mutable bool m_samplesMeasured = true;
    mutable bool m_measureQueued = false;
    mutable int m_widestSample = 0;
    mutable std::vector<int> m_itemHeights;
};
