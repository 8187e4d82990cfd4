#include "controls/logic/image_area_logic.h"

#include <gtest/gtest.h>

TEST(ImageAreaLogic, ZoomStepsStayInTheTableAndRepeat600) {
    EXPECT_EQ(ZoomPercent(kZoomDefaultIndex), 100);
    EXPECT_EQ(ZoomPercent(-1), 0);
    EXPECT_EQ(ZoomPercent(kZoomCount), 0);
    int index = 9;
    EXPECT_EQ(ZoomPercent(index), 500);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) seen.push_back(ZoomPercent(index = StepZoomIndex(index, 120)));
    EXPECT_EQ(seen, (std::vector<int>{600, 600, 700}));
    EXPECT_EQ(StepZoomIndex(kZoomCount - 1, 1), kZoomCount - 1);
    EXPECT_EQ(StepZoomIndex(0, -120), 0);
}

TEST(ImageAreaLogic, SmallImagesAreCentredLargeOnesStartAtTheMargin) {
    EXPECT_EQ(ImageAxisOffset(400, 100, 1.0, 1, 0), 150);
    EXPECT_EQ(ImageAxisOffset(400, 1000, 1.0, 1, 0), 1);
    EXPECT_EQ(ImageAxisOffset(400, 1000, 1.0, 0, 0), 0) << "no margin in view-only mode";
    EXPECT_EQ(ImageAxisOffset(400, 1000, 1.0, 1, 30), -29);
    EXPECT_EQ(ScrollRange(400, 1000, 1.0, 1), 602);
    EXPECT_EQ(ScrollRange(400, 100, 2.0, 1), 0);
    EXPECT_EQ(ClientToImageAxis(-29 + 15, -29, 200), 7);
    EXPECT_EQ(ClientToImageAxis(0, 1, 100), -1) << "floor, not truncation";
}

TEST(ImageAreaLogic, ZoomAboutThePointerKeepsThePixelInPlace) {
    // A 1000-pixel image in a 400-pixel view; the pointer at 123 over whatever image pixel is there.
    const int client = 400;
    const int image = 1000;
    int scroll = 200;
    int index = kZoomDefaultIndex;
    const int pointer = 123;
    const int pixel = ClientToImageAxis(pointer, ImageAxisOffset(client, image, 1.0, 1, scroll), 100);
    for (int step = 0; step < 6; ++step) {
        const int next = StepZoomIndex(index, 120);
        scroll = ScrollForZoomAbout(pointer, client, image, 1, scroll, ZoomPercent(index), ZoomPercent(next));
        index = next;
        const double zoom = ZoomPercent(index) / 100.0;
        const int offset = ImageAxisOffset(client, image, zoom, 1, scroll);
        EXPECT_EQ(ClientToImageAxis(pointer, offset, ZoomPercent(index)), pixel) << ZoomPercent(index);
    }
    // Out again to where the image fits: no scrolling needed.
    EXPECT_EQ(ScrollForZoomAbout(pointer, client, image, 1, 50, 100, 25), 0);
}

TEST(ImageAreaLogic, SelectionClampingNeverReverses) {
    struct Case {
        RECT in;
        int mode;
        Grip grip;
        RECT out;
    };
    const Case cases[] = {
        // A new selection dragged left of its start stays one pixel wide at the start.
        {{50, 40, 30, 20}, kDragResize, {2, 2}, {50, 40, 51, 41}},
        // Shrinking by the left grip past the right edge keeps the right edge.
        {{80, 10, 60, 30}, kDragResize, {0, 1}, {59, 10, 60, 30}},
        // Moves keep the size and shift back inside.
        {{-10, -5, 20, 25}, kDragMove, {1, 1}, {0, 0, 30, 30}},
        {{90, 90, 120, 120}, kDragMove, {1, 1}, {70, 70, 100, 100}},
        {{150, 10, 170, 30}, kDragMove, {1, 1}, {80, 10, 100, 30}},
        // A resize past the far edges stops at them.
        {{10, 10, 140, 130}, kDragResize, {2, 2}, {10, 10, 100, 100}},
        {{100, 10, 120, 30}, kDragResize, {2, 2}, {99, 10, 100, 30}},
    };
    for (const Case& c : cases) {
        RECT r = c.in;
        ClampSelection(r, 100, 100, c.mode, c.grip);
        EXPECT_EQ(r, c.out) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
        EXPECT_GE(r.Width(), 1);
        EXPECT_GE(r.Height(), 1);
    }
    SelectionLimits limits;
    limits.maxWidth = 10;
    RECT r{20, 0, 50, 5};
    ClampSelection(r, 100, 100, kDragResize, Grip{0, 2}, limits);
    EXPECT_EQ(r, (RECT{40, 0, 50, 5}));
}

TEST(ImageAreaLogic, GripZonesAroundTheSelection) {
    const RECT client{0, 0, 400, 300};
    const RECT sel{100, 100, 200, 160};
    struct Case {
        POINT p;
        Grip grip;
    };
    const Case cases[] = {
        {{150, 130}, {1, 1}}, {{100, 100}, {0, 0}}, {{97, 97}, {0, 0}},   {{199, 100}, {2, 0}},
        {{150, 100}, {1, 0}}, {{150, 162}, {1, 2}}, {{102, 130}, {0, 1}}, {{203, 159}, {2, 2}},
        {{50, 50}, {}},       {{150, 170}, {}},     {{500, 130}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitSelectionGrip(c.p, client, sel, 4, false, false), c.grip) << c.p.x << "," << c.p.y;
    // A tiny selection is all inside; its grip zones lie outside it and are cut at its middle.
    const RECT tiny{100, 100, 103, 103};
    EXPECT_EQ(HitSelectionGrip(POINT{101, 101}, client, tiny, 4, false, false), (Grip{1, 1}));
    EXPECT_EQ(HitSelectionGrip(POINT{98, 98}, client, tiny, 4, false, false), (Grip{0, 0}));
    EXPECT_EQ(HitSelectionGrip(POINT{105, 98}, client, tiny, 4, false, false), (Grip{2, 0}));
    // View-only: the selection is a pan handle only when the view can scroll.
    EXPECT_EQ(HitSelectionGrip(POINT{150, 130}, client, sel, 4, true, true), (Grip{1, 1}));
    EXPECT_TRUE(HitSelectionGrip(POINT{150, 130}, client, sel, 4, true, false).IsNone());
    RECT r = sel;
    ResizeSelection(r, Grip{0, 2}, POINT{90, 170});
    EXPECT_EQ(r, (RECT{90, 100, 200, 170}));
}

TEST(ImageAreaLogic, FileSizesUseAPlainUnitLoop) {
    struct Case {
        unsigned long long bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 B"},           {500, "500 B"},         {1023, "1023 B"},
        {1024, "1.0 KB"},     {2000, "2.0 KB"},       {1048575, "1024.0 KB"},
        {1048577, "1.0 MB"},  {5ull << 30, "5.0 GB"}, {~0ull, "16.0 EB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(FormatZoomPercent(1200), "1200%");
}
