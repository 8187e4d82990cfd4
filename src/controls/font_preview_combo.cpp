#include "controls/font_preview_combo.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "controls/dpi_support.h"
#include "controls/toolkit_popups.h"
#include "platform/fonts.h"
#include "platform/timing_trace.h"

CFontPreviewCombo::CFontPreviewCombo(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style) {
    Create(parent, id, pos, size, style);
}

bool CFontPreviewCombo::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               long style) {
    if (!wxOwnerDrawnComboBox::Create(parent, id, wxString(), pos, size, 0, nullptr, style)) return false;
    Bind(wxEVT_PAINT, &CFontPreviewCombo::MeasureSamplesAfterPaint, this);
    // The toolkit paints the field in the control's background colour while no family is selected (a
    // note names the face): the list's colour, as behind a selected name, so the box never looks disabled.
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        ShowNote();
    });
    // A family chosen from the list is what the box shows now: the note of a face that is not installed
    // goes, with its tip (also the one up on the screen).
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
        event.Skip();
        if (GetSelection() != wxNOT_FOUND && !m_fieldNote.empty()) ShowFace(GetSelection(), wxString());
    });
    return true;
}

void CFontPreviewCombo::SetSampleText(const wxString& text) {
    if (text == m_sample) return;
    m_sample = text;
    // The samples' widths decide the list's width: the listed faces are measured again.
    if (GetCount() == 0) return;
    std::vector<wxString> names;
    for (unsigned i = 0; i < GetCount(); ++i) names.push_back(GetString(i));
    m_widestName = m_tallestName = m_widestSample = 0;
    MeasureNames(names);
    Refresh();
}

int CFontPreviewCombo::GetWidestSample() const {
    MeasureSamples();
    return m_widestSample;
}

wxFont CFontPreviewCombo::ItemFont(const wxString& face) const {
    return wxFont(wxFontInfo(wxSize(0, m_fontHeight)).FaceName(face).AntiAliased());
}

void CFontPreviewCombo::MeasureNames(const std::vector<wxString>& names) {
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    m_names = names;
    m_nameHeights.clear();
    for (const wxString& name : names) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(name, &w, &h);
        m_widestName = std::max(m_widestName, w);
        m_tallestName = std::max(m_tallestName, h);
        m_nameHeights.push_back(h);
    }
    m_samplesMeasured = false;
}

void CFontPreviewCombo::MeasureSamples() const {
    if (m_samplesMeasured) return;
    m_samplesMeasured = true;
    const int padding = ScaleY(this, 4);
    wxClientDC dc(const_cast<CFontPreviewCombo*>(this));
    m_widestSample = 0;
    m_itemHeights.clear();
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        int itemHeight = m_nameHeights[i];
        const wxFont font = ItemFont(m_names[i]);
        if (font.IsOk()) {
            wxCoord w = 0, h = 0;
            dc.SetFont(font);
            dc.GetTextExtent(SampleText(), &w, &h);
            m_widestSample = std::max(m_widestSample, w);
            itemHeight = dc.GetCharHeight();
        }
        m_itemHeights.push_back(itemHeight + padding);
    }
    // A best size given before the samples were measured had a width without them.
    const_cast<CFontPreviewCombo*>(this)->InvalidateBestSize();
    timing_trace::Moment("font list: samples measured");
}

void CFontPreviewCombo::MeasureSamplesAfterPaint(wxPaintEvent& event) {
    event.Skip();
    if (m_samplesMeasured || m_measureQueued) return;
    // Queued behind the paint: the window reaches the screen first, the list is measured after.
    m_measureQueued = true;
    CallAfter([this] {
        m_measureQueued = false;
        MeasureSamples();
    });
}

void CFontPreviewCombo::Fill() {
    Freeze();
    m_widestName = m_tallestName = m_widestSample = 0;
    // Kept by name: an index would name another family in a list that changed.
    const wxString selected = GetSelection() == wxNOT_FOUND ? wxString() : GetString(GetSelection());
    Clear();
    std::vector<wxString> names;
    // Scalable faces only: bitmap fonts have no outlines to extrude.
    for (const std::string& family : EnumFontFamilies(true)) names.push_back(wxString::FromUTF8(family));
    MeasureNames(names);
    for (const wxString& name : names) Append(name);
    // Nothing selected before (a refill at start-up) selects nothing: the first family would claim to be
    // the text's font.
    SetSelection(selected.empty() ? wxNOT_FOUND : FindString(selected, true));
    ShowNote();
    Thaw();
    Refresh();
}

void CFontPreviewCombo::SetFontHeight(int height, bool refill) {
    if (height == m_fontHeight && !refill) return;
    m_fontHeight = height;
    if (refill) Fill();
    ApplyFieldHeight();
}

void CFontPreviewCombo::ApplyFieldHeight() {
    // The selection field is at least as high as the tallest name asks (18/13 of it).
    const int height = m_tallestName * 18 / 13;
    // The best height is the toolkit's field height for the font, whatever the items' widths; asking
    // for the best size itself would measure every sample for the best width.
    const int best = GetSizeFromTextSize(0).y;
    SetMinSize(wxSize(GetMinSize().x, std::max(best, height)));
}

int CFontPreviewCombo::DropDownWidth() const {
    MeasureSamples();
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    return ScaleX(this, scrollBar > 0 ? scrollBar : 17) + ScaleX(this, 10) + m_widestSample + m_widestName +
           ScaleX(this, 5);
}

void CFontPreviewCombo::ShowPopup() {
    MeasureSamples();
    SetPopupMinWidth(DropDownWidth());
    wxOwnerDrawnComboBox::ShowPopup();
}

wxCoord CFontPreviewCombo::OnMeasureItem(size_t item) const {
    MeasureSamples();
    if (item < m_itemHeights.size()) return m_itemHeights[item];
    return m_fontHeight + ScaleY(this, 4);
}

wxSize CFontPreviewCombo::DoGetBestSize() const {
    // The control's own layout (its button) asks for the best height only, which the toolkit gives for
    // the font whatever the text's width: it need not wait for the samples. The width without them is
    // forgotten once they are measured.
    if (!m_samplesMeasured && GetCount() > 0) return GetSizeFromTextSize(m_widestName + 2 * ScaleX(this, 5));
    return wxOwnerDrawnComboBox::DoGetBestSize();
}

wxCoord CFontPreviewCombo::OnMeasureItemWidth(size_t) const {
    MeasureSamples();
    return m_widestName + 2 * ScaleX(this, 5) + m_widestSample;
}

void CFontPreviewCombo::ShowFace(int item, const wxString& note) {
    const wxString before = m_fieldNote;
    m_fieldNote = item == wxNOT_FOUND ? note : wxString();
    // The narrow field may show only the start of the note: its tool tip holds all of it. A tip up now
    // would go on naming the face shown before.
    if (m_fieldNote != before) HideToolTip();
    if (!m_fieldNote.empty()) SetToolTip(m_fieldNote);
    else if (m_noteTip) UnsetToolTip();
    m_noteTip = !m_fieldNote.empty();
    SetSelection(item);
    ShowNote();
    Refresh();
}

void CFontPreviewCombo::ShowNote() {
    if (GetSelection() != wxNOT_FOUND) return;
    const wxString text = FieldText();
    if (GetValue() != text) SetText(text);
}

wxString CFontPreviewCombo::FieldText() const {
    const int item = GetSelection();
    const wxString text = item == wxNOT_FOUND ? m_fieldNote : GetString(static_cast<unsigned>(item));
    if (text.empty()) return {};
    wxClientDC dc(const_cast<CFontPreviewCombo*>(this));
    dc.SetFont(GetFont());
    return wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, GetTextRect().width - 2 * ScaleX(this, 5));
}

void CFontPreviewCombo::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
    if (item == wxNOT_FOUND) return;
    const int margin = ScaleX(this, 5);
    const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
    const wxColour background =
        wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_LISTBOX);
    const wxColour text = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(rect);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(text);

    wxString name = GetString(static_cast<unsigned>(item));
    dc.SetFont(GetFont());
    // The selection field shows the name alone, as much as its room holds.
    const bool field = (flags & wxODCB_PAINTING_CONTROL) != 0;
    if (field) name = wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, rect.width - 2 * margin);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(name, &w, &h);
    dc.DrawText(name, rect.x + margin, rect.y + (rect.height - h) / 2);
    if (field) return;
    const wxFont font = ItemFont(name);
    if (!font.IsOk()) return;
    dc.SetFont(font);
    dc.GetTextExtent(SampleText(), &w, &h);
    dc.DrawText(SampleText(), rect.x + m_widestName + 2 * margin, rect.y + (rect.height - h) / 2);
}
