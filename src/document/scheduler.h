// The preview control's timers: IRenderScheduler starts and kills numbered timers whose expiries run
// on the user-interface thread (wxTimer in the window layer). CManualScheduler is a clock that only
// moves when told to, for headless runs and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

class IRenderScheduler {
public:
    virtual ~IRenderScheduler() = default;
    // (Re)starts timer `id`: `onExpiry` runs every `periodMs` until the timer is killed.
    virtual void SetTimer(int id, int periodMs, std::function<void()> onExpiry) = 0;
    virtual void KillTimer(int id) = 0;
    virtual bool IsTimerSet(int id) const = 0;
    // Milliseconds of a monotonic clock.
    virtual std::uint64_t NowMs() = 0;
};

class CManualScheduler : public IRenderScheduler {
public:
    void SetTimer(int id, int periodMs, std::function<void()> onExpiry) override;
    void KillTimer(int id) override;
    bool IsTimerSet(int id) const override { return m_timers.count(id) != 0; }
    std::uint64_t NowMs() override { return m_now; }

    // Moves the clock forward by `ms`, running every expiry that falls due on the way, in time order
    // (timers of equal due time by id).
    void Advance(std::uint64_t ms);

private:
    struct CTimer {
        int period = 0;
        std::uint64_t due = 0;
        std::function<void()> onExpiry;
    };
    std::map<int, CTimer> m_timers;
    std::uint64_t m_now = 0;
};
