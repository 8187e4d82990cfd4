// Mouse drags over the preview (camera, zoom, object move and turn), drag ends of every kind, window
// sizing and minimising, and the picture composed for the preview window.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "document/preview_test_helpers.h"

using namespace preview_test;

namespace {

// The counters tell apart a refresh of the pages as such and one that includes the object's
// transformation. A transformation refresh raises both, so the second can never exceed the first.
class CDragHost : public CRecordingHost {
public:
    void RefreshPagesAfterDrag(bool transformation) override {
        ++pageRefreshes;
        if (transformation) ++transformationRefreshes;
    }
    int pageRefreshes = 0;
    int transformationRefreshes = 0;
};

// The fixture puts its own host in place of the one the base class set up, so that page refreshes
// can be counted. Repaints and posted calls of these tests are therefore found in dragHost, not in
// host.
struct CMouseFixture : CPreviewFixture {
    explicit CMouseFixture(int bufferSize = 512, int cw = 120, int ch = 90)
        : CPreviewFixture(bufferSize, cw, ch) {
        view->SetHost(&dragHost);
        // The history starts from the box scene.
        view->ResetUndoHistory();
        // The counter is cleared after the reset, so what building the scene and the reset
        // recorded is not taken for the drag's undo steps.
        undoStates = 0;
    }
    // Members of this class are destroyed before the base class, so the view has to drop dragHost
    // first. Otherwise it would hold a dead host while the base is torn down.
    ~CMouseFixture() { view->SetHost(nullptr); }
    // Leaves a completed full render in the buffer.
    void ShowFullRender() {
        view->m_autoPreview = 1;
        // The opacity is changed relative to its present value, since setting an equal one might
        // start nothing. The rest must run in this order: the timer fires after 200 ms, the worker
        // finishes, and the posted call is run.
        view->SetShadowOpacity(view->GetScene().GetShadowOpacity() + 0.1f, 1);
        clock.Advance(200);
        FinishWorker();
        dragHost.RunPosted();
        // A failing ASSERT leaves only this helper, not the calling test, and it requires the
        // function to return void.
        ASSERT_EQ(view->m_fullRender, 1);
        // The opacity change was itself an undo step and caused repaints. Clearing both lets a
        // test count from zero.
        undoStates = 0;
        dragHost.repaints = 0;
    }
    CDragHost dragHost;
};

enum class Button { Left, Right };

// A case is a press at a fixed point, a list of positions and one number to read. Only the
// difference of that number over the drag is compared, so the scene's starting values do not
// matter.
struct CDragCase {
    const char* name;
    Button button;
    int flags;
    std::vector<std::pair<int, int>> moves;  // mouse positions after the press at (60, 45)
    std::function<double(CStaticGLView&)> read;
    double change;  // expected change of read() over the drag
    bool transformationRefreshed;
};

// Per pixel the camera and the object turn half a degree, the object moves 0.005 units and the
// zoom changes by 1. From 60 to 160 the camera turns 50 degrees however the way is divided. A move
// of 1000 pixels would be 5 units and stops at 2, and 9 pixels with Ctrl give 4 degrees, not 4.5.
std::vector<CDragCase> DragCases() {
    auto camX = [](CStaticGLView& v) { return v.GetCameraRotation(0); };
    auto camY = [](CStaticGLView& v) { return v.GetCameraRotation(1); };
    // The object index -1 reads the current object, the one the mouse moves.
    auto posX = [](CStaticGLView& v) { return v.GetObjectPosition(0, -1); };
    auto posZ = [](CStaticGLView& v) { return v.GetObjectPosition(2, -1); };
    auto rotX = [](CStaticGLView& v) { return v.GetObjectRotation(0, -1); };
    auto rotY = [](CStaticGLView& v) { return v.GetObjectRotation(1, -1); };
    auto zoom = [](CStaticGLView& v) { return static_cast<double>(v.GetZoom()); };
    const int shift = CStaticGLView::kMouseShift, ctrl = CStaticGLView::kMouseCtrl;
    return {
        {"camera turns half a degree per pixel",
         Button::Left,
         0,
         {{80, 45}, {110, 45}, {160, 45}},
         camY,
         50.0,
         false},
        {"moving down tilts the camera up", Button::Left, 0, {{60, 55}, {60, 65}}, camX, -10.0, false},
        {"Shift moves the object along x", Button::Left, shift, {{100, 45}}, posX, 0.2, true},
        {"Shift and vertical moves go along z", Button::Left, shift, {{60, 15}}, posZ, -0.15, true},
        {"Shift keeps the object within 2 units", Button::Left, shift, {{60 + 1000, 45}}, posX, 2.0, true},
        {"Ctrl turns the object about y", Button::Left, ctrl, {{90, 45}}, rotY, 15.0, true},
        {"Ctrl halves odd steps toward zero", Button::Left, ctrl, {{60, 54}}, rotX, 4.0, true},
        {"Shift wins over Ctrl", Button::Left, shift | ctrl, {{100, 45}}, posX, 0.2, true},
        {"right button zooms", Button::Right, 0, {{60, 50}, {60, 55}}, zoom, 10.0, false},
    };
}

}  // namespace

TEST(PreviewMouse, DragsChangeTheSceneAsOneUndoStep) {
    for (const CDragCase& c : DragCases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh scene and history, so neither a moved object nor an undo step
        // reaches the next case.
        CMouseFixture f;
        // With automatic rendering on, the missing timer during the drag is due to the drag
        // itself, and the timer after the release can be expected.
        f.view->m_autoPreview = 1;
        const double before = c.read(*f.view);
        if (c.button == Button::Left)
            f.view->OnLButtonDown(60, 45, c.flags);
        else
            f.view->OnRButtonDown(60, 45, c.flags);
        EXPECT_TRUE(f.view->IsMouseDragActive());
        for (auto [x, y] : c.moves) f.view->OnMouseMove(x, y, c.flags);
        EXPECT_NEAR(c.read(*f.view) - before, c.change, 1e-9);
        EXPECT_EQ(f.undoStates, 0) << "nothing is recorded while the drag lasts";
        EXPECT_FALSE(f.clock.IsTimerSet(CStaticGLView::kTimerStartRender)) << "no full render during a drag";
        EXPECT_GT(f.dragHost.pageRefreshes, 0);
        EXPECT_EQ(f.dragHost.transformationRefreshes > 0, c.transformationRefreshed);

        // The button is released where the last move ended, so the release adds no motion. Its
        // flags are 0 because a key let go before the button must not keep the drag open.
        const auto [ux, uy] = c.moves.back();
        if (c.button == Button::Left)
            f.view->OnLButtonUp(ux, uy, 0);
        else
            f.view->OnRButtonUp(ux, uy, 0);
        EXPECT_EQ(f.view->GetDragMode(), CStaticGLView::kDragNone);
        EXPECT_EQ(f.view->GetUndoSuspendCount(), 0);
        EXPECT_EQ(f.undoStates, 1);
        EXPECT_TRUE(f.clock.IsTimerSet(CStaticGLView::kTimerStartRender)) << "the full render follows";

        // The history began with the box scene, so one step back must reach state 0 and undo all
        // moves of the drag together.
        EXPECT_EQ(f.view->StepUndo(1), 0);
        EXPECT_NEAR(c.read(*f.view), before, 1e-9);
    }
}

TEST(PreviewMouse, ClickWithoutMovingRecordsNothingAndKeepsTheFullRender) {
    CMouseFixture f;
    f.ShowFullRender();
    const int starts = f.view->GetFullRenderStarts();
    f.view->OnLButtonDown(30, 30, 0);
    // A move to the point of the press has no distance, and only a real change may replace the
    // full render by a quick preview.
    f.view->OnMouseMove(30, 30, 0);
    f.view->OnLButtonUp(30, 30, 0);
    EXPECT_EQ(f.undoStates, 0);
    EXPECT_EQ(f.view->m_fullRender, 1);
    EXPECT_FALSE(f.clock.IsTimerSet(CStaticGLView::kTimerStartRender));
    // A whole second is far longer than the render delay, so a start that was merely late would
    // show in the counter too.
    f.clock.Advance(1000);
    EXPECT_EQ(f.view->GetFullRenderStarts(), starts);
    EXPECT_EQ(f.view->GetUndoSuspendCount(), 0);
}

// Capture or focus lost in mid-drag (a box raised by a setter, another window): the drag ends there.
TEST(PreviewMouse, CancelledDragEndsLikeAButtonUp) {
    CMouseFixture f;
    f.ShowFullRender();
    const double before = f.view->GetCameraRotation(1);
    f.view->OnLButtonDown(10, 10, 0);
    f.view->OnMouseMove(50, 10, 0);
    EXPECT_EQ(f.view->m_fullRender, 0) << "the drag shows quick previews";
    f.view->CancelDrag();
    EXPECT_FALSE(f.view->IsMouseDragActive());
    EXPECT_EQ(f.view->GetDragMode(), CStaticGLView::kDragNone);
    EXPECT_EQ(f.view->GetUndoSuspendCount(), 0);
    EXPECT_EQ(f.undoStates, 1);

    // Moves and the button-up that still arrive change nothing more.
    f.view->OnMouseMove(90, 10, 0);
    f.view->OnLButtonUp(90, 10, 0);
    // From 10 to 50 are 40 pixels, which makes 20 degrees. The move to 90 would have added another
    // 20.
    EXPECT_NEAR(f.view->GetCameraRotation(1), before + 20.0, 1e-9);
    EXPECT_EQ(f.undoStates, 1);

    // A cancelled drag keeps its change, so the full render must follow it as after a normal
    // release.
    f.clock.Advance(200);
    f.FinishWorker();
    EXPECT_EQ(f.view->m_fullRender, 1);
    f.view->StepUndo(1);
    EXPECT_NEAR(f.view->GetCameraRotation(1), before, 1e-9);

    // Without a drag a cancel does nothing at all.
    f.undoStates = 0;
    f.view->CancelDrag();
    EXPECT_EQ(f.undoStates, 0);
}

TEST(PreviewMouse, DragModeOfThePagesNestsAndEndsOnce) {
    CMouseFixture f;
    // A page's slider drag: the preview's mouse moves do not turn the camera.
    f.view->SetDragMode(CStaticGLView::kDragCamera);
    const double before = f.view->GetCameraRotation(1);
    f.view->OnMouseMove(5, 5, 0);
    // The drag mode alone does not make a mouse drag, as that needs a button press in the preview.
    // Otherwise these 80 pixels would turn the camera by 40 degrees.
    f.view->OnMouseMove(85, 5, 0);
    EXPECT_EQ(f.view->GetCameraRotation(1), before);
    // This adds a suspension inside the one the drag holds. The end of the drag has to bring the
    // counter back to 0 all the same, and the two opacity changes become a single undo state.
    f.view->SuspendUndo(1, 0);
    f.view->SetShadowOpacity(0.25f, 1);
    f.view->SetShadowOpacity(0.3f, 1);
    EXPECT_EQ(f.undoStates, 0);
    f.view->SetDragMode(CStaticGLView::kDragNone);
    EXPECT_EQ(f.view->GetUndoSuspendCount(), 0);
    EXPECT_EQ(f.undoStates, 1);

    // An end without a beginning leaves the counter at 0 and records nothing.
    f.view->SetDragMode(CStaticGLView::kDragNone);
    // A counter below 0 would upset the balance of later suspensions, so an unmatched end has to
    // be ignored.
    EXPECT_EQ(f.view->GetUndoSuspendCount(), 0);
    EXPECT_EQ(f.undoStates, 1);
}

TEST(PreviewMouse, DragWithShadowChangePostponesTheShadowToTheEnd) {
    CMouseFixture f;
    f.view->OnLButtonDown(60, 45, CStaticGLView::kMouseShift);
    f.view->OnMouseMove(70, 45, CStaticGLView::kMouseShift);
    // Moving the object makes its shadow outdated, but recomputing it at every mouse move would be
    // slow. The view only notes the work and does it once on release.
    EXPECT_EQ(f.view->m_shadowRecomputePostponed, 1);
    EXPECT_EQ(f.view->GetScene().GetShadowEnabled(), 1) << "the shadow is hidden only for the quick preview";
    f.view->OnLButtonUp(70, 45, 0);
    EXPECT_EQ(f.view->m_shadowStale, 0) << "the drag's end recomputes the postponed shadow";
}

TEST(PreviewMouse, MinimiseAndRestoreRepaintWithoutRendering) {
    CMouseFixture f;
    f.ShowFullRender();
    const int starts = f.view->GetFullRenderStarts();
    f.view->OnSize(0, 0, true);
    EXPECT_TRUE(f.view->IsMinimised());
    f.view->OnSize(120, 90, false);
    EXPECT_FALSE(f.view->IsMinimised());
    // ShowFullRender left the counter at 0, so this is the one repaint of the minimise and restore
    // together.
    EXPECT_EQ(f.dragHost.repaints, 1);
    EXPECT_EQ(f.view->m_fullRender, 1) << "no quick preview replaced the full render";
    f.clock.Advance(1000);
    EXPECT_EQ(f.view->GetFullRenderStarts(), starts);
    RECT area;
    f.view->GetPreviewArea(&area);
    // The zero size sent on minimising must not replace the stored client size, or the restored
    // picture would have no area.
    EXPECT_EQ(area.Width(), 120);

    // Restored at another size, the picture no longer fits: it is rendered for the new size.
    f.view->OnSize(0, 0, true);
    f.view->OnSize(100, 80, false);
    EXPECT_EQ(f.view->m_fullRender, 0);
    f.clock.Advance(200);
    // Exactly one more render has started, so the two size messages did not each cause their own.
    EXPECT_EQ(f.view->GetFullRenderStarts(), starts + 1);
    f.FinishWorker();
}

TEST(PreviewMouse, SizeMoveShowsQuickPreviewsAndOneFullRenderAfterIt) {
    CMouseFixture f;
    f.ShowFullRender();
    const int starts = f.view->GetFullRenderStarts();
    f.view->OnEnterSizeMove();
    EXPECT_EQ(f.view->GetDragMode(), CStaticGLView::kDragSizeMove);
    f.view->OnSize(140, 100, false);
    // The pause of 100 ms is shorter than the 200 ms a quick preview waits for, so the second size
    // message arrives while the first still waits.
    f.clock.Advance(100);
    f.view->OnSize(160, 110, false);
    EXPECT_EQ(f.view->m_fullRender, 1) << "sizing alone only repaints";
    EXPECT_GE(f.dragHost.repaints, 2);
    f.clock.Advance(200);
    EXPECT_EQ(f.view->m_fullRender, 0) << "a pause of 200 ms gets a quick preview";
    RECT area;
    f.view->GetPreviewArea(&area);
    EXPECT_EQ(area.Width(), 160);
    // The quick preview must not set off a full render, even though the mouse rests far longer
    // than the usual delay.
    f.clock.Advance(1000);
    EXPECT_EQ(f.view->GetFullRenderStarts(), starts) << "no full render while the size-move lasts";

    f.view->OnExitSizeMove();
    EXPECT_EQ(f.view->GetDragMode(), CStaticGLView::kDragNone);
    EXPECT_EQ(f.view->GetUndoSuspendCount(), 0);
    EXPECT_EQ(f.undoStates, 0) << "sizing changes nothing in the document";
    // The full render that was held back starts after the normal delay, once for all the sizes
    // passed through.
    f.clock.Advance(200);
    EXPECT_EQ(f.view->GetFullRenderStarts(), starts + 1);
    f.FinishWorker();
    EXPECT_EQ(f.view->m_fullRender, 1);
}

// ---- the composed picture ------------------------------------------------------------------------

TEST(PreviewPaint, FrameRectangleShadesOutsideByBackgroundBrightness) {
    // Light backgrounds are darkened with black and dark ones lightened with white, both at alpha
    // 0x40, so the frame stays visible on either. The green 0xFF00A000 still counts as light.
    struct CCase {
        std::uint32_t background;
        std::uint32_t shade;
    } cases[] = {{0xFFC8C8C8, 0x40000000}, {0xFF282828, 0x40FFFFFF}, {0xFF00A000, 0x40000000}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.background);
        CMouseFixture f;
        f.view->SetBackgroundColor(c.background, 0);
        // The frame is given in buffer coordinates and the composed picture in client coordinates,
        // so the area's corner is added for one and left out for the other.
        RECT area;
        f.view->GetPreviewArea(&area);
        // The frame covers (20, 10)-(100, 80) of the 120 x 90 preview.
        f.view->SetFrameRect(1, area.left + 20, area.top + 10, area.left + 100, area.top + 80, 1);
        EXPECT_EQ(f.dragHost.repaints, 1);
        CDib out;
        ASSERT_TRUE(f.view->ComposeClientImage(&out, 120, 90));
        const std::uint32_t outside = BlendPixelOver(c.background, c.shade);
        // Left and top belong to the frame, right and bottom do not: (99, 79) is the last pixel
        // inside, while x = 100 or y = 80 is already shaded. The points below test each side right
        // at its edge.
        EXPECT_EQ(out.GetPixel(20, 10), c.background);
        EXPECT_EQ(out.GetPixel(99, 79), c.background);
        for (auto [x, y] : {std::pair{19, 40}, {100, 40}, {50, 9}, {50, 80}, {0, 0}, {119, 89}})
            EXPECT_EQ(out.GetPixel(x, y), outside) << x << "," << y;

        // With the frame switched off, dimming lays white at alpha 0xA4 over the whole picture, so
        // the middle and the corner get the same colour.
        f.view->SetDimmed(1, 0);
        f.view->SetFrameRect(0, 0, 0, 0, 0, 0);
        ASSERT_TRUE(f.view->ComposeClientImage(&out, 120, 90));
        EXPECT_EQ(out.GetPixel(60, 45), BlendPixelOver(c.background, 0xA4FFFFFF));
        EXPECT_EQ(out.GetPixel(0, 0), BlendPixelOver(c.background, 0xA4FFFFFF));
    }
}

TEST(PreviewPaint, WideClientShowsTheWholeFrameBetweenGreyBands) {
    CMouseFixture f(4096, 5000, 3000);
    CDib out;
    ASSERT_TRUE(f.view->ComposeClientImage(&out, 5000, 3000));
    ASSERT_EQ(out.GetWidth(), 5000);
    const std::uint32_t white = 0xFFFFFFFF;
    // The 4096 wide buffer leaves (5000 - 4096) / 2 = 452 columns on each side, so the frame
    // covers 452 to 4547. The height of 3000 fits into the buffer, so the first and last rows have
    // no band of their own.
    for (int y : {0, 1500, 2999}) {
        EXPECT_EQ(out.GetPixel(0, y), CStaticGLView::kBandColor);
        EXPECT_EQ(out.GetPixel(451, y), CStaticGLView::kBandColor);
        EXPECT_EQ(out.GetPixel(452, y), white);
        EXPECT_EQ(out.GetPixel(4547, y), white);
        EXPECT_EQ(out.GetPixel(4548, y), CStaticGLView::kBandColor);
        EXPECT_EQ(out.GetPixel(4999, y), CStaticGLView::kBandColor);
    }
}

TEST(PreviewPaint, SmallerClientShowsTheFramesMiddle) {
    // In batch mode the project's preview area may be larger than the window.
    CMouseFixture f(512, 100, 50);
    f.dragHost.batch = true;
    f.view->SetProjectPreviewArea(RECT{0, 0, 200, 100});
    RECT area;
    f.view->GetPreviewArea(&area);
    ASSERT_EQ(area.Width(), 200);
    // Shade the frame's left half: the middle 100 x 50 shows it on the client's left half.
    f.view->SetFrameRect(1, area.left + 100, area.top, area.right, area.bottom, 0);
    CDib out;
    // The middle 100 columns of the 200 start at 50, so client column 49 shows frame column 99,
    // the last shaded one, and column 50 shows the first clear one.
    ASSERT_TRUE(f.view->ComposeClientImage(&out, 100, 50));
    EXPECT_EQ(out.GetPixel(49, 25), BlendPixelOver(0xFFFFFFFF, 0x40000000));
    EXPECT_EQ(out.GetPixel(50, 25), 0xFFFFFFFFu);
}

TEST(PreviewPaint, ShowsTheRenderOverTheBackground) {
    CMouseFixture f;
    f.view->SetBackgroundColor(0xFF203040, 0);
    f.ShowFullRender();
    CDib out;
    ASSERT_TRUE(f.view->ComposeClientImage(&out, 120, 90));
    RECT area;
    f.view->GetPreviewArea(&area);
    // The composed picture is the full render 1:1, opaque.
    int differing = 0;
    // Every pixel is compared and the differences are only counted, so a shifted picture gives one
    // failure with a number instead of thousands of messages.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const std::uint32_t rendered = f.view->GetRenderBuffer().GetPixel(area.left + x, area.top + y);
            if (out.GetPixel(x, y) != BlendPixelOver(0xFF203040, rendered)) ++differing;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(out.GetPixel(0, 0), 0xFF203040u) << "the corner shows the background";
    EXPECT_NE(out.GetPixel(60, 45), 0xFF203040u) << "the middle shows the box";

    // While a worker draws into the buffer the picture is not read.
    g_Gate.open = false;
    // The gate is global and may still be marked as entered by an earlier use. It is set up before
    // the callback is installed, so the next worker finds it closed.
    g_Gate.entered = false;
    f.view->SetWorkerCallback(GateCallback);
    f.view->SetShadowOpacity(0.1f, 1);
    f.clock.Advance(200);
    // The timer only starts the worker. Waiting until it has reached the gate makes sure the next
    // call really meets a render in progress.
    ASSERT_TRUE(WaitFor([] { return g_Gate.entered.load(); }));
    EXPECT_FALSE(f.view->ComposeClientImage(&out, 120, 90));
    f.FinishWorker();
    // The refusal lasts only as long as the worker, and the same call succeeds once it has
    // finished.
    EXPECT_TRUE(f.view->ComposeClientImage(&out, 120, 90));
}
