/*
 * Writes a parsed SVG document as text: four header lines, then one block per record in index
 * order. Small formatters turn numbers, lengths, colours and kinds into strings, and Line appends
 * the finished lines to one growing output string. Many attributes are written only when they
 * differ from a default, so a missing line usually means that the default holds. A record's
 * outline comes last in its block and is read from the path storage that the document's records
 * share.
 */
#include "imaging/svg/svg_document_dump.h"

#include <agg_basics.h>

#include <cmath>
#include <cstdio>

#include "imaging/svg/svg_color.h"
#include "imaging/svg/svg_document.h"

namespace {

// Prints four decimals and strips trailing zeros, so 12.5 goes from "12.5000" to "12.5", and 3
// from "3.0000" through "3." to "3". The decimal point stops the stripping, which keeps 100 from
// shrinking to 1.
std::string Num(double v) {
    if (std::fabs(v) < 0.00005) v = 0.0;  // no "-0.0000"
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.4f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string Len(const SvgLength& l) {
    if (l.IsUnset()) return "unset";
    // Unit 1 is a percentage and unit 0 a plain number, so 50 prints as "50%" or "50". Another
    // unit code shows up as "?".
    return Num(l.value) + (l.unit == 1 ? "%" : l.unit == 0 ? "" : "?");
}

std::string Color(const agg::rgba8& c) {
    char buf[16];
    // The components are bytes, so the result is nine characters plus the terminator and fits the
    // buffer; opaque red gives "#ff0000ff".
    std::snprintf(buf, sizeof(buf), "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return buf;
}

const char* KindName(int kind) {
    switch (kind) {
        case SvgKind::Shape:
            return "shape";
        case SvgKind::Svg:
            return "svg";
        case SvgKind::Group:
            return "group";
        case SvgKind::Mask:
            return "mask";
        case SvgKind::ClipPath:
            return "clipPath";
        default:
            return "?";
    }
}

void Line(std::string& out, const std::string& text) {
    out += "  ";
    out += text;
    out += '\n';
}

// Lists one outline, from vertex index start to the first stop command or the end of the storage.
// Points are transformed in local copies, so the stored path keeps its own coordinates.
void DumpPath(std::string& out, const CSvgDocument& doc, unsigned start, const agg::trans_affine& t) {
    const agg::path_storage& ps = doc.PathStorage();
    unsigned total = ps.total_vertices();
    for (unsigned i = start; i < total; ++i) {
        double x, y;
        unsigned cmd = ps.vertex(i, &x, &y);
        if (agg::is_stop(cmd)) break;
        // An end-of-polygon command carries flags instead of a point, so it must be handled before
        // the transform and the letter lookup.
        if (agg::is_end_poly(cmd)) {
            Line(out, agg::is_closed(cmd) ? "  Z" : "  E");
            continue;
        }
        t.transform(&x, &y);
        // AGG stores each control point as a vertex with the curve's command, so one cubic segment
        // gives three C lines and one quadratic segment two Q lines.
        const char* letter = cmd == agg::path_cmd_move_to   ? "M"
                             : cmd == agg::path_cmd_line_to ? "L"
                             : cmd == agg::path_cmd_curve3  ? "Q"
                             : cmd == agg::path_cmd_curve4  ? "C"
                                                            : "?";
        Line(out, std::string("  ") + letter + " " + Num(x) + " " + Num(y));
    }
}

// 32-bit FNV-1a over the bytes of each entry in r, g, b, a order. The multiplication relies on
// unsigned wraparound, and another byte order would change the hashes in existing listings.
unsigned Fnv(const std::vector<agg::rgba8>& ramp) {
    unsigned h = 2166136261u;
    for (const agg::rgba8& c : ramp) {
        for (agg::int8u b : {c.r, c.g, c.b, c.a}) h = (h ^ b) * 16777619u;
    }
    return h;
}

}  // namespace

std::string DumpSvgDocument(const CSvgDocument& doc) {
    std::string out;
    const double* vb = doc.ViewBox();
    out +=
        "viewport " + std::to_string(doc.ViewportWidth()) + " " + std::to_string(doc.ViewportHeight()) + "\n";
    out += "viewBox " + Num(vb[0]) + " " + Num(vb[1]) + " " + Num(vb[2]) + " " + Num(vb[3]) + "\n";
    out += std::string("compOpUsed ") + (doc.CompOpUsed() ? "1" : "0") + "\n";
    out += "records " + std::to_string(doc.RecordCount()) + "\n";
    const SvgAttributes def;
    for (size_t i = 0; i < doc.RecordCount(); ++i) {
        const SvgAttributes& r = doc.Record(i);
        char head[128];
        std::snprintf(head, sizeof(head), "#%zu %s display=%d flags=0x%x", i, KindName(r.kind), r.display,
                      unsigned(r.setFlags));
        out += head;
        // The id is appended as a string, outside the fixed buffer, so its length does not matter.
        if (!r.id.empty()) out += " id=\"" + r.id + "\"";
        out += '\n';
        // A right edge left of the left edge marks bounds that were not set; a box of zero width
        // is still listed.
        if (r.bounds[2] >= r.bounds[0])
            Line(out, "bounds " + Num(r.bounds[0]) + " " + Num(r.bounds[1]) + " " + Num(r.bounds[2]) + " " +
                          Num(r.bounds[3]));
        // In a shape, subList holds path start indices instead of record numbers, so shapes are
        // left out here and use the list for glyphs below.
        if (!r.subList.empty() && r.kind != SvgKind::Shape) {
            std::string s = "descendants";
            for (unsigned d : r.subList) s += " " + std::to_string(d);
            Line(out, s);
        }
        const agg::trans_affine& t = r.transform;
        // The test is finer than the printed precision: a scale of 1.000001 still gets a line,
        // which reads "transform 1 0 0 1 0 0".
        if (!t.is_identity(1e-12))
            Line(out, "transform " + Num(t.sx) + " " + Num(t.shy) + " " + Num(t.shx) + " " + Num(t.sy) + " " +
                          Num(t.tx) + " " + Num(t.ty));
        // The default left unwritten is a solid, opaque black fill without the even-odd rule.
        if (r.fillOn != def.fillOn || r.fillIsGradient || r.fillColor.r || r.fillColor.g || r.fillColor.b ||
            r.fillColor.a != 255 || r.fillEvenOdd) {
            std::string s = "fill ";
            s += !r.fillOn          ? "none"
                 : r.fillIsGradient ? "url #" + std::to_string(r.fillGradient)
                                    : Color(r.fillColor);
            if (r.fillEvenOdd) s += " evenodd";
            // The gradient form shows no colour, so the alpha that goes with it is written
            // separately.
            if (r.fillIsGradient) s += " alpha " + std::to_string(r.fillColor.a);
            Line(out, s);
        }
        // A stroke that is off is still listed when the stroke or its width was set explicitly,
        // for example as "stroke none width 3 ...".
        if (r.strokeOn || r.setFlags & (kSvgSetStroke | kSvgSetStrokeWidth)) {
            std::string s = "stroke ";
            s += !r.strokeOn          ? "none"
                 : r.strokeIsGradient ? "url #" + std::to_string(r.strokeGradient)
                                      : Color(r.strokeColor);
            s += " width " + Num(r.strokeWidth) + " join " + std::to_string(r.lineJoin) + " cap " +
                 std::to_string(r.lineCap) + " miter " + Num(r.miterLimit);
            Line(out, s);
        }
        if (r.opacity != 1.0) Line(out, "opacity " + Num(r.opacity));
        if (r.compOp != kSvgCompOpSrcOver) Line(out, std::string("comp-op ") + SvgCompOpName(r.compOp));
        if (r.hasFilter) Line(out, "filter #" + std::to_string(r.filterIndex));
        if (r.hasMask) Line(out, "mask #" + std::to_string(r.maskIndex));
        if (r.hasClip) Line(out, "clip-path #" + std::to_string(r.clipIndex));
        if (r.alignX != 1 || r.alignY != 1 || r.slice)
            Line(out, "aspect " + std::to_string(r.alignX) + " " + std::to_string(r.alignY) +
                          (r.slice ? " slice" : " meet"));
        if (r.fontFamily != def.fontFamily || r.fontSize != def.fontSize || r.italic ||
            r.fontWeight != def.fontWeight || r.textAnchor)
            Line(out, "font \"" + r.fontFamily + "\" size " + Num(r.fontSize) + " weight " +
                          std::to_string(r.fontWeight) + (r.italic ? " italic" : "") + " anchor " +
                          std::to_string(r.textAnchor));
        if (r.isGradient) {
            std::string g = r.gradientType == 0 ? "linearGradient" : "radialGradient";
            for (const SvgLength& l : r.geometry) g += " " + Len(l);
            if (r.gradientType == 1) g += " r " + Len(r.radius) + " fr " + Len(r.focalRadius);
            g += r.gradientUnits ? " objectBoundingBox" : " userSpaceOnUse";
            g += " spread " + std::to_string(r.spreadMethod);
            if (r.hueNoise || r.lightnessNoise)
                g += " noise " + Num(r.hueNoise) + " " + Num(r.lightnessNoise);
            if (r.colorCount) g += " colors " + std::to_string(r.colorCount);
            if (r.gradientFilter) g += " filter " + std::to_string(r.gradientFilter);
            if (r.hasHref) g += " href #" + std::to_string(r.hrefIndex);
            Line(out, g);
            std::string ramp = "ramp " + std::to_string(r.colorTable.size());
            // A ramp can be very long, so only its length, end colours and hash are listed; the
            // hash reveals changes between the ends. The check also protects front() and back(),
            // which need an entry.
            if (!r.colorTable.empty()) {
                char h[16];
                std::snprintf(h, sizeof(h), "%08x", Fnv(r.colorTable));
                ramp += " first " + Color(r.colorTable.front()) + " last " + Color(r.colorTable.back()) +
                        " hash " + h;
            }
            Line(out, ramp);
        } else if (r.kind == SvgKind::Mask || r.kind == SvgKind::ClipPath || !r.filterPrimitives.empty() ||
                   r.imageIndex >= 0 || r.filterExtentX || r.filterExtentY) {
            // These records use the same four geometry slots as gradients, but as a region.
            Line(out, "region " + Len(r.geometry[0]) + " " + Len(r.geometry[1]) + " " + Len(r.geometry[2]) +
                          " " + Len(r.geometry[3]));
        }
        if (r.kind == SvgKind::Mask)
            Line(out, "maskUnits " + std::to_string(r.maskUnits) + " contentUnits " +
                          std::to_string(r.maskContentUnits));
        if (r.kind == SvgKind::ClipPath)
            Line(out,
                 "clipPathUnits " + std::to_string(r.clipPathUnits) + " rule " + std::to_string(r.clipRule));
        if (!r.filterPrimitives.empty()) Line(out, "filterUnits " + std::to_string(r.filterUnits));
        for (const SvgFilterPrimitive& p : r.filterPrimitives) {
            std::string s = "primitive " + std::to_string(p.type) + " " + std::to_string(p.kind);
            int n = p.type == 2 ? 2 : 20;
            for (int k = 0; k < n; ++k) s += " " + Num(p.values[k]);
            Line(out, s);
        }
        if (r.filterExtentX || r.filterExtentY)
            Line(out, "filterExtent " + Num(r.filterExtentX) + " " + Num(r.filterExtentY));
        if (r.imageIndex >= 0) Line(out, "image " + std::to_string(r.imageIndex));
        // Gradients are opened as shape records too, so the kind alone does not identify something
        // drawn; gradient and filter records are excluded explicitly.
        if (r.kind == SvgKind::Shape && !r.isGradient && r.filterPrimitives.empty()) {
            DumpPath(out, doc, unsigned(r.pathStart), r.transform);
            // Each entry is the start index of a further outline, placed with the same transform
            // as the record.
            for (unsigned s : r.subList) {
                Line(out, "glyph");
                DumpPath(out, doc, s, r.transform);
            }
        }
    }
    return out;
}
