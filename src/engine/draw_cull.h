// Leaving out geometry that cannot reach a pixel anyone looks at: a box whose projection lies wholly
// outside the kept part of the frame (the view volume and the scissor box), or wholly inside the
// render's sample hole, makes no fragment that ends up in the picture. The render pipeline says when
// this may be used; the drawing code tests its pieces (glyphs) against the GL state it draws with.
#pragma once

#include <array>

#include "platform/win_types.h"

// What the render pipeline allows while it draws; inactive outside a scene render.
struct CDrawCull {
    bool active = false;
    // Pixels by which a piece must miss the kept area. It covers rounding and, for drawing compiled
    // into a list that later samples replay, the sub-pixel jitter between those samples.
    double margin = 2.0;
    // A window rectangle whose pixels the render never reads (the sample hole); empty: none.
    RECT hole{};
    // Pieces left out since the render began; kept after it ends, for tests and benchmarks.
    int skipped = 0;
};

// Allows (or forbids) leaving pieces out, with no sample hole, for the drawing done while it lives,
// and puts the previous allowance back when it ends; the count of pieces left out goes on. For passes
// outside the scene render whose every draw goes straight to GL, tested against that draw's own view.
class CCullAllowance {
public:
    CCullAllowance(CDrawCull& cull, bool active) : m_cull(cull), m_active(cull.active), m_hole(cull.hole) {
        cull.active = active;
        cull.hole = RECT{};
    }
    ~CCullAllowance() {
        m_cull.active = m_active;
        m_cull.hole = m_hole;
    }
    CCullAllowance(const CCullAllowance&) = delete;
    CCullAllowance& operator=(const CCullAllowance&) = delete;

private:
    CDrawCull& m_cull;
    bool m_active;
    RECT m_hole;
};

// The transform and the kept area of one draw, read from the current GL state.
class CCullView {
public:
    // Reads projection, viewport and scissor box; false (and every test answers "visible") when
    // `cull` is inactive.
    bool Begin(const CDrawCull& cull);
    // Takes the current modelview matrix: boxes are tested in the frame it defines from here on.
    void ReadModelview();
    bool Active() const { return m_active; }
    // True when no point of the box (lo..hi in the current frame, moved by (dx, dy, 0)) can make a
    // fragment in the kept area.
    bool Hidden(const std::array<float, 3>& lo, const std::array<float, 3>& hi, double dx, double dy) const;

private:
    bool m_active = false;
    double m_projection[16] = {};
    double m_mvp[16] = {};
    double m_viewport[4] = {};
    RECT m_keep{};
    RECT m_hole{};
    double m_margin = 0.0;
};

// The test itself, on a combined matrix (column-major, as GL keeps it): the box's corners in clip
// space all beyond one side of the kept rectangle (window coordinates, widened by the margin) or of
// the near or far plane, or all in front of the eye and projected inside the hole (narrowed by it).
bool BoxOutsideView(const double mvp[16], const double viewport[4], const RECT& keep, const RECT& hole,
                    double margin, const std::array<double, 3>& lo, const std::array<double, 3>& hi);
