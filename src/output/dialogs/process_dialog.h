// CProcessDialog: the small modeless progress and log window of long output operations (the custom-size
// image render, the animation export, the batch run). It shows the growing log and a Cancel button; the
// operation writes the log, polls `cancelled` between its steps and destroys the window when done.
// Cancel, Escape and the close box set the flag and grey the button; nothing closes the window.
#pragma once

#include <memory>
#include <string>

#include "controls/resizable_dialog.h"
#include "output/animation_export.h"
#include "output/process_log.h"

class wxButton;
class wxTextCtrl;

class CProcessDialog : public CResizableDialog, public CProcessLog {
public:
    static constexpr int kTemplateId = 192;
    static constexpr int IDC_LOG = 1168;

    // Creates the window hidden (the caller shows it), translated, its placement kept in the settings store.
    explicit CProcessDialog(wxWindow* owner);
    ~CProcessDialog() override;

    bool OnInitDialog() override;

    // Shows the window and lets the toolkit map and paint it (and repaint what the window that closed
    // before it uncovered) before the caller's work holds the thread: the log and Cancel are on screen
    // from the start. Waits at most `timeoutMs` for the first paint.
    void ShowAndPaint(int timeoutMs = 2000);
    // Whether the window has been painted since it was made.
    bool HasBeenPainted() const { return m_painted; }

    // The log as the window holds it: its first kMaxLogText characters (GetLogText of the base).
    // Replaces the log with at most kMaxLogText characters of `text` (an operation that reads, appends
    // and writes back a full log drops what it added), scrolls it to its end and repaints at once (the
    // thread is busy, so no paint message would come).
    void SetLogText(const std::string& text) override;
    // The text the log control shows.
    std::string GetShownText() const;

    // Cancel: sets the flag, greys the button and repaints; the window stays.
    void OnCancel();

    // An export progress that writes this window's log, reads its flag and pumps window messages.
    CAnimationExportProgress& ExportProgress() { return *m_exportProgress; }

protected:
    void OnAppended(const std::string& added) override;

private:
    void ShowLog();
    void RepaintNow();

    wxTextCtrl* m_log = nullptr;
    wxButton* m_cancel = nullptr;
    bool m_painted = false;
    std::unique_ptr<CAnimationExportProgress> m_exportProgress;
};

// Dispatches at most `maxMessages` pending toolkit events (fewer when none is pending).
void DispatchPendingMessages(int maxMessages);
// Installs DispatchPendingMessages as the core's window message pump (idempotent).
void InstallWindowMessagePump();
