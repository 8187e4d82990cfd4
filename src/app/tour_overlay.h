// CTourOverlayWnd: the guided tour over the main window. A borderless window over the owner dims it,
// leaves the controls of the current step undimmed and live (they are cut out of the window's shape,
// so they show and take clicks), points at them with a speech bubble holding the step's text in the
// mini markup, shows "n/m" in a red badge and offers Back, Next and Close. Without a compositor the
// overlay paints a dimmed picture of the owner; with one it paints with per-pixel alpha. It can also
// export the tour as an HTML fragment with one WebP picture per page.
#pragma once

#include <wx/font.h>
#include <wx/frame.h>
#include <wx/bitmap.h>
#include <wx/weakref.h>

#include <functional>
#include <string>
#include <vector>

#include "app/logic/tour_layout.h"

struct TourStep {
    std::vector<wxWeakRef<wxWindow>> controls;  // a control that went away adds nothing
    bool menuBar = false;  // highlights the owner's menu bar
    std::string text;      // UTF-8 with the mini markup
    int page = -1;         // handed to the step callback; -1: the main window itself
};

// Called with each shown step (index, step, page) and with (-1, null, 0) when the tour ends.
using TourStepCallback = std::function<void(int index, const TourStep* step, int page)>;

class CTourOverlayWnd : public wxFrame {
public:
    CTourOverlayWnd();
    ~CTourOverlayWnd() override;

    // Cover mode 0: the owner's client area with its menu bar; 1: the work area of its monitor.
    bool Create(wxWindow* owner, int coverMode);

    void ClearSteps();
    void AddTourStep(const TourStep& step);
    // Shows step `startIndex` (held to -1 .. count); -1 keeps the overlay hidden with the callback set.
    void Start(TourStepCallback callback, int startIndex, int codePage);
    void ShowStep(int index);
    void End();
    void Reposition();
    void UpdateButtons();
    void UpdateOverlay();
    // The union of the step's control rectangles in overlay coordinates (index -9999: the current step).
    wxRect GetStepRect(int index = -9999) const;
    void SetButtonTexts(const std::string& back, const std::string& next, const std::string& close);
    void RecreateFonts();
    // Writes folder/name.html and one WebP picture per page; false when the file cannot be written.
    bool ExportTourHtml(const std::string& folder, const std::string& name);

    // Escape, Page Up/Down, Home, End; every key is taken while a step is shown.
    bool HandleKey(int keyCode);

    int GetCurrentStep() const { return m_current; }
    int GetStepCount() const { return static_cast<int>(m_steps.size()); }
    const std::vector<TourStep>& GetSteps() const { return m_steps; }
    wxRect GetButtonRect(int button) const;  // 0 Back, 1 Next, 2 Close, overlay coordinates
    bool IsButtonEnabled(int button) const { return m_enabled[button]; }
    // Whether the overlay paints a captured picture of the owner (no compositor).
    bool UsesCapture() const { return !m_alpha; }

private:
    wxRect CoverRect() const;
    wxRect ClientRectOnScreen() const;
    TourGeometry Geometry() const;
    void CaptureOwner();
    void ApplyShape();
    void Paint(wxDC& dc);
    int ButtonAt(const wxPoint& p) const;
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKey(wxKeyEvent& event);

    wxWindow* m_owner = nullptr;
    int m_coverMode = 0;
    int m_current = -1;
    std::vector<TourStep> m_steps;
    TourStepCallback m_callback;
    int m_codePage = 65001;
    std::string m_texts[3] = {"Back", "Next", "Close"};
    wxFont m_textFont;
    wxFont m_buttonFont;
    bool m_enabled[3] = {false, false, false};
    int m_pressed = 0;
    bool m_alpha = false;
    wxBitmap m_capture;
};
