// CSizeMoveBurst: the toolkit gives no size-move loop around a user's sizing of the main window, so a
// burst of size events stands for one. The first size event of a burst enters the size-move, every
// further one restarts a quiet timer, and once no size event came for kQuietMs the burst ends. A quiet
// spell that runs out while the owner holds the end back (a load pumping events: the end would render
// the scene being read and give back the undo suspensions the load holds) is followed by another.
#pragma once

#include <functional>

#include "document/scheduler.h"

class CSizeMoveBurst {
public:
    // The timer on the preview control's scheduler (apart from the control's own numbers).
    static constexpr int kTimerId = 71;
    // Longer than the 200 ms after which a pause in the sizing gets a quick preview.
    static constexpr int kQuietMs = 300;

    // `scheduler` answers the scheduler to use at each call (the window layer may install its own after
    // the window exists); onEnter and onExit are the size-move's begin and end; `mayEnd`, when given,
    // answers whether a quiet spell that ran out may end the burst now.
    CSizeMoveBurst(std::function<IRenderScheduler&()> scheduler, std::function<void()> onEnter,
                   std::function<void()> onExit, std::function<bool()> mayEnd = nullptr);
    ~CSizeMoveBurst();
    CSizeMoveBurst(const CSizeMoveBurst&) = delete;
    CSizeMoveBurst& operator=(const CSizeMoveBurst&) = delete;

    // Call before the size event itself is handled.
    void OnSizeEvent();
    // Ends a running burst at once (nothing when none runs), whatever `mayEnd` answers.
    void Finish();
    // Forgets a running burst without ending it (the window goes away).
    void Abandon();
    bool IsActive() const { return m_active; }
    // The quiet spell that ends a burst (kQuietMs unless changed; tests on a busy machine lengthen it).
    void SetQuietMs(int ms) { m_quietMs = ms; }

private:
    std::function<IRenderScheduler&()> m_scheduler;
    std::function<void()> m_onEnter;
    std::function<void()> m_onExit;
    std::function<bool()> m_mayEnd;
    bool m_active = false;
    int m_quietMs = kQuietMs;
};
