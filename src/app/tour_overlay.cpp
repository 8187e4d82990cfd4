/*
 * Runs a step-by-step tour over an owner window and can write the same steps out as a page with
 * pictures. While m_current is -1 no step is shown, and painting, button presses and keys are
 * ignored. ShowStep sets it and runs the callback, then UpdateOverlay sizes, captures, shows,
 * shapes and paints the window. Rectangles are not stored but worked out from screen positions
 * relative to CoverRect, so drawing and hit tests agree. Create has to come first, then
 * AddTourStep, then Start or ExportTourHtml.
 */
#include "app/tour_overlay.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/region.h>
#include <wx/utils.h>

#include <cmath>
#include <sstream>

#include "controls/dib_bitmap.h"
#include "controls/dpi_support.h"
#include "controls/rich_text.h"
#include "imaging/dib.h"
#include "platform/atomic_file.h"

namespace {

wxRect2DDouble ToRect(const TourRect& r) { return wxRect2DDouble(r.left, r.top, r.Width(), r.Height()); }

// The points have to come in outline order, as each is joined to the one before it and the last
// back to the first.
void FillPolygon(wxGraphicsContext* gc, const std::array<TourPoint, 7>& points) {
    wxGraphicsPath path = gc->CreatePath();
    path.MoveToPoint(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) path.AddLineToPoint(points[i].x, points[i].y);
    path.CloseSubpath();
    gc->SetBrush(wxBrush(*wxWHITE));
    gc->SetPen(wxPen(wxColour(0xA9, 0xA9, 0xA9), 1));
    gc->DrawPath(path);
}

// The red "n/m" badge centred on a point.
void DrawBadge(wxGraphicsContext* gc, const wxString& text, const wxFont& font, double cx, double cy) {
    gc->SetFont(font, *wxWHITE);
    double tw = 0, th = 0;
    gc->GetTextExtent(text, &tw, &th);
    // The badge is a rectangle with a circle of diameter h centred on each end, so it is w + h
    // wide. The text reaches into the circles, hence the 14 taken off: a text of 20 by 15 gives w
    // 6 and h 19, a badge 25 wide. A text up to 14 wide gives w 0, and the circles coincide.
    const double w = std::max(0.0, std::ceil(tw) - 14), h = std::ceil(th) + 4;
    const double left = cx - std::floor(w / 2), top = cy - std::floor(h / 2);
    const wxColour red(0xE4, 0x00, 0x00);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(red));
    gc->DrawRectangle(left, top, w, h);
    gc->DrawEllipse(left - h / 2, top, h, h);
    gc->DrawEllipse(left + w - h / 2, top, h, h);
    // The text is centred in a span of w + 14 that starts 6 left of the rectangle: with left 97
    // and the 20 wide text it begins at 91.
    gc->DrawText(text, left - 6 + (w + 14 - tw) / 2, top + (h - th) / 2);
}

}  // namespace

CTourOverlayWnd::CTourOverlayWnd() = default;

CTourOverlayWnd::~CTourOverlayWnd() = default;

bool CTourOverlayWnd::Create(wxWindow* owner, int coverMode) {
    if (!owner) return false;
    m_owner = owner;
    m_coverMode = coverMode;
    // The background style has to be set before the native window is created, since wxWidgets
    // needs to know then whether it will be transparent.
    m_alpha = owner->IsTransparentBackgroundSupported();
    if (m_alpha) SetBackgroundStyle(wxBG_STYLE_TRANSPARENT);
    else SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxFrame::Create(owner, wxID_ANY, "TutorialOverlayULW_v5", wxDefaultPosition, wxDefaultSize,
                         wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT | wxFRAME_SHAPED))
        return false;
    SetCursor(wxCursor(wxCURSOR_ARROW));
    RecreateFonts();
    Bind(wxEVT_PAINT, &CTourOverlayWnd::OnPaint, this);
    // The empty handler keeps the background from being wiped before each paint, which would
    // flicker.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_LEFT_DOWN, &CTourOverlayWnd::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CTourOverlayWnd::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CTourOverlayWnd::OnDoubleClick, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTourOverlayWnd::OnCaptureLost, this);
    Bind(wxEVT_CHAR_HOOK, &CTourOverlayWnd::OnKey, this);
    // A close that can be refused ends only the tour and keeps the window for the next Start. With
    // no step shown, or when the close is forced, the default handling goes ahead.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (e.CanVeto() && m_current >= 0) {
            End();
            e.Veto();
        } else {
            e.Skip();
        }
    });
    return true;
}

void CTourOverlayWnd::RecreateFonts() {
    if (!m_owner) return;
    wxFont base = m_owner->GetFont();
    if (!base.IsOk()) base = *wxNORMAL_FONT;
    int px = base.GetPixelSize().GetHeight();
    // Without a usable pixel height the size comes from points, 72 to the inch: 9 points at 96 dpi
    // give 12.5, cut to 12, and both fonts then become 14 pixels high.
    if (px <= 0) px = static_cast<int>(base.GetFractionalPointSize() * WindowDpi(m_owner).m_dpiY / 72.0 + 0.5);
    m_buttonFont = base;
    m_buttonFont.SetPixelSize(wxSize(0, std::abs(px) + 2));
    m_textFont = m_buttonFont;
    m_textFont.SetWeight(wxFONTWEIGHT_NORMAL);
    UpdateButtons();
}

void CTourOverlayWnd::ClearSteps() { m_steps.clear(); }

void CTourOverlayWnd::AddTourStep(const TourStep& step) {
    m_steps.push_back(step);
    // Changing the list drops the current step, so paints and input stay idle until a step is
    // shown again.
    m_current = -1;
}

void CTourOverlayWnd::Start(TourStepCallback callback, int startIndex, int codePage) {
    if (m_steps.empty() || !m_owner) return;
    m_callback = std::move(callback);
    m_codePage = codePage;
    // Reposition does nothing while m_current is negative, so the index is stored before the call
    // to get the window sized.
    m_current = std::max(-1, std::min(startIndex, GetStepCount()));
    Reposition();
    if (m_current >= 0) {
        const int index = m_current;
        m_current = -1;
        ShowStep(index);
        SetFocus();
    }
}

// An index outside the list is ignored, so the mouse and key handlers can pass m_current - 1 or +
// 1 without checking the ends.
void CTourOverlayWnd::ShowStep(int index) {
    if (index < 0 || index >= GetStepCount()) return;
    m_current = index;
    // The callback runs before the overlay is updated because it may switch what the owner
    // displays; the step's rectangles and the captured picture have to come from the new state.
    if (m_callback) m_callback(index, &m_steps[index], m_steps[index].page);
    UpdateButtons();
    UpdateOverlay();
}

void CTourOverlayWnd::End() {
    // Clearing the step first makes paints that arrive while the window goes away do nothing. The
    // callback comes last, when the overlay is hidden and the owner has been given the focus, and
    // has to accept a null step.
    m_current = -1;
    if (HasCapture()) ReleaseMouse();
    Hide();
    if (m_owner) {
        m_owner->Refresh();
        m_owner->Update();
        m_owner->SetFocus();
    }
    if (m_callback) m_callback(-1, nullptr, 0);
}

wxRect CTourOverlayWnd::ClientRectOnScreen() const {
    // The menu bar lies outside the client area, so a visible one is joined in.
    wxRect r(m_owner->ClientToScreen(wxPoint(0, 0)), m_owner->GetClientSize());
    if (auto* frame = dynamic_cast<wxFrame*>(m_owner))
        if (wxMenuBar* bar = frame->GetMenuBar(); bar && bar->IsShown()) r.Union(bar->GetScreenRect());
    return r;
}

wxRect CTourOverlayWnd::CoverRect() const {
    return m_coverMode == 1 ? GetMonitorWorkArea(m_owner) : ClientRectOnScreen();
}

// For an owner that moved or changed size: a hidden overlay is only resized, a shown one is also
// captured, shaped and painted again.
void CTourOverlayWnd::Reposition() {
    if (m_current < 0 || !m_owner) return;
    const wxRect r = CoverRect();
    if (GetScreenRect() != r) SetSize(r);
    if (IsShown()) UpdateOverlay();
}

void CTourOverlayWnd::UpdateButtons() {
    // With 4 steps, step 0 enables Next and Close and step 3 enables Back and Close; a single step
    // leaves just Close.
    m_enabled[0] = m_current > 0;
    m_enabled[1] = m_current >= 0 && m_current < GetStepCount() - 1;
    m_enabled[2] = m_current >= 0;
    if (IsShown()) Refresh();
}

wxRect CTourOverlayWnd::GetStepRect(int index) const {
    if (index == -9999) index = m_current;
    if (!m_owner || index < 0 || index >= GetStepCount()) return wxRect();
    const TourStep& step = m_steps[index];
    const wxPoint origin = CoverRect().GetTopLeft();
    wxRect out;
    // Screen rectangles are shifted by the cover's origin and joined. If no control is left and
    // the menu bar is not asked for, the result stays empty.
    auto add = [&](wxRect r) {
        r.Offset(-origin.x, -origin.y);
        out = out.IsEmpty() ? r : out.Union(r);
    };
    for (wxWindow* w : step.controls)
        if (w) add(w->GetScreenRect());
    if (step.menuBar)
        if (auto* frame = dynamic_cast<wxFrame*>(m_owner))
            if (wxMenuBar* bar = frame->GetMenuBar()) add(bar->GetScreenRect());
    return out;
}

TourGeometry CTourOverlayWnd::Geometry() const {
    TourGeometry g;
    const wxRect cover = CoverRect();
    const wxRect client = ClientRectOnScreen();
    g.overlayWidth = cover.width;
    g.overlayHeight = cover.height;
    // GetRight and GetBottom name the last pixel inside a wxRect, so 1 is added to get the outer
    // edge: x 10 and width 20 give 29, and the edge is 30.
    g.client = {double(client.x - cover.x), double(client.y - cover.y), double(client.GetRight() + 1 - cover.x),
                double(client.GetBottom() + 1 - cover.y)};
    const wxRect step = GetStepRect();
    const TourRect hl = TourHighlight(step.IsEmpty() ? TourRect{}
                                                     : TourRect{double(step.x), double(step.y),
                                                                double(step.GetRight() + 1), double(step.GetBottom() + 1)},
                                      cover.width, cover.height);
    g.highlight = hl;
    const CDpiInfo dpi = WindowDpi(m_owner);
    g.scaleX = dpi.m_dpiX / 96.0;
    g.scaleY = dpi.m_dpiY / 96.0;
    return g;
}

// Uses the same geometry as Paint, so a button takes clicks where it is drawn, with fractions cut
// to whole pixels.
wxRect CTourOverlayWnd::GetButtonRect(int button) const {
    const TourRect r = TourButtonRects(Geometry())[button];
    return wxRect(int(r.left), int(r.top), int(r.Width()), int(r.Height()));
}

void CTourOverlayWnd::CaptureOwner() {
    if (m_alpha) return;
    // The picture must show the owner alone, so the overlay steps aside while it is taken.
    const bool shown = IsShown();
    if (shown) Hide();
    // Repainting and yielding let the owner redraw what the overlay had covered before the screen
    // is read. The overlay stays hidden here; UpdateOverlay shows it again.
    m_owner->Refresh();
    m_owner->Update();
    wxYield();
    const wxRect cover = CoverRect();
    wxBitmap picture(cover.GetSize(), 24);
    {
        wxMemoryDC memory(picture);
        memory.SetBackground(wxBrush(wxColour(0x80, 0x80, 0x80)));
        memory.Clear();
        wxScreenDC screen;
        memory.Blit(0, 0, cover.width, cover.height, &screen, cover.x, cover.y);
    }
    m_capture = picture;
}

void CTourOverlayWnd::ApplyShape() {
    const wxRect cover = CoverRect();
    const TourRect hl = Geometry().highlight;
    wxRegion region(0, 0, cover.width, cover.height);
    // The hole is in overlay coordinates, so the shape has to be set again for each step and after
    // each resize. An empty highlight leaves the window whole.
    if (!hl.IsEmpty()) region.Subtract(wxRect(int(hl.left), int(hl.top), int(hl.Width()), int(hl.Height())));
    SetShape(region);
}

void CTourOverlayWnd::UpdateOverlay() {
    if (m_current < 0 || !m_owner) return;
    const wxRect r = CoverRect();
    if (GetScreenRect() != r) SetSize(r);
    // The order matters: the capture needs the final size and hides the window, so showing comes
    // after it, and the shape and the paint follow.
    CaptureOwner();
    if (!IsShown()) ShowWithoutActivating();
    ApplyShape();
    Refresh();
    Update();
}

// m_current has to be a valid step index here; OnPaint returns before this call when no step is
// shown.
void CTourOverlayWnd::Paint(wxDC& dc) {
    const TourGeometry g = Geometry();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (!gc) return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    if (!m_alpha && m_capture.IsOk()) gc->DrawBitmap(m_capture, 0, 0, m_capture.GetWidth(), m_capture.GetHeight());
    gc->SetPen(*wxTRANSPARENT_PEN);
    // Black at alpha 0x40, 64 of 255, darkens what lies below by about a quarter: the captured
    // picture, or the real window when alpha is supported.
    gc->SetBrush(wxBrush(wxColour(0, 0, 0, 0x40)));
    gc->DrawRectangle(0, 0, g.overlayWidth, g.overlayHeight);

    // Buttons.
    const auto buttons = TourButtonRects(g);
    for (int i = 0; i < 3; ++i) {
        // m_pressed counts buttons from 1, with 0 for none, while i counts from 0. The disabled
        // colour wins over the pressed one.
        const wxColour fill = !m_enabled[i] ? wxColour(0xD2, 0xD2, 0xD2)
                              : m_pressed == i + 1 ? wxColour(0xE6, 0xE6, 0xE6)
                                                   : *wxWHITE;
        gc->SetBrush(wxBrush(fill));
        gc->SetPen(wxPen(wxColour(0x80, 0x80, 0x80), 1));
        gc->DrawRectangle(buttons[i].left, buttons[i].top, buttons[i].Width() - 1, buttons[i].Height() - 1);
        const wxString text = wxString::FromUTF8(m_texts[i]);
        gc->SetFont(m_buttonFont, m_enabled[i] ? *wxBLACK : wxColour(0x40, 0x40, 0x40));
        double tw = 0, th = 0;
        gc->GetTextExtent(text, &tw, &th);
        gc->DrawText(text, buttons[i].left + (buttons[i].Width() - tw) / 2, buttons[i].top + (buttons[i].Height() - th) / 2);
    }

    // Bubble, text and badge.
    const TourStep& step = m_steps[m_current];
    CRichText rich(m_codePage);
    const TourTextArea area = TourBubbleArea(g);
    // The text is measured at the given width first, because the bubble's shape is built around
    // the measured size, rounded up to whole pixels.
    const RichTextSize size = rich.Measure(gc.get(), step.text, area.textWidth, m_textFont);
    const TourBubble bubble = TourBubbleShape(g, area, std::ceil(size.width), std::ceil(size.height));
    FillPolygon(gc.get(), bubble.outline);
    rich.Draw(gc.get(), step.text, ToRect(bubble.text), m_textFont, *wxBLACK);
    DrawBadge(gc.get(), wxString::Format("%d/%d", m_current + 1, GetStepCount()), m_buttonFont, bubble.box.right,
              bubble.box.bottom);
}

void CTourOverlayWnd::OnPaint(wxPaintEvent&) {
    // The paint DC has to exist even when nothing is drawn, or the area stays invalid and paint
    // events may keep coming.
    wxPaintDC dc(this);
    if (m_current < 0 || !m_owner) return;
    if (m_alpha) {
        Paint(dc);
        return;
    }
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    // Everything is drawn into a bitmap and copied in one go, so the half-finished picture never
    // shows. A bitmap needs a positive size, hence the check before.
    wxBitmap buffer(size, 24);
    {
        wxMemoryDC memory(buffer);
        Paint(memory);
    }
    dc.DrawBitmap(buffer, 0, 0);
}

// Gives 1 to 3, or 0 when the point hits no button or a disabled one.
int CTourOverlayWnd::ButtonAt(const wxPoint& p) const {
    for (int i = 0; i < 3; ++i)
        if (m_enabled[i] && GetButtonRect(i).Contains(p)) return i + 1;
    return 0;
}

void CTourOverlayWnd::OnLeftDown(wxMouseEvent& event) {
    if (m_current < 0) return;
    // With the mouse captured, the release arrives here even when it happens outside the window or
    // over the cut-out hole.
    if (!HasCapture()) CaptureMouse();
    m_pressed = ButtonAt(event.GetPosition());
    if (m_pressed) Refresh();
}

void CTourOverlayWnd::OnLeftUp(wxMouseEvent& event) {
    const int pressed = m_pressed;
    if (HasCapture()) ReleaseMouse();
    if (m_current < 0 || !pressed) return;
    // Cleared before ShowStep, which repaints at once and would otherwise draw the button still
    // pressed. A release away from the pressed button cancels the click.
    m_pressed = 0;
    Refresh();
    if (ButtonAt(event.GetPosition()) != pressed) return;
    if (pressed == 1) ShowStep(m_current - 1);
    else if (pressed == 2) ShowStep(m_current + 1);
    else End();
}

// The second press of a fast pair arrives as a double click instead of a normal press, so it moves
// the step here; the release after it finds m_pressed at 0. Close needs nothing, as the first
// click has already ended the tour.
void CTourOverlayWnd::OnDoubleClick(wxMouseEvent& event) {
    const int button = ButtonAt(event.GetPosition());
    if (button == 1) ShowStep(m_current - 1);
    else if (button == 2) ShowStep(m_current + 1);
}

// The capture is already gone at this point and must not be released again; only the pressed state
// is dropped.
void CTourOverlayWnd::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_pressed = 0;
    Refresh();
}

bool CTourOverlayWnd::HandleKey(int keyCode) {
    if (m_current < 0) return false;
    switch (keyCode) {
        case WXK_ESCAPE: End(); break;
        case WXK_PAGEUP: ShowStep(m_current - 1); break;
        case WXK_PAGEDOWN: ShowStep(m_current + 1); break;
        case WXK_END: ShowStep(GetStepCount() - 1); break;
        case WXK_HOME: ShowStep(0); break;
        default: break;
    }
    return true;
}

void CTourOverlayWnd::OnKey(wxKeyEvent& event) {
    if (!HandleKey(event.GetKeyCode())) event.Skip();
}

void CTourOverlayWnd::SetButtonTexts(const std::string& back, const std::string& next, const std::string& close) {
    m_texts[0] = back;
    m_texts[1] = next;
    m_texts[2] = close;
    if (IsShown()) Refresh();
}

// ---- HTML export ----

namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// The window's pixels as the X server shows them.
wxImage CaptureScreen(const wxRect& rect) {
    wxBitmap bitmap(rect.GetSize(), 24);
    {
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return bitmap.ConvertToImage();
}

bool SaveWebP(const wxImage& image, const std::string& path) {
    CDib dib;
    wxImage copy = image;
    // Alpha is added to the local copy, so the caller's picture stays as it is.
    if (!copy.HasAlpha()) copy.InitAlpha();
    return ImageToDib(copy, dib) && dib.SaveWebP(path, 100);
}

}  // namespace

bool CTourOverlayWnd::ExportTourHtml(const std::string& folder, const std::string& name) {
    if (!m_owner) return false;
    m_owner->SetFocus();
    wxMilliSleep(100);
    wxYield();
    const std::string htmlPath = JoinPath(folder, name + ".html");
    // The page is put together in memory and saved as every file is, whole or not at all; its
    // pictures are saved the same way before it.
    std::ostringstream html(std::ios::binary);
    const char* eol = "\r\n";
    int page = 0, k = 0, number = 0;
    wxImage shot;
    wxRect shotRect;
    std::string imageName;
    bool ok = true;
    // A failed picture makes the result false for good, but the save comes first in the
    // expression, so later pictures are still tried.
    auto save = [&]() {
        if (shot.IsOk()) ok = SaveWebP(shot, JoinPath(folder, imageName)) && ok;
    };
    auto imageLine = [&]() { html << "<div align=\"center\"><img src=\"" << imageName << "\"></div><br>" << eol; };
    const wxPoint overlayOrigin = CoverRect().GetTopLeft();
    for (int j = 0; j < GetStepCount(); ++j) {
        const TourStep& step = m_steps[j];
        if (step.controls.empty() && !step.menuBar) continue;
        wxWindow* first = step.controls.empty() ? nullptr : step.controls.front().get();
        // On pages 3 and up the second step is left out. The third then gets k 2 but still shows
        // number 1, so k serves the element ids and number the reader.
        if (page >= 3 && k == 1) {
            k = 2;
            continue;
        }
        // A new picture starts when the page changes or none could be taken. File names depend on
        // the page alone, so steps of one page have to be adjacent; a later return to it would
        // write over its picture.
        if (!(shot.IsOk() && step.page == page)) {
            save();
            shot = wxImage();
            page = step.page;
            // Page -1 has no introduction and counts from 1; on other pages step 0 introduces the
            // page and gets no mark. Page -1 gives "-0.webp", page 2 gives "-3.webp".
            k = number = page < 0 ? 1 : 0;
            imageName = name + "-" + std::to_string(page + 1) + ".webp";
            wxWindow* window = page < 0 || !first ? m_owner : first;
            if (m_callback) m_callback(j, &step, step.page);
            window->Refresh();
            window->Update();
            // The events caused by the page switch are handled before the screen is read; the
            // limit of 30 keeps a steady stream of them from holding up the export.
            for (int i = 0; i < 30 && wxTheApp && wxTheApp->Pending(); ++i) wxTheApp->Dispatch();
            wxYield();
            shotRect = window->GetScreenRect();
            if (page >= 0) {
                shotRect.x -= 2;
                shotRect.width += 2;
                shotRect.height += 1;
            }
            shot = CaptureScreen(shotRect);
            if (page == -1) imageLine();
        }
        if (k > 0 && shot.IsOk()) {
            wxRect r = GetStepRect(j);
            if (page == -1 && k == 5) r.Deflate(7);
            if (!r.IsEmpty()) {
                // From overlay to picture coordinates: with the overlay at 100 and the picture at
                // 150, a control at 80 lands at 30.
                r.Offset(overlayOrigin.x - shotRect.x, overlayOrigin.y - shotRect.y);
                wxBitmap bitmap(shot);
                {
                    wxMemoryDC memory(bitmap);
                    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(memory));
                    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
                    const double w = r.width - 2, h = r.height - 2, l = r.x + 0.5, t = r.y + 0.5;
                    gc->SetPen(wxPen(wxColour(0xC0, 0x00, 0x00, 0xC0), 2));
                    gc->SetBrush(*wxTRANSPARENT_BRUSH);
                    gc->DrawRectangle(l, t, w, h);
                    double bx = r.x + std::ceil(w / 2) - 1, by = r.y;
                    const int spare = shot.GetWidth() - r.width;
                    // A control less than 30 pixels narrower than the picture gets its badge at
                    // the top centre. Others get it halfway down the left side, or on the right
                    // side if that is under 17 pixels from the picture's edge.
                    if (!(spare >= 0 && spare < 30)) {
                        bx = r.x + 1;
                        by = r.y + std::ceil(h / 2);
                        if (bx < 17) bx += w;
                    }
                    DrawBadge(gc.get(), wxString::Format("%d", number), m_buttonFont, bx, by);
                }
                // The marked picture replaces the clean one, so the marks of all steps on a page
                // add up before it is saved.
                shot = bitmap.ConvertToImage();
            }
        }
        std::string text = step.text;
        if (page >= 0 && k == 0) {
            // An introduction "Title<br><br>Body" becomes the heading "Title" and the text "Body";
            // the 8 skips the two tags. Without them, or with nothing before them, the text stays
            // whole.
            const std::size_t p = text.find("<br><br>");
            if (p != std::string::npos && p > 0) {
                html << "<h2>" << text.substr(0, p) << "</h2><br>" << eol;
                text = text.substr(p + 8);
            }
        }
        html << "<div id=\"tour_step_" << page + 1 << "_" << k << "\">" << eol << "\t";
        if (page < 0 || k > 0) html << "<b>" << number << ".</b> ";
        html << text << eol << "</div><br>" << eol;
        if (page >= 0 && k == 0) imageLine();
        ++k;
        ++number;
    }
    // The loop saves a picture only when the next one starts, so the last is saved here.
    save();
    return ok && html && WriteFileAtomically(htmlPath, html.str());
}
