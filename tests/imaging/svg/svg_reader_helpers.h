#pragma once
// Small helpers shared by the SVG reader tests: parse a text, catch the reading error, list vertices.

#include <string>
#include <vector>

#include "imaging/svg/svg_document.h"

struct SvgVertex {
    unsigned cmd;
    double x, y;
};

// Parses `svg` into `doc`; returns the error message, or "" when the reading succeeded.
inline std::string ParseSvgText(CSvgDocument& doc, const std::string& svg) {
    try {
        doc.Load(svg.data(), svg.size());
    } catch (const agg::exception& e) {
        return e.msg();
    }
    return "";
}

inline std::string SvgError(const std::string& svg) {
    CSvgDocument doc;
    return ParseSvgText(doc, svg);
}

// The vertices of one outline (from `start` to the next stop), untransformed.
inline std::vector<SvgVertex> SvgOutline(const CSvgDocument& doc, unsigned start) {
    std::vector<SvgVertex> out;
    const agg::path_storage& ps = doc.PathStorage();
    for (unsigned i = start; i < ps.total_vertices(); ++i) {
        SvgVertex v;
        v.cmd = ps.vertex(i, &v.x, &v.y);
        if (agg::is_stop(v.cmd)) break;
        out.push_back(v);
    }
    return out;
}

// Wraps content in an svg element with a 200 x 100 view box.
inline std::string SvgWrap(const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "width='200' height='100' viewBox='0 0 200 100'>" +
           body + "</svg>";
}
