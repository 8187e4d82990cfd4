// The preview window over a real preview control showing the card sample: real mouse drags through the
// X server, a box raised in mid-drag, bursts of size events, and screenshots of the rendered card.
#include "app/preview_window.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/wx_render_scheduler.h"
#include "controls/xmessage_box.h"
#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "imaging/dib.h"
#include "platform/message_sink.h"
#include "support/recording_sink.h"
#include "ui_support/ui_support.h"

namespace {

class CWindowHost : public IPreviewHost {
public:
    bool IsPreviewShown() override { return true; }
    void Repaint(bool updateNow) override {
        ++repaints;
        if (updateNow) ++immediateRepaints;
        if (window) window->Redraw(updateNow);
    }
    void RefreshPagesAfterDrag(bool) override { ++pageRefreshes; }
    int GetDpi() override { return UiTestDpi(); }
    void PostToUiThread(std::function<void()> task) override { wxTheApp->CallAfter(std::move(task)); }

    CPreviewWindow* window = nullptr;
    int repaints = 0;
    int immediateRepaints = 0;
    int pageRefreshes = 0;
};

class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("LUMIVEX_DATA");
        const std::string folder = data ? data : std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/";
        const std::string card = std::string(LUMIVEX_BINARY_DIR) + "/examples/card.lvp";
        if (!std::filesystem::exists(folder + "models.dat") || !std::filesystem::exists(card))
            GTEST_SKIP() << "models.dat or the card sample is not built";
        m_savedData = g_DataFolder;
        m_savedTextures = g_TexturesFolder;
        g_DataFolder = folder;
        if (g_DataFolder.back() != '/') g_DataFolder += '/';
        g_TexturesFolder = std::string(LUMIVEX_SOURCE_DIR) + "/data/textures/";
        SetMessageSink(&m_sink);
        m_restore = true;

        view = std::make_unique<CStaticGLView>(1024);
        view->SetHost(&host);
        view->SetScheduler(&scheduler);
        frame = new wxFrame(nullptr, wxID_ANY, "Preview", wxPoint(40, 40), wxSize(560, 420));
        window = new CPreviewWindow(frame, CStaticGLView::kControlId, *view);
        host.window = window;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(window, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Raise();
        PumpEvents(150);
        view->InitPreview();
        ASSERT_EQ(view->LoadProject(card, "", 0, 0, 1), 0);
        view->ResetUndoHistory();
        view->m_autoPreview = 1;
        view->RequestRender(1);
        ASSERT_TRUE(WaitForFullRender());
    }

    void TearDown() override {
        if (!m_restore) return;
        if (frame) {
            host.window = nullptr;
            delete frame;
            PumpEvents(30);
        }
        view.reset();
        SetMessageSink(nullptr);
        g_DataFolder = m_savedData;
        g_TexturesFolder = m_savedTextures;
    }

    bool WaitForFullRender() {
        return PumpUntil([&] { return view->m_fullRender == 1 && !view->HasRenderThread(); }) &&
               (PumpEvents(60), true);
    }
    wxPoint Screen(int x, int y) const { return window->ClientToScreen(wxPoint(x, y)); }
    // Grows the frame by (dx, dy) and waits until the preview got its new size: the toolkit sizes the
    // children only once the X server confirmed the frame's size, which a loaded machine delays.
    bool GrowFrame(int dx, int dy) {
        const wxSize before = window->GetClientSize();
        frame->SetSize(frame->GetSize() + wxSize(dx, dy));
        return PumpUntil([&] { return window->GetClientSize() != before; }, 15000);
    }
    // What the preview has been sent of the pointer: the last position and whether a press arrived.
    struct CPointerWatch : wxEventFilter {
        explicit CPointerWatch(wxWindow* w) : window(w) { wxEvtHandler::AddFilter(this); }
        ~CPointerWatch() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override {
            if (event.GetEventObject() == window) {
                if (event.GetEventType() == wxEVT_MOTION)
                    seen = static_cast<wxMouseEvent&>(event).GetPosition();
                else if (event.GetEventType() == wxEVT_LEFT_DOWN)
                    pressed = true;
            }
            return Event_Skip;
        }
        wxWindow* window;
        wxPoint seen{-1, -1};
        bool pressed = false;
    };
    // Presses the left button at (x, y) of the preview and moves by (dx, dy) in steps of 10 pixels. Each
    // step waits until the preview has seen it: on a loaded machine the X server delivers late, and a
    // step still on its way when the next is sent would be missed by the drag.
    void PressAndMove(wxUIActionSimulator& sim, int x, int y, int dx, int dy) {
        CPointerWatch watch(window);
        sim.MouseMove(Screen(x, y));
        PumpUntil([&] { return watch.seen == wxPoint(x, y); }, 5000);
        PumpEvents(40);
        sim.MouseDown();
        PumpUntil([&] { return watch.pressed; }, 5000);
        PumpEvents(40);
        const int steps = std::max(std::abs(dx), std::abs(dy)) / 10;
        for (int i = 1; i <= steps; ++i) {
            const wxPoint to(x + dx * i / steps, y + dy * i / steps);
            sim.MouseMove(Screen(to.x, to.y));
            PumpUntil([&] { return watch.seen == to; }, 5000);
            PumpEvents(20);
        }
        PumpEvents(60);
    }

    void ShowsTheCard() {
        EXPECT_FALSE(SaveShot(frame, "preview_window_card").empty());
        // The composed picture has the client's size; the card sits in its middle on the white background.
        CDib picture;
        const wxSize client = window->GetClientSize();
        ASSERT_TRUE(view->ComposeClientImage(&picture, client.x, client.y));
        EXPECT_EQ(picture.GetPixel(2, 2), 0xFFFFFFFFu);
        EXPECT_NE(picture.GetPixel(client.x / 2, client.y / 2), 0xFFFFFFFFu);

        // The output frame of the save dialogs: shaded outside, as the window shows it.
        RECT area;
        view->GetPreviewArea(&area);
        view->SetFrameRect(1, area.left + client.x / 4, area.top + client.y / 4, area.right - client.x / 4,
                           area.bottom - client.y / 4, 1);
        PumpEvents(60);
        EXPECT_FALSE(SaveShot(frame, "preview_window_frame").empty());
        ASSERT_TRUE(view->ComposeClientImage(&picture, client.x, client.y));
        EXPECT_EQ(picture.GetPixel(2, 2), 0xFFBFBFBFu) << "white shaded with a quarter of black";
    }

    CWindowHost host;
    CWxRenderScheduler scheduler;
    std::unique_ptr<CStaticGLView> view;
    wxFrame* frame = nullptr;
    CPreviewWindow* window = nullptr;

private:
    CRecordingSink m_sink;
    std::string m_savedData, m_savedTextures;
    bool m_restore = false;
};

}  // namespace

TEST_F(PreviewWindowTest, ShowsTheRenderedCard) {
    ShowsTheCard();
}
TEST_F(PreviewWindowTest, ShowsTheRenderedCard_Dpi144) {
    ShowsTheCard();
}

TEST_F(PreviewWindowTest, LeftDragTurnsTheCameraAndOneUndoRestoresIt) {
    const double before = view->GetCameraRotation(1);
    const double tilt = view->GetCameraRotation(0);
    const int states = view->GetUndoStateCount();
    wxUIActionSimulator sim;
    PressAndMove(sim, 150, 150, 100, 0);
    EXPECT_TRUE(view->IsMouseDragActive());
    EXPECT_TRUE(window->HasCapture());
    EXPECT_EQ(view->m_fullRender, 0) << "quick previews while dragging";
    EXPECT_GT(host.immediateRepaints, 0);
    EXPECT_GT(host.pageRefreshes, 0);
    sim.MouseUp();
    PumpEvents(60);
    EXPECT_FALSE(window->HasCapture());
    EXPECT_EQ(view->GetDragMode(), CStaticGLView::kDragNone);
    EXPECT_NEAR(view->GetCameraRotation(1), NormalizeAngle(before + 50.0), 1e-9);
    EXPECT_NEAR(view->GetCameraRotation(0), tilt, 1e-9);
    EXPECT_EQ(view->GetUndoStateCount(), states + 1);
    ASSERT_TRUE(WaitForFullRender());

    view->StepUndo(1);
    EXPECT_NEAR(view->GetCameraRotation(1), before, 1e-9);
    ASSERT_TRUE(WaitForFullRender());
}

TEST_F(PreviewWindowTest, ShiftDragMovesTheCard) {
    const double x = view->GetObjectPosition(0, -1);
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_SHIFT);
    PressAndMove(sim, 150, 150, 40, 0);
    EXPECT_EQ(view->GetDragMode(), CStaticGLView::kDragMoveObject);
    sim.MouseUp();
    sim.KeyUp(WXK_SHIFT);
    PumpEvents(60);
    // 200 pixels are one unit; the first step snaps to whole pixels of the start.
    EXPECT_NEAR(view->GetObjectPosition(0, -1) - x, 0.2, 0.0051);
    EXPECT_EQ(view->GetUndoIndex(), 1);
    ASSERT_TRUE(WaitForFullRender());
}

TEST_F(PreviewWindowTest, BoxRaisedInMidDragLeavesNoDragBehind) {
    const double before = view->GetCameraRotation(1);
    wxUIActionSimulator sim;
    PressAndMove(sim, 150, 150, 40, 0);
    ASSERT_TRUE(view->IsMouseDragActive());
    bool shown = false;
    WhenModal([&] {
        if (auto* box = dynamic_cast<wxDialog*>(FindTopWindow(frame))) {
            shown = true;
            box->EndModal(IDOK);
        }
    });
    XMessageBox(frame, "A message in mid-drag", "Lumivex", MB_OK, &g_Language);
    PumpEvents(60);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(view->IsMouseDragActive());
    EXPECT_EQ(view->GetDragMode(), CStaticGLView::kDragNone);
    EXPECT_EQ(view->GetUndoSuspendCount(), 0);
    EXPECT_EQ(view->GetUndoIndex(), 1) << "the drag so far is one undo step";
    ASSERT_TRUE(WaitForFullRender()) << "the full render follows";

    // The button is still down: further moves and its release change nothing.
    const double after = view->GetCameraRotation(1);
    sim.MouseMove(Screen(250, 150));
    PumpEvents(60);
    sim.MouseUp();
    PumpEvents(60);
    EXPECT_EQ(view->GetCameraRotation(1), after);
    EXPECT_EQ(view->GetUndoIndex(), 1);
    view->StepUndo(1);
    EXPECT_NEAR(view->GetCameraRotation(1), before, 1e-9);
    ASSERT_TRUE(WaitForFullRender());
}

TEST_F(PreviewWindowTest, SizeBurstGivesQuickPreviewsAndOneFullRenderAfterIt) {
    const int starts = view->GetFullRenderStarts();
    const int immediate = host.immediateRepaints;
    // A quiet spell far longer than a pump, so that a slow machine cannot end the burst between events.
    window->SetSizingQuietMs(3000);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(GrowFrame(12, 8));
        EXPECT_TRUE(window->IsSizing());
        EXPECT_EQ(view->GetDragMode(), CStaticGLView::kDragSizeMove);
    }
    PumpEvents(60);
    EXPECT_EQ(view->GetFullRenderStarts(), starts) << "no full render while sizing";
    ASSERT_TRUE(PumpUntil([&] { return !window->IsSizing(); }, 15000));
    EXPECT_GT(host.immediateRepaints, immediate) << "the new size got a quick preview";
    ASSERT_TRUE(WaitForFullRender());
    PumpEvents(400);
    EXPECT_EQ(view->GetFullRenderStarts(), starts + 1);
    RECT area;
    view->GetPreviewArea(&area);
    EXPECT_EQ(area.Width(), window->GetClientSize().x);
    EXPECT_EQ(view->GetUndoSuspendCount(), 0);
    SaveShot(frame, "preview_window_resized");
}

TEST_F(PreviewWindowTest, MainWindowLosingTheFocusEndsTheDrag) {
    wxUIActionSimulator sim;
    PressAndMove(sim, 150, 150, 30, 0);
    ASSERT_TRUE(view->IsMouseDragActive());
    wxActivateEvent deactivated(wxEVT_ACTIVATE, false);
    frame->GetEventHandler()->ProcessEvent(deactivated);
    EXPECT_FALSE(view->IsMouseDragActive());
    EXPECT_FALSE(window->HasCapture());
    EXPECT_EQ(view->GetUndoSuspendCount(), 0);
    EXPECT_EQ(view->GetUndoIndex(), 1);
    sim.MouseUp();
    PumpEvents(60);
    ASSERT_TRUE(WaitForFullRender());
}

TEST_F(PreviewWindowTest, PressWhileSizingEndsTheSizingFirst) {
    // A quiet spell that a loaded machine cannot outlast between the size event and the press.
    const int quietMs = 4000;
    window->SetSizingQuietMs(quietMs);
    ASSERT_TRUE(GrowFrame(20, 10));
    ASSERT_TRUE(window->IsSizing());
    wxUIActionSimulator sim;
    PressAndMove(sim, 150, 150, 20, 0);
    ASSERT_TRUE(PumpUntil([&] { return view->IsMouseDragActive(); }, 15000));
    EXPECT_FALSE(window->IsSizing());
    EXPECT_EQ(view->GetDragMode(), CStaticGLView::kDragCamera);
    PumpEvents(quietMs + 200);  // past the quiet spell: the drag goes on
    EXPECT_TRUE(view->IsMouseDragActive());
    sim.MouseUp();
    PumpEvents(60);
    EXPECT_EQ(view->GetUndoSuspendCount(), 0);
    ASSERT_TRUE(WaitForFullRender());
}
