// The render protocol of the preview control: the quick synchronous preview, the full render on a
// worker thread, the stop protocol (stop state, cancel event, bounded wait), the progress callbacks
// and the timers that drive them.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "document/static_gl_view.h"
#include "engine/content_bounds.h"
#include "platform/message_sink.h"
#include "platform/version.h"

// Zero means no start time is held. Otherwise it is the time in ms at which the current progress
// bar was set up, and ReportRenderProgress compares it with the present. Writers store at least 1,
// so a clock that reads 0 is not mistaken for "none".
std::atomic<std::uint64_t> g_RenderProgressTick{0};

namespace {

// Rectangles that don't meet give an all-zero result instead of negative sizes: x ranges 0..10 and
// 20..30 would give left 20, right 10. Loops over the result then run zero times.
RECT IntersectRects(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.IsEmpty()) r = RECT{};
    return r;
}

// The scheduler's clock comes first because OnTimer stamps g_RenderProgressTick from the
// scheduler. The difference taken in ReportRenderProgress only means something when both times
// come from one clock.
std::uint64_t NowMs() {
    if (g_PreviewControl) return g_PreviewControl->GetScheduler().NowMs();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

void CStaticGLView::KillRenderTimers() {
    for (int id : {kTimerStartRender, kTimerRetryRender, kTimerRetryRenderShadow, kTimerProgress})
        m_scheduler->KillTimer(id);
}

// Doesn't block: it takes the cancel signal and resets it, so one signal yields true once. A
// render callback must therefore pass that single true on as a stop, because the next call returns
// false again.
bool CStaticGLView::WaitCancel() {
    std::lock_guard lock(m_workerMutex);
    if (!m_cancelSignalled) return false;
    m_cancelSignalled = false;
    return true;
}

// A negative total leaves the range as it was. The position is stored in either case, and -2 marks
// the end. Only the two stored values change here; the kTimerProgress tick carries them to the
// host.
void CStaticGLView::SetProgress(int total, int position) {
    if (total >= 0) m_progressTotal.store(total);
    m_progressPos.store(position);
}

// Joins before it takes the mutex: the worker needs the same mutex to set m_workerFinished as its
// last act, so joining with it held would deadlock. Clearing the signal afterwards matters when
// the worker ended without taking it; otherwise the next render would cancel at its first
// callback.
void CStaticGLView::CollectThread() {
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_workerMutex);
    m_cancelSignalled = false;
}

// Waits without a time limit. It sets both the state and the signal, because RenderThreadProc
// stores kRendering at its start and after the shadow texture and can so overwrite a stop request,
// while the signal stays until WaitCancel takes it.
void CStaticGLView::WaitForWorker() {
    if (!m_thread.joinable()) return;
    m_renderState.store(kStopRequested);
    {
        std::unique_lock lock(m_workerMutex);
        m_cancelSignalled = true;
        m_workerCv.wait(lock, [this] { return m_workerFinished; });
    }
    CollectThread();
    m_host->SetProgressPos(0);
    m_host->SetTaskbarProgress(0, -1, -1);
    g_RenderProgressTick.store(0);
}

// Returns 1 when no worker is left and the scene may be changed, 0 when the worker still runs
// after kStopWaitMs. After a 0 the thread, the stop state and the signal stay as they are, so a
// later call can finish the job. All render timers are killed in either case, so a caller that
// wants one must arm it after this call.
int CStaticGLView::StopRender() {
    KillRenderTimers();
    if (!m_thread.joinable()) return 1;
    if (m_host->IsBatchMode()) {
        // The batch engine must never wait for a box or a retry; but the scene must not change while
        // the worker reads it, so the stop always succeeds by waiting for the worker to end.
        WaitForWorker();
        return 1;
    }
    bool running;
    {
        std::lock_guard lock(m_workerMutex);
        running = !m_workerFinished;
    }
    if (running) {
        m_renderState.store(kStopRequested);
        std::unique_lock lock(m_workerMutex);
        m_cancelSignalled = true;
        if (!m_workerCv.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return m_workerFinished; }))
            return 0;
        lock.unlock();
        m_host->SetProgressPos(0);
        m_host->SetTaskbarProgress(0, -1, -1);
        g_RenderProgressTick.store(0);
    }
    CollectThread();
    return 1;
}

// Shows a quick preview at once and leaves the full render to a timer. The stale mark is set
// before the stop is tried, so it outlasts a failed stop.
void CStaticGLView::RequestRender(int withShadow) {
    if (m_inSyncRender) return;  // asked from a callback of a render that still runs
    if (withShadow) m_shadowStale = 1;
    if (!StopRender()) {
        const int id = withShadow ? kTimerRetryRenderShadow : kTimerRetryRender;
        // Armed after StopRender, which would have killed it, and before the box, so the retry
        // doesn't depend on when the box returns.
        m_scheduler->SetTimer(id, 50, [this, id] { OnTimer(id); });
        ShowBox("Not stopped", "", MB_OK);
        return;
    }
    // Holds both shadow settings in one number: enabled 1 with type 2 gives 2, and disabled gives
    // 0. On restoring, 0 switches the shadow off and leaves the type alone.
    const int shadowProduct = m_scene.GetShadowEnabled() * m_scene.GetShadowType();
    const int reflection = m_scene.GetReflectionEnabled();
    const bool dragging = m_dragMode != 0;
    if (withShadow) {
        // Drag modes 1 to 999 drop the shadow and note that its texture is still owed. Mode 1000
        // still recomputes the shadow and loses only the reflection below.
        if (m_dragMode >= 1 && m_dragMode <= 999) {
            m_scene.SetShadowEnabled(0);
            m_shadowRecomputePostponed = 1;
        } else {
            RecomputeShadowTexture();
        }
    }
    if (m_dragMode >= 1 && m_dragMode <= 1000) m_scene.SetReflectionEnabled(0);
    StartRender(0, 0, nullptr, 1);
    // The settings can be put back right away because quality 0 renders on this thread and has
    // ended by now. The later full render then sees the real settings.
    if (dragging) {
        m_scene.SetShadowEnabled(shadowProduct != 0 ? 1 : 0);
        if (shadowProduct != 0) m_scene.SetShadowType(shadowProduct);
        m_scene.SetReflectionEnabled(reflection);
    }
    m_host->Repaint(true);
    m_host->UpdateWindowTitle(-1);
    ScheduleFullRender();
}

void CStaticGLView::ScheduleFullRender() {
    // Each request kills this timer through StopRender and arms it anew, so a burst of requests
    // leads to one full render 200 ms after the last. During a drag none is scheduled.
    if (m_autoPreview && m_dragMode == 0)
        m_scheduler->SetTimer(kTimerStartRender, 200, [this] { OnTimer(kTimerStartRender); });
}

// The result is 0 whether or not the texture was made; m_shadowStale tells the difference, as it
// is cleared only after the rendering.
int CStaticGLView::RecomputeShadowTexture() {
    if (StopRender() && m_scene.IsCreated()) {
        m_scene.MakeCurrent();
        m_scene.RenderShadowTexture(0, nullptr, 0);
        m_shadowStale = 0;
    }
    return 0;
}

// Quality 0 draws the quick preview here; other values run RenderThreadProc, on a worker or
// inline, which picks its own sample count. It returns silently when the scene doesn't exist, a
// synchronous render is under way or the old worker won't stop.
void CStaticGLView::StartRender(int quality, int threaded, RenderProgressCallback callback, int limitArea) {
    if (!m_scene.IsCreated() || m_inSyncRender) return;
    if (!StopRender()) return;
    m_renderState.store(kRendering);
    const int prePass = m_transparentBackground;
    if (!callback) callback = RenderCancelCallback;
    RECT area;
    GetPreviewArea(&area);
    const int bw = m_renderBuffer.GetWidth(), bh = m_renderBuffer.GetHeight();
    m_scene.SetViewport(bw, bh);
    if (quality == 0) {
        m_scene.MakeCurrent();
        if (!m_scene.GetShadowRendered() && m_scene.GetShadowEnabled()) {
            m_scene.RenderShadowTexture(0, nullptr, 0);
            m_shadowStale = 0;
        }
        if (limitArea) {
            m_scene.SetScissorRect(area.left, area.top, area.right, area.bottom);
            m_lastRenderRect = area;
        } else {
            m_lastRenderRect = m_scene.GetScissorRect();
        }
        // While this is set, RequestRender and StartRender return at once, which keeps a render
        // from being started inside another.
        m_inSyncRender = true;
        m_scene.RenderScene(CPellanorView::kLayerObjects | CPellanorView::kLayerShadow |
                                CPellanorView::kLayerReflection,
                            0, prePass, 0, nullptr, 0);
        m_inSyncRender = false;
        m_scene.SetViewport(bw, bh);
        m_fullRender = 0;
        m_bufferStale.store(false);
        m_renderState.store(kIdle);
        return;
    }
    if (limitArea && m_bufferStale.load()) {
        // The buffer shows an older scene: its content says nothing about what changed.
        m_scene.SetScissorRect(area.left, area.top, area.right, area.bottom);
    } else if (limitArea) {
        // The value an empty pixel has in the buffer depends on who drew it last: a full render
        // with an opaque background fills with the background colour, while the quick preview or a
        // transparent background leaves 0.
        const std::uint32_t value = (m_fullRender && !m_transparentBackground) ? m_scene.GetBackgroundColor() : 0;
        RECT bounds;
        FindContentBounds(GetRenderBuffer(area), bounds, value, &area);
        if (m_backgroundImage) {
            // The union must come before the reset. It takes in the fitted rectangle if there is
            // one; once that is cleared, BackgroundTargetRect falls back to m_backgroundPlacement,
            // which the render then uses.
            bounds = UnionRects(bounds, BackgroundTargetRect());
            m_scaledBackgroundRect = RECT{};
        }
        // Widens the found content by 20 pixels per side, then clips to the preview area: x from
        // 100 to 300 becomes 80 to 320, and 90 to 320 if the area starts at 90.
        bounds = RECT{bounds.left - 20, bounds.top - 20, bounds.right + 20, bounds.bottom + 20};
        bounds = IntersectRects(bounds, area);
        m_scene.SetScissorRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
    }
    ++m_fullRenderStarts;
    if (threaded) {
        {
            std::lock_guard lock(m_workerMutex);
            // Must precede the thread's start. Set later, it could overwrite the true of a worker
            // that had already ended, and WaitForWorker would never return.
            m_workerFinished = false;
        }
        m_thread = std::thread([this, callback] {
            RenderThreadProc(callback);
            std::lock_guard lock(m_workerMutex);
            m_workerFinished = true;
            m_workerCv.notify_all();
        });
        m_scheduler->SetTimer(kTimerProgress, 100, [this] { OnTimer(kTimerProgress); });
    } else {
        m_inSyncRender = true;
        RenderThreadProc(callback);
        m_inSyncRender = false;
    }
}

// The result is in buffer coordinates. The placement is relative to the preview area, so with
// area.left 50 a placement from 10 to 110 becomes 60 to 160.
RECT CStaticGLView::BackgroundTargetRect() const {
    if (!m_scaledBackgroundRect.IsEmpty()) return m_scaledBackgroundRect;
    RECT area;
    GetPreviewArea(&area);
    RECT r = m_backgroundPlacement;
    r.left += area.left, r.right += area.left, r.top += area.top, r.bottom += area.top;
    return r;
}

void CStaticGLView::DrawBackgroundLayer(RECT* out, int draw) {
    *out = RECT{};
    if (!draw || !m_backgroundImage || !m_layer.IsValid()) return;
    const RECT target = BackgroundTargetRect();
    // The layer covers the rectangle at m_layerOrigin of the buffer.
    const RECT inLayer{target.left - m_layerOrigin.x, target.top - m_layerOrigin.y, target.right - m_layerOrigin.x,
                       target.bottom - m_layerOrigin.y};
    if (m_backgroundImage->HasAlpha())
        m_backgroundImage->ResampleBlend(&m_layer, inLayer, RECT{}, 0.7, 3);
    else
        m_backgroundImage->StretchFiltered(&m_layer, inLayer, RECT{}, 0.7, 3);
    *out = target;
}

void CStaticGLView::ComposeRenderBuffer(CDib* target, int blend) {
    const int fw = m_scene.GetFrameWidth(), fh = m_scene.GetFrameHeight();
    if (!target || !target->IsValid() || target->GetWidth() != fw || target->GetHeight() != fh) return;
    ComposeInto(target, POINT{0, 0}, blend);
}

// Pixel (0,0) of the target stands for the buffer pixel at origin. Only the part shared by the
// scissor rectangle, the frame and the target is written; the rest of the target keeps its
// content.
void CStaticGLView::ComposeInto(CDib* target, POINT origin, int blend) {
    const int fw = m_scene.GetFrameWidth(), fh = m_scene.GetFrameHeight();
    if (!target || !target->IsValid()) return;
    if (m_renderBuffer.GetWidth() != fw || m_renderBuffer.GetHeight() != fh) return;
    const RECT targetRect{origin.x, origin.y, origin.x + target->GetWidth(), origin.y + target->GetHeight()};
    const RECT s = IntersectRects(IntersectRects(m_scene.GetScissorRect(), RECT{0, 0, fw, fh}), targetRect);
    PrepareRenderBuffer(s);
    for (int y = s.top; y < s.bottom; ++y) {
        const std::uint32_t* src = m_renderBuffer.GetRow(y);
        // Shifted by origin.x so that one x, in buffer coordinates, indexes both rows: with
        // origin.x 100, x = 100 is the target's first pixel.
        std::uint32_t* dst = target->GetRow(y - origin.y) - origin.x;
        for (int x = s.left; x < s.right; ++x) {
            const std::uint32_t sp = src[x];
            if (!blend) {
                dst[x] = sp;
                continue;
            }
            const std::uint32_t as = sp >> 24;
            if (as == 255) {
                dst[x] = sp;
                continue;
            }
            if (as == 0) continue;
            const std::uint32_t dp = dst[x];
            const std::uint32_t ad = dp >> 24;
            const std::uint32_t ao = ad + as - (ad * as) / 255;
            if (ao == 0) continue;
            std::uint32_t result = ao << 24;
            for (int shift = 0; shift <= 16; shift += 8) {
                const std::uint32_t cs = (sp >> shift) & 0xFF, cd = (dp >> shift) & 0xFF;
                // Source over destination with colours not premultiplied, hence the division by
                // the resulting alpha. For cs 200, as 128, cd 100 and ad 255, ao is 255 and the
                // sum 25600 + 12700, which gives 150.
                const std::uint32_t c = (cs * as + (cd * ad * (255 - as)) / 255) / ao;
                result |= std::min<std::uint32_t>(c, 255) << shift;
            }
            dst[x] = result;
        }
    }
}

// A result of 1 asks the renderer to stop. Step -1 announces the range in base, -2 the end, and
// other steps are positions counted from base. It runs on the worker, so it stores values and
// leaves the host alone. A call that takes the cancel signal stores no position.
int RenderCancelCallback(int step, int base) {
    CStaticGLView* view = g_PreviewControl;
    if (!view) return 0;
    if (view->WaitCancel()) return 1;
    base = std::max(base, 0);
    if (step == -1)
        view->SetProgress(base, 0);
    else if (step == -2)
        view->SetProgress(-1, -2);
    else
        view->SetProgress(-1, step + base);
    return 0;
}

// Each pass is blended from m_renderBuffer into the layer, which is copied back at the end.
// Returns 9 when complete, 5 when cancelled before the start, 6 in the shadow texture, 7 in a
// pass, and 0 without a control.
int RenderThreadProc(RenderProgressCallback callback) {
    CStaticGLView* view = g_PreviewControl;
    if (!view) return 0;
    CPellanorView& scene = view->m_scene;
    if (!callback) callback = RenderCancelCallback;
    scene.MakeCurrent();
    view->m_renderState.store(CStaticGLView::kRendering);
    const int transparent = view->m_transparentBackground;
    const auto& args = view->m_arguments;
    const bool timed = std::find(args.begin(), args.end(), "--rendertime") != args.end();
    const auto started = std::chrono::steady_clock::now();

    CDib& buffer = view->m_renderBuffer;
    CDib& layer = view->m_layer;
    const RECT s = scene.GetScissorRect();
    // The layer covers what this render changes and what is looked at afterwards: the rendered
    // rectangle, the background picture and the preview area; the rest of the buffer stays as it is.
    RECT layerRect = s;
    if (RECT area; view->GetPreviewArea(&area), !area.IsEmpty()) layerRect = UnionRects(layerRect, area);
    if (view->m_backgroundImage) layerRect = UnionRects(layerRect, view->BackgroundTargetRect());
    layerRect = IntersectRects(layerRect, RECT{0, 0, buffer.GetWidth(), buffer.GetHeight()});
    view->m_layerOrigin = POINT{layerRect.left, layerRect.top};
    RECT backgroundRect{};
    if (!layerRect.IsEmpty() && layer.Create(layerRect.Width(), layerRect.Height(), true)) {
        if (!transparent) layer.Fill(scene.GetBackgroundColor());
        view->DrawBackgroundLayer(&backgroundRect, 1);
    }
    scene.SetViewport(buffer.GetWidth(), buffer.GetHeight());
    // Small rectangles get more samples: 200 by 90 sums to 290 and takes 24, while 200 by 100
    // reaches 300 and takes 15.
    const int quality = (s.Width() + s.Height() < 300) ? 4 : 3;
    const int samples = quality == 4 ? 24 : 15;
    // The reflection goes first, so that objects and shadow are blended over it.
    const int masks[2] = {CPellanorView::kLayerReflection, CPellanorView::kLayerObjects | CPellanorView::kLayerShadow};
    const std::uint32_t colors[2] = {0xFFFFFFFF, 0};
    int total = 0;
    for (int mask : masks) total += scene.GetPassCount(mask) * samples;
    const bool shadowIncomplete = !scene.GetShadowTextureComplete();
    if (shadowIncomplete) total += 256;

    // Going back to kIdle matters: kTimerStartRender starts a render in no other state.
    auto cancel = [&](int code) {
        view->m_renderState.store(CStaticGLView::kIdle);
        layer.Destroy();
        return code;
    };
    if (callback(-1, total - 1)) return cancel(5);
    int base = 0;
    if (shadowIncomplete && scene.GetShadowEnabled()) {
        view->m_renderState.store(CStaticGLView::kShadowTexture);
        scene.RenderShadowTexture(256, callback, 0);
        base = 256;
        if (!scene.GetShadowTextureComplete()) return cancel(6);
        view->m_shadowStale = 0;
        view->m_renderState.store(CStaticGLView::kRendering);
    }
    for (int pass = 0; pass < 2; ++pass) {
        // Without a reflection its layer draws nothing: the samples add up to a transparent frame, which
        // the composition leaves out.
        if (masks[pass] == CPellanorView::kLayerReflection && !scene.GetReflectionEnabled()) {
            // The skipped samples are counted in total, so base has to move past them or the next
            // pass would report positions too low.
            base += scene.GetPassCount(masks[pass]) * samples;
            continue;
        }
        const int done = scene.RenderScene(masks[pass], quality, 1, colors[pass], callback, base);
        if (done == 0 || view->m_renderState.load() == CStaticGLView::kStopRequested) return cancel(7);
        base += scene.GetPassCount(masks[pass]) * samples;
        if (layer.IsValid()) view->ComposeInto(&layer, view->m_layerOrigin, 1);
    }
    if (layer.IsValid()) {
        view->PrepareRenderBuffer(layerRect);
        buffer.CopyFrom(&layer, layerRect.left, layerRect.top);
        layer.Destroy();
    }
    view->m_renderState.store(CStaticGLView::kDone);
    view->m_fullRender = 1;
    view->m_bufferStale.store(false);
    view->m_lastRenderRect = UnionRects(s, backgroundRect);
    callback(-2, 0);
    IPreviewHost* host = view->m_host;
    // The host is reached through the UI thread, as this may be the worker. The lambda holds the
    // host pointer and not the view.
    host->PostToUiThread([host] { host->Repaint(false); });
    if (timed) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        char text[48];
        std::snprintf(text, sizeof text, "Render time %d", static_cast<int>(ms.count()));
        std::string message = text;
        // Captured by value: the text buffer is gone by the time the posted call may run.
        host->PostToUiThread([message] { GetMessageSink().Show(message, "", MB_OK); });
    }
    return 9;
}

void CStaticGLView::OnTimer(int id) {
    switch (id) {
    case kTimerStartRender:
        if (m_renderState.load() != kIdle) {
            m_renderState.store(kStopRequested);
            return;  // the next expiry tries again
        }
        m_scheduler->KillTimer(kTimerStartRender);
        StartRender(1, 1, m_timerCallback, 1);
        m_host->Repaint(false);
        return;
    case kTimerRetryRender:
    case kTimerRetryRenderShadow:
        m_scheduler->KillTimer(id);
        // The worker reads the fitted background: refit only once it has stopped. When it still runs,
        // RequestRender arms this timer again.
        if (StopRender()) FitBackgroundImage();
        RequestRender(id == kTimerRetryRenderShadow ? 1 : 0);
        return;
    case kTimerProgress: {
        int lo = 0, hi = 0;
        m_host->GetProgressRange(lo, hi);
        const int total = m_progressTotal.load();
        if (lo != 0 || hi != total) {
            m_host->SetProgressRange(0, std::max(total, 0));
            m_host->SetTaskbarProgress(2, -1, -1);
            g_RenderProgressTick.store(std::max<std::uint64_t>(m_scheduler->NowMs(), 1));
        }
        // Whether the worker has ended is read before its position: a worker that ends between the two
        // reads has then stored its last position (the end of the bar) before it is reported.
        bool finished;
        {
            std::lock_guard lock(m_workerMutex);
            finished = m_workerFinished;
        }
        const int position = m_progressPos.load();
        ReportRenderProgress(position, 0, 0);
        if (m_thread.joinable() && finished) {
            // A worker that gave up before its end leaves no last position: its bar goes all the same.
            if (position != -2) ReportRenderProgress(-2, 0, 0);
            CollectThread();
            m_scheduler->KillTimer(kTimerProgress);
        }
        return;
    }
    default:
        return;
    }
}

// Takes the same step codes as RenderCancelCallback but writes straight to the host. Its result is
// no cancel request: ordinary positions return 1.
int ReportRenderProgress(int step, int base, int showPercentInTitle) {
    CStaticGLView* view = g_PreviewControl;
    if (!view) return 0;
    IPreviewHost& host = view->GetHost();
    base = std::max(base, 0);
    const std::uint64_t now = std::max<std::uint64_t>(NowMs(), 1);
    if (step == -1) {
        host.SetProgressRange(0, base);
        host.SetTaskbarProgress(2, -1, -1);
        g_RenderProgressTick.store(now);
        return 0;
    }
    if (step == -2) {
        host.SetProgressPos(0);
        host.SetTaskbarProgress(0, -1, -1);
        g_RenderProgressTick.store(0);
        return 0;
    }
    int lo = 0, hi = 0;
    host.GetProgressRange(lo, hi);
    // An empty range has no percentage, and the division below would be by zero.
    if (lo >= hi) return 1;
    // Widened before the multiplication by 100 so it can't overflow an int. Step 40 on base 256 in
    // a range of 0 to 331 gives 29600 / 331 = 89.
    const int percent = static_cast<int>((static_cast<long long>(step) + base - lo) * 100 / (hi - lo));
    host.SetProgressPos(step + base);
    const std::uint64_t tick = g_RenderProgressTick.load();
    // The taskbar gets a fraction only for slow renders: 20 percent after 600 ms qualifies, 45
    // percent doesn't. Storing 0 then lets each later position through without the test.
    if (tick == 0 || (now - tick > 500 && percent < 30)) {
        host.SetTaskbarProgress(2, static_cast<long long>(step) + base - lo, static_cast<long long>(hi) - lo);
        g_RenderProgressTick.store(0);
    }
    if (showPercentInTitle) host.UpdateWindowTitle(percent);
    return 1;
}
