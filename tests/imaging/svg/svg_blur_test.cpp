#include "imaging/svg/svg_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Buffer
{
    int w, h;
    std::vector<uint8_t> px;
    agg::rendering_buffer rb;
    Buffer(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_ * 4, 0) { rb.attach(px.data(), w, h, w * 4); }
    uint8_t* at(int x, int y) { return px.data() + (size_t(y) * w + x) * 4; }
    void Fill(int x1, int y1, int x2, int y2, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
    {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) {
                uint8_t* p = at(x, y);
                p[0] = b; p[1] = g; p[2] = r; p[3] = a;
            }
    }
};

TEST(SvgBlur, SmallRadiusAndNarrowWindowsAreLeftUnchanged)
{
    Buffer b(20, 20);
    b.Fill(8, 8, 11, 11, 255, 255, 255, 255);
    const std::vector<uint8_t> before = b.px;
    CBlurWindow w;
    ASSERT_TRUE(w.Attach(b.rb, 0, 0, 19, 19, 0, 0, 19, 19));
    BlurHorizontal(w, 0.6);
    BlurVertical(w, 0.6);
    EXPECT_EQ(b.px, before);

    // A window 2 pixels wide: the horizontal pass does nothing, the vertical one still blurs.
    ASSERT_TRUE(w.Attach(b.rb, 9, 0, 10, 19, 9, 0, 10, 19));
    BlurHorizontal(w, 5);
    EXPECT_EQ(b.px, before);
    BlurVertical(w, 5);
    EXPECT_NE(b.px, before);
    EXPECT_GT(b.at(9, 5)[3], 0);
}

TEST(SvgBlur, CoefficientRegimesAndLargeRadiusGain)
{
    // Below and above the switch the filter has gain 1 and comparable smoothing.
    for (double r : {1.0, 3.998, 3.999, 8.0}) {
        const SvgBlurCoefficients c = BlurCoefficients(r);
        EXPECT_NEAR(c.B + c.b1 + c.b2 + c.b3, 1.0, 1e-12) << r;
        EXPECT_GT(c.B, 0.0) << r;
    }
    // Both fits give an impulse response of comparable width.
    auto spread = [](double r) {
        Buffer b(61, 1);
        b.Fill(30, 0, 30, 0, 0, 0, 0, 255);
        CBlurWindow w;
        w.Attach(b.rb, 0, 0, 60, 0, 0, 0, 60, 0);
        BlurHorizontal(w, r);
        double sum = 0, m2 = 0;
        for (int x = 0; x < 61; ++x) {
            sum += b.at(x, 0)[3];
            m2 += b.at(x, 0)[3] * double(x - 30) * (x - 30);
        }
        return std::sqrt(m2 / sum);
    };
    const double lo = spread(3.998), hi = spread(3.999);
    EXPECT_NEAR(lo, hi, 0.25 * lo);
    EXPECT_NEAR(lo, 2.0, 0.6);   // the standard deviation is half the radius
    // r = 12: every coefficient carries the factor 1 + 0.0024 / 144.
    const SvgBlurCoefficients c12 = BlurCoefficients(12.0);
    EXPECT_NEAR(c12.B + c12.b1 + c12.b2 + c12.b3, 1.0 + 0.0024 / 144.0, 1e-12);
}

TEST(SvgBlur, UniformWindowKeepsInteriorAndFallsOffAtTheSourceEdge)
{
    Buffer b(64, 64);
    b.Fill(0, 0, 63, 63, 200, 100, 50, 255);
    CBlurWindow w;
    // The source rectangle stops 16 pixels inside the window on every side.
    ASSERT_TRUE(w.Attach(b.rb, 0, 0, 63, 63, 16, 16, 47, 47));
    BlurHorizontal(w, 4);
    BlurVertical(w, 4);
    const uint8_t* mid = b.at(32, 32);
    EXPECT_NEAR(mid[0], 200, 2);
    EXPECT_NEAR(mid[1], 100, 2);
    EXPECT_NEAR(mid[2], 50, 2);
    EXPECT_NEAR(mid[3], 255, 2);
    // The source corner sees transparent black beyond the source rectangle on two sides.
    EXPECT_LT(b.at(16, 16)[3], 160);
    EXPECT_GT(b.at(16, 16)[3], 20);
    EXPECT_EQ(b.at(2, 2)[3], 0);
}

TEST(SvgBlur, OutputIsTruncatedAfterSubtractingTwoTenths)
{
    struct Case { double sum; int out; } cases[] = {
        {0.9, 0}, {1.1, 0}, {1.3, 1}, {255.7, 255}, {-3.0, 0}, {300.0, 255}, {128.19, 127}};
    for (const Case& c : cases)
        EXPECT_EQ(BlurOutputByte(c.sum), c.out) << c.sum;

    // A single bright pixel, blurred: the symmetric output must be non-increasing away from the
    // centre and its total must not exceed the input (the -0.2 and truncation lose a little).
    Buffer b(41, 1);
    b.Fill(20, 0, 20, 0, 0, 0, 0, 255);
    CBlurWindow w;
    ASSERT_TRUE(w.Attach(b.rb, 0, 0, 40, 0, 0, 0, 40, 0));
    BlurHorizontal(w, 6);
    int total = 0;
    for (int x = 0; x < 41; ++x)
        total += b.at(x, 0)[3];
    EXPECT_LE(total, 255);
    EXPECT_GE(total, 230);
    for (int x = 21; x < 40; ++x)
        EXPECT_LE(b.at(x + 1, 0)[3], b.at(x, 0)[3]);
    // Channels that were 0 stay 0 (no negative wrap-around, no rounding up).
    EXPECT_EQ(b.at(20, 0)[0], 0);
    EXPECT_EQ(b.at(0, 0)[3], 0);
}

TEST(SvgBlur, WindowBeyondTheBufferReadsTransparentAndDropsOutsideWrites)
{
    Buffer b(16, 16);
    b.Fill(0, 0, 15, 15, 0, 0, 255, 255);
    CBlurWindow w;
    // Window reaches 8 pixels past every side; the source rectangle is the whole buffer.
    ASSERT_TRUE(w.Attach(b.rb, -8, -8, 23, 23, 0, 0, 15, 15));
    EXPECT_EQ(w.Width(), 32);
    BlurHorizontal(w, 3);
    BlurVertical(w, 3);
    // Edge pixels lose alpha to the transparent outside; the middle keeps most of it.
    EXPECT_LT(b.at(0, 8)[3], 200);
    EXPECT_GT(b.at(8, 8)[3], 240);

    // A window that does not meet the buffer is refused.
    EXPECT_FALSE(w.Attach(b.rb, 20, 20, 30, 30, 20, 20, 30, 30));
}

TEST(SvgBlur, SourceRectangleLimitsWhatIsRead)
{
    Buffer b(32, 8);
    b.Fill(0, 0, 31, 7, 0, 0, 0, 255);
    CBlurWindow w;
    // Only columns 8..23 are source; the opaque pixels outside it read as transparent.
    ASSERT_TRUE(w.Attach(b.rb, 0, 0, 31, 7, 8, 0, 23, 7));
    BlurHorizontal(w, 2);
    EXPECT_LT(b.at(8, 4)[3], 200);
    EXPECT_LT(b.at(3, 4)[3], 20);
    EXPECT_GT(b.at(16, 4)[3], 250);
}

TEST(SvgBlur, WindowFarLargerThanTheBufferFiltersOnlyItsLinesWithTheSamePixels)
{
    // The same window over a buffer that holds all of it and over one that holds only its middle:
    // the small one filters only its own lines and gets the same pixels.
    const int margin = 300, inner = 24;
    Buffer big(inner + 2 * margin, inner + 2 * margin);
    Buffer small(inner, inner);
    for (int y = 0; y < inner; ++y)
        for (int x = 0; x < inner; ++x) {
            const uint8_t v = uint8_t((x * 37 + y * 11) % 256), a = uint8_t(128 + (x + y) % 128);
            big.Fill(margin + x, margin + y, margin + x, margin + y, v, uint8_t(255 - v), uint8_t(v / 2), a);
            small.Fill(x, y, x, y, v, uint8_t(255 - v), uint8_t(v / 2), a);
        }
    const double r = 2.0 * margin / 3.0;
    CBlurWindow wb, ws;
    ASSERT_TRUE(wb.Attach(big.rb, 0, 0, big.w - 1, big.h - 1, margin + 4, margin + 4, margin + inner - 5,
                          margin + inner - 5));
    ASSERT_TRUE(ws.Attach(small.rb, -margin, -margin, inner - 1 + margin, inner - 1 + margin, 4, 4, inner - 5,
                          inner - 5));
    EXPECT_EQ(BlurHorizontal(wb, r), big.h);
    EXPECT_EQ(BlurVertical(wb, r), big.w);
    EXPECT_EQ(BlurHorizontal(ws, r), inner);
    EXPECT_EQ(BlurVertical(ws, r), inner);
    for (int y = 0; y < inner; ++y)
        for (int x = 0; x < inner; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(small.at(x, y)[k], big.at(margin + x, margin + y)[k]) << x << "," << y << " " << k;
}

TEST(SvgBlur, BothPassesAtOnceMatchTheTwoPassesInsideTheSource)
{
    // Window and source in buffer coordinates; radii on both sides of the coefficient switch and of
    // 10, margins under three pixels, windows past the buffer, sources cut by the buffer's edge,
    // line counts that are not a multiple of the lines filtered side by side.
    struct Case
    {
        int bw, bh;
        int left, top, right, bottom;
        int sl, st, sr, sb;
        double rx, ry;
    } cases[] = {
        {40, 30, 0, 0, 39, 29, 6, 5, 33, 24, 5.0, 5.0},
        {40, 30, 5, 4, 34, 25, 6, 5, 33, 24, 1.0, 2.0},       // margins of one and two pixels
        {40, 30, 0, 0, 39, 29, 0, 0, 39, 29, 3.998, 3.999},   // source from the window's edge
        {37, 23, -60, -45, 96, 67, 3, 2, 33, 20, 40.0, 25.0}, // window far past the buffer
        {30, 30, -10, -10, 45, 45, -4, 3, 35, 26, 12.0, 0.5}, // source cut by the buffer; no vertical pass
        {30, 30, 10, 0, 11, 29, 10, 0, 11, 29, 6.0, 6.0},     // two columns: no horizontal pass
        {50, 9, 0, 0, 49, 8, 4, 1, 44, 7, 2500.0, 0.7},       // radius far beyond the window
        {25, 25, 0, 0, 24, 24, 1, 1, 0, 0, 4.0, 4.0},         // no source rectangle: the whole window
    };
    for (const Case& c : cases) {
        Buffer ref(c.bw, c.bh), fast(c.bw, c.bh);
        for (int y = 0; y < c.bh; ++y)
            for (int x = 0; x < c.bw; ++x) {
                const uint8_t a = uint8_t((x * 53 + y * 29) % 256);
                const uint8_t v[4] = {uint8_t(a * ((x * 7) % 5) / 4), uint8_t(a * (y % 3) / 2), uint8_t(a / 3), a};
                ref.Fill(x, y, x, y, v[0], v[1], v[2], v[3]);
                fast.Fill(x, y, x, y, v[0], v[1], v[2], v[3]);
            }
        const std::vector<uint8_t> before = fast.px;
        CBlurWindow wr, wf;
        wr.Attach(ref.rb, c.left, c.top, c.right, c.bottom, c.sl, c.st, c.sr, c.sb);
        wf.Attach(fast.rb, c.left, c.top, c.right, c.bottom, c.sl, c.st, c.sr, c.sb);
        BlurHorizontal(wr, c.rx);
        BlurVertical(wr, c.ry);
        BlurSourceRect(wf, c.rx, c.ry);
        const bool whole = c.sr < c.sl;
        int changed = 0;
        for (int y = 0; y < c.bh; ++y)
            for (int x = 0; x < c.bw; ++x) {
                const bool inWindow = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                const bool inSource = inWindow && (whole || (x >= c.sl && x <= c.sr && y >= c.st && y <= c.sb));
                for (int k = 0; k < 4; ++k) {
                    const size_t i = (size_t(y) * c.bw + x) * 4 + k;
                    if (inSource)
                        ASSERT_EQ(fast.px[i], ref.px[i]) << c.left << "," << c.top << " r " << c.rx << " at " << x
                                                         << "," << y << " " << k;
                    else
                        ASSERT_EQ(fast.px[i], before[i]) << "written outside the source at " << x << "," << y;
                    changed += fast.px[i] != before[i];
                }
            }
        EXPECT_GT(changed, 0) << c.left << "," << c.top << " r " << c.rx;
    }
}

} // namespace
