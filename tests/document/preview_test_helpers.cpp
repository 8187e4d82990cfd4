/*
 * Sets up a small preview control in which a test decides when time passes and when a render may
 * go on. The CPreviewFixture constructor resets the gate, puts the box in the catalogue and gives
 * the view its recorders. A render started with GateCallback then stays held until the test opens
 * the gate, and FinishWorker ends and collects it. The gate, catalogue, draw hooks and message
 * sink are global, so two fixtures must not live at the same time.
 */
#include "document/preview_test_helpers.h"

#include <GL/gl.h>

#include <chrono>
#include <thread>

#include "support/image_compare.h"
#include "support/unit_cube.h"
#include "support/test_box_type.h"

namespace preview_test {

CGate g_Gate;

int GateCallback(int step, int base) {
    g_Gate.calls.fetch_add(1);
    // Asked before entered is set, so a stop that is already pending returns 1 without reporting
    // the worker as held.
    if (!g_Gate.stubborn.load() && RenderCancelCallback(step, base)) return 1;
    g_Gate.entered.store(true);
    while (!g_Gate.open.load()) {
        // stubborn is read again on each pass, so clearing it lets a worker that is already held
        // answer a stop.
        if (!g_Gate.stubborn.load() && g_PreviewControl && g_PreviewControl->WaitCancel()) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // The condition is tested before the deadline, so even a timeout of 0 tests it once.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

void DrawBox(CModelType&, int, C3DObject&, float sx, float sy, float sz, const std::vector<float>&,
             const std::vector<GLuint>&, int) {
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.9f, 0.2f, 0.1f, 1.0f);
    const auto& faces = kUnitCubeFaces;
    glBegin(GL_QUADS);
    for (const CCubeFace& f : faces) {
        glNormal3fv(f.n);
        for (const auto& v : f.v) glVertex3f(v[0] * sx, v[1] * sy, v[2] * sz);
    }
    glEnd();
}

void FillBoxType(CModelType& type, int id) {
    type.m_typeId = id;
    type.m_name = "Test box";
    CModelVariation variation = TestBoxVariation();
    variation.m_name = "Plain";
    type.m_variations.push_back(variation);
    variation.m_name = "Tall";
    type.m_variations.push_back(variation);
    type.m_sideSlotIds = {0, 1, 2, 3, 4, 5};
    type.m_sideTextureNames = {"", "", "", "", "", ""};
}

}  // namespace

CPreviewFixture::CPreviewFixture(int bufferSize, int clientWidth, int clientHeight) {
    FillBoxType(box, kBoxType);
    g_ModelTypes[kBoxType] = &box;
    savedHooks = g_ObjectDrawHooks;
    SetMessageSink(&sink);
    g_Gate.open = false;
    g_Gate.stubborn = false;
    g_Gate.entered = false;
    g_Gate.calls = 0;
    view = std::make_unique<CStaticGLView>(bufferSize);
    view->SetHost(&host);
    view->SetScheduler(&clock);
    view->SetUndoRecorder([this] { ++undoStates; });
    view->SetClientRect(RECT{0, 0, clientWidth, clientHeight});
    view->InitPreview();
    // Kept here because ResetRecords below sets undoStates back to 0.
    undoStatesAtInit = undoStates;
    g_ObjectDrawHooks.drawModel = DrawBox;
    // A box instead of the default text: no fonts needed, and quick to draw.
    view->SuspendUndo(1, 0);
    view->SetObjectModel(kBoxType, 0, 0, 0);
    view->SuspendUndo(0, 0);
    view->SetModified(0, 0);
    ResetRecords();
}

CPreviewFixture::~CPreviewFixture() {
    g_Gate.open = true;
    g_Gate.stubborn = false;
    // The view goes while the draw hooks, the box's catalogue entry and the sink are still in
    // place, and after the gate has opened for a held worker.
    view.reset();
    g_ObjectDrawHooks = savedHooks;
    g_ModelTypes.erase(kBoxType);
    SetMessageSink(nullptr);
}

void CPreviewFixture::ResetRecords() {
    host.titleUpdates = 0;
    host.repaints = 0;
    // Waiting tasks are run, not dropped, and before the sink is emptied, so boxes they show are
    // forgotten too.
    host.RunPosted();
    {
        std::lock_guard lock(sink.mutex);
        sink.boxes.clear();
    }
    undoStates = 0;
}

void CPreviewFixture::FinishWorker() {
    g_Gate.open = true;
    // Bounded: 100000 passes of at least 1 ms give a stuck worker about 100 seconds before the
    // loop gives up.
    for (int i = 0; i < 100000 && view->HasRenderThread(); ++i) {
        clock.Advance(100);
        if (view->HasRenderThread()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host.RunPosted();
}

void CPreviewFixture::SavePng(const std::string& name, const RECT& r) {
    const CDib& buffer = view->GetRenderBuffer();
    // Row pointer and stride count 4-byte pixels, so a stride of 512 is passed on as 2048 bytes.
    const auto rgba = lumivex_test::BgraToRgba(reinterpret_cast<const std::uint8_t*>(buffer.GetRow(r.top) + r.left),
                                               r.Width(), r.Height(), buffer.GetStride() * 4);
    lumivex_test::WritePngRgba("/tmp/" + name + ".png", rgba.data(), r.Width(), r.Height());
}

}  // namespace preview_test
