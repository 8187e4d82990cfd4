#include "engine/gl_view3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/processors.h"

namespace {

// A view on its own small buffer.
struct CViewOnBuffer {
    explicit CViewOnBuffer(int w = 64, int h = 48) : pixels(static_cast<std::size_t>(w) * h, 0) {
        view.CreateOnBuffer(w, h, pixels.data());
    }
    std::vector<std::uint32_t> pixels;
    GLView3D view;
};

std::vector<double> ProjectionMatrix() {
    std::vector<double> m(16);
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    return m;
}

TEST(GLView3D, CreatesContextWithoutDisplayAndWithForeignGalliumDriver) {
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    unsetenv("DISPLAY");
    // A hardware driver name would crash context creation on a machine without that device.
    setenv("GALLIUM_DRIVER", "radeonsi", 1);
    {
        CViewOnBuffer v;
        EXPECT_EQ(v.view.GetCreateState(), GLView3D::kCreateOk);
        EXPECT_TRUE(v.view.IsCreated());
        EXPECT_TRUE(v.view.MakeCurrent());
        GLint accum = 0, stencil = 0, depth = 0;
        glGetIntegerv(GL_ACCUM_RED_BITS, &accum);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        EXPECT_GT(accum, 0);
        EXPECT_GT(stencil, 0);
        EXPECT_GE(depth, 24);
        EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    }
    unsetenv("GALLIUM_DRIVER");
    if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
}

// The rasteriser gets one thread more than the processors the process may use, and whatever the
// caller set (or did not) is what the environment holds again after the context is made, so that
// the programs started later get it unchanged. Each test runs in a process of its own, so the
// context made here is the one that starts the rasteriser.
TEST(GLView3D, RasteriserThreadsOneMoreThanTheProcessorsAndTheCallersSettingKept) {
    const char* given = std::getenv("LP_NUM_THREADS");
    const std::string caller = given ? given : "";
    unsetenv("LP_NUM_THREADS");
    {
        CViewOnBuffer v;
        ASSERT_TRUE(v.view.IsCreated());
        EXPECT_EQ(std::getenv("LP_NUM_THREADS"), nullptr);
        // Each rasteriser thread names itself once it runs, which on a busy machine may be a moment
        // after the context is made: count until all have, or two seconds have passed.
        auto named = [] {
            int threads = 0;
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                std::ifstream comm(task.path() / "comm");
                std::string name;
                std::getline(comm, name);
                threads += name.rfind("llvmpipe-", 0) == 0;
            }
            return threads;
        };
        const int processors = UsableProcessors();
        // Mesa caps the count at 16 or more, depending on its version.
        if (processors >= 2 && processors + 1 <= 16) {
            int threads = named();
            for (int tries = 0; threads < processors + 1 && tries < 200; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                threads = named();
            }
            EXPECT_EQ(threads, processors + 1);
        }
    }
    setenv("LP_NUM_THREADS", "3", 1);
    {
        CViewOnBuffer v;
        ASSERT_TRUE(v.view.IsCreated());
        ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
        EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");
    }
    if (given)
        setenv("LP_NUM_THREADS", caller.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}

TEST(GLView3D, NewViewHasDocumentedDefaults) {
    GLView3D view;
    EXPECT_FALSE(view.IsCreated());
    EXPECT_EQ(view.GetCreateState(), 0);
    EXPECT_DOUBLE_EQ(view.GetFieldOfView(), 55.0);
    EXPECT_FLOAT_EQ(view.GetZoom(), 1.0f);
    EXPECT_EQ(view.GetDpi(), 96);
    EXPECT_EQ(view.GetProjectionMode(), 0);
    EXPECT_DOUBLE_EQ(view.GetPerspective(), 0.5);
    EXPECT_EQ(view.SetDpi(144), 96);
    EXPECT_EQ(view.SetDpi(96), 144);
}

TEST(GLView3D, PerspectiveTable) {
    CViewOnBuffer v;
    struct Case {
        double value;
        double storedValue;
        double fov;
        float scale;
    };
    const Case cases[] = {
        {0.5, 0.5, 55.0, 1.0f},       {-1.0, 0.0, 5.5, 10.0f},      {0.0, 0.0, 5.5, 10.0f},
        {1.0, 1.0, 104.5, 0.526316f}, {1.5, 1.5, 154.0, 0.064508f}, {2.0, 2.0, 203.5, 0.019476f},
        {3.0, 2.0, 203.5, 0.019476f},
    };
    for (const Case& c : cases) {
        v.view.SetPerspective(c.value);
        EXPECT_DOUBLE_EQ(v.view.GetPerspective(), c.storedValue) << c.value;
        EXPECT_NEAR(v.view.GetFieldOfView(), c.fov, 1e-9) << c.value;
        EXPECT_NEAR(v.view.GetPerspectiveScale(), c.scale, 1e-6) << c.value;
    }
}

TEST(GLView3D, OrthographicModeIgnoresThePerspectiveValueAndSwitchingBackRestoresIt) {
    CViewOnBuffer v;
    v.view.SetPerspective(1.5);
    v.view.SetProjectionMode(1);
    EXPECT_DOUBLE_EQ(v.view.GetFieldOfView(), 45.1);
    EXPECT_FLOAT_EQ(v.view.GetPerspectiveScale(), 1.0f);
    v.view.SetProjectionMode(7);  // clamped to orthographic
    EXPECT_EQ(v.view.GetProjectionMode(), 1);
    v.view.SetProjectionMode(-3);
    EXPECT_EQ(v.view.GetProjectionMode(), 0);
    EXPECT_NEAR(v.view.GetFieldOfView(), 154.0, 1e-9);
    EXPECT_NEAR(v.view.GetPerspectiveScale(), 0.064508f, 1e-6);
}

TEST(GLView3D, ZoomIsAtLeastOneHundredth) {
    CViewOnBuffer v;
    for (float zoom : {0.0f, -2.0f, 0.001f}) {
        v.view.SetZoom(zoom);
        EXPECT_FLOAT_EQ(v.view.GetZoom(), 0.01f) << zoom;
    }
    v.view.SetZoom(2.5f);
    EXPECT_FLOAT_EQ(v.view.GetZoom(), 2.5f);
}

TEST(GLView3D, ViewportIsTwiceTheFrameAroundTheCentre) {
    CViewOnBuffer v(200, 100);
    struct Case {
        int w, h, cx, cy;
        GLint expected[4];
    };
    const Case cases[] = {
        {200, 100, 0, 0, {-100, -50, 400, 200}},
        {31, 17, 0, 0, {-15, -8, 62, 34}},
        {200, 100, 40, -10, {-60, -60, 400, 200}},
    };
    for (const Case& c : cases) {
        v.view.SetViewportCenter(c.cx, c.cy);
        v.view.SetViewport(c.w, c.h);
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(vp[i], c.expected[i])
                << c.w << "x" << c.h << " centre " << c.cx << "," << c.cy << " i=" << i;
        CGLViewport frame;
        v.view.GetFrameViewport(frame);
        EXPECT_EQ(frame.x, c.expected[0]);
        EXPECT_EQ(frame.y, c.expected[1]);
        EXPECT_EQ(frame.width, c.w);
        EXPECT_EQ(frame.height, c.h);
    }
    // Zero keeps the stored size.
    v.view.SetViewportCenter(0, 0);
    v.view.SetViewport(120, 60);
    v.view.SetViewport(0, 0);
    EXPECT_EQ(v.view.GetViewportWidth(), 120);
    EXPECT_EQ(v.view.GetViewportHeight(), 60);
    v.view.SetViewport(0, 30);
    EXPECT_EQ(v.view.GetViewportWidth(), 120);
    EXPECT_EQ(v.view.GetViewportHeight(), 30);
}

// The frustum that SetViewport loads: top = near x tan(fovy/2) / (zoom x dpi/96 x 0.25), right = top x
// aspect; in orthographic mode x 600.
TEST(GLView3D, ProjectionFollowsZoomDpiModeAndJitter) {
    CViewOnBuffer v(200, 100);
    const double pi = 3.14159265358979323846;
    struct Case {
        int mode;
        float zoom;
        int dpi;
    };
    const Case cases[] = {{0, 1.0f, 96}, {0, 2.0f, 96}, {0, 1.0f, 192}, {1, 1.0f, 96}, {1, 0.5f, 144}};
    for (const Case& c : cases) {
        v.view.SetProjectionMode(c.mode);
        v.view.SetDpi(c.dpi);
        v.view.SetZoom(c.zoom);  // re-applies the viewport
        const double fov = v.view.GetFieldOfView();
        double top = 0.01 * std::tan(fov * pi / 360.0) / (c.zoom * c.dpi / 96.0 * 0.25);
        if (c.mode == 1) top *= 600.0;
        const double right = top * 2.0;
        const auto m = ProjectionMatrix();
        if (c.mode == 0) {
            EXPECT_NEAR(m[0], 2 * 0.01 / (2 * right), 1e-6 * std::fabs(m[0]));
            EXPECT_NEAR(m[5], 2 * 0.01 / (2 * top), 1e-6 * std::fabs(m[5]));
            EXPECT_DOUBLE_EQ(m[11], -1.0);
        } else {
            EXPECT_NEAR(m[0], 2 / (2 * right), 1e-6 * std::fabs(m[0]));
            EXPECT_NEAR(m[5], 2 / (2 * top), 1e-6 * std::fabs(m[5]));
            EXPECT_DOUBLE_EQ(m[15], 1.0);
        }
    }
    v.view.SetDpi(96);
    v.view.SetZoom(1.0f);

    // A pixel jitter of one pixel shifts the frustum by one pixel of the (doubled) viewport, an eye
    // offset by edx x near / focus; the modelview then moves by -edx.
    v.view.SetProjectionMode(0);
    v.view.AccPerspective(55.0, 2.0, 0.01, 335.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    const auto base = ProjectionMatrix();
    v.view.AccPerspective(55.0, 2.0, 0.01, 335.0, 1.0, 0.0, 0.5, 0.0, 2.0);
    const auto shifted = ProjectionMatrix();
    const double top = 0.01 * std::tan(55.0 * pi / 360.0) / 0.25;
    const double width = 2 * top * 2.0;
    const double dx = -(1.0 * width / 400.0 + 0.5 * 0.01 / 2.0);
    // m[8] = (r + l) / (r - l) for glFrustum.
    // GL keeps the matrix in single precision.
    EXPECT_NEAR(shifted[8] - base[8], 2 * dx / width, 1e-6);
    double mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    EXPECT_DOUBLE_EQ(mv[12], -0.5);
}

TEST(GLView3D, ScissorIsStoredAtCreationAndSetLater) {
    CViewOnBuffer v(64, 48);
    EXPECT_EQ(v.view.GetScissorRect(), (RECT{0, 0, 64, 48}));
    v.view.SetScissorRect(2, 3, 12, 8);
    RECT r;
    EXPECT_EQ(v.view.GetScissorRect(r), (RECT{2, 3, 12, 8}));
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 2);
    EXPECT_EQ(box[1], 3);
    EXPECT_EQ(box[2], 10);
    EXPECT_EQ(box[3], 5);
    EXPECT_EQ(v.view.GetBufferStride(), 64);
}

// The bands around a hole cover the rest of the outer rectangle once; a hole reaching past the outer one
// is cut to it, and one that misses it leaves the outer rectangle whole.
TEST(GLView3D, BandsAroundAHoleCoverTheRestOnce) {
    const RECT outer{10, 20, 110, 80};
    struct Case {
        RECT hole;
        std::vector<RECT> bands;
    };
    const Case cases[] = {
        {{30, 40, 90, 60},
         {{10, 20, 110, 40}, {10, 60, 110, 80}, {10, 40, 30, 60}, {90, 40, 110, 60}}},
        {{0, 40, 90, 60}, {{10, 20, 110, 40}, {10, 60, 110, 80}, {90, 40, 110, 60}}},  // past the left edge
        {{0, 0, 200, 200}, {}},                                                        // covers everything
        {{200, 40, 300, 60}, {{10, 20, 110, 80}}},                                     // beside it
        {{30, 40, 30, 60}, {{10, 20, 110, 80}}},                                       // empty
    };
    for (const Case& c : cases) {
        const std::vector<RECT> bands = BandsAround(outer, c.hole);
        EXPECT_EQ(bands, c.bands) << c.hole.left << "," << c.hole.top << "," << c.hole.right << "," << c.hole.bottom;
        int area = 0;
        for (const RECT& b : bands) area += b.Width() * b.Height();
        const RECT h{std::max(c.hole.left, outer.left), std::max(c.hole.top, outer.top),
                     std::min(c.hole.right, outer.right), std::min(c.hole.bottom, outer.bottom)};
        EXPECT_EQ(area + (h.IsEmpty() ? 0 : h.Width() * h.Height()), outer.Width() * outer.Height());
    }
}

// GL window y runs down the picture: a rectangle cleared through the scissor at buffer coordinates
// appears at the same place in the top-down buffer and in the read-back.
TEST(GLView3D, BufferRectanglesMapToGlWindowCoordinatesUnchanged) {
    CViewOnBuffer v(32, 24);
    glClearColor(0, 0, 0, 1);
    v.view.SetScissorRect(0, 0, 32, 24);
    glClear(GL_COLOR_BUFFER_BIT);
    v.view.SetScissorRect(4, 2, 10, 5);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    auto at = [&](int x, int y) { return v.pixels[static_cast<std::size_t>(y) * 32 + x]; };
    EXPECT_EQ(at(4, 2), 0xFFFF0000u);
    EXPECT_EQ(at(9, 4), 0xFFFF0000u);
    EXPECT_EQ(at(10, 4), 0xFF000000u);
    EXPECT_EQ(at(4, 5), 0xFF000000u);
    EXPECT_EQ(at(3, 2), 0xFF000000u);

    std::vector<std::uint32_t> part(6 * 3);
    v.view.ReadPixels(part.data(), false);
    for (std::uint32_t p : part) EXPECT_EQ(p, 0xFFFF0000u);
    std::vector<std::uint32_t> whole(32 * 24);
    v.view.ReadPixels(whole.data(), true);
    EXPECT_EQ(whole, v.pixels);
}

TEST(GLView3D, ReadPixelsMakesNearlyOpaqueAccumulatedAlphaOpaque) {
    CViewOnBuffer v(8, 8);
    v.view.SetScissorRect(0, 0, 8, 8);
    glClearColor(0.5f, 0.5f, 0.5f, 254.0f / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<std::uint32_t> out(64);
    v.view.ReadPixels(out.data(), false);
    EXPECT_EQ(out[0] >> 24, 255u);
    glClearColor(0.5f, 0.5f, 0.5f, 128.0f / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    v.view.ReadPixels(out.data(), false);
    EXPECT_EQ(out[0] >> 24, 128u);
}

TEST(GLView3D, BlitToDcWithCallerBufferDrawsNothing) {
    CViewOnBuffer v(8, 8);
    const auto before = v.pixels;
    v.view.BlitToDC(nullptr);
    EXPECT_EQ(v.pixels, before);
}

}  // namespace
