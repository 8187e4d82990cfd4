/*
 * Decides whether a box can be left out of a draw by projecting its eight corners with the
 * matrices, viewport and scissor box read back from GL. Begin must run first, with a context
 * current, and it ends by calling ReadModelview. That call has to be repeated when the modelview
 * matrix changes. Hidden then only shifts the box and passes the stored values to BoxOutsideView,
 * which touches no GL state.
 */
#include "engine/draw_cull.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

// Entry (row r, column c) sits at c * 4 + r. The result is written while the inputs are still
// being read, so out must not be a or b.
void Multiply(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
}

}  // namespace

bool BoxOutsideView(const double mvp[16], const double viewport[4], const RECT& keep, const RECT& hole,
                    double margin, const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
    if (viewport[2] <= 0.0 || viewport[3] <= 0.0) return false;
    // The kept rectangle as bounds on x / w and y / w.
    const double xl = 2.0 * (keep.left - margin - viewport[0]) / viewport[2] - 1.0;
    // With a viewport starting at 0 and 200 wide, a kept right edge of 150 and a margin of 2 give
    // 2 * 152 / 200 - 1 = 0.52.
    const double xr = 2.0 * (keep.right + margin - viewport[0]) / viewport[2] - 1.0;
    const double yb = 2.0 * (keep.top - margin - viewport[1]) / viewport[3] - 1.0;
    const double yt = 2.0 * (keep.bottom + margin - viewport[1]) / viewport[3] - 1.0;
    // One bit per side that every corner so far lies beyond; a convex box beyond one side entirely has
    // no point that projects into the kept area.
    unsigned beyondAll = 0x3F;
    bool inHole = !hole.IsEmpty();
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 takes the high x, the low y and the high z.
        const double p[3] = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
        double c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = mvp[r] * p[0] + mvp[4 + r] * p[1] + mvp[8 + r] * p[2] + mvp[12 + r];
        const double w = c[3];
        unsigned beyond = 0;
        // Multiplying the bound by w instead of dividing c by w keeps each test a plain
        // half-space, so it also holds for corners with w zero or negative.
        if (c[0] < xl * w) beyond |= 1;
        if (c[0] > xr * w) beyond |= 2;
        if (c[1] < yb * w) beyond |= 4;
        if (c[1] > yt * w) beyond |= 8;
        if (c[2] < -w) beyond |= 16;
        if (c[2] > w) beyond |= 32;
        beyondAll &= beyond;
        if (inHole) {
            // Behind the eye a corner's projection says nothing about where the box's fragments fall.
            if (w <= 1e-9) {
                inHole = false;
            } else {
                const double x = viewport[0] + (c[0] / w + 1.0) * 0.5 * viewport[2];
                const double y = viewport[1] + (c[1] / w + 1.0) * 0.5 * viewport[3];
                inHole = x > hole.left + margin && x < hole.right - margin && y > hole.top + margin &&
                         y < hole.bottom - margin;
            }
        }
        // Bits only leave beyondAll and inHole only turns false, so once both are gone the
        // remaining corners cannot change the answer.
        if (!beyondAll && !inHole) return false;
    }
    return true;
}

bool CCullView::Begin(const CDrawCull& cull) {
    m_active = cull.active;
    if (!m_active) return false;
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) m_viewport[i] = viewport[i];
    m_keep = RECT{viewport[0], viewport[1], viewport[0] + viewport[2], viewport[1] + viewport[3]};
    if (glIsEnabled(GL_SCISSOR_TEST)) {
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        m_keep = RECT{std::max(m_keep.left, box[0]), std::max(m_keep.top, box[1]),
                      std::min(m_keep.right, box[0] + box[2]), std::min(m_keep.bottom, box[1] + box[3])};
    }
    m_hole = cull.hole;
    m_margin = cull.margin;
    ReadModelview();
    return true;
}

// Uses the projection that Begin stored, so a changed projection needs a new Begin.
void CCullView::ReadModelview() {
    if (!m_active) return;
    double modelview[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    Multiply(m_projection, modelview, m_mvp);
}

bool CCullView::Hidden(const std::array<float, 3>& lo, const std::array<float, 3>& hi, double dx,
                       double dy) const {
    if (!m_active) return false;
    return BoxOutsideView(m_mvp, m_viewport, m_keep, m_hole, m_margin, {lo[0] + dx, lo[1] + dy, lo[2]},
                          {hi[0] + dx, hi[1] + dy, hi[2]});
}
