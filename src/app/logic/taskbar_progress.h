// Progress on the taskbar button. The main window holds the desktop's launcher-entry implementation
// (app/launcher_entry_progress.h) when a session bus is there, else none.
#pragma once

class ITaskbarProgress {
public:
    enum State { kNoProgress = 0, kIndeterminate = 1, kNormal = 2, kError = 4, kPaused = 8 };
    virtual ~ITaskbarProgress() = default;
    virtual void SetProgressState(State state) = 0;
    virtual void SetProgressValue(unsigned long long completed, unsigned long long total) = 0;
};
