/*
 * Shows captioned thumbnails in a vertically scrolling grid with a single selection, and reports
 * to its host through list-control events. A change of the items, the images, the caption room or
 * the window size goes through Relayout, which rebuilds the geometry in m_layout that painting,
 * hit testing and scrolling read. That geometry is in content coordinates, so window points and
 * rectangles are converted by the scroll position. Clicks and keys end in Pick, which moves both
 * the selection and the current (keyboard) item; the two are indices, -1 for none, and can differ.
 */
#include "controls/thumbnail_grid.h"

#include <wx/dcbuffer.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/dpi_support.h"

using thumbnail_grid::CLayout;
using thumbnail_grid::EKey;
using thumbnail_grid::SRect;

namespace {

wxRect ToRect(const SRect& r) { return wxRect(r.x, r.y, r.width, r.height); }

}  // namespace

CThumbnailGrid::CThumbnailGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxScrolled<wxWindow>(parent, id, pos, size, style | wxWANTS_CHARS | wxVSCROLL) {
    // The buffered paint DC in OnPaint needs this style: the background is then drawn there and
    // not erased separately.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    Bind(wxEVT_PAINT, &CThumbnailGrid::OnPaint, this);
    Bind(wxEVT_SIZE, &CThumbnailGrid::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CThumbnailGrid::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CThumbnailGrid::OnLeftDClick, this);
    Bind(wxEVT_KEY_DOWN, &CThumbnailGrid::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &CThumbnailGrid::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CThumbnailGrid::OnFocus, this);
    Relayout();
}

CThumbnailGrid::~CThumbnailGrid() = default;

void CThumbnailGrid::SetCaptionRoom(int width, int lines) {
    // A width of 0 leaves the thumbnail width to decide, since Metrics takes the larger of the
    // two.
    m_captionWidth = std::max(0, width);
    m_captionLines = std::max(1, lines);
    Relayout();
}

void CThumbnailGrid::AssignImageList(wxImageList* images, int /*which*/) {
    // The grid takes ownership: the previous list is deleted here, so the caller must not delete
    // or share the one it passes. Relayout follows because the image size sets the cell size and
    // can widen the captions.
    m_images.reset(images);
    Relayout();
}

wxImageList* CThumbnailGrid::GetImageList(int /*which*/) const { return m_images.get(); }

long CThumbnailGrid::InsertItem(long index, const wxString& text, int image) {
    index = std::clamp<long>(index, 0, GetItemCount());
    SItem item;
    item.text = text;
    item.image = image;
    // The new caption is broken here because Relayout leaves captions alone while the width and
    // line height stay the same.
    WrapCaption(item);
    m_items.insert(m_items.begin() + index, std::move(item));
    // Both indices keep pointing at the same items: with item 2 selected, inserting at 1 makes the
    // selection 3, while inserting at 3 leaves it at 2. A value of -1 is below every clamped index
    // and stays.
    if (m_selection >= index) ++m_selection;
    if (m_current >= index) ++m_current;
    Relayout();
    return index;
}

bool CThumbnailGrid::DeleteAllItems() {
    m_items.clear();
    m_selection = m_current = -1;
    Relayout();
    return true;
}

wxString CThumbnailGrid::GetItemText(long item, int /*column*/) const {
    return item >= 0 && item < GetItemCount() ? m_items[item].text : wxString();
}

bool CThumbnailGrid::SetItemData(long item, wxUIntPtr data) {
    if (item < 0 || item >= GetItemCount()) return false;
    m_items[item].data = data;
    return true;
}

wxUIntPtr CThumbnailGrid::GetItemData(long item) const {
    return item >= 0 && item < GetItemCount() ? m_items[item].data : 0;
}

bool CThumbnailGrid::GetItem(wxListItem& info) const {
    const long item = info.GetId();
    if (item < 0 || item >= GetItemCount()) return false;
    info.SetText(m_items[item].text);
    info.SetImage(m_items[item].image);
    info.SetData(m_items[item].data);
    info.SetState(GetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED));
    return true;
}

bool CThumbnailGrid::SetItemState(long item, long state, long stateMask) {
    if (item < 0 || item >= GetItemCount()) return false;
    // Focus can only be moved, not cleared: a mask with the focused bit but no such state changes
    // nothing. Moving it neither scrolls nor sends an event.
    if ((stateMask & wxLIST_STATE_FOCUSED) && (state & wxLIST_STATE_FOCUSED) && m_current != item) {
        RefreshItem(m_current);
        m_current = item;
        RefreshItem(item);
    }
    if (stateMask & wxLIST_STATE_SELECTED) {
        if (state & wxLIST_STATE_SELECTED) {
            // Selecting also makes the item current and scrolls to it, even when the focused bit
            // was not in the mask.
            Pick(item, true);
        } else if (m_selection == item) {
            m_selection = -1;
            RefreshItem(item);
            Notify(wxEVT_LIST_ITEM_DESELECTED, item);
        }
    }
    return true;
}

int CThumbnailGrid::GetItemState(long item, long stateMask) const {
    int state = 0;
    if (item == m_selection) state |= wxLIST_STATE_SELECTED;
    if (item == m_current) state |= wxLIST_STATE_FOCUSED;
    return state & stateMask;
}

long CThumbnailGrid::GetNextItem(long item, int /*geometry*/, int state) const {
    // The search starts after the given item, so -1 starts at item 0. With several state bits, an
    // item matches when it has at least one of them.
    for (long i = std::max(-1L, item) + 1; i < GetItemCount(); ++i)
        if (state == wxLIST_STATE_DONTCARE || GetItemState(i, state)) return i;
    return -1;
}

bool CThumbnailGrid::GetItemRect(long item, wxRect& rect, int code) const {
    if (item < 0 || item >= GetItemCount()) return false;
    const SRect r = code == wxLIST_RECT_ICON    ? m_layout.Thumbnail(static_cast<int>(item))
                    : code == wxLIST_RECT_LABEL ? m_layout.Caption(static_cast<int>(item))
                                                : m_layout.Cell(static_cast<int>(item));
    rect = ToRect(r);
    rect.SetPosition(CalcScrolledPosition(rect.GetPosition()));
    return true;
}

bool CThumbnailGrid::EnsureVisible(long item) {
    if (item < 0 || item >= GetItemCount()) return false;
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    // Without a vertical scroll unit there is nothing to scroll by, and the divisions below would
    // fail.
    if (unitY <= 0) return true;
    const SRect cell = m_layout.Cell(static_cast<int>(item));
    const int gap = Metrics().gap;
    const int top = GetViewStart().y * unitY;
    const int height = GetClientSize().y;
    // Scrolling up rounds down to a whole unit and scrolling down rounds up, so the edge and its
    // gap come fully into view. With unit 16, height 200, gap 4 and a cell at 300 of height 90,
    // (394 - 200 + 15) / 16 gives 13: the view then ends at 408, whereas 12 would end at 392 and
    // cut the gap.
    if (cell.y - gap < top)
        Scroll(-1, std::max(0, cell.y - gap) / unitY);
    else if (cell.y + cell.height + gap > top + height)
        Scroll(-1, (cell.y + cell.height + gap - height + unitY - 1) / unitY);
    return true;
}

long CThumbnailGrid::HitTest(const wxPoint& point) const {
    const wxPoint content = CalcUnscrolledPosition(point);
    return m_layout.HitTest(content.x, content.y);
}

std::vector<wxString> CThumbnailGrid::GetCaptionLines(long item) const {
    return item >= 0 && item < GetItemCount() ? m_items[item].lines : std::vector<wxString>();
}

thumbnail_grid::SMetrics CThumbnailGrid::Metrics() const {
    thumbnail_grid::SMetrics m;
    if (m_images && m_images->GetImageCount() > 0) {
        const wxSize size = m_images->GetSize();
        m.thumbWidth = size.x;
        m.thumbHeight = size.y;
    }
    // Captions are never narrower than the thumbnail: a room of 80 with images 96 wide gives 96.
    m.captionWidth = std::max(m_captionWidth, m.thumbWidth);
    m.captionLines = m_captionLines;
    m.lineHeight = GetCharHeight();
    m.padding = ScaleX(this, 3);
    m.gap = ScaleX(this, 4);
    return m;
}

void CThumbnailGrid::WrapCaption(SItem& item) const {
    const thumbnail_grid::SMetrics m = Metrics();
    item.lines.clear();
    // The wrapping helper works on UTF-8 strings and knows no fonts, so it measures through this
    // callback, which uses the window's current font.
    const auto measure = [this](const std::string& text) { return GetTextExtent(wxString::FromUTF8(text)).x; };
    for (const std::string& line : thumbnail_grid::WrapCaption(item.text.utf8_string(), m.captionWidth,
                                                               m.captionLines, measure))
        item.lines.push_back(wxString::FromUTF8(line));
}

void CThumbnailGrid::Relayout() {
    const thumbnail_grid::SMetrics metrics = Metrics();
    // Captions break anew only when their room or the font changes.
    const bool rewrap = metrics.captionWidth != m_wrapWidth || metrics.lineHeight != m_wrapLineHeight;
    // The layout takes the metrics, the width and the item count but no caption text, so it can be
    // built before the captions are broken.
    m_layout = CLayout(metrics, GetClientSize().x, GetItemCount());
    if (rewrap) {
        m_wrapWidth = metrics.captionWidth;
        m_wrapLineHeight = metrics.lineHeight;
        for (SItem& item : m_items) WrapCaption(item);
    }
    // The zero rate turns horizontal scrolling off; the vertical unit is one text line, at least 1
    // so that it stays usable.
    SetScrollRate(0, std::max(1, metrics.lineHeight));
    SetVirtualSize(GetClientSize().x, m_layout.ContentHeight());
    Refresh();
}

void CThumbnailGrid::Pick(long item, bool notify) {
    if (item < 0 || item >= GetItemCount()) return;
    const long was = m_selection;
    // The old current and selected items are repainted as well, since they lose their focus frame
    // and fill. Either may be -1, which RefreshItem ignores.
    RefreshItem(m_current);
    RefreshItem(was);
    m_selection = m_current = item;
    RefreshItem(item);
    EnsureVisible(item);
    // Sent last, so a handler finds the new selection in place. Picking the selected item again
    // sends nothing, and the item that loses the selection gets no deselection event.
    if (notify && was != item) Notify(wxEVT_LIST_ITEM_SELECTED, item);
}

void CThumbnailGrid::Notify(wxEventType type, long item) {
    wxListEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetIndex(item);
    event.m_item.SetId(item);
    // A handler of an earlier event may have emptied the list, so the item's fields are filled
    // only while the index is still valid.
    if (item >= 0 && item < GetItemCount()) {
        event.m_item.SetText(m_items[item].text);
        event.m_item.SetImage(m_items[item].image);
        event.m_item.SetData(m_items[item].data);
    }
    GetEventHandler()->ProcessEvent(event);
}

void CThumbnailGrid::RefreshItem(long item) {
    wxRect rect;
    // GetItemRect fails for an index out of range, so callers may pass -1. The margin covers
    // drawing at the cell's edge.
    if (GetItemRect(item, rect)) RefreshRect(rect.Inflate(ScaleX(this, 2)));
}

wxSize CThumbnailGrid::DoGetBestClientSize() const {
    const thumbnail_grid::SMetrics m = Metrics();
    // One to five columns: 3 items ask for three, 12 for five, and an empty grid still asks for
    // one.
    const int columns = std::clamp(GetItemCount(), 1, 5);
    const CLayout layout(m, CLayout::WidthFor(m, columns), GetItemCount());
    return wxSize(CLayout::WidthFor(m, columns), layout.ContentHeight());
}

void CThumbnailGrid::OnPaint(wxPaintEvent& /*event*/) {
    wxAutoBufferedPaintDC dc(this);
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    const bool focused = HasFocus();
    const wxColour text = GetForegroundColour().IsOk() ? GetForegroundColour()
                                                       : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    const int lineHeight = GetCharHeight();
    wxRegionIterator dirty(GetUpdateRegion());
    // DoPrepareDC has shifted the origin, so drawing uses content coordinates; the visible area is
    // converted to them too, and cells outside it are skipped.
    const wxRect view(CalcUnscrolledPosition(wxPoint(0, 0)), GetClientSize());
    for (int i = 0; i < GetItemCount(); ++i) {
        const wxRect cell = ToRect(m_layout.Cell(i));
        if (!cell.Intersects(view)) continue;
        const SItem& item = m_items[i];
        const bool selected = i == m_selection;
        if (selected) {
            const wxColour fill = wxSystemSettings::GetColour(focused ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_BTNFACE);
            dc.SetBrush(wxBrush(fill));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(cell);
        }
        const SRect thumb = m_layout.Thumbnail(i);
        // An image index outside the list, such as -1, leaves the thumbnail area empty while the
        // caption is still drawn.
        if (m_images && item.image >= 0 && item.image < m_images->GetImageCount())
            m_images->Draw(item.image, dc, thumb.x, thumb.y, wxIMAGELIST_DRAW_TRANSPARENT);
        const SRect caption = m_layout.Caption(i);
        dc.SetTextForeground(selected && focused ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : text);
        int y = caption.y;
        for (const wxString& line : item.lines) {
            const int width = dc.GetTextExtent(line).x;
            // Each line is centred by itself: a 50 pixel line in a caption 80 wide starts 15
            // pixels in.
            dc.DrawText(line, caption.x + (caption.width - width) / 2, y);
            y += lineHeight;
        }
        if (focused && i == m_current)
            wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(cell).Deflate(ScaleX(this, 1)));
    }
}

void CThumbnailGrid::OnSize(wxSizeEvent& event) {
    Relayout();
    event.Skip();
}

void CThumbnailGrid::OnLeftDown(wxMouseEvent& event) {
    // Focus is taken first, as OnFocus may make the first item current; the pick then overrides
    // that. A click between the items keeps the selection.
    SetFocus();
    const long item = HitTest(event.GetPosition());
    if (item >= 0) Pick(item, true);
    event.Skip();
}

void CThumbnailGrid::OnLeftDClick(wxMouseEvent& event) {
    const long item = HitTest(event.GetPosition());
    if (item >= 0) {
        Pick(item, true);
        Notify(wxEVT_LIST_ITEM_ACTIVATED, item);
    }
}

void CThumbnailGrid::OnKeyDown(wxKeyEvent& event) {
    EKey key;
    switch (event.GetKeyCode()) {
        case WXK_LEFT: case WXK_NUMPAD_LEFT: key = EKey::Left; break;
        case WXK_RIGHT: case WXK_NUMPAD_RIGHT: key = EKey::Right; break;
        case WXK_UP: case WXK_NUMPAD_UP: key = EKey::Up; break;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: key = EKey::Down; break;
        case WXK_HOME: case WXK_NUMPAD_HOME: key = EKey::Home; break;
        case WXK_END: case WXK_NUMPAD_END: key = EKey::End; break;
        case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: key = EKey::PageUp; break;
        case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: key = EKey::PageDown; break;
        case WXK_RETURN: case WXK_NUMPAD_ENTER:
            // Enter picks the current item before activating it, so the selection event, if the
            // selection changes, precedes the activation. With no current item the key is passed
            // on.
            if (m_current >= 0) {
                Pick(m_current, true);
                Notify(wxEVT_LIST_ITEM_ACTIVATED, m_current);
            } else {
                event.Skip();
            }
            return;
        case WXK_SPACE:
            if (m_current >= 0) Pick(m_current, true);
            return;
        case WXK_TAB:
            // The window style claims all keys, Tab included, so moving to the next or previous
            // control has to be done by hand.
            Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
            return;
        default:
            event.Skip();
            return;
    }
    // Rows in a page, for the page keys: a height of 400 with cells of 96 and a gap of 4 gives 4.
    // The inner limit prevents a division by zero, the outer one keeps a page at one row or more.
    const int rows = std::max(1, GetClientSize().y / std::max(1, m_layout.CellHeight() + Metrics().gap));
    const int target = m_layout.Move(static_cast<int>(m_current), key, rows);
    if (target >= 0) Pick(target, true);
}

void CThumbnailGrid::OnFocus(wxFocusEvent& event) {
    // Coming in, the keyboard starts at the picked item, or at the first one.
    if (event.GetEventType() == wxEVT_SET_FOCUS && m_current < 0 && GetItemCount() > 0)
        m_current = m_selection >= 0 ? m_selection : 0;
    // Gaining and losing focus both repaint these two items, because the selection's colours and
    // the focus frame depend on it.
    RefreshItem(m_selection);
    RefreshItem(m_current);
    event.Skip();
}
