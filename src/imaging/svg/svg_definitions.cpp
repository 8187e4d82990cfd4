// Record stores of definition elements: filters with their primitives, masks, clip paths, and the
// text records whose characters the text layout turns into outlines when the element ends.

#include <agg_math.h>

#include <cmath>

#include "imaging/svg/svg_code_page.h"
#include "imaging/svg/svg_document.h"

// Opens the filter as a hidden Shape record. The primitives collect on the stack entry and reach
// the record when EndFilter calls EndPath. The list is cleared first because a pushed entry starts
// as a copy of its parent's.
void CSvgDocument::BeginFilter() {
    BeginPath(SvgKind::Shape);
    SvgAttributes& cur = CurrentAttributes();
    cur.display = 0;
    cur.filterPrimitives.clear();
    m_filterOpen = true;
}

void CSvgDocument::SetFilterRegion(int units, SvgLength x, SvgLength y, SvgLength width, SvgLength height) {
    SvgAttributes& cur = CurrentAttributes();
    cur.filterUnits = agg::int8u(units);
    cur.geometry[0] = x;
    cur.geometry[1] = y;
    cur.geometry[2] = width;
    cur.geometry[3] = height;
}

namespace {

// The matrix is four rows of five columns, so the diagonal sits at 0, 6, 12 and 18 and the fifth
// column holds offsets. The tolerance lets computed matrices pass whose entries miss 1 or 0 by
// rounding.
bool IsIdentity(const double m[20]) {
    for (int i = 0; i < 20; ++i) {
        double want = (i == 0 || i == 6 || i == 12 || i == 18) ? 1.0 : 0.0;
        if (std::fabs(m[i] - want) > 1e-9) return false;
    }
    return true;
}

}  // namespace

// Type 2 keeps two extents; any other type becomes a 20-entry colour matrix chosen by kind. For
// kinds other than 2, 3 and 4 the caller must supply 20 readable values, since all are copied.
void CSvgDocument::AddFilterPrimitive(int type, int kind, const double values[20]) {
    if (!m_filterOpen) throw agg::exception("filter_color_matrix : 'filter' not opened");
    SvgAttributes& cur = CurrentAttributes();
    SvgFilterPrimitive p;
    p.type = type;
    p.kind = kind;
    if (type == 2) {
        // Extents are stored doubled, so 3 becomes 6, and the entry keeps the largest seen in each
        // direction.
        p.values[0] = 2.0 * values[0];
        p.values[1] = 2.0 * values[1];
        cur.filterExtentX = std::max(cur.filterExtentX, p.values[0]);
        cur.filterExtentY = std::max(cur.filterExtentY, p.values[1]);
        cur.filterPrimitives.push_back(p);
        return;
    }
    double* m = p.values;
    if (kind == 2) {
        // Saturation: s = 1 gives 0.213 + 0.787 = 1 on the diagonal and 0 elsewhere, which is
        // dropped below as identity; s = 0 makes all three colour rows 0.213, 0.715, 0.072, a
        // grey.
        double s = values[0];
        const double rows[20] = {0.213 + 0.787 * s,
                                 0.715 - 0.715 * s,
                                 0.072 - 0.072 * s,
                                 0,
                                 0,
                                 0.213 - 0.213 * s,
                                 0.715 + 0.285 * s,
                                 0.072 - 0.072 * s,
                                 0,
                                 0,
                                 0.213 - 0.213 * s,
                                 0.715 - 0.715 * s,
                                 0.072 + 0.928 * s,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 1,
                                 0};
        std::copy(rows, rows + 20, m);
    } else if (kind == 3) {
        // Hue rotation by an angle in degrees. The cosine factors and the sine factors each sum to
        // zero across a row, so greys keep their value, and an angle of 0 yields the identity.
        double a = agg::deg2rad(values[0]);
        double c = std::cos(a), s = std::sin(a);
        const double rows[20] = {0.213 + c * 0.787 - s * 0.213,
                                 0.715 - c * 0.715 - s * 0.715,
                                 0.072 - c * 0.072 + s * 0.928,
                                 0,
                                 0,
                                 0.213 - c * 0.213 + s * 0.143,
                                 0.715 + c * 0.285 + s * 0.140,
                                 0.072 - c * 0.072 - s * 0.283,
                                 0,
                                 0,
                                 0.213 - c * 0.213 - s * 0.787,
                                 0.715 - c * 0.715 + s * 0.715,
                                 0.072 + c * 0.928 + s * 0.072,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 1,
                                 0};
        std::copy(rows, rows + 20, m);
    } else if (kind == 4) {
        // Colour rows are zero and the alpha row takes the luminance: white gives 0.2125 + 0.7154
        // + 0.0721 = 1, and the old alpha has no part in it.
        const double rows[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2125, 0.7154, 0.0721, 0, 0};
        std::copy(rows, rows + 20, m);
    } else {
        std::copy(values, values + 20, m);
    }
    // An identity matrix is dropped, so a filter may end with no primitives; SetFilterUrl then
    // leaves hasFilter alone. Kind 4 starts with a zero and cannot be the identity.
    if (kind != 4 && IsIdentity(m)) return;
    cur.filterPrimitives.push_back(p);
}

void CSvgDocument::EndFilter() {
    if (!m_filterOpen) throw agg::exception("end_filter : 'filter' not opened");
    m_filterOpen = false;
    EndPath(SvgKind::Shape);
}

void CSvgDocument::SetMaskRegion(int units, int contentUnits, SvgLength x, SvgLength y, SvgLength width,
                                 SvgLength height) {
    SvgAttributes& cur = CurrentAttributes();
    cur.maskUnits = agg::int8u(units);
    cur.maskContentUnits = agg::int8u(contentUnits);
    cur.geometry[0] = x;
    cur.geometry[1] = y;
    cur.geometry[2] = width;
    cur.geometry[3] = height;
}

void CSvgDocument::SetClipPathRecord(int units, int rule) {
    SvgAttributes& cur = CurrentAttributes();
    cur.clipPathUnits = agg::int8u(units);
    cur.clipRule = agg::int8u(rule);
    // Unit 1 is percent in the ToUser conversions, so this is the whole box, 0 to 100 in both
    // directions.
    cur.geometry[0] = SvgLength(0, 1);
    cur.geometry[1] = SvgLength(0, 1);
    cur.geometry[2] = SvgLength(100, 1);
    cur.geometry[3] = SvgLength(100, 1);
}

void CSvgDocument::SetTextRecord(SvgLength x, SvgLength y, SvgLength textLength, int lengthAdjust,
                                 const std::vector<double>& rotate) {
    SvgAttributes& cur = CurrentAttributes();
    ++m_textOpen;
    cur.geometry[0] = x;
    cur.geometry[1] = y;
    cur.geometry[2] = textLength;
    cur.lengthAdjust = lengthAdjust;
    cur.rotate = rotate;
}

void CSvgDocument::SetTextPathRecord(const char* hrefId, SvgLength textLength, int lengthAdjust, int method,
                                     SvgLength startOffset) {
    SvgAttributes& cur = CurrentAttributes();
    ++m_textOpen;
    // The target is looked up at once, so it must already be recorded. Without an id the path
    // fields keep what the entry inherited.
    if (hrefId && *hrefId) {
        int index = FindRecordIndex(hrefId);
        if (index < 0) throw agg::exception("text_path : href element not found");
        cur.textPathIndex = index;
        cur.onTextPath = 1;
    }
    cur.lengthAdjust = lengthAdjust;
    cur.textPathMethod = method;
    cur.geometry[2] = textLength;
    cur.geometry[3] = startOffset;
}

void CSvgDocument::AppendText(const char* bytes, size_t length) {
    if (m_textOpen <= 0 || m_stack.empty())
        throw agg::exception("text_end : 'text' not opened or 'text_id' not set");
    // The text stays on the stack entry: CopyAttributes empties the text of its destination, so it
    // must be laid out before the entry is popped.
    if (!SvgUtf8ToCodePage(bytes, length, m_stack.back().text))
        throw agg::exception("text_content : utf8 convert error");
}
