/*
 * Edits a list of colour stops along a horizontal bar and shows the resulting gradient with a
 * marker per stop. Changes to m_stops are followed by Rebuild, which refills the colour table that
 * painting and new stops read. Mouse and key handlers turn input into selecting, moving, adding or
 * deleting stops and report it through Notify, while the plain setters change the bar silently.
 * Geometry converts between pixels and positions for both hit testing and drawing, so the two
 * agree.
 */
#include "controls/color_gradient_bar_st.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/dib_bitmap.h"
#include "controls/dpi_support.h"
#include "imaging/dib.h"

namespace {

// Packs an opaque pixel with alpha in the top byte, then red, green and blue: channels 1, 2, 3
// give 0xFF010203.
std::uint32_t ToPixel(const wxColour& c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(c.Red()) << 16) |
           (static_cast<std::uint32_t>(c.Green()) << 8) | c.Blue();
}

// A one-pixel frame, inclusive coordinates: light at top and left, dark at bottom and right.
void Frame3d(CDib& dib, int l, int t, int r, int b, std::uint32_t light, std::uint32_t dark) {
    // Small markers rely on this test. A marker 4 wide at 10 ends at 13, so its inner frame would
    // run from 12 to 11 and is skipped.
    if (r < l || b < t) return;
    dib.FillRectCopy(l, t, r, t, light);
    dib.FillRectCopy(l, t, l, b, light);
    dib.FillRectCopy(l, b, r, b, dark);
    dib.FillRectCopy(r, t, r, b, dark);
}

}  // namespace

CColorGradientBarST::CColorGradientBarST(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size, long style)
    : CButtonEx(parent, id, {}, pos, size, style), m_hotTimer(this, kHotTimerId) {
    // The bar starts as opaque black to opaque white, and the table is built at once so that the
    // first paint has colours to read.
    m_stops = {GradientStop{0xFF000000u, 0.0}, GradientStop{0xFFFFFFFFu, 1.0}};
    Rebuild();
    UpdateDpi();
    Bind(wxEVT_RIGHT_UP, &CColorGradientBarST::OnRightUp, this);
    Bind(wxEVT_TIMER, &CColorGradientBarST::OnTimer, this);
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
        UpdateDpi();
        Refresh();
        e.Skip();
    });
}

CColorGradientBarST::~CColorGradientBarST() {
    m_hotTimer.Stop();
}

// Worked out afresh from the client width on each call, so a resize leaves nothing stale.
GradientBarGeometry CColorGradientBarST::Geometry() const {
    return GradientBarGeometry{0, GetClientSize().x, m_border, m_markerWidth};
}

void CColorGradientBarST::Rebuild() {
    BuildGradientTable(m_stops, m_table);
}

void CColorGradientBarST::Notify() {
    PostCommand();
}

void CColorGradientBarST::SetStops(const std::vector<GradientStop>& stops) {
    // The bar's own list may be passed in, and is then normalised in place without copying onto
    // itself.
    if (&stops != &m_stops) m_stops = stops;
    NormalizeGradientStops(m_stops);
    // Selection and hover are indexes, so those that no longer fit the new list are dropped.
    if (!ValidSelection()) m_selected = -1;
    if (m_hot >= static_cast<int>(m_stops.size())) m_hot = -1;
    Rebuild();
    Refresh();
}

void CColorGradientBarST::SetSelectedStop(int index) {
    m_selected = index >= 0 && index < static_cast<int>(m_stops.size()) ? index : -1;
    Refresh();
}

void CColorGradientBarST::SetSelectedStopColor(std::uint32_t colour) {
    if (!ValidSelection()) return;
    m_stops[m_selected].colour = colour;
    Rebuild();
    Refresh();
}

void CColorGradientBarST::SetSelectedStopPosition(double position) {
    if (!ValidSelection()) return;
    // The stop may have another index after the move, so the selection takes the one returned.
    m_selected = MoveGradientStop(m_stops, m_selected, position);
    Rebuild();
    Refresh();
}

void CColorGradientBarST::AddStop(double position, std::uint32_t colour, bool notify) {
    m_selected = InsertGradientStop(m_stops, position, colour);
    Rebuild();
    Refresh();
    if (notify) Notify();
}

void CColorGradientBarST::DeleteSelectedStop() {
    // Two stops always remain after a deletion. The hover index is cleared below because the stops
    // behind the erased one move down by one.
    if (!ValidSelection() || m_stops.size() < 3) return;
    m_stops.erase(m_stops.begin() + m_selected);
    m_selected = -1;
    m_hot = -1;
    Rebuild();
    Refresh();
    Notify();
}

void CColorGradientBarST::UpdateDpi() {
    m_markerWidth = std::max(1, ScaleX(this, 12));
}

void CColorGradientBarST::SetBorder(int width, std::uint32_t topLeft, std::uint32_t bottomRight) {
    m_border = std::max(0, width);
    m_borderColours[0] = topLeft;
    m_borderColours[1] = bottomRight;
    Refresh();
}

double CColorGradientBarST::ClickPosition(int x, bool exact) const {
    const double p = Geometry().PositionAt(x);
    // Positions are rounded unless the caller asks for the exact one; the mouse handlers do so
    // while Ctrl is held.
    return exact ? p : RoundGradientPosition(p);
}

void CColorGradientBarST::OnButtonMotion(wxMouseEvent& event) {
    const wxSize client = GetClientSize();
    if (!m_dragging) {
        const int hot = Geometry().StopAt(m_stops, event.GetX());
        if (hot != m_hot) {
            m_hot = hot;
            Refresh();
            Update();
            // The timer notices the pointer leaving the bar, which may bring no further motion
            // event.
            if (hot >= 0) m_hotTimer.Start(100);
        }
        return;
    }
    if (event.GetY() < 0 || event.GetY() >= client.y) {
        // Dragging a stop above or below the bar removes it but keeps its colour. The deletion
        // clears the selection, so further moves outside remove nothing more.
        if (ValidSelection() && m_stops.size() >= 3) {
            m_removedColour = m_stops[m_selected].colour;
            m_draggedOff = true;
            DeleteSelectedStop();
        }
        return;
    }
    if (m_draggedOff) {
        // Back over the bar, the stop returns at the end with position 1.0, which keeps the list
        // in order until the move below takes it to the pointer.
        m_stops.push_back(GradientStop{m_removedColour, 1.0});
        m_selected = static_cast<int>(m_stops.size()) - 1;
        m_draggedOff = false;
    }
    SetSelectedStopPosition(ClickPosition(event.GetX(), event.ControlDown()));
    Notify();
}

void CColorGradientBarST::OnTimer(wxTimerEvent&) {
    if (m_dragging) return;
    if (!wxRect(GetClientSize()).Contains(ScreenToClient(wxGetMousePosition()))) {
        m_hot = -1;
        Refresh();
        m_hotTimer.Stop();
    }
}

void CColorGradientBarST::OnButtonLeftDown(wxMouseEvent& event) {
    if (!IsEnabled()) return;
    SetFocus();
    m_leftDown = true;
    m_hot = Geometry().StopAt(m_stops, event.GetX());
    // The pointer is held while the button is down so that a stop dragged above or below the bar
    // still follows it.
    if (!HasCapture()) CaptureMouse();
    // A press on a marker selects it and starts a drag. Elsewhere nothing changes yet: the new
    // stop waits for the release.
    if (m_hot >= 0) {
        m_selected = m_hot;
        m_dragging = true;
        Notify();
    }
    Refresh();
}

void CColorGradientBarST::OnButtonLeftUp(wxMouseEvent& event) {
    if (HasCapture()) ReleaseMouse();
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    // A stop is added only if the press began here off a marker and ends inside the bar. Its
    // colour is read from the table at that position, before the table is rebuilt.
    if (m_leftDown && !m_dragging && m_hot < 0 && inside) {
        const double p = ClickPosition(event.GetX(), event.ControlDown());
        AddStop(p, GradientTableColourAt(m_table, p), true);
    }
    m_leftDown = false;
    m_dragging = false;
    m_hot = inside ? Geometry().StopAt(m_stops, event.GetX()) : -1;
    // A stop that was off the bar at the release stays deleted, as its restore mark is cleared
    // here.
    m_draggedOff = false;
    Refresh();
}

void CColorGradientBarST::OnButtonCaptureLost() {
    m_leftDown = false;
    m_dragging = false;
    m_draggedOff = false;
    Refresh();
}

void CColorGradientBarST::OnRightUp(wxMouseEvent& event) {
    const int stop = Geometry().StopAt(m_stops, event.GetX());
    // Tested before the selection changes, so a right click with only two stops leaves it alone.
    if (stop < 0 || m_stops.size() < 3) return;
    m_selected = stop;
    DeleteSelectedStop();
    m_hot = -1;
}

bool CColorGradientBarST::OnButtonKeyDown(wxKeyEvent& event) {
    const int count = static_cast<int>(m_stops.size());
    const bool ctrl = event.ControlDown();
    switch (event.GetKeyCode()) {
        case WXK_LEFT:
        case WXK_RIGHT: {
            const bool left = event.GetKeyCode() == WXK_LEFT;
            if (ctrl) {
                if (!ValidSelection()) return false;
                // One key press moves the stop by a hundredth of the bar, for instance from 0.50
                // to 0.49 with the left key.
                SetSelectedStopPosition(m_stops[m_selected].position + (left ? -0.01 : 0.01));
                Notify();
                return true;
            }
            // At either end an arrow is reported as not handled. With three stops, Right on index
            // 2 returns false.
            const bool canMove = !ValidSelection() || (left ? m_selected > 0 : m_selected < count - 1);
            if (!canMove) return false;
            // From no selection either key selects the first stop.
            m_selected = std::min(std::max(0, m_selected + (left ? -1 : 1)), count - 1);
            Notify();
            Refresh();
            return true;
        }
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE:
            DeleteSelectedStop();
            return true;
        case WXK_NUMPAD_ADD: {
            double mid = 0.0;
            // Without a midpoint nothing is added, but the key still counts as handled.
            if (GradientMidpoint(m_stops, m_selected, &mid))
                AddStop(mid, GradientTableColourAt(m_table, mid), true);
            return true;
        }
        default:
            return CButtonEx::OnButtonKeyDown(event);
    }
}

void CColorGradientBarST::DrawItem(wxDC& dc, const wxRect& rect, unsigned state) {
    if (rect.IsEmpty()) return;
    CDib dib;
    // Everything is drawn into an off-screen image and copied in one go. If the image cannot be
    // created, nothing is painted.
    if (!dib.Create(rect.width, rect.height, true)) return;
    // The checkerboard shows through wherever a stop's colour is not fully opaque.
    dib.FillChecker(5, 0xFF808080u, 0xFFFFFFFFu);
    int l = 0, t = 0, r = rect.width - 1, b = rect.height - 1;
    std::uint32_t light = ToPixel(wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT));
    std::uint32_t dark = ToPixel(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW));
    if (m_border > 0) {
        Frame3d(dib, l, t, r, b, m_borderColours[0] | 0xFF000000u, m_borderColours[1] | 0xFF000000u);
        ++l, ++t, --r, --b;
        light = m_borderColours[0] | 0xFF000000u;
        dark = m_borderColours[1] | 0xFF000000u;
    }
    if (m_stops.empty()) {
        dib.FillRectCopy(l, t, r, b, 0xFFFFFFFFu);
    } else {
        // The border is already taken off l and r, so it is passed as 0. The geometry wants the
        // end one past the last column, hence r + 1.
        const GradientBarGeometry strip{l, r + 1, 0, m_markerWidth};
        for (int x = l; x <= r; ++x) {
            const std::uint32_t c = m_table[strip.TableIndexForColumn(x)];
            if ((c >> 24) == 0) continue;
            for (int y = t; y <= b; ++y) dib.GetRow(y)[x] = BlendPixelOver(dib.GetRow(y)[x], c);
        }
    }
    const GradientBarGeometry geometry = Geometry();
    const bool focus = state & ODS_FOCUS;
    for (int i = 0; i < static_cast<int>(m_stops.size()); ++i) {
        const int mx = geometry.MarkerLeft(m_stops[i].position);
        const int mr = mx + m_markerWidth - 1;
        Frame3d(dib, mx, t, mr, b, light, dark);
        // Markers show their colour opaque even for a translucent stop. A marker 12 wide at 20
        // spans 20 to 31, with its fill at 21 to 30 and its inner frame at 22 to 29.
        dib.FillRectCopy(mx + 1, t + 1, mr - 1, b - 1, m_stops[i].colour | 0xFF000000u);
        const bool hot = i == m_hot && !m_dragging;
        if (i == m_selected) {
            // The selected marker looks sunken when exactly one of hover and focus holds, and
            // raised when both or neither do, so hovering always changes its look.
            const bool sunken = hot != focus;
            Frame3d(dib, mx + 2, t + 2, mr - 2, b - 2, sunken ? dark : light, sunken ? light : dark);
        } else if (i == m_hot) {
            Frame3d(dib, mx + 2, t + 2, mr - 2, b - 2, light, dark);
        }
    }
    dc.DrawBitmap(DibToBitmap(dib), rect.GetTopLeft(), false);
}
