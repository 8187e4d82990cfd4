// The scene render pipeline: antialiasing and focus blur by accumulation of jittered samples, the
// quick preview, the optional pre-pass that fills colour under transparent parts of the frame, and the
// per-pass frame set-up.
#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "engine/engine_globals.h"
#include "engine/gl_functions.h"
#include "engine/jitter_tables.h"
#include "engine/object_3d.h"
#include "engine/object_draw_hooks.h"
#include "engine/pellanor_view.h"
#include "engine/render_target.h"

namespace {

void ClearColorArgb(std::uint32_t argb) {
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 ((argb >> 24) & 0xFF) / 255.0f);
}

void BlendForSamples() {
    g_GL.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

constexpr GLbitfield kClearAll = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
// The radius of the blur the pre-pass gives the objects' edges.
constexpr int kPrePassEdgeBlur = 4;

// What the object drawing may leave out, for as long as one render runs.
class CCullScope {
public:
    explicit CCullScope(bool allowed) : m_allowed(allowed) { g_ObjectDrawHooks.cull = CDrawCull{}; }
    ~CCullScope() { Set(false, RECT{}); }
    void Set(bool active, const RECT& hole) {
        g_ObjectDrawHooks.cull.active = active && m_allowed;
        g_ObjectDrawHooks.cull.hole = hole;
    }

private:
    bool m_allowed;
};

// The lists each band of a sample hole keeps for the objects: what a band leaves out is decided
// against its own scissor box, so one band's lists cannot be replayed into another. The band in use
// has its lists swapped into the objects; the rest wait here and are deleted when the render ends.
class CBandLists {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    CBandLists(const std::vector<C3DObject*>& objects, std::size_t bands)
        : m_objects(objects), m_sets(bands, std::vector<CSet>(objects.size())) {}
    ~CBandLists() {
        Use(kNone);
        for (auto& sets : m_sets)
            for (CSet& set : sets)
                for (GLuint list : set.lists)
                    if (list != 0) glDeleteLists(list, 1);
    }
    CBandLists(const CBandLists&) = delete;
    CBandLists& operator=(const CBandLists&) = delete;

    void Use(std::size_t band) {
        if (band == m_current) return;
        if (m_current != kNone) Swap(m_current);
        m_current = band;
        if (m_current != kNone) Swap(m_current);
    }

private:
    struct CSet {
        std::array<GLuint, C3DObject::kListCount> lists{};
        std::array<GLdouble, 5> reflectionKey{};
    };
    void Swap(std::size_t band) {
        for (std::size_t i = 0; i < m_objects.size(); ++i) {
            C3DObject* object = m_objects[i];
            if (!object) continue;
            CSet& set = m_sets[band][i];
            std::swap_ranges(set.lists.begin(), set.lists.end(), object->m_displayLists);
            std::swap(set.reflectionKey, object->m_reflectionListKey);
        }
    }

    const std::vector<C3DObject*>& m_objects;
    std::vector<std::vector<CSet>> m_sets;
    std::size_t m_current = kNone;
};

}  // namespace

int CPellanorView::GetPassCount(int layerMask) {
    if (m_focusBlur > 0.0f) return 10;
    if (m_reflectionBlur > 0.0f && (layerMask & kLayerReflection) && m_reflectionEnabled) return 8;
    return 1;
}

void CPellanorView::PrepareFrame(int clearColor, const std::vector<RECT>* clearRects) {
    if (!m_created) return;
    double s = 0.1;
    if (m_projectionMode == 1) s = m_camera.m_posZ != 0.0 ? -5.0 / m_camera.m_posZ : 1.0;
    glScaled(s, s, s);
    if (clearColor) {
        ClearColorArgb(m_backgroundColor);
        ClearRects(kClearAll, clearRects);
    } else {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        ClearRects(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, clearRects);
    }
    glCullFace(GL_BACK);
}

void CPellanorView::ClearRects(GLbitfield mask, const std::vector<RECT>* rects) {
    if (!rects || rects->empty()) {
        glClear(mask);
        return;
    }
    for (const RECT& rect : *rects) {
        LimitScissor(&rect);
        glClear(mask);
    }
    LimitScissor(nullptr);
}

namespace {

// The values every projection of one render shares.
struct CSampleSetup {
    double jitter = 0.0;  // eye offset range J
    double focus = 1.0;   // focus distance F
    double aspect = 1.0;
};

}  // namespace

int CPellanorView::RenderScene(int layerMask, int quality, int prePass, std::uint32_t prePassColor,
                               RenderProgressCallback callback, int base) {
    if (!m_created || !RoomToDraw()) return 0;
    BlendForSamples();
    const float e = m_projectionMode == 1 ? 1.0f : 0.1f;
    const double r = m_camera.m_posZ / -5.0;
    CSampleSetup setup;
    setup.jitter = (e * m_focusBlur) * r;
    const double shift = setup.jitter > 0.0 ? (e * m_focusShift) * r : 0.0;
    setup.focus = m_perspectiveScale * (-m_camera.m_posZ) * e + shift;
    CGLViewport frame;
    GetFrameViewport(frame);
    setup.aspect = frame.height != 0 ? static_cast<double>(frame.width) / frame.height : frame.width;
    const double J = setup.jitter;
    auto project = [&](double pdx, double pdy, double edx, double edy) {
        AccPerspective(m_fieldOfView, setup.aspect, kNear, kFar, pdx, pdy, edx, edy, setup.focus);
    };

    CCullScope cull(m_drawCulling);
    if (quality <= 0) {
        // Every pass draws afresh (no list is replayed): what it leaves out is decided with its own view.
        cull.Set(true, RECT{});
        const CFlushEachObject flushEach(*this);
        BeginFrame();
        ColorMaskFrame(1, 1, 1, 1);
        const bool twoPasses = J != 0.0;
        std::optional<CSampleSum> sum;
        if (twoPasses) sum.emplace(GetFrameTarget());
        for (int pass = 0; pass < (twoPasses ? 2 : 1); ++pass) {
            const double eye = !twoPasses ? 0.0 : pass == 0 ? -J : J;
            // The projection is loaded here too for a single pass, so that whatever an earlier render
            // left on the matrices (a jittered sample, the per-pass scale) does not carry over.
            project(0.0, 0.0, eye, eye);
            glPushMatrix();
            BlendForSamples();
            PrepareFrame(0);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(kClearAll);
            if (layerMask & kLayerReflection) {
                RenderReflection(-2);
                glClear(GL_DEPTH_BUFFER_BIT);
            }
            if (layerMask & kLayerShadow) DrawShadowFloor();
            if (layerMask & kLayerObjects) RenderObjects();
            if (twoPasses) sum->Add(0.5f);
            glPopMatrix();
        }
        if (twoPasses) sum->Return();
        PresentFrame();
        return 1;
    }

    const auto table = JitterTableForQuality(quality > 4 ? 4 : quality);
    if (callback && callback(0, base)) return 0;
    BeginFrame();
    RandomUniform(-1.0, -1.0, m_randomSeed);
    const int P = GetPassCount(layerMask);
    const int N = static_cast<int>(table.size()) * P;

    // The sample hole in GL's window, which the drawing tests against (the frame target's).
    const RECT hole = GetSampleHole();
    RECT holeInTarget{};
    if (!hole.IsEmpty()) {
        const CScissorBox box = ScissorBoxOf(hole);
        holeInTarget = RECT{box.x, box.y, box.x + box.width, box.y + box.height};
    }

    // With a sample hole, only the bands around it (or the pieces of them asked for, each called a band
    // here) are looked at: each layer is drawn once per band, with the scissor box on that band, so that
    // no fragment is made inside the hole, and the sum adds the bands alone. Every pixel of a band sees
    // exactly the clears and draws of a render without a hole; what lies wholly outside a band is left
    // out of its drawing.
    std::vector<RECT> bands;
    std::vector<CScissorBox> bandBoxes;
    if (!hole.IsEmpty())
        bands = GetSampleRegions().empty() ? BandsAround(GetScissorRect(), hole) : GetSampleRegions();
    for (const RECT& band : bands) bandBoxes.push_back(ScissorBoxOf(band));

    if (prePass) {
        // Drawn once, as the quick preview is.
        const CFlushEachObject flushEach(*this);
        // The pre-pass draws afresh, so it may leave out what lies inside the hole too: its pixels are
        // never looked at. The edge blur of the objects reaches a few pixels beyond what they cover, so
        // for them the hole is narrowed by more than its reach.
        RECT blurHole{};
        if (!holeInTarget.IsEmpty()) {
            constexpr int kBlurReach = 2 * kPrePassEdgeBlur;
            blurHole = RECT{holeInTarget.left + kBlurReach, holeInTarget.top + kBlurReach,
                            holeInTarget.right - kBlurReach, holeInTarget.bottom - kBlurReach};
            if (blurHole.IsEmpty()) blurHole = RECT{};
        }
        cull.Set(true, blurHole);
        std::unique_lock lock(g_GLLock);
        g_GL.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ColorMaskFrame(1, 1, 1, 1);
        ClearColorArgb(prePassColor);
        glClear(kClearAll);
        if (layerMask & kLayerShadow) {
            project(0.0, 0.0, 0.0, 0.0);
            PrepareFrame(0);
            glDepthMask(0);
            DrawShadowFloor();
            glDepthMask(1);
        }
        if (layerMask & kLayerObjects) {
            const int positions = J > 0.0 ? 5 : 1;
            for (int v = 0; v < positions; ++v) {
                double edx = 0.0, edy = 0.0;
                if (v < 4 && positions == 5) {
                    edx = v % 2 == 0 ? J : -J;
                    edy = v < 2 ? -J : J;
                }
                project(0.0, 0.0, edx, edy);
                PrepareFrame(0);
                RenderObjects();
            }
            // The samples start from the pre-pass only within the bands.
            ReadFrame(kPrePassEdgeBlur, bands);
        }
        if (callback && callback(0, base)) return 0;
        if ((layerMask & kLayerReflection) && m_reflectionEnabled) {
            cull.Set(true, holeInTarget);
            project(0.0, 0.0, 0.0, 0.0);
            PrepareFrame(0);
            RenderReflection(-1);
        }
        ColorMaskFrame(1, 1, 1, 1);
    }

    CSampleSum sum(GetFrameTarget());
    m_displayListsEnabled = 1;
    const float weight = 1.0f / static_cast<float>(N);
    // Runs one layer under the GL lock and polls the callback before the lock is released.
    auto layer = [&](int step, auto&& draw) {
        std::lock_guard lock(g_GLLock);
        draw();
        return callback && callback(step, base);
    };
    CBandLists bandLists(m_objects, bands.size());
    auto drawBands = [&](auto&& draw) {
        if (bands.empty()) {
            draw();
            return;
        }
        // Every band makes the same draws from the jitter sequence (a blurred reflection's shear): the
        // sequence moves on once, as for a render without a hole.
        const std::mt19937 sequence = g_RandomEngine;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            if (b > 0) g_RandomEngine = sequence;
            bandLists.Use(b);
            LimitScissor(&bands[b]);
            draw();
        }
        bandLists.Use(CBandLists::kNone);
        LimitScissor(nullptr);
    };
    // The samples replay the lists compiled in the first one. Their views differ from it by the
    // sub-pixel jitter alone unless the eye moves (focus blur) or a blurred reflection is sheared
    // differently in each: only then may the first sample's view decide what all of them leave out.
    const bool sameView =
        J == 0.0 && !((layerMask & kLayerReflection) && m_reflectionEnabled && m_reflectionBlur > 0.0f);
    cull.Set(sameView, holeInTarget);
    bool alphaCleared = false;
    for (int i = 0; i < N; ++i) {
        const CJitterPoint& point = table[i / P];
        const double y = RandomUniform(-J, J, 0);
        const double x = RandomUniform(-J, J, 0);
        project(point.x, point.y, x, y);
        BlendForSamples();
        if (prePass) {
            PrepareFrame(0, &bands);
            if (!alphaCleared) {
                ColorMaskFrame(0, 0, 0, 1);
                glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
                ClearRects(kClearAll, &bands);
                ColorMaskFrame(1, 1, 1, 1);
            }
        } else {
            PrepareFrame(1, &bands);
        }
        bool cancel = callback && callback(i, base);
        if (!cancel && (layerMask & kLayerReflection))
            cancel = layer(i, [&] { drawBands([&] { RenderReflection(i); }); });
        if (!cancel && (layerMask & kLayerShadow)) cancel = layer(i, [&] { drawBands([&] { DrawShadowFloor(); }); });
        if (!cancel && (layerMask & kLayerObjects)) cancel = layer(i, [&] { drawBands([&] { RenderObjects(); }); });
        if (cancel) {
            SetDisplayListsEnabled(0);
            return 0;
        }
        // With a pre-pass the next sample starts from this one's colour with its alpha cleared: the
        // sum clears it as it takes the sample, where it can.
        if (prePass)
            alphaCleared = sum.AddClearingAlpha(weight, bandBoxes);
        else
            sum.Add(weight, bandBoxes);
    }
    SetDisplayListsEnabled(0);
    sum.Return();
    PresentFrame();
    return 1;
}
