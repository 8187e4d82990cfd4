/*
 * Checks BoxOutsideView against a table of boxes, each with a matrix, a kept rectangle and a hole.
 * Identity cases test the pixel limits directly, and frustum cases add the perspective divide and
 * boxes behind or around the eye. One loop runs the whole table with the same viewport and margin.
 */
#include "engine/draw_cull.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Column-major, as GL keeps matrices.
constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// glFrustum(-1, 1, -1, 1, 1, 10): the eye at the origin looking down -z.
constexpr double kFrustum[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -11.0 / 9.0, -1, 0, 0, -20.0 / 9.0, 0};
constexpr double kViewport[4] = {0, 0, 200, 100};

struct Case {
    std::string what;
    const double* mvp;
    RECT keep;
    // An empty rectangle, written {}, cuts nothing out.
    RECT hole;
    // Opposite corners, with lo no greater than hi on each axis.
    std::array<double, 3> lo, hi;
    bool hidden;
};

}  // namespace

// With the identity matrix a box's x and y are its normalised device coordinates: x = -1 is window
// x 0 and x = 1 window x 200, one pixel is 0.01 in x and 0.02 in y.
TEST(DrawCull, ABoxIsLeftOutOnlyWhenNoPointOfItCanReachAKeptPixel) {
    const RECT frame{0, 0, 200, 100};
    // Window x is (x + 1) * 100. The box at 1.05 starts at 205, beyond the 2 pixel margin around
    // 200, and is hidden; 1.01 gives 201 and is kept. Against the hole, -0.8 gives exactly 20, its
    // left edge, so the margin reaches kept pixels. In the frustum x is first divided by -z: 4 at
    // depth 3 gives 1.33, or window x 233. A box around the eye has depths of both signs, so its
    // projected corners do not bound it.
    const Case cases[] = {
        {"in the middle", kIdentity, frame, {}, {-0.2, -0.2, 0}, {0.2, 0.2, 0}, false},
        {"5 px right of the frame", kIdentity, frame, {}, {1.05, -0.2, 0}, {1.5, 0.2, 0}, true},
        {"1 px right of the frame, inside the margin",
         kIdentity,
         frame,
         {},
         {1.01, -0.2, 0},
         {1.5, 0.2, 0},
         false},
        {"across the left edge", kIdentity, frame, {}, {-1.5, -0.2, 0}, {-0.9, 0.2, 0}, false},
        {"below the frame", kIdentity, frame, {}, {-0.2, -2.0, 0}, {0.2, -1.1, 0}, true},
        {"right of a narrower scissor box",
         kIdentity,
         {50, 0, 150, 100},
         {},
         {0.6, -0.2, 0},
         {0.8, 0.2, 0},
         true},
        {"beyond the far plane", kIdentity, frame, {}, {-0.2, -0.2, 1.5}, {0.2, 0.2, 2.0}, true},
        {"inside the hole", kIdentity, frame, {20, 20, 180, 80}, {-0.4, -0.2, 0}, {0.4, 0.2, 0}, true},
        {"reaching the hole's edge",
         kIdentity,
         frame,
         {20, 20, 180, 80},
         {-0.8, -0.2, 0},
         {0.0, 0.2, 0},
         false},
        {"in front of the eye, in view", kFrustum, frame, {}, {-0.5, -0.5, -3}, {0.5, 0.5, -2}, false},
        {"in front of the eye, off to the side", kFrustum, frame, {}, {4, -0.5, -3}, {5, 0.5, -2}, true},
        {"behind the eye", kFrustum, frame, {}, {-0.5, -0.5, 1}, {0.5, 0.5, 2}, true},
        {"around the eye, with a hole",
         kFrustum,
         frame,
         {20, 20, 180, 80},
         {-0.5, -0.5, -3},
         {0.5, 0.5, 2},
         false},
        {"far in front of the eye, inside the hole",
         kFrustum,
         frame,
         {20, 20, 180, 80},
         {-0.1, -0.1, -6},
         {0.1, 0.1, -5},
         true},
    };
    // The 2.0 is the margin in pixels. EXPECT lets the remaining cases run after a failure, and
    // the label tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(BoxOutsideView(c.mvp, kViewport, c.keep, c.hole, 2.0, c.lo, c.hi), c.hidden) << c.what;
}
