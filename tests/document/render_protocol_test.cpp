// The render protocol on a manual clock: quick previews at once, one full render 200 ms after the
// last change, stop requests, the bounded wait, batch mode and the progress callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "document/preview_test_helpers.h"
#include "support/scratch_folder.h"

using namespace preview_test;

namespace {

// Drives the preview control through a fixture that holds the view, a fake host, a message sink
// and a manual scheduler, and checks what the host was told and which state the view ends in.
// Timers expire only as a test advances the scheduler, while threaded renders run on real threads,
// so a test waits for those with WaitFor or FinishWorker. Tests that need a worker caught in
// mid-render share the global g_Gate: they start a render with GateCallback, wait for the entered
// flag and only then act. StartRender takes the full render as its first argument and the worker
// thread as its second; with 0 there the render is over when the call returns.
bool HasBox(CRecordingSink& sink, const std::string& text) {
    for (const auto& b : sink.Boxes())
        if (b == text) return true;
    return false;
}

}  // namespace

TEST(RenderProtocol, TwoQuickChangesGiveOneFullRenderAfterTheLast) {
    CPreviewFixture f;
    f.view->m_autoPreview = 1;
    f.view->SetShadowOpacity(0.3f, 1);
    f.clock.Advance(100);
    f.view->SetShadowOpacity(0.4f, 1);
    EXPECT_GE(f.host.repaints, 2) << "each change shows a quick preview at once";
    EXPECT_EQ(f.view->m_fullRender, 0);
    // The changes came at 0 and 100 ms, so their timers would expire at 200 and 300 ms. This step
    // ends at 299 ms: a surviving first timer would already have started a render, and the next
    // millisecond brings the one that is due.
    f.clock.Advance(199);
    EXPECT_EQ(f.view->GetFullRenderStarts(), 0) << "the first change's timer was replaced";
    f.clock.Advance(1);
    EXPECT_EQ(f.view->GetFullRenderStarts(), 1);
    EXPECT_TRUE(f.view->HasRenderThread());
    f.FinishWorker();
    EXPECT_FALSE(f.view->HasRenderThread());
    EXPECT_EQ(f.view->GetFullRenderStarts(), 1);
    EXPECT_EQ(f.view->m_fullRender, 1);
    EXPECT_EQ(f.view->GetRenderState(), CStaticGLView::kDone);
    EXPECT_FALSE(f.clock.IsTimerSet(CStaticGLView::kTimerProgress));
}

// An undo step, a redo step and an opened project show the quick preview at once and the full render
// after it, as an edit does; the quick shadow is only a draft of the full one.
TEST(RenderProtocol, UndoRedoAndALoadAreFollowedByTheFullRender) {
    CPreviewFixture f;
    CScratchFolder folder;
    f.view->m_autoPreview = 1;
    f.view->SetShadowOpacity(0.3f, 1);
    f.clock.Advance(200);
    f.FinishWorker();
    ASSERT_EQ(f.view->m_fullRender, 1);
    const std::string path = folder / "p.lvp";
    // The two calls report success differently: SaveProject with 1, LoadProject with 0.
    ASSERT_EQ(f.view->SaveProject(path, ""), 1);
    const struct {
        const char* name;
        std::function<void()> step;
    } cases[] = {
        {"undo", [&] { f.view->StepUndo(1); }},
        {"redo", [&] { f.view->StepUndo(0); }},
        {"open", [&] { ASSERT_EQ(f.view->LoadProject(path, "", 0, 1, 1), 0); }},
    };
    // The order of the cases matters, since they share one fixture: redo needs the step that undo
    // has just taken back. The start count keeps growing, so each case compares it with its own
    // earlier value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int starts = f.view->GetFullRenderStarts();
        c.step();
        EXPECT_EQ(f.view->m_fullRender, 0) << "the quick preview shows at once";
        EXPECT_TRUE(f.clock.IsTimerSet(CStaticGLView::kTimerStartRender));
        f.clock.Advance(200);
        EXPECT_EQ(f.view->GetFullRenderStarts(), starts + 1);
        f.FinishWorker();
        EXPECT_EQ(f.view->m_fullRender, 1);
    }
}

TEST(RenderProtocol, AutoPreviewOffDrawsOnlyTheQuickPreview) {
    CPreviewFixture f;
    // The test leaves m_autoPreview as the fixture has it and relies on that being off.
    f.view->SetShadowOpacity(0.3f, 1);
    EXPECT_FALSE(f.clock.IsTimerSet(CStaticGLView::kTimerStartRender));
    f.clock.Advance(1000);
    EXPECT_EQ(f.view->GetFullRenderStarts(), 0);
    EXPECT_GT(f.host.repaints, 0);
}

TEST(RenderProtocol, ChangeDuringARenderStopsItAndRendersAgain) {
    CPreviewFixture f;
    f.view->m_autoPreview = 1;
    // The gate has to be in place before the timer expires, because the render that the timer
    // starts takes its callback from here.
    f.view->SetWorkerCallback(GateCallback);
    f.view->SetShadowOpacity(0.3f, 1);
    f.clock.Advance(200);
    // Without this wait the second change could come before the worker has reached its callback,
    // and nothing would be held in mid-render.
    ASSERT_TRUE(WaitFor([] { return g_Gate.entered.load(); }));
    EXPECT_EQ(f.view->GetRenderState(), CStaticGLView::kRendering);

    f.view->SetShadowOpacity(0.4f, 1);  // stops the held worker: it answers the cancel event
    EXPECT_FALSE(f.view->HasRenderThread());
    EXPECT_TRUE(f.sink.Boxes().empty());
    EXPECT_FLOAT_EQ(f.view->GetScene().GetShadowOpacity(), 0.4f);
    EXPECT_EQ(f.view->m_fullRender, 0) << "a cancelled render leaves the quick preview";

    // Opened so that the second render, which uses the same callback, can run to its end.
    g_Gate.open = true;
    f.clock.Advance(200);
    // The cancelled render counts as a start too, hence 2.
    EXPECT_EQ(f.view->GetFullRenderStarts(), 2);
    f.FinishWorker();
    EXPECT_EQ(f.view->m_fullRender, 1);
}

TEST(RenderProtocol, SetterWaitsForAWorkerThatDoesNotStopInTime) {
    CPreviewFixture f;
    g_Gate.stubborn = true;
    f.view->StartRender(1, 1, GateCallback, 1);
    ASSERT_TRUE(WaitFor([] { return g_Gate.entered.load(); }));

    EXPECT_EQ(f.view->StopRender(), 0) << "the worker ignores the request for longer than the wait";
    EXPECT_TRUE(f.view->HasRenderThread());

    // Atomic because the releasing thread writes it while the test thread reads it.
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        // Has to be longer than the setter's bounded wait, so that the error box appears before
        // the worker is let go.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Set before the gate opens. In the other order the worker could end and the setter return
        // while the flag was still false, and the check would fail by chance.
        released = true;
        g_Gate.open = true;
    });
    f.view->SetShadowOpacity(0.35f, 0);
    // Read before the join: after it the flag is true whatever the setter did.
    const bool wasReleased = released.load();
    releaser.join();
    EXPECT_TRUE(wasReleased) << "the setter changed the scene while the worker still ran";
    EXPECT_TRUE(HasBox(f.sink, "Error (sc): rendering not stopped!"));
    EXPECT_FALSE(f.view->HasRenderThread());
    EXPECT_FLOAT_EQ(f.view->GetScene().GetShadowOpacity(), 0.35f);
    EXPECT_EQ(f.undoStates, 1);
}

TEST(RenderProtocol, RequestRenderRetriesByTimerWhenTheWorkerDoesNotStop) {
    CPreviewFixture f;
    g_Gate.stubborn = true;
    f.view->StartRender(1, 1, GateCallback, 1);
    ASSERT_TRUE(WaitFor([] { return g_Gate.entered.load(); }));
    f.view->RequestRender(1);
    EXPECT_TRUE(HasBox(f.sink, "Not stopped"));
    EXPECT_TRUE(f.clock.IsTimerSet(CStaticGLView::kTimerRetryRenderShadow));
    g_Gate.stubborn = false;
    g_Gate.open = true;
    // The worker ends in real time, which advancing the scheduler does not affect. The state is
    // polled and not HasRenderThread, since the thread stays with the view until the retry
    // collects it.
    ASSERT_TRUE(WaitFor([&] { return f.view->GetRenderState() != CStaticGLView::kRendering; }));
    f.clock.Advance(50);  // the retry stops the finished worker and draws the preview
    EXPECT_FALSE(f.view->HasRenderThread());
    EXPECT_FALSE(f.clock.IsTimerSet(CStaticGLView::kTimerRetryRenderShadow));
}

TEST(RenderProtocol, BatchModeStopSucceedsWithoutBoxOrRetry) {
    CPreviewFixture f;
    f.host.batch = true;
    f.view->StartRender(1, 1, GateCallback, 1);
    ASSERT_TRUE(WaitFor([] { return g_Gate.entered.load(); }));
    const auto start = std::chrono::steady_clock::now();
    // The gate is still closed here, so the worker can only have ended by answering the stop
    // request.
    EXPECT_EQ(f.view->StopRender(), 1);
    // Measured on the real clock, as the manual one stands still during the stop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(f.view->HasRenderThread()) << "the worker has ended before the scene may change";
    f.view->SetShadowOpacity(0.45f, 1);
    EXPECT_TRUE(f.sink.Boxes().empty());
}

TEST(RenderProtocol, CancelAtTheStartEndsBeforeAnyGlWork) {
    CPreviewFixture f;
    f.view->m_fullRender = 0;
    auto refuse = [](int step, int) { return step == -1 ? 1 : 0; };
    // RenderThreadProc is given only the callback and finds the view through this global. Called
    // directly it runs on the test's own thread, so the results can be checked without waiting.
    g_PreviewControl = f.view.get();
    EXPECT_EQ(RenderThreadProc(refuse), 5);
    EXPECT_EQ(f.view->GetRenderState(), CStaticGLView::kIdle);
    EXPECT_EQ(f.view->m_fullRender, 0);
}

TEST(RenderProtocol, RenderStartedFromAProgressCallbackIsRefused) {
    CPreviewFixture f;
    // Static, so that the lambda can reach them without a capture. They outlive one run of the
    // test and are therefore set again each time.
    static CStaticGLView* s_view;
    static int s_calls;
    s_view = f.view.get();
    s_calls = 0;
    auto reenter = [](int step, int) {
        if (step == -1) {
            ++s_calls;
            s_view->StartRender(1, 1, nullptr, 1);
            s_view->RequestRender(1);
        }
        return 0;
    };
    f.view->StartRender(1, 0, reenter, 1);
    // Shows only that the callback got to its nested calls, since the nested render is given no
    // callback. The refusal itself shows in the start count, which stays at 1.
    EXPECT_EQ(s_calls, 1);
    EXPECT_FALSE(f.view->HasRenderThread());
    EXPECT_EQ(f.view->GetFullRenderStarts(), 1);
    EXPECT_EQ(f.view->m_fullRender, 1);
}

TEST(RenderProtocol, AFinishedRenderHoldsOnlyUntilThePictureChanges) {
    CPreviewFixture f;
    f.view->StartRender(1, 0, nullptr, 1);
    ASSERT_TRUE(f.view->HoldsFinishedRender());
    // Output settings change no picture: the finished render still serves a save.
    f.view->SetImageCenterScene(1 - f.view->m_imageCenterScene);
    f.view->SetVideoFrames(f.view->m_videoFrames + 1);
    EXPECT_TRUE(f.view->HoldsFinishedRender());
    // A change without a preview render leaves an older picture in the buffer.
    f.view->SetShadowOpacity(0.3f, 0);
    EXPECT_FALSE(f.view->HoldsFinishedRender());
    f.view->StartRender(1, 0, nullptr, 1);
    EXPECT_TRUE(f.view->HoldsFinishedRender());
    // An output render leaves the output picture, not the preview.
    RECT area;
    f.view->GetPreviewArea(&area);
    f.view->RenderForOutput(area.Width() * 2, area.Height() * 2, &area, nullptr);
    EXPECT_FALSE(f.view->HoldsFinishedRender());
}

TEST(RenderProtocol, CancelCallbackFeedsTheProgressCounters) {
    CPreviewFixture f;
    // Step -1 opens a render: the second argument becomes the total and the position goes back to
    // 0.
    EXPECT_EQ(RenderCancelCallback(-1, 99), 0);
    EXPECT_EQ(f.view->GetProgressTotal(), 99);
    EXPECT_EQ(f.view->GetProgressPos(), 0);
    // A positive second argument is added to the step, 5 + 10 = 15; the negative one below is left
    // out, so 3 with -7 gives 3.
    EXPECT_EQ(RenderCancelCallback(5, 10), 0);
    EXPECT_EQ(f.view->GetProgressPos(), 15);
    EXPECT_EQ(RenderCancelCallback(3, -7), 0);
    EXPECT_EQ(f.view->GetProgressPos(), 3);
    EXPECT_EQ(RenderCancelCallback(-2, 0), 0);
    EXPECT_EQ(f.view->GetProgressPos(), -2);
}

TEST(RenderProtocol, ReportProgressShowsTheTaskbarOnlyForSlowRenders) {
    CPreviewFixture f;
    EXPECT_EQ(ReportRenderProgress(-1, 100, 0), 0);
    int lo = 0, hi = 0;
    f.host.GetProgressRange(lo, hi);
    EXPECT_EQ(hi, 100);
    const int callsAtStart = f.host.taskbarCalls;
    EXPECT_EQ(ReportRenderProgress(40, 0, 1), 1);  // fast: 40 % within 500 ms
    EXPECT_EQ(f.host.taskbarCalls, callsAtStart);
    EXPECT_EQ(f.host.lastTitlePercent, 40);
    // A new start restarts the time measurement, so the 600 ms count from here.
    ReportRenderProgress(-1, 100, 0);
    f.clock.Advance(600);
    ReportRenderProgress(10, 0, 0);  // slow: 10 % after 600 ms
    EXPECT_EQ(f.host.taskbarCalls, callsAtStart + 2);
    EXPECT_EQ(f.host.taskbarValue, 10);
    // Step -2 closes the render and clears both the progress position and the taskbar state.
    EXPECT_EQ(ReportRenderProgress(-2, 0, 0), 0);
    EXPECT_EQ(f.host.progressPos, 0);
    EXPECT_EQ(f.host.taskbarState, 0);
}

// The taskbar bar of a threaded render goes when the worker ends: after a full render, and after a
// worker that gave up before its last step reported anything.
TEST(RenderProtocol, TheTaskbarBarGoesWhenTheWorkerEnds) {
    const struct {
        const char* name;
        RenderProgressCallback callback;
    } cases[] = {
        {"finished", nullptr},
        {"gave up", [](int, int) { return 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPreviewFixture f;
        f.view->StartRender(1, 1, c.callback, 1);
        ASSERT_TRUE(WaitFor([&] { return f.view->GetRenderState() != CStaticGLView::kRendering; }));
        f.host.SetProgressRange(0, 12345);  // not the render's: the timer's first tick shows the bar
        f.FinishWorker();
        EXPECT_FALSE(f.view->HasRenderThread());
        // Proves that the bar was used at all; otherwise the state of 0 below could be just its
        // initial value.
        EXPECT_GT(f.host.taskbarCalls, 0);
        EXPECT_EQ(f.host.taskbarState, 0) << "the bar stayed on the taskbar";
    }
}

TEST(RenderProtocol, ComposeBlendsSourceOverWithStraightAlpha) {
    CPreviewFixture f(64, 16, 16);
    CStaticGLView& v = *f.view;
    v.GetScene().SetScissorRect(0, 0, 4, 1);
    CDib& src = v.GetRenderBuffer();
    CDib target;
    ASSERT_TRUE(target.Create(64, 64, true));
    // Pixels are 0xAARRGGBB. In the last case the source alpha is 0x80, 128 of 255: red gives 255
    // * 128 / 255 = 128 (0x80), blue keeps 255 * 127 / 255 = 127 (0x7F), and the alpha adds up to
    // 128 + 127 = 255. In the first case the colour comes through undimmed, because straight alpha
    // does not multiply it.
    const std::uint32_t cases[4][3] = {
        // source, destination, expected
        {0x80336699, 0x00FFFFFF, 0x80336699},  // over nothing: exactly the source
        {0xFF102030, 0x80FFFFFF, 0xFF102030},  // opaque source replaces
        {0x00102030, 0x80ABCDEF, 0x80ABCDEF},  // transparent source keeps
        {0x80FF0000, 0xFF0000FF, 0xFF80007F},  // half red over opaque blue
    };
    for (int i = 0; i < 4; ++i) {
        src.SetPixelCopy(i, 0, cases[i][0]);
        target.SetPixelCopy(i, 0, cases[i][1]);
    }
    v.ComposeRenderBuffer(&target, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(target.GetPixel(i, 0), cases[i][2]) << "case " << i;
    CDib wrongSize;
    ASSERT_TRUE(wrongSize.Create(32, 32, true));
    // A target whose size differs from the buffer's is left alone. The source pixel at 0, 0 is
    // half opaque, so a blend would have changed the 0 there.
    v.ComposeRenderBuffer(&wrongSize, 0);
    EXPECT_EQ(wrongSize.GetPixel(0, 0), 0u);
}

TEST(RenderProtocol, RenderBufferIsWhiteWhereNothingWasDrawnAndKeepsWhatWas) {
    CPreviewFixture f(512, 120, 90);
    CStaticGLView& v = *f.view;
    // Renders draw into targets of their own: the context needs no surface of the buffer's size.
    EXPECT_FALSE(v.GetScene().HasFullSurface());
    RECT area;
    v.GetPreviewArea(&area);
    v.StartRender(0, 0, nullptr, 1);
    ASSERT_EQ(v.GetRenderState(), CStaticGLView::kIdle);
    const CDib& inArea = v.GetRenderBuffer(area);
    // A copy of the pixels, because inArea is a reference to the view's buffer and the later
    // GetRenderBuffer calls may work on that same buffer.
    std::vector<std::uint32_t> drawn;
    bool anyNotWhite = false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            drawn.push_back(inArea.GetPixel(x, y));
            anyNotWhite = anyNotWhite || drawn.back() != 0xFFFFFFFFu;
        }
    // Guards the comparisons below: an area left entirely white would pass them without proving
    // anything.
    EXPECT_TRUE(anyNotWhite);
    // A corner far from the render, asked for alone, then the whole buffer: white outside the render,
    // the render as it was.
    EXPECT_EQ(v.GetRenderBuffer(RECT{0, 0, 1, 1}).GetPixel(0, 0), 0xFFFFFFFFu);
    const CDib& whole = v.GetRenderBuffer();
    // The index runs through the copy in step with the loops, so they must visit rows and columns
    // in the order in which it was filled.
    std::size_t i = 0, changed = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) changed += whole.GetPixel(x, y) != drawn[i++];
    EXPECT_EQ(changed, 0u);
    // The right and bottom edges are exclusive, so area.right is the first column outside the
    // render, as area.left - 1 is the last one before it. The fourth corner, 0, 0, was checked
    // above.
    for (const POINT p : {POINT{511, 511}, POINT{0, 511}, POINT{511, 0}, POINT{area.left - 1, area.top},
                          POINT{area.right, area.bottom - 1}})
        EXPECT_EQ(whole.GetPixel(p.x, p.y), 0xFFFFFFFFu) << p.x << "," << p.y;
    EXPECT_FALSE(v.GetScene().HasFullSurface());
}

TEST(RenderProtocol, ManualSchedulerRunsExpiriesInTimeOrder) {
    CManualScheduler clock;
    std::vector<int> fired;
    // Set first although it expires later, so that firing in the order of registration would show.
    // Timers repeat: this one expires at 50 and 100 ms, the other at 30 ms, which gives 1, 2, 2.
    clock.SetTimer(2, 50, [&] { fired.push_back(2); });
    clock.SetTimer(1, 30, [&] {
        fired.push_back(1);
        // A timer may be killed from its own callback; left running, this one would fire again at
        // 60 and 90 ms.
        clock.KillTimer(1);
    });
    clock.Advance(100);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(clock.NowMs(), 100u);
}
