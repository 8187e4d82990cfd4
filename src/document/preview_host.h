// IPreviewHost: what the preview control needs of the window around it (progress bar, taskbar,
// window title, repaint, the undo buttons, the batch flag). The window layer implements it; the
// headless default does nothing. Calls made by the render worker are handed to PostToUiThread, so an
// implementation only ever sees them on the user-interface thread.
#pragma once

#include <functional>

#include "platform/win_types.h"

class IPreviewHost {
public:
    virtual ~IPreviewHost() = default;

    // The main window's batch flag: on while a batch runs.
    virtual bool IsBatchMode() { return false; }
    // Whether the preview is shown in a window. Headless hosts show nothing, so renders that only
    // refresh the preview are left out there.
    virtual bool IsPreviewShown() { return false; }
    // percent -1: the plain title; otherwise the title with that percentage.
    virtual void UpdateWindowTitle(int percent) { (void)percent; }
    // The main progress bar.
    virtual void GetProgressRange(int& lower, int& upper) {
        lower = m_progressLower;
        upper = m_progressUpper;
    }
    virtual void SetProgressRange(int lower, int upper) {
        m_progressLower = lower;
        m_progressUpper = upper;
    }
    virtual void SetProgressPos(int position) { (void)position; }
    // A long read on the user-interface thread (a project being loaded) lets up to `count` pending
    // window messages through, so that the progress bar moves and the windows repaint. What could start
    // another command or change the scene meanwhile is the window layer's to hold back.
    virtual void PumpMessages(int count) { (void)count; }
    // Taskbar button progress: state 0 off, 2 normal; value and total -1 leave them as they are.
    virtual void SetTaskbarProgress(int state, long long value, long long total) {
        (void)state, (void)value, (void)total;
    }
    // Invalidate the preview (with erase); updateNow also paints at once.
    virtual void Repaint(bool updateNow) { (void)updateNow; }
    // An undo state was recorded: the main window updates its Undo and Redo buttons.
    virtual void UndoStateRecorded() {}
    // A mouse drag in the preview changed the camera or the current object: the main window refreshes
    // the Model page, and with `transformation` also the Transformation page.
    virtual void RefreshPagesAfterDrag(bool transformation) { (void)transformation; }
    // The control's DPI (96 = 100 %).
    virtual int GetDpi() { return 96; }
    // Runs `task` on the user-interface thread (later, in order). The headless default runs it at once.
    virtual void PostToUiThread(std::function<void()> task) { task(); }

protected:
    int m_progressLower = 0;
    int m_progressUpper = 100;
};
