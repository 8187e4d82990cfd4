// Pixel formats of the SVG renderer over 32-bit B, G, R, A buffers: the straight-alpha "plain" blend
// with its exact integer arithmetic, and the premultiplied format that combines every drawn colour
// through one of the 28 SVG compositing operations ("clear" 0 .. "invert-rgb" 27).
#pragma once

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <cstdint>

// Straight-alpha blend: a colour of alpha ca under coverage `cover` gets a = ca x (cover + 1) / 256;
// a = 255 copies; otherwise D = (a + pa) x 256 - a x pa, alpha D / 256, channel
// (c x 256 x a + p x pa x (256 - a)) / D.
struct SvgBlenderPlain
{
    typedef agg::rgba8 color_type;
    typedef agg::order_bgra order_type;
    typedef color_type::value_type value_type;
    typedef color_type::calc_type calc_type;
    typedef color_type::long_type long_type;

    static AGG_INLINE void blend_pix(value_type* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha,
                                     unsigned cover)
    {
        if (cover < 255)
            alpha = (alpha * (cover + 1)) >> 8;
        if (alpha == 255) {
            p[order_type::R] = value_type(cr);
            p[order_type::G] = value_type(cg);
            p[order_type::B] = value_type(cb);
            p[order_type::A] = 255;
            return;
        }
        blend_pix(p, cr, cg, cb, alpha);
    }

    static AGG_INLINE void blend_pix(value_type* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha)
    {
        if (alpha == 0)
            return;
        const unsigned pa = p[order_type::A];
        const unsigned r = p[order_type::R] * pa;
        const unsigned g = p[order_type::G] * pa;
        const unsigned b = p[order_type::B] * pa;
        const unsigned d = ((alpha + pa) << 8) - alpha * pa;
        p[order_type::A] = value_type(d >> 8);
        p[order_type::R] = value_type((((cr << 8) - r) * alpha + (r << 8)) / d);
        p[order_type::G] = value_type((((cg << 8) - g) * alpha + (g << 8)) / d);
        p[order_type::B] = value_type((((cb << 8) - b) * alpha + (b << 8)) / d);
    }
};

// Dispatches a premultiplied colour to compositing operation `op` (0..27; others act as src-over).
void SvgCompOpBlendPre(unsigned op, agg::int8u* p, unsigned r, unsigned g, unsigned b, unsigned a,
                       unsigned cover);

// Blender for AGG's custom-blend format: straight colours are premultiplied first.
struct SvgBlenderCompOp
{
    typedef agg::rgba8 color_type;
    typedef agg::order_bgra order_type;
    typedef color_type::value_type value_type;
    typedef color_type::calc_type calc_type;
    typedef color_type::long_type long_type;

    static AGG_INLINE void blend_pix(unsigned op, value_type* p, value_type r, value_type g, value_type b,
                                     value_type a, agg::cover_type cover)
    {
        SvgCompOpBlendPre(op, p, color_type::multiply(r, a), color_type::multiply(g, a),
                          color_type::multiply(b, a), a, cover);
    }
};

typedef agg::pixfmt_alpha_blend_rgba<SvgBlenderPlain, agg::rendering_buffer> SvgPixfmtPlain;
typedef agg::pixfmt_custom_blend_rgba<SvgBlenderCompOp, agg::rendering_buffer> SvgPixfmtCompOp;
typedef agg::renderer_base<SvgPixfmtPlain> SvgRendererBase;
typedef agg::renderer_base<SvgPixfmtCompOp> SvgRendererBaseCompOp;
// Clipping in doubles before the conversion to the rasteriser's fixed point keeps hostile coordinates
// (1e300) from overflowing it.
typedef agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> SvgRasterizer;
typedef agg::scanline_u8 SvgScanline;
