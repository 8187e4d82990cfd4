/*
 * Builds the in-memory form of an SVG picture: one list of attribute records and one shared vertex
 * store. BeginPath pushes an attribute entry copied from its parent and adds a record; the setters
 * work on the top entry, and EndPath copies that entry into a record and pops it, so begin and end
 * calls must nest. Containers list the record indexes of their descendants. Fills, masks, filters
 * and uses are indexes into the same record list, so a target must be recorded before it is named.
 * Misuse and exceeded limits are reported by throwing agg::exception.
 */
#include "imaging/svg/svg_document.h"

#include <agg_basics.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/svg/svg_parser.h"

namespace {

double Clamp01(double v) {
    if (!(v >= 0.0)) return 0.0;  // NaN as well
    return v > 1.0 ? 1.0 : v;
}

// Boxes are inclusive cells, so (5, 5, 5, 5) is one cell and not empty, while the (0, 0, -1, -1)
// of a new entry is.
bool BoundsEmpty(const double b[4]) {
    return b[2] < b[0] || b[3] < b[1];
}

// Cell coordinate of a value the way the scanline rasteriser stores it: rounded to 1/256 and
// floored to whole cells. Clamped so that absurd coordinates cannot overflow.
int CellOf(double v) {
    // 10.3 becomes 2636.8, rounds to 2637 and shifts to 10; -0.25 becomes -64 and shifts to -1,
    // where a division would give 0. NaN fails the first test and takes the lower limit.
    double sub = v * 256.0;
    if (!(sub > -1073741824.0)) sub = -1073741824.0;
    if (sub > 1073741824.0) sub = 1073741824.0;
    int s = int(sub < 0.0 ? sub - 0.5 : sub + 0.5);
    return s >> 8;
}

// Curves whose control box is larger than this are not subdivided for bounds: their control
// points bound them, and subdividing a curve of astronomic size would never end in time.
constexpr double kMaxFlattenExtent = 1e6;

}  // namespace

// The converters refer to m_storage and m_transform, so changing those changes what they yield.
// Strokes are generated before the transform and so scale and skew with the shape.
CSvgDocument::CSvgDocument()
    : m_curved(m_storage),
      m_curvedTrans(m_curved, m_transform),
      m_curvedTransContour(m_curvedTrans),
      m_strokeCurved(m_storage),
      m_curvedStroked(m_strokeCurved),
      m_curvedStrokedTrans(m_curvedStroked, m_transform) {
    m_curvedTransContour.auto_detect_orientation(false);
}

CSvgDocument::~CSvgDocument() = default;

bool CSvgDocument::Load(const char* data, size_t size) {
    // With size 0 the data is also read as a NUL-terminated source name. Parse errors leave as
    // exceptions, so the result is true whenever there is one.
    if (size == 0 && data) m_sourceName = data;
    CSvgParser parser(*this);
    parser.Parse(data, size);
    return true;
}

void CSvgDocument::Clear() {
    m_images.clear();
    m_storage.remove_all();
    m_records.clear();
    m_records.shrink_to_fit();
    m_stack.clear();
    m_containers.clear();
    m_transform.reset();
    m_openShapes = 0;
    m_compOpUsed = false;
    // Markers of an element that ended in an error must not leak into the next reading.
    m_stops.clear();
    m_gradientOpen = false;
    m_stopOpen = false;
    m_textOpen = 0;
    m_filterOpen = false;
    // CSvgDib takes a viewport of 0 as the sign of an empty document.
    m_viewportWidth = 0;
    m_viewportHeight = 0;
    std::fill(m_viewBox, m_viewBox + 4, 0.0);
    m_sourceName.clear();
}

// Drops the outlines and the markers of open elements but keeps the records, so indexes already
// handed out still name the same gradients and masks.
void CSvgDocument::ResetPathStorage() {
    m_storage.remove_all();
    m_transform.reset();
    m_containers.clear();
    m_openShapes = 0;
}

void CSvgDocument::SetViewport(int width, int height, const double viewBox[4]) {
    m_viewportWidth = width;
    m_viewportHeight = height;
    std::copy(viewBox, viewBox + 4, m_viewBox);
}

CDib* CSvgDocument::Image(int index) const {
    if (index < 0 || size_t(index) >= m_images.size()) return nullptr;
    return m_images[size_t(index)].get();
}

int CSvgDocument::AddImage(std::shared_ptr<CDib> image) {
    m_images.push_back(std::move(image));
    return int(m_images.size()) - 1;
}

// ---------------------------------------------------------------------------------------------
// Records and the attribute stack

void CSvgDocument::PushAttributes(int kind) {
    if (m_stack.size() >= kSvgMaxStackDepth) throw agg::exception("push_attr : Elements nested too deeply");
    // A container's descendant list can be long and is never inherited: copy the entry without it.
    SvgAttributes top;
    if (!m_stack.empty()) {
        SvgAttributes& previous = m_stack.back();
        std::vector<unsigned> keep;
        if (previous.kind != SvgKind::Shape) keep.swap(previous.subList);
        top = previous;
        if (previous.kind != SvgKind::Shape) keep.swap(previous.subList);
    }
    // Flags tell what this element sets itself, not what it inherits; ApplyReferenced copies by
    // them.
    top.setFlags = 0;
    top.text.clear();
    top.kind = kind;
    top.bounds[0] = 0;
    top.bounds[1] = 0;
    top.bounds[2] = -1;
    top.bounds[3] = -1;
    // Filter, mask, clip path and opacity apply to a container as a whole; its children start clean.
    if (!m_stack.empty() && m_stack.back().kind != SvgKind::Shape) {
        // A group at opacity 0.5 whose children also started at 0.5 would show them at 0.25. Under
        // an open Shape the values are passed on.
        top.hasFilter = 0;
        top.hasMask = 0;
        top.hasClip = 0;
        top.opacity = 1.0;
        top.subList.clear();
    }
    m_stack.push_back(std::move(top));
}

void CSvgDocument::PopAttributes() {
    if (m_stack.empty()) throw agg::exception("pop_attr : Attribute stack is empty");
    m_stack.pop_back();
}

// Do not keep the reference across a push or pop, which may move or remove the entry.
SvgAttributes& CSvgDocument::CurrentAttributes() {
    if (m_stack.empty()) throw agg::exception("cur_attr : Attribute stack is empty");
    return m_stack.back();
}

agg::trans_affine& CSvgDocument::CurrentTransform() {
    return CurrentAttributes().transform;
}

unsigned CSvgDocument::StartNewPath() {
    CheckVertexLimit();
    // Ends the previous outline with a stop vertex where needed and returns the index at which the
    // next vertex lands, the record's pathStart.
    return m_storage.start_new_path();
}

void CSvgDocument::CheckVertexLimit() const {
    if (m_storage.total_vertices() >= kSvgMaxVertices)
        throw agg::exception("path_storage : Too many vertices");
}

void CSvgDocument::BeginPath(int kind, bool setOnly) {
    if (m_records.size() >= kSvgMaxRecords) throw agg::exception("begin_path : Too many elements");
    PushAttributes(kind);
    int start = 0;
    if (kind == SvgKind::Shape) start = int(StartNewPath());

    SvgAttributes record;
    // The flags of the entry were just cleared, so with setOnly the style fields of the record
    // stay at their defaults until EndPath writes the final values.
    CopyAttributes(record, m_stack.back(), start, kind, setOnly);
    m_records.push_back(std::move(record));
    unsigned index = unsigned(m_records.size() - 1);

    // Each open container gets the index, not just the nearest, so a subList holds descendants of
    // every depth in document order. The last stack entry is the new element itself and is left
    // out.
    for (size_t i = 0; i + 1 < m_stack.size(); ++i) {
        if (m_stack[i].kind != SvgKind::Shape) m_stack[i].subList.push_back(index);
    }
    if (kind == SvgKind::Shape) {
        ++m_openShapes;
    } else {
        m_containers.push_back(int(index));
        // Masks and clip paths draw their content in a coordinate system of their own.
        if (kind == SvgKind::Mask || kind == SvgKind::ClipPath) m_stack.back().transform.reset();
    }
}

// Finds the cells an outline covers in its own coordinates, before any transform and without
// stroke. If no line is drawn the box stays inverted, from INT_MAX to -INT_MAX, which BoundsEmpty
// reports as empty.
void CSvgDocument::ComputeBounds(unsigned pathStart, const SvgAttributes& top, double out[4]) {
    int minX = INT_MAX, minY = INT_MAX, maxX = -INT_MAX, maxY = -INT_MAX;
    auto include = [&](double x, double y) {
        int cx = CellOf(x), cy = CellOf(y);
        minX = std::min(minX, cx);
        maxX = std::max(maxX, cx);
        minY = std::min(minY, cy);
        maxY = std::max(maxY, cy);
    };

    auto walk = [&](unsigned start) {
        // The outline as the rasteriser sees it: only points that belong to a drawn line count.
        double curX = 0, curY = 0, startX = 0, startY = 0;
        bool havePoint = false;
        unsigned total = m_storage.total_vertices();
        auto lineTo = [&](double x, double y) {
            // A start point is included only once a line leaves it, so a move_to that draws
            // nothing does not widen the box.
            if (havePoint) include(curX, curY);
            include(x, y);
            curX = x;
            curY = y;
        };
        for (unsigned i = start; i < total; ++i) {
            double x, y;
            unsigned cmd = m_storage.vertex(i, &x, &y);
            if (agg::is_stop(cmd)) break;
            if (agg::is_move_to(cmd)) {
                curX = startX = x;
                curY = startY = y;
                havePoint = true;
            } else if (cmd == agg::path_cmd_curve3 && i + 1 < total) {
                double x2, y2;
                m_storage.vertex(i + 1, &x2, &y2);
                double ext = std::max(
                    {std::fabs(x - curX), std::fabs(y - curY), std::fabs(x2 - curX), std::fabs(y2 - curY)});
                if (!(ext <= kMaxFlattenExtent) || !havePoint) {  // NaN too
                    lineTo(x, y);
                    lineTo(x2, y2);
                } else {
                    // The curve is walked in short lines because control points overshoot it: from
                    // (0, 0) over (50, 100) to (100, 0) it rises only to 50.
                    agg::curve3 curve(curX, curY, x, y, x2, y2);
                    curve.approximation_scale(1.0);
                    double px, py;
                    curve.rewind(0);
                    // The first vertex is the start point, which lineTo already counts as the
                    // current point.
                    curve.vertex(&px, &py);
                    while (!agg::is_stop(curve.vertex(&px, &py))) lineTo(px, py);
                    // Ends on the exact end point, from which the next segment starts.
                    lineTo(x2, y2);
                }
                ++i;
            } else if (cmd == agg::path_cmd_curve4 && i + 2 < total) {
                double x2, y2, x3, y3;
                m_storage.vertex(i + 1, &x2, &y2);
                m_storage.vertex(i + 2, &x3, &y3);
                double ext = std::max({std::fabs(x - curX), std::fabs(y - curY), std::fabs(x2 - curX),
                                       std::fabs(y2 - curY), std::fabs(x3 - curX), std::fabs(y3 - curY)});
                if (!(ext <= kMaxFlattenExtent) || !havePoint) {  // NaN too
                    lineTo(x, y);
                    lineTo(x2, y2);
                    lineTo(x3, y3);
                } else {
                    agg::curve4 curve(curX, curY, x, y, x2, y2, x3, y3);
                    curve.approximation_scale(1.0);
                    double px, py;
                    curve.rewind(0);
                    curve.vertex(&px, &py);
                    while (!agg::is_stop(curve.vertex(&px, &py))) lineTo(px, py);
                    lineTo(x3, y3);
                }
                i += 2;
            } else if (agg::is_vertex(cmd)) {
                lineTo(x, y);
            } else if (agg::is_end_poly(cmd) && agg::is_closed(cmd)) {
                // The closing line joins two points already counted, so only the current point
                // moves.
                curX = startX;
                curY = startY;
            }
        }
    };

    walk(pathStart);
    // In a shape subList holds the vertex starts of further outlines, while in a container it
    // holds record indexes.
    for (unsigned s : top.subList) walk(s);

    out[0] = minX;
    out[1] = minY;
    out[2] = maxX;
    out[3] = maxY;
}

// Closes the newest open element, which the caller must name by the right kind: a shape gets its
// bounds here and widens the containers around it, a container gets its descendant list.
void CSvgDocument::EndPath(int kind) {
    if (m_records.empty() || m_stack.empty()) throw agg::exception("end_path : The path was not begun");
    if (kind == SvgKind::Shape) {
        if (m_openShapes <= 0) throw agg::exception("end_path : The path was not begun");
        --m_openShapes;
        // With no other shape open this is the newest record: 5 records give 5 - 0 - 1 = 4.
        int index = int(m_records.size()) - m_openShapes - 1;
        if (index < 0) throw agg::exception("end_path : The path was not begun");
        SvgAttributes& top = m_stack.back();
        // A shape that added no vertex would share its start with the next shape's outline and
        // paint that one: a stop vertex gives it an empty outline of its own.
        if (unsigned(m_records[size_t(index)].pathStart) == m_storage.total_vertices())
            m_storage.vertices().add_vertex(0.0, 0.0, agg::path_cmd_stop);
        double b[4];
        ComputeBounds(unsigned(m_records[size_t(index)].pathStart), top, b);

        // Containers must cover the stroke, half of which lies outside: width 4 turns 10..20 into
        // 8..22. A clip path counts the fill outline alone. The shape's own bounds stay without
        // stroke, since the ToUser conversions add it.
        double m = top.strokeOn ? top.strokeWidth / 2.0 : 0.0;
        for (SvgAttributes& entry : m_stack) {
            if (entry.kind == SvgKind::Shape) continue;
            double mm = entry.kind == SvgKind::ClipPath ? 0.0 : m;
            double w[4] = {b[0] - mm, b[1] - mm, b[2] + mm, b[3] + mm};
            // An empty shape box is inverted and cannot widen a container through min and max.
            if (BoundsEmpty(entry.bounds)) {
                std::copy(w, w + 4, entry.bounds);
            } else {
                entry.bounds[0] = std::min(entry.bounds[0], w[0]);
                entry.bounds[1] = std::min(entry.bounds[1], w[1]);
                entry.bounds[2] = std::max(entry.bounds[2], w[2]);
                entry.bounds[3] = std::max(entry.bounds[3], w[3]);
            }
        }
        SvgAttributes& receiver = m_records[size_t(index)];
        CopyAttributes(receiver, top, receiver.pathStart, receiver.kind, false);
        // Must follow CopyAttributes, which has just copied the stack entry's bounds, still empty
        // for a shape.
        std::copy(b, b + 4, receiver.bounds);
    } else {
        if (m_containers.empty()) throw agg::exception("end_path : The path was not begun");
        SvgAttributes& top = m_stack.back();
        SvgAttributes& record = m_records[size_t(m_containers.back())];
        CopyAttributes(record, top, record.pathStart, record.kind, false);
        record.subList = top.subList;
        // A mask limits the bounds, or a clip path if there is no mask: 0..100 against 20..50
        // gives 20..50. Boxes that do not meet come out inverted, that is empty. A negative index
        // turns huge as size_t and fails the range test.
        const SvgAttributes* limit = nullptr;
        if (record.hasMask && size_t(record.maskIndex) < m_records.size())
            limit = &m_records[size_t(record.maskIndex)];
        else if (!record.hasMask && record.hasClip && size_t(record.clipIndex) < m_records.size())
            limit = &m_records[size_t(record.clipIndex)];
        if (limit && limit != &record) {
            record.bounds[0] = std::max(record.bounds[0], limit->bounds[0]);
            record.bounds[1] = std::max(record.bounds[1], limit->bounds[1]);
            record.bounds[2] = std::min(record.bounds[2], limit->bounds[2]);
            record.bounds[3] = std::min(record.bounds[3], limit->bounds[3]);
        }
        m_containers.pop_back();
    }
    PopAttributes();
}

// Writes s into d in two parts. Identity, geometry, gradient, transform and text layout fields are
// taken in every case; style fields follow wholesale, or with setOnly just those whose flag is
// set. d and s may be the same object, hence the tests before strings and vectors are assigned.
void CSvgDocument::CopyAttributes(SvgAttributes& d, const SvgAttributes& s, int pathStart, int kind,
                                  bool setOnly) {
    d.kind = kind;
    d.pathStart = pathStart;
    d.display = s.display;
    d.setFlags = s.setFlags;
    std::copy(s.geometry, s.geometry + 4, d.geometry);
    std::copy(s.bounds, s.bounds + 4, d.bounds);
    d.filterUnits = s.filterUnits;
    d.filterExtentX = s.filterExtentX;
    d.filterExtentY = s.filterExtentY;
    d.maskUnits = s.maskUnits;
    d.maskContentUnits = s.maskContentUnits;
    d.clipPathUnits = s.clipPathUnits;
    d.clipRule = s.clipRule;
    d.isGradient = s.isGradient;
    d.gradientType = s.gradientType;
    d.spreadMethod = s.spreadMethod;
    d.hueNoise = s.hueNoise;
    d.lightnessNoise = s.lightnessNoise;
    d.colorCount = s.colorCount;
    d.gradientFilter = s.gradientFilter;
    d.radius = s.radius;
    d.focalRadius = s.focalRadius;
    d.gradientUnits = s.gradientUnits;
    d.hasHref = s.hasHref;
    d.hrefIndex = s.hrefIndex;
    if (&d != &s) d.colorTable = s.colorTable;
    d.transform = s.transform;
    d.imageIndex = s.imageIndex;
    d.textAnchor = s.textAnchor;
    d.lengthAdjust = s.lengthAdjust;
    if (&d != &s) d.rotate = s.rotate;
    d.onTextPath = s.onTextPath;
    d.textPathIndex = s.textPathIndex;
    d.textPathMethod = s.textPathMethod;
    if (&d != &s) d.id = s.id;
    // Only a shape's list travels. A container's would give the copy descendants that are not its
    // own.
    if (s.kind == SvgKind::Shape && &d != &s) d.subList = s.subList;
    d.text.clear();

    if (!setOnly) {
        d.compOp = s.compOp;
        d.hasFilter = s.hasFilter;
        d.filterIndex = s.filterIndex;
        if (&d != &s) d.filterPrimitives = s.filterPrimitives;
        d.hasMask = s.hasMask;
        d.maskIndex = s.maskIndex;
        d.hasClip = s.hasClip;
        d.clipIndex = s.clipIndex;
        d.fillOn = s.fillOn;
        d.fillColor = s.fillColor;
        d.fillEvenOdd = s.fillEvenOdd;
        d.fillIsGradient = s.fillIsGradient;
        d.fillGradient = s.fillGradient;
        d.strokeOn = s.strokeOn;
        d.strokeColor = s.strokeColor;
        d.lineJoin = s.lineJoin;
        d.lineCap = s.lineCap;
        d.miterLimit = s.miterLimit;
        d.strokeWidth = s.strokeWidth;
        d.strokeIsGradient = s.strokeIsGradient;
        d.strokeGradient = s.strokeGradient;
        d.opacity = s.opacity;
        d.alignX = s.alignX;
        d.alignY = s.alignY;
        d.slice = s.slice;
        if (&d != &s) d.fontFamily = s.fontFamily;
        d.fontSize = s.fontSize;
        d.italic = s.italic;
        d.fontWeight = s.fontWeight;
        return;
    }

    const uint32_t f = s.setFlags;
    if (f & kSvgSetCompOp) d.compOp = s.compOp;
    if (f & kSvgSetFilter) {
        d.hasFilter = s.hasFilter;
        d.filterIndex = s.filterIndex;
    }
    if (f & kSvgSetMask) {
        d.hasMask = s.hasMask;
        d.maskIndex = s.maskIndex;
    }
    if (f & kSvgSetClipPath) {
        d.hasClip = s.hasClip;
        d.clipIndex = s.clipIndex;
    }
    if (f & kSvgSetFill) {
        d.fillOn = s.fillOn;
        d.fillIsGradient = s.fillIsGradient;
        d.fillGradient = s.fillGradient;
        d.fillColor = s.fillColor;
        // A fill set without its own opacity is opaque, whatever alpha the source had inherited.
        if (!(f & kSvgSetFillOpacity)) d.fillColor.a = 255;
    }
    if (f & kSvgSetFillRule) d.fillEvenOdd = s.fillEvenOdd;
    if (f & kSvgSetStroke) {
        d.strokeOn = s.strokeOn;
        d.strokeIsGradient = s.strokeIsGradient;
        d.strokeGradient = s.strokeGradient;
        // The alpha stays as the receiver has it, unless the source set a stroke opacity, handled
        // next.
        d.strokeColor.r = s.strokeColor.r;
        d.strokeColor.g = s.strokeColor.g;
        d.strokeColor.b = s.strokeColor.b;
    }
    if (f & kSvgSetStrokeOpacity) d.strokeColor.a = s.strokeColor.a;
    if (f & kSvgSetLineJoin) d.lineJoin = s.lineJoin;
    if (f & kSvgSetLineCap) d.lineCap = s.lineCap;
    if (f & kSvgSetMiterLimit) d.miterLimit = s.miterLimit;
    if (f & kSvgSetStrokeWidth) d.strokeWidth = s.strokeWidth;
    if (f & kSvgSetOpacity) d.opacity = s.opacity;
    if (f & kSvgSetAspectRatio) {
        d.alignX = s.alignX;
        d.alignY = s.alignY;
        d.slice = s.slice;
    }
    if (f & kSvgSetFontSize) d.fontSize = s.fontSize;
    if (f & kSvgSetFontStyle) d.italic = s.italic;
    if (f & kSvgSetFontWeight) d.fontWeight = s.fontWeight;
    if ((f & kSvgSetFontFamily) && &d != &s) d.fontFamily = s.fontFamily;
}

// The first match wins, and that matters: a new entry starts with its parent's id, and the
// parent's record has the lower index. An id given by SetId reaches the element's own record only
// at EndPath.
int CSvgDocument::FindRecordIndex(const char* id) const {
    if (m_stack.empty()) throw agg::exception("find_attr_index : Attribute stack is empty");
    if (!id || !*id) return -1;  // an empty id names nothing
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i].id == id) return int(i);
    }
    return -1;
}

// The pointer can go stale when BeginPath adds a record; an index from FindRecordIndex does not.
SvgAttributes* CSvgDocument::FindRecord(const char* id) {
    if (m_stack.empty()) throw agg::exception("find_attr : Attribute stack is empty");
    if (!id || !*id) return nullptr;
    for (SvgAttributes& r : m_records) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

void CSvgDocument::SetId(const char* id) {
    SvgAttributes& cur = CurrentAttributes();
    // Long ids are cut to kSvgMaxIdLength characters, and null clears the id.
    cur.id.assign(id ? id : "", id ? strnlen(id, kSvgMaxIdLength) : 0);
}

void CSvgDocument::SetDisplayNone() {
    CurrentAttributes().display = 0;
}

// ---------------------------------------------------------------------------------------------
// Attribute setters

void CSvgDocument::SetCompOp(int op) {
    SvgAttributes& cur = CurrentAttributes();
    cur.compOp = op;
    // Stays set until Clear and makes RenderDocument draw the whole picture through a temporary
    // buffer.
    if (op != kSvgCompOpSrcOver) m_compOpUsed = true;
    cur.setFlags |= kSvgSetCompOp;
}

void CSvgDocument::SetOpacity(double v) {
    SvgAttributes& cur = CurrentAttributes();
    cur.opacity = Clamp01(v);
    cur.setFlags |= kSvgSetOpacity;
}

void CSvgDocument::SetAspectRatio(int alignX, int alignY, bool slice) {
    SvgAttributes& cur = CurrentAttributes();
    cur.alignX = alignX;
    cur.alignY = alignY;
    cur.slice = slice ? 1 : 0;
    cur.setFlags |= kSvgSetAspectRatio;
}

void CSvgDocument::SetFillColor(agg::rgba8 rgba) {
    SvgAttributes& cur = CurrentAttributes();
    // Replaces the alpha too, so SetFillOpacity has to come after this call.
    cur.fillColor = rgba;
    cur.fillOn = 1;
    cur.fillIsGradient = 0;
    cur.setFlags |= kSvgSetFill;
}

void CSvgDocument::SetFillUrl(const char* id) {
    SvgAttributes& cur = CurrentAttributes();
    // The reference is resolved to an index at once, so the definition must come before its use.
    // The fill colour is left alone.
    int index = FindRecordIndex(id);
    if (index < 0) throw agg::exception("fill : Url not found");
    cur.fillGradient = index;
    cur.fillIsGradient = 1;
    cur.fillOn = 1;
    cur.setFlags |= kSvgSetFill;
}

void CSvgDocument::SetFillNone() {
    SvgAttributes& cur = CurrentAttributes();
    cur.fillOn = 0;
    cur.setFlags |= kSvgSetFill;
}

void CSvgDocument::SetFillOpacity(double v) {
    SvgAttributes& cur = CurrentAttributes();
    // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    cur.fillColor.a = agg::int8u(Clamp01(v) * 255.0 + 0.5);
    cur.setFlags |= kSvgSetFillOpacity;
}

void CSvgDocument::SetFillRule(bool evenOdd) {
    SvgAttributes& cur = CurrentAttributes();
    cur.fillEvenOdd = evenOdd ? 1 : 0;
    cur.setFlags |= kSvgSetFillRule;
}

void CSvgDocument::SetStrokeColor(agg::rgba8 rgba) {
    SvgAttributes& cur = CurrentAttributes();
    cur.strokeColor = rgba;
    cur.strokeOn = 1;
    cur.strokeIsGradient = 0;
    cur.setFlags |= kSvgSetStroke;
}

void CSvgDocument::SetStrokeUrl(const char* id) {
    SvgAttributes& cur = CurrentAttributes();
    int index = FindRecordIndex(id);
    if (index < 0) throw agg::exception("stroke : Url not found");
    cur.strokeGradient = index;
    cur.strokeIsGradient = 1;
    cur.strokeOn = 1;
    cur.setFlags |= kSvgSetStroke;
}

void CSvgDocument::SetStrokeNone() {
    SvgAttributes& cur = CurrentAttributes();
    cur.strokeOn = 0;
    cur.setFlags |= kSvgSetStroke;
}

void CSvgDocument::SetStrokeOpacity(double v) {
    SvgAttributes& cur = CurrentAttributes();
    cur.strokeColor.a = agg::int8u(Clamp01(v) * 255.0 + 0.5);
    cur.setFlags |= kSvgSetStrokeOpacity;
}

void CSvgDocument::SetStrokeWidth(double w) {
    SvgAttributes& cur = CurrentAttributes();
    cur.strokeWidth = w;
    cur.setFlags |= kSvgSetStrokeWidth;
}

void CSvgDocument::SetLineCap(int cap) {
    SvgAttributes& cur = CurrentAttributes();
    cur.lineCap = cap;
    cur.setFlags |= kSvgSetLineCap;
}

void CSvgDocument::SetLineJoin(int join) {
    SvgAttributes& cur = CurrentAttributes();
    cur.lineJoin = join;
    cur.setFlags |= kSvgSetLineJoin;
}

void CSvgDocument::SetMiterLimit(double m) {
    SvgAttributes& cur = CurrentAttributes();
    cur.miterLimit = m;
    cur.setFlags |= kSvgSetMiterLimit;
}

void CSvgDocument::SetFilterUrl(const char* id) {
    SvgAttributes& cur = CurrentAttributes();
    int index = FindRecordIndex(id);
    if (index < 0) throw agg::exception("mask : Url not found");
    // A filter without primitives would only cost a layer; the element is drawn as it is.
    if (!m_records[size_t(index)].filterPrimitives.empty()) {
        cur.hasFilter = 1;
        cur.filterIndex = index;
    }
    cur.setFlags |= kSvgSetFilter;
}

void CSvgDocument::SetMaskUrl(const char* id) {
    SvgAttributes& cur = CurrentAttributes();
    int index = FindRecordIndex(id);
    if (index < 0) throw agg::exception("mask : Url not found");
    // EndPath of a container narrows its bounds by this mask, which then takes precedence over a
    // clip path.
    cur.hasMask = 1;
    cur.maskIndex = index;
    cur.setFlags |= kSvgSetMask;
}

void CSvgDocument::SetClipUrl(const char* id) {
    SvgAttributes& cur = CurrentAttributes();
    int index = FindRecordIndex(id);
    if (index < 0) throw agg::exception("clip : Url not found");
    cur.hasClip = 1;
    cur.clipIndex = index;
    cur.setFlags |= kSvgSetClipPath;
}

void CSvgDocument::SetFontFamily(const char* text) {
    SvgAttributes& cur = CurrentAttributes();
    if (!text || !*text) return;
    cur.fontFamily.assign(text, strnlen(text, kSvgMaxIdLength));
    cur.setFlags |= kSvgSetFontFamily;
}

void CSvgDocument::SetItalic(bool flag) {
    SvgAttributes& cur = CurrentAttributes();
    cur.italic = flag ? 1 : 0;
    cur.setFlags |= kSvgSetFontStyle;
}

void CSvgDocument::SetFontWeight(int weight) {
    SvgAttributes& cur = CurrentAttributes();
    cur.fontWeight = weight;
    cur.setFlags |= kSvgSetFontWeight;
}

void CSvgDocument::SetFontSize(double size) {
    SvgAttributes& cur = CurrentAttributes();
    // A negative size is ignored and the inherited one stays; 0 is accepted.
    if (size < 0) return;
    cur.fontSize = size;
    cur.setFlags |= kSvgSetFontSize;
}

void CSvgDocument::SetTextAnchor(int anchor) {
    SvgAttributes& cur = CurrentAttributes();
    cur.textAnchor = anchor;
    cur.setFlags |= kSvgSetTextAnchor;
}

// ---------------------------------------------------------------------------------------------
// Length conversion

namespace {

double StrokeOf(const SvgAttributes& r) {
    return r.strokeOn ? r.strokeWidth : 0.0;
}

// Unit 0 is user units and 1 is percent. Unset values and other units convert to 0.
bool Usable(double value, int unit) {
    return value != kSvgUnset && (unit == 0 || unit == 1);
}

}  // namespace

// Without a record a percentage is taken of the view box width. With one, the result lies in its
// box including stroke: bounds 10..30 and stroke 2 give left 9 and width 22, so 50 percent is 9 +
// 11 = 20 and a plain 5 is 14.
double CSvgDocument::ToUserX(double value, int unit, const SvgAttributes* r) const {
    if (!Usable(value, unit)) return 0.0;
    if (!r) return unit == 0 ? value : value * m_viewBox[2] / 100.0;
    double sw = StrokeOf(*r);
    double left = r->bounds[0] - sw / 2.0;
    return unit == 0 ? left + value : left + value * (r->bounds[2] - r->bounds[0] + sw) / 100.0;
}

double CSvgDocument::ToUserY(double value, int unit, const SvgAttributes* r) const {
    if (!Usable(value, unit)) return 0.0;
    if (!r) return unit == 0 ? value : value * m_viewBox[3] / 100.0;
    double sw = StrokeOf(*r);
    double top = r->bounds[1] - sw / 2.0;
    return unit == 0 ? top + value : top + value * (r->bounds[3] - r->bounds[1] + sw) / 100.0;
}

// A width has no origin to add: a stroked box of 22 gives 11 for 50 percent, and user units pass
// unchanged even with a record.
double CSvgDocument::ToUserWidth(double value, int unit, const SvgAttributes* r) const {
    if (!Usable(value, unit)) return 0.0;
    if (unit == 0) return value;
    if (!r) return value * m_viewBox[2] / 100.0;
    return value * (r->bounds[2] - r->bounds[0] + StrokeOf(*r)) / 100.0;
}

double CSvgDocument::ToUserHeight(double value, int unit, const SvgAttributes* r) const {
    if (!Usable(value, unit)) return 0.0;
    if (unit == 0) return value;
    if (!r) return value * m_viewBox[3] / 100.0;
    return value * (r->bounds[3] - r->bounds[1] + StrokeOf(*r)) / 100.0;
}

double CSvgDocument::ToUserRadius(double value, int unit, const SvgAttributes* r) const {
    if (!Usable(value, unit)) return 0.0;
    if (unit == 0) return value;
    double w, h;
    if (!r) {
        w = m_viewBox[2];
        h = m_viewBox[3];
    } else {
        double sw = StrokeOf(*r);
        w = r->bounds[2] - r->bounds[0] + sw;
        h = r->bounds[3] - r->bounds[1] + sw;
    }
    // The base is the diagonal divided by the square root of 2, which for a square is its side:
    // 300 by 400 gives about 353.6, so 10 percent is about 35.4.
    return value * std::sqrt((w * w + h * h) / 2.0) / 100.0;
}

// ---------------------------------------------------------------------------------------------
// use

void CSvgDocument::ApplyReferenced(int index, bool setOnly, uint32_t extraFlags, bool combineTransform) {
    SvgAttributes& cur = CurrentAttributes();
    if (index < 0 || size_t(index) >= m_records.size()) throw agg::exception("use : href element not found");
    // These belong to the referring element and are put back after the copy. Without the saved
    // display, content of a hidden definition would stay hidden.
    uint8_t display = cur.display;
    double bounds[4];
    std::copy(cur.bounds, cur.bounds + 4, bounds);
    std::string id = cur.id;
    agg::trans_affine saved = cur.transform;

    SvgAttributes& source = m_records[size_t(index)];
    std::vector<unsigned> keep;
    if (source.kind != SvgKind::Shape) keep.swap(source.subList);  // never copied from a container
    // A copy, so that the extra flags do not stick to the record.
    SvgAttributes referenced = source;
    if (source.kind != SvgKind::Shape) keep.swap(source.subList);
    referenced.setFlags |= extraFlags;
    // Takes over pathStart, so the outline is shared and not duplicated, while the kind stays the
    // referring element's.
    CopyAttributes(cur, referenced, referenced.pathStart, cur.kind, setOnly);
    if (combineTransform) {
        // The referenced transform acts first, then the one of the use. Without combining, the
        // copied transform simply stands.
        agg::trans_affine t = referenced.transform;
        t *= saved;
        cur.transform = t;
    }
    cur.display = display;
    std::copy(bounds, bounds + 4, cur.bounds);
    cur.id = std::move(id);
}

void CSvgDocument::AttachUse(const char* id, SvgLength x, SvgLength y) {
    CurrentAttributes();
    if (FindRecordIndex(id) < 0) throw agg::exception("use : href element not found");
    AttachUseFound(x, y);
}

void CSvgDocument::AttachUseFound(SvgLength x, SvgLength y) {
    SvgAttributes& cur = CurrentAttributes();
    if (!x.IsUnset() && !y.IsUnset()) {
        // The shift acts before the entry's own transform, so x and y are measured in the
        // element's coordinates. If either is unset there is no shift.
        agg::trans_affine t = agg::trans_affine_translation(ToUserX(x), ToUserY(y));
        t *= cur.transform;
        cur.transform = t;
    }
    if (cur.kind == SvgKind::Shape) {
        // BeginPath gave the record a fresh start and EndPath keeps the record's value, so the
        // shared outline has to be entered here.
        int index = ReceivingRecordIndex();
        if (index >= 0 && size_t(index) < m_records.size())
            m_records[size_t(index)].pathStart = cur.pathStart;
    }
}

// Adds a new record for each descendant of the container, under the element now open, and nests
// them as they are nested there.
void CSvgDocument::ReplayUseDescendants(int containerIndex) {
    if (containerIndex < 0 || size_t(containerIndex) >= m_records.size()) return;
    // A snapshot: a use inside the container it refers to must not replay what it is adding.
    const std::vector<unsigned> descendants = m_records[size_t(containerIndex)].subList;
    // Treats what the container set as set by each descendant too, so inherited style survives the
    // copy by flags.
    const uint32_t flags = m_records[size_t(containerIndex)].setFlags;
    const SvgLength unset(kSvgUnset, 0);
    // Each descendant's transform already holds the referenced container's; it is placed relative
    // to the use instead, so that container's transform does not act twice.
    const agg::trans_affine useTransform = CurrentAttributes().transform;
    agg::trans_affine toContainer = m_records[size_t(containerIndex)].transform;
    // A transform that collapses the plane has no inverse; then the plain combination made by
    // ApplyReferenced is kept.
    const bool invertible = std::fabs(toContainer.determinant()) > 1e-300;
    if (invertible) toContainer.invert();

    struct Open {
        int kind;
        size_t last;  // position of its last descendant
    };
    std::vector<Open> open;
    for (size_t pos = 0; pos < descendants.size(); ++pos) {
        unsigned d = descendants[pos];
        if (d >= m_records.size()) continue;
        // Copied out before BeginPath, which may move the records and lengthen their lists.
        int kind = m_records[d].kind;
        size_t count = m_records[d].subList.size();
        BeginPath(kind);
        ApplyReferenced(int(d), true, flags, true);
        if (invertible) {
            // With plain shifts: descendant at 15, container at 10, use at 100 gives 15 - 10 + 100
            // = 105.
            agg::trans_affine t = m_records[d].transform;
            t *= toContainer;
            t *= useTransform;
            CurrentAttributes().transform = t;
        }
        // Unset lengths add no shift, so for shapes the call only passes the shared outline to the
        // record.
        AttachUseFound(unset, unset);  // the container was found when the use began
        if (kind == SvgKind::Shape) {
            EndPath(SvgKind::Shape);
        } else if (count == 0) {
            EndPath(kind);
        } else {
            // The list is flat with descendants right after their container: one at position 2
            // with 3 descendants ends at 5. The cap keeps last inside the list.
            open.push_back({kind, std::min(pos + count, descendants.size() - 1)});
        }
        // Several containers may end at one position and close innermost first.
        while (!open.empty() && open.back().last <= pos) {
            EndPath(open.back().kind);
            open.pop_back();
        }
    }
    // A skipped index jumps over the loop above, so containers can remain open here.
    while (!open.empty()) {
        EndPath(open.back().kind);
        open.pop_back();
    }
}
