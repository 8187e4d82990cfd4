// Output rendering (sizes, centring, content bounds), output settings and the background: colour,
// transparency, image fitting and the checker tile.
#include <gtest/gtest.h>

#include <cstdlib>

#include "document/preview_test_helpers.h"

using namespace preview_test;

namespace {

// The render reports step -1 before it draws, and a result other than 0 cancels it there. The
// tests can then check the rectangles and scales without paying for a large render.
int CancelAtStart(int step, int) { return step == -1 ? 1 : 0; }

// The scene's zoom while an output render starts, then the render is cancelled.
float g_renderZoom = 0.0f;
// The callback gets only two step numbers and no context pointer, so the view it reads has to be
// reached through a global. The test that sets it must clear it before its view is destroyed.
CStaticGLView* g_renderView = nullptr;
int NoteZoomAndCancel(int step, int) {
    if (step == -1 && g_renderView) g_renderZoom = g_renderView->GetScene().GetZoom();
    return step == -1 ? 1 : 0;
}

// The image is filled with a single colour, so a test can compare any pixel of the fitted
// background with that colour, whatever the scaling did. The returned path can be passed straight
// to SetBackgroundImage.
std::string WriteImage(const std::string& name, int w, int h, std::uint32_t colour) {
    CDib image;
    image.Create(w, h, true);
    image.Fill(colour);
    const std::string path = std::string(LUMIVEX_BINARY_DIR) + "/" + name;
    image.SavePng(path, 24, 72);
    return path;
}

// The result is the largest difference over the four channels, alpha included, not their sum. For
// example 0xFF3060A0 against 0xFF3162A0 differs by 1 in red and 2 in green and gives 2.
int ChannelDistance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
    return d;
}

}  // namespace

TEST(PreviewArea, CentredAndClampedToTheBuffer) {
    CStaticGLView v;
    struct {
        RECT client;
        RECT expected;
    } cases[] = {
        {{0, 0, 801, 600}, {1648, 1748, 2449, 2348}},
        {{0, 0, 5000, 100}, {0, 1998, 4096, 2098}},
    };
    // The area is centred on 2048, the middle of the 4096 buffer. A width of 801 starts at 2048 -
    // 400 = 1648, the half rounded down, and ends at 2449. A width of 5000 is cut to 4096 and so
    // starts at 0.
    for (const auto& c : cases) {
        v.SetClientRect(c.client);
        RECT area;
        v.GetPreviewArea(&area);
        EXPECT_EQ(area, c.expected);
    }
    // An empty client rectangle (minimised window) keeps the last non-empty one.
    v.SetClientRect(RECT{});
    RECT area;
    v.GetPreviewArea(&area);
    EXPECT_EQ(area, cases[1].expected);
    // In batch mode the project's stored area counts.
    CRecordingHost host;
    host.batch = true;
    v.SetHost(&host);
    v.SetProjectPreviewArea(RECT{0, 0, 400, 300});
    v.GetPreviewArea(&area);
    // The stored 400 x 300 is centred like a client rectangle: 2048 - 200 = 1848 and 2048 - 150 =
    // 1898. The client rectangle set before plays no part.
    EXPECT_EQ(area, (RECT{1848, 1898, 2248, 2198}));
    // The host is declared after the view and is destroyed before it, so the view must let go of
    // its pointer first.
    v.SetHost(nullptr);
}

TEST(OutputRendering, ScalesAndCentresTheFramedArea) {
    CPreviewFixture f(4096, 801, 600);
    CStaticGLView& v = *f.view;
    // The zoom is noted before the render because the scene itself is zoomed for the output. A
    // cancelled render has to put it back just as a finished one does.
    const float zoom = v.GetScene().GetZoom();
    RECT area{1700, 1800, 2100, 2100};
    v.RenderForOutput(800, 600, &area, CancelAtStart);
    // The rectangle is both input and output. The framed 400 x 300 is scaled by 2 to 800 x 600 and
    // comes back centred in the buffer, 2048 - 400 = 1648 and 2048 - 300 = 1748.
    EXPECT_EQ(area, (RECT{1648, 1748, 2448, 2348}));
    EXPECT_EQ(v.GetScene().GetZoom(), zoom) << "the zoom is restored";
    EXPECT_EQ(v.GetScene().GetViewportCenter(), (POINT{0, 0}));

    area = RECT{1648, 1748, 2448, 2348};
    // An 800 x 600 frame for 1600 x 1200 pixels again needs the scale 2, so the returned rectangle
    // starts at 2048 - 800 = 1248 and 2048 - 600 = 1448.
    v.RenderForOutput(1600, 1200, &area, CancelAtStart);
    EXPECT_EQ(area, (RECT{1248, 1448, 2848, 2648}));

    // The custom-size scale mode keeps the first render's scale and rectangle.
    v.m_customScaleMode = 1;
    area = RECT{1700, 1800, 2100, 2100};
    v.RenderForOutput(800, 600, &area, CancelAtStart);
    RECT other{1000, 1000, 1100, 1100};
    // By its own size this 100 x 100 area would need a scale of at least 6. The result shows that
    // the remembered scale 2 and the first rectangle were used instead.
    v.RenderForOutput(800, 600, &other, CancelAtStart);
    EXPECT_EQ(other, (RECT{1648, 1748, 2448, 2348}));
    EXPECT_DOUBLE_EQ(v.m_customScale, 2.0);
}

// No output render zooms the scene beyond 4000 pixels per side of the framed area, whatever size is
// asked for or a project file remembers.
TEST(OutputRendering, TheScaleNeverMakesMoreThanTheLargestOutput) {
    CPreviewFixture f(4096, 801, 600);
    CStaticGLView& v = *f.view;
    const float zoom = v.GetScene().GetZoom();
    g_renderView = &v;
    struct Case {
        int width, height, mode;
        double remembered;
        double scale;
    };
    // The framed area is 400 wide, its longer side, so 4000 pixels allow a scale of 10. The first
    // case needs 800 / 400 = 2, the second would need 250 and is held at 10, a remembered 1000 is
    // held too, and a remembered 5 makes 2000 pixels and passes unchanged.
    const Case cases[] = {
        {800, 600, 0, -1.0, 2.0},
        {100000, 46341, 0, -1.0, 10.0},  // 4000 / 400
        {800, 600, 1, 1000.0, 10.0},     // a remembered scale from a project file
        {800, 600, 1, 5.0, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Mode, scale and rectangle are set anew for every case, so that nothing an earlier render
        // remembered can decide a later one.
        v.m_customScaleMode = c.mode;
        v.m_customScale = c.remembered;
        v.m_customScaleRect2 = RECT{1700, 1800, 2100, 2100};
        RECT area{1700, 1800, 2100, 2100};
        // If the callback is not reached, the ratio below is 0 and the case fails instead of
        // passing on the zoom of the case before.
        g_renderZoom = 0.0f;
        v.RenderForOutput(c.width, c.height, &area, NoteZoomAndCancel);
        // The zoom during the render divided by the zoom before it is the scale that was really
        // applied. It can only be read from inside the callback, since the zoom is back at its old
        // value on return.
        EXPECT_NEAR(g_renderZoom / zoom, c.scale, 1e-4);
        EXPECT_EQ(v.GetScene().GetZoom(), zoom);
    }
    // The view ends with this test, so the global pointer must not outlive it.
    g_renderView = nullptr;
    v.m_customScaleMode = 0;
}

TEST(OutputRendering, OutputSettersOnlyStoreAndMarkModified) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    // The fixture's settings already hold the width 512 and the frame rate 20, and storing an
    // equal value does not count as a modification.
    v.SetImageWidth(512);
    EXPECT_EQ(v.IsModified(), 0);
    v.SetVideoFrameRate(20.0f);
    EXPECT_EQ(v.IsModified(), 0);
    v.SetImageWidth(640);
    v.SetVideoFileName("clip.gif");
    EXPECT_EQ(v.m_imageWidth, 640);
    EXPECT_EQ(v.m_videoFileName, "clip.gif");
    EXPECT_EQ(v.IsModified(), 1);
    // Output settings mark the document as modified but are not undo steps, and they do not ask
    // the host for a new title.
    EXPECT_EQ(f.undoStates, 0);
    EXPECT_EQ(f.host.titleUpdates, 0);
    EXPECT_FALSE(v.HasCustomOutputArea());
    v.SetImageCustomSize(1);
    v.SetOutputContentRect(RECT{1, 1, 5, 5});
    EXPECT_TRUE(v.HasCustomOutputArea());
    v.SetModified(0, 0);
    v.SetBatchSettings("", {}, {}, 1);
    EXPECT_EQ(v.IsModified(), 1) << "the object types differ from the empty stored list";
    v.SetModified(0, 0);
    // The first call has stored the object types, so the same call now finds nothing different and
    // leaves the flag clear.
    v.SetBatchSettings("", {}, {}, 1);
    EXPECT_EQ(v.IsModified(), 0);
}

TEST(OutputRendering, ContentBoundsMeasureAlphaAfterPreviewAndColourAfterFullRender) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    RECT area;
    v.GetPreviewArea(&area);
    v.RequestRender(0);
    RECT quick;
    // After the quick preview the background has no alpha, so the bounds are those of the drawn
    // object.
    v.GetContentBounds(&quick, 1, nullptr);
    EXPECT_FALSE(quick.IsEmpty());
    v.StartRender(1, 0, nullptr, 1);
    ASSERT_EQ(v.m_fullRender, 1);
    RECT full;
    v.GetContentBounds(&full, 1, nullptr);
    f.SavePng("preview_full_render", area);
    // The full render's background is opaque: only pixels that differ from its colour count, and they
    // hold the same object the preview showed.
    EXPECT_GT(full.left, area.left);
    EXPECT_LT(full.right, area.right);
    // The two renders need not have the same edges, so only the middle of the preview's bounds is
    // required to lie inside the bounds of the full render.
    const int cx = (quick.left + quick.right) / 2, cy = (quick.top + quick.bottom) / 2;
    EXPECT_TRUE(cx >= full.left && cx < full.right && cy >= full.top && cy < full.bottom);
    EXPECT_EQ(f.Pixel(area.left + 1, area.top + 1), v.GetBackgroundColor());
    // Measured by alpha, the opaque full render would fill the whole area.
    v.m_fullRender = 0;
    RECT byAlpha;
    v.GetContentBounds(&byAlpha, 1, nullptr);
    EXPECT_EQ(byAlpha, area);
}

TEST(Background, ModesGiveTheExpectedPixels) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    RECT area;
    v.GetPreviewArea(&area);
    const int cx = area.left + 2, cy = area.top + 2;  // a corner the objects do not reach

    v.SetBackgroundColor(0xFF3060A0, 0);
    v.StartRender(1, 0, nullptr, 1);
    // A small tolerance allows for rounding in the renderer, while a wrong background mode would
    // be far outside it.
    EXPECT_LE(ChannelDistance(f.Pixel(cx, cy), 0xFF3060A0), 2);

    v.SetTransparentBackground(1, 0);
    v.StartRender(1, 0, nullptr, 0);
    // The top byte is alpha. It must be exactly 0 in the corner, whereas the object in the middle
    // may lose a little to edge smoothing and is checked against 250.
    EXPECT_EQ(f.Pixel(cx, cy) >> 24, 0u);
    const std::uint32_t centre = f.Pixel((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    EXPECT_GE(centre >> 24, 250u) << "the object stays opaque";
    f.SavePng("preview_transparent", area);

    const std::string path = WriteImage("preview_bg.png", 40, 30, 0xFF10C020);
    ASSERT_EQ(v.SetBackgroundImage(path, 0), 1);
    // The 40 x 30 image has the same 4:3 shape as the 120 x 90 preview, so it is enlarged three
    // times and leaves no margin.
    EXPECT_EQ(v.GetBackgroundPlacement(), (RECT{0, 0, 120, 90}));
    v.StartRender(1, 0, nullptr, 0);
    EXPECT_LE(ChannelDistance(f.Pixel(cx, cy), 0xFF10C020), 3);
    f.SavePng("preview_background_image", area);
}

TEST(Background, ImageFittingAndProportions) {
    CPreviewFixture f(512, 800, 600);
    CStaticGLView& v = *f.view;
    // The missing side follows from the given rectangle: 1000 * 600 / 800 = 750, and for the width
    // 300 * 800 / 600 = 400.
    EXPECT_EQ(v.GetProportionalHeight(1000, RECT{0, 0, 800, 600}), 750);
    EXPECT_EQ(v.GetProportionalWidth(300, RECT{0, 0, 800, 600}), 400);

    const std::string path = WriteImage("preview_wide.png", 100, 50, 0xFF808080);
    ASSERT_EQ(v.SetBackgroundImage(path, 0), 1);
    EXPECT_EQ(v.GetBackgroundImageSize(), (SIZE{100, 50}));
    double l, t, r, b;
    // The whole image must stay visible, so the smaller of the factors 800 / 100 = 8 and 600 / 50
    // = 12 counts. That makes 800 x 400, with (600 - 400) / 2 = 100 left above and below.
    v.GetFittedBackgroundRect(&l, &t, &r, &b);
    EXPECT_EQ((RECT{int(l), int(t), int(r), int(b)}), (RECT{0, 100, 800, 500}));
    // The placement's proportions win when the area is the placement.
    EXPECT_EQ(v.GetProportionalHeight(1000, RECT{0, 100, 800, 500}), 500);
    v.SetClientRect(RECT{0, 0, 400, 600});
    // The fit is redone for the new client size: the factor is now 4, the image 400 x 200, and the
    // space above it (600 - 200) / 2 = 200.
    v.FitBackgroundImage();
    v.GetFittedBackgroundRect(&l, &t, &r, &b);
    EXPECT_EQ((RECT{int(l), int(t), int(r), int(b)}), (RECT{0, 200, 400, 400}));
    EXPECT_EQ(v.GetFittedBackground().GetWidth(), 400);
}

TEST(Background, ImageSetterKeepsStateOnFailureAndRecordsOnlyChanges) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    const std::string path = WriteImage("preview_small.png", 8, 8, 0xFF0000FF);
    ASSERT_EQ(v.SetBackgroundImage(path, 0), 1);
    // Setting the first image has marked the document and left records, so both are cleared before
    // anything is counted.
    v.SetModified(0, 0);
    f.ResetRecords();

    // A failed load must be noticed before any state is replaced: the old path, the old image, the
    // flag and the undo history all stay as they were.
    EXPECT_EQ(v.SetBackgroundImage("/nonexistent/missing.png", 1), 0);
    EXPECT_EQ(v.GetBackgroundImagePath(), path);
    EXPECT_TRUE(v.HasBackgroundImage());
    EXPECT_EQ(v.IsModified(), 0);
    EXPECT_EQ(f.undoStates, 0);

    EXPECT_EQ(v.SetBackgroundImage(path, 1), 1);
    EXPECT_EQ(f.undoStates, 0);
    EXPECT_EQ(v.IsModified(), 0);
    EXPECT_GT(f.host.repaints, 0) << "the same image still gets a preview";

    EXPECT_EQ(v.SetBackgroundImage("", 1), 1);
    EXPECT_FALSE(v.HasBackgroundImage());
    // Removing the image is a real change, unlike the two calls before, so it marks the document
    // and records exactly one undo state.
    EXPECT_EQ(v.IsModified(), 1);
    EXPECT_EQ(f.undoStates, 1);
}

TEST(Background, ShiftColorAndCheckerTile) {
    // The value -9999 for green and blue makes them follow the first shift, so black plus 17 gives
    // 0x11 in all three colours. The last argument shifts alpha.
    EXPECT_EQ(ShiftColor(0xFF000000, 17, -9999, -9999, 0), 0xFF111111u);
    EXPECT_EQ(ShiftColor(0xFFFFFFFF, -7, -9999, -9999, 0), 0xFFF8F8F8u);
    // Each channel is clamped by itself: alpha 128 + 200 and red 255 + 10 stop at 255, green 0 -
    // 20 and blue 16 - 30 stop at 0. Without the clamp a carry would spill into the next channel.
    EXPECT_EQ(ShiftColor(0x80FF0010, 10, -20, -30, 200), 0xFFFF0000u);
    CPreviewFixture f;
    f.view->SetBackgroundColor(0xFF000000, 0);
    ASSERT_EQ(g_CheckerPattern.GetWidth(), 128);
    // Pixels 0 and 8 lie in squares of different colours. Taking the smaller and the larger value
    // leaves open which square comes first. The lighter one is the background shifted by 17, as in
    // the first check.
    std::uint32_t a = g_CheckerPattern.GetPixel(0, 0), b = g_CheckerPattern.GetPixel(8, 0);
    EXPECT_EQ(std::min(a, b), 0xFF000000u);
    EXPECT_EQ(std::max(a, b), 0xFF111111u);
}
