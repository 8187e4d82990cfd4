// The background of the preview and of rendered output: colour, transparency with its checker tile,
// and an image fitted into the preview keeping its aspect ratio.
#include <algorithm>
#include <cmath>

#include "document/static_gl_view.h"
#include "engine/load_account.h"
#include "imaging/image_files.h"

namespace {

// Changes the preview's background and keeps what depends on it in step. A new colour rebuilds the
// shared checker tile; a new image goes through FitBackgroundImage, which derives the integer
// placement and the pre-scaled layer from GetFittedBackgroundRect. The proportional size methods
// return to that unrounded rectangle, so output sizes do not inherit pixel rounding. The helper
// here scales an integer by a fraction, rounding to nearest.
int MulDiv(int value, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

void CStaticGLView::SetBackgroundColor(std::uint32_t argb, int interactive) {
    if (argb == m_scene.GetBackgroundColor()) return;
    BeginChange(interactive);
    // The checker tile reads its colour from the scene, so the scene must hold the new value
    // before the tile is rebuilt.
    m_scene.SetBackgroundColor(argb);
    UpdateCheckerPattern();
    EndChange(interactive, false);
}

void CStaticGLView::SetTransparentBackground(int transparent, int interactive) {
    if (transparent == m_transparentBackground) return;
    BeginChange(interactive);
    m_transparentBackground = transparent;
    EndChange(interactive, false);
}

int CStaticGLView::SetBackgroundImage(const std::string& path, int interactive) {
    const bool changed = path != m_backgroundPath || !m_backgroundImage;
    if (!path.empty()) {
        // Loads into a local image first, so a failed load leaves the previous image and path in
        // place and is only noted in the load account.
        auto image = std::make_unique<CDib>();
        EImageLoadFailure why = EImageLoadFailure::kNone;
        if (LoadImageFile(*image, path, true, &why) == 0 || !image->IsValid()) {
            g_LoadAccount.AddPicture(CLoadFailure::kBackground, path, why);
            return 0;
        }
        // The fitted layer and the worker read the old image: replace it only with the worker stopped.
        StopForChange("Error (sc): rendering not stopped!");
        m_backgroundImage = std::move(image);
        m_backgroundPath = path;
    } else {
        StopForChange("Error (sc): rendering not stopped!");
        m_backgroundImage.reset();
        m_backgroundPath.clear();
    }
    FitBackgroundImage();
    if (changed) {
        m_modified = 1;
        if (interactive == 1) m_host->UpdateWindowTitle(-1);
        PushUndoState();
    }
    if (interactive == 1) RequestRender(0);
    return 1;
}

SIZE CStaticGLView::GetBackgroundImageSize() const {
    if (!m_backgroundImage) return SIZE{0, 0};
    return SIZE{m_backgroundImage->GetWidth(), m_backgroundImage->GetHeight()};
}

void CStaticGLView::GetFittedBackgroundRect(double* left, double* top, double* right, double* bottom) const {
    *left = *top = *right = *bottom = 0.0;
    if (!m_backgroundImage || m_backgroundImage->GetWidth() <= 0 || m_backgroundImage->GetHeight() <= 0) return;
    RECT c;
    GetPreviewClientRect(&c);
    const double W = m_backgroundImage->GetWidth(), H = m_backgroundImage->GetHeight();
    // m is the width the image would need at full client height. A 400 by 200 image in a 300 by
    // 300 client gives m = 600, too wide, so h = 150 and it spans 75 to 225 vertically. The
    // centring treats c.right and c.bottom as sizes, which relies on a client rectangle starting
    // at 0,0.
    const double m = W * (c.bottom - c.top) / H;
    *left = c.left, *top = c.top, *right = c.right, *bottom = c.bottom;
    if (m <= c.right) {
        *left = (c.right - m) * 0.5;
        *right = *left + m;
    } else {
        const double h = H * (c.right - c.left) / W;
        *top = (c.bottom - h) * 0.5;
        *bottom = *top + h;
    }
}

void CStaticGLView::FitBackgroundImage() {
    // The worker draws the placement and the image: never change them under it.
    if (HasRenderThread()) StopForChange("Error (sc): rendering not stopped!");
    if (!m_backgroundImage) {
        m_fittedBackground.Destroy();
        m_backgroundPlacement = RECT{};
        return;
    }
    double l, t, r, b;
    GetFittedBackgroundRect(&l, &t, &r, &b);
    const int left = static_cast<int>(std::floor(l)), top = static_cast<int>(std::floor(t));
    const int w = static_cast<int>(std::floor(r - l)), h = static_cast<int>(std::floor(b - t));
    // Right and bottom come from the floored size, not from r and b, so the placement matches the
    // layer's size exactly.
    m_backgroundPlacement = RECT{left, top, left + w, top + h};
    if (w <= 0 || h <= 0) {
        m_fittedBackground.Destroy();
        return;
    }
    m_fittedBackground.Destroy();
    if (m_fittedBackground.Create(w, h))
        m_backgroundImage->StretchFiltered(&m_fittedBackground, RECT{0, 0, w, h}, RECT{}, 0.7, 3);
}

int CStaticGLView::GetProportionalHeight(int width, RECT area) const {
    double result;
    // An area as wide as the placed image and no taller takes the image's own ratio. A 400 by 300
    // image fitted 333 wide is 249.75 high but placed as 249; for width 4000 the unrounded ratio
    // gives 3000, the integer one 2991.
    if (m_backgroundImage && area.Width() == m_backgroundPlacement.Width() &&
        m_backgroundPlacement.Height() >= area.Height()) {
        double l, t, r, b;
        GetFittedBackgroundRect(&l, &t, &r, &b);
        result = r - l != 0.0 ? (b - t) * width / (r - l) : 0.0;
    } else {
        result = area.Width() != 0 ? static_cast<double>(area.Height()) * width / area.Width() : 0.0;
    }
    return static_cast<int>(std::lround(result));
}

int CStaticGLView::GetProportionalWidth(int height, RECT area) const {
    double result;
    if (m_backgroundImage && area.Height() == m_backgroundPlacement.Height() &&
        m_backgroundPlacement.Width() >= area.Width()) {
        double l, t, r, b;
        GetFittedBackgroundRect(&l, &t, &r, &b);
        result = b - t != 0.0 ? (r - l) * height / (b - t) : 0.0;
    } else {
        result = area.Height() != 0 ? static_cast<double>(area.Width()) * height / area.Height() : 0.0;
    }
    return static_cast<int>(std::lround(result));
}

void CStaticGLView::UpdateCheckerPattern() {
    const int dpi = m_host->GetDpi() > 0 ? m_host->GetDpi() : 96;
    const std::uint32_t color = m_scene.GetBackgroundColor();
    const int b = std::max({static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                            static_cast<int>(color & 0xFF)});
    // Bright colours get a darker second shade, others a lighter one. Very dark ones need a larger
    // step: 17 for black, falling to 7 at b = 20, where it meets the constant.
    const int d = b > 128 ? -7 : (b <= 20 ? 17 - b / 2 : 7);
    // The sizes 128 and 8 apply at 96 dpi; at 144 dpi they become 192 and 12.
    const int size = MulDiv(128, dpi, 96);
    g_CheckerPattern.Destroy();
    if (g_CheckerPattern.Create(size, size))
        g_CheckerPattern.FillChecker(MulDiv(8, dpi, 96), color, ShiftColor(color, d, -9999, -9999, 0));
}
