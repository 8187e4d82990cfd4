/*
 * Keeps the timers in a map by id and fires them from Advance on the calling thread. The clock
 * steps to each due time in turn, so an expiry that asks NowMs reads the moment it was due.
 */
#include "document/scheduler.h"

#include <utility>

void CManualScheduler::SetTimer(int id, int periodMs, std::function<void()> onExpiry) {
    CTimer& timer = m_timers[id];
    // At least 1, since a period of 0 would leave `due` in place and Advance would never finish.
    timer.period = periodMs > 0 ? periodMs : 1;
    timer.due = m_now + static_cast<std::uint64_t>(timer.period);
    timer.onExpiry = std::move(onExpiry);
}

void CManualScheduler::KillTimer(int id) { m_timers.erase(id); }

void CManualScheduler::Advance(std::uint64_t ms) {
    const std::uint64_t end = m_now + ms;
    for (;;) {
        int nextId = 0;
        std::uint64_t nextDue = 0;
        bool found = false;
        for (const auto& [id, timer] : m_timers) {
            if (timer.due <= end && (!found || timer.due < nextDue)) {
                found = true;
                nextId = id;
                nextDue = timer.due;
            }
        }
        if (!found) break;
        m_now = nextDue;
        CTimer& timer = m_timers[nextId];
        // Rearmed before the call, so a SetTimer or KillTimer made by the expiry has the last
        // word.
        timer.due += static_cast<std::uint64_t>(timer.period);
        // The expiry may kill or restart any timer, this one included.
        std::function<void()> onExpiry = timer.onExpiry;
        onExpiry();
    }
    m_now = end;
}
