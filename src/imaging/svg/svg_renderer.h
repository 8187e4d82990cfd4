// The SVG renderer: paints a parsed CSvgDocument into a 32-bit B, G, R, A pixel buffer with AGG.
// Elements with a clip path, a mask, a filter or (groups) an opacity go through an off-screen layer;
// a document that uses a compositing operation other than "src-over" is drawn premultiplied.
#pragma once

#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_pixfmt.h"
#include "platform/win_types.h"

// Fits the viewBox into the viewport (centred, never distorted), renders every record and returns the
// painted pixel rectangle clipped to the renderer's clip box (right and bottom exclusive; empty when
// nothing was painted). In compositing mode `rbuf` must hold premultiplied pixels.
RECT RenderSvgDocument(CSvgDocument& doc, SvgRasterizer& ras, SvgScanline& sl, SvgRendererBase& ren,
                       agg::rendering_buffer& rbuf, const agg::trans_affine& mtx);

// Renders records: start -1 every record, a container's index its descendants, a shape's index that
// shape. Mode 0 normal, 4 mask contents, 8 clip-path contents. Returns the union of painted boxes
// (left and top INT_MAX, right and bottom -INT_MAX when nothing was painted).
RECT RenderSvgElements(CSvgDocument& doc, SvgRasterizer& ras, SvgScanline& sl, SvgRendererBase& ren,
                       agg::rendering_buffer& rbuf, const agg::trans_affine& mtx, int start, int mode);

// The four corners transformed; left and top truncated, right and bottom + 0.999999 truncated.
RECT TransformedBoxBounds(double left, double top, double right, double bottom, const agg::trans_affine& mtx);

// Premultiplies / straightens a box of B, G, R, A pixels in place (inclusive box).
void SvgPremultiply(agg::rendering_buffer& buf, int x1, int y1, int x2, int y2);
void SvgStraighten(agg::rendering_buffer& buf, int x1, int y1, int x2, int y2);
