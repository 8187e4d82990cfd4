// While a project's model files are read, the window stays awake: the program waits for the model
// importer (up to its time limit) through the wait hook, and once a model takes longer than a moment a
// small app-modal progress window names the file and offers Cancel. The window is app-modal, so the
// events pumped meanwhile repaint the windows but cannot start another load.
#pragma once

#include <chrono>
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
    ~CModelLoadProgress();
    CModelLoadProgress(const CModelLoadProgress&) = delete;
    CModelLoadProgress& operator=(const CModelLoadProgress&) = delete;

    // Whether the user cancelled: the model read then and every later one of this load fail with "the
    // import was cancelled".
    bool WasCancelled() const { return m_cancelled; }

private:
    // The wait hook: true cancels the import.
    bool Wait();

    wxWindow* m_parent;
    std::unique_ptr<wxGenericProgressDialog> m_dialog;
    std::string m_file;
    std::chrono::steady_clock::time_point m_since;
    bool m_cancelled = false;
};
