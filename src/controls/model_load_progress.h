// While the window reads model files (a project opened, a model picked, a template, an undo step), it
// stays awake: the program waits for the model importer (up to its time limit) through the wait hook,
// and once a model takes longer than a moment a small app-modal progress window names the file and
// offers Cancel. Every window load is wrapped in one of these for its whole length; a batch run, which
// has a log window with its own Cancel, uses that one instead.
//
// The events pumped meanwhile repaint the windows but cannot start another load nor touch the scene
// being built: the progress window is app-modal (no input reaches the other windows), posted events and
// deferred calls wait until the load is over, and the preview takes a new size only then (IsActive).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class wxGenericProgressDialog;
class wxWindow;

class CModelLoadProgress {
public:
    // How long a model is read before the progress window shows.
    static constexpr std::chrono::milliseconds kShowAfter{400};

    // Installs the wait hook for the life of this object; the progress window belongs to `parent`.
    explicit CModelLoadProgress(wxWindow* parent);
    // For a load under a window that shows its own progress and Cancel (the batch run's log window):
    // no window of its own; the waits keep the windows painted and end when `cancelled` answers true.
    explicit CModelLoadProgress(std::function<bool()> cancelled);
    ~CModelLoadProgress();
    CModelLoadProgress(const CModelLoadProgress&) = delete;
    CModelLoadProgress& operator=(const CModelLoadProgress&) = delete;

    // Whether the user cancelled: the model read then and every later one of this load fail with "the
    // import was cancelled".
    bool WasCancelled() const { return m_cancelled; }

    // Whether a window load is under way: what would draw or change the scene waits for its end.
    static bool IsActive();
    // When the outermost window load under way began.
    static std::chrono::steady_clock::time_point ActiveSince();

private:
    // The wait hook: true cancels the import.
    bool Wait();

    wxWindow* m_parent = nullptr;
    std::function<bool()> m_cancelledElsewhere;
    std::unique_ptr<wxGenericProgressDialog> m_dialog;
    std::string m_file;
    std::chrono::steady_clock::time_point m_since;
    bool m_cancelled = false;
};
