/*
 * Supplies the value rows of the pages, each a caption, a scroll bar and a label, and the helpers
 * that fit texts into them. The bar turns toolkit events into scroll codes and a requested
 * position, which it passes to its handler; the position changes only when SetPos or SetRange is
 * called, and the thumb is then drawn from it. The fitting helpers measure the current texts,
 * resize the controls and report the new place to the layout, so they have to run after a text
 * changes.
 */
#include "pages/page_support.h"

#include <algorithm>
#include <unordered_map>

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>

#include "controls/dpi_support.h"
#include "controls/resizable_dialog.h"

// Without automatic resizing a new label leaves the width alone, so FitRowCaptions can give the
// captions of a page a common width.
CResetCaption::CResetCaption(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxGenericStaticText(parent, id, text, pos, size, style | wxST_NO_AUTORESIZE) {
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_LEFT_DOWN, &CResetCaption::OnLeftDown, this);
}

void CResetCaption::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    // A click on a caption whose row is switched off sends no command.
    if (!IsEnabled()) return;
    // Handled by the caption's own handlers first, then, as every command, by its parent's.
    wxCommandEvent command(wxEVT_BUTTON, GetId());
    command.SetEventObject(this);
    HandleWindowEvent(command);
}

CPageScrollBar::CPageScrollBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxScrollBar(parent, id, pos, size, wxSB_HORIZONTAL) {
    SyncThumb();
    Bind(wxEVT_SCROLL_TOP, &CPageScrollBar::OnScroll, this);
    Bind(wxEVT_SCROLL_BOTTOM, &CPageScrollBar::OnScroll, this);
    Bind(wxEVT_SCROLL_LINEUP, &CPageScrollBar::OnScroll, this);
    Bind(wxEVT_SCROLL_LINEDOWN, &CPageScrollBar::OnScroll, this);
    Bind(wxEVT_SCROLL_PAGEUP, &CPageScrollBar::OnScroll, this);
    Bind(wxEVT_SCROLL_PAGEDOWN, &CPageScrollBar::OnScroll, this);
    Bind(wxEVT_SCROLL_THUMBTRACK, &CPageScrollBar::OnScroll, this);
    Bind(wxEVT_SCROLL_THUMBRELEASE, &CPageScrollBar::OnScroll, this);
    Bind(wxEVT_SCROLL_CHANGED, &CPageScrollBar::OnScroll, this);
}

// A maximum below the minimum gives a range of one position. The current position is limited to
// the new range without telling the handler.
void CPageScrollBar::SetRange(int min, int max) {
    m_min = min;
    m_max = max < min ? min : max;
    m_pos = ClampScrollPos(m_pos, m_min, m_max);
    SyncThumb();
}

// Returns the position really kept, which a handler should use in place of the one it asked for.
// The handler is not called from here.
int CPageScrollBar::SetPos(int pos) {
    m_pos = ClampScrollPos(pos, m_min, m_max);
    SyncThumb();
    return m_pos;
}

void CPageScrollBar::SyncThumb() {
    // The toolkit's bar counts 0 .. range - thumb; a thumb of one position gives min..max. The page size
    // is the page step, so a click in the trough moves the thumb as far as the page moves the value.
    m_syncing = true;
    // The toolkit's bar starts at 0, so the minimum is taken off: in a range of -90 to 90,
    // position 0 becomes thumb position 90 of 181. The page step is at least 1. Scroll events
    // raised during this call are dropped through m_syncing, or they would come back as user
    // input.
    SetScrollbar(m_pos - m_min, 1, m_max - m_min + 1, m_steps.page > 0 ? m_steps.page : 1, true);
    m_syncing = false;
}

void CPageScrollBar::OnScroll(wxScrollEvent& event) {
    if (m_syncing) return;
    const wxEventType type = event.GetEventType();
    ScrollCode code = ScrollCode::EndScroll;
    if (type == wxEVT_SCROLL_LINEUP) code = ScrollCode::LineLeft;
    else if (type == wxEVT_SCROLL_LINEDOWN) code = ScrollCode::LineRight;
    else if (type == wxEVT_SCROLL_PAGEUP) code = ScrollCode::PageLeft;
    else if (type == wxEVT_SCROLL_PAGEDOWN) code = ScrollCode::PageRight;
    else if (type == wxEVT_SCROLL_TOP) code = ScrollCode::Left;
    else if (type == wxEVT_SCROLL_BOTTOM) code = ScrollCode::Right;
    else if (type == wxEVT_SCROLL_THUMBTRACK) code = ScrollCode::ThumbTrack;
    else if (type == wxEVT_SCROLL_THUMBRELEASE) code = ScrollCode::ThumbPosition;
    // Adds the minimum that SyncThumb took off. A changed event matches none of the types above
    // and stays EndScroll.
    Scroll(code, event.GetPosition() + m_min);
}

void CPageScrollBar::Scroll(ScrollCode code, int thumbPos) {
    // A drag that ends without a release (the toolkit jumped the thumb to a click in the trough) is
    // ended here, so the page never stays in a drag.
    if (code == ScrollCode::EndScroll && m_tracking) {
        code = ScrollCode::ThumbPosition;
        thumbPos = m_pos;
    }
    if (code == ScrollCode::ThumbTrack) m_tracking = true;
    if (code == ScrollCode::ThumbPosition) {
        // A release that follows no tracking is limited to the range first.
        if (!m_tracking) thumbPos = ClampScrollPos(thumbPos, m_min, m_max);
        m_tracking = false;
    }
    // Taken before the handler runs, as the handler may change m_pos through SetPos.
    const int oldPos = m_pos;
    const int requested = RequestedScrollPos(code, oldPos, thumbPos, m_min, m_max, m_steps);
    // The bar does not store the requested position itself. A handler that refuses the move simply
    // leaves out SetPos, and the thumb goes back to the old place below. The handler is told of
    // EndScroll too.
    if (m_handler) m_handler(*this, code, oldPos, requested);
    // The thumb shows the position the page kept, not the one the toolkit moved it to.
    if (code != ScrollCode::EndScroll) SyncThumb();
}

// A callback that returns false leaves the timer running, so a repeating timer tries again at its
// next tick.
void CApplyTimer::Notify() {
    if (m_apply && m_apply()) Stop();
    else if (!m_apply) Stop();
}

// The row's y, the page width and the geometry are unscaled and are scaled here. The caption keeps
// its width, the label stands at the right, and the bar fills what is left, with gaps of 4 and 6
// units.
SValueRow MakeValueRow(wxWindow* page, int y, int pageWidth, int captionId, int barId, int labelId,
                       const char* caption, bool resets, const SBarScale& scale, const SRowGeometry& g) {
    SValueRow row;
    row.scale = scale;
    const int h = ScaleY(page, g.height);
    const int textH = page->GetCharHeight() + ScaleY(page, 2);
    // Caption and label are centred in the row's height, as is the bar below, so the three line
    // up.
    const int textY = ScaleY(page, y) + (h - textH) / 2;
    const wxPoint captionPos(ScaleX(page, g.left), textY);
    const wxSize captionSize(ScaleX(page, g.captionWidth), textH);
    if (resets)
        row.caption = new CResetCaption(page, captionId, wxString::FromUTF8(caption), captionPos, captionSize);
    else
        row.caption = new wxStaticText(page, captionId, wxString::FromUTF8(caption), captionPos, captionSize,
                                       wxST_NO_AUTORESIZE);
    const int barLeft = g.left + g.captionWidth + 4;
    const int labelLeft = pageWidth - g.right - g.labelWidth;
    const int barH = std::min(h, ScaleY(page, 18));
    row.bar = new CPageScrollBar(page, barId, wxPoint(ScaleX(page, barLeft), ScaleY(page, y) + (h - barH) / 2),
                                 wxSize(ScaleX(page, labelLeft - 6 - barLeft), barH));
    row.bar->SetRange(scale.min, scale.max);
    row.label = new wxStaticText(page, labelId, "0", wxPoint(ScaleX(page, labelLeft), textY),
                                 wxSize(ScaleX(page, g.labelWidth), textH), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    return row;
}

namespace {

// The width a control was made with, remembered the first time it is fitted: a fit never makes it
// narrower than that, and a shorter text brings it back to it. Forgotten when the control goes.
int MadeWidth(wxWindow* control) {
    static std::unordered_map<const wxWindow*, int> widths;
    const auto found = widths.find(control);
    if (found != widths.end()) return found->second;
    const int width = control->GetSize().x;
    widths.emplace(control, width);
    control->Bind(wxEVT_DESTROY, [control](wxWindowDestroyEvent& event) {
        // Destroy events of child windows also travel up to this control, so the sender is
        // checked. The entry must go with its control, because a later window could get the same
        // address and inherit the old width.
        if (event.GetEventObject() == control) widths.erase(control);
        event.Skip();
    });
    return width;
}

}  // namespace

// Fits the button to the widest of the texts, so it keeps its size when its label switches between
// them. With a made width of 150, a widest text of 160 and padding of 20 it becomes 180 wide and
// 30 is returned; shorter texts later bring it back to 150 and return -30.
int FitButtonToTexts(CResizableLayout& layout, wxWindow* button, const std::vector<wxString>& texts,
                     bool keepRight) {
    if (!button) return 0;
    const int made = MadeWidth(button);
    // The padding the theme puts around the current label, at least a little.
    const int padding = std::max(button->GetBestSize().x - button->GetTextExtent(wxControl::RemoveMnemonics(button->GetLabel())).x,
                                 ScaleX(button, 12));
    int needed = made;
    for (const wxString& text : texts)
        needed = std::max(needed, button->GetTextExtent(wxControl::RemoveMnemonics(text)).x + padding);
    const wxRect rect = button->GetRect();
    const int grow = needed - rect.width;
    if (grow == 0) return 0;
    // With keepRight the left edge moves by the growth, so the right edge stays in place.
    button->SetSize(keepRight ? rect.x - grow : rect.x, rect.y, needed, rect.height);
    layout.UpdateAnchor(button);
    return grow;
}

void SetTextIfChanged(wxWindow* control, const wxString& text) {
    if (control && control->GetLabel() != text) control->SetLabel(text);
}

// Fills each line with as many words as fit. A single word wider than the limit gets a line of its
// own and is not split. Runs of blanks count as one.
wxString WrapText(const wxWindow* control, const wxString& text, int width) {
    wxString out, line;
    wxStringTokenizer words(text, " ", wxTOKEN_STRTOK);
    while (words.HasMoreTokens()) {
        const wxString word = words.GetNextToken();
        const wxString candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && control->GetTextExtent(candidate).x > width) {
            out += line + "\n";
            line = word;
        } else {
            line = candidate;
        }
    }
    return out + line;
}

void FitRowCaptions(CResizableLayout& layout, const std::vector<SValueRow*>& rows) {
    // The first pass finds the width the longest caption needs, and the second gives it to the
    // rows, so bars whose captions were made equally wide still start at the same place.
    int needed = 0;
    for (const SValueRow* row : rows) {
        if (!row || !row->caption) continue;
        const int gap = ScaleX(row->caption, 6);
        needed = std::max(needed, row->caption->GetTextExtent(row->caption->GetLabel()).x + gap);
    }
    for (SValueRow* row : rows) {
        if (!row || !row->caption || !row->bar) continue;
        const int width = std::max(needed, MadeWidth(row->caption));
        const wxRect caption = row->caption->GetRect();
        const int shift = width - caption.width;
        if (shift == 0) continue;
        row->caption->SetSize(caption.x, caption.y, width, caption.height);
        layout.UpdateAnchor(row->caption);
        const wxRect bar = row->bar->GetRect();
        // The bar gives up what the caption gains: with a shift of 20 it starts 20 further right
        // and is 20 narrower, so its right edge stays. Once it reaches the minimum of 24 units,
        // that edge moves right instead.
        row->bar->SetSize(bar.x + shift, bar.y, std::max(bar.width - shift, ScaleX(row->bar, 24)), bar.height);
        layout.UpdateAnchor(row->bar);
    }
}
