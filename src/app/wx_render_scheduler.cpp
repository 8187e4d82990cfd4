/*
 * Keeps one repeating toolkit timer per integer id. SetTimer creates the timer at an id's first
 * use and re-arms that same object later, while KillTimer only stops it, so an entry stays in the
 * map until the scheduler goes. IsTimerSet therefore asks whether the timer runs, not whether the
 * id is known.
 */
#include "app/wx_render_scheduler.h"

#include <wx/timer.h>

#include <chrono>
#include <utility>

class CWxRenderScheduler::CTimer : public wxTimer {
public:
    void Notify() override {
        // The expiry may replace this timer's function: run a copy.
        const std::function<void()> onExpiry = m_onExpiry;
        if (onExpiry) onExpiry();
    }
    std::function<void()> m_onExpiry;
};

CWxRenderScheduler::CWxRenderScheduler() = default;

CWxRenderScheduler::~CWxRenderScheduler() {
    for (auto& [id, timer] : m_timers) timer->Stop();
}

void CWxRenderScheduler::SetTimer(int id, int periodMs, std::function<void()> onExpiry) {
    std::unique_ptr<CTimer>& timer = m_timers[id];
    if (!timer) timer = std::make_unique<CTimer>();
    timer->Stop();
    timer->m_onExpiry = std::move(onExpiry);
    // A period of zero or less becomes 1 ms. The timer repeats, so an expiry meant to run once
    // must kill its own id.
    timer->Start(periodMs > 0 ? periodMs : 1, wxTIMER_CONTINUOUS);
}

void CWxRenderScheduler::KillTimer(int id) {
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second->Stop();
    // Keep the function: a kill from inside its own expiry runs on with its captures intact.
}

bool CWxRenderScheduler::IsTimerSet(int id) const {
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->IsRunning();
}

std::uint64_t CWxRenderScheduler::NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}
