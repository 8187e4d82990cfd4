// Paints a rasterised outline with a linear or radial gradient: either AGG's gradient span generator
// over the gradient's colour table, or (for the system's "filter" gradients) a generator that averages
// the gradient over each pixel's footprint to smooth the steps of noisy or few-colour tables.
#pragma once

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_image_filters.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_scanline.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Everything the painter reads of a gradient record and of the element it paints, in plain values.
struct SvgGradientPaintInput
{
    int type = 0;                 // 0 linear, 1 radial
    int spread = 0;               // 0 pad, 1 reflect, 2 repeat
    bool objectBoundingBox = true;
    double geometry[4] = {0, 0, 0, 0};   // linear x1 y1 x2 y2, radial cx cy fx fy
    int geometryUnit[4] = {0, 0, 0, 0};  // 0 user units, 1 percent
    double radius = 50, focalRadius = 0;
    int radiusUnit = 1, focalRadiusUnit = 1;
    agg::trans_affine gradientTransform;
    const uint8_t* colorTable = nullptr; // R, G, B, A per entry
    int colorCount = 0;
    int gradientFilter = 0;
    // The element painted.
    double boundsLeft = 0, boundsTop = 0, boundsRight = -1, boundsBottom = -1;
    double opacity = 1.0;
    // The document's viewBox size (reference of userSpaceOnUse percentages).
    double viewBoxWidth = 0, viewBoxHeight = 0;
};

// Gradient functions behind one run-time interface, so the span generator is chosen at run time.
class SvgGradientFunction
{
public:
    virtual ~SvgGradientFunction() = default;
    virtual int calculate(int x, int y, int d) const = 0;
};

template <class F>
class SvgGradientPlain : public SvgGradientFunction
{
public:
    explicit SvgGradientPlain(const F& f) : m_f(f) {}
    int calculate(int x, int y, int d) const override { return m_f.calculate(x, y, d); }
private:
    F m_f;
};

template <class F, template <class> class Adaptor>
class SvgGradientAdapted : public SvgGradientFunction
{
public:
    explicit SvgGradientAdapted(const F& f) : m_f(f), m_adaptor(m_f) {}
    int calculate(int x, int y, int d) const override { return m_adaptor.calculate(x, y, d); }
private:
    F m_f;
    Adaptor<F> m_adaptor;
};

// Reference wrapper so AGG's span generator can call through the interface.
// Values far outside the span range all select the first or last table entry; limiting them keeps
// AGG's index arithmetic (value x table size) inside int for points far away from the gradient.
struct SvgGradientRef
{
    const SvgGradientFunction* f;
    int calculate(int x, int y, int d) const
    {
        const int limit = 4 * std::min(std::abs(d), 1 << 20) + 16;
        return std::clamp(f->calculate(x, y, d), -limit, limit);
    }
};

struct SvgColorArray
{
    const agg::rgba8* colors;
    unsigned count;
    unsigned size() const { return count; }
    const agg::rgba8& operator[](unsigned i) const { return colors[i]; }
};

// The filtered generator: treats the gradient as an image whose pixels are the integer points of
// gradient space and resamples it with a bilinear filter, weighting colours by alpha.
class SvgFilteredGradientSpan
{
public:
    typedef agg::rgba8 color_type;

    SvgFilteredGradientSpan(agg::span_interpolator_linear<>& interpolator, const SvgGradientFunction& f,
                            const SvgColorArray& colors, int d1, int d2, int len)
        : m_interpolator(interpolator), m_function(f), m_colors(colors), m_d1(d1), m_d2(d2),
          m_filter(agg::image_filter_bilinear(), true)
    {
        // The cache is a square of side 2^k >= len; beyond a side of 4096 (16M points) every point is
        // computed as needed instead, so hostile sizes cannot demand unbounded memory.
        if (len > 0 && len <= 4096) {
            m_side = 1;
            while (m_side < len || m_side < 2)
                m_side <<= 1;
            if (len == 1)
                m_side = 1;
            m_cache.resize(size_t(m_side) * m_side);
            m_known.assign(size_t(m_side) * m_side, 0);
        }
        double sx, sy;
        m_interpolator.transformer().scaling_abs(&sx, &sy);
        const double limit = 200.0;
        if (sx * sy > limit) {
            const double sxy = sx * sy;
            sx = sx * limit / sxy;
            sy = sy * limit / sxy;
        }
        sx = std::clamp(sx, 1.0, limit);
        sy = std::clamp(sy, 1.0, limit);
        // blur 1.0 in both directions leaves the scales as they are
        m_rx = agg::uround(sx * double(int(agg::image_subpixel_scale)));
        m_rxInv = agg::uround(1.0 / sx * double(int(agg::image_subpixel_scale)));
        m_ry = agg::uround(sy * double(int(agg::image_subpixel_scale)));
        m_ryInv = agg::uround(1.0 / sy * double(int(agg::image_subpixel_scale)));
    }

    void prepare() {}

    void generate(color_type* span, int x, int y, unsigned len)
    {
        m_interpolator.begin(x + 0.5, y + 0.5, len);
        const int diameter = int(m_filter.diameter());
        const int filterScale = diameter << agg::image_subpixel_shift;
        const int radiusX = (diameter * m_rx) >> 1;
        const int radiusY = (diameter * m_ry) >> 1;
        const int16_t* weights = m_filter.weight_array();
        const int half = agg::image_subpixel_scale / 2;
        do {
            int ix, iy;
            m_interpolator.coordinates(&ix, &iy);
            ix += half - radiusX;
            iy += half - radiusY;
            // the four colour and alpha sums start at half the weight scale (rounding); the weights at 0
            int64_t sum = 0, alphaSum = 8192, total = 0;
            int64_t colorSum[3] = {8192, 8192, 8192};
            int yLr = iy >> agg::image_subpixel_shift;
            int yHr = ((agg::image_subpixel_mask - (iy & agg::image_subpixel_mask)) * m_ryInv) >> agg::image_subpixel_shift;
            const int xLr0 = ix >> agg::image_subpixel_shift;
            const int xHr0 = ((agg::image_subpixel_mask - (ix & agg::image_subpixel_mask)) * m_rxInv) >> agg::image_subpixel_shift;
            for (;;) {
                const int wy = weights[yHr];
                int xHr = xHr0;
                int xLr = xLr0;
                for (;;) {
                    const int h = (wy * weights[xHr] + 8192) >> 14;
                    const agg::rgba8 c = Grid(xLr, yLr);
                    sum += h;
                    alphaSum += int64_t(c.a) * h;
                    const int64_t i = (int64_t(c.a) + 1) * h / 256;
                    colorSum[0] += int64_t(c.r) * i;
                    colorSum[1] += int64_t(c.g) * i;
                    colorSum[2] += int64_t(c.b) * i;
                    total += i;
                    xHr += m_rxInv;
                    if (xHr >= filterScale)
                        break;
                    ++xLr;
                }
                yHr += m_ryInv;
                if (yHr >= filterScale)
                    break;
                ++yLr;
            }
            auto lim = [](int64_t v) { return agg::int8u(std::clamp<int64_t>(v, 0, 255)); };
            span->a = sum ? lim(alphaSum / sum) : 0;
            span->r = total ? lim(colorSum[0] / total) : 0;
            span->g = total ? lim(colorSum[1] / total) : 0;
            span->b = total ? lim(colorSum[2] / total) : 0;
            ++span;
            ++m_interpolator;
        } while (--len);
    }

private:
    agg::rgba8 Compute(int j, int i) const
    {
        const int v = m_function.calculate(j * 16, i * 16, m_d2);
        int d = m_d2 - m_d1;
        if (d < 2)
            d = 1;
        const int count = int(m_colors.count);
        int index = int((int64_t(v) - m_d1) * count / d);
        index = std::clamp(index, 0, count - 1);
        return m_colors[unsigned(index)];
    }
    agg::rgba8 Grid(int j, int i)
    {
        if (m_side > 0 && j >= 0 && i >= 0 && j < m_side && i < m_side) {
            const size_t k = size_t(i) * m_side + j;
            if (!m_known[k]) {
                m_cache[k] = Compute(j, i);
                m_known[k] = 1;
            }
            return m_cache[k];
        }
        return Compute(j, i);
    }

    agg::span_interpolator_linear<>& m_interpolator;
    const SvgGradientFunction& m_function;
    SvgColorArray m_colors;
    int m_d1, m_d2;
    agg::image_filter_lut m_filter;
    int m_rx = 256, m_ry = 256, m_rxInv = 256, m_ryInv = 256;
    int m_side = 0;
    std::vector<agg::rgba8> m_cache;
    std::vector<uint8_t> m_known;
};

// Paints what `ras` holds with the gradient. `current` is the transform of the element being drawn,
// `paintOpacity` the fill or stroke opacity (0..1). Degenerate gradients (no colours, zero length
// radius, focal radius equal to the radius) paint nothing.
template <class Rasterizer, class RenBase, class Scanline>
void PaintGradient(Rasterizer& ras, Scanline& sl, RenBase& ren,
                   const SvgGradientPaintInput& g, const agg::trans_affine& current, double paintOpacity)
{
    if (g.colorCount <= 0 || !g.colorTable)
        return;

    // Working colour table with the element's and the paint's opacity folded into alpha.
    std::vector<agg::rgba8> table(size_t(g.colorCount));
    for (int i = 0; i < g.colorCount; ++i) {
        const uint8_t* c = g.colorTable + size_t(i) * 4;
        const double a = std::clamp(c[3] / 255.0 * g.opacity * paintOpacity, 0.0, 1.0);
        table[size_t(i)] = agg::rgba8(c[0], c[1], c[2], unsigned(a * 255.0 + 0.5));
    }
    SvgColorArray colors{table.data(), unsigned(table.size())};

    double left = 0, top = 0, w, h;
    if (g.objectBoundingBox) {
        left = g.boundsLeft;
        top = g.boundsTop;
        w = g.boundsRight - g.boundsLeft;
        h = g.boundsBottom - g.boundsTop;
    } else {
        w = g.viewBoxWidth;
        h = g.viewBoxHeight;
    }

    int len0 = 256;
    if (g.gradientFilter) {
        const double l = std::sqrt(w * w + h * h) * g.gradientTransform.scale() * current.scale();
        len0 = std::isfinite(l) ? int(std::clamp(l, 0.0, double(1 << 24))) : 0;
    }
    const int len = g.type == 1 ? 2 * len0 : len0 / 2;

    auto conv = [&](double v, int unit, bool isX) -> double {
        if (v == 1e-10)
            return 0.0;
        if (g.objectBoundingBox)
            return unit == 1 ? len * v / 100.0 : v;
        if (unit == 1)
            return (isX ? w : h) * v / 100.0;
        return v;
    };
    auto convRadius = [&](double v, int unit) -> double {
        if (v == 1e-10)
            return 0.0;
        if (g.objectBoundingBox)
            return unit == 1 ? len * v / 100.0 : v;
        if (unit == 1)
            return v * std::sqrt((g.viewBoxWidth * g.viewBoxWidth + g.viewBoxHeight * g.viewBoxHeight) / 2.0) / 100.0;
        return unit == 0 ? v : 0.0;
    };

    agg::trans_affine gt = g.gradientTransform;
    if (g.objectBoundingBox) {
        gt.tx *= len;
        gt.ty *= len;
    }

    agg::trans_affine mtx;
    double d1, d2;
    std::unique_ptr<SvgGradientFunction> function;
    if (g.type == 0) {
        const double x1 = conv(g.geometry[0], g.geometryUnit[0], true);
        const double y1 = conv(g.geometry[1], g.geometryUnit[1], false);
        const double x2 = conv(g.geometry[2], g.geometryUnit[2], true);
        const double y2 = conv(g.geometry[3], g.geometryUnit[3], false);
        const double dx = x2 - x1, dy = y2 - y1;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (len <= 0 || length <= 0.0)
            return;
        mtx *= agg::trans_affine_rotation(std::atan2(dy, dx));
        mtx *= agg::trans_affine_scaling(length / len);
        mtx *= agg::trans_affine_translation(x1, y1);
        d1 = 0;
        d2 = len;
        agg::gradient_x f;
        if (g.spread == 1)
            function = std::make_unique<SvgGradientAdapted<agg::gradient_x, agg::gradient_reflect_adaptor>>(f);
        else if (g.spread == 2)
            function = std::make_unique<SvgGradientAdapted<agg::gradient_x, agg::gradient_repeat_adaptor>>(f);
        else
            function = std::make_unique<SvgGradientPlain<agg::gradient_x>>(f);
    } else {
        const double cx = conv(g.geometry[0], g.geometryUnit[0], true);
        const double cy = conv(g.geometry[1], g.geometryUnit[1], false);
        const double fx = conv(g.geometry[2], g.geometryUnit[2], true);
        const double fy = conv(g.geometry[3], g.geometryUnit[3], false);
        const double r = convRadius(g.radius, g.radiusUnit);
        const double fr = convRadius(g.focalRadius, g.focalRadiusUnit);
        // A zero radius or a focal circle as large as the outer one has no colour positions.
        if (r <= 0.0 || std::fabs(r - fr) < 1e-12)
            return;
        agg::gradient_radial_focus f(r, (fx - cx) * r / (r - fr), (fy - cy) * r / (r - fr));
        mtx *= agg::trans_affine_translation(cx, cy);
        d1 = fr;
        d2 = r;
        if (g.spread == 1)
            function = std::make_unique<SvgGradientAdapted<agg::gradient_radial_focus, agg::gradient_reflect_adaptor>>(f);
        else if (g.spread == 2)
            function = std::make_unique<SvgGradientAdapted<agg::gradient_radial_focus, agg::gradient_repeat_adaptor>>(f);
        else
            function = std::make_unique<SvgGradientPlain<agg::gradient_radial_focus>>(f);
    }
    mtx *= gt;
    if (g.objectBoundingBox) {
        if (len <= 0)
            return;
        mtx *= agg::trans_affine_scaling(w / len, h / len);
    }
    mtx *= agg::trans_affine_translation(left, top);
    mtx *= current;
    if (std::fabs(mtx.determinant()) < 1e-300)
        return;   // a collapsed box or transform: nothing to map
    mtx.invert();

    agg::span_interpolator_linear<> interpolator(mtx);
    agg::span_allocator<agg::rgba8> allocator;
    const int D1 = agg::iround(d1 * double(int(agg::gradient_subpixel_scale)));
    const int D2 = agg::iround(d2 * double(int(agg::gradient_subpixel_scale)));
    if (g.gradientFilter) {
        SvgFilteredGradientSpan span(interpolator, *function, colors, D1, D2, len);
        agg::render_scanlines_aa(ras, sl, ren, allocator, span);
    } else {
        SvgGradientRef ref{function.get()};
        typedef agg::span_gradient<agg::rgba8, agg::span_interpolator_linear<>, SvgGradientRef, SvgColorArray> SpanGen;
        SpanGen span(interpolator, ref, colors, d1, d2);
        agg::render_scanlines_aa(ras, sl, ren, allocator, span);
    }
}
