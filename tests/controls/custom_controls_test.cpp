/*
 * Drives custom buttons, a thumbnail grid and a gradient bar in real windows and checks their
 * state, their painted pixels and the button commands their parent receives. Most input is
 * synthetic and goes straight into a control's event handler; hover and a few clicks use the real
 * pointer, so the event loop must be pumped before their effect can be read. The sheet tests build
 * one window holding the same control in five states and save a picture of it. The behaviour tests
 * build a plain window, send input step by step and compare running command counts, so their steps
 * depend on order.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "controls/button_ex.h"
#include "controls/button_st.h"
#include "controls/color_gradient_bar_st.h"
#include "controls/dpi_support.h"
#include "controls/image_list_ctrl.h"
#include "ui_support/ui_support.h"

namespace {

// The sheet constructor addresses controls 1 to 4 by number, so the count, the order of the names
// below and those indices have to change together.
constexpr int kStateCount = 5;
// The text before the bar is the data file and the text after it is the entry to load from it.
const std::string kIconBox = std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/models.dat|icon_box.svg";
const std::string kIconCone = std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/models.dat|icon_cone.svg";
// An entry expected not to load, used to check what a failed load does to the icon already held.
const std::string kIconMissing = std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/models.dat|no_such_icon.svg";
const char* const kStateNames[kStateCount] = {"Normal", "Hot", "Pressed", "Focused", "Disabled"};

// Sizes and places in these tests go through this scaling, so that one test body fits displays of
// different DPI.
int Px(int v) {
    return ScaleX(nullptr, v);
}

// Delivers the event at once, without moving the real pointer. The position is in client
// coordinates and may lie outside the window, which is how a drag beyond the edge is imitated.
void SendMouse(wxWindow* w, wxEventType type, int x, int y, bool ctrl = false, int wheel = 0) {
    wxMouseEvent e(type);
    e.SetEventObject(w);
    e.SetId(w->GetId());
    e.m_x = x;
    e.m_y = y;
    e.SetControlDown(ctrl);
    // Every motion event claims that the left button is down, so a motion sent from here acts as a
    // drag, not as a plain hover.
    e.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
    if (wheel) {
        // A rotation of 120 is one wheel notch, so 240 means two notches in a single event.
        // Positive values turn the wheel up.
        e.m_wheelRotation = wheel;
        e.m_wheelDelta = 120;
        e.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    }
    w->GetEventHandler()->ProcessEvent(e);
}

// True when the window used the key.
bool SendKey(wxWindow* w, wxEventType type, int key, bool ctrl = false) {
    wxKeyEvent e(type);
    e.SetEventObject(w);
    e.SetId(w->GetId());
    e.m_keyCode = key;
    e.SetControlDown(ctrl);
    // ProcessEvent gives false when no handler takes the event or when the handler skips it; the
    // tests read that as the key being passed on.
    return w->GetEventHandler()->ProcessEvent(e);
}

// A full stroke of down and up. To keep a key held, send only the key-down with SendKey, as the
// state sheet does.
void Press(wxWindow* w, int key, bool ctrl = false) {
    SendKey(w, wxEVT_KEY_DOWN, key, ctrl);
    SendKey(w, wxEVT_KEY_UP, key, ctrl);
}

// The client area as it shows on the screen.
wxImage GrabClient(wxWindow* w) {
    // Refresh only marks the window as dirty and Update paints it; the pump then gives the display
    // time to show it. The pixels are read from the screen, so the window must be shown and
    // uncovered.
    w->Refresh();
    w->Update();
    PumpEvents(60);
    const wxSize size = w->GetClientSize();
    const wxPoint at = w->ClientToScreen(wxPoint(0, 0));
    wxBitmap bitmap(size, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, at.x, at.y);
    }
    // The block above has ended, so the memory DC has let go of the bitmap before it is read here.
    return bitmap.ConvertToImage();
}

// Packs a pixel as 0xRRGGBB without alpha, so red, green and blue of 0x80 give 0x808080. The point
// must lie inside the image.
std::uint32_t Rgb(const wxImage& image, int x, int y) {
    return (static_cast<std::uint32_t>(image.GetRed(x, y)) << 16) |
           (static_cast<std::uint32_t>(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y);
}

// A window on the button face colour that counts the button commands per id.
struct CTestFrame {
    // The frame owns the panel and the panel owns the controls, so destroying the frame removes
    // them all. Tests hold plain pointers and must not delete them.
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    // Reading an id that never sent a command inserts it with 0, so tests can compare a count
    // without looking the id up first.
    std::map<int, int> commands;

    CTestFrame(const char* title, wxSize size) {
        frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                            wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER);
        frame->SetClientSize(size);
        panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), frame->GetClientSize());
        panel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        // Button commands travel from a control up to its parent, so one handler on the panel
        // hears all its children. It captures this, so the object must stay where it was built.
        panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { ++commands[e.GetId()]; });
    }
    // Called after the controls exist. Focus, the real pointer and screen grabs need a visible
    // window, and the pump gives it time to appear.
    void Show() {
        frame->Show();
        frame->Raise();
        PumpEvents(80);
    }
    ~CTestFrame() {
        // Destroy only queues a top-level window for deletion. Pumping here gives it the chance to
        // go while the command map used by the panel's handler is still alive.
        frame->Destroy();
        PumpEvents(20);
    }
    // Column headings for the five states, with their left edges.
    void StateHeadings(int left, int width, int top) {
        for (int i = 0; i < kStateCount; ++i)
            new wxStaticText(panel, wxID_ANY, kStateNames[i], wxPoint(left + i * width, top));
    }
};

// A window with one control per look: normal, hot (the real pointer over it), pressed (Space held
// down), focused and disabled. `make` creates the control of column i at the given place.
template <typename T>
struct CStateSheet : CTestFrame {
    // The index is the state: 0 normal, 1 hot, 2 pressed, 3 focused, 4 disabled. The panel owns
    // the controls.
    std::vector<T*> controls;

    CStateSheet(const char* title, wxSize cell,
                const std::function<T*(int, wxWindow*, wxPoint, wxSize)>& make)
        : CTestFrame(title, wxSize(Px(8) + kStateCount * (cell.x + Px(8)), cell.y + Px(40))) {
        StateHeadings(Px(8), cell.x + Px(8), Px(8));
        for (int i = 0; i < kStateCount; ++i)
            controls.push_back(make(i, panel, wxPoint(Px(8) + i * (cell.x + Px(8)), Px(30)), cell));
        Show();
        controls[4]->Disable();
        controls[3]->SetFocus();
        // Space goes straight to the handler, so this control takes it without having the focus.
        // No key-up follows, which leaves the button held down for the picture.
        SendKey(controls[2], wxEVT_KEY_DOWN, WXK_SPACE);
        PointAt(controls[1], wxPoint(cell.x / 2, cell.y / 2));
    }
    // Moves the real pointer over a point of the control.
    void PointAt(wxWindow* w, wxPoint at) {
        // The point is in client coordinates and is turned into screen coordinates for the
        // simulator. The wait lets the control receive the real pointer events and react before
        // the caller checks it.
        wxUIActionSimulator sim;
        sim.MouseMove(w->ClientToScreen(at));
        PumpEvents(120);
    }
};

// Builds row by row pixels of one colour with a dark frame one pixel wide. Both sizes must be at
// least 1, since the last row and column are found by subtracting 1.
std::vector<std::uint32_t> Thumbnail(int w, int h, std::uint32_t colour) {
    std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h, colour);
    // Draws the top and bottom lines together: in a 4 by 3 image the bottom line starts at index 2
    // * 4 = 8 and ends at 11.
    for (int x = 0; x < w; ++x) pixels[x] = pixels[static_cast<size_t>(h - 1) * w + x] = 0xFF202020u;
    for (int y = 0; y < h; ++y)
        pixels[static_cast<size_t>(y) * w] = pixels[static_cast<size_t>(y) * w + w - 1] = 0xFF202020u;
    return pixels;
}

constexpr std::uint32_t kThumbColours[] = {0xFFE04040u, 0xFF40A040u, 0xFF4060E0u, 0xFFE0C040u, 0xFF40C0C0u,
                                           0xFFC040C0u, 0xFF808080u, 0xFFF08030u, 0xFF305070u, 0xFFA0E060u};

// Colours repeat after ten items through i % 10, so that number must match the length of the
// colour table. Each pixel buffer lives only for its own pass of the loop.
void FillThumbnails(CImageListCtrl* list, int count) {
    const int w = Px(30), h = Px(22);
    for (int i = 0; i < count; ++i) {
        const auto pixels = Thumbnail(w, h, kThumbColours[i % 10]);
        list->AddImage(pixels.data(), w, h);
    }
}

// A gradient from opaque red over a half-transparent green to a fully transparent blue.
const std::vector<GradientStop> kTestStops = {
    {0xFFFF0000u, 0.0}, {0x8000C000u, 0.45}, {0xFFFFFF00u, 0.7}, {0x000000FFu, 1.0}};

// ---- state sheets --------------------------------------------------------------------------

void ButtonExSheet(const char* shot) {
    CStateSheet<CButtonEx> w("Buttons", wxSize(Px(96), Px(36)),
                             [](int i, wxWindow* parent, wxPoint at, wxSize size) {
                                 auto* b = new CButtonEx(parent, 100 + i, "Open", at, size);
                                 b->SetIconFromResource(kIconBox, 24, 24);
                                 return b;
                             });
    // Checks that the pointer and the held Space really took effect before the picture is saved;
    // otherwise the sheet could show five looks under the wrong headings.
    EXPECT_TRUE(w.controls[1]->IsHot());
    EXPECT_TRUE(w.controls[2]->IsPressedLook());
    SaveShot(w.frame, shot);
}

// row 0: through the theme, 1: flat, 2: own face painter on a white face.
void ButtonStSheet(int row, const char* shot) {
    // The default is shared by the whole class, so it is set before the buttons are built and put
    // back to true right after. Only row 2 turns the theme off.
    CButtonST::SetThemedDrawingDefault(row != 2);
    CStateSheet<CButtonST> w("Command buttons", wxSize(Px(96), Px(40)),
                             [row](int i, wxWindow* parent, wxPoint at, wxSize size) {
                                 auto* b = new CButtonST(parent, 200 + i, "Render", at, size);
                                 wxBitmap icon;
                                 LoadScaledIcon(kIconCone, Px(24), Px(24), &icon);
                                 b->SetIcon(icon);
                                 // Rows 1 and 2 each change one thing on top of the common icon;
                                 // row 0 keeps the button as built.
                                 if (row == 1) b->SetFlat(true);
                                 if (row == 2) b->SetFaceColor(*wxWHITE, false);
                                 return b;
                             });
    CButtonST::SetThemedDrawingDefault(true);
    PumpUntil([&] { return w.controls[1]->GetFadeStep() == 5; });  // the fade runs to its end
    EXPECT_TRUE(w.controls[1]->IsHovered());
    EXPECT_EQ(w.controls[1]->GetFadeStep(), 5);
    SaveShot(w.frame, shot);
}

void ImageListSheet(const char* shot) {
    CStateSheet<CImageListCtrl> w("Thumbnail grid", wxSize(Px(100), Px(100)),
                                  [](int i, wxWindow* parent, wxPoint at, wxSize size) {
                                      auto* list = new CImageListCtrl(parent, 300 + i, at, size);
                                      FillThumbnails(list, 10);
                                      // Column 0 shows the grid with nothing selected; the others
                                      // select item 4, the fifth of ten, so the selection can be
                                      // compared across states.
                                      list->SetSelection(i == 0 ? -1 : 4);
                                      return list;
                                  });
    SaveShot(w.frame, shot);
}

void GradientSheet(const char* shot) {
    CStateSheet<CColorGradientBarST> w("Gradient bar", wxSize(Px(150), Px(32)),
                                       [](int i, wxWindow* parent, wxPoint at, wxSize size) {
                                           auto* bar = new CColorGradientBarST(parent, 400 + i, at, size);
                                           bar->SetStops(kTestStops);
                                           bar->SetSelectedStop(1);
                                           // Only the first column gets a border, so the sheet
                                           // shows the bar both with and without one.
                                           if (i == 0) bar->SetBorder(1, 0xFF606060u, 0xFFFFFFFFu);
                                           return bar;
                                       });
    // Hot: the pointer over the third stop's marker; pressed: a drag of the selected stop runs.
    const GradientBarGeometry g = w.controls[1]->Geometry();
    // The base constructor left the pointer in the middle of the cell. This moves it to the centre
    // of the marker at 0.7, which is index 2 in the test stops.
    w.PointAt(w.controls[1], wxPoint(g.MarkerLeft(0.7) + g.markerWidth / 2, Px(16)));
    EXPECT_EQ(w.controls[1]->GetHotStop(), 2);
    // Releases the Space that the base constructor left held, so that only the mouse drag below
    // makes this column look pressed.
    SendKey(w.controls[2], wxEVT_KEY_UP, WXK_SPACE);
    // The geometry was taken from the second bar; it serves here too because both have the same
    // size and stops and neither has the border of column 0.
    SendMouse(w.controls[2], wxEVT_LEFT_DOWN, g.MarkerLeft(0.45) + g.markerWidth / 2, Px(16));
    EXPECT_TRUE(w.controls[2]->IsDragging());
    PumpEvents(40);
    SaveShot(w.frame, shot);
    // Ends the drag only after the picture, and before the window is destroyed.
    SendMouse(w.controls[2], wxEVT_LEFT_UP, g.MarkerLeft(0.45) + g.markerWidth / 2, Px(16));
}

}  // namespace

// ---- buttons ---------------------------------------------------------------------------------

TEST(CustomButtons, StateSheet) {
    ButtonExSheet("button_ex");
}
// The body and the picture name match the plain test, so a difference in the result has to come
// from the DPI the test runs at.
TEST(CustomButtons, StateSheet_Dpi144) {
    ButtonExSheet("button_ex");
}
// One window per test: each test runs in its own process with its own display.
TEST(CustomButtons, CommandButtonThemedSheet) {
    ButtonStSheet(0, "button_st_themed");
}
TEST(CustomButtons, CommandButtonThemedSheet_Dpi144) {
    ButtonStSheet(0, "button_st_themed");
}
TEST(CustomButtons, CommandButtonFlatSheet) {
    ButtonStSheet(1, "button_st_flat");
}
TEST(CustomButtons, CommandButtonFlatSheet_Dpi144) {
    ButtonStSheet(1, "button_st_flat");
}
TEST(CustomButtons, CommandButtonOwnFaceSheet) {
    ButtonStSheet(2, "button_st_own_face");
}
TEST(CustomButtons, CommandButtonOwnFaceSheet_Dpi144) {
    ButtonStSheet(2, "button_st_own_face");
}

// The count for id 101 carries through the whole test: 1 after the click, still 1 after the
// release outside and the lost capture, 3 after Space and Return, 4 after the real click. A step
// added in between shifts all later numbers.
TEST(CustomButtons, CommandOnReleaseInsideSpaceAndEnterButNotAfterCaptureLoss) {
    CTestFrame w("Button", wxSize(Px(200), Px(80)));
    auto* b = new CButtonEx(w.panel, 101, "Open", wxPoint(Px(10), Px(10)), wxSize(Px(96), Px(36)));
    auto* other = new CButtonEx(w.panel, 102, "Other", wxPoint(Px(110), Px(10)), wxSize(Px(80), Px(36)));
    w.Show();
    SendMouse(b, wxEVT_LEFT_DOWN, 5, 5);
    EXPECT_TRUE(b->HasFocus() || wxWindow::FindFocus() == b);
    EXPECT_TRUE(b->IsPressedLook());
    SendMouse(b, wxEVT_LEFT_UP, 5, 5);
    EXPECT_EQ(w.commands[101], 1);
    // Released outside: no command; the pressed look follows the pointer.
    SendMouse(b, wxEVT_LEFT_DOWN, 5, 5);
    SendMouse(b, wxEVT_MOTION, -30, 5);
    EXPECT_FALSE(b->IsPressedLook());
    SendMouse(b, wxEVT_LEFT_UP, -30, 5);
    EXPECT_EQ(w.commands[101], 1);
    // Capture lost while pressed: the press ends without a command.
    SendMouse(b, wxEVT_LEFT_DOWN, 5, 5);
    wxMouseCaptureLostEvent lost(b->GetId());
    lost.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(b->IsPressedLook());
    // The button-up that arrives after the capture was lost must find no press to complete, so the
    // count stays at 1.
    SendMouse(b, wxEVT_LEFT_UP, 5, 5);
    EXPECT_EQ(w.commands[101], 1);
    Press(b, WXK_SPACE);
    Press(b, WXK_RETURN);
    EXPECT_EQ(w.commands[101], 3);
    // A disabled button sends nothing.
    other->Disable();
    // These events go directly into the handler, so nothing filters them on the way; the disabled
    // control has to refuse them itself.
    Press(other, WXK_SPACE);
    SendMouse(other, wxEVT_LEFT_DOWN, 5, 5);
    SendMouse(other, wxEVT_LEFT_UP, 5, 5);
    EXPECT_EQ(w.commands[102], 0);

    // A real click through the X server.
    wxUIActionSimulator sim;
    // Aims well inside the button: 18 is half of its height of 36.
    sim.MouseMove(b->GetScreenRect().GetPosition() + wxPoint(Px(20), Px(18)));
    PumpEvents(40);
    sim.MouseClick();
    PumpEvents(80);
    EXPECT_EQ(w.commands[101], 4);
}

TEST(CustomButtons, ClientEdgeAndOwnedIcon) {
    CTestFrame w("Button", wxSize(Px(200), Px(80)));
    auto* plain = new CButtonEx(w.panel, 101, "", wxPoint(Px(10), Px(10)), wxSize(Px(60), Px(36)));
    auto* edged =
        new CButtonEx(w.panel, 102, "", wxPoint(Px(80), Px(10)), wxSize(Px(60), Px(36)), wxBORDER_SUNKEN);
    w.Show();
    EXPECT_FALSE(plain->HasThemedBorder());
    // Without the border style the client area fills the whole control, so nothing is set aside
    // for a frame.
    EXPECT_EQ(plain->GetClientSize(), plain->GetSize());
    EXPECT_TRUE(edged->HasThemedBorder());
    EXPECT_EQ(edged->GetBorderWidths()[0], 1);
    EXPECT_EQ(plain->GetBorderWidths()[0], 0);
    // The sunken edge: shadow at the top left, highlight at the bottom right.
    const wxImage edge = GrabClient(edged);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
    // The edge is expected at client position 0, 0, so it is part of what the control shows in its
    // client area. A difference of 2 per channel is allowed.
    EXPECT_NEAR(edge.GetRed(0, 0), shadow.Red(), 2);
    EXPECT_NEAR(edge.GetGreen(0, 0), shadow.Green(), 2);
    EXPECT_NE(Rgb(edge, 0, 0), Rgb(edge, edge.GetWidth() - 1, edge.GetHeight() - 1));
    // Replaced twice: the last icon is the one held, at the window's DPI.
    EXPECT_TRUE(plain->SetIconFromResource(kIconBox, 16, 16));
    ASSERT_TRUE(plain->SetIconFromResource(kIconBox, 24, 24));
    // The icon size follows the DPI: 24 stays 24 at 96 DPI and becomes 24 * 144 / 96 = 36 at 144.
    EXPECT_EQ(plain->GetIcon().GetWidth(), MulDiv(24, UiTestDpi(), 96));
    // A failed load must also drop the icon loaded just before, so the button ends up with none
    // instead of a stale one.
    EXPECT_FALSE(plain->SetIconFromResource(kIconMissing, 24, 24));
    EXPECT_FALSE(plain->GetIcon().IsOk());
}

TEST(CustomButtons, IconIsScaled_Dpi144) {
    CTestFrame w("Button", wxSize(Px(100), Px(60)));
    auto* b = new CButtonEx(w.panel, 101, "", wxPoint(Px(10), Px(10)), wxSize(Px(60), Px(36)));
    w.Show();
    ASSERT_TRUE(b->SetIconFromResource(kIconBox, 24, 24));
    // A fixed number on purpose of the _Dpi144 run: 24 * 144 / 96 = 36. At any other DPI this test
    // fails.
    EXPECT_EQ(b->GetIcon().GetWidth(), 36);
    EXPECT_EQ(b->GetIcon().GetHeight(), 36);
}

TEST(CustomButtons, CommandButtonColoursFadeAndOwnFace) {
    CTestFrame w("Button", wxSize(Px(240), Px(80)));
    // The default is off only while the first button is built. The checks below expect that button
    // to keep its setting after the default is back on.
    CButtonST::SetThemedDrawingDefault(false);
    auto* b = new CButtonST(w.panel, 201, "", wxPoint(Px(10), Px(10)), wxSize(Px(96), Px(40)));
    CButtonST::SetThemedDrawingDefault(true);
    auto* themed = new CButtonST(w.panel, 202, "Go", wxPoint(Px(120), Px(10)), wxSize(Px(96), Px(40)));
    w.Show();
    EXPECT_FALSE(b->UsesThemedDrawing());
    EXPECT_TRUE(themed->UsesThemedDrawing());
    struct Case {
        wxColour face;
        wxColour caption;
    };
    // The caption does not follow weighted brightness: pure blue counts about 29 there and grey
    // 100 counts 100, yet blue expects black and the grey expects white.
    for (const Case& c : {Case{*wxWHITE, *wxBLACK}, Case{wxColour(0, 0, 255), *wxBLACK},
                          Case{wxColour(100, 100, 100), *wxWHITE}}) {
        b->SetFaceColor(c.face, true);
        EXPECT_EQ(b->GetCaptionColor(), c.caption);
    }
    // The face is still the grey of the last case, so a channel of 100 is expected to become 125
    // under the pointer.
    EXPECT_EQ(b->GetHoverColor(), wxColour(125, 125, 125));

    // Without the theme a white face is painted white inside its frames.
    b->SetFaceColor(*wxWHITE, true);
    const wxImage face = GrabClient(b);
    // The button has no caption or icon, so its middle pixel shows the bare face.
    EXPECT_EQ(Rgb(face, face.GetWidth() / 2, face.GetHeight() / 2), 0xFFFFFFu);
    EXPECT_NE(Rgb(face, 0, 0), 0xFFFFFFu) << "the outer frame is drawn";

    // In and out quickly: the fade turns round where it stands. The real pointer rests on the button
    // so that the polling timer keeps it hovered.
    wxUIActionSimulator sim;
    sim.MouseMove(b->ClientToScreen(wxPoint(b->GetClientSize().x / 2, b->GetClientSize().y / 2)));
    PumpEvents(120);
    b->SimulateMouseMove(false);
    PumpUntil([&] { return b->GetFadeStep() == 0; });
    // The steps below are counted from 0, so the test stops here if the fade has not run out.
    ASSERT_EQ(b->GetFadeStep(), 0);
    b->SimulateMouseMove(true);
    EXPECT_TRUE(b->IsHovered());
    // No events are pumped between these calls, so the button's own timer cannot add steps. The
    // fade goes 0, 1, 2, then back to 1 on leaving and up to 2 again on return, without jumping to
    // either end.
    b->SimulateTimer(CButtonST::kFadeTimerId);
    b->SimulateTimer(CButtonST::kFadeTimerId);
    EXPECT_EQ(b->GetFadeStep(), 2);
    b->SimulateMouseMove(false);
    b->SimulateTimer(CButtonST::kFadeTimerId);
    EXPECT_EQ(b->GetFadeStep(), 1);
    b->SimulateMouseMove(true);
    b->SimulateTimer(CButtonST::kFadeTimerId);
    EXPECT_EQ(b->GetFadeStep(), 2);
    // The fade also runs on its own timer.
    PumpUntil([&] { return b->GetFadeStep() == 5; });
    EXPECT_EQ(b->GetFadeStep(), 5);
    // Clicks reach the parent like those of any button.
    SendMouse(themed, wxEVT_LEFT_DOWN, 5, 5);
    SendMouse(themed, wxEVT_LEFT_UP, 5, 5);
    Press(themed, WXK_SPACE);
    // One click and one Space stroke make two commands.
    EXPECT_EQ(w.commands[202], 2);
}

// ---- thumbnail grid --------------------------------------------------------------------------------

TEST(ImageListCtrl, StateSheet) {
    ImageListSheet("image_list");
}
TEST(ImageListCtrl, StateSheet_Dpi144) {
    ImageListSheet("image_list");
}

TEST(ImageListCtrl, KeysWheelAndClicksMoveTheSelectionAndPostTheCommand) {
    CTestFrame w("Thumbnail grid", wxSize(Px(200), Px(140)));
    auto* list = new CImageListCtrl(w.panel, 301, wxPoint(Px(10), Px(10)), wxSize(Px(150), Px(80)));
    w.Show();
    // Without items the keys pass and a click selects nothing.
    EXPECT_FALSE(SendKey(list, wxEVT_KEY_DOWN, WXK_DOWN));
    SendMouse(list, wxEVT_LEFT_DOWN, 5, 5);
    SendMouse(list, wxEVT_LEFT_UP, 5, 5);
    EXPECT_EQ(list->GetSelection(), -1);
    // Counting starts here. A command still queued by the click on the empty grid would arrive
    // with the first pump below and upset the count, so none is expected.
    w.commands.clear();

    FillThumbnails(list, 60);
    const auto& rects = list->GetLayout().m_rects;
    // Counts how many leading items share the top edge of the first, because the row length
    // depends on the layout and the DPI.
    int perRow = 1;
    while (perRow < 60 && rects[perRow].top == rects[0].top) ++perRow;
    // The steps below need at least two columns and at least two rows; otherwise Right and Down
    // would not land on the items listed.
    ASSERT_GT(perRow, 1);
    ASSERT_LT(perRow, 60);

    struct Step {
        int key;
        int selection;
    };
    // With 4 items per row the selection should run 1, 5, 4, 0, 0, 59, 59, 0. The second Up and
    // the Down after End stay where they are, so eight keys post six commands.
    const Step steps[] = {{WXK_RIGHT, 1}, {WXK_DOWN, 1 + perRow}, {WXK_LEFT, perRow}, {WXK_UP, 0},
                          {WXK_UP, 0},    {WXK_END, 59},          {WXK_DOWN, 59},     {WXK_HOME, 0}};
    int posted = 0;
    for (const Step& s : steps) {
        // Read before the key is sent, because whether Up or Down has room to move depends on the
        // old selection.
        const int before = list->GetSelection();
        EXPECT_TRUE(SendKey(list, wxEVT_KEY_DOWN, s.key)) << s.key;
        EXPECT_EQ(list->GetSelection(), s.selection) << s.key;
        // Up on the first item and Down on the last do nothing; every move posts the command.
        const bool stays = (s.key == WXK_UP && before == 0) || (s.key == WXK_DOWN && before == 59);
        if (!stays) ++posted;
        // The command is posted, not sent at once, so it reaches the map only after the loop has
        // run.
        PumpEvents(10);
        EXPECT_EQ(w.commands[301], posted) << s.key;
    }
    // End scrolled the last row into view; Home scrolled back.
    EXPECT_EQ(list->GetLayout().m_vPos, 0);
    // Makes sure there is enough to scroll, so the wheel step below is not cut short by the end of
    // the range.
    ASSERT_GT(list->GetLayout().m_vRange, 240);
    SendMouse(list, wxEVT_MOUSEWHEEL, 5, 5, false, -120);
    EXPECT_EQ(list->GetLayout().m_vPos, 120);
    // Two notches up from 120 would reach -120; the position must stop at 0.
    SendMouse(list, wxEVT_MOUSEWHEEL, 5, 5, false, 240);
    EXPECT_EQ(list->GetLayout().m_vPos, 0);

    // A click selects the item under the pointer and the parent hears the button.
    const RECT& third = rects[2];
    // The view is back at the top, so the third item is visible and its rectangle can be used as
    // client coordinates.
    SendMouse(list, wxEVT_LEFT_DOWN, third.left + 3, third.top + 3);
    SendMouse(list, wxEVT_LEFT_UP, third.left + 3, third.top + 3);
    EXPECT_EQ(list->GetSelection(), 2);
    PumpEvents(10);
    EXPECT_EQ(w.commands[301], posted + 1);

    // Any negative index means no selection, while an index past the end falls back to the last
    // item, here 59 of 60.
    list->SetSelection(-5);
    EXPECT_EQ(list->GetSelection(), -1);
    list->SetSelection(500);
    EXPECT_EQ(list->GetSelection(), 59);
    list->RemoveImage(59);
    // Removing the selected item clears the selection; it does not move on to item 58.
    EXPECT_EQ(list->GetSelection(), -1);
    list->RemoveAll();
    EXPECT_EQ(list->GetImageCount(), 0);
    EXPECT_EQ(list->GetLayout().m_vRange, 0);
}

// ---- gradient bar -----------------------------------------------------------------------------------

TEST(ColorGradientBar, StateSheet) {
    GradientSheet("gradient_bar");
}
TEST(ColorGradientBar, StateSheet_Dpi144) {
    GradientSheet("gradient_bar");
}

namespace {

// Adds one gradient bar to the test window, with helpers that turn stops and positions into
// columns to click. The panel owns the bar.
struct CBarFrame : CTestFrame {
    CColorGradientBarST* bar = nullptr;
    CBarFrame() : CTestFrame("Gradient bar", wxSize(Px(360), Px(60))) {
        bar = new CColorGradientBarST(panel, 401, wxPoint(Px(10), Px(10)), wxSize(Px(320), Px(32)));
        Show();
    }
    // Pumps first because commands may still be queued. The result is the total since the window
    // was made, so tests compare it with an earlier total.
    int Posted() {
        PumpEvents(10);
        return commands[401];
    }
    // Reads the geometry and the stop anew on each call, because stops move during a test. The
    // index must name an existing stop.
    int MarkerCentre(int stop) const {
        const GradientBarGeometry g = bar->Geometry();
        return g.MarkerLeft(bar->GetStops()[stop].position) + g.markerWidth / 2;
    }
    // The column whose position is `p` (to 0.001).
    int ColumnFor(double p) const {
        // Takes the first column at or past the wanted position, so the real position can be
        // slightly larger; callers ask PositionAt for the exact value. Gives -1 when no column
        // reaches it.
        const GradientBarGeometry g = bar->Geometry();
        for (int x = 0; x < bar->GetClientSize().x; ++x)
            if (g.PositionAt(x) >= p) return x;
        return -1;
    }
};

}  // namespace

TEST(ColorGradientBar, ClickBetweenMarkersAddsAStopInTheGradientsColour) {
    CBarFrame w;
    ASSERT_EQ(w.bar->GetStops().size(), 2u);
    EXPECT_EQ(w.bar->GetStops()[0], (GradientStop{0xFF000000u, 0.0}));
    EXPECT_EQ(w.bar->GetSelectedStop(), 0);
    EXPECT_EQ(w.bar->GetMarkerWidth(), MulDiv(12, UiTestDpi(), 96));

    std::uint32_t before[kGradientTableSize];
    // A copy is needed because adding a stop changes the bar's own table, while the new stop's
    // colour is checked against the gradient as it was before.
    std::copy(w.bar->GetColorTable(), w.bar->GetColorTable() + kGradientTableSize, before);
    const int x = w.ColumnFor(0.374);
    const double exact = w.bar->Geometry().PositionAt(x);
    // A real click through the X server.
    wxUIActionSimulator sim;
    sim.MouseMove(w.bar->ClientToScreen(wxPoint(x, Px(16))));
    PumpEvents(40);
    sim.MouseClick();
    PumpEvents(80);
    ASSERT_EQ(w.bar->GetStops().size(), 3u);
    // A plain click stores the rounded position, so the expected colour is looked up at the
    // rounded place and not at the clicked column.
    const double rounded = RoundGradientPosition(exact);
    EXPECT_DOUBLE_EQ(w.bar->GetStops()[1].position, rounded);
    EXPECT_EQ(w.bar->GetStops()[1].colour, GradientTableColourAt(before, rounded));
    // Works out the blue channel independently of the table lookup: at a position of 0.37 it is
    // 0.37 * 511 * 255 / 512 + 0.5 = 94.67, cut to 94.
    EXPECT_EQ(w.bar->GetStops()[1].colour & 0xFF,
              static_cast<std::uint32_t>(rounded * 511 * 255 / 512 + 0.5));
    EXPECT_EQ(w.bar->GetSelectedStop(), 1);
    EXPECT_GE(w.Posted(), 1);

    // With Ctrl the position is kept to 0.001.
    const int x2 = w.ColumnFor(0.8);
    const double exact2 = w.bar->Geometry().PositionAt(x2);
    SendMouse(w.bar, wxEVT_LEFT_DOWN, x2, Px(16), true);
    SendMouse(w.bar, wxEVT_LEFT_UP, x2, Px(16), true);
    ASSERT_EQ(w.bar->GetStops().size(), 4u);
    // Index 2, because the new stop lies between the one added near 0.37 and the last stop at 1.
    EXPECT_DOUBLE_EQ(w.bar->GetStops()[2].position, exact2);
}

TEST(ColorGradientBar, DraggingOffDeletesAndDraggingBackPutsTheStopBack) {
    CBarFrame w;
    // With two stops dragging off does nothing.
    SendMouse(w.bar, wxEVT_LEFT_DOWN, w.MarkerCentre(1), Px(16));
    ASSERT_TRUE(w.bar->IsDragging());
    // A negative height is above the bar; the second drag leaves it at the bottom, so both sides
    // are covered.
    SendMouse(w.bar, wxEVT_MOTION, w.MarkerCentre(1), -Px(30));
    EXPECT_EQ(w.bar->GetStops().size(), 2u);
    SendMouse(w.bar, wxEVT_LEFT_UP, w.MarkerCentre(1), -Px(30));

    w.bar->SetStops({{0xFF000000u, 0.0}, {0xFF2080F0u, 0.5}, {0xFFFFFFFFu, 0.8}});
    // Taken after the stops are set, so commands from the setup do not count towards the drag.
    const int posted = w.Posted();
    SendMouse(w.bar, wxEVT_LEFT_DOWN, w.MarkerCentre(1), Px(16));
    EXPECT_EQ(w.bar->GetSelectedStop(), 1);
    SendMouse(w.bar, wxEVT_MOTION, w.MarkerCentre(1), w.bar->GetClientSize().y + Px(20));
    ASSERT_EQ(w.bar->GetStops().size(), 2u);
    // The dragged stop is gone and nothing is selected, but the drag goes on: the next motion
    // inside the bar brings it back.
    EXPECT_EQ(w.bar->GetSelectedStop(), -1);
    // A position of 0.3 lies between the remaining stops at 0 and 0.8, so the stop returns as
    // index 1 with its old colour.
    const int x = w.ColumnFor(0.3);
    SendMouse(w.bar, wxEVT_MOTION, x, Px(16));
    ASSERT_EQ(w.bar->GetStops().size(), 3u);
    EXPECT_EQ(w.bar->GetSelectedStop(), 1);
    EXPECT_EQ(w.bar->GetStops()[1].colour, 0xFF2080F0u);
    EXPECT_DOUBLE_EQ(w.bar->GetStops()[1].position, RoundGradientPosition(w.bar->Geometry().PositionAt(x)));
    // Dragged past the white stop at 0.8 it is reordered and stays selected.
    SendMouse(w.bar, wxEVT_MOTION, w.bar->GetClientSize().x + 50, Px(16));
    EXPECT_EQ(w.bar->GetSelectedStop(), 2);
    EXPECT_EQ(w.bar->GetStops()[2].colour, 0xFF2080F0u);
    SendMouse(w.bar, wxEVT_LEFT_UP, w.bar->GetClientSize().x + 50, Px(16));
    EXPECT_FALSE(w.bar->IsDragging());
    // Deleting, putting back and reordering must together have posted at least three commands.
    EXPECT_GT(w.Posted(), posted + 2);

    // A drag ends when the capture is lost.
    SendMouse(w.bar, wxEVT_LEFT_DOWN, w.MarkerCentre(0), Px(16));
    ASSERT_TRUE(w.bar->IsDragging());
    wxMouseCaptureLostEvent lost(w.bar->GetId());
    lost.SetEventObject(w.bar);
    w.bar->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(w.bar->IsDragging());
}

TEST(ColorGradientBar, KeysAndRightClick) {
    CBarFrame w;
    std::uint32_t before[kGradientTableSize];
    std::copy(w.bar->GetColorTable(), w.bar->GetColorTable() + kGradientTableSize, before);
    // Delete and right click leave two stops alone.
    Press(w.bar, WXK_DELETE);
    SendMouse(w.bar, wxEVT_RIGHT_UP, w.MarkerCentre(0), Px(16));
    EXPECT_EQ(w.bar->GetStops().size(), 2u);

    // Keypad plus: the midpoint, in the gradient's colour there.
    EXPECT_TRUE(SendKey(w.bar, wxEVT_KEY_DOWN, WXK_NUMPAD_ADD));
    ASSERT_EQ(w.bar->GetStops().size(), 3u);
    // The first stop is selected at the start, so the new one lands halfway between 0 and 1.
    EXPECT_DOUBLE_EQ(w.bar->GetStops()[1].position, 0.5);
    EXPECT_EQ(w.bar->GetStops()[1].colour, GradientTableColourAt(before, 0.5));
    EXPECT_EQ(w.bar->GetSelectedStop(), 1);

    // With Ctrl the arrow moves the selected stop by 0.01, from 0.5 to 0.51; without it the arrow
    // moves the selection to the next stop.
    EXPECT_TRUE(SendKey(w.bar, wxEVT_KEY_DOWN, WXK_RIGHT, true));
    EXPECT_DOUBLE_EQ(w.bar->GetStops()[1].position, 0.51);
    EXPECT_TRUE(SendKey(w.bar, wxEVT_KEY_DOWN, WXK_RIGHT));
    EXPECT_EQ(w.bar->GetSelectedStop(), 2);
    EXPECT_FALSE(SendKey(w.bar, wxEVT_KEY_DOWN, WXK_RIGHT)) << "at the last stop the key goes on";
    EXPECT_TRUE(SendKey(w.bar, wxEVT_KEY_DOWN, WXK_LEFT));
    EXPECT_TRUE(SendKey(w.bar, wxEVT_KEY_DOWN, WXK_LEFT));
    EXPECT_EQ(w.bar->GetSelectedStop(), 0);
    EXPECT_FALSE(SendKey(w.bar, wxEVT_KEY_DOWN, WXK_LEFT));

    // Three stops are left at this point, so the right click may delete the middle one; with two
    // it did nothing.
    SendMouse(w.bar, wxEVT_RIGHT_UP, w.MarkerCentre(1), Px(16));
    EXPECT_EQ(w.bar->GetStops().size(), 2u);
    EXPECT_EQ(w.bar->GetSelectedStop(), -1);
    // From no selection Right selects the first stop.
    EXPECT_TRUE(SendKey(w.bar, wxEVT_KEY_DOWN, WXK_RIGHT));
    EXPECT_EQ(w.bar->GetSelectedStop(), 0);
    // Keypad plus between stops too close together adds nothing but is still taken.
    w.bar->SetStops({{0xFF000000u, 0.0}, {0xFFFFFFFFu, 0.01}});
    // The midpoint here would be 0.005, between stops at 0 and 0.01.
    EXPECT_TRUE(SendKey(w.bar, wxEVT_KEY_DOWN, WXK_NUMPAD_ADD));
    EXPECT_EQ(w.bar->GetStops().size(), 2u);
}

TEST(ColorGradientBar, StopsFromFilesAreMadeSafe) {
    CBarFrame w;
    w.bar->SetSelectedStop(1);
    // A single stop is too few and 3.5 is out of range; the bar must turn this into two stops at 0
    // and 1, which also keeps the selected index 1 valid.
    w.bar->SetStops({{0xFF00FF00u, 3.5}});
    ASSERT_EQ(w.bar->GetStops().size(), 2u);
    EXPECT_DOUBLE_EQ(w.bar->GetStops()[0].position, 0.0);
    EXPECT_DOUBLE_EQ(w.bar->GetStops()[1].position, 1.0);
    EXPECT_EQ(w.bar->GetSelectedStop(), 1);
    // Given out of order and partly out of range. Sorted by position it is -0.5, 0.4, 0.9, so blue
    // comes first and green last.
    w.bar->SetStops({{0xFF00FF00u, 0.9}, {0xFF0000FFu, -0.5}, {0xFFFF0000u, 0.4}});
    EXPECT_EQ(w.bar->GetStops()[0].colour, 0xFF0000FFu);
    EXPECT_EQ(w.bar->GetStops()[2].colour, 0xFF00FF00u);
    w.bar->SetSelectedStop(7);
    EXPECT_EQ(w.bar->GetSelectedStop(), -1);
    // A bar squeezed narrower than its markers still paints and maps clicks.
    w.bar->SetSize(Px(6), Px(32));
    PumpEvents(40);
    // The press lies far to the right of a bar only 6 wide, narrower than one marker of 12.
    // Positions must still end up between 0 and 1; a result that is not a number would fail both
    // checks.
    SendMouse(w.bar, wxEVT_LEFT_DOWN, 100, Px(16));
    SendMouse(w.bar, wxEVT_LEFT_UP, 3, Px(16));
    for (const GradientStop& s : w.bar->GetStops()) {
        EXPECT_GE(s.position, 0.0);
        EXPECT_LE(s.position, 1.0);
    }
}

TEST(ColorGradientBar, CheckerShowsUnderTransparency) {
    CBarFrame w;
    // Both stops have an alpha of 0, so their red must not tint the pattern at all.
    w.bar->SetStops({{0x00FF0000u, 0.0}, {0x00FF0000u, 1.0}});
    const wxImage image = GrabClient(w.bar);
    // The middle of the bar keeps clear of the markers at both ends.
    const int x = w.bar->GetClientSize().x / 2 + 2;
    // 5-pixel squares of grey and white alternate down a column and along a row.
    for (int y = 0; y + 10 < image.GetHeight(); ++y) {
        // The pattern repeats after 10 pixels and flips after 5, and the loop stops early so that
        // y + 10 stays inside the image. These distances are not scaled, so the squares keep their
        // size at any DPI.
        const std::uint32_t c = Rgb(image, x, y);
        EXPECT_TRUE(c == 0x808080u || c == 0xFFFFFFu) << y;
        EXPECT_EQ(c, Rgb(image, x, y + 10)) << y;
        EXPECT_NE(c, Rgb(image, x, y + 5)) << y;
        EXPECT_NE(c, Rgb(image, x + 5, y)) << y;
    }
}
