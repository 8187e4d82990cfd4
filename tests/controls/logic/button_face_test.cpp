/*
 * Checks a button's drawing decisions and hover animation without a window or a running timer. The
 * first tests call functions for colours, frame plans and theme state numbers. The last drives one
 * CButtonHoverState by hand, so its steps depend on order: each call starts from the flags, timers
 * and fade step left by the one before.
 */
#include "controls/logic/button_face.h"

#include <gtest/gtest.h>

TEST(ButtonFace, CaptionColourReadsOnTheFace) {
    const ButtonRgb black{0, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(ButtonCaptionColourFor(white), black);
    EXPECT_EQ(ButtonCaptionColourFor({0, 0, 255}), black);
    EXPECT_EQ(ButtonCaptionColourFor({100, 100, 100}), white);
    // This colour's channels add up to 502 against 255 for pure blue, yet it gets white and blue
    // gets black, so the rule is no plain threshold on the sum.
    EXPECT_EQ(ButtonCaptionColourFor({142, 111, 249}), white);
    // Channels saturate instead of wrapping: 250 + 25 stops at 255, and below 10 - 64 stops at 0.
    EXPECT_EQ(ButtonColourAdd({250, 10, 128}, 25), (ButtonRgb{255, 35, 153}));
    EXPECT_EQ(ButtonColourAdd({250, 10, 128}, -64), (ButtonRgb{186, 0, 64}));
    EXPECT_EQ(ButtonFadeColour({0, 100, 200}, {50, 150, 250}, 0), (ButtonRgb{0, 100, 200}));
    // Step 2 of 5 gives 0 + 50 * 2 / 5 = 20 for red.
    EXPECT_EQ(ButtonFadeColour({0, 100, 200}, {50, 150, 250}, 2), (ButtonRgb{20, 120, 220}));
    EXPECT_EQ(ButtonFadeColour({0, 100, 200}, {50, 150, 250}, 5), (ButtonRgb{50, 150, 250}));
}

TEST(ButtonFace, PainterFramesAndFillPerState) {
    const ButtonFacePlan normal = ButtonFacePainterPlan(0, 0.0);
    EXPECT_EQ(normal.fillInset, 2);  // no inner frame
    EXPECT_TRUE(normal.frames[0].present);
    EXPECT_EQ(normal.frames[0].topLeft, -48);
    EXPECT_FALSE(normal.frames[2].present);
    // Hovered half-way: values blended from the normal table, truncated; the fill follows the hovered
    // table, which has all three frames.
    const ButtonFacePlan half = ButtonFacePainterPlan(1, 0.5);
    EXPECT_EQ(half.fillInset, 3);
    EXPECT_EQ(half.frames[1].topLeft, 72);
    EXPECT_EQ(half.frames[1].bottomRight, -128);
    EXPECT_EQ(half.frames[2].topLeft, 24);
    EXPECT_EQ(ButtonFacePainterPlan(7, 0.0).frames[1].topLeft, -128);  // clamped to pressed
}

TEST(ButtonFace, ThemeStatesLaterConditionsWin) {
    EXPECT_EQ(ButtonThemeState(false, false, false, false, false), 1);
    EXPECT_EQ(ButtonThemeState(false, true, false, false, false), 5);
    // The first flag overrides the second, turning 5 back into 1.
    EXPECT_EQ(ButtonThemeState(true, true, false, false, false), 1);
    EXPECT_EQ(ButtonThemeState(false, true, true, false, false), 2);
    EXPECT_EQ(ButtonThemeState(true, false, true, true, false), 3);
    EXPECT_EQ(ButtonThemeState(false, true, true, true, true), 4);
}

TEST(ButtonFace, FadeReversesWithoutRestarting) {
    CButtonHoverState s;
    s.MouseMove(true);
    EXPECT_TRUE(s.m_hovered);
    EXPECT_TRUE(s.m_pollTimer);
    EXPECT_TRUE(s.m_fadeTimer);
    EXPECT_TRUE(s.FadeTick());
    EXPECT_TRUE(s.FadeTick());
    EXPECT_TRUE(s.FadeTick());
    EXPECT_EQ(s.m_fadeStep, 3);
    // Out again: the fade runs back from 3, not from 0 or 5.
    s.MouseMove(false);
    EXPECT_FALSE(s.m_hovered);
    EXPECT_EQ(s.m_fadeDirection, -1);
    s.FadeTick();
    EXPECT_EQ(s.m_fadeStep, 2);
    s.FadeTick();
    s.FadeTick();
    EXPECT_EQ(s.m_fadeStep, 0);
    EXPECT_FALSE(s.m_fadeTimer);
    EXPECT_EQ(s.m_fadeDirection, 0);
    EXPECT_FALSE(s.FadeTick());

    // The polling timer ends hovering when the pointer left without a move being seen.
    s.MouseMove(true);
    // Eight ticks overrun the five steps, so the surplus ones must leave the step at 5.
    for (int i = 0; i < 8; ++i) s.FadeTick();
    EXPECT_EQ(s.m_fadeStep, 5);
    s.Poll(true);
    EXPECT_TRUE(s.m_hovered);
    s.Poll(false);
    EXPECT_FALSE(s.m_hovered);
    EXPECT_FALSE(s.m_pollTimer);
    EXPECT_EQ(s.m_fadeDirection, -1);

    // Losing the focus drops the hover look at once.
    s.MouseMove(true);
    // The step drops from 5 to 0 without a tick. The second call below finds nothing to drop and
    // returns false.
    EXPECT_TRUE(s.KillFocus());
    EXPECT_FALSE(s.m_hovered);
    EXPECT_EQ(s.m_fadeStep, 0);
    EXPECT_FALSE(s.m_fadeTimer);
    EXPECT_FALSE(s.KillFocus());
}
