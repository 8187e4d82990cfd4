// The pieces of the pages' value rows on their own: the bar that keeps its own position and steps, the
// caption that takes clicks, and the timer that applies typed values after a pause.
#include "pages/page_support.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <vector>

#include "ui_support/ui_support.h"

namespace {

struct SCall {
    ScrollCode code;
    int oldPos, newPos;
};

TEST(PageSupport, TheBarStepsFromItsOwnPositionAndTheHandlerDecides) {
    wxFrame frame(nullptr, wxID_ANY, "bar");
    auto* panel = new wxPanel(&frame);
    auto* bar = new CPageScrollBar(panel, 1044, wxPoint(10, 10), wxSize(200, 18));
    bar->SetRange(-2000, 2000);
    bar->SetSteps({4, 20});
    std::vector<SCall> calls;
    bool accept = true;
    bar->SetHandler([&](CPageScrollBar& b, ScrollCode code, int oldPos, int newPos) {
        calls.push_back({code, oldPos, newPos});
        if (accept) b.SetPos(newPos);
    });
    frame.Show();
    PumpEvents(30);
    // The toolkit's bar counts from 0; the page's from the range minimum.
    EXPECT_EQ(bar->SetPos(-2500), -2000);
    EXPECT_EQ(bar->GetThumbPosition(), 0);
    bar->SetPos(0);
    EXPECT_EQ(bar->GetThumbPosition(), 2000);

    // A toolkit that moved the thumb by its own step first does not change what the page sees.
    bar->wxScrollBar::SetThumbPosition(2001);
    bar->Scroll(ScrollCode::LineRight);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.back().oldPos, 0);
    EXPECT_EQ(calls.back().newPos, 4);
    EXPECT_EQ(bar->GetPos(), 4);
    EXPECT_EQ(bar->GetThumbPosition(), 2004);
    bar->Scroll(ScrollCode::PageLeft);
    EXPECT_EQ(bar->GetPos(), -16);
    // Past the end the request is handed on unclamped and the bar clamps it.
    bar->Scroll(ScrollCode::Right);
    bar->Scroll(ScrollCode::LineRight);
    EXPECT_EQ(calls.back().newPos, 2004);
    EXPECT_EQ(bar->GetPos(), 2000);
    // A page that refuses the move leaves the thumb where the page keeps it.
    accept = false;
    bar->wxScrollBar::SetThumbPosition(100);
    bar->Scroll(ScrollCode::ThumbTrack, -1900);
    EXPECT_TRUE(bar->IsTracking());
    EXPECT_EQ(bar->GetThumbPosition(), 4000);
    // A drag that ends without a release ends at the end-of-scroll.
    bar->Scroll(ScrollCode::EndScroll);
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_EQ(calls.back().code, ScrollCode::ThumbPosition);
    EXPECT_EQ(calls.back().newPos, 2000);
}

TEST(PageSupport, ACaptionClickReachesTheCaptionAndItsParentUnlessDisabled) {
    wxFrame frame(nullptr, wxID_ANY, "caption");
    auto* panel = new wxPanel(&frame);
    auto* caption = new CResetCaption(panel, 1059, "Distance", wxPoint(10, 10), wxSize(100, 20));
    int own = 0, parent = 0;
    caption->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        ++own;
        e.Skip();
    });
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { parent += e.GetId() == 1059; });
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(caption);
    caption->HandleWindowEvent(down);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(parent, 1);
    caption->Disable();
    caption->HandleWindowEvent(down);
    EXPECT_EQ(own + parent, 2);
}

TEST(PageSupport, TheApplyTimerWaitsForTheLastRestartAndRetries) {
    int applied = 0;
    int failuresLeft = 0;
    CApplyTimer timer([&] {
        ++applied;
        if (failuresLeft > 0) {
            --failuresLeft;
            return false;
        }
        return true;
    });
    // Restarts far apart for the wait, so that a slow pump on a busy machine cannot let it run out.
    for (int i = 0; i < 4; ++i) {
        timer.Restart(400);
        PumpEvents(40);
    }
    EXPECT_EQ(applied, 0);
    PumpUntil([&] { return applied > 0; });
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(timer.IsRunning());
    // Two refusals (the render did not stop): tried again after each wait until it succeeds.
    failuresLeft = 2;
    applied = 0;
    timer.Restart(60);
    PumpUntil([&] { return !timer.IsRunning(); });
    EXPECT_EQ(applied, 3);
    EXPECT_FALSE(timer.IsRunning());
}

}  // namespace
