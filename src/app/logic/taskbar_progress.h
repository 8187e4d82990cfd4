// Progress on the taskbar button. The desktops this program runs on offer no common interface for it,
// so the main window holds the null implementation; the calls stay in place for one that does.
#pragma once

class ITaskbarProgress {
public:
    enum State { kNoProgress = 0, kIndeterminate = 1, kNormal = 2, kError = 4, kPaused = 8 };
    virtual ~ITaskbarProgress() = default;
    virtual void SetProgressState(State state) = 0;
    virtual void SetProgressValue(unsigned long long completed, unsigned long long total) = 0;
};

class CNullTaskbarProgress : public ITaskbarProgress {
public:
    void SetProgressState(State) override {}
    void SetProgressValue(unsigned long long, unsigned long long) override {}
};
