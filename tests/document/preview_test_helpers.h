// A preview control for the tests: a small render buffer, a one-type catalogue drawn as a box, a
// manual clock, a host that records what the control asks of the window, a message sink that records
// boxes, and an undo recorder that counts states.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "document/static_gl_view.h"
#include "engine/model_type.h"
#include "engine/object_draw_hooks.h"
#include "platform/message_sink.h"
#include "support/recording_sink.h"

namespace preview_test {

class CRecordingHost : public IPreviewHost {
public:
    bool IsBatchMode() override { return batch; }
    void UpdateWindowTitle(int percent) override {
        ++titleUpdates;
        lastTitlePercent = percent;
    }
    void SetProgressPos(int position) override { progressPos = position; }
    // Each pump as the progress position it came at and the number of messages it may let through.
    void PumpMessages(int count) override { pumps.emplace_back(progressPos, count); }
    void SetTaskbarProgress(int state, long long value, long long total) override {
        taskbarState = state;
        if (value >= 0) taskbarValue = value;
        (void)total;
        ++taskbarCalls;
    }
    void Repaint(bool) override { ++repaints; }
    // Tasks from the worker wait here until the test runs them, as a window's event queue would.
    void PostToUiThread(std::function<void()> task) override {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(task));
    }
    int RunPosted() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex);
            tasks.swap(posted);
        }
        for (auto& t : tasks) t();
        return static_cast<int>(tasks.size());
    }

    bool batch = false;
    int titleUpdates = 0;
    int lastTitlePercent = 0;
    int progressPos = 0;
    int taskbarState = 0;
    long long taskbarValue = 0;
    int taskbarCalls = 0;
    int repaints = 0;
    std::vector<std::pair<int, int>> pumps;
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
};

// A progress callback that the test holds at its first call until it opens the gate. It answers a stop
// request like the default callback does, unless `stubborn` is set.
struct CGate {
    std::atomic<bool> open{false};
    std::atomic<bool> stubborn{false};
    std::atomic<bool> entered{false};
    std::atomic<int> calls{0};
};
extern CGate g_Gate;
int GateCallback(int step, int base);
// Waits (wall clock, bounded) until `condition` holds; false on time-out.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

class CPreviewFixture {
public:
    static constexpr int kBoxType = 0;
    // bufferSize 4096 for the tests that need the program's geometry.
    explicit CPreviewFixture(int bufferSize = 512, int clientWidth = 120, int clientHeight = 90);
    ~CPreviewFixture();

    // Forgets what the host, the sink and the undo counter have seen.
    void ResetRecords();
    // Lets a running worker finish and collects it through the progress timer.
    void FinishWorker();
    std::uint32_t Pixel(int x, int y) { return view->GetRenderBuffer().GetPixel(x, y); }
    void SavePng(const std::string& name, const RECT& r);

    CRecordingHost host;
    CRecordingSink sink;
    CManualScheduler clock;
    CModelType box;
    CObjectDrawHooks savedHooks;
    int undoStates = 0;
    // States recorded by InitPreview itself.
    int undoStatesAtInit = 0;
    std::unique_ptr<CStaticGLView> view;
};

}  // namespace preview_test
