// What the side-panel pages' value rows are made of: a caption that resets its value when clicked, a
// scroll bar that keeps its own position and applies the page's steps, a timer that applies typed values
// after a pause, and the row that puts a caption, a bar and a value label side by side.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/scrolbar.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/generic/stattextg.h>

#include "controls/logic/page_values.h"

class CResizableLayout;

// A value caption that takes clicks: a left click sends a button command with the caption's id (to the
// caption's handlers, then its parent's); a disabled caption takes none. Drawn grey while disabled.
class CResetCaption : public wxGenericStaticText {
public:
    CResetCaption(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos, const wxSize& size,
                  long style = 0);

private:
    void OnLeftDown(wxMouseEvent& event);
};

// A horizontal scroll bar over min..max that keeps its own last position. The toolkit moves its bar
// before it reports a line or page step, and counts from 0; this bar works out the position the step
// asks for from its own last position, and hands the page the code, the old position and the requested
// (unclamped) position. SetPos clamps and puts the thumb there.
class CPageScrollBar : public wxScrollBar {
public:
    // oldPos is the position before the action; newPos the requested one (the bar clamps it in SetPos).
    using Handler = std::function<void(CPageScrollBar& bar, ScrollCode code, int oldPos, int newPos)>;

    CPageScrollBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    void SetRange(int min, int max);
    void SetSteps(SScrollSteps steps) {
        m_steps = steps;
        SyncThumb();
    }
    SScrollSteps GetSteps() const { return m_steps; }
    // Clamped to the range; returns the position now held.
    int SetPos(int pos);
    int GetPos() const { return m_pos; }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    // Whether the thumb is being dragged (between the first track and its release).
    bool IsTracking() const { return m_tracking; }
    void SetHandler(Handler handler) { m_handler = std::move(handler); }

    // What the toolkit's events amount to; tests call it to act as the user.
    void Scroll(ScrollCode code, int thumbPos = 0);

private:
    void OnScroll(wxScrollEvent& event);
    void SyncThumb();

    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    bool m_tracking = false;
    bool m_syncing = false;
    SScrollSteps m_steps;
    Handler m_handler;
};

// Applies typed values a while after the last keystroke: Start restarts the wait; when it runs out the
// apply function runs, and when that returns false (the render could not be stopped yet) it runs again
// after the same wait, until it succeeds.
class CApplyTimer : public wxTimer {
public:
    explicit CApplyTimer(std::function<bool()> apply) : m_apply(std::move(apply)) {}
    void Restart(int milliseconds) { Start(milliseconds, wxTIMER_CONTINUOUS); }
    void Notify() override;

private:
    std::function<bool()> m_apply;
};

// One value row of a page: the caption (a CResetCaption when the value resets on a click), the bar and
// the right-aligned value label.
struct SValueRow {
    wxWindow* caption = nullptr;
    CPageScrollBar* bar = nullptr;
    wxStaticText* label = nullptr;
    SBarScale scale;
};

// The row geometry of the pages in 96-DPI pixels, scaled to the page's DPI when the row is made.
struct SRowGeometry {
    int left = 16;          // the caption's left edge
    int captionWidth = 104;
    int right = 16;         // the label's distance to the page's right edge
    int labelWidth = 40;
    int height = 22;
};

// Makes a row at y (96-DPI pixels) across a page of width pageWidth (96-DPI pixels).
SValueRow MakeValueRow(wxWindow* page, int y, int pageWidth, int captionId, int barId, int labelId,
                       const char* caption, bool resets, const SBarScale& scale, const SRowGeometry& geometry = {});

// Widens the captions of the rows to their longest text (a translation may be longer than the English
// one, and fonts do not scale exactly with the DPI), moving the bars' left edges to make room; never
// narrower than made, and back to that width for shorter texts. Anchored bars are re-anchored at their
// new place.
void FitRowCaptions(CResizableLayout& layout, const std::vector<SValueRow*>& rows);

// Widens a button to the widest of `texts` with the theme's own padding (a translation may be longer
// than the English text), keeping its left edge, or its right edge with `keepRight`; never narrower
// than made, and back to that width for shorter texts. The layout re-anchors it. Returns how many
// pixels it grew (less than 0: it shrank).
int FitButtonToTexts(CResizableLayout& layout, wxWindow* button, const std::vector<wxString>& texts,
                     bool keepRight = false);

// Sets a static text only when it differs (no flicker on the many refreshes of a drag).
void SetTextIfChanged(wxWindow* control, const wxString& text);

// Breaks the control's label into lines that fit `width` pixels, at blanks.
wxString WrapText(const wxWindow* control, const wxString& text, int width);
