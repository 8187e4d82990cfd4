#include "controls/model_load_progress.h"

#include <wx/app.h>
#include <wx/progdlg.h>
#include <wx/thread.h>

#include "engine/model/model_cache.h"
#include "engine/model/model_import.h"
#include "foundation/language.h"

namespace {

// The file's own name: the entry of an archive, else the last part of the path.
std::string ModelShownName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/|");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ModelLoadingText(const std::string& path) {
    return g_Language.TranslateText("Messages", "loadingmodel", "Loading model…") + "\n" +
           ModelShownName(path);
}

// The loads under way: a load never starts inside another (the window takes no input meanwhile), but a
// count keeps the answer right should one ever be nested.
int g_ActiveLoads = 0;
std::chrono::steady_clock::time_point g_ActiveSince;

}  // namespace

CModelLoadProgress::CModelLoadProgress(wxWindow* parent) : m_parent(parent) {
    if (g_ActiveLoads++ == 0) g_ActiveSince = std::chrono::steady_clock::now();
    SetModelImportWaitHook([this] { return Wait(); });
}

CModelLoadProgress::CModelLoadProgress(std::function<bool()> cancelled)
    : m_cancelledElsewhere(std::move(cancelled)) {
    if (g_ActiveLoads++ == 0) g_ActiveSince = std::chrono::steady_clock::now();
    SetModelImportWaitHook([this] { return Wait(); });
}

CModelLoadProgress::~CModelLoadProgress() {
    SetModelImportWaitHook(nullptr);
    if (m_dialog) m_dialog->Hide();
    --g_ActiveLoads;
}

bool CModelLoadProgress::IsActive() {
    return g_ActiveLoads > 0;
}

std::chrono::steady_clock::time_point CModelLoadProgress::ActiveSince() {
    return g_ActiveSince;
}

bool CModelLoadProgress::Wait() {
    // Only the user-interface thread may show and pump; another thread's import just waits.
    if (!wxThread::IsMain()) return false;
    if (m_cancelled) return true;
    // A posted command or deferred call (a dropped project, the welcome screen) could start another load
    // or change the scene half-way through this one: while the dialog pumps they wait for its end.
    struct CHeldPending {
        CHeldPending() {
            if (wxTheApp) wxTheApp->SuspendProcessingOfPendingEvents();
        }
        ~CHeldPending() {
            if (wxTheApp) wxTheApp->ResumeProcessingOfPendingEvents();
        }
    } held;
    if (m_cancelledElsewhere) {
        // The other window takes the input (the rest are disabled under it): it is painted and its
        // Cancel is taken here.
        if (wxTheApp) wxTheApp->Yield(true);
        m_cancelled = m_cancelledElsewhere();
        return m_cancelled;
    }
    const auto now = std::chrono::steady_clock::now();
    const std::string& file = GetCustomModelLoading();
    if (file != m_file) {
        // Another model: the moment before the window shows starts again, unless it shows already.
        m_file = file;
        m_since = now;
        if (m_dialog) m_dialog->Pulse(wxString::FromUTF8(ModelLoadingText(m_file)));
    }
    if (!m_dialog && now - m_since < kShowAfter) return false;
    if (!m_dialog) {
        m_dialog =
            std::make_unique<wxGenericProgressDialog>("Lumivex", wxString::FromUTF8(ModelLoadingText(m_file)),
                                                      100, m_parent, wxPD_APP_MODAL | wxPD_CAN_ABORT);
    }
    // Pulse keeps the bar moving and takes the dialog's own input; the rest of the events (paints,
    // timers) are taken here, as the other windows take no input while the dialog shows.
    const bool goOn = m_dialog->Pulse();
    if (wxTheApp) wxTheApp->Yield(true);
    if (!goOn || m_dialog->WasCancelled()) m_cancelled = true;
    return m_cancelled;
}
