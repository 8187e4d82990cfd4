#include "app/logic/scene_fit.h"

#include <algorithm>
#include <cmath>

#include "document/static_gl_view.h"

namespace {

// The content box of a quick preview at the scene's present zoom; empty when nothing is drawn.
RECT QuickContent(CStaticGLView& view) {
    view.StartRender(0, 0, nullptr, 1);
    RECT box{};
    view.GetContentBounds(&box, 1, nullptr);
    return box;
}

}  // namespace

bool FitSceneIntoPreview(CStaticGLView& view) {
    RECT area;
    view.GetPreviewArea(&area);
    if (area.Width() < 64 || area.Height() < 64) return false;
    CPellanorView& scene = view.GetScene();
    const float zoom = scene.GetZoom();
    if (!(zoom > 0.0f)) return false;
    const int margin = std::max(4, std::min(area.Width(), area.Height()) / 25);
    const RECT inner{area.left + margin, area.top + margin, area.right - margin, area.bottom - margin};
    auto inside = [&](const RECT& box) {
        return box.left >= inner.left && box.top >= inner.top && box.right <= inner.right &&
               box.bottom <= inner.bottom;
    };
    RECT box = QuickContent(view);
    if (box.IsEmpty() || inside(box)) {
        view.RequestRender(0);
        return false;
    }
    // The picture scales with the scene's zoom about the preview's centre. It is measured where it is whole
    // (a box cut by an edge says nothing of how far the scene goes on), then scaled to fill the inner area.
    float measured = zoom;
    for (int step = 0; step < 6; ++step) {
        measured *= 0.5f;
        scene.SetZoom(measured);
        box = QuickContent(view);
        if (box.IsEmpty() || !(box.left <= area.left || box.top <= area.top || box.right >= area.right ||
                               box.bottom >= area.bottom))
            break;
    }
    scene.SetZoom(zoom);
    if (box.IsEmpty()) {
        view.RequestRender(0);
        return false;
    }
    const double cx = (area.left + area.right) * 0.5, cy = (area.top + area.bottom) * 0.5;
    const double halfW = std::max({cx - box.left, box.right - cx, 1.0});
    const double halfH = std::max({cy - box.top, box.bottom - cy, 1.0});
    const double scale =
        std::min((inner.right - inner.left) * 0.5 / halfW, (inner.bottom - inner.top) * 0.5 / halfH);
    const float fitted = static_cast<float>(measured * scale);
    if (!(fitted < zoom)) {
        view.RequestRender(0);
        return false;
    }
    // The zoom as the user sees it (the camera page's numbers), whole, rounded down so the scene fits.
    const float userZoom = std::max(1.0f, std::floor(220.0f * fitted - 10.0f));
    view.SetZoom(userZoom, 0);
    view.RequestRender(0);
    return true;
}
