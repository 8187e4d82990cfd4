/*
 * Lets the user edit one colour, kept as hue, lightness and saturation, by pressing or dragging in
 * a plane or a strip. StartDrag decides which of the two the press hit and stores it in
 * m_dragPart; OnMotion then keeps converting points for that same part, even outside it, until the
 * button goes up or the capture is lost. With the left button the new colour is stored first and
 * the parent told afterwards, so its handler can read it. Painting and hit testing share
 * m_stripWidth and m_orientation, which keeps the markers where a press would land.
 */
#include "controls/color_selector_st.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "controls/dib_bitmap.h"
#include "controls/control_support.h"
#include "controls/dpi_support.h"
#include "controls/logic/color_selector_logic.h"

namespace {

wxColour ToColour(CColorHsl colour) { return wxColour(colour.GetRed(), colour.GetGreen(), colour.GetBlue()); }

}  // namespace

CColorSelectorST::CColorSelectorST(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // OnDpiChanged repeats this calculation, so the base width of 24 must stay the same in both
    // places.
    m_stripWidth = ScaleX(parent ? parent : this, 24);
    Bind(wxEVT_PAINT, &CColorSelectorST::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CColorSelectorST::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CColorSelectorST::OnRightDown, this);
    Bind(wxEVT_MOTION, &CColorSelectorST::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CColorSelectorST::OnButtonUp, this);
    Bind(wxEVT_RIGHT_UP, &CColorSelectorST::OnButtonUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CColorSelectorST::OnCaptureLost, this);
    Bind(wxEVT_DPI_CHANGED, &CColorSelectorST::OnDpiChanged, this);
}

void CColorSelectorST::SetOrientation(int orientation, bool redraw) {
    // Any value other than 1 counts as 0. The plane's picture depends on the orientation and is
    // rebuilt at once.
    m_orientation = orientation == 1 ? 1 : 0;
    BuildSelectorPlane(m_plane, m_orientation);
    if (redraw) Refresh();
}

void CColorSelectorST::SetColor(COLORREF colour, bool redraw, bool remember) {
    CColorHsl value(colour & 0xFFFFFF);
    SetColorHsl(value, redraw, remember);
}

// The last parameter is ignored. No command is sent, so a parent may set the colour from its own
// change handler without starting a loop.
void CColorSelectorST::SetColorHsl(const CColorHsl& colour, bool redraw, bool) {
    m_color = colour;
    if (redraw) {
        Refresh();
        Update();
    }
}

CColorHsl CColorSelectorST::ColorFromPoint(int x, int y, int part, const CColorHsl& base) const {
    const wxSize client = GetClientSize();
    return SelectorColorFromPoint(SelectorGeometryFor(client.x, client.y, m_stripWidth), m_orientation, x, y,
                                  part, base);
}

bool CColorSelectorST::IsOnColorArea(const wxPoint& point) const {
    return wxRect(GetClientSize()).Deflate(1).Contains(point);
}

void CColorSelectorST::StartDrag(const wxPoint& point, bool second) {
    m_dragPart = -1;
    if (!m_editable) return;
    const wxSize client = GetClientSize();
    const int part = SelectorPartAt(SelectorGeometryFor(client.x, client.y, m_stripWidth), point.x, point.y);
    if (part < 0) return;
    m_dragPart = part;
    m_dragSecond = second;
    // The capture keeps moves and the release coming when the pointer leaves the control. The test
    // avoids capturing twice when a second button goes down during a drag.
    if (!HasCapture()) CaptureMouse();
    CColorHsl& target = second ? m_secondColor : m_color;
    target = ColorFromPoint(point.x, point.y, m_dragPart, target);
    if (!second) Notify();
    Refresh();
}

void CColorSelectorST::OnLeftDown(wxMouseEvent& event) { StartDrag(event.GetPosition(), false); }

void CColorSelectorST::OnRightDown(wxMouseEvent& event) { StartDrag(event.GetPosition(), true); }

void CColorSelectorST::OnMotion(wxMouseEvent& event) {
    if (m_dragPart < 0) return;
    const wxPoint p = event.GetPosition();
    // The button that started the drag must still be down, so the other button cannot change the
    // wrong colour.
    if (event.LeftIsDown() && !m_dragSecond) {
        m_color = ColorFromPoint(p.x, p.y, m_dragPart, m_color);
        Notify();
        Refresh();
    } else if (event.RightIsDown() && m_dragSecond) {
        m_secondColor = ColorFromPoint(p.x, p.y, m_dragPart, m_secondColor);
        Refresh();
    }
}

void CColorSelectorST::OnButtonUp(wxMouseEvent&) {
    Refresh();
    EndDrag();
}

void CColorSelectorST::EndDrag() {
    if (m_dragPart >= 0 && HasCapture()) ReleaseMouse();
    m_dragPart = -1;
}

// The capture is already gone when this event arrives, so there is nothing to release.
void CColorSelectorST::OnCaptureLost(wxMouseCaptureLostEvent&) { m_dragPart = -1; }

void CColorSelectorST::OnDpiChanged(wxDPIChangedEvent& event) {
    m_stripWidth = ScaleX(GetParent() ? GetParent() : this, 24);
    Refresh();
    event.Skip();
}

void CColorSelectorST::Notify() { NotifyParentCommand(this); }

void CColorSelectorST::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    // With a strip of 24 this stops below 30 by 6 pixels; at exactly that size the plane is still
    // 4 by 3.
    if (client.x < m_stripWidth + 6 || client.y < 6) return;
    // Covers the first paint when SetOrientation has not been called before.
    if (!m_plane.IsValid()) BuildSelectorPlane(m_plane, m_orientation);

    // The plane, stretched into its area.
    const int planeWidth = client.x - m_stripWidth - 2;
    const int planeHeight = client.y - 3;
    wxImage plane = DibToImage(m_plane);
    // Without alpha the plane is drawn opaque instead of being blended with the background.
    plane.ClearAlpha();
    if (plane.IsOk() && planeWidth > 0 && planeHeight > 0)
        dc.DrawBitmap(wxBitmap(plane.Scale(planeWidth, planeHeight, wxIMAGE_QUALITY_NORMAL)), 1, 1);

    // The cross-hair at the current colour.
    CColorHsl colour = m_color;
    int cx = 0;
    int cy = 0;
    SelectorCrossHair(client.x, client.y, m_stripWidth, m_orientation, colour, &cx, &cy);
    CColorHsl pure;
    // The plane is shown at lightness 0.5, so the contrast is judged there: a nearly black colour
    // still has its cross-hair on a bright spot.
    pure.SetHls(colour.GetHue(), 0.5, colour.GetSaturation());
    dc.SetPen(wxPen(pure.GetLuminance() < 160 ? *wxWHITE : *wxBLACK));
    // DrawLine leaves out its end point, so the arms cover cx-6 to cx-3 and cx+3 to cx+6, with the
    // picked pixel free in the middle.
    dc.DrawLine(cx - 6, cy, cx - 2, cy);
    dc.DrawLine(cx + 3, cy, cx + 7, cy);
    dc.DrawLine(cx, cy - 6, cx, cy - 2);
    dc.DrawLine(cx, cy + 3, cx, cy + 7);

    // The separator lines and the lightness strip.
    const int stripLeft = client.x - 1 - m_stripWidth;
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(stripLeft - 1, 0, stripLeft - 1, client.y);
    dc.SetPen(wxPen(highlight));
    dc.DrawLine(stripLeft, 0, stripLeft, client.y);
    const int rows = planeHeight;
    for (int k = 0; k < rows; ++k) {
        CColorHsl row;
        // The top row is lightness 1 and the bottom row 0: with 97 rows, row 48 gives 0.5. The
        // test for more than one row avoids dividing by zero.
        row.SetHls(colour.GetHue(), rows > 1 ? 1.0 - static_cast<double>(k) / (rows - 1) : 0.5,
                   colour.GetSaturation());
        dc.SetPen(wxPen(ToColour(row)));
        dc.DrawLine(stripLeft + 1, k + 1, stripLeft + m_stripWidth - 1, k + 1);
    }
    const double lightness = colour.GetLightness();
    const int markerY = SelectorLightnessRow(client.y, lightness);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // White on the dark half and black on the light half keeps the marker visible along the whole
    // strip.
    dc.SetPen(wxPen(lightness < 0.5 ? *wxWHITE : *wxBLACK));
    dc.DrawRectangle(stripLeft + 1, markerY, m_stripWidth - 2, 3);

    // The sunken frame.
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(0, 0, client.x - 1, 0);
    dc.DrawLine(0, 0, 0, client.y - 1);
    dc.SetPen(wxPen(highlight));
    dc.DrawLine(0, client.y - 1, client.x, client.y - 1);
    dc.DrawLine(client.x - 1, 0, client.x - 1, client.y);
}
