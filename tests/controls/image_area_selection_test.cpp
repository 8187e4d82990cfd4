/*
 * Drives an image view in a real frame with simulated mouse input and hand-made events.
 * CViewWindow builds the frame, view and status bar, loads a generated picture and counts the
 * view's notices to its parent. The tests turn client points into image pixels with ClientToImage,
 * act on the view, and compare selection, zoom, scroll position and status texts. Simulated input
 * needs PumpEvents before its effect can be read; events passed to ProcessEvent take effect at
 * once.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "controls/dpi_support.h"
#include "controls/image_area_selection.h"
#include "imaging/dib.h"
#include "ui_support/ui_support.h"

namespace {

enum { ID_VIEW = 3001 };

// A picture with a colour ramp, a grid every 50 pixels and a transparent corner.
void MakePicture(CDib& dib, int width, int height) {
    ASSERT_TRUE(dib.Create(width, height, true));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each ramp runs from 0 to just under 255: x = 500 in a width of 1000 gives 127. The
            // two tests below overwrite it in order, so the transparent corner also covers the
            // grid lines that cross it.
            std::uint32_t pixel = 0xFF000000u | (static_cast<std::uint32_t>(x * 255 / width) << 16) |
                                  (static_cast<std::uint32_t>(y * 255 / height) << 8) | 0x60u;
            if (x % 50 == 0 || y % 50 == 0) pixel = 0xFFFFFFFFu;
            if (x < 60 && y < 40) pixel = 0x00000000u;
            dib.GetRow(y)[x] = pixel;
        }
    }
}

struct CViewWindow {
    wxFrame* frame = nullptr;
    CImageAreaSelection* view = nullptr;
    wxStatusBar* status = nullptr;
    int notices = 0;

    explicit CViewWindow(int width = 1000, int height = 800) {
        auto px = [](int v) { return ScaleX(nullptr, v); };
        frame = new wxFrame(nullptr, wxID_ANY, "Image view", wxPoint(px(20), px(20)), wxSize(px(460), px(380)));
        view = new CImageAreaSelection(frame, ID_VIEW);
        status = frame->CreateStatusBar();
        view->AttachStatusBar(status);
        // The handler keeps a pointer to this object, so a CViewWindow must stay where it was
        // built. The id check leaves out button events from other windows.
        frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            if (e.GetId() == ID_VIEW) ++notices;
        });
        frame->Show();
        PumpEvents(80);
        CDib picture;
        MakePicture(picture, width, height);
        view->SetImage(picture, "", 32);
        PumpEvents(40);
    }
    ~CViewWindow() {
        frame->Destroy();
        PumpEvents(20);
    }
    wxPoint Screen(const wxPoint& client) const { return view->ClientToScreen(client); }
    // Both points are in the view's client coordinates. The stop half way gives the view a move
    // with the button down before the final one, and the pauses let each step be handled before
    // the next.
    void Drag(const wxPoint& from, const wxPoint& to) {
        wxUIActionSimulator sim;
        sim.MouseMove(Screen(from));
        PumpEvents(30);
        sim.MouseDown();
        PumpEvents(30);
        sim.MouseMove(Screen((from + to) / 2));
        PumpEvents(30);
        sim.MouseMove(Screen(to));
        PumpEvents(30);
        sim.MouseUp();
        PumpEvents(40);
    }
};

void Wheel(CImageAreaSelection* view, const wxPoint& at, int rotation, bool control) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetPosition(at);
    wheel.m_wheelRotation = rotation;
    // With a delta of 120, a rotation of 120 is one notch and -120 one notch back.
    wheel.m_wheelDelta = 120;
    wheel.m_controlDown = control;
    wheel.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(wheel);
}

}  // namespace

TEST(ImageAreaSelection, CtrlWheelKeepsThePixelUnderThePointer) {
    CViewWindow w;
    const wxPoint pointer(137, 91);
    // Taken before any zoom, this pixel is the reference for all ten steps, so a drift that builds
    // up over several steps shows as well.
    const wxPoint pixel = w.view->ClientToImage(pointer);
    int zoom = w.view->GetZoomIndex();
    for (int step = 0; step < 5; ++step) {
        Wheel(w.view, pointer, 120, true);
        EXPECT_EQ(w.view->GetZoomIndex(), ++zoom);
        EXPECT_EQ(w.view->ClientToImage(pointer), pixel) << "zoom " << ZoomPercent(zoom);
    }
    for (int step = 0; step < 5; ++step) {
        Wheel(w.view, pointer, -120, true);
        EXPECT_EQ(w.view->ClientToImage(pointer), pixel) << "zoom " << ZoomPercent(w.view->GetZoomIndex());
    }
    EXPECT_EQ(w.view->GetZoomIndex(), kZoomDefaultIndex);
    EXPECT_EQ(w.notices, 10) << "every wheel zoom tells the parent";
    EXPECT_EQ(w.status->GetStatusText(0), "  100%");
    // Without Ctrl the wheel scrolls by 20 pixels at 100%.
    const wxPoint before = w.view->GetScrollPosition();
    Wheel(w.view, pointer, -120, false);
    EXPECT_EQ(w.view->GetScrollPosition(), before + wxPoint(0, 20));
}

TEST(ImageAreaSelection, ANewSelectionIsNeverReversedAndGripsResize) {
    CViewWindow w;
    EXPECT_EQ(w.view->GetSelectionRect(), (RECT{0, 0, 1000, 800}));
    // Dragged from a point up and to the left: stays at the start with the minimum size.
    const wxPoint start(200, 150);
    const wxPoint startPixel = w.view->ClientToImage(start);
    // The end lies 80 pixels left of and 90 above the start. Neither edge may cross the start, so
    // the result is one pixel each way instead of a flipped rectangle.
    w.Drag(start, wxPoint(120, 60));
    RECT sel = w.view->GetSelectionRect();
    EXPECT_EQ(sel.left, startPixel.x);
    EXPECT_EQ(sel.top, startPixel.y);
    EXPECT_EQ(sel.Width(), 1);
    EXPECT_EQ(sel.Height(), 1);
    EXPECT_EQ(w.view->GetDragMode(), kDragNone);
    // Dragged down and to the right: the rectangle follows the pointer.
    w.Drag(wxPoint(100, 80), wxPoint(260, 200));
    const wxPoint a = w.view->ClientToImage(wxPoint(100, 80));
    const wxPoint b = w.view->ClientToImage(wxPoint(260, 200));
    EXPECT_EQ(w.view->GetSelectionRect(), (RECT{a.x, a.y, b.x, b.y}));
    EXPECT_GT(w.notices, 2);

    // The bottom-right grip moves the right and bottom edges.
    const wxPoint corner = w.view->ImageToClient(wxPoint(b.x, b.y));
    // The first number of a grip is the column (0 left, 1 middle, 2 right), the second the row;
    // {1, 1} is the inside. At 100% a client pixel is an image pixel, so the drag's (30, 20) is
    // added unchanged.
    EXPECT_EQ(w.view->HitGrip(corner), (Grip{2, 2}));
    w.Drag(corner, corner + wxPoint(30, 20));
    EXPECT_EQ(w.view->GetSelectionRect(), (RECT{a.x, a.y, b.x + 30, b.y + 20}));
    // The left grip past the right edge stops at a width of one with the right edge fixed.
    const wxPoint left = w.view->ImageToClient(wxPoint(a.x, (a.y + b.y) / 2));
    EXPECT_EQ(w.view->HitGrip(left), (Grip{0, 1}));
    // The selection is 160 + 30 = 190 wide here, so a drag of 250 overshoots the right edge by 60.
    w.Drag(left, left + wxPoint(250, 0));
    sel = w.view->GetSelectionRect();
    EXPECT_EQ(sel.right, b.x + 30);
    EXPECT_EQ(sel.left, b.x + 29);
    // Inside: a move keeps the size.
    w.view->SetSelection(RECT{100, 100, 200, 180});
    PumpEvents(20);
    const wxPoint inside = w.view->ImageToClient(wxPoint(150, 140));
    EXPECT_EQ(w.view->HitGrip(inside), (Grip{1, 1}));
    w.Drag(inside, inside + wxPoint(-40, 25));
    EXPECT_EQ(w.view->GetSelectionRect(), (RECT{60, 125, 160, 205}));
    // A capture loss ends a drag.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    // After the move the selection covers x 60 to 160 and y 125 to 205. The old point shows pixel
    // (150, 140), still inside, so the press starts a move.
    down.SetPosition(inside);
    w.view->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(w.view->GetDragMode(), kDragMove);
    wxMouseCaptureLostEvent lost;
    w.view->GetEventHandler()->ProcessEvent(lost);
    EXPECT_EQ(w.view->GetDragMode(), kDragNone);
    // The hand-made event told the view of a loss that did not really happen, so a capture still
    // held is given back here.
    if (w.view->HasCapture()) w.view->ReleaseMouse();
}

// A global, since the assert handler is a plain function pointer and cannot carry a counter of its
// own.
int g_CaptureAssertions = 0;
void CountCaptureAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    ++g_CaptureAssertions;
}

// A dialog closed in the middle of a drag (Escape) takes the view with the mouse still held: the view lets
// the mouse go as it goes.
TEST(ImageAreaSelection, DestroyedDuringADragLetsTheMouseGo) {
    CViewWindow w;
    wxUIActionSimulator sim;
    sim.MouseMove(w.Screen(wxPoint(200, 150)));
    PumpEvents(30);
    sim.MouseDown();
    PumpEvents(30);
    sim.MouseMove(w.Screen(wxPoint(260, 200)));
    PumpEvents(30);
    // Without the capture the rest of the test would prove nothing.
    ASSERT_TRUE(w.view->HasCapture());
    g_CaptureAssertions = 0;
    // wxWidgets asserts when a window is destroyed while it holds the mouse. The counting handler
    // is in place for the deletion alone.
    const wxAssertHandler_t previous = wxSetAssertHandler(CountCaptureAssertion);
    delete w.view;
    w.view = nullptr;
    wxSetAssertHandler(previous);
    EXPECT_EQ(g_CaptureAssertions, 0);
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
    // Lets the simulated button up, so that the next test does not start with it pressed.
    sim.MouseUp();
    PumpEvents(30);
}

TEST(ImageAreaSelection, SmallImageIsCentredAndStatusShowsTheFile) {
    CViewWindow w(100, 60);
    const wxSize client = w.view->GetClientSize();
    EXPECT_EQ(w.view->ImageToClient(wxPoint(0, 0)), wxPoint((client.x - 100) / 2, (client.y - 60) / 2));
    EXPECT_EQ(w.view->GetScrollRange(), wxPoint(0, 0));
    // Valid indices end at kZoomCount - 1. The refused call must leave the zoom alone, and the
    // step after it doubles the 100x60 picture to 200x120, centred again.
    EXPECT_FALSE(w.view->SetZoomIndex(kZoomCount, true));
    EXPECT_TRUE(w.view->SetZoomIndex(kZoomDefaultIndex + 1, true));
    EXPECT_EQ(w.view->ImageToClient(wxPoint(0, 0)), wxPoint((client.x - 200) / 2, (client.y - 120) / 2));

    const std::string path = (std::filesystem::temp_directory_path() / "lumivex_view_test.png").string();
    CDib picture;
    MakePicture(picture, 120, 90);
    ASSERT_TRUE(picture.SavePng(path, 32, 96));
    EXPECT_NE(w.view->LoadImageFile(path), 0);
    // Eight characters reach up to the second x; what follows it is left unchecked.
    EXPECT_EQ(w.status->GetStatusText(1).Left(8), " 120x90x");
    EXPECT_TRUE(w.status->GetStatusText(2).EndsWith(" B") || w.status->GetStatusText(2).EndsWith("KB"));
    EXPECT_EQ(w.status->GetStatusText(3), " " + path);
    // A file that cannot be read keeps the image and the texts.
    EXPECT_EQ(w.view->LoadImageFile(path + ".missing"), 0);
    EXPECT_TRUE(w.view->HasImage());
    EXPECT_EQ(w.status->GetStatusText(3), " " + path);
    std::filesystem::remove(path);
}

TEST(ImageAreaSelection, Shot) {
    CViewWindow w;
    // This selection cuts through the transparent corner and several grid lines, so the shot shows
    // its frame over both.
    w.view->SetSelection(RECT{40, 30, 220, 170});
    SaveShot(w.frame, "image_area_selection");
}

// The body is that of Shot and sets no DPI itself; the scale has to come from the surroundings the
// test runs in.
TEST(ImageAreaSelection, Shot_Dpi144) {
    CViewWindow w;
    w.view->SetSelection(RECT{40, 30, 220, 170});
    SaveShot(w.frame, "image_area_selection");
}
