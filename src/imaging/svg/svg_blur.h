// Recursive (IIR) Gaussian blur of a rectangular window of a 32-bit B, G, R, A pixel buffer, used by
// the SVG renderer for "feGaussianBlur". Everything outside the window's source rectangle and outside
// the buffer reads as transparent black.
#pragma once

#include <agg_rendering_buffer.h>

#include <cstdint>
#include <vector>

// A clipped view of a pixel buffer: the window may extend beyond the buffer on any side.
class CBlurWindow
{
public:
    // Window and source rectangle in buffer coordinates, inclusive. An empty source rectangle
    // (right < left or bottom < top) means the whole window is read. False when the window does not
    // meet the buffer.
    bool Attach(agg::rendering_buffer& buffer, int left, int top, int right, int bottom,
                int sourceLeft, int sourceTop, int sourceRight, int sourceBottom);

    int Width() const { return m_right - m_left + 1; }
    int Height() const { return m_bottom - m_top + 1; }

    // Pixel (x, y) of the window as R, G, B, A bytes.
    void Pixel(int x, int y, uint8_t rgba[4]) const;
    // Writes n pixels (R, G, B, A bytes each) into row y starting at x, clipped to the view.
    void WriteHorizontal(int x, int y, int n, const uint8_t* rgba);
    // Writes n pixels into column x starting at row y, clipped to the view.
    void WriteVertical(int x, int y, int n, const uint8_t* rgba);

    // Whether row y (column x) of the window lies in the buffer: a line outside it is never written,
    // and what a later pass reads there is transparent black anyway.
    bool RowInView(int y) const;
    bool ColumnInView(int x) const;

    // The part of the source rectangle that lies in the buffer, in window coordinates; false when
    // it is empty. `pixel` points at its top-left pixel (B, G, R, A), `stride` steps one row down.
    bool SourceInView(int& left, int& top, int& right, int& bottom, uint8_t*& pixel, int& stride);

private:
    bool MapToView(int& x, int& y) const;

    agg::rendering_buffer m_view;
    int m_left = 0, m_top = 0, m_right = -1, m_bottom = -1;
    int m_sourceLeft = 0, m_sourceTop = 0, m_sourceRight = -1, m_sourceBottom = -1;
    int m_clipRight = -1, m_clipBottom = -1;
};

// Blurs every row (BlurHorizontal) or every column (BlurVertical) of the window that lies in the
// buffer. The radius is twice the standard deviation; radii below 0.62 and windows narrower than 3
// pixels are left unchanged. Returns the number of lines filtered.
int BlurHorizontal(CBlurWindow& window, double radius);
int BlurVertical(CBlurWindow& window, double radius);

// Both passes at once (BlurHorizontal with rx, then BlurVertical with ry), writing only the source
// rectangle: its pixels come out exactly as after the two passes, everything else in the buffer is
// left as it was. The margins read as zeros, so the filters start at the source and several lines
// run side by side.
void BlurSourceRect(CBlurWindow& window, double rx, double ry);

// The four coefficients of one pass (B, b1, b2, b3), exposed for tests.
struct SvgBlurCoefficients
{
    double B, b1, b2, b3;
};
SvgBlurCoefficients BlurCoefficients(double radius);

// One output channel from a filtered sum: minus 0.2, truncated toward zero, limited to 0..255.
inline uint8_t BlurOutputByte(double v)
{
    const double t = v - 0.2;
    if (!(t > 0.0))
        return 0;
    return t >= 255.0 ? 255 : uint8_t(int(t));
}
