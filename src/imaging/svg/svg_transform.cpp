/*
 * Parses the text of an SVG transform list and folds it into the document's current transform.
 * ReadTransformList finds each item by name and calls ReadTransformArguments, which collects the
 * numbers and reports how far to move on. Each item becomes a matrix that is combined at once, so
 * items before a malformed one stay applied when the exception leaves.
 */
#include "imaging/svg/svg_transform.h"

#include <agg_math.h>
#include <agg_trans_affine.h>

#include <cmath>
#include <cstring>

#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_path_data.h"

namespace {

// strchr also finds the terminating null, so the test of c keeps the end of the text from counting
// as a number character.
bool IsListNumberChar(char c) {
    return c && std::strchr("0123456789+-.eE", c) != nullptr;
}

}  // namespace

// Returns the offset of the closing bracket, not the position after it: 15 for "translate(10,20)".
// Output slots without a number are left untouched.
size_t ReadTransformArguments(const char* text, double* output, unsigned capacity, unsigned& count,
                              bool parenthesised) {
    count = 0;
    const char* begin = text;
    const char* end = nullptr;
    // Only an unbracketed list runs to the end of the text: measuring the rest of a transform list
    // for every item would make long lists quadratic.
    if (!parenthesised) {
        end = text + std::strlen(text);
    } else {
        // Scanned by hand up to the bracket: the library's search may look at the whole rest first.
        const char* open = text;
        while (*open && *open != '(') ++open;
        if (!*open) throw agg::exception("parse_transform_args: Invalid syntax");
        const char* close = open;
        while (*close && *close != ')') ++close;
        if (!*close) throw agg::exception("parse_transform_args: Invalid syntax");
        begin = open + 1;
        end = close;
    }
    const char* p = begin;
    while (p < end) {
        if (IsListNumberChar(*p)) {
            // Checked before the write, so a seventh number in a matrix throws instead of
            // overrunning the array.
            if (count >= capacity) throw agg::exception("parse_transform_args: Too many arguments");
            output[count++] = ReadSvgNumber(p);
            while (p < end && IsListNumberChar(*p)) ++p;
        } else {
            ++p;
        }
    }
    return size_t(end - text);
}

void ReadTransformList(CSvgDocument& document, const char* text) {
    agg::trans_affine& current = document.CurrentTransform();
    const char* p = text;
    while (*p) {
        // Also steps over the closing bracket on which the previous item ended.
        if (*p < 'a' || *p > 'z') {
            ++p;
            continue;
        }
        double a[6] = {0, 0, 0, 0, 0, 0};
        unsigned n = 0;
        agg::trans_affine m;
        if (std::strncmp(p, "matrix", 6) == 0) {
            p += ReadTransformArguments(p, a, 6, n, true);
            if (n != 6) throw agg::exception("parse_matrix: Invalid number of arguments");
            m = agg::trans_affine(a[0], a[1], a[2], a[3], a[4], a[5]);
        } else if (std::strncmp(p, "translateX", 10) == 0) {
            p += ReadTransformArguments(p, a, 1, n, true);
            m = agg::trans_affine_translation(a[0], 0);
        } else if (std::strncmp(p, "translateY", 10) == 0) {
            p += ReadTransformArguments(p, a, 1, n, true);
            m = agg::trans_affine_translation(0, a[0]);
        } else if (std::strncmp(p, "translate", 9) == 0) {
            p += ReadTransformArguments(p, a, 2, n, true);
            if (n < 2) a[1] = 0;
            m = agg::trans_affine_translation(a[0], a[1]);
        } else if (std::strncmp(p, "rotate", 6) == 0) {
            p += ReadTransformArguments(p, a, 3, n, true);
            if (n == 1) {
                m = agg::trans_affine_rotation(agg::deg2rad(a[0]));
            } else if (n == 3) {
                // Moves the centre to the origin, turns, and moves back: rotate(90,10,20) takes
                // (20,20) to (10,30).
                m = agg::trans_affine_translation(-a[1], -a[2]);
                m *= agg::trans_affine_rotation(agg::deg2rad(a[0]));
                m *= agg::trans_affine_translation(a[1], a[2]);
            } else {
                throw agg::exception("parse_rotate: Invalid number of arguments");
            }
        } else if (std::strncmp(p, "scaleX", 6) == 0) {
            p += ReadTransformArguments(p, a, 1, n, true);
            m = agg::trans_affine_scaling(a[0], 1);
        } else if (std::strncmp(p, "scaleY", 6) == 0) {
            p += ReadTransformArguments(p, a, 1, n, true);
            m = agg::trans_affine_scaling(1, a[0]);
        } else if (std::strncmp(p, "scale", 5) == 0) {
            p += ReadTransformArguments(p, a, 2, n, true);
            // A single factor applies to both axes, so scale(2) equals scale(2,2).
            if (n < 2) a[1] = a[0];
            m = agg::trans_affine_scaling(a[0], a[1]);
        } else if (std::strncmp(p, "skewX", 5) == 0) {
            p += ReadTransformArguments(p, a, 1, n, true);
            // The third value adds a share of y to x: skewX(45) takes (0,10) to (10,10).
            m = agg::trans_affine(1, 0, std::tan(agg::deg2rad(a[0])), 1, 0, 0);
        } else if (std::strncmp(p, "skewY", 5) == 0) {
            p += ReadTransformArguments(p, a, 1, n, true);
            m = agg::trans_affine(1, std::tan(agg::deg2rad(a[0])), 0, 1, 0, 0);
        } else {
            // An unknown name raises no error; it is passed one letter at a time.
            ++p;
            continue;
        }
        // Premultiplying makes the item written last act on points first: "translate(10,0)
        // scale(2)" takes x 5 to 10, then to 20.
        current.premultiply(m);
    }
    // Set even when the list held no known item.
    document.CurrentAttributes().setFlags |= kSvgSetTransform;
}
