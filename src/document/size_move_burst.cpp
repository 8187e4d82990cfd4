/*
 * Folds a run of size events into one onEnter and one onExit, with a single repeating timer that
 * each event restarts.
 */
#include "document/size_move_burst.h"

#include <utility>

CSizeMoveBurst::CSizeMoveBurst(std::function<IRenderScheduler&()> scheduler, std::function<void()> onEnter,
                               std::function<void()> onExit, std::function<bool()> mayEnd)
    : m_scheduler(std::move(scheduler)), m_onEnter(std::move(onEnter)), m_onExit(std::move(onExit)),
      m_mayEnd(std::move(mayEnd)) {}

CSizeMoveBurst::~CSizeMoveBurst() {
    // The timer's callback holds `this`, so it must be killed before the object goes.
    Abandon();
}

void CSizeMoveBurst::OnSizeEvent() {
    if (!m_active) {
        m_active = true;
        m_onEnter();
    }
    // The timer repeats: while the end is held back, each further quiet spell asks again.
    m_scheduler().SetTimer(kTimerId, m_quietMs, [this] {
        if (!m_mayEnd || m_mayEnd()) Finish();
    });
}

void CSizeMoveBurst::Finish() {
    if (!m_active) return;
    m_scheduler().KillTimer(kTimerId);
    // Cleared before onExit runs, so a size event raised from there opens a new burst.
    m_active = false;
    m_onExit();
}

void CSizeMoveBurst::Abandon() {
    if (m_active) m_scheduler().KillTimer(kTimerId);
    m_active = false;
}
