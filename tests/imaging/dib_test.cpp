/*
 * Checks a 32-bit ARGB image class through its public calls: pixel blending, creation and memory
 * ownership, fills, image-onto-image drawing, rotation, text and device drawing. Each test builds
 * small images, runs one operation and compares single pixels with values worked out by hand. The
 * closing blend test instead compares every target pixel with a reference formula written in the
 * test. Expectations are exact to the last bit, so a change in rounding shows up as a failure.
 * Text is the exception: glyph edges are checked against small ranges.
 */
#include "imaging/dib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace {

// Create either allocates or clears an image of the same size, so the fill lands on zeroed pixels.
// That matters for a partly transparent colour: over 0 it comes out unchanged, as 0x80FFFFFF does.
// When the size stays the same the memory kind stays too, and `own` has no effect. A failed
// assertion leaves this helper alone; the calling test goes on.
void MakeImage(CDib& img, int w, int h, std::uint32_t fill, bool own = true) {
    ASSERT_TRUE(img.Create(w, h, own, nullptr));
    img.Fill(fill);
}

}  // namespace

TEST(DibBlend, ExactPixelsOfTheArithmetic) {
    struct Case {
        std::uint32_t dst, src, expected;
    };
    // Straight, not premultiplied, colour. Over an opaque target each channel is (src * a + dst *
    // (255 - a)) / 255, cut down: blue 255 under alpha 128 gives 127, or 0x7F. Over a half-clear
    // target the alphas join first: 128 + 128 - 128 * 128 / 255 = 192 (0xC0). The source then
    // weighs 128 * 255 / 192 = 170, so white over black gives 0xAA.
    const Case cases[] = {
        {0x00000000, 0x80FF0000, 0x80FF0000}, {0xFF000000, 0x80FFFFFF, 0xFF808080},
        {0xFF0000FF, 0x80FF0000, 0xFF80007F}, {0x80000000, 0x80FFFFFF, 0xC0AAAAAA},
        {0x00123456, 0x00ABCDEF, 0x00123456},  // transparent source keeps even a transparent destination
        {0x7F123456, 0xFFABCDEF, 0xFFABCDEF},  // opaque source replaces
        {0xFFFFFFFF, 0x01000000, 0xFFFEFEFE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendPixelOver(c.dst, c.src), c.expected) << std::hex << c.dst << " " << c.src;

    // 0x64 is 100, and 100 * 1 / 255 would cut down to 0. Alpha 1 is used instead, which lifts
    // each black channel to 1.
    EXPECT_EQ(BlendPixelScaled(0xFF000000, 0x64FFFFFF, 1), 0xFF010101u);  // alpha never scales to 0
    EXPECT_EQ(BlendPixelScaled(0xFF000000, 0x80FFFFFF, 255), 0xFF808080u);
    // A scale of 0 leaves the target as it was, even under an opaque source, so the minimum alpha
    // of 1 does not apply here.
    EXPECT_EQ(BlendPixelScaled(0xFF123456, 0xFFFFFFFF, 0), 0xFF123456u);
    // The alpha byte is dropped, not carried over: the result has 00 on top.
    EXPECT_EQ(SwapRedBlue(0xAA112233u), 0x00332211u);
}

TEST(DibLife, CreateStatesAndMemoryKinds) {
    CDib empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 0);
    EXPECT_EQ(empty.GetStride(), 0);
    // An image without pixels reports this particular rectangle, not {0, 0, 0, 0}. Code that
    // compares clip rectangles depends on the exact value.
    EXPECT_EQ(empty.GetClipRect(), (RECT{-9999, 0, 0, 0}));
    empty.SetPixel(0, 0, 0xFFFFFFFF);  // nothing to write into
    empty.Fill(0xFF00FF00);
    EXPECT_FALSE(empty.IsValid());

    CDib img;
    // The third argument chooses the memory: false gives a DIB section, true gives heap memory.
    ASSERT_TRUE(img.Create(3, 2, false, nullptr));
    EXPECT_EQ(img.GetMemoryKind(), CDib::kDibSection);
    EXPECT_EQ(img.GetClipRect(), (RECT{0, 0, 3, 2}));
    img.Fill(0xFF112233);
    std::uint32_t* before = img.GetPixels();
    // Same size: cleared in place, memory kind kept whatever is asked.
    ASSERT_TRUE(img.Create(3, 2, true, nullptr));
    // The address is unchanged, so a pixel pointer taken earlier still works after a Create of the
    // same size.
    EXPECT_EQ(img.GetPixels(), before);
    EXPECT_EQ(img.GetMemoryKind(), CDib::kDibSection);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img.GetPixels()[i], 0u);

    std::vector<std::uint32_t> mine(4, 0xDEADBEEF);
    CDib external;
    // A caller's buffer takes precedence over the ownership flag: the kind is external although
    // true is passed. The buffer has to outlive the image's use of it.
    ASSERT_TRUE(external.Create(2, 2, true, mine.data()));
    EXPECT_EQ(external.GetMemoryKind(), CDib::kExternal);
    EXPECT_EQ(external.GetPixel(1, 1), 0xDEADBEEFu);  // caller memory is left as it is
    CDib copy;
    // A copy of an external image gets heap memory of its own, so it does not depend on the
    // caller's buffer. A section, further down, is copied to a section.
    ASSERT_TRUE(external.CopyTo(&copy));
    EXPECT_EQ(copy.GetMemoryKind(), CDib::kHeap);
    EXPECT_NE(copy.GetPixels(), mine.data());
    EXPECT_EQ(copy.GetPixel(0, 1), 0xDEADBEEFu);
    external.Destroy();
    EXPECT_EQ(mine[0], 0xDEADBEEFu);  // never freed

    CDib copy2;
    ASSERT_TRUE(img.CopyTo(&copy2));
    EXPECT_EQ(copy2.GetMemoryKind(), CDib::kDibSection);
    EXPECT_FALSE(empty.CopyTo(&copy2));
    EXPECT_FALSE(img.CopyTo(nullptr));

    // Failures leave the image empty.
    for (auto [w, h] : {std::pair{0, 5}, {5, -1}, {1 << 15, 1 << 15}}) {
        CDib bad;
        // A valid image comes first, so that the failing call has old contents to drop. Without it
        // the checks below would pass on an untouched empty image.
        ASSERT_TRUE(bad.Create(2, 2, true, nullptr));
        EXPECT_FALSE(bad.Create(w, h, true, nullptr)) << w << "x" << h;
        EXPECT_FALSE(bad.IsValid());
        EXPECT_EQ(bad.GetWidth(), 0);
    }
}

TEST(DibFill, StoresOrBlendsByAlpha) {
    CDib img;
    MakeImage(img, 4, 3, 0xFF000000);
    // A partial alpha blends with what is there: white at 128 over black gives 0x80 per channel.
    img.Fill(0x80FFFFFF);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(img.GetPixels()[i], 0xFF808080u);
    // Alpha 0 is stored as it is, colour bytes included. It does not mean "draw nothing", so this
    // is how an image is made clear again.
    img.Fill(0x00FFFFFF);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(img.GetPixels()[i], 0x00FFFFFFu);

    // Inclusive rectangle, clipped; absurd coordinates from outside stay inside the image.
    MakeImage(img, 4, 3, 0xFF000000);
    // Right and bottom belong to the rectangle here, so columns 1 to 2 of row 1 are painted. RECT
    // arguments elsewhere in these tests exclude their right and bottom edges.
    img.FillRect(1, 1, 2, 1, 0xFFFF0000);
    EXPECT_EQ(img.GetPixel(0, 1), 0xFF000000u);
    EXPECT_EQ(img.GetPixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(img.GetPixel(2, 1), 0xFFFF0000u);
    EXPECT_EQ(img.GetPixel(3, 1), 0xFF000000u);
    EXPECT_EQ(img.GetPixel(1, 2), 0xFF000000u);
    // INT_MAX + 1 does not fit an int, so an inclusive edge cannot be turned into an exclusive one
    // before it is clipped to the image.
    img.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0x80FFFFFF);
    EXPECT_EQ(img.GetPixel(0, 0), 0xFF808080u);
    // The copying variant stores a partly clear colour without blending. Row 1 lies above the
    // rectangle and keeps its earlier value.
    img.FillRectCopy(-5, 2, 100, 100, 0x10203040);
    EXPECT_EQ(img.GetPixel(3, 2), 0x10203040u);
    EXPECT_EQ(img.GetPixel(3, 1), 0xFF808080u);
    img.FillRect(10, 10, 20, 20, 0xFFFFFFFF);  // misses entirely

    // Replaces the alpha byte and leaves the colour bytes alone: 0x10203040 becomes 0x40203040.
    img.SetAlpha(0x40);
    EXPECT_EQ(img.GetPixel(3, 2), 0x40203040u);
}

TEST(DibFill, SetPixelRulesAndClip) {
    CDib img;
    MakeImage(img, 3, 3, 0xFF0000FF);
    // Three rules by source alpha: 0 clears the pixel's alpha and keeps its colour, 255 stores,
    // anything between blends. The first differs from BlendPixelOver, where a clear source changes
    // nothing.
    img.SetPixel(0, 0, 0x00123456);
    EXPECT_EQ(img.GetPixel(0, 0), 0x000000FFu);
    img.SetPixel(1, 0, 0xFF123456);
    EXPECT_EQ(img.GetPixel(1, 0), 0xFF123456u);
    img.SetPixel(2, 0, 0x80FF0000);
    EXPECT_EQ(img.GetPixel(2, 0), 0xFF80007Fu);
    // The clip's right and bottom edges are exclusive, so {1, 1, 2, 2} admits the single pixel (1,
    // 1). Blending and copying writes both obey it.
    img.SetClipRect(RECT{1, 1, 2, 2});
    img.SetPixel(0, 1, 0xFFFFFFFF);
    img.SetPixelCopy(2, 2, 0x01020304);
    img.SetPixelCopy(1, 1, 0x01020304);
    EXPECT_EQ(img.GetPixel(0, 1), 0xFF0000FFu);
    EXPECT_EQ(img.GetPixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(img.GetPixel(1, 1), 0x01020304u);
    img.SetClipRect(RECT{-100, -100, 100, 100});  // a clip larger than the image still writes nothing outside
    img.SetPixel(5, 5, 0xFFFFFFFF);
    img.SetPixel(-1, 0, 0xFFFFFFFF);
}

TEST(DibFill, CheckerPatternAndFillChecker) {
    ASSERT_TRUE(g_CheckerPattern.IsValid());
    EXPECT_EQ(g_CheckerPattern.GetWidth(), 128);
    EXPECT_EQ(g_CheckerPattern.GetHeight(), 128);
    struct P {
        int x, y;
        std::uint32_t c;
    };
    // Cells are 8 pixels wide and the colour follows the parity of x / 8 + y / 8. For (112, 127)
    // that is 14 + 15 = 29, odd, hence the grey; for (120, 127) it is 30, even, hence white.
    for (P p :
         {P{0, 0, 0xFFFFFFFF}, P{7, 7, 0xFFFFFFFF}, P{8, 0, 0xFFF8F8F8}, P{0, 8, 0xFFF8F8F8},
          P{8, 8, 0xFFFFFFFF}, P{127, 127, 0xFFFFFFFF}, P{112, 127, 0xFFF8F8F8}, P{120, 127, 0xFFFFFFFF}})
        EXPECT_EQ(g_CheckerPattern.GetPixel(p.x, p.y), p.c) << p.x << "," << p.y;

    CDib img;
    MakeImage(img, 7, 5, 0);
    img.FillChecker(3, 0xFF000001, 0xFF000002);
    // Each digit is the low byte of the expected colour. The size is no multiple of the cell size
    // 3, so the last column and the last two rows show cells cut off by the image edge.
    const char* expected[] = {"1112221", "1112221", "1112221", "2221112", "2221112"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(img.GetPixel(x, y), 0xFF000000u + (expected[y][x] - '0')) << x << "," << y;
}

TEST(DibCombine, PasteToCompositeAndBlends) {
    CDib target, src;
    MakeImage(target, 4, 1, 0xFF0000FF);
    ASSERT_TRUE(src.Create(3, 1, true, nullptr));
    src.SetPixelCopy(0, 0, 0x00ABCDEF);
    src.SetPixelCopy(1, 0, 0xFF00FF00);
    src.SetPixelCopy(2, 0, 0x80FF0000);
    // Pasting treats each source pixel as SetPixel does, so a clear source pixel wipes the
    // target's alpha where Composite would leave it.
    src.PasteTo(&target, 1, 0);
    EXPECT_EQ(target.GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(target.GetPixel(1, 0), 0x000000FFu);  // transparent: alpha cleared, colour kept
    EXPECT_EQ(target.GetPixel(2, 0), 0xFF00FF00u);
    EXPECT_EQ(target.GetPixel(3, 0), 0xFF80007Fu);

    // Outside the source's clip rectangle the source counts as 0, which clears the target's alpha.
    MakeImage(target, 4, 1, 0xFF0000FF);
    // Column 0 is now outside the source's clip. Pasted at x = 2 it still covers target column 2
    // and acts there as a clear pixel; it is not skipped.
    src.SetClipRect(RECT{1, 0, 3, 1});
    src.PasteTo(&target, -1, 0);  // source pixel 0 falls off the left edge
    EXPECT_EQ(target.GetPixel(0, 0), 0xFF00FF00u);
    src.PasteTo(&target, 2, 0);
    EXPECT_EQ(target.GetPixel(2, 0), 0x000000FFu);

    CDib a, b, small;
    MakeImage(a, 2, 2, 0xFF000000);
    MakeImage(b, 2, 2, 0x80FFFFFF);
    MakeImage(small, 1, 1, 0xFFFFFFFF);
    a.Composite(&small);  // size mismatch: nothing
    a.BlendWith(&small, 255);
    EXPECT_EQ(a.GetPixel(0, 0), 0xFF000000u);
    a.Composite(&b);
    EXPECT_EQ(a.GetPixel(1, 1), 0xFF808080u);
    MakeImage(a, 2, 2, 0xFF000000);
    a.BlendWith(&b, 255);
    EXPECT_EQ(a.GetPixel(1, 0), 0xFF808080u);

    CDib mask;
    MakeImage(mask, 2, 2, 0xFF000000);
    // Both mask values have alpha 255 and differ in the low colour byte, so that byte supplies the
    // weight: 0 keeps the target, 255 applies the full blend.
    mask.SetPixelCopy(1, 1, 0xFF0000FF);
    MakeImage(a, 2, 2, 0xFF000000);
    // A mask of another size is refused with false, before the target is touched: the pixel checks
    // below still start from black.
    EXPECT_FALSE(a.BlendWithMask(&b, &small));
    EXPECT_TRUE(a.BlendWithMask(&b, &mask));
    EXPECT_EQ(a.GetPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(a.GetPixel(1, 1), 0xFF808080u);

    MakeImage(a, 3, 3, 0xFF000000);
    // With x = -1 column 1 of the source lands in column 0, and with y = 2 its second row falls
    // below the image. One target pixel changes.
    a.BlendAt(&b, -1, 2, 255);
    EXPECT_EQ(a.GetPixel(0, 2), 0xFF808080u);
    EXPECT_EQ(a.GetPixel(1, 2), 0xFF000000u);
    EXPECT_EQ(a.GetPixel(0, 1), 0xFF000000u);
}

TEST(DibCombine, DrawOverCopyFromClipToBothImages) {
    CDib dst, src;
    MakeImage(dst, 4, 4, 0xFF000000);
    ASSERT_TRUE(src.Create(3, 3, true, nullptr));
    // Pixels are numbered 1 to 9 row by row, so a result's low byte tells which source pixel
    // arrived.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            src.SetPixelCopy(x, y, 0xFF000000u | static_cast<std::uint32_t>(y * 3 + x + 1));

    // The rectangle is in source coordinates and its corner goes to the given position: source (1,
    // 1), number 5, lands on (2, 2).
    dst.DrawOver(&src, 2, 2, RECT{1, 1, 3, 3});
    EXPECT_EQ(dst.GetPixel(2, 2), 0xFF000005u);
    EXPECT_EQ(dst.GetPixel(3, 3), 0xFF000009u);
    EXPECT_EQ(dst.GetPixel(1, 1), 0xFF000000u);
    // A source rectangle reaching outside the source is clipped to it, keeping its placement.
    MakeImage(dst, 4, 4, 0xFF000000);
    // Source (-1, -1) belongs at target (0, 0). Clipping moves the start to source (0, 0) and the
    // target by the same step, so number 1 lands on (1, 1).
    dst.DrawOver(&src, 0, 0, RECT{-1, -1, 50, 50});
    EXPECT_EQ(dst.GetPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(dst.GetPixel(1, 1), 0xFF000001u);
    EXPECT_EQ(dst.GetPixel(3, 3), 0xFF000009u);

    MakeImage(dst, 4, 4, 0);
    // Here the rectangle bounds the target, unlike in DrawOver. Target (1, 3) takes source (2, 2),
    // number 9, although source column 2 would lie outside {0, 0, 2, 100}.
    dst.CopyFrom(&src, -1, 1, RECT{0, 0, 2, 100});  // bounds reach below the image
    EXPECT_EQ(dst.GetPixel(0, 1), 0xFF000002u);
    EXPECT_EQ(dst.GetPixel(1, 3), 0xFF000009u);
    EXPECT_EQ(dst.GetPixel(2, 1), 0u);
}

TEST(DibCombine, TilePatternPhaseAndFlatten) {
    CDib img;
    MakeImage(img, 10, 3, 0, true);
    CDib pattern;
    ASSERT_TRUE(pattern.Create(128, 1, true, nullptr));
    for (int x = 0; x < 128; ++x) pattern.SetPixelCopy(x, 0, 0xFF000000u | static_cast<std::uint32_t>(x));
    // An empty rectangle means the whole image. The pattern starts at x = 3, so column 0 needs
    // pattern column -3 + 128 = 125 (0x7D). The % operator alone would give -3, so the phase has
    // to be brought into range. The one-row pattern repeats down to row 2.
    img.TilePattern(3, 0, RECT{}, &pattern);
    EXPECT_EQ(img.GetPixel(0, 0), 0xFF00007Du);  // column 125 at the left edge
    EXPECT_EQ(img.GetPixel(3, 2), 0xFF000000u);
    // Only inside the given rectangle.
    MakeImage(img, 10, 3, 0, true);
    // The phase counts from the rectangle's left edge, not the image's: x = 2 shows pattern column
    // 0 and x = 4 shows column 2.
    img.TilePattern(0, 0, RECT{2, 1, 5, 2}, &pattern);
    EXPECT_EQ(img.GetPixel(2, 1), 0xFF000000u);
    EXPECT_EQ(img.GetPixel(4, 1), 0xFF000002u);
    EXPECT_EQ(img.GetPixel(5, 1), 0u);
    EXPECT_EQ(img.GetPixel(2, 0), 0u);
    // Default pattern: the checker tile.
    img.TilePattern(0, 0);
    EXPECT_EQ(img.GetPixel(9, 0), 0xFFF8F8F8u);

    CDib f;
    ASSERT_TRUE(f.Create(3, 1, true, nullptr));
    f.SetPixelCopy(0, 0, 0x80000000);
    f.SetPixelCopy(1, 0, 0x00123456);
    f.SetPixelCopy(2, 0, 0xFF123456);
    // Pixels whose alpha is below the threshold are not flattened; the last argument decides
    // whether they are kept or set to 0. The others become opaque: black at 128 over white gives
    // 255 * 127 / 255 = 127 (0x7F).
    f.FlattenOnto(0xFFFFFFFF, 1, false);
    EXPECT_EQ(f.GetPixel(0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(f.GetPixel(1, 0), 0x00123456u);
    EXPECT_EQ(f.GetPixel(2, 0), 0xFF123456u);
    f.FlattenOnto(0xFFFFFFFF, 1, true);
    EXPECT_EQ(f.GetPixel(1, 0), 0u);
    f.SetPixelCopy(1, 0, 0x00123456);
    f.FlattenOnto(0xFF00FF00, 0, false);  // threshold 0: alpha 0 becomes the background
    EXPECT_EQ(f.GetPixel(1, 0), 0xFF00FF00u);
}

TEST(DibGeometry, RotateMirrorFlip) {
    const std::uint32_t A = 0xFF0000AA, B = 0xFF0000BB, C = 0xFF0000CC, D = 0xFF0000DD;
    // Mode 0 turns clockwise, so the left pixel ends on top; mode 1 turns the other way.
    for (int mode : {0, 1}) {
        CDib img;
        ASSERT_TRUE(img.Create(2, 1, true, nullptr));
        img.SetPixelCopy(0, 0, A);
        img.SetPixelCopy(1, 0, B);
        img.Rotate(mode);
        ASSERT_EQ(img.GetWidth(), 1);
        ASSERT_EQ(img.GetHeight(), 2);
        EXPECT_EQ(img.GetPixel(0, 0), mode == 0 ? A : B);
        EXPECT_EQ(img.GetPixel(0, 1), mode == 0 ? B : A);
        // The image began on the heap. A turn that changes the size ends in a DIB section, so
        // pixel pointers must be fetched again afterwards.
        EXPECT_EQ(img.GetMemoryKind(), CDib::kDibSection);
    }
    // 2 x 3 [A B / C D / E F] clockwise becomes 3 x 2 [E C A / F D B].
    const std::uint32_t E = 0xFF0000EE, F = 0xFF0000FF;
    CDib img;
    ASSERT_TRUE(img.Create(2, 3, true, nullptr));
    const std::uint32_t src[] = {A, B, C, D, E, F};
    // Flat indexing works because rows follow each other without padding at 4 bytes per pixel.
    std::copy(src, src + 6, img.GetPixels());
    img.Rotate(0);
    const std::uint32_t cw[] = {E, C, A, F, D, B};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img.GetPixels()[i], cw[i]) << i;
    // Each step starts from the previous result, so one wrong operation also fails the checks
    // after it. This turn undoes the clockwise one.
    img.Rotate(1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img.GetPixels()[i], src[i]) << i;
    img.Rotate(2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img.GetPixels()[i], src[5 - i]) << i;
    img.MirrorHorizontal();  // 180 degrees then mirrored = flipped top to bottom
    const std::uint32_t flipped[] = {E, F, C, D, A, B};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img.GetPixels()[i], flipped[i]) << i;
    img.FlipVertical();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img.GetPixels()[i], src[i]) << i;

    // A square image keeps its memory kind (Create with the same size only clears).
    CDib sq;
    ASSERT_TRUE(sq.Create(2, 2, true, nullptr));
    sq.SetPixelCopy(0, 0, A);
    sq.Rotate(0);
    EXPECT_EQ(sq.GetMemoryKind(), CDib::kHeap);
    EXPECT_EQ(sq.GetPixel(1, 0), A);
}

TEST(DibGdi, SurfacesOnlyForDibSections) {
    CDib heap, section, target;
    MakeImage(heap, 2, 2, 0xFF112233, true);
    MakeImage(section, 2, 2, 0xFF112233, false);
    MakeImage(target, 4, 4, 0xFF000000, false);
    // A heap image has no device context. Calls that need one report failure through their result,
    // or do nothing as DrawText does, and leave both images unchanged.
    EXPECT_EQ(heap.GetMemDC(), nullptr);
    EXPECT_EQ(heap.StretchToDC(&target, nullptr, nullptr), 0);
    EXPECT_FALSE(heap.AlphaBlendToDC(&target, RECT{0, 0, 4, 4}, RECT{}, 255));
    LOGFONT font;
    font.lfHeight = -20;
    font.lfFaceName = "Liberation Sans";
    heap.DrawText(0, 0, "Text", font, 0xFFFFFFFF);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(heap.GetPixels()[i], 0xFF112233u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(target.GetPixels()[i], 0xFF000000u);

    // The device context is the image itself. Releasing succeeds once per GetMemDC, and a second
    // release returns false.
    EXPECT_EQ(section.GetMemDC(), &section);
    EXPECT_TRUE(section.ReleaseMemDC());
    EXPECT_FALSE(section.ReleaseMemDC());
    const RECT dst{0, 0, 4, 4};
    // The result matches the target's 4 rows, not the source's 2. A null source rectangle stands
    // for the whole image.
    EXPECT_EQ(section.StretchToDC(&target, &dst, nullptr), 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(target.GetPixels()[i], 0xFF112233u);
    MakeImage(target, 4, 4, 0xFF000000, false);
    // An empty source rectangle again means the whole image, and the untouched pixel (2, 2) shows
    // that the target rectangle's far edges are exclusive.
    EXPECT_TRUE(section.AlphaBlendToDC(&target, RECT{0, 0, 2, 2}, RECT{}, 255));
    EXPECT_EQ(target.GetPixel(1, 1), 0xFF112233u);
    EXPECT_EQ(target.GetPixel(2, 2), 0xFF000000u);
}

namespace {

// The box {left, top, right, bottom} of every pixel that differs from `background`.
RECT InkBox(const CDib& img, std::uint32_t background) {
    // Starts inside out, so the first differing pixel sets all four edges. If none differs, right
    // stays -1, which callers can test for. Right and bottom are one past the last inked pixel.
    RECT r{img.GetWidth(), img.GetHeight(), -1, -1};
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            if (img.GetPixel(x, y) != background) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

}  // namespace

TEST(DibText, DrawsFromTopLeftOrEndingAtTheAnchor) {
    LOGFONT font;
    // A negative height asks for the character height without the internal leading, as is usual
    // with GDI fonts.
    font.lfHeight = -24;
    font.lfFaceName = "Liberation Sans";
    CDib img;
    ASSERT_TRUE(img.Create(200, 120, false, nullptr));
    img.Fill(0xFFFFFFFF);
    img.DrawText(10, 20, "Hg\nHg", font, 0x00000000);  // alpha of the colour is ignored
    const RECT two = InkBox(img, 0xFFFFFFFF);
    ASSERT_GT(two.right, 0) << "no text drawn";
    // The ranges leave room for the blank margin left of the H and for the gap between the line's
    // top and the capital's top.
    EXPECT_GE(two.left, 10);
    EXPECT_LE(two.left, 13);
    EXPECT_GE(two.top, 20);
    EXPECT_LE(two.top, 26);
    EXPECT_GT(two.bottom, 20 + 2 * 24);                               // the second line is below the first
    EXPECT_EQ(img.GetPixel(two.left + 1, two.top + 4), 0xFF000000u);  // inside the H's stem

    img.Fill(0xFFFFFFFF);
    // An x above 0xFFFFFF changes the anchor: the remainder, 100, is where the text ends, and y =
    // 80 is its bottom instead of its top.
    img.DrawText(0xFFFFFF + 100, 80, "Hx", font, 0xFFFF0000);
    const RECT one = InkBox(img, 0xFFFFFFFF);
    EXPECT_LE(one.right, 100);
    EXPECT_GE(one.right, 96);
    EXPECT_LE(one.bottom, 80);
    EXPECT_GE(one.bottom, 70);  // x sits on the baseline a descent above y
    EXPECT_EQ(img.GetPixel(one.left + 1, one.top + 4), 0xFFFF0000u);

    // Partly outside the image: clipped, nothing written out of bounds.
    img.DrawText(-30, -10, "Clipped", font, 0xFF0000FF);
    img.DrawText(190, 110, "Clipped", font, 0xFF0000FF);
}

// Blending a section onto a target gives, pixel for pixel, premultiplied source over target with the
// constant alpha, as GDI computes it: 1:1 and scaled, opaque, clear and partly clear pixels, with the
// constant alpha full and partial, and with the source rectangle reaching past the image.
TEST(DibGdi, AlphaBlendIsPremultipliedSourceOverTarget) {
    // The fixed seed makes every run draw the same pixels. The generator is shared by all cases,
    // so adding or reordering one changes the images of those after it.
    std::mt19937 rng(77);
    auto pixel = [&] {
        const std::uint32_t kinds[] = {0x00000000u, 0xFF000000u, 0x80000000u, 0x01000000u};
        const std::uint32_t a = kinds[rng() % 4] >> 24;
        // 0x80 stands for "any alpha"; the other three kinds are used as they are, so fully clear
        // and fully opaque pixels turn up often.
        const std::uint32_t alpha = a == 0x80 ? rng() % 256 : a;
        std::uint32_t p = alpha << 24;
        // Mostly premultiplied; now and then a clear pixel that still carries colour.
        for (int shift = 0; shift < 24; shift += 8)
            p |= (alpha ? rng() % (alpha + 1) : (rng() % 4 == 0 ? rng() % 256 : 0)) << shift;
        return p;
    };
    // Adding 127 before dividing by 255 rounds to nearest. For source byte and alpha 255, constant
    // alpha 128 and target 200: both scale to 128, the target part is (200 * 127 + 127) / 255 =
    // 100, and the sum is 228. Alpha goes through the same steps, so an opaque target stays
    // opaque.
    auto expected = [](std::uint32_t sp, std::uint32_t dp, std::uint32_t ca) {
        const std::uint32_t sa = ((sp >> 24) * ca + 127) / 255;
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t sc = (((sp >> shift) & 0xFF) * ca + 127) / 255, dc = (dp >> shift) & 0xFF;
            // A clear source pixel with colour 200 over 100 sums to 300. Without the limit, the
            // excess would spill into the next channel.
            out |= std::min<std::uint32_t>(255, sc + (dc * (255 - sa) + 127) / 255) << shift;
        }
        return out;
    };
    struct Case {
        RECT dst, src;
        int constantAlpha;
    };
    // In order: 1:1 with full and with partial constant alpha, enlarged, hanging off the top left,
    // source running 4 pixels past the image, and shrunk to half.
    const Case cases[] = {
        {{3, 2, 35, 22}, {0, 0, 32, 20}, 255},  {{3, 2, 35, 22}, {0, 0, 32, 20}, 128},
        {{0, 0, 40, 30}, {0, 0, 32, 20}, 255},  {{-5, -4, 27, 16}, {0, 0, 32, 20}, 255},
        {{0, 0, 32, 20}, {4, 4, 36, 24}, 255},  {{2, 2, 18, 12}, {0, 0, 32, 20}, 255},
    };
    for (const Case& c : cases) {
        CDib source, target, before;
        // The defaults have to give a DIB section, since AlphaBlendToDC returns false for a heap
        // image.
        ASSERT_TRUE(source.Create(32, 20));
        ASSERT_TRUE(target.Create(40, 30));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 32; ++x) source.SetPixelCopy(x, y, pixel());
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) target.SetPixelCopy(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
        // The blend overwrites its target, so the old values are kept here for the formula.
        ASSERT_TRUE(before.Create(40, 30));
        before.CopyFrom(&target, 0, 0);
        ASSERT_TRUE(source.AlphaBlendToDC(&target, c.dst, c.src, c.constantAlpha));
        const std::int64_t sw = c.src.Width(), sh = c.src.Height(), dw = c.dst.Width(), dh = c.dst.Height();
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                std::uint32_t want = before.GetPixel(x, y);
                // Scaling picks one source pixel, rounding down, with no averaging: enlarged from
                // 32 to 40, x = 39 reads column 39 * 32 / 40 = 31; halved, neighbouring target
                // pixels read columns 0 and 2. Left of the target rectangle the division rounds
                // toward zero instead, but the test below excludes those pixels.
                const std::int64_t sx = c.src.left + ((x - c.dst.left) * sw) / dw;
                const std::int64_t sy = c.src.top + ((y - c.dst.top) * sh) / dh;
                // Where the source rectangle reaches past the image there is nothing to blend, and
                // the target must keep its old value. In the fifth case that holds for x from 28
                // to 31.
                if (x >= c.dst.left && x < c.dst.right && y >= c.dst.top && y < c.dst.bottom && sx >= 0 && sx < 32 &&
                    sy >= 0 && sy < 20)
                    want = expected(source.GetPixel(static_cast<int>(sx), static_cast<int>(sy)), want,
                                    static_cast<std::uint32_t>(c.constantAlpha));
                ASSERT_EQ(target.GetPixel(x, y), want) << x << "," << y << " case dst.left " << c.dst.left;
            }
        }
    }
}
