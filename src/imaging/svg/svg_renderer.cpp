// The SVG renderer: traversal, layers, masks, clip paths, filters and compositing.
#include "imaging/svg/svg_renderer.h"

#include "imaging/dib.h"
#include "imaging/svg/svg_blur.h"
#include "imaging/svg/svg_gradient_paint.h"

#include <agg_image_accessors.h>
#include <agg_image_filters.h>
#include <agg_pixfmt_gray.h>
#include <agg_renderer_scanline.h>
#include <agg_span_allocator.h>
#include <agg_span_converter.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// ---- compositing operations ------------------------------------------------------------------

namespace {

// The operations below work on premultiplied pixels, so a colour channel is expected to lie
// between 0 and its pixel's alpha, and the formulas measure distances from the destination alpha
// instead of from 255.
typedef agg::rgba8 C8;
typedef agg::order_bgra O8;
typedef void (*CompFunc)(agg::int8u*, agg::int8u, agg::int8u, agg::int8u, agg::int8u, agg::cover_type);

// The three operations AGG 2.6 dropped, on premultiplied bytes (B, G, R, A order).
void CompContrast(agg::int8u* p, agg::int8u sr, agg::int8u sg, agg::int8u sb, agg::int8u sa, agg::cover_type)
{
    // Each channel is stretched around half the destination alpha and clamped to 0..da, which
    // keeps the pixel validly premultiplied; its alpha is left as it was. With da and sa at 255
    // and d = 200, a source of 127 gives a factor of 255 and the result 199, nearly no change,
    // while a source of 255 gives a factor of 511 and 145 + 127 = 272, clamped to 255.
    const int da = p[O8::A];
    const int d2a = da >> 1;
    const int s2a = sa >> 1;
    auto one = [&](int d, int s) { return std::clamp((((d - d2a) * ((s - s2a) * 2 + 255)) >> 8) + d2a, 0, da); };
    p[O8::R] = agg::int8u(one(p[O8::R], sr));
    p[O8::G] = agg::int8u(one(p[O8::G], sg));
    p[O8::B] = agg::int8u(one(p[O8::B], sb));
}

// The source colour is ignored and its alpha times the coverage sets how far each channel moves
// towards da minus itself. With full alpha and coverage on an opaque pixel, a channel of 200
// becomes 55.
void CompInvert(agg::int8u* p, agg::int8u, agg::int8u, agg::int8u, agg::int8u sa8, agg::cover_type cover)
{
    // Adding 255 before the shift keeps the end points exact: 255 x 255 + 255 is 255 x 256, so
    // full alpha under full coverage stays 255, and a zero input stays 0.
    const unsigned sa = (unsigned(sa8) * cover + 255) >> 8;
    if (!sa)
        return;
    const unsigned da = p[O8::A];
    const unsigned s1a = 255 - sa;
    for (int i : {int(O8::R), int(O8::G), int(O8::B)}) {
        // The inner minimum keeps the unsigned subtraction from wrapping round when a channel is
        // larger than the pixel's alpha.
        const unsigned d = ((da - std::min<unsigned>(p[i], da)) * sa + 255) >> 8;
        p[i] = agg::int8u(std::min(255u, d + ((p[i] * s1a + 255) >> 8)));
    }
    // The new alpha is the usual union sa + da - sa x da, so an opaque destination stays opaque:
    // with da = 255 the product term rounds to sa and the result is 255.
    p[O8::A] = agg::int8u(sa + da - ((sa * da + 255) >> 8));
}

// Like the plain inversion, but the inverted part is weighted by the source channel instead of the
// source alpha. On an opaque pixel with sa = 255, a channel of 100 becomes 155 under a source
// channel of 255 and 0 under a source channel of 0.
void CompInvertRgb(agg::int8u* p, agg::int8u sr, agg::int8u sg, agg::int8u sb, agg::int8u sa8, agg::cover_type cover)
{
    unsigned s[3] = {sr, sg, sb};
    unsigned sa = sa8;
    if (cover < 255) {
        // The colour is premultiplied, so coverage has to scale the channels and the alpha by the
        // same factor; scaling just one of them would break the relation between them.
        for (unsigned& v : s)
            v = (v * cover + 255) >> 8;
        sa = (sa * cover + 255) >> 8;
    }
    if (!sa)
        return;
    const unsigned da = p[O8::A];
    const unsigned s1a = 255 - sa;
    const int idx[3] = {int(O8::R), int(O8::G), int(O8::B)};
    for (int k = 0; k < 3; ++k) {
        const int i = idx[k];
        const unsigned d = ((da - std::min<unsigned>(p[i], da)) * s[k] + 255) >> 8;
        p[i] = agg::int8u(std::min(255u, d + ((p[i] * s1a + 255) >> 8)));
    }
    p[O8::A] = agg::int8u(sa + da - ((sa * da + 255) >> 8));
}

// In the document's numbering: the SVG compositing names in their classic order, with "minus" after
// "plus" and "contrast", "invert", "invert-rgb" at the end.
const CompFunc kCompOps[28] = {
    agg::comp_op_rgba_clear<C8, O8>::blend_pix,
    agg::comp_op_rgba_src<C8, O8>::blend_pix,
    agg::comp_op_rgba_dst<C8, O8>::blend_pix,
    agg::comp_op_rgba_src_over<C8, O8>::blend_pix,
    agg::comp_op_rgba_dst_over<C8, O8>::blend_pix,
    agg::comp_op_rgba_src_in<C8, O8>::blend_pix,
    agg::comp_op_rgba_dst_in<C8, O8>::blend_pix,
    agg::comp_op_rgba_src_out<C8, O8>::blend_pix,
    agg::comp_op_rgba_dst_out<C8, O8>::blend_pix,
    agg::comp_op_rgba_src_atop<C8, O8>::blend_pix,
    agg::comp_op_rgba_dst_atop<C8, O8>::blend_pix,
    agg::comp_op_rgba_xor<C8, O8>::blend_pix,
    agg::comp_op_rgba_plus<C8, O8>::blend_pix,
    agg::comp_op_rgba_minus<C8, O8>::blend_pix,
    agg::comp_op_rgba_multiply<C8, O8>::blend_pix,
    agg::comp_op_rgba_screen<C8, O8>::blend_pix,
    agg::comp_op_rgba_overlay<C8, O8>::blend_pix,
    agg::comp_op_rgba_darken<C8, O8>::blend_pix,
    agg::comp_op_rgba_lighten<C8, O8>::blend_pix,
    agg::comp_op_rgba_color_dodge<C8, O8>::blend_pix,
    agg::comp_op_rgba_color_burn<C8, O8>::blend_pix,
    agg::comp_op_rgba_hard_light<C8, O8>::blend_pix,
    agg::comp_op_rgba_soft_light<C8, O8>::blend_pix,
    agg::comp_op_rgba_difference<C8, O8>::blend_pix,
    agg::comp_op_rgba_exclusion<C8, O8>::blend_pix,
    CompContrast,
    CompInvert,
    CompInvertRgb,
};

} // namespace

// The table is indexed directly, so its order is part of the interface: inserting an entry
// renumbers the operations after it. The source must already be premultiplied, and the arguments
// are narrowed to bytes here, so callers have to pass values in 0..255.
void SvgCompOpBlendPre(unsigned op, agg::int8u* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover)
{
    if (op >= 28)
        op = 3;
    kCompOps[op](p, agg::int8u(r), agg::int8u(g), agg::int8u(b), agg::int8u(a), agg::cover_type(cover));
}

// ---- helpers ------------------------------------------------------------------------------------

namespace {

// The empty box has its edges swapped to the extremes, so the first Unite simply takes over the
// other box. The right side is -INT_MAX and not INT_MIN so that Run can still subtract 1 from an
// empty box without integer overflow.
constexpr int kEmptyLeft = INT_MAX;
constexpr int kEmptyRight = -INT_MAX;

struct Box
{
    int x1 = kEmptyLeft, y1 = kEmptyLeft, x2 = kEmptyRight, y2 = kEmptyRight;   // x2, y2 exclusive
    bool Empty() const { return x2 <= x1 || y2 <= y1; }
    // Empty boxes are passed over because an empty box need not hold the sentinels; a zero-width
    // box at x = 500 would otherwise pull the union out to 500.
    void Unite(const Box& b)
    {
        if (b.Empty())
            return;
        x1 = std::min(x1, b.x1);
        y1 = std::min(y1, b.y1);
        x2 = std::max(x2, b.x2);
        y2 = std::max(y2, b.y2);
    }
};

RECT ToRect(const Box& b)
{
    return RECT{b.x1, b.y1, b.x2, b.y2};
}

Box FromRect(const RECT& r)
{
    return Box{r.left, r.top, r.right, r.bottom};
}

// The rasteriser reports the first and last touched cell, both inclusive, while Box has exclusive
// right and bottom edges, hence the + 1. An outline that left no cells gives the empty box, which
// callers use to skip painting.
Box RasterBounds(const SvgRasterizer& ras)
{
    Box b;
    if (ras.min_x() <= ras.max_x() && ras.min_y() <= ras.max_y()) {
        b.x1 = ras.min_x();
        b.y1 = ras.min_y();
        b.x2 = ras.max_x() + 1;
        b.y2 = ras.max_y() + 1;
    }
    return b;
}

// Used to decide whether cached mask, clip path or filter pixels still fit. The tolerance absorbs
// rounding from repeated matrix products; a visibly different transform must fail here, or stale
// pixels would be composited.
bool SameTransform(const agg::trans_affine& a, const agg::trans_affine& b)
{
    return a.is_equal(b, 1e-14);
}

// Multiplies an 8-bit alpha by an opacity and rounds to nearest, with out-of-range opacities
// clamped. For example 255 at opacity 0.5 gives 127.5 + 0.5 = 128.
uint8_t OpacityAlpha(uint8_t alpha, double opacity)
{
    const double a = std::clamp(alpha / 255.0 * opacity, 0.0, 1.0);
    return uint8_t(a * 255.0 + 0.5);
}

// Gathers what the gradient painter needs from two records: the geometry, units and colours come
// from the gradient `g`, the bounds and opacity from the painted `element`. Lengths are passed on
// with their units, not resolved here.
SvgGradientPaintInput MakeGradientInput(const CSvgDocument& doc, const SvgAttributes& element, const SvgAttributes& g)
{
    SvgGradientPaintInput in;
    in.type = g.gradientType;
    in.spread = g.spreadMethod;
    in.objectBoundingBox = g.gradientUnits == 1;
    for (int i = 0; i < 4; ++i) {
        in.geometry[i] = g.geometry[i].value;
        in.geometryUnit[i] = g.geometry[i].unit;
    }
    in.radius = g.radius.value;
    in.radiusUnit = g.radius.unit;
    in.focalRadius = g.focalRadius.value;
    in.focalRadiusUnit = g.focalRadius.unit;
    in.gradientTransform = g.transform;
    // This pointer borrows the gradient record's table, so the input must not outlive the record
    // or survive a change to its table. Paint uses it at once and drops it.
    in.colorTable = g.colorTable.empty() ? nullptr : reinterpret_cast<const uint8_t*>(g.colorTable.data());
    in.colorCount = int(g.colorTable.size());
    in.gradientFilter = g.gradientFilter;
    in.boundsLeft = element.bounds[0];
    in.boundsTop = element.bounds[1];
    in.boundsRight = element.bounds[2];
    in.boundsBottom = element.bounds[3];
    in.opacity = element.opacity;
    in.viewBoxWidth = doc.ViewBox()[2];
    in.viewBoxHeight = doc.ViewBox()[3];
    return in;
}

// One render call: its work buffers, its caches and the target it draws on.
class CSvgRenderCall
{
public:
    // The clip rectangle holds inclusive pixel indices, whereas the rasteriser clips at
    // coordinates, so the last pixel ends at x2 + 1. Nested calls set the same box on the shared
    // rasteriser, which is why nothing has to be restored after them.
    CSvgRenderCall(CSvgDocument& doc, SvgRasterizer& ras, SvgScanline& sl, agg::rendering_buffer& target,
                   const agg::rect_i& clip, bool compositing)
        : m_doc(doc), m_ras(ras), m_sl(sl), m_target(target), m_clip(clip), m_comp(compositing)
    {
        m_ras.clip_box(clip.x1, clip.y1, clip.x2 + 1, clip.y2 + 1);
    }

    // Draws the elements chosen by `start` and returns the union of the boxes they painted, with
    // exclusive right and bottom edges. Mode 0 is normal drawing and honours the display flag,
    // mode 4 draws the content of a mask, and mode 8 draws a clip path as opaque black fills
    // without strokes, images or group opacity.
    Box Run(const agg::trans_affine& mtx, int start, int mode);

private:
    struct Layer
    {
        // calloc: a large layer comes straight from zeroed pages, and only the pages drawn on are
        // ever touched
        std::unique_ptr<uint8_t, decltype(&std::free)> pixels{nullptr, &std::free};
        size_t size = 0;
        // Lets Clear skip one memset after Allocate, which would otherwise touch the whole buffer
        // for nothing.
        bool clean = false;   // all zero: fresh from Allocate and not yet handed out
        agg::rendering_buffer rbuf;
    };

    // Layers start at pixel (0, 0) and reach to the right and bottom edge of the clip, not just
    // over the clip's own area. Layer and target therefore share coordinates, and no offset is
    // needed when drawing or compositing.
    int BufferWidth() const { return m_clip.x2 + 1; }
    int BufferHeight() const { return m_clip.y2 + 1; }
    // Makes the buffer on first use and keeps it for the life of the call; later calls return at
    // once, whatever bytesPerPixel says, so a layer must be used with one pixel size. It does not
    // clear a buffer that is reused, so callers follow it with Clear.
    void Allocate(Layer& layer, int bytesPerPixel);
    // Zeroes the layer for its next use (a fresh one already is).
    static void Clear(Layer& layer)
    {
        if (!layer.clean)
            std::memset(layer.pixels.get(), 0, layer.size);
        // The flag drops here because the caller is about to draw, so the next Clear has to wipe
        // the buffer for real.
        layer.clean = false;
    }

    // Builds the renderer that suits the call and hands it to `f`. The two renderers are different
    // types, so `f` has to be a generic lambda; `op` takes effect only in the compositing branch.
    // The clip box here is inclusive, unlike the one given to the rasteriser.
    template <class F>
    void WithRenderer(agg::rendering_buffer& buf, unsigned op, F f)
    {
        if (m_comp) {
            SvgPixfmtCompOp pf(buf, op);
            SvgRendererBaseCompOp rb(pf);
            rb.clip_box(m_clip.x1, m_clip.y1, m_clip.x2, m_clip.y2);
            f(rb);
        } else {
            SvgPixfmtPlain pf(buf);
            SvgRendererBase rb(pf);
            rb.clip_box(m_clip.x1, m_clip.y1, m_clip.x2, m_clip.y2);
            f(rb);
        }
    }

    // Paints the rasterised outline with the fill or stroke paint of `r`.
    void Paint(agg::rendering_buffer& buf, unsigned op, const SvgAttributes& r, bool isGradient, int gradient,
               agg::rgba8 colour, int mode);
    // Returns the box of the rasterised outlines, which is empty when nothing was drawn. It
    // expects DocumentTransform() to be set to the element's full transform already.
    Box DrawOutline(const SvgAttributes& r, agg::rendering_buffer& buf, unsigned op, int mode);
    Box DrawImage(const SvgAttributes& r, agg::rendering_buffer& buf, unsigned op, int mode);
    void ApplyFilters(const SvgAttributes& filter, const Box& box, const agg::trans_affine& mtx);
    void CompositeLayer(const SvgAttributes& r, const Box& box, unsigned layerAlpha, int contentKind);

    // These references are borrowed. The document's transform, the rasteriser and the scanline are
    // working state shared with nested calls, so their contents have to be taken as lost after a
    // nested Run.
    CSvgDocument& m_doc;
    SvgRasterizer& m_ras;
    SvgScanline& m_sl;
    agg::rendering_buffer& m_target;
    agg::rect_i m_clip;
    // Fixed for the whole call and passed on to nested ones. It also decides how the layers store
    // colour: premultiplied when true, straight alpha when false.
    bool m_comp;

    // m_layer is wiped and redrawn for every element that needs a layer. m_content (mask or clip
    // path pixels) and m_coverage (one byte per pixel for the filter region) keep their pixels
    // between elements as caches, described by the fields below.
    Layer m_layer, m_content, m_coverage;
    // Key of the pixels in m_content: record index, kind and transform must all match before they
    // are reused. An index of -1 means that nothing has been drawn yet.
    int m_contentIndex = -1;
    int m_contentKind = 0;
    agg::trans_affine m_contentMtx;
    // Box painted by the cached clip path. It is not updated for a mask, whose region comes from
    // the mask's own geometry.
    Box m_contentBox;
    int m_filterIndex = -1;
    agg::trans_affine m_filterMtx;
    // Whether the cached filter region was measured against an element's bounding box. Such a
    // region belongs to that element alone and is never reused.
    bool m_filterBBox = false;
    Box m_filterBox;
};

void CSvgRenderCall::Allocate(Layer& layer, int bytesPerPixel)
{
    if (layer.pixels)
        return;
    const int w = BufferWidth(), h = BufferHeight();
    // The product starts from size_t so that a large width and height are not multiplied in int.
    layer.size = size_t(w) * h * bytesPerPixel;
    layer.pixels.reset(static_cast<uint8_t*>(std::calloc(layer.size, 1)));
    if (!layer.pixels)
        throw std::bad_alloc();
    layer.clean = true;
    layer.rbuf.attach(layer.pixels.get(), unsigned(w), unsigned(h), w * bytesPerPixel);
}

void CSvgRenderCall::Paint(agg::rendering_buffer& buf, unsigned op, const SvgAttributes& r, bool isGradient,
                           int gradient, agg::rgba8 colour, int mode)
{
    // A clip path counts by its alpha alone, so every shape is drawn in opaque black and the
    // anti-aliased edge becomes the clip's coverage; paints and opacities play no part.
    if (mode == 8) {
        WithRenderer(buf, op, [&](auto& rb) { agg::render_scanlines_aa_solid(m_ras, m_sl, rb, agg::rgba8(0, 0, 0, 255)); });
        return;
    }
    if (isGradient) {
        // A gradient reference that is out of range or names a record that is not a gradient
        // paints nothing, with no fallback to the solid colour.
        if (gradient < 0 || size_t(gradient) >= m_doc.RecordCount())
            return;
        const SvgAttributes& g = m_doc.Record(size_t(gradient));
        if (!g.isGradient)
            return;
        const SvgGradientPaintInput in = MakeGradientInput(m_doc, r, g);
        const agg::trans_affine current = m_doc.DocumentTransform();
        // For gradients the paint's own alpha travels here as a factor, and the element's opacity
        // travels inside `in`. The solid branch below folds both into one alpha.
        WithRenderer(buf, op, [&](auto& rb) { PaintGradient(m_ras, m_sl, rb, in, current, colour.a / 255.0); });
        return;
    }
    agg::rgba8 c = colour;
    c.a = OpacityAlpha(colour.a, r.opacity);
    WithRenderer(buf, op, [&](auto& rb) { agg::render_scanlines_aa_solid(m_ras, m_sl, rb, c); });
}

// False when an outline holds a coordinate that is not a finite number: curve subdivision of such
// values never converges, so the outline is passed over.
bool OutlineFinite(agg::path_storage& storage, unsigned start)
{
    // Only the outline that begins at `start` is checked: the walk ends at its stop command or at
    // the end of the storage. Commands without coordinates are passed over.
    const unsigned total = storage.total_vertices();
    for (unsigned i = start; i < total; ++i) {
        double x, y;
        const unsigned cmd = storage.vertex(i, &x, &y);
        if (agg::is_stop(cmd))
            break;
        if (agg::is_vertex(cmd) && !(std::isfinite(x) && std::isfinite(y)))
            return false;
    }
    return true;
}

// The approximation scale of the curve flatteners: the transform scale, lowered for outlines that
// span more than 100000 pixels, so that the subdivision of astronomically large curves (hostile input)
// stays bounded; such outlines are mostly outside the picture anyway.
double CurveScale(const SvgAttributes& r, double scale)
{
    // The extent is the larger side of the bounds in pixels. At scale 2, bounds 500000 wide give
    // 1e6 pixels, and the returned scale is 2 x 1e5 / 1e6 = 0.2, so the curve is subdivided as if
    // it were 1e5 pixels wide.
    const double extent = std::max(r.bounds[2] - r.bounds[0], r.bounds[3] - r.bounds[1]) * scale;
    if (!std::isfinite(scale) || scale <= 0.0)
        return 1.0;
    if (std::isfinite(extent) && extent > 1e5)
        return scale * 1e5 / extent;
    // Bounds that are not finite give no usable size, so a tiny scale reduces subdivision to the
    // coarsest level.
    if (!std::isfinite(extent))
        return 1e-12;
    return scale;
}

Box CSvgRenderCall::DrawOutline(const SvgAttributes& r, agg::rendering_buffer& buf, unsigned op, int mode)
{
    Box painted;
    agg::path_storage& storage = m_doc.PathStorage();
    const double realScale = m_doc.DocumentTransform().scale();
    const double scale = CurveScale(r, realScale);
    // The converters belong to the document and keep their settings between elements, so they are
    // set afresh here. Zeroing the angle tolerance also undoes the 0.2 that an earlier wide stroke
    // may have left behind.
    m_doc.CurvedPath().approximation_scale(scale);
    m_doc.CurvedPath().angle_tolerance(0.0);
    m_doc.StrokeCurvedPath().approximation_scale(scale);
    m_doc.StrokeCurvedPath().angle_tolerance(0.0);

    std::vector<unsigned> starts;
    starts.push_back(unsigned(r.pathStart));
    // For a shape, subList holds the path positions of further outlines; for containers the same
    // field holds record indices, as Run uses it. That is why the kind is tested before the list
    // is read as path starts.
    if (r.kind == SvgKind::Shape)
        starts.insert(starts.end(), r.subList.begin(), r.subList.end());
    const unsigned total = storage.total_vertices();
    // Starts beyond the storage and outlines with non-finite coordinates are removed before any
    // converter sees them; the remaining outlines of the same shape are still drawn.
    starts.erase(std::remove_if(starts.begin(), starts.end(),
                                [&](unsigned s) { return s >= total || !OutlineFinite(storage, s); }),
                 starts.end());
    if (!std::isfinite(realScale) || !m_doc.DocumentTransform().is_valid())
        return painted;

    if (r.fillOn) {
        // Every outline is rasterised and painted on its own, so the filling rule applies within
        // one outline and overlapping outlines do not cut holes into each other. With partial
        // alpha, overlaps are blended once per outline.
        for (unsigned s : starts) {
            if (s >= total)
                continue;
            m_ras.reset();
            // A shape inside a clip path follows its clip rule; in the other modes it follows its
            // fill rule.
            const bool evenOdd = mode == 8 ? r.clipRule != 0 : r.fillEvenOdd != 0;
            m_ras.filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
            const double expand = m_doc.ExpandWidth();
            // Widths below 1e-4 in size go round the contour converter, so an ordinary fill is
            // rasterised straight from its transformed curves.
            if (std::fabs(expand) >= 1e-4) {
                auto& contour = m_doc.CurvedTransContourPath();
                contour.width(expand);
                contour.miter_limit(r.miterLimit);
                m_ras.add_path(contour, s);
            } else {
                m_ras.add_path(m_doc.CurvedTransPath(), s);
            }
            const Box b = RasterBounds(m_ras);
            if (b.Empty())
                continue;
            Paint(buf, op, r, r.fillIsGradient != 0, r.fillGradient, r.fillColor, mode);
            painted.Unite(b);
        }
    }
    // Strokes come after all fills of the shape and therefore lie on top of them.
    if (r.strokeOn && mode != 8) {
        for (unsigned s : starts) {
            if (s >= total)
                continue;
            auto& stroke = m_doc.CurvedStrokedPath();
            stroke.width(r.strokeWidth);
            // The clamps keep the record's integers inside AGG's enums, five joins and three caps.
            stroke.line_join(agg::line_join_e(std::clamp(r.lineJoin, 0, 4)));
            stroke.line_cap(agg::line_cap_e(std::clamp(r.lineCap, 0, 2)));
            stroke.miter_limit(r.miterLimit);
            stroke.inner_join(agg::inner_round);
            stroke.approximation_scale(scale);
            // Above one pixel of width, the bends of a stroke become visible, so curves are also
            // split by angle. A width of 3 at scale 0.5 covers 1.5 pixels and takes this branch.
            if (r.strokeWidth * realScale > 1.0) {
                m_doc.CurvedPath().angle_tolerance(0.2);
                m_doc.StrokeCurvedPath().angle_tolerance(0.2);
            }
            m_ras.reset();
            // A stroke's outline can overlap itself at joins and tight bends; the even-odd rule
            // would turn those overlaps into holes.
            m_ras.filling_rule(agg::fill_non_zero);
            m_ras.add_path(m_doc.CurvedStrokedTransPath(), s);
            const Box b = RasterBounds(m_ras);
            if (b.Empty())
                continue;
            Paint(buf, op, r, r.strokeIsGradient != 0, r.strokeGradient, r.strokeColor, mode);
            painted.Unite(b);
        }
    }
    return painted;
}

// The resampler works on premultiplied colours (it limits every channel to the alpha), so a
// picture with partial alpha is premultiplied into a copy first and its generated pixels are
// brought back to straight alpha here, before the element's opacity multiplies their alpha.
struct ImageSpanConverter
{
    // Set when the source was premultiplied. Both renderers expect straight colours from a span,
    // the compositing one because its blender multiplies by alpha itself.
    bool straighten;
    bool fade;
    // Opacity on a scale where 256 means 1.0, so fading is a multiplication and a division by 256:
    // alpha 255 at v = 128 becomes 127.
    unsigned v;
    void prepare() {}
    void generate(agg::rgba8* span, int, int, unsigned len)
    {
        for (unsigned i = 0; i < len; ++i) {
            agg::rgba8& p = span[i];
            if (straighten && p.a < 255) {
                if (p.a == 0) {
                    p.r = p.g = p.b = 0;
                } else {
                    const unsigned a = p.a;
                    // Adding a / 2 rounds to nearest. A premultiplied 64 at alpha 128 gives (16320
                    // + 64) / 128 = 128; the limit of 255 catches a channel that came out larger
                    // than its alpha.
                    p.r = agg::int8u(std::min(255u, (p.r * 255u + a / 2) / a));
                    p.g = agg::int8u(std::min(255u, (p.g * 255u + a / 2) / a));
                    p.b = agg::int8u(std::min(255u, (p.b * 255u + a / 2) / a));
                }
            }
            if (fade)
                p.a = agg::int8u(p.a * v / 256);
        }
    }
};

// A premultiplied copy of a picture's pixels, or an empty vector when every pixel is opaque.
std::vector<uint32_t> PremultipliedCopy(const CDib& image)
{
    const int w = image.GetWidth(), h = image.GetHeight(), stride = image.GetStride();
    const uint32_t* px = image.GetPixels();
    bool partial = false;
    // The scan stops at the first pixel that is not opaque, so the full cost of a copy is paid
    // only by pictures that need it.
    for (int y = 0; y < h && !partial; ++y)
        for (int x = 0; x < w; ++x)
            if ((px[size_t(y) * size_t(stride) + size_t(x)] >> 24) != 255) {
                partial = true;
                break;
            }
    std::vector<uint32_t> out;
    if (!partial)
        return out;
    // The copy is tightly packed, w pixels per row, while the source rows are `stride` pixels
    // apart; whoever attaches a buffer to it must use the width as its row length.
    out.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = px[size_t(y) * size_t(stride) + size_t(x)];
            const uint32_t a = p >> 24;
            auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[size_t(y) * size_t(w) + size_t(x)] =
                (a << 24) | (mul((p >> 16) & 255) << 16) | (mul((p >> 8) & 255) << 8) | mul(p & 255);
        }
    return out;
}

Box CSvgRenderCall::DrawImage(const SvgAttributes& r, agg::rendering_buffer& buf, unsigned op, int mode)
{
    Box painted;
    if (mode == 8)
        return painted;
    CDib* image = m_doc.Image(r.imageIndex);
    if (!image || !image->IsValid() || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return painted;
    if (!OutlineFinite(m_doc.PathStorage(), unsigned(r.pathStart)) || !std::isfinite(m_doc.DocumentTransform().scale()))
        return painted;
    m_doc.CurvedPath().approximation_scale(CurveScale(r, m_doc.DocumentTransform().scale()));
    m_ras.reset();
    m_ras.filling_rule(agg::fill_non_zero);
    // The element's outline is what gets rasterised, and the picture merely supplies its colours.
    // Parts of the picture outside the outline are cut off without any further clipping.
    m_ras.add_path(m_doc.CurvedTransPath(), unsigned(r.pathStart));
    const Box b = RasterBounds(m_ras);
    if (b.Empty())
        return painted;

    const double iw = image->GetWidth(), ih = image->GetHeight();
    const double bw = m_doc.ToUserWidth(r.geometry[2]);
    const double bh = m_doc.ToUserHeight(r.geometry[3]);
    if (bw <= 0 || bh <= 0)
        return painted;
    // Separate scales that stretch the picture onto the box. An alignment of -1 keeps both;
    // otherwise one of them is used for both axes below.
    double kx = bw / iw, ky = bh / ih;
    bool repeatEdges = true;
    double ax = r.alignX, ay = r.alignY;
    if (r.alignX == -1 || r.alignY == -1) {
        ax = ay = 0;   // "none": the box is filled exactly, no alignment offset remains
    } else {
        // Fitting takes the smaller scale and slicing the larger. A 100 x 50 picture in a 200 x
        // 200 box has scales 2 and 4: fitting uses 2 and covers 200 x 100, slicing uses 4 and
        // covers 400 x 200.
        const bool useX = (kx < ky && !r.slice) || (kx > ky && r.slice);
        const double s = useX ? kx : ky;
        kx = ky = s;
        // When picture and box have nearly the same proportions, the picture fills the box and
        // edge pixels may be repeated. Otherwise there may be bare strips beside it, which have to
        // stay transparent.
        repeatEdges = std::fabs(iw / ih - bw / bh) < 0.01;
    }
    const double x = m_doc.ToUserX(r.geometry[0]);
    const double y = m_doc.ToUserY(r.geometry[1]);
    agg::trans_affine mtx = agg::trans_affine_scaling(kx, ky);
    // The free space is shared out by the alignment: 0 leaves it after the picture, 1 halves it
    // and 2 puts it before. In the 200 x 100 fit above, ay = 1 moves the picture down by 100 x 1 x
    // 0.5 = 50; when slicing the space is negative and the picture is shifted out of the box.
    mtx *= agg::trans_affine_translation(x + (bw - kx * iw) * ax * 0.5, y + (bh - ky * ih) * ay * 0.5);
    mtx *= m_doc.DocumentTransform();
    // Up to here the matrix leads from picture pixels to the target. The interpolator asks the
    // opposite question, which picture position belongs to a target pixel, so it gets the inverse.
    mtx.invert();

    // This vector owns the pixels that `src` points into and must stay alive until rendering is
    // done.
    std::vector<uint32_t> premultiplied = PremultipliedCopy(*image);
    agg::rendering_buffer src;
    if (premultiplied.empty())
        src.attach(reinterpret_cast<agg::int8u*>(image->GetPixels()), unsigned(image->GetWidth()),
                   unsigned(image->GetHeight()), image->GetStride() * 4);
    else
        src.attach(reinterpret_cast<agg::int8u*>(premultiplied.data()), unsigned(image->GetWidth()),
                   unsigned(image->GetHeight()), image->GetWidth() * 4);
    agg::pixfmt_bgra32 srcPf(src);
    agg::span_interpolator_linear<> interpolator(mtx);
    agg::image_filter_lut filter(agg::image_filter_bilinear(), true);
    agg::span_allocator<agg::rgba8> allocator;
    ImageSpanConverter convert{!premultiplied.empty(), r.opacity < 1.0, unsigned(agg::iround(r.opacity * 256.0))};

    // Generic over the accessor, because cloning and clipping accessors are different types and
    // the span generator is built on them.
    auto render = [&](auto& accessor) {
        typedef std::remove_reference_t<decltype(accessor)> Accessor;
        agg::span_image_resample_rgba_affine<Accessor> gen(accessor, interpolator, filter);
        // Bounds how many source pixels the filter gathers for one target pixel when a picture is
        // shrunk strongly. The blur factor below 1 narrows the filter in that case, so the result
        // stays crisper.
        gen.scale_limit(200);
        gen.blur(0.8);
        WithRenderer(buf, op, [&](auto& rb) {
            if (convert.straighten || convert.fade) {
                agg::span_converter<decltype(gen), ImageSpanConverter> conv(gen, convert);
                agg::render_scanlines_aa(m_ras, m_sl, rb, allocator, conv);
            } else {
                agg::render_scanlines_aa(m_ras, m_sl, rb, allocator, gen);
            }
        });
    };
    if (repeatEdges) {
        agg::image_accessor_clone<agg::pixfmt_bgra32> accessor(srcPf);
        render(accessor);
    } else {
        // Positions outside the picture read as fully transparent, so the strips beside a fitted
        // picture leave the target untouched.
        agg::image_accessor_clip<agg::pixfmt_bgra32> accessor(srcPf, agg::rgba8(0, 0, 0, 0));
        render(accessor);
    }
    return b;
}

// Runs the primitives in order, in place on m_layer, inside the inclusive `box`. The box must
// already be clipped to the layer, and Run must have filled m_coverage, which the colour matrix
// reads. Blurring needs premultiplied colours and the matrix straight ones, so `premultiplied`
// tracks the current form and the layer is converted only when it changes.
void CSvgRenderCall::ApplyFilters(const SvgAttributes& f, const Box& box, const agg::trans_affine& mtx)
{
    // box is inclusive here
    bool premultiplied = m_comp;
    const double scale = mtx.scale();
    for (const SvgFilterPrimitive& p : f.filterPrimitives) {
        if (p.type == 2) {
            if (!premultiplied) {
                SvgPremultiply(m_layer.rbuf, box.x1, box.y1, box.x2, box.y2);
                premultiplied = true;
            }
            // Radii beyond twice the layer's size spread the element to nothing visible anyway; the
            // limit keeps hostile deviations from making windows of unbounded size.
            const double limit = 2.0 * (BufferWidth() + BufferHeight());
            // Deviations that are not finite count as 0, and negative ones are raised to 0. For an
            // 800 x 600 layer the upper limit is 2 x 1400 = 2800 pixels.
            auto radius = [limit](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, limit) : 0.0; };
            const double rx = radius(scale * p.values[0]), ry = radius(scale * p.values[1]);
            // The margin is the radius rounded up to whole pixels: 2.3 becomes 3, while 6 stays 6.
            const int mx = int(rx + 0.999), my = int(ry + 0.999);
            CBlurWindow window;
            if (window.Attach(m_layer.rbuf, box.x1 - mx, box.y1 - my, box.x2 + mx, box.y2 + my, box.x1, box.y1,
                              box.x2, box.y2)) {
                BlurSourceRect(window, rx, ry);   // only the box is composited
            }
        } else if (p.type == 1) {
            if (premultiplied) {
                SvgStraighten(m_layer.rbuf, box.x1, box.y1, box.x2, box.y2);
                premultiplied = false;
            }
            const double* m = p.values;
            for (int y = box.y1; y <= box.y2; ++y) {
                uint8_t* row = m_layer.rbuf.row_ptr(y);
                const uint8_t* cov = m_coverage.rbuf.row_ptr(y);
                for (int x = box.x1; x <= box.x2; ++x) {
                    uint8_t* px = row + x * 4;
                    const int g = cov[x];
                    // Pixels outside the filter region are wiped, not merely skipped, because a
                    // matrix with a constant term could otherwise give colour to empty pixels
                    // there.
                    if (g == 0) {
                        px[0] = px[1] = px[2] = px[3] = 0;
                        continue;
                    }
                    // The bytes lie in B, G, R, A order, while the matrix rows and columns run R,
                    // G, B, A, so the channels are swapped on the way in and again on the way out.
                    const double R = px[2], G = px[1], B = px[0], A = px[3];
                    double out[4];
                    for (int i = 0; i < 4; ++i) {
                        const double* mi = m + i * 5;
                        // Each row has four factors and a constant, the constant being on a 0..1
                        // scale and hence multiplied by 255. The added 0.5 rounds to nearest: the
                        // row 1 0 0 0 0 turns R = 200 into 200.5, truncated to 200.
                        const double v = mi[0] * R + mi[1] * G + mi[2] * B + mi[3] * A + 255.0 * mi[4] + 0.5;
                        out[i] = double(int(std::clamp(v, 0.0, 255.0)));
                    }
                    double alpha = out[3];
                    // For kind 4 the computed alpha is also multiplied by the source alpha, so a
                    // transparent pixel stays transparent. With a computed alpha of 255, a source
                    // alpha of 128 and full coverage, the result is 128. Other kinds are reduced
                    // only by partial coverage at the edge of the region.
                    if (p.kind == 4)
                        alpha = int(std::clamp(out[3] / 255.0 * A / 255.0 * g / 255.0, 0.0, 1.0) * 255.0 + 0.5);
                    else if (g < 255)
                        alpha = int(std::clamp(out[3] / 255.0 * g / 255.0, 0.0, 1.0) * 255.0 + 0.5);
                    px[2] = uint8_t(out[0]);
                    px[1] = uint8_t(out[1]);
                    px[0] = uint8_t(out[2]);
                    px[3] = uint8_t(alpha);
                }
            }
        }
    }
    // Leaves the layer in the form CompositeLayer reads, premultiplied for compositing calls and
    // straight otherwise, whichever primitive came last.
    if (m_comp && !premultiplied)
        SvgPremultiply(m_layer.rbuf, box.x1, box.y1, box.x2, box.y2);
    else if (!m_comp && premultiplied)
        SvgStraighten(m_layer.rbuf, box.x1, box.y1, box.x2, box.y2);
}

// Puts the finished layer onto the target inside the inclusive `box`, weighted by LA and, when
// contentKind is not 0, by the pixels of m_content. The element's own compositing operation takes
// effect here, having been left out while the layer was drawn.
void CSvgRenderCall::CompositeLayer(const SvgAttributes& r, const Box& box, unsigned LA, int contentKind)
{
    const unsigned op = unsigned(r.compOp);
    for (int y = box.y1; y <= box.y2; ++y) {
        uint8_t* dst = m_target.row_ptr(y);
        const uint8_t* lay = m_layer.rbuf.row_ptr(y);
        const uint8_t* con = contentKind ? m_content.rbuf.row_ptr(y) : nullptr;
        for (int x = box.x1; x <= box.x2; ++x) {
            const uint8_t* l = lay + x * 4;
            uint8_t* d = dst + x * 4;
            const unsigned la = l[3];
            // Without a mask or clip path, LA is handed over as coverage, and pixels the layer
            // left empty do not touch the target.
            if (!contentKind) {
                if (m_comp) {
                    if (la)
                        SvgCompOpBlendPre(op, d, l[2], l[1], l[0], la, LA);
                } else if (la) {
                    SvgBlenderPlain::blend_pix(d, l[2], l[1], l[0], la, LA);
                }
                continue;
            }
            const uint8_t* c = con + x * 4;
            const unsigned ca = c[3];
            if (!ca)
                continue;
            if (!m_comp) {
                const unsigned a = LA == 255 ? la : la * LA / 255;
                if (!a)
                    continue;
                unsigned L;
                // A mask counts by its luminance, a clip path by its alpha. Content is stored with
                // straight alpha here, so the luminance is multiplied by ca; opaque grey 128 gives
                // 128, and the same grey at half alpha gives 64.
                if (contentKind == SvgKind::Mask)
                    L = unsigned((0.2125 * c[2] + 0.7154 * c[1] + 0.0721 * c[0] + 0.5) * ca / 255.0);
                else
                    L = ca;
                if (!L)
                    continue;
                // The combined weight of layer alpha, group opacity and content. With la = 255, LA
                // = 127 and L = 128 it is 127 x 128 / 255 = 63; at 255 the pixel can simply be
                // copied.
                const unsigned e = a * L / 255;
                if (e == 255) {
                    d[0] = l[0];
                    d[1] = l[1];
                    d[2] = l[2];
                    d[3] = 255;
                } else if (e) {
                    SvgBlenderPlain::blend_pix(d, l[2], l[1], l[0], e);
                }
            } else {
                if (!la)
                    continue;
                unsigned L;
                // In a compositing call the mask's pixels are premultiplied, so their alpha is
                // already part of the luminance and must not be multiplied in a second time.
                if (contentKind == SvgKind::Mask)
                    L = unsigned(0.2125 * c[2] + 0.7154 * c[1] + 0.0721 * c[0] + 0.5);
                else
                    L = ca;
                if (!L)
                    continue;
                // The layer colour is premultiplied, so this weight has to reduce the channels as
                // well as the alpha passed on below.
                const unsigned k = LA == 255 ? L : L * LA / 255;
                unsigned cr = l[2], cg = l[1], cb = l[0];
                if (k != 255) {
                    cr = cr * k / 256;
                    cg = cg * k / 256;
                    cb = cb * k / 256;
                }
                SvgCompOpBlendPre(op, d, cr, cg, cb, k * la / 255, contentKind == SvgKind::Mask ? 255 : 254);
            }
        }
    }
}

// A negative start walks over all records, a shape's index draws that shape, and the index of
// another kind draws the entries of its subList. A start beyond the records draws nothing and
// returns an empty box.
Box CSvgRenderCall::Run(const agg::trans_affine& callMtx, int start, int mode)
{
    Box out;
    const size_t n = m_doc.RecordCount();
    std::vector<unsigned> positions;
    // Records that the walk takes from a container's list, as opposed to the walk over the whole
    // document or a single shape.
    bool fromSubList = false;
    if (start < 0) {
        positions.resize(n);
        for (size_t i = 0; i < n; ++i)
            positions[i] = unsigned(i);
    } else if (size_t(start) < n) {
        const SvgAttributes& s = m_doc.Record(size_t(start));
        if (s.kind != SvgKind::Shape) {
            positions = s.subList;
            fromSubList = true;
        } else {
            positions.push_back(unsigned(start));
        }
    }

    for (size_t pi = 0; pi < positions.size(); ++pi) {
        const unsigned index = positions[pi];
        if (index >= n)
            continue;
        const SvgAttributes& r = m_doc.Record(index);
        // Only normal drawing heeds the display flag; content drawn for a mask or clip path does
        // not. The test covers this record alone, and the entries after it are tested by their own
        // flags.
        if (mode == 0 && !r.display)
            continue;
        if ((r.kind == SvgKind::Mask || r.kind == SvgKind::ClipPath) && !fromSubList)
            continue;

        // The record's transform is combined with the caller's matrix alone, with no parent's in
        // between, so it must already contain the transforms of the containers around it.
        agg::trans_affine mtx = r.transform;
        mtx *= callMtx;
        m_doc.DocumentTransform() = mtx;

        const bool isContainer = r.kind == SvgKind::Svg || r.kind == SvgKind::Group;
        // References are followed only when the index is in range and the record is of the
        // expected kind; a filter must also have primitives. A reference that fails is treated as
        // if it were not there, so the element is still drawn.
        const bool validMask = r.hasMask && r.maskIndex >= 0 && size_t(r.maskIndex) < n &&
                               m_doc.Record(size_t(r.maskIndex)).kind == SvgKind::Mask;
        const bool validClip = r.hasClip && r.clipIndex >= 0 && size_t(r.clipIndex) < n &&
                               m_doc.Record(size_t(r.clipIndex)).kind == SvgKind::ClipPath;
        const bool validFilter = r.hasFilter && r.filterIndex >= 0 && size_t(r.filterIndex) < n &&
                                 !m_doc.Record(size_t(r.filterIndex)).filterPrimitives.empty();
        // Opacity forces a layer only for containers, because their children have to be merged
        // before they are faded together. Shapes and images multiply the opacity into their own
        // alpha while drawing.
        const bool hasLayer = validMask || validClip || validFilter || (r.opacity < 1.0 && mode != 8 && isContainer);

        Box region;
        bool haveRegion = false;
        int contentKind = 0;
        if (hasLayer) {
            // The mask, clip path and filter region are prepared before the element is drawn,
            // since each of them uses the shared rasteriser and would destroy an outline waiting
            // in it.
            Allocate(m_layer, 4);
            Clear(m_layer);
            if (validMask) {
                const SvgAttributes& M = m_doc.Record(size_t(r.maskIndex));
                // With maskUnits 1 the mask's lengths are resolved against the masked element
                // instead of the document.
                const SvgAttributes* ref = M.maskUnits == 1 ? &r : nullptr;
                const double x = m_doc.ToUserX(M.geometry[0], ref), y = m_doc.ToUserY(M.geometry[1], ref);
                const double w = m_doc.ToUserWidth(M.geometry[2], ref), h = m_doc.ToUserHeight(M.geometry[3], ref);
                region = FromRect(TransformedBoxBounds(x, y, x + w, y + h, mtx));
                haveRegion = true;
                if (!(m_contentIndex == r.maskIndex && m_contentKind == SvgKind::Mask && SameTransform(m_contentMtx, mtx))) {
                    Allocate(m_content, 4);
                    Clear(m_content);
                    // The content is drawn by a call of its own, with its own layers, so a mask
                    // whose content needs layers cannot overwrite m_layer. It is drawn under the
                    // masked element's transform, which is therefore part of the cache key.
                    CSvgRenderCall nested(m_doc, m_ras, m_sl, m_content.rbuf, m_clip, m_comp);
                    nested.Run(mtx, r.maskIndex, 4);
                    m_contentIndex = r.maskIndex;
                    m_contentKind = SvgKind::Mask;
                    m_contentMtx = mtx;
                    // The nested call has left the document's transform at its last element;
                    // without this line the masked element would be drawn there.
                    m_doc.DocumentTransform() = mtx;
                }
                contentKind = SvgKind::Mask;
            } else if (validClip) {
                if (!(m_contentIndex == r.clipIndex && m_contentKind == SvgKind::ClipPath && SameTransform(m_contentMtx, mtx))) {
                    Allocate(m_content, 4);
                    Clear(m_content);
                    CSvgRenderCall nested(m_doc, m_ras, m_sl, m_content.rbuf, m_clip, m_comp);
                    m_contentBox = nested.Run(mtx, r.clipIndex, 8);
                    m_contentIndex = r.clipIndex;
                    m_contentKind = SvgKind::ClipPath;
                    m_contentMtx = mtx;
                    m_doc.DocumentTransform() = mtx;
                }
                // The clip path's painted box bounds the compositing. If the clip path painted
                // nothing, this box is empty and the element vanishes.
                region = m_contentBox;
                haveRegion = true;
                contentKind = SvgKind::ClipPath;
            }
            if (validFilter) {
                const SvgAttributes& F = m_doc.Record(size_t(r.filterIndex));
                const bool bbox = F.filterUnits == 1;
                // The cached region can be reused only when neither the old nor the new one
                // depends on an element's bounding box, and filter and transform are the same.
                if (!(m_filterIndex == r.filterIndex && SameTransform(m_filterMtx, mtx) && !bbox && !m_filterBBox)) {
                    const SvgAttributes* ref = bbox ? &r : nullptr;
                    double x = m_doc.ToUserX(F.geometry[0], ref), y = m_doc.ToUserY(F.geometry[1], ref);
                    double w = m_doc.ToUserWidth(F.geometry[2], ref), h = m_doc.ToUserHeight(F.geometry[3], ref);
                    if (validClip && !validMask) {
                        x -= F.filterExtentX;
                        w += 2 * F.filterExtentX;
                        y -= F.filterExtentY;
                        h += 2 * F.filterExtentY;
                    }
                    Allocate(m_coverage, 1);
                    Clear(m_coverage);
                    // The region is drawn as a polygon and not filled as a pixel rectangle,
                    // because the transform may rotate or skew it; the coverage then carries
                    // anti-aliased edges.
                    agg::path_storage rect;
                    rect.move_to(x, y);
                    rect.line_to(x + w, y);
                    rect.line_to(x + w, y + h);
                    rect.line_to(x, y + h);
                    rect.close_polygon();
                    agg::conv_transform<agg::path_storage> tr(rect, mtx);
                    m_ras.reset();
                    m_ras.filling_rule(agg::fill_non_zero);
                    m_ras.add_path(tr);
                    m_filterBox = RasterBounds(m_ras);
                    agg::pixfmt_gray8 pf(m_coverage.rbuf);
                    agg::renderer_base<agg::pixfmt_gray8> rb(pf);
                    rb.clip_box(m_clip.x1, m_clip.y1, m_clip.x2, m_clip.y2);
                    agg::render_scanlines_aa_solid(m_ras, m_sl, rb, agg::gray8(255));
                    m_filterIndex = r.filterIndex;
                    m_filterMtx = mtx;
                    m_filterBBox = bbox;
                }
                if (haveRegion) {
                    // The filter region intersects the one from the mask or clip path. If they do
                    // not meet, the box comes out inverted and is discarded further down.
                    region.x1 = std::max(region.x1, m_filterBox.x1);
                    region.y1 = std::max(region.y1, m_filterBox.y1);
                    region.x2 = std::min(region.x2, m_filterBox.x2);
                    region.y2 = std::min(region.y2, m_filterBox.y2);
                } else {
                    region = m_filterBox;
                    haveRegion = true;
                }
            }
        }

        agg::rendering_buffer& buf = hasLayer ? m_layer.rbuf : m_target;
        // In a layer, shapes are drawn with operation 1 (src), and the element's own operation
        // waits for CompositeLayer; applying it in both places would count it twice. Without
        // compositing the number has no effect.
        const unsigned op = m_comp ? (hasLayer ? 1u : unsigned(r.compOp)) : 3u;
        unsigned layerAlpha = 255;
        Box painted;
        if (isContainer) {
            if (hasLayer) {
                // Truncated, not rounded: opacity 0.5 gives 127. For shapes this stays 255,
                // because their opacity is already in the pixels.
                layerAlpha = unsigned(std::clamp(r.opacity, 0.0, 1.0) * 255.0);
                CSvgRenderCall nested(m_doc, m_ras, m_sl, m_layer.rbuf, m_clip, m_comp);
                // The nested call gets callMtx and not mtx, since each child combines its own
                // transform with the caller's matrix; passing mtx would apply the container's
                // transform twice.
                painted = nested.Run(callMtx, int(index), mode);
                // skip the descendants: they were drawn inside the layer
                if (start < 0 || fromSubList) {
                    // positions are record indices in creation order; descendants follow the container
                    pi += r.subList.size();
                }
            }
        } else if (r.kind == SvgKind::Shape) {
            if (r.imageIndex == -1)
                painted = DrawOutline(r, buf, op, mode);
            else
                painted = DrawImage(r, buf, op, mode);
        }
        // A container without a layer also ends here: it paints nothing itself, and its children
        // follow as separate entries of the walk.
        if (painted.Empty())
            continue;
        out.Unite(painted);

        if (hasLayer) {
            // A mask, clip path or filter sets its own region, which may be larger or smaller than
            // what was drawn; a layer made just for opacity needs only the painted box.
            Box box = (validFilter || validMask || validClip) && haveRegion ? region : painted;
            // From here on the box is inclusive, as ApplyFilters and CompositeLayer expect.
            // Clamping it to the clip afterwards keeps their row and pixel addresses inside the
            // buffers.
            box.x2 -= 1;
            box.y2 -= 1;
            box.x1 = std::max(box.x1, m_clip.x1);
            box.y1 = std::max(box.y1, m_clip.y1);
            box.x2 = std::min(box.x2, m_clip.x2);
            box.y2 = std::min(box.y2, m_clip.y2);
            if (box.x2 < box.x1 || box.y2 < box.y1)
                continue;
            // Filters run before compositing, so mask, clip path and opacity act on the filtered
            // result. The transform is passed as `mtx` because nested drawing may have changed the
            // document's own.
            if (validFilter)
                ApplyFilters(m_doc.Record(size_t(r.filterIndex)), box, mtx);
            CompositeLayer(r, box, layerAlpha, contentKind);
        }
    }
    return out;
}

} // namespace

// ---- public functions ---------------------------------------------------------------------------

RECT TransformedBoxBounds(double left, double top, double right, double bottom, const agg::trans_affine& mtx)
{
    // All four corners are transformed, since under rotation or skew any of them can become an
    // extreme.
    double xs[4] = {left, right, right, left};
    double ys[4] = {top, top, bottom, bottom};
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (int i = 0; i < 4; ++i) {
        mtx.transform(&xs[i], &ys[i]);
        minX = std::min(minX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxX = std::max(maxX, xs[i]);
        maxY = std::max(maxY, ys[i]);
    }
    // The clamp keeps the conversion to int defined for huge coordinates and leaves room for later
    // arithmetic on the edges.
    auto toInt = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
    RECT r;
    r.left = toInt(minX);
    r.top = toInt(minY);
    // Rounds a fractional edge up to an exclusive one: 10.2 becomes 11, while 10.0 stays 10.
    r.right = toInt(maxX + 0.999999);
    r.bottom = toInt(maxY + 0.999999);
    return r;
}

// Converts an inclusive rectangle in place; it must lie inside the buffer, as no bounds are
// checked. The caller has to keep track of the form, since running it twice would darken partly
// transparent pixels again.
void SvgPremultiply(agg::rendering_buffer& buf, int x1, int y1, int x2, int y2)
{
    for (int y = y1; y <= y2; ++y) {
        uint8_t* p = buf.row_ptr(y) + x1 * 4;
        for (int x = x1; x <= x2; ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 255)
                continue;
            if (a == 0) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            // Dividing by 256 with 255 added is a quick form of c x a / 255: 200 at alpha 128
            // gives 25855 >> 8 = 100.
            p[0] = uint8_t((p[0] * a + 255) >> 8);
            p[1] = uint8_t((p[1] * a + 255) >> 8);
            p[2] = uint8_t((p[2] * a + 255) >> 8);
        }
    }
}

// The inverse of SvgPremultiply up to rounding: 100 at alpha 128 gives 25500 / 128 = 199, where
// the original was 200. Colour under zero alpha cannot be recovered and is set to 0.
void SvgStraighten(agg::rendering_buffer& buf, int x1, int y1, int x2, int y2)
{
    for (int y = y1; y <= y2; ++y) {
        uint8_t* p = buf.row_ptr(y) + x1 * 4;
        for (int x = x1; x <= x2; ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 255)
                continue;
            if (a == 0) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            // A channel larger than its alpha would pass 255 and wrap round in the byte, so the
            // quotient is limited.
            p[0] = uint8_t(std::min(255u, p[0] * 255u / a));
            p[1] = uint8_t(std::min(255u, p[1] * 255u / a));
            p[2] = uint8_t(std::min(255u, p[2] * 255u / a));
        }
    }
}

// `ren` supplies nothing but the clip box; the drawing goes to `rbuf` through renderers made for
// the call. The result has exclusive right and bottom edges and is empty when its right is not
// greater than its left.
RECT RenderSvgElements(CSvgDocument& doc, SvgRasterizer& ras, SvgScanline& sl, SvgRendererBase& ren,
                       agg::rendering_buffer& rbuf, const agg::trans_affine& mtx, int start, int mode)
{
    const agg::rect_i clip = ren.clip_box();
    // Layers share the target's coordinates and rows are addressed without further checks, so a
    // clip box that is empty, negative or reaches past the buffer is turned away here.
    if (clip.x2 < clip.x1 || clip.y2 < clip.y1 || clip.x1 < 0 || clip.y1 < 0 ||
        clip.x2 >= int(rbuf.width()) || clip.y2 >= int(rbuf.height()))
        return ToRect(Box());
    // One compositing operation anywhere in the document switches the whole call to the
    // premultiplied path, as layers and target have to agree on one form.
    CSvgRenderCall call(doc, ras, sl, rbuf, clip, doc.CompOpUsed());
    return ToRect(call.Run(mtx, start, mode));
}

RECT RenderSvgDocument(CSvgDocument& doc, SvgRasterizer& ras, SvgScanline& sl, SvgRendererBase& ren,
                       agg::rendering_buffer& rbuf, const agg::trans_affine& callerMtx)
{
    RECT empty;
    const double* vb = doc.ViewBox();
    // A zero-sized (or inverted) viewBox or viewport has nothing to fit: draw nothing.
    if (!(vb[2] > 0.0) || !(vb[3] > 0.0) || doc.ViewportWidth() <= 0 || doc.ViewportHeight() <= 0)
        return empty;
    // The smaller ratio makes the whole viewBox fit. A 100 x 100 viewBox in a 300 x 150 viewport
    // gets s = 1.5 and is centred by (300 - 150) / 2 = 75 horizontally and 0 vertically.
    const double s = std::min(doc.ViewportHeight() / vb[3], doc.ViewportWidth() / vb[2]);
    // The order matters: the viewBox origin moves to 0, then comes the scale, then the centring in
    // viewport units, and the caller's matrix last.
    agg::trans_affine mtx = agg::trans_affine_translation(-vb[0], -vb[1]);
    mtx *= agg::trans_affine_scaling(s);
    mtx *= agg::trans_affine_translation((doc.ViewportWidth() - s * vb[2]) / 2.0, (doc.ViewportHeight() - s * vb[3]) / 2.0);
    mtx *= callerMtx;
    RECT r = RenderSvgElements(doc, ras, sl, ren, rbuf, mtx, -1, 0);
    const agg::rect_i clip = ren.clip_box();
    // The outline bounds can reach slightly past the clip, so the rectangle is cut to it; the + 1
    // turns the inclusive clip edge into the exclusive one used by the result.
    r.left = std::max(r.left, clip.x1);
    r.top = std::max(r.top, clip.y1);
    r.right = std::min(r.right, clip.x2 + 1);
    r.bottom = std::min(r.bottom, clip.y2 + 1);
    if (r.right <= r.left || r.bottom <= r.top)
        return empty;
    return r;
}
