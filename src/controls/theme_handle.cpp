/*
 * Opens a handle by borrowing the toolkit's shared native renderer and remembering the class list;
 * the renderer is not owned, so closing only forgets both.
 */
#include "controls/theme_handle.h"

#include <wx/app.h>
#include <wx/renderer.h>
#include <wx/window.h>

namespace {

constexpr int kS_OK = 0;
constexpr int kE_FAIL = static_cast<int>(0x80004005u);

}  // namespace

CThemeHandle::CThemeHandle(wxWindow* window, const std::wstring& classList) {
    Reopen(window, classList);
}

bool CThemeHandle::Reopen(wxWindow* window, const std::wstring& classList) {
    // Closing comes before the checks, so a failed reopen leaves the handle null instead of
    // keeping the former renderer.
    Close();
    // The native renderer exists once the toolkit runs.
    if (!window || classList.empty() || !wxTheApp) return false;
    m_renderer = &wxRendererNative::Get();
    m_classList = classList;
    return true;
}

int CThemeHandle::Close() {
    if (!m_renderer) return kE_FAIL;
    m_renderer = nullptr;
    m_classList.clear();
    return kS_OK;
}

// GTK always draws with its theme.
bool CThemeHandle::IsAppThemed() {
    return true;
}
