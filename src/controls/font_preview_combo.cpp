#include "controls/font_preview_combo.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "controls/dpi_support.h"
#include "platform/fonts.h"

CFontPreviewCombo::CFontPreviewCombo(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style) {
    Create(parent, id, pos, size, style);
}

bool CFontPreviewCombo::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               long style) {
    return wxOwnerDrawnComboBox::Create(parent, id, wxString(), pos, size, 0, nullptr, style);
}

void CFontPreviewCombo::SetSampleText(const wxString& text) {
    if (text == m_sample) return;
    m_sample = text;
    // The samples' widths decide the list's width: the listed faces are measured again.
    if (GetCount() == 0) return;
    std::vector<wxString> names;
    for (unsigned i = 0; i < GetCount(); ++i) names.push_back(GetString(i));
    m_widestName = m_tallestName = m_widestSample = 0;
    Measure(names);
    Refresh();
}

wxFont CFontPreviewCombo::ItemFont(const wxString& face) const {
    return wxFont(wxFontInfo(wxSize(0, m_fontHeight)).FaceName(face).AntiAliased());
}

void CFontPreviewCombo::Measure(const std::vector<wxString>& names) {
    const int padding = ScaleY(this, 4);
    wxClientDC dc(this);
    m_itemHeights.clear();
    for (const wxString& name : names) {
        wxCoord w = 0, h = 0;
        dc.SetFont(GetFont());
        dc.GetTextExtent(name, &w, &h);
        m_widestName = std::max(m_widestName, w);
        m_tallestName = std::max(m_tallestName, h);
        int itemHeight = h;
        const wxFont font = ItemFont(name);
        if (font.IsOk()) {
            dc.SetFont(font);
            dc.GetTextExtent(SampleText(), &w, &h);
            m_widestSample = std::max(m_widestSample, w);
            itemHeight = dc.GetCharHeight();
        }
        m_itemHeights.push_back(itemHeight + padding);
    }
}

void CFontPreviewCombo::Fill() {
    Freeze();
    m_widestName = m_tallestName = m_widestSample = 0;
    const int selected = GetSelection();
    Clear();
    std::vector<wxString> names;
    // Scalable faces only: bitmap fonts have no outlines to extrude.
    for (const std::string& family : EnumFontFamilies(true)) names.push_back(wxString::FromUTF8(family));
    Measure(names);
    for (const wxString& name : names) Append(name);
    const int count = static_cast<int>(GetCount());
    if (count > 0) SetSelection(std::clamp(selected, 0, count - 1));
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
    const wxSize best = GetBestSize();
    SetMinSize(wxSize(GetMinSize().x, std::max(best.y, height)));
}

int CFontPreviewCombo::DropDownWidth() const {
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    return ScaleX(this, scrollBar > 0 ? scrollBar : 17) + ScaleX(this, 10) + m_widestSample + m_widestName +
           ScaleX(this, 5);
}

void CFontPreviewCombo::ShowPopup() {
    SetPopupMinWidth(DropDownWidth());
    wxOwnerDrawnComboBox::ShowPopup();
}

wxCoord CFontPreviewCombo::OnMeasureItem(size_t item) const {
    if (item < m_itemHeights.size()) return m_itemHeights[item];
    return m_fontHeight + ScaleY(this, 4);
}

wxCoord CFontPreviewCombo::OnMeasureItemWidth(size_t) const {
    return m_widestName + 2 * ScaleX(this, 5) + m_widestSample;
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

    const wxString name = GetString(static_cast<unsigned>(item));
    dc.SetFont(GetFont());
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(name, &w, &h);
    dc.DrawText(name, rect.x + margin, rect.y + (rect.height - h) / 2);

    // The selection field shows the name alone.
    if (flags & wxODCB_PAINTING_CONTROL) return;
    const wxFont font = ItemFont(name);
    if (!font.IsOk()) return;
    dc.SetFont(font);
    dc.GetTextExtent(SampleText(), &w, &h);
    dc.DrawText(SampleText(), rect.x + m_widestName + 2 * margin, rect.y + (rect.height - h) / 2);
}
