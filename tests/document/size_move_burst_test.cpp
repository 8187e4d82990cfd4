// A burst of size events stands for the main window's size-move: entered once, ended after a quiet
// spell; together with the preview control: quick previews while it lasts, one full render after it.
#include "document/size_move_burst.h"

#include <gtest/gtest.h>

#include "document/preview_test_helpers.h"

using namespace preview_test;

TEST(SizeMoveBurst, EntersOnceAndEndsAfterTheQuietSpell) {
    CManualScheduler clock;
    int enters = 0, exits = 0;
    CSizeMoveBurst burst([&]() -> IRenderScheduler& { return clock; }, [&] { ++enters; }, [&] { ++exits; });
    for (int i = 0; i < 5; ++i) {
        burst.OnSizeEvent();
        clock.Advance(CSizeMoveBurst::kQuietMs - 1);
    }
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(burst.IsActive());
    clock.Advance(1);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(burst.IsActive());
    EXPECT_FALSE(clock.IsTimerSet(CSizeMoveBurst::kTimerId));
    clock.Advance(5000);
    EXPECT_EQ(exits, 1);

    // The next size event starts a new burst; Finish ends it at once, Abandon ends nothing.
    burst.OnSizeEvent();
    EXPECT_EQ(enters, 2);
    burst.Finish();
    burst.Finish();
    EXPECT_EQ(exits, 2);
    burst.OnSizeEvent();
    burst.Abandon();
    clock.Advance(5000);
    EXPECT_EQ(enters, 3);
    EXPECT_EQ(exits, 2);
    EXPECT_FALSE(clock.IsTimerSet(CSizeMoveBurst::kTimerId));
}

// While the owner holds the end back (a load reading the scene), a quiet spell that runs out ends
// nothing; the first one after the hold ends the burst. Finish still ends it at once.
TEST(SizeMoveBurst, AnEndHeldBackComesAtTheFirstQuietSpellAfterTheHold) {
    CManualScheduler clock;
    int exits = 0;
    bool mayEnd = false;
    CSizeMoveBurst burst([&]() -> IRenderScheduler& { return clock; }, [] {}, [&] { ++exits; },
                         [&] { return mayEnd; });
    burst.OnSizeEvent();
    clock.Advance(3 * CSizeMoveBurst::kQuietMs);
    EXPECT_TRUE(burst.IsActive());
    EXPECT_EQ(exits, 0);
    mayEnd = true;
    clock.Advance(CSizeMoveBurst::kQuietMs - 1);
    EXPECT_TRUE(burst.IsActive());
    clock.Advance(1);
    EXPECT_FALSE(burst.IsActive());
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(clock.IsTimerSet(CSizeMoveBurst::kTimerId));

    mayEnd = false;
    burst.OnSizeEvent();
    burst.Finish();
    EXPECT_EQ(exits, 2);
    EXPECT_FALSE(clock.IsTimerSet(CSizeMoveBurst::kTimerId));
}

TEST(SizeMoveBurst, DrivesThePreviewLikeASizeMove) {
    CPreviewFixture f;
    f.view->m_autoPreview = 1;
    CStaticGLView& view = *f.view;
    CSizeMoveBurst burst([&]() -> IRenderScheduler& { return view.GetScheduler(); },
                         [&] { view.OnEnterSizeMove(); }, [&] { view.OnExitSizeMove(); });
    auto size = [&](int cx, int cy) {
        burst.OnSizeEvent();
        view.OnSize(cx, cy, false);
    };
    int width = 120;
    for (int i = 0; i < 6; ++i) {
        size(width += 10, 90);
        f.clock.Advance(30);
    }
    EXPECT_EQ(view.GetDragMode(), CStaticGLView::kDragSizeMove);
    EXPECT_EQ(f.host.repaints, 6) << "each size event repaints the old picture";
    f.clock.Advance(220);  // a pause: the quick preview for the size reached so far
    EXPECT_EQ(view.m_fullRender, 0);
    RECT area;
    view.GetPreviewArea(&area);
    EXPECT_EQ(area.Width(), width);
    EXPECT_EQ(view.GetFullRenderStarts(), 0);
    size(width += 10, 90);
    f.clock.Advance(CSizeMoveBurst::kQuietMs - 1);
    EXPECT_EQ(view.GetFullRenderStarts(), 0);
    EXPECT_EQ(view.GetDragMode(), CStaticGLView::kDragSizeMove);

    f.clock.Advance(1);  // the burst ends
    EXPECT_EQ(view.GetDragMode(), CStaticGLView::kDragNone);
    EXPECT_EQ(view.GetUndoSuspendCount(), 0);
    f.clock.Advance(200);
    EXPECT_EQ(view.GetFullRenderStarts(), 1);
    f.FinishWorker();
    f.clock.Advance(2000);
    EXPECT_EQ(view.GetFullRenderStarts(), 1);
    EXPECT_EQ(view.m_fullRender, 1);
    view.GetPreviewArea(&area);
    EXPECT_EQ(area.Width(), width);
}
