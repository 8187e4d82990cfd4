/*
 * Keeps a window's child controls in place by percentage anchors, scrolls the content when it does
 * not fit, and stores and restores window placements. CResizableLayout hooks itself into a host
 * window's events; after OnInitDialog has recorded the starting size and the anchors, a size event
 * runs ArrangeLayout and then UpdateScrollRange. Anchor offsets are kept in unscrolled host
 * coordinates, so code that reads or sets a control's position has to add or subtract m_scrollPos.
 * CResizableDialog adds the placement, loaded at the first show and written in the destructor, and
 * the handling of DPI changes. CResizablePage puts the same layout on a panel, without a grip.
 */
#include "controls/resizable_dialog.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/headerctrl.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "controls/dpi_support.h"
#include "platform/registry.h"

namespace {

// The right and bottom edges are exclusive: a wxRect at (10, 20) of size 100x50 becomes {10, 20,
// 110, 70}, and ToWxRect gets the same size back by subtraction.
RECT ToRECT(const wxRect& r) {
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}
wxRect ToWxRect(const RECT& r) {
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

// The origin of `window`'s client area in `host`'s client coordinates (child positions in wx are
// relative to the parent's client area).
wxPoint ClientOriginIn(const wxWindow* window, const wxWindow* host) {
    wxPoint origin(0, 0);
    // Climbs from the window to the host, adding up the position of each level and the offset of
    // its client area. The host's own position is left out, so the result for the host itself is
    // (0, 0).
    for (const wxWindow* w = window; w && w != host; w = w->GetParent()) {
        origin += w->GetPosition() + w->GetClientAreaOrigin();
    }
    return origin;
}

std::vector<wxEventTypeTag<wxMouseEvent>> MouseEvents() {
    return {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL, wxEVT_LEAVE_WINDOW};
}

std::vector<wxEventTypeTag<wxScrollEvent>> ScrollBarEvents() {
    return {wxEVT_SCROLL_TOP,    wxEVT_SCROLL_BOTTOM,   wxEVT_SCROLL_LINEUP,     wxEVT_SCROLL_LINEDOWN,
            wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_CHANGED};
}

}  // namespace

// The list has at least one entry, which ApplyPlacement counts on when it looks for the work area
// to fit a window to. Displays that report an empty area are left out.
std::vector<RECT> MonitorWorkAreas() {
    std::vector<RECT> areas;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect area = wxDisplay(i).GetClientArea();
        if (!area.IsEmpty()) areas.push_back(ToRECT(area));
    }
    if (areas.empty()) areas.push_back(ToRECT(wxRect(wxPoint(0, 0), wxGetDisplaySize())));
    return areas;
}

void ApplyPlacement(wxTopLevelWindow& window, const std::string& text, wxRect& normalRect) {
    if (text.empty()) return;
    const CPlacementString p = ParsePlacement(text);
    const wxSize size = window.GetSize();
    RECT target;
    switch (p.form) {
        case CPlacementString::kNone:
            return;
        case CPlacementString::kRect:
            target = p.rect;
            break;
        // A stored position carries no size, so the window keeps the one it has now.
        case CPlacementString::kPosition:
            target = {p.rect.left, p.rect.top, p.rect.left + size.x, p.rect.top + size.y};
            break;
        // In this form rect.right and rect.bottom hold a width and a height, not edges. Without an
        // owner there is nothing to centre on and the window stays untouched.
        case CPlacementString::kSize: {
            wxWindow* owner = window.GetParent();
            if (!owner) return;
            target = CenterOnOwner(ToRECT(owner->GetScreenRect()), p.rect.right, p.rect.bottom);
            break;
        }
    }
    // The window fits the work area it opens on, in the toolkit's own units: a placement saved on a
    // larger screen or at a smaller desktop scale would otherwise reach past the screen, and one no
    // monitor shows any more comes back onto the nearest. A minimised one is restored as normal.
    const std::vector<RECT> areas = MonitorWorkAreas();
    target = FitOnWorkArea(target, areas);
    // A minimum larger than the area would make the desktop grow the window (maximised too) past it.
    const RECT area = WorkAreaOf(target, areas);
    // A component of the minimum that is not above zero means no limit and is passed through as it
    // is. With a minimum of 1200x700 on an area of 1024x768 the new minimum is 1024x700.
    const wxSize min = window.GetMinSize();
    if (min.x > area.Width() || min.y > area.Height())
        window.SetMinSize(wxSize(min.x > 0 ? std::min(min.x, area.Width()) : min.x,
                                 min.y > 0 ? std::min(min.y, area.Height()) : min.y));
    // The rectangle below is meant for the normal state, so a maximised window leaves that state
    // first.
    if (window.IsMaximized()) window.Maximize(false);
    // The toolkit passes a move on only when it changes the coordinates it holds, and a window not yet
    // shown holds (0,0) there: a placement at the screen's top-left corner would never reach the desktop,
    // which then places the window as it likes. A step aside first makes the move a change.
    if (!window.IsShown()) window.Move(target.left + 1, target.top);
    if (p.form == CPlacementString::kPosition)
        window.Move(target.left, target.top);
    else
        window.SetSize(target.left, target.top, target.Width(), target.Height());
    // Read back before the window may be maximised below, as afterwards GetRect would give the
    // maximised rectangle and the normal one would be lost.
    normalRect = window.GetRect();
    // The size form does not use the show state, so a window centred on its owner is not maximised
    // here.
    if (p.form != CPlacementString::kSize && p.showCmd == SW_SHOWMAXIMIZED) window.Maximize(true);
}

std::string PlacementText(const wxTopLevelWindow& window, const wxRect& normalRect, bool fixedFrame,
                          DPI_PAIR initDpi, DPI_PAIR lastChangeDpi) {
    // Minimised wins over maximised when both are reported. In either state the remembered normal
    // rectangle is written, and the live one only stands in when nothing was remembered.
    const bool iconized = window.IsIconized(), maximized = window.IsMaximized();
    const int showCmd = iconized ? SW_SHOWMINIMIZED : maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    const RECT normal = ToRECT((maximized || iconized) && !normalRect.IsEmpty() ? normalRect : window.GetRect());
    return fixedFrame ? FormatPlacementPosition(normal.left, normal.top, showCmd, 0)
                      : FormatPlacementRect(PlacementRectToSave(normal, initDpi, lastChangeDpi), showCmd, 0);
}

// ---------------------------------------------------------------------------------------------------------
// CResizableLayout

CResizableLayout::CResizableLayout(wxWindow* host, bool topLevel) : m_host(host), m_topLevel(topLevel) {
    // The host must already be a constructed window here, which is why the deriving classes list
    // their wx base before CResizableLayout. The handlers take effect at once, but OnSize does no
    // layout until OnInitDialog has run.
    m_host->Bind(wxEVT_SIZE, &CResizableLayout::OnSize, this);
    m_host->Bind(wxEVT_PAINT, &CResizableLayout::OnPaint, this);
    for (const auto& type : MouseEvents()) m_host->Bind(type, &CResizableLayout::OnMouse, this);
    m_host->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CResizableLayout::OnCaptureLost, this);
}

// Runs before the wx base of the deriving class is destroyed, so the host can still be used. The
// handlers are removed because the window lives on for a moment and could otherwise send events to
// a layout that is gone. A mouse capture left from a grip drag is given back first.
CResizableLayout::~CResizableLayout() {
    if (m_gripDragging && m_host->HasCapture()) m_host->ReleaseMouse();
    m_host->Unbind(wxEVT_SIZE, &CResizableLayout::OnSize, this);
    m_host->Unbind(wxEVT_PAINT, &CResizableLayout::OnPaint, this);
    for (const auto& type : MouseEvents()) m_host->Unbind(type, &CResizableLayout::OnMouse, this);
    m_host->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &CResizableLayout::OnCaptureLost, this);
    if (m_scrollBar)
        for (const auto& type : ScrollBarEvents())
            m_scrollBar->Unbind(type, &CResizableLayout::OnScrollBar, this);
}

DPI_PAIR CResizableLayout::CurrentDpi() const {
    const CDpiInfo dpi = WindowDpi(m_host);
    return {dpi.m_dpiX, dpi.m_dpiY};
}

// The result is clamped at zero, so a host smaller than its own bars gives an empty size and not a
// negative one. A hidden scroll bar takes no width.
wxSize CResizableLayout::ContentClientSize(bool withoutStatusBar) const {
    wxSize size = m_host->GetClientSize();
    if (m_scrollBar && m_scrollBar->IsShown()) size.x -= m_scrollBar->GetSize().x;
    if (withoutStatusBar && m_statusBar) size.y -= m_statusBarHeight;
    return wxSize(std::max(0, size.x), std::max(0, size.y));
}

// The rectangle the anchors' percentages refer to. While the minimum size is enabled its height is
// passed through ExtendToMinimumHeight, so that content in a host that is too short keeps its
// height and can be scrolled instead of squeezed.
RECT CResizableLayout::LayoutRect(const wxSize& client) const {
    RECT layout{0, 0, client.x, client.y};
    if (m_minSizeEnabled)
        layout = ExtendToMinimumHeight(layout, m_host->GetSize().y, m_minSize96.cy, CurrentDpi().y);
    return layout;
}

bool CResizableLayout::IsOwnDescendant(const wxWindow* window) const {
    if (!window || window == m_host) return false;
    // The host is tested before the top-level check because the host may itself be a top-level
    // window. Any other top-level window ends the search, so the controls of a dialog owned by the
    // host do not count as the host's own.
    for (const wxWindow* w = window->GetParent(); w; w = w->GetParent()) {
        if (w == m_host) return true;
        if (w->IsTopLevel()) return false;
    }
    return false;
}

// The parent's client origin is added to the control's position, so controls nested in panels get
// host coordinates too. The result is where the control is now, with the scroll offset included.
void CResizableLayout::GetControlRect(const wxWindow* control, wxRect& rect) const {
    rect = wxRect();
    if (!IsOwnDescendant(control)) return;
    rect = wxRect(ClientOriginIn(control->GetParent(), m_host) + control->GetPosition(), control->GetSize());
}

bool CResizableLayout::OnInitDialog() {
    // The DPI is recorded first because the minimum size and the anchors taken below depend on it.
    m_initDpi = CurrentDpi();
    if (m_topLevel && !(m_host->GetWindowStyleFlag() & wxRESIZE_BORDER)) m_sizeGrip = false;
    if (m_sizeGrip) m_gripRect = ComputeGripRect();
    // The template size is the window size now, kept in 96-DPI units (each axis with its own DPI).
    const wxSize size = m_host->GetSize();
    // For example, a window 750 pixels wide at 120 DPI is kept as 600 units. This becomes the
    // lower limit that ApplyMinSize sets.
    m_minSize96 = {To96(size.x, m_initDpi.x), To96(size.y, m_initDpi.y)};
    // Anchors added before this call are dropped here, so AddAnchor belongs after it. The flag is
    // set before the anchoring because Register hands on the initial DPI only when it is set.
    m_anchors.Clear();
    m_initialised = true;
    AnchorDescendants(m_host);
    if (m_statusBarEnabled && !m_statusBar) {
        // The status bar takes the place of the grip in the corner. It is created after the
        // controls were anchored and gets its place from PlaceFrameParts, not from an anchor.
        m_sizeGrip = false;
        const long style = m_topLevel && (m_host->GetWindowStyleFlag() & wxRESIZE_BORDER)
                               ? wxSTB_DEFAULT_STYLE
                               : wxSTB_ELLIPSIZE_END;
        // The class library's status-bar id is beyond the toolkit's id range; the bar is reached by pointer.
        m_statusBar = new wxStatusBar(m_host, wxID_ANY, style);
        m_statusBar->SetFieldsCount(1);
        m_statusBarHeight = m_statusBar->GetBestSize().y;
        PlaceFrameParts();
    }
    ApplyMinSize();
    return true;
}

// Every descendant at TOP_LEFT. Controls that lay out their own children (list views with their header,
// notebooks, composite controls) and nested resizable pages are anchored as a whole; only plain
// containers (panels) and static boxes are entered.
void CResizableLayout::AnchorDescendants(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || child == m_scrollBar || child == m_statusBar) continue;
        // A container is registered before its children, so ArrangeLayout, walking this initial
        // list in order, moves the container first and then places the children against its new
        // origin.
        AddAnchor(child, TOP_LEFT, TOP_LEFT, true, true);
        const bool container = !dynamic_cast<wxControl*>(child) || dynamic_cast<wxStaticBox*>(child);
        if (container && !dynamic_cast<CResizableLayout*>(child)) AnchorDescendants(child);
    }
}

void CResizableLayout::AddAnchor(wxWindow* control, ANCHOR topLeft, ANCHOR bottomRight, bool countsForScroll,
                                 bool /*skipComboEdit*/) {
    // A combo box's edit field and drop list are not windows of their own here, so skipComboEdit has
    // nothing to skip.
    if (!control || control->IsBeingDeleted() || !IsOwnDescendant(control) || control == m_scrollBar ||
        control == m_statusBar)
        return;
    // The old entry goes even if the control turns out to be a header and is not added again.
    m_anchors.Remove(control);
    // Headers belong to their list. (C++ RTTI: wxHeaderCtrl has no wx class info of its own.)
    if (dynamic_cast<wxHeaderCtrl*>(control)) return;
    Register(control, topLeft, bottomRight, countsForScroll);
}

void CResizableLayout::Register(wxWindow* control, ANCHOR topLeft, ANCHOR bottomRight, bool countsForScroll) {
    const DPI_PAIR dpi = CurrentDpi();
    wxRect rect;
    GetControlRect(control, rect);
    // Undoes the scroll offset, so the stored offsets do not depend on how far the content is
    // scrolled. With units of 4 pixels and a scroll position of 5, a control seen at y = 30 is
    // recorded at y = 50.
    rect.y += m_scrollPos * kScrollUnit;
    AnchorEntry entry =
        MakeAnchorEntry(control, topLeft, bottomRight, LayoutRect(ContentClientSize(false)), ToRECT(rect),
                        m_initialised ? m_initDpi : DPI_PAIR{}, dpi, countsForScroll);
    // An entry with NOANCHOR is still added: ArrangeLayout passes over it, but it can count for
    // the scroll range.
    if (topLeft != NOANCHOR) {
        entry.listBox = dynamic_cast<wxListBox*>(control) != nullptr;
        // Labels and check/radio boxes are repainted after a move so that no old text stays behind.
        entry.repaint = dynamic_cast<wxStaticText*>(control) || dynamic_cast<wxCheckBox*>(control) ||
                        dynamic_cast<wxRadioButton*>(control) || dynamic_cast<wxStaticBox*>(control);
    }
    m_anchors.Add(entry);
}

void CResizableLayout::UpdateAnchor(wxWindow* control) {
    PruneDestroyed();
    const AnchorEntry* entry = m_anchors.Find(control);
    if (!entry) return;
    // Copied because Register changes the list that the found entry lives in. UpdateAllAnchors
    // walks a copy of the whole list for the same reason.
    const AnchorEntry copy = *entry;
    Register(control, copy.topLeft, copy.bottomRight, copy.countsForScroll);
}

void CResizableLayout::UpdateAllAnchors() {
    PruneDestroyed();
    const std::vector<AnchorEntry> entries = m_anchors.Entries();
    for (const AnchorEntry& e : entries)
        Register(static_cast<wxWindow*>(e.window), e.topLeft, e.bottomRight, e.countsForScroll);
}

// Changes just the flag; the scroll bar follows when UpdateScrollRange next runs. A control
// without an anchor entry is ignored.
void CResizableLayout::IncludeInScrollRange(wxWindow* control, bool include) {
    if (AnchorEntry* entry = m_anchors.Find(control)) entry->countsForScroll = include;
}

// Entries whose window went away are dropped before anything touches them.
void CResizableLayout::PruneDestroyed() {
    // Collects the host's living descendants and compares them with the stored pointers by address
    // alone, so a pointer to a destroyed window is not dereferenced. A window moved to another
    // parent outside the host loses its entry as well.
    std::unordered_set<const void*> alive;
    std::vector<const wxWindow*> stack{m_host};
    while (!stack.empty()) {
        const wxWindow* w = stack.back();
        stack.pop_back();
        for (const wxWindow* child : w->GetChildren()) {
            if (child->IsTopLevel() || child->IsBeingDeleted()) continue;
            alive.insert(child);
            stack.push_back(child);
        }
    }
    std::erase_if(m_anchors.Entries(), [&](const AnchorEntry& e) { return !alive.count(e.window); });
}

void CResizableLayout::SetMinSizeExtra(const wxSize& extra) {
    // Kept in 96-DPI units like the template size, so the extra grows and shrinks with later DPI
    // changes.
    m_extraMinSize96 = MinSizeExtra96({extra.x, extra.y}, CurrentDpi());
    ApplyMinSize();
}

void CResizableLayout::ApplyMinSize() {
    // Before OnInitDialog there is no recorded template size to apply, and a page has its size set
    // by its parent.
    if (!m_topLevel || !m_initialised) return;
    if (!m_minSizeEnabled) {
        m_host->SetMinSize(wxDefaultSize);
        return;
    }
    const SIZE min = MinTrackSize(m_minSize96, m_extraMinSize96, CurrentDpi());
    m_host->SetMinSize(wxSize(min.cx, min.cy));
}

int CResizableLayout::ScaleFromOldDpiY(int value) const {
    if (!m_previousDpi.IsSet() || m_previousDpi.y == 0) return value;
    // For example, 30 pixels from a time at 96 DPI become 45 at 144 DPI.
    return RoundHalfAway(static_cast<double>(value) * CurrentDpi().y / m_previousDpi.y);
}

void CResizableLayout::ShowSizeGrip(bool show) {
    if (show == m_sizeGrip) return;
    m_sizeGrip = show;
    // Both the old and the new rectangle are invalidated, so a hidden grip is wiped out and a new
    // one gets painted.
    m_host->RefreshRect(m_gripRect);
    m_gripRect = show ? ComputeGripRect() : wxRect();
    m_host->RefreshRect(m_gripRect);
}

wxRect CResizableLayout::ComputeGripRect() const {
    int w = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_host);
    int h = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, m_host);
    // The toolkit answers -1 for a metric the platform does not supply, hence the fallback. At 120
    // DPI the fallback of 17 becomes 21.
    if (w <= 0) w = 17;
    if (h <= 0) h = 17;
    const DPI_PAIR dpi = CurrentDpi();
    w = MulDiv(w, dpi.x, 96);
    h = MulDiv(h, dpi.y, 96);
    const wxSize client = m_host->GetClientSize();
    return wxRect(client.x - w, client.y - h, w, h);
}

// The status bar comes first because the scroll bar ends above it. In a client height of 300 with
// a status bar of 24 and no grip the scroll bar is 276 high; its height does not drop below 1.
void CResizableLayout::PlaceFrameParts() {
    const wxSize client = m_host->GetClientSize();
    if (m_statusBar) {
        m_statusBarHeight = m_statusBar->GetBestSize().y;
        m_statusBar->SetSize(0, client.y - m_statusBarHeight, client.x, m_statusBarHeight);
    }
    if (m_scrollBar && m_scrollBar->IsShown()) {
        const int width = m_scrollBar->GetBestSize().x;
        const int bottom =
            client.y - (m_statusBar ? m_statusBarHeight : 0) - (m_sizeGrip ? m_gripRect.height : 0);
        m_scrollBar->SetSize(client.x - width, 0, width, std::max(1, bottom));
    }
}

void CResizableLayout::ArrangeLayout(bool redraw) {
    if (!m_initialised) return;
    const wxSize client = ContentClientSize(true);
    // The compared size leaves out a visible scroll bar, so showing or hiding the bar counts as a
    // change and gets a new pass, while repeated events for the same size cost nothing. A change
    // of anchors alone does not get past this test.
    if (client == m_lastSize) return;
    m_lastSize = client;
    const DPI_PAIR dpi = CurrentDpi();
    if (m_sizeGrip) {
        m_host->RefreshRect(m_gripRect);
        m_gripRect = ComputeGripRect();
        m_host->RefreshRect(m_gripRect);
    }
    PlaceFrameParts();
    RECT layout = LayoutRect(ContentClientSize(false));
    // The status bar's height comes off after LayoutRect has applied the minimum, since that
    // minimum was measured on the whole window.
    if (m_statusBar) layout.bottom -= m_statusBarHeight;
    const int width = layout.Width();
    const int height = layout.Height();
    for (AnchorEntry& e : m_anchors.Entries()) {
        if (e.topLeft == NOANCHOR) continue;
        auto* control = static_cast<wxWindow*>(e.window);
        RECT r = AnchorRect(e, width, height, dpi);
        // Anchors give unscrolled positions; the offset is taken off again to match what is on
        // screen now.
        r.top -= m_scrollPos * kScrollUnit;
        r.bottom -= m_scrollPos * kScrollUnit;
        wxRect current;
        GetControlRect(control, current);
        const wxRect target = ToWxRect(r);
        if (target == current) continue;
        // Worked out anew for each control, because an anchored parent may have been moved earlier
        // in this loop.
        const wxPoint origin = ClientOriginIn(control->GetParent(), m_host);
        // The flag makes -1 a real coordinate. Scrolled content can land exactly there, and wx
        // would otherwise read it as "keep the present value".
        control->SetSize(target.x - origin.x, target.y - origin.y, target.width, target.height,
                         wxSIZE_ALLOW_MINUS_ONE);
    }
    if (redraw) {
        for (const AnchorEntry& e : m_anchors.Entries())
            if (e.repaint) static_cast<wxWindow*>(e.window)->Refresh();
        m_host->Update();
    }
}

void CResizableLayout::OnSize(wxSizeEvent& event) {
    const wxSize client = ContentClientSize(true);
    const bool minimised = m_topLevel && static_cast<wxTopLevelWindow*>(m_host)->IsIconized();
    if (!m_initialised) {
        // Until the layout is ready the event goes on to the toolkit's default handling; later it
        // is consumed here.
        event.Skip();
        return;
    }
    // A minimised window reports a size that is of no use for the layout, so the controls keep
    // their places until it is restored.
    if (client.x == 0 || minimised || client == m_lastSize) return;
    ArrangeLayout(false);
    if (m_contentScrolling && m_scrollPos != 0) {
        // ArrangeLayout has just placed the controls with the old scroll offset. Moving the
        // content down by that amount before the position is zeroed brings it back to the top, so
        // a resize ends unscrolled: position 5 means 20 pixels.
        MoveChildrenBy(m_scrollPos * kScrollUnit);
        m_scrollPos = 0;
        if (m_scrollBar) m_scrollBar->SetThumbPosition(0);
    }
    UpdateScrollRange(true);
}

// The content moves as a whole, like a window scrolled with its children: every direct child but the
// frame parts.
void CResizableLayout::MoveChildrenBy(int dy) {
    if (dy == 0) return;
    // Moving the direct children is enough, as deeper ones travel with their parents. Children
    // without an anchor move too.
    for (wxWindow* child : m_host->GetChildren()) {
        if (child->IsTopLevel() || child == m_scrollBar || child == m_statusBar) continue;
        child->Move(child->GetPosition() + wxPoint(0, dy), wxSIZE_ALLOW_MINUS_ONE);
    }
}

void CResizableLayout::UpdateScrollRange(bool forceRedraw) {
    if (!m_contentScrolling) {
        if (forceRedraw) m_host->Refresh();
        return;
    }
    // Must come before the loop, which asks each stored window for its rectangle.
    PruneDestroyed();
    std::vector<RECT> counted;
    for (const AnchorEntry& e : m_anchors.Entries()) {
        if (!e.countsForScroll) continue;
        wxRect r;
        GetControlRect(static_cast<const wxWindow*>(e.window), r);
        // The range is measured on unscrolled content; without this it would shrink as the user
        // scrolls down.
        r.y += m_scrollPos * kScrollUnit;
        counted.push_back(ToRECT(r));
    }
    const int clientHeight = ContentClientSize(true).y;
    const int oldMax = m_scrollMax;
    m_scrollMax = ScrollRange(counted, clientHeight);
    m_scrollPage = m_scrollMax;
    m_scrollPos = std::min(m_scrollPos, m_scrollMax);
    if (m_scrollMax > 0 && !m_scrollBar) {
        m_scrollBar = new wxScrollBar(m_host, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
        // A new bar starts out hidden so that the test for a change below sees it as newly shown
        // and gives it a place.
        m_scrollBar->Hide();
        for (const auto& type : ScrollBarEvents())
            m_scrollBar->Bind(type, &CResizableLayout::OnScrollBar, this);
    }
    if (m_scrollBar) {
        const bool show = m_scrollMax > 0;
        const bool toggled = show != m_scrollBar->IsShown();
        // The thumb stands for the visible part; positions run 0..range.
        const int thumb = std::max(1, clientHeight / kScrollUnit);
        // The toolkit lets the thumb travel up to range minus thumb size, so the thumb is added to
        // the range. A client height of 200 gives a thumb of 50; with a maximum of 30 the range is
        // 80 and positions run from 0 to 30.
        m_scrollBar->SetScrollbar(m_scrollPos, thumb, m_scrollMax + thumb, thumb);
        if (toggled) {
            // The bar has to be visible before PlaceFrameParts, which ignores a hidden one.
            // ArrangeLayout does not call back into this method, so the two cannot loop.
            m_scrollBar->Show(show);
            PlaceFrameParts();
            // The bar takes width from the content (as a window's own scroll bar would).
            ArrangeLayout(false);
        }
    }
    if ((oldMax == 0) != (m_scrollMax == 0) || forceRedraw) {
        m_host->Refresh();
        m_host->Update();
    }
}

void CResizableLayout::ScrollContent(int step) {
    if (!m_contentScrolling || m_scrollMax <= 0) return;
    // The step is cut to what is left: at position 28 of 30 a step of 5 becomes 2, and the content
    // moves up by 8 pixels.
    step = ClampScrollStep(m_scrollPos, step, m_scrollMax);
    if (step == 0) return;
    m_scrollPos += step;
    MoveChildrenBy(-kScrollUnit * step);
    if (m_scrollBar) m_scrollBar->SetThumbPosition(m_scrollPos);
    m_host->Refresh();
}

// Translates the toolkit's event into a ScrollAction, from which ScrollStep works out a relative
// step; ScrollContent then clamps it and moves the content. Dragging the thumb and the final
// change both report a position and share kTrack.
void CResizableLayout::OnScrollBar(wxScrollEvent& event) {
    const wxEventType t = event.GetEventType();
    ScrollAction action = ScrollAction::kOther;
    if (t == wxEVT_SCROLL_LINEUP)
        action = ScrollAction::kLineUp;
    else if (t == wxEVT_SCROLL_LINEDOWN)
        action = ScrollAction::kLineDown;
    else if (t == wxEVT_SCROLL_PAGEUP)
        action = ScrollAction::kPageUp;
    else if (t == wxEVT_SCROLL_PAGEDOWN)
        action = ScrollAction::kPageDown;
    else if (t == wxEVT_SCROLL_THUMBTRACK || t == wxEVT_SCROLL_CHANGED)
        action = ScrollAction::kTrack;
    else if (t == wxEVT_SCROLL_TOP)
        action = ScrollAction::kTop;
    else if (t == wxEVT_SCROLL_BOTTOM)
        action = ScrollAction::kBottom;
    ScrollContent(ScrollStep(action, m_scrollPos, m_scrollPage, m_scrollMax, event.GetPosition()));
}

void CResizableLayout::OnPaint(wxPaintEvent& /*event*/) {
    // Created even when no grip is drawn: a paint handler has to make this object, or on Windows
    // the area stays invalid and paint events keep coming.
    wxPaintDC dc(m_host);
    if (!m_sizeGrip || m_gripRect.IsEmpty()) return;
    if (m_topLevel && static_cast<wxTopLevelWindow*>(m_host)->IsMaximized()) return;
    // Three diagonal rows of raised dots, the classic grip, sized with the DPI.
    const int unit = std::max(1, MulDiv(2, CurrentDpi().x, 96));
    const int step = unit * 2;
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW).ChangeLightness(70);
    const int right = m_gripRect.GetRight() - unit;
    const int bottom = m_gripRect.GetBottom() - unit;
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The rows have one, two and three dots, starting in the corner. With a unit of 2 the third
    // row sits at (right-10, bottom-2), (right-6, bottom-6) and (right-2, bottom-10). Dots that
    // would start left of or above the grip are left out.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col <= row; ++col) {
            const int x = right - (row - col) * step - unit;
            const int y = bottom - col * step - unit;
            if (x < m_gripRect.x || y < m_gripRect.y) continue;
            dc.SetBrush(wxBrush(light));
            // The light square is drawn first, one pixel down and right, so the dark one covers
            // most of it and leaves a bright edge.
            dc.DrawRectangle(x + 1, y + 1, unit, unit);
            dc.SetBrush(wxBrush(dark));
            dc.DrawRectangle(x, y, unit, unit);
        }
    }
}

void CResizableLayout::OnMouse(wxMouseEvent& event) {
    // Events are passed on by default; the branches that use up a wheel turn or a press on the
    // grip take this back.
    event.Skip();
    const wxEventType t = event.GetEventType();
    if (t == wxEVT_MOUSEWHEEL) {
        if (m_contentScrolling && m_scrollMax > 0 && event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL) {
            ScrollContent(WheelStep(event.GetWheelRotation(), m_scrollMax));
            event.Skip(false);
        }
        return;
    }
    const bool inGrip = m_sizeGrip && m_topLevel && m_gripRect.Contains(event.GetPosition()) &&
                        event.GetX() >= 0 && event.GetY() >= 0 &&
                        !static_cast<wxTopLevelWindow*>(m_host)->IsMaximized();
    if (t == wxEVT_LEFT_DOWN && inGrip) {
        m_gripDragging = true;
        m_inSizeMove = true;
        // Kept in screen coordinates, which do not depend on the window being resized during the
        // drag.
        m_dragStart = m_host->ClientToScreen(event.GetPosition());
        m_dragStartSize = m_host->GetSize();
        if (!m_host->HasCapture()) m_host->CaptureMouse();
        event.Skip(false);
    } else if (t == wxEVT_MOTION && m_gripDragging) {
        const wxPoint now = m_host->ClientToScreen(event.GetPosition());
        // Worked out from the start of the drag and not from the last event, so a pointer that
        // went past the minimum has to come back the same way before the window grows again. From
        // 600x400, a drag of (+50, -30) asks for 650x370; a minimum of 600x400 makes that 650x400.
        wxSize size = m_dragStartSize + wxSize(now.x - m_dragStart.x, now.y - m_dragStart.y);
        const wxSize min = m_host->GetMinSize();
        size.x = std::max(size.x, std::max(min.x, 1));
        size.y = std::max(size.y, std::max(min.y, 1));
        m_host->SetSize(size);
    } else if (t == wxEVT_LEFT_UP && m_gripDragging) {
        EndGripDrag();
    } else if (t == wxEVT_MOTION || t == wxEVT_LEAVE_WINDOW) {
        m_host->SetCursor(inGrip && t == wxEVT_MOTION ? wxCursor(wxCURSOR_SIZENWSE) : wxNullCursor);
    }
}

void CResizableLayout::EndGripDrag() {
    m_gripDragging = false;
    m_inSizeMove = false;
    if (m_host->HasCapture()) m_host->ReleaseMouse();
}

// The capture is already gone, so unlike EndGripDrag this must not release it. The window keeps
// the size it has reached. The toolkit requires a window that captures the mouse to handle this
// event.
void CResizableLayout::OnCaptureLost(wxMouseCaptureLostEvent& /*event*/) {
    m_gripDragging = false;
    m_inSizeMove = false;
}

// ---------------------------------------------------------------------------------------------------------
// CResizableDialog

CResizableDialog::CResizableDialog(int templateId, wxWindow* parent, const wxString& title,
                                   const wxSize& size, long style)
    : wxDialog(parent, templateId, title, wxDefaultPosition, size, style), CResizableLayout(this, true) {
    Bind(wxEVT_DPI_CHANGED, &CResizableDialog::OnDpiChanged, this);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        OnMoveOrSize();
        e.Skip();
    });
    // Bound after the layout's own size handler and therefore called before it. Skip lets the
    // event travel on to that handler; without it the controls would not be laid out.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        OnMoveOrSize();
        e.Skip();
    });
}

CResizableDialog::~CResizableDialog() {
    // Done in the destructor body, while the window can still be asked for its rectangle and
    // state.
    if (m_placementSave && !m_placementSaved) SaveWindowRect();
    m_placementSaved = true;
}

bool CResizableDialog::OnInitDialog() {
    CResizableLayout::OnInitDialog();
    // A starting value, in case the dialog is maximised before a move or size event has recorded
    // one.
    m_normalRect = GetRect();
    return true;
}

wxRect CResizableDialog::NormalRect() const {
    return (IsMaximized() || IsIconized()) && !m_normalRect.IsEmpty() ? m_normalRect : GetRect();
}

bool CResizableDialog::IsFixedFrame() const {
    return !(GetWindowStyleFlag() & wxRESIZE_BORDER);
}

void CResizableDialog::OnMoveOrSize() {
    // Changes while maximised or minimised are not recorded, so the rectangle from before survives
    // for NormalRect and for saving.
    if (!IsMaximized() && !IsIconized()) m_normalRect = GetRect();
}

bool CResizableDialog::Show(bool show) {
    if (show && !IsShown()) {
        // Loading comes before the centring below, since it decides m_placed. A load already made
        // through EnablePlacementSave is not repeated here.
        if (m_placementSave && !m_placementLoaded) LoadWindowRect();
        // The first show without a stored placement centres the dialog on its owner (without a window
        // manager nothing else would).
        if (!m_shownOnce) {
            // Set whether or not the dialog is centred, so one that is hidden and shown again
            // stays where the user left it.
            m_shownOnce = true;
            if (!m_placed && GetParent()) CentreOnParent();
        }
    }
    return wxDialog::Show(show);
}

void CResizableDialog::EnablePlacementSave(const std::string& section, const std::string& entry,
                                           bool loadNow) {
    m_placementSection = section;
    m_placementEntry = entry;
    m_placementSave = true;
    if (loadNow) LoadWindowRect();
}

void CResizableDialog::LoadWindowRect() {
    m_placementLoaded = true;
    const std::string placement = GetProfileString(m_placementSection, m_placementEntry, "");
    // Any stored text counts as placed, which turns off the centring in Show.
    if (!placement.empty()) m_placed = true;
    ApplyPlacement(*this, placement, m_normalRect);
}

void CResizableDialog::SaveWindowRect() {
    if (!m_placementSave) return;
    WriteProfileString(m_placementSection, m_placementEntry,
                       PlacementText(*this, m_normalRect, IsFixedFrame(), m_initDpi, m_lastChangeDpi));
}

void CResizableDialog::OnDpiChanged(wxDPIChangedEvent& event) {
    event.Skip();
    DPI_PAIR next{event.GetNewDPI().x, event.GetNewDPI().y};
    // Falls back to the window's own DPI when the event has no usable values, so the stored pair
    // is fit to be a divisor at the next change.
    if (next.x <= 0 || next.y <= 0) next = CurrentDpi();
    // The first change only records the DPI; the hooks run from the second one that brings another DPI.
    const bool changed = m_lastChangeDpi.IsSet() && next != m_lastChangeDpi;
    // Both values move on even if the handler returns below. After the first event there is still
    // no earlier DPI, and ScaleFromOldDpiY then returns its argument unchanged.
    m_previousDpi = m_lastChangeDpi;
    m_lastChangeDpi = next;
    if (!changed) return;

    const bool minEnabled = m_minSizeEnabled;
    const DPI_PAIR now = CurrentDpi();
    // Taken in pixels before anything changes, because m_minSize96 is overwritten for a while
    // below.
    const SIZE minPixels{MulDiv(m_minSize96.cx, now.x, 96), MulDiv(m_minSize96.cy, now.y, 96)};
    const RECT r = ToRECT(NormalRect());

    BeforeDpiChange();
    // No rectangle comes with the toolkit's event: the system's suggestion is the window scaled by the
    // DPI ratio at its place.
    const int sw = RoundHalfAway(static_cast<double>(r.Width()) * next.x / m_previousDpi.x);
    const int sh = RoundHalfAway(static_cast<double>(r.Height()) * next.y / m_previousDpi.y);
    const RECT suggested{r.left, r.top, r.left + sw, r.top + sh};
    const RECT target = DpiChangeRect(r, suggested, m_previousDpi, next, m_inSizeMove);
    // A temporary minimum derived from the target replaces the old one, so that the old limit
    // cannot stop SetSize from reaching the target. It has to be applied before the resize.
    m_minSizeEnabled = true;
    m_minSize96 = DpiChangeMinimum96(target, m_extraMinSize96, next);
    ApplyMinSize();
    SetSize(target.left, target.top, target.Width(), target.Height());

    m_minSizeEnabled = minEnabled;
    const DPI_PAIR after = CurrentDpi();
    // The resize is done, so the minimum saved in pixels is converted with the DPI read now and
    // takes the place of the temporary one, and the enabled flag gets its earlier value back.
    m_minSize96 = {To96(minPixels.cx, after.x), To96(minPixels.cy, after.y)};
    ApplyMinSize();
    // Comes last so that an override finds the new size and the restored minimum in place.
    AfterDpiChange();
}

// ---------------------------------------------------------------------------------------------------------
// CResizablePage

CResizablePage::CResizablePage(int templateId, wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, templateId, pos, size, wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE),
      CResizableLayout(this, false) {
    // Switched off before OnInitDialog, which then computes no grip rectangle. The panel is passed
    // as a host that is not top-level, so it gets no minimum size from ApplyMinSize either.
    ShowSizeGrip(false);
}
