// Output rendering (the preview's framed area scaled to an output size), content bounds, and the
// stored image, animation and batch settings.
#include <algorithm>
#include <array>
#include <cmath>

#include "document/static_gl_view.h"
#include "engine/content_bounds.h"
#include "engine/load_account.h"
#include "engine/object_3d.h"

namespace {

// The largest output the renderer makes, per side: the cut from the 4096 buffer.
constexpr int kLargestOutputSide = 4000;

bool SameValue(int a, int b) { return a == b; }
bool SameValue(float a, float b) { return NearlyEqual(a, b); }
bool SameValue(const std::string& a, const std::string& b) { return a == b; }

}  // namespace

template <typename T>
void CStaticGLView::SetOutputValue(T& member, const T& value) {
    if (SameValue(member, value)) return;
    member = value;
    StopForChange("Error (sc): rendering not stopped!", false);
    m_modified = 1;
}

void CStaticGLView::SetImageFileName(const std::string& v) { SetOutputValue(m_imageFileName, v); }
void CStaticGLView::SetImageFormat(int v) { SetOutputValue(m_imageFormat, v); }
void CStaticGLView::SetImageCenterScene(int v) { SetOutputValue(m_imageCenterScene, v); }
void CStaticGLView::SetImageCustomSize(int v) { SetOutputValue(m_imageCustomSize, v); }
void CStaticGLView::SetImageWidth(int v) { SetOutputValue(m_imageWidth, std::clamp(v, 0, kMaxImageSize)); }
void CStaticGLView::SetImageHeight(int v) { SetOutputValue(m_imageHeight, std::clamp(v, 0, kMaxImageSize)); }
void CStaticGLView::SetImageMarginX1(int v) { SetOutputValue(m_imageMarginX1, std::clamp(v, 0, kMaxImageMargin)); }
void CStaticGLView::SetImageMarginY1(int v) { SetOutputValue(m_imageMarginY1, std::clamp(v, 0, kMaxImageMargin)); }
void CStaticGLView::SetImageMarginX2(int v) { SetOutputValue(m_imageMarginX2, std::clamp(v, 0, kMaxImageMargin)); }
void CStaticGLView::SetImageMarginY2(int v) { SetOutputValue(m_imageMarginY2, std::clamp(v, 0, kMaxImageMargin)); }
void CStaticGLView::SetImageMarginProportion(int v) { SetOutputValue(m_imageMarginProportion, v); }
void CStaticGLView::SetImageKeepProportion(int v) { SetOutputValue(m_imageKeepProportion, v); }
void CStaticGLView::SetImageKeepProportionSize(int v) { SetOutputValue(m_imageKeepProportionSize, v); }
void CStaticGLView::SetImageDpi(int v) { SetOutputValue(m_imageDpi, std::clamp(v, 0, kMaxImageDpi)); }
void CStaticGLView::SetImageJpegQuality(int v) { SetOutputValue(m_imageJpegQuality, v); }
void CStaticGLView::SetImageWebpQuality(int v) { SetOutputValue(m_imageWebpQuality, v); }
void CStaticGLView::SetImageGifErrorDiffusion(int v) { SetOutputValue(m_imageGifErrorDiffusion, v); }
void CStaticGLView::SetVideoFileName(const std::string& v) { SetOutputValue(m_videoFileName, v); }
void CStaticGLView::SetVideoCenterScene(int v) { SetOutputValue(m_videoCenterScene, v); }
void CStaticGLView::SetVideoFormat(int v) { SetOutputValue(m_videoFormat, v); }
void CStaticGLView::SetVideoWidth(int v) { SetOutputValue(m_videoWidth, v); }
void CStaticGLView::SetVideoHeight(int v) { SetOutputValue(m_videoHeight, v); }
void CStaticGLView::SetVideoCustomSize(int v) { SetOutputValue(m_videoCustomSize, v); }
void CStaticGLView::SetVideoFrames(int v) { SetOutputValue(m_videoFrames, v); }
void CStaticGLView::SetVideoFrameRate(float v) { SetOutputValue(m_videoFrameRate, v); }
void CStaticGLView::SetVideoRotateType(int v) { SetOutputValue(m_videoRotateType, v); }
void CStaticGLView::SetVideoRotateDirection(int v) { SetOutputValue(m_videoRotateDirection, v); }
void CStaticGLView::SetVideoSwfQuality(int v) { SetOutputValue(m_videoSwfQuality, v); }
void CStaticGLView::SetVideoWebpQuality(int v) { SetOutputValue(m_videoWebpQuality, v); }
void CStaticGLView::SetVideoMp4Quality(int v) { SetOutputValue(m_videoMp4Quality, v); }
void CStaticGLView::SetVideoGifErrorDiffusion(int v) { SetOutputValue(m_videoGifErrorDiffusion, v); }
void CStaticGLView::SetVideoAviCodec(int v) { SetOutputValue(m_videoAviCodec, v); }
void CStaticGLView::SetVideoAviQuality(int v) { SetOutputValue(m_videoAviQuality, v); }
void CStaticGLView::SetVideoAviFlip(int v) { SetOutputValue(m_videoAviFlip, v); }

void CStaticGLView::SetBatchSettings(const std::string& projectFile, const std::vector<std::string>& params,
                                     const std::vector<std::vector<std::string>>& textures, int interactive) {
    std::vector<int> models;
    for (const C3DObject* o : m_scene.GetObjects()) models.push_back(o ? o->m_type : -1);
    if (projectFile == m_batchProjectFile && params == m_batchParams && textures == m_batchTextures &&
        models == m_batchModels)
        return;
    StopForChange("Error (sc): rendering not stopped!", false);
    m_modified = 1;
    if (interactive == 1) m_host->UpdateWindowTitle(-1);
    m_batchProjectFile = projectFile;
    m_batchParams = params;
    m_batchTextures = textures;
    m_batchModels = std::move(models);
}

void CStaticGLView::GetContentBounds(RECT* out, int usePreviewArea, const RECT* area) {
    RECT region;
    if (usePreviewArea || !area)
        GetPreviewArea(&region);
    else
        region = *area;
    const std::uint32_t value = (m_fullRender && !m_transparentBackground) ? m_scene.GetBackgroundColor() : 0;
    FindContentBounds(GetRenderBuffer(region), *out, value, &region);
    if (m_backgroundImage) {
        *out = UnionRects(*out, BackgroundTargetRect());
        m_scaledBackgroundRect = RECT{};
    }
}

bool CStaticGLView::RenderPreviewContentBounds(RECT* out, RenderProgressCallback callback) {
    // How far inside the quick preview's content box the bands reach: the full render's edges lie
    // outside that box but for the odd pixel.
    constexpr int kInside = 4;
    // The longest piece of an outermost line drawn to find content on it.
    constexpr int kEdgePiece = 16;
    RECT area;
    GetPreviewArea(&area);
    // The rectangle the full render covers: as StartRender finds it from the quick preview in the buffer.
    RECT quick{}, covered{}, inner{};
    std::vector<RECT> bands;
    if (m_scene.IsCreated() && !m_inSyncRender && !m_fullRender && !m_bufferStale.load() && !m_backgroundImage &&
        FindContentBounds(GetRenderBuffer(area), quick, 0, &area)) {
        covered = RECT{std::max(quick.left - 20, area.left), std::max(quick.top - 20, area.top),
                       std::min(quick.right + 20, area.right), std::min(quick.bottom + 20, area.bottom)};
        inner = RECT{quick.left + kInside, quick.top + kInside, quick.right - kInside, quick.bottom - kInside};
        if (!inner.IsEmpty() && !covered.IsEmpty()) bands = BandsAround(covered, inner);
    }
    if (!bands.empty()) {
        // Draws the samples within the given pieces of the bands (none: all of the bands); the buffer
        // holds no picture anywhere else afterwards.
        auto renderAround = [&](std::vector<RECT> regions) {
            m_scene.SetScissorRect(covered.left, covered.top, covered.right, covered.bottom);
            m_scene.SetSampleHole(inner);
            m_scene.SetSampleRegions(std::move(regions));
            StartRender(1, 0, callback, 0);
            m_scene.SetSampleRegions({});
            m_scene.SetSampleHole(RECT{});
            if (GetRenderState() != kDone) return false;
            m_fullRender = 0;
            m_bufferStale.store(true);
            return true;
        };
        const std::uint32_t value = m_transparentBackground ? 0 : m_scene.GetBackgroundColor();
        // Where the quick preview's content runs through all four outermost lines of the rectangle, a
        // short piece of each line decides instead of its band: content there in the full render puts
        // the box's edge on that line, and the box never reaches beyond it. A piece that comes out
        // empty leaves the bands to decide.
        const std::array<RECT, 4> pieces = ContentOnEdges(GetRenderBuffer(area), covered, 0, kEdgePiece, 3);
        if (std::none_of(pieces.begin(), pieces.end(), [](const RECT& r) { return r.IsEmpty(); })) {
            if (!renderAround(std::vector<RECT>(pieces.begin(), pieces.end()))) return false;
            RECT found;
            if (std::all_of(pieces.begin(), pieces.end(), [&](const RECT& r) {
                    return FindContentBounds(GetRenderBuffer(r), found, value, &r);
                })) {
                *out = covered;
                return true;
            }
        }
        if (!renderAround({})) return false;
        // Content in a band beyond the inner box on every side decides the box: whatever the inner box
        // holds lies within it.
        RECT box{};
        bool any = false;
        for (const RECT& band : bands) {
            RECT found;
            if (!FindContentBounds(GetRenderBuffer(band), found, value, &band)) continue;
            box = any ? UnionRects(box, found) : found;
            any = true;
        }
        if (any && box.left < inner.left && box.top < inner.top && box.right > inner.right &&
            box.bottom > inner.bottom) {
            *out = box;
            return true;
        }
        // Undecided: the whole rectangle, as the full render covers it.
        m_scene.SetScissorRect(covered.left, covered.top, covered.right, covered.bottom);
        StartRender(1, 0, callback, 0);
    } else {
        StartRender(1, 0, callback, 1);
    }
    if (GetRenderState() != kDone) return false;
    GetContentBounds(out, 1, nullptr);
    return true;
}

bool CStaticGLView::NoteNothingInView() {
    const CSceneViewProblem problem = m_scene.FindNothingInView();
    if (problem.Empty()) return false;
    g_LoadAccount.Add(CLoadFailure::kValue, problem.m_subject, problem.m_reason);
    return true;
}

bool CStaticGLView::HasCustomOutputArea() const { return m_imageCustomSize != 0 && !m_outputContentRect.IsEmpty(); }

void CStaticGLView::RenderForOutput(int width, int height, RECT* area, RenderProgressCallback callback) {
    if (!area || width <= 0 || height <= 0) return;
    // Callers cap their sizes; a larger one would only zoom the scene beyond what the buffer holds.
    width = std::min(width, kLargestOutputSide);
    height = std::min(height, kLargestOutputSide);
    const float z0 = m_scene.GetZoom();
    const RECT scissor0 = m_scene.GetScissorRect();
    const bool background = m_backgroundImage != nullptr;
    auto areaSize = [&](const RECT& r, int& aw, int& ah) {
        aw = r.Width(), ah = r.Height();
        if (background) {
            if (aw > m_backgroundPlacement.Width()) --aw;
            if (ah > m_backgroundPlacement.Height()) --ah;
        }
    };
    int aw = 0, ah = 0;
    areaSize(*area, aw, ah);
    if (aw <= 0 || ah <= 0) return;
    double scale = std::min(static_cast<double>(width) / aw, static_cast<double>(height) / ah);
    if (m_customScaleMode) {
        // The remembered scale and rectangle come from the project file: they are used when the
        // rectangle has an area and the scale makes no output larger than the renderer's.
        int rw = 0, rh = 0;
        areaSize(m_customScaleRect2, rw, rh);
        if (m_customScale > 0.0 && std::isfinite(m_customScale) && rw > 0 && rh > 0) {
            scale = std::min({m_customScale, static_cast<double>(kLargestOutputSide) / rw,
                              static_cast<double>(kLargestOutputSide) / rh});
            *area = m_customScaleRect2;
        } else {
            m_customScale = scale;
            m_customScaleRect2 = *area;
        }
    }
    m_scene.SetZoom(static_cast<float>(z0 * scale));

    RECT preview;
    GetPreviewArea(&preview);
    RECT out{-1, -1, -1, -1};
    bool fromBackground[4] = {false, false, false, false};
    if (background) {
        double l, t, r, b;
        GetFittedBackgroundRect(&l, &t, &r, &b);
        const double w = (r - l) * scale, h = (b - t) * scale;
        RECT sb;
        sb.left = static_cast<int>(std::floor((l + r) * 0.5 - w * 0.5));
        sb.top = static_cast<int>(std::floor((t + b) * 0.5 - h * 0.5));
        sb.right = sb.left + static_cast<int>(std::lround(w));
        sb.bottom = sb.top + static_cast<int>(std::lround(h));
        sb.left += preview.left, sb.right += preview.left, sb.top += preview.top, sb.bottom += preview.top;
        m_scaledBackgroundRect = sb;
        RECT p = m_backgroundPlacement;
        p.left += preview.left, p.right += preview.left, p.top += preview.top, p.bottom += preview.top;
        if (area->left == p.left) out.left = sb.left, fromBackground[0] = true;
        if (area->top == p.top) out.top = sb.top, fromBackground[1] = true;
        if (area->right == p.right) out.right = sb.right, fromBackground[2] = true;
        if (area->bottom == p.bottom) out.bottom = sb.bottom, fromBackground[3] = true;
    }
    const double W = m_scene.GetFrameWidth(), H = m_scene.GetFrameHeight();
    if (!fromBackground[0]) out.left = static_cast<int>(std::floor((area->left - W * 0.5) * scale) + W * 0.5);
    if (!fromBackground[2]) out.right = static_cast<int>(std::ceil((area->right - W * 0.5) * scale) + W * 0.5);
    if (!fromBackground[1]) out.top = static_cast<int>(std::floor((area->top - H * 0.5) * scale) + H * 0.5);
    if (!fromBackground[3]) out.bottom = static_cast<int>(std::ceil((area->bottom - H * 0.5) * scale) + H * 0.5);
    const int iw = static_cast<int>(W), ih = static_cast<int>(H);
    const int dx = (fromBackground[0] && fromBackground[2]) ? 0 : (iw - out.right - out.left) / 2;
    const int dy = (fromBackground[1] && fromBackground[3]) ? 0 : (ih - out.bottom - out.top) / 2;
    if (dx != 0 || dy != 0) {
        m_scene.SetViewportCenter(dx, dy);
        out.left += dx, out.right += dx, out.top += dy, out.bottom += dy;
        out.left = std::max(out.left, 0), out.top = std::max(out.top, 0);
        out.right = std::min(out.right, iw), out.bottom = std::min(out.bottom, ih);
        if (!m_scaledBackgroundRect.IsEmpty()) {
            m_scaledBackgroundRect.left += dx, m_scaledBackgroundRect.right += dx;
            m_scaledBackgroundRect.top += dy, m_scaledBackgroundRect.bottom += dy;
        }
    }
    m_scene.SetScissorRect(out.left, out.top, out.right, out.bottom);
    *area = out;
    StartRender(1, 0, callback, 0);
    // The buffer now holds the output picture at its own zoom, not the preview.
    m_bufferStale.store(true);
    m_scene.SetViewportCenter(0, 0);
    m_scene.SetScissorRect(scissor0.left, scissor0.top, scissor0.right, scissor0.bottom);
    m_scene.SetZoom(z0);
}
