// Scene render times: a fixed scene of a few boxes rendered into the 4096 x 4096 render buffer at
// 800 x 600 and 1920 x 1080 for each quality 0-4, with the share of the time spent in the accumulation
// buffer. bench/run-render_scene repeats it for LP_NUM_THREADS 1, 2, 4 and 8 and prints ratios.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/jitter_tables.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/object_draw_hooks.h"
#include "engine/pellanor_view.h"

namespace {

constexpr int kBufferSide = 4096;

// A box of half extents (sx, sy, sz), subdivided so that the rasteriser has real work per face.
void DrawBenchBox(CModelType&, int, C3DObject&, float sx, float sy, float sz, const std::vector<float>&,
                  const std::vector<GLuint>&, int) {
    constexpr int kSteps = 8;
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.25f, 0.55f, 0.9f, 1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            float n[3] = {0, 0, 0};
            n[axis] = static_cast<float>(sign);
            glNormal3fv(n);
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int i = 0; i < kSteps; ++i) {
                glBegin(GL_QUAD_STRIP);
                for (int j = 0; j <= kSteps; ++j) {
                    for (int k = 0; k < 2; ++k) {
                        float p[3];
                        p[axis] = static_cast<float>(sign);
                        const float a = -1.0f + 2.0f * (i + (sign > 0 ? k : 1 - k)) / kSteps;
                        p[u] = a;
                        p[v] = -1.0f + 2.0f * j / kSteps;
                        glVertex3f(p[0] * sx, p[1] * sy, p[2] * sz);
                    }
                }
                glEnd();
            }
        }
    }
}

struct CBenchScene {
    CBenchScene() : buffer(static_cast<std::size_t>(kBufferSide) * kBufferSide, 0) {
        box.m_typeId = 0;
        CModelVariation variation;
        variation.m_code = "{BOX}";
        CModelSize preset;
        preset.m_factorX = preset.m_factorY = preset.m_factorZ = 1.0f;
        preset.m_sizeX = preset.m_sizeY = preset.m_sizeZ = 100.0f;
        variation.m_sizePresets.push_back(preset);
        box.m_variations.push_back(variation);
        box.m_sideSlotIds = {0, 1, 2, 3, 4, 5};
        box.m_sideTextureNames.assign(6, "<OBJECT_COLOR>");
        g_ModelTypes[0] = &box;
        g_ObjectDrawHooks.drawModel = DrawBenchBox;

        view.CreateOnBuffer(kBufferSide, kBufferSide, buffer.data());
        // The scene's defaults without loading the catalogue from the data folder.
        CTransform3D defaultCamera;
        defaultCamera.SetPosition(0.0, 0.0, -5.0);
        defaultCamera.SetScale(1.0, 1.0, 1.0);
        view.SetCameraTransform(&defaultCamera);
        ApplySceneGlState();
        const double placements[5][5] = {
            // x, z, rotation y, scale, rotation z
            {-1.6, 0.0, 20, 0.8, 0},  {0.0, -0.4, 45, 1.0, 0}, {1.5, 0.3, -15, 0.6, 0},
            {-0.6, 1.2, 70, 0.5, 30}, {0.9, 1.5, 5, 0.4, 0},
        };
        for (const auto& p : placements) {
            const int i = view.AddObject(0, 0);
            C3DObject* o = view.Get3DO(i);
            o->m_transform.SetPosition(p[0], 0.0, p[1]);
            o->m_transform.SetRotation(0.0, p[2], p[4]);
            o->m_scaleX = o->m_scaleY = o->m_scaleZ = static_cast<float>(p[3]);
            view.UpdateObjectFloorOffset(i);
        }
        CTransform3D camera = view.GetCameraTransform();
        camera.m_rotX = -18.0;
        view.SetCameraTransform(&camera);
        // The first draw compiles llvmpipe's shaders: keep it out of the measurements.
        SetFrame(64, 64);
        view.RenderScene(CPellanorView::kLayerObjects, 1, 1, 0, nullptr, 0);
        glFinish();
    }
    ~CBenchScene() { view.DeleteAllObjects(); }

    void SetFrame(int w, int h) {
        view.MakeCurrent();
        view.SetViewport(w, h);
        view.SetScissorRect(0, 0, w, h);
    }

    std::vector<std::uint32_t> buffer;
    CModelType box;
    CPellanorView view;
};

CBenchScene& Scene() {
    static CBenchScene scene;
    return scene;
}

int SampleCount(int quality) {
    return quality == 0 ? 1 : static_cast<int>(JitterTableForQuality(quality).size());
}

// The accumulation-buffer work of one render of `samples` samples over the current scissor box.
double AccumulationMs(int samples, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        glClear(GL_ACCUM_BUFFER_BIT);
        for (int i = 0; i < samples; ++i) glAccum(GL_ACCUM, 1.0f / samples);
        glAccum(GL_RETURN, 1.0f);
        glFinish();
    }
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
    return ms.count() / repeats;
}

// The frame clears of one render (one per sample): a scissored clear inside the 4096 x 4096 surface
// cannot take llvmpipe's whole-surface fast path.
double ClearMs(int samples, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        for (int i = 0; i < samples; ++i)
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glFinish();
    }
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
    return ms.count() / repeats;
}

void BM_RenderScene(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const int quality = static_cast<int>(state.range(2));
    CBenchScene& scene = Scene();
    scene.SetFrame(w, h);
    // The render thread's form: objects and floor shadow with the pre-pass (quality 0 has none).
    const int prePass = quality > 0 ? 1 : 0;
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.view.RenderScene(CPellanorView::kLayerObjects | CPellanorView::kLayerShadow, quality, prePass,
                               0, nullptr, 0);
        glFinish();
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
        totalMs += ms.count();
    }
    const int samples = SampleCount(quality);
    const double perRender = totalMs / static_cast<double>(state.iterations());
    const double accumulation = quality > 0 ? AccumulationMs(samples, 3) : 0.0;
    state.counters["samples"] = samples;
    state.counters["ms_per_render"] = perRender;
    state.counters["ms_per_sample"] = perRender / samples;
    state.counters["accum_ms"] = accumulation;
    state.counters["accum_share"] = perRender > 0.0 ? accumulation / perRender : 0.0;
    const double clears = ClearMs(samples, 3);
    state.counters["clear_ms"] = clears;
    state.counters["clear_share"] = perRender > 0.0 ? clears / perRender : 0.0;
}

// Accumulating 4 samples over the frame only, and over the whole render buffer (what an unset
// scissor box would cost): the reason every render accumulates inside the frame.
void BM_AccumulateFrame(benchmark::State& state) {
    CBenchScene& scene = Scene();
    scene.SetFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(AccumulationMs(4, 1));
}

}  // namespace

BENCHMARK(BM_RenderScene)
    ->ArgsProduct({{800}, {600}, {0, 1, 2, 3, 4}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AccumulateFrame)
    ->Args({800, 600})
    ->Args({1920, 1080})
    ->Args({kBufferSide, kBufferSide})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
