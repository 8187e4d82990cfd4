/*
 * Paints a button whose look depends on a small hover state, m_hover, that mouse events and two
 * timers feed. Each event or tick updates m_hover, and SyncTimers then starts or stops the real
 * timers to match what it asks for. DrawItem reads the hovered flag and fade step and paints the
 * face first, natively or through PaintFace, then the icon, the caption and the focus rectangle.
 * Colours go through the byte-triple helpers of the face logic and come back as toolkit colours.
 */
#include "controls/button_st.h"

#include <wx/button.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "controls/dpi_support.h"

namespace {

ButtonRgb ToRgb(const wxColour& c) {
    return {c.Red(), c.Green(), c.Blue()};
}
wxColour ToColour(ButtonRgb c) {
    return wxColour(c.r, c.g, c.b);
}
wxColour Add(const wxColour& c, int n) {
    return ToColour(ButtonColourAdd(ToRgb(c), n));
}

// The outer frame is relative to a base whose channels all read 255.
constexpr ButtonRgb kOuterFrameBase{255, 255, 255};

// The toolkit's lines leave out their end point. The bottom line therefore runs to right + 1 to
// include the corner, while the top line leaves the top-right corner to the right-hand line.
void Draw3dRect(wxDC& dc, const wxRect& r, const wxColour& topLeft, const wxColour& bottomRight) {
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
    dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetLeft(), r.GetBottom());
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight() + 1, r.GetBottom());
    dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
}

}  // namespace

bool CButtonST::s_themedDrawingDefault = true;

void CButtonST::SetThemedDrawingDefault(bool themed) {
    s_themedDrawingDefault = themed;
}

CButtonST::CButtonST(wxWindow* parent, wxWindowID id, const std::string& caption, const wxPoint& pos,
                     const wxSize& size, long style)
    : COwnerDrawButton(parent, id, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE),
      m_pollTimer(this, kPollTimerId),
      m_fadeTimer(this, kFadeTimerId) {
    SetLabel(wxString::FromUTF8(caption));
    m_themedDrawing = s_themedDrawingDefault;
    OpenTheme();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // Both colours start from the system face: 5 up for the idle face and 25 up for the hover
    // face. SetFaceColor differs, taking its colour unchanged as the idle face.
    m_hoverColour = Add(face, 25);
    m_faceColour = Add(face, 5);
    m_captionColour = m_activeCaptionColour = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    // Both timers send their events here, and OnTimer tells them apart by id.
    Bind(wxEVT_TIMER, &CButtonST::OnTimer, this);
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        if (m_hover.KillFocus()) Refresh();
        SyncTimers();
        e.Skip();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        // Focus cues show once the keyboard is in use, as with the desktop's own buttons.
        if (!wxGetMouseState().LeftIsDown()) m_showFocus = true;
        e.Skip();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        // The polling timer would notice too; leaving is reported at once when the toolkit tells.
        if (!HasCapture()) {
            m_hover.MouseMove(false);
            SyncTimers();
        }
        e.Skip();
    });
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) {
        OpenTheme();
        Refresh();
        e.Skip();
    });
}

CButtonST::~CButtonST() {
    // The timers name this window as their owner, so they are stopped before it is torn down.
    m_pollTimer.Stop();
    m_fadeTimer.Stop();
}

// Has to run again whenever m_flat changes, as the class name follows it. UsesThemedDrawing needs
// both the open mark set here and the setting copied at construction.
void CButtonST::OpenTheme() {
    m_themeClass = m_flat ? "TOOLBAR" : "BUTTON";
    m_themeOpen = true;
}

void CButtonST::SetIcon(const wxBitmap& hoverIcon, const wxBitmap& idleIcon, int width, int height) {
    m_hoverIcon = hoverIcon;
    m_idleIcon = idleIcon.IsOk() ? idleIcon : hoverIcon;
    // If either size is zero, both come from the hover icon's logical size, rounded to the nearest
    // pixel: 25 pixels at scale 2 are 12.5 logical and give 13. An idle icon of another size is
    // scaled to this room when drawn.
    if (width != 0 && height != 0) {
        m_iconWidth = width;
        m_iconHeight = height;
    } else {
        m_iconWidth = m_hoverIcon.IsOk() ? static_cast<int>(m_hoverIcon.GetLogicalWidth() + 0.5) : 0;
        m_iconHeight = m_hoverIcon.IsOk() ? static_cast<int>(m_hoverIcon.GetLogicalHeight() + 0.5) : 0;
    }
    // Update paints at once instead of waiting for the event loop, which is only worthwhile while
    // the button and its parent are shown.
    if (IsShown() && (!GetParent() || GetParent()->IsShown())) {
        Refresh();
        Update();
    }
}

void CButtonST::SetFaceColor(const wxColour& colour, bool repaint) {
    m_faceColour = colour;
    m_hoverColour = Add(colour, 25);
    // Both caption colours are replaced, so an earlier hover caption colour does not survive a new
    // face.
    m_captionColour = m_activeCaptionColour = ToColour(ButtonCaptionColourFor(ToRgb(colour)));
    if (repaint) Refresh();
}

void CButtonST::SetFlat(bool flat) {
    m_flat = flat;
    OpenTheme();
    Refresh();
}

void CButtonST::SetIconAlignment(int alignment) {
    m_iconAlignment = alignment;
    Refresh();
}

void CButtonST::SetDrawCaption(bool draw) {
    m_drawCaption = draw;
    Refresh();
}

void CButtonST::SetCaptionFont(const wxFont& font) {
    m_captionFont = font;
    Refresh();
}

void CButtonST::SetShowFocus(bool show) {
    m_showFocus = show;
    Refresh();
}

// Asks for the global pointer position because a timer tick carries no mouse coordinates.
bool CButtonST::PointerInside() const {
    return wxRect(GetClientSize()).Contains(ScreenToClient(wxGetMousePosition()));
}

// Call this after a change to m_hover, whose two flags say which timers should run. A running
// timer is not started again: that would restart its period, and steady mouse movement could then
// keep putting off the tick.
void CButtonST::SyncTimers() {
    if (m_hover.m_pollTimer && !m_pollTimer.IsRunning()) m_pollTimer.Start(40);
    if (!m_hover.m_pollTimer && m_pollTimer.IsRunning()) m_pollTimer.Stop();
    if (m_hover.m_fadeTimer && !m_fadeTimer.IsRunning()) m_fadeTimer.Start(30);
    if (!m_hover.m_fadeTimer && m_fadeTimer.IsRunning()) m_fadeTimer.Stop();
}

void CButtonST::SimulateMouseMove(bool inside) {
    if (!IsEnabled()) return;
    if (m_hover.MouseMove(inside)) Refresh();
    SyncTimers();
}

// Real timer events come through here too, by way of OnTimer. The sync at the end stops a timer
// that this tick has made unnecessary.
void CButtonST::SimulateTimer(int id) {
    if (id == kPollTimerId) {
        if (m_hover.Poll(PointerInside())) Refresh();
    } else if (id == kFadeTimerId) {
        if (m_hover.FadeTick()) Refresh();
    }
    SyncTimers();
}

void CButtonST::OnTimer(wxTimerEvent& event) {
    SimulateTimer(event.GetId());
}

void CButtonST::OnButtonMotion(wxMouseEvent& event) {
    if (IsEnabled()) {
        m_hover.MouseMove(wxRect(GetClientSize()).Contains(event.GetPosition()));
        SyncTimers();
    }
    COwnerDrawButton::OnButtonMotion(event);
}

void CButtonST::OnButtonLeftDown(wxMouseEvent& event) {
    // The hover state is updated before the base class acts, so that a repaint requested there
    // already draws from the new state.
    m_hover.LeftDown();
    COwnerDrawButton::OnButtonLeftDown(event);
}

void CButtonST::OnButtonLeftUp(wxMouseEvent& event) {
    m_hover.LeftUp();
    COwnerDrawButton::OnButtonLeftUp(event);
    SyncTimers();
}

// The state is 0 for idle, 1 for hovered and 2 for pressed; t is the fade fraction that DrawItem
// passes for a hovered face. The fill is inset as the plan says, and up to three frames then go
// round it from the outside inwards.
void CButtonST::PaintFace(wxDC& dc, const wxRect& rect, const wxColour& colour, int state, double t) const {
    const ButtonFacePlan plan = ButtonFacePainterPlan(state, t);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(wxRect(rect).Deflate(plan.fillInset));
    wxRect r = rect;
    for (int f = 0; f < 3; ++f) {
        const ButtonFrame& frame = plan.frames[f];
        // An absent frame does not shrink the rectangle, so the next one present takes its place.
        // If only the second and third exist, the second lies on the outer edge.
        if (!frame.present) continue;
        const ButtonRgb base = f == 0 ? kOuterFrameBase : ToRgb(colour);
        Draw3dRect(dc, r, ToColour(ButtonColourAdd(base, frame.topLeft)),
                   ToColour(ButtonColourAdd(base, frame.bottomRight)));
        r.Deflate(1);
    }
}

void CButtonST::DrawItem(wxDC& dc, const wxRect& rect, unsigned state) {
    const bool pressed = state & ODS_SELECTED;
    const bool disabled = state & ODS_DISABLED;
    const bool focus = state & ODS_FOCUS;
    const bool hovered = m_hover.m_hovered;
    const bool active = hovered || pressed;
    wxRendererNative& renderer = wxRendererNative::Get();
    const wxColour parentBack =
        GetParent() ? GetParent()->GetBackgroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    wxColour reference;
    wxRect focusRect = wxRect(rect).Deflate(2);
    if (!UsesThemedDrawing()) {
        const wxColour colour =
            ToColour(ButtonFadeColour(ToRgb(m_faceColour), ToRgb(m_hoverColour), m_hover.m_fadeStep));
        // Pressed wins over hovered. The fade step is passed on in fifths, so step 2 gives 0.4. A
        // flat button at rest is a plain fill without frames.
        if (pressed)
            PaintFace(dc, rect, colour, 2, 0.0);
        else if (hovered)
            PaintFace(dc, rect, colour, 1, m_hover.m_fadeStep / 5.0);
        else if (m_flat) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(colour));
            dc.DrawRectangle(rect);
        } else
            PaintFace(dc, rect, colour, 0, 0.0);
        // Remembers the face painted, from which the disabled caption and icon take their shades.
        reference = colour;
    } else {
        dc.SetBackground(wxBrush(parentBack));
        dc.Clear();
        // Focus counts as default for choosing the state, so case 5 below checks the real default
        // bit again before it sets the default flag.
        const int themeState = ButtonThemeState(m_flat, (state & ODS_DEFAULT) || focus,
                                                hovered || m_hover.m_mouseDown, pressed, disabled);
        int flags = 0;
        switch (themeState) {
            case 2:
                flags = wxCONTROL_CURRENT;
                break;
            case 3:
                flags = wxCONTROL_PRESSED | wxCONTROL_CURRENT;
                break;
            case 4:
                flags = wxCONTROL_DISABLED;
                break;
            case 5:
                flags = (state & ODS_DEFAULT) ? int(wxCONTROL_ISDEFAULT) : 0;
                break;
            default:
                break;
        }
        // A flat button shows only the parent's background until it is hot or pressed.
        if (!m_flat || themeState == 2 || themeState == 3) renderer.DrawPushButton(this, dc, rect, flags);
        focusRect = wxRect(rect).Deflate(ScaleX(this, 3));
        reference = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    }

    // The caption is laid out in what the icon leaves over, so the icon branches below shrink this
    // rectangle.
    wxRect content = rect;
    const wxString caption = GetLabel();
    const bool withCaption = m_drawCaption && !caption.empty();
    // The hover icon decides whether a picture is drawn at all; an idle icon given without one
    // does not show.
    if (m_hoverIcon.IsOk()) {
        wxPoint at;
        const int iw = m_iconWidth;
        const int ih = m_iconHeight;
        if (m_iconAlignment == 0) {
            // With a caption, a 16-pixel icon in a rectangle 100 wide at x 0 sits at 4 and leaves
            // the caption 80 pixels from 20 on. Without one it is centred at 42.
            at.x = withCaption ? rect.x + 4 : rect.x + (rect.width - iw) / 2;
            at.y = rect.y + (rect.height - ih) / 2;
            if (withCaption) content.x += iw + 4, content.width -= iw + 4;
        } else if (m_iconAlignment == 1) {
            at.x = rect.x + (rect.width - iw) / 2;
            // Above a caption the icon touches the top edge. In a rectangle 30 high, a 16-pixel
            // icon leaves 14 rows for the text.
            at.y = withCaption ? rect.y : rect.y + (rect.height - ih) / 2;
            if (withCaption) content.y += ih, content.height -= ih;
        } else {
            // The content rectangle stays whole here, so the caption is centred on the full button
            // and may run across the icon.
            at = rect.GetTopLeft();
        }
        wxBitmap icon = active ? m_hoverIcon : m_idleIcon;
        // Sizes are logical: an icon made for a scaled desktop's pixels is not shrunk to them.
        const double scale = icon.IsOk() ? icon.GetScaleFactor() : 1.0;
        // The comparison is in logical pixels and the scaling in device pixels. The new bitmap
        // keeps the scale factor so that it still fits the room worked out above.
        if (icon.IsOk() && (wxSize(icon.GetLogicalSize()) != wxSize(iw, ih)) && iw > 0 && ih > 0)
            icon = wxBitmap(icon.ConvertToImage().Scale(DevicePixels(iw, scale), DevicePixels(ih, scale),
                                                        wxIMAGE_QUALITY_HIGH),
                            wxBITMAP_SCREEN_DEPTH, scale);
        if (disabled && icon.IsOk()) {
            // Half-way towards the face (or white on a flat button) so the icon reads as unavailable.
            const wxColour towards = m_flat ? *wxWHITE : reference;
            // The brightness is the mean of the three channels: a face of 240, 234, 228 gives 234,
            // and white gives 255.
            icon = wxBitmap(icon.ConvertToImage().ConvertToDisabled(static_cast<unsigned char>(
                                (towards.Red() + towards.Green() + towards.Blue()) / 3)),
                            wxBITMAP_SCREEN_DEPTH, scale);
        }
        if (icon.IsOk()) dc.DrawBitmap(icon, at, true);
    }
    if (withCaption) {
        dc.SetFont(m_captionFont.IsOk() ? m_captionFont : GetFont());
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxSize extent = dc.GetTextExtent(caption);
        int x = (GetWindowStyle() & wxBU_LEFT) ? content.x + 3 : content.x + (content.width - extent.x) / 2;
        int y = content.y + (content.height - extent.y) / 2;
        // Only the caption moves when pressed; the icon keeps its place.
        if (pressed) ++x, ++y;
        if (disabled) {
            // Looks engraved: a lighter copy goes down first and the darker text one pixel up and
            // left. The dark copy must come second, or the light one would cover its strokes.
            dc.SetTextForeground(Add(reference, 48));
            dc.DrawText(caption, x, y);
            dc.SetTextForeground(Add(reference, -80));
            dc.DrawText(caption, x - 1, y - 1);
        } else {
            dc.SetTextForeground(active ? m_activeCaptionColour : m_captionColour);
            dc.DrawText(caption, x, y);
        }
    }
    if (!m_flat && m_showFocus && focus) renderer.DrawFocusRect(this, dc, focusRect, 0);
}
