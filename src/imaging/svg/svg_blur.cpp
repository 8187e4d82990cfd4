// Recursive Gaussian blur: third-order forward/backward IIR filter over rows and columns.
#include "imaging/svg/svg_blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

bool CBlurWindow::Attach(agg::rendering_buffer& buffer, int left, int top, int right, int bottom,
                         int sourceLeft, int sourceTop, int sourceRight, int sourceBottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_sourceLeft = sourceLeft - left;
    m_sourceTop = sourceTop - top;
    m_sourceRight = sourceRight - left;
    m_sourceBottom = sourceBottom - top;

    const int x1 = std::max(left, 0);
    const int y1 = std::max(top, 0);
    const int x2 = std::min(right, int(buffer.width()) - 1);
    const int y2 = std::min(bottom, int(buffer.height()) - 1);
    if (x2 < x1 || y2 < y1 || right < left || bottom < top) {
        m_view.attach(nullptr, 0, 0, 0);
        m_clipRight = m_clipBottom = -1;
        return false;
    }
    const int stride = buffer.stride();
    // row_ptr works for both stride signs; the view's first row is the top row of the clamped part.
    uint8_t* first = buffer.row_ptr(stride < 0 ? y2 : y1) + x1 * 4;
    m_view.attach(first, unsigned(x2 - x1 + 1), unsigned(y2 - y1 + 1), stride);
    m_clipRight = x2 - x1;
    m_clipBottom = y2 - y1;
    return true;
}

bool CBlurWindow::MapToView(int& x, int& y) const
{
    if (m_left < 0)
        x += m_left;
    if (m_top < 0)
        y += m_top;
    return x >= 0 && y >= 0 && x <= m_clipRight && y <= m_clipBottom;
}

bool CBlurWindow::RowInView(int y) const
{
    if (m_top < 0)
        y += m_top;
    return y >= 0 && y <= m_clipBottom;
}

bool CBlurWindow::ColumnInView(int x) const
{
    if (m_left < 0)
        x += m_left;
    return x >= 0 && x <= m_clipRight;
}

bool CBlurWindow::SourceInView(int& left, int& top, int& right, int& bottom, uint8_t*& pixel, int& stride)
{
    if (m_clipRight < 0 || m_clipBottom < 0)
        return false;
    // Window coordinates of the view's first column and row.
    const int offX = m_left < 0 ? -m_left : 0, offY = m_top < 0 ? -m_top : 0;
    left = offX;
    top = offY;
    right = offX + m_clipRight;
    bottom = offY + m_clipBottom;
    if (m_sourceRight >= m_sourceLeft && m_sourceBottom >= m_sourceTop) {
        left = std::max(left, m_sourceLeft);
        top = std::max(top, m_sourceTop);
        right = std::min(right, m_sourceRight);
        bottom = std::min(bottom, m_sourceBottom);
    }
    if (right < left || bottom < top)
        return false;
    pixel = m_view.row_ptr(top - offY) + size_t(left - offX) * 4;
    stride = m_view.stride();
    return true;
}

void CBlurWindow::Pixel(int x, int y, uint8_t rgba[4]) const
{
    const bool sourceSet = m_sourceRight >= m_sourceLeft && m_sourceBottom >= m_sourceTop;
    if (sourceSet && (x < m_sourceLeft || x > m_sourceRight || y < m_sourceTop || y > m_sourceBottom)) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        return;
    }
    if (!MapToView(x, y)) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        return;
    }
    const uint8_t* p = m_view.row_ptr(y) + x * 4;
    rgba[0] = p[2];
    rgba[1] = p[1];
    rgba[2] = p[0];
    rgba[3] = p[3];
}

void CBlurWindow::WriteHorizontal(int x, int y, int n, const uint8_t* rgba)
{
    MapToView(x, y);   // the span may start left of the view; only the row must lie inside
    if (y < 0 || y > m_clipBottom)
        return;
    for (int i = 0; i < n; ++i) {
        const int xx = x + i;
        if (xx < 0 || xx > m_clipRight)
            continue;
        uint8_t* p = m_view.row_ptr(y) + xx * 4;
        const uint8_t* s = rgba + i * 4;
        p[0] = s[2];
        p[1] = s[1];
        p[2] = s[0];
        p[3] = s[3];
    }
}

void CBlurWindow::WriteVertical(int x, int y, int n, const uint8_t* rgba)
{
    MapToView(x, y);
    if (x < 0 || x > m_clipRight)
        return;
    for (int i = 0; i < n; ++i) {
        const int yy = y + i;
        if (yy < 0 || yy > m_clipBottom)
            continue;
        uint8_t* p = m_view.row_ptr(yy) + x * 4;
        const uint8_t* s = rgba + i * 4;
        p[0] = s[2];
        p[1] = s[1];
        p[2] = s[0];
        p[3] = s[3];
    }
}

SvgBlurCoefficients BlurCoefficients(double r)
{
    const double s = r / 2.0;
    double b1, b2, b3;
    if (r < 3.999) {
        const double q = 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * s);
        const double q2 = q * q, q3 = q2 * q;
        const double b0 = 1.0 / (1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3);
        b1 = (2.44413 * q + 2.85619 * q2 + 1.26661 * q3) * b0;
        b2 = (-1.4281 * q2 - 1.26661 * q3) * b0;
        b3 = 0.422205 * q3 * b0;
    } else {
        const double g = 1.0 / (s * s * s * s);
        const double m = std::exp(g * (((1.1442707 * s + 0.0130625) * s - 0.750091) * s + 0.254673));
        const double theta = g * (((1.364287 * s + 0.0088755) * s - 0.325534) * s + 0.301621);
        const double u = std::exp(g * (((1.2397166 * s - 0.0001644) * s - 0.636358) * s - 0.0536068));
        const double F = 2.0 * m * std::cos(theta);
        b3 = 1.0 / (m * m * u);
        b2 = -(F + u) * b3;
        b1 = (F * u + m * m) * b3;
    }
    double B = 1.0 - b1 - b2 - b3;
    if (r > 10.0) {
        const double k = 1.0 + 0.0024 / (r * r);
        B *= k;
        b1 *= k;
        b2 *= k;
        b3 *= k;
    }
    return {B, b1, b2, b3};
}

namespace {

// One pass over `lines` lines of `w` pixels; `read(line, i, rgba)` fetches, `write(line, rgba)` stores
// a whole line. The same code serves rows and (transposed) columns.
template <class Needed, class Read, class Write>
int BlurLines(int w, int lines, double r, Needed needed, Read read, Write write)
{
    if (r < 0.62 || w < 3)
        return 0;
    int filtered = 0;
    const SvgBlurCoefficients c = BlurCoefficients(r);
    const double B = c.B, b1 = c.b1, b2 = c.b2, b3 = c.b3;
    const double b123 = b1 + b2 + b3, b23 = b2 + b3;
    std::vector<double> forward(size_t(w) * 4), backward(size_t(w) * 4);
    std::vector<uint8_t> in(size_t(w) * 4), out(size_t(w) * 4);
    const int n = w - 1;
    for (int line = 0; line < lines; ++line) {
        // A large radius makes the window much larger than the buffer; lines outside it cost the
        // square of the radius and reach nothing.
        if (!needed(line))
            continue;
        ++filtered;
        for (int x = 0; x < w; ++x)
            read(line, x, &in[size_t(x) * 4]);
        for (int ch = 0; ch < 4; ++ch) {
            auto C = [&](int x) { return double(in[size_t(x) * 4 + ch]); };
            auto f = [&](int x) -> double& { return forward[size_t(x) * 4 + ch]; };
            auto v = [&](int x) -> double& { return backward[size_t(x) * 4 + ch]; };
            f(0) = B * C(0) + b123 * C(0);
            f(1) = B * C(1) + b123 * f(0);
            f(2) = B * C(2) + b1 * f(1) + b23 * f(0);
            for (int x = 3; x < w; ++x)
                f(x) = B * C(x) + b1 * f(x - 1) + b2 * f(x - 2) + b3 * f(x - 3);
            v(n) = (B + b123) * f(n);
            v(n - 1) = B * f(n - 1) + b123 * v(n);
            v(n - 2) = B * f(n - 2) + b1 * v(n - 1) + b23 * v(n);
            for (int x = n - 3; x >= 0; --x)
                v(x) = B * f(x) + b1 * v(x + 1) + b2 * v(x + 2) + b3 * v(x + 3);
            for (int x = 0; x < w; ++x)
                out[size_t(x) * 4 + ch] = BlurOutputByte(v(x));   // truncation, not rounding
        }
        write(line, out.data());
    }
    return filtered;
}

// Four channels of one pixel side by side; each lane sees the same operations in the same order as
// the one-channel loop above, so the sums are the same to the last bit.
typedef double Lanes __attribute__((vector_size(32)));

// Filters up to K lines of `w` samples side by side. Only samples s0..s1 can be non-zero: they are
// read from `base` (line l at base + l * lineStep, sample i at + (i - s0) * sampleStep) and
// replaced by the filtered bytes; the rest of each line is transparent black and is not written.
// Before s0 the forward sums are exactly zero, so the forward filter starts at s0 and the backward
// one stops there.
template <int K>
void FilterGroup(uint8_t* base, ptrdiff_t lineStep, ptrdiff_t sampleStep, int lines, int w, int s0, int s1,
                 const SvgBlurCoefficients& c, std::vector<Lanes>& forward)
{
    const double B = c.B, b1 = c.b1, b2 = c.b2, b3 = c.b3;
    const double b123 = b1 + b2 + b3, b23 = b2 + b3;
    const int n = w - 1;
    const int start = s0 >= 3 ? s0 : 0;
    forward.resize(size_t(n - start + 4) * K);
    Lanes* f = forward.data() + 3 * K;   // f[(x - start) * K + k]; three zero samples before start
    const Lanes zero = {0, 0, 0, 0};
    for (int k = 0; k < 3 * K; ++k)
        forward[size_t(k)] = zero;
    Lanes in[K];
    auto load = [&](int x) {
        for (int k = 0; k < K; ++k) {
            if (k < lines && x >= s0 && x <= s1) {
                const uint8_t* p = base + k * lineStep + (x - s0) * sampleStep;
                in[k] = Lanes{double(p[0]), double(p[1]), double(p[2]), double(p[3])};
            } else {
                in[k] = zero;
            }
        }
    };
    int x = start;
    for (; x < 3 && x <= n; ++x) {
        load(x);
        Lanes* fx = f + size_t(x - start) * K;
        for (int k = 0; k < K; ++k) {
            if (x == 0)
                fx[k] = B * in[k] + b123 * in[k];
            else if (x == 1)
                fx[k] = B * in[k] + b123 * fx[k - K];
            else
                fx[k] = B * in[k] + b1 * fx[k - K] + b23 * fx[k - 2 * K];
        }
    }
    for (; x <= s1; ++x) {
        load(x);
        Lanes* fx = f + size_t(x - start) * K;
        for (int k = 0; k < K; ++k)
            fx[k] = B * in[k] + b1 * fx[k - K] + b2 * fx[k - 2 * K] + b3 * fx[k - 3 * K];
    }
    for (; x <= n; ++x) {   // past the source every input is zero
        Lanes* fx = f + size_t(x - start) * K;
        for (int k = 0; k < K; ++k)
            fx[k] = B * zero + b1 * fx[k - K] + b2 * fx[k - 2 * K] + b3 * fx[k - 3 * K];
    }

    auto store = [&](int x, const Lanes* v) {
        if (x > s1)
            return;
        for (int k = 0; k < lines; ++k) {
            uint8_t* p = base + k * lineStep + (x - s0) * sampleStep;
            for (int i = 0; i < 4; ++i)
                p[i] = BlurOutputByte(v[k][i]);   // truncation, not rounding
        }
    };
    auto F = [&](int x) { return f + size_t(x - start) * K; };
    Lanes v1[K], v2[K], v3[K];   // v(x + 1), v(x + 2), v(x + 3)
    for (int k = 0; k < K; ++k)
        v1[k] = (B + b123) * F(n)[k];
    store(n, v1);
    if (n - 1 < s0)
        return;
    for (int k = 0; k < K; ++k) {
        v2[k] = v1[k];
        v1[k] = B * F(n - 1)[k] + b123 * v2[k];
    }
    store(n - 1, v1);
    if (n - 2 < s0)
        return;
    for (int k = 0; k < K; ++k) {
        v3[k] = v2[k];
        v2[k] = v1[k];
        v1[k] = B * F(n - 2)[k] + b1 * v2[k] + b23 * v3[k];
    }
    store(n - 2, v1);
    for (x = n - 3; x >= s0; --x) {
        const Lanes* fx = F(x);
        for (int k = 0; k < K; ++k) {
            const Lanes v = B * fx[k] + b1 * v1[k] + b2 * v2[k] + b3 * v3[k];
            v3[k] = v2[k];
            v2[k] = v1[k];
            v1[k] = v;
        }
        store(x, v1);
    }
}

// All lines of one pass, K at a time.
void FilterLines(uint8_t* base, ptrdiff_t lineStep, ptrdiff_t sampleStep, int lines, int w, int s0, int s1,
                 double r)
{
    if (r < 0.62 || w < 3)
        return;
    constexpr int K = 4;
    const SvgBlurCoefficients c = BlurCoefficients(r);
    std::vector<Lanes> forward;
    for (int l = 0; l < lines; l += K)
        FilterGroup<K>(base + l * lineStep, lineStep, sampleStep, std::min(K, lines - l), w, s0, s1, c, forward);
}

} // namespace

void BlurSourceRect(CBlurWindow& window, double rx, double ry)
{
    int left, top, right, bottom, stride;
    uint8_t* pixel;
    if (!window.SourceInView(left, top, right, bottom, pixel, stride))
        return;
    FilterLines(pixel, stride, 4, bottom - top + 1, window.Width(), left, right, rx);
    FilterLines(pixel, 4, stride, right - left + 1, window.Height(), top, bottom, ry);
}

int BlurHorizontal(CBlurWindow& window, double radius)
{
    const int w = window.Width();
    return BlurLines(w, window.Height(), radius, [&](int y) { return window.RowInView(y); },
              [&](int y, int x, uint8_t* rgba) { window.Pixel(x, y, rgba); },
              [&](int y, const uint8_t* rgba) { window.WriteHorizontal(0, y, w, rgba); });
}

int BlurVertical(CBlurWindow& window, double radius)
{
    const int h = window.Height();
    return BlurLines(h, window.Width(), radius, [&](int x) { return window.ColumnInView(x); },
              [&](int x, int y, uint8_t* rgba) { window.Pixel(x, y, rgba); },
              [&](int x, const uint8_t* rgba) { window.WriteVertical(x, 0, h, rgba); });
}
