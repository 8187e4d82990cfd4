// CWxRenderScheduler: the preview control's numbered timers on the toolkit's timers. Expiries run on
// the user-interface thread from the event loop; an expiry may kill or restart any timer, its own too.
#pragma once

#include <map>
#include <memory>

#include "document/scheduler.h"

class CWxRenderScheduler : public IRenderScheduler {
public:
    CWxRenderScheduler();
    ~CWxRenderScheduler() override;
    CWxRenderScheduler(const CWxRenderScheduler&) = delete;
    CWxRenderScheduler& operator=(const CWxRenderScheduler&) = delete;

    void SetTimer(int id, int periodMs, std::function<void()> onExpiry) override;
    void KillTimer(int id) override;
    bool IsTimerSet(int id) const override;
    std::uint64_t NowMs() override;

private:
    class CTimer;
    // Timers stay allocated once made: an expiry that kills its own timer must not delete the object
    // whose notification is running.
    std::map<int, std::unique_ptr<CTimer>> m_timers;
};
