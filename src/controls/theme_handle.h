// CThemeHandle: one visual-style handle. Here it stands over the toolkit's native renderer: a handle is
// "open" when a native renderer draws the class list's parts, and the callers that find it null draw
// the classic way. The drawing itself goes through wxRendererNative (Renderer()).
#pragma once

#include <string>

class wxRendererNative;
class wxWindow;

class CThemeHandle {
public:
    CThemeHandle() = default;
    CThemeHandle(wxWindow* window, const std::wstring& classList);
    ~CThemeHandle() { Close(); }
    CThemeHandle(const CThemeHandle&) = delete;
    CThemeHandle& operator=(const CThemeHandle&) = delete;

    // Closes the current handle and opens one for the window and class list; whether one was obtained.
    bool Reopen(wxWindow* window, const std::wstring& classList);
    // 0 (S_OK) when a handle was open, else E_FAIL.
    int Close();
    bool IsNull() const { return m_renderer == nullptr; }
    const std::wstring& GetClassList() const { return m_classList; }
    // The renderer behind an open handle; null when the handle is null.
    wxRendererNative* Renderer() const { return m_renderer; }

    // Whether the program draws with the native look at all.
    static bool IsAppThemed();

private:
    wxRendererNative* m_renderer = nullptr;
    std::wstring m_classList;
};
