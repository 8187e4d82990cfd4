// CResizableDialog: the base of the resizable dialogs. Every child control keeps its place relative to
// anchor points given in percent of the client area, the dialog cannot be made smaller than it was
// created (plus optional extra), a size grip sits in the bottom-right corner, a page made smaller than
// its template scrolls its content, and the placement is kept in the settings store. Sizes are kept in
// 96-DPI units; a DPI change runs four virtual hooks. CResizablePage is the same layout on a child panel
// (side-panel pages): anchors and content scrolling without a placement or a grip.
//
// Initialisation: wx has no OnInitDialog message. A derived window creates its controls (at its own
// DPI), then calls OnInitDialog() once, usually at the end of its constructor. The base's OnInitDialog
// anchors every descendant at TOP_LEFT; a derived OnInitDialog override calls the base first and then
// re-anchors the controls it wants to move or stretch with AddAnchor. Until OnInitDialog ran, size
// changes lay nothing out. The anchors are the layout: once initialised, size events are not passed on
// to sizers.
//
// Tooltips: wx tooltips are set per control with wxWindow::SetToolTip and need no relay of mouse messages,
// so the base holds no tooltip control.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <string>
#include <vector>

#include "controls/logic/resizable_layout.h"

class wxDPIChangedEvent;
class wxMouseEvent;
class wxScrollBar;
class wxScrollEvent;
class wxStatusBar;

// The work areas of every monitor in screen coordinates (the whole screen when none is known); saved
// placements are rescued onto them.
std::vector<RECT> MonitorWorkAreas();

// Placement of a top-level window (the dialogs and the main window) as stored in the settings store.
// ApplyPlacement puts the window where the text says (a rectangle, a position, or a size centred on its
// owner), brought back onto a monitor, and sets `normalRect` to the rectangle it has when neither
// maximised nor minimised; an empty or unreadable text changes nothing.
void ApplyPlacement(wxTopLevelWindow& window, const std::string& text, wxRect& normalRect);
// The placement text of a window: its normal rectangle (only the position for a fixed frame) and show state.
std::string PlacementText(const wxTopLevelWindow& window, const wxRect& normalRect, bool fixedFrame,
                          DPI_PAIR initDpi, DPI_PAIR lastChangeDpi);

// The layout shared by the dialog and the page. Not a window: the window deriving from it is the host.
class CResizableLayout {
public:
    CResizableLayout(const CResizableLayout&) = delete;
    CResizableLayout& operator=(const CResizableLayout&) = delete;
    virtual ~CResizableLayout();

    // Anchors the descendants (see the header comment). Returns true.
    virtual bool OnInitDialog();

    // Registers (or re-registers, moving it to the end of the list) one control with offsets from its
    // current place. A bottom-right NOANCHOR means the top-left one. Null, foreign or dying windows and
    // the internal scroll and status bars are ignored.
    void AddAnchor(wxWindow* control, ANCHOR topLeft, ANCHOR bottomRight = NOANCHOR,
                   bool countsForScroll = true, bool skipComboEdit = false);
    // Re-registers with the stored anchors, offsets taken anew from the control's current place.
    void UpdateAnchor(wxWindow* control);
    void UpdateAllAnchors();
    void IncludeInScrollRange(wxWindow* control, bool include);
    // The control's rectangle in the host's client coordinates; empty for null or a foreign window.
    void GetControlRect(const wxWindow* control, wxRect& rect) const;

    // Extra minimum width/height in pixels at the current DPI (negative counts as 0).
    void SetMinSizeExtra(const wxSize& extra);
    void ShowSizeGrip(bool show);
    // value * current DPI y / DPI y before the last change, rounded; unchanged without an earlier DPI.
    int ScaleFromOldDpiY(int value) const;

    // Lays every anchored control out for the current client size; nothing when the size is the one
    // laid out last. `redraw` repaints the controls that do not repaint themselves when moved.
    virtual void ArrangeLayout(bool redraw);
    virtual void BeforeDpiChange() {}
    virtual void AfterDpiChange() { RecreateDpiResources(); }
    virtual void RecreateDpiResources() {}

    // Scroll state in 4-pixel units (for derived windows and tests).
    int GetContentScrollPos() const { return m_scrollPos; }
    int GetContentScrollRange() const { return m_scrollMax; }
    // Scrolls the content by `step` units (clamped to the range); the wheel and the scroll bar use it.
    void ScrollContent(int step);
    bool IsInSizeMove() const { return m_inSizeMove; }
    const CAnchorList& GetAnchors() const { return m_anchors; }
    wxSize GetMinSize96() const { return wxSize(m_minSize96.cx, m_minSize96.cy); }
    wxRect GetGripRect() const { return m_gripRect; }
    bool IsSizeGripShown() const { return m_sizeGrip; }

protected:
    CResizableLayout(wxWindow* host, bool topLevel);

    DPI_PAIR CurrentDpi() const;
    // The client size the anchors use: without the scroll bar and (when asked) the status bar.
    wxSize ContentClientSize(bool withoutStatusBar) const;
    // Applies the minimum tracking size to a top-level host.
    void ApplyMinSize();
    void UpdateScrollRange(bool forceRedraw);

    wxWindow* m_host;
    bool m_topLevel;
    bool m_initialised = false;
    bool m_inSizeMove = false;
    bool m_contentScrolling = true;   // switched off by windows that never scroll (the main window)
    bool m_statusBarEnabled = false;  // switched on by dialogs with a status bar, before OnInitDialog
    wxStatusBar* m_statusBar = nullptr;
    int m_statusBarHeight = 0;
    bool m_minSizeEnabled = true;
    SIZE m_minSize96;
    SIZE m_extraMinSize96;
    DPI_PAIR m_initDpi;
    DPI_PAIR m_lastChangeDpi;
    DPI_PAIR m_previousDpi;

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnScrollBar(wxScrollEvent& event);
    void EndGripDrag();
    RECT LayoutRect(const wxSize& client) const;
    wxRect ComputeGripRect() const;
    void PlaceFrameParts();
    void MoveChildrenBy(int dy);
    void PruneDestroyed();
    bool IsOwnDescendant(const wxWindow* window) const;
    void AnchorDescendants(wxWindow* parent);
    void Register(wxWindow* control, ANCHOR topLeft, ANCHOR bottomRight, bool countsForScroll);

    CAnchorList m_anchors;
    wxSize m_lastSize{0, 0};
    bool m_sizeGrip = true;
    wxRect m_gripRect;
    bool m_gripDragging = false;
    wxPoint m_dragStart;
    wxSize m_dragStartSize;
    wxScrollBar* m_scrollBar = nullptr;
    int m_scrollPage = 0;
    int m_scrollMax = 0;
    int m_scrollPos = 0;
};

class CResizableDialog : public wxDialog, public CResizableLayout {
public:
    // `templateId` becomes the window id; the derived dialog sizes itself (at its DPI) and creates its
    // controls, then calls OnInitDialog. A style without wxRESIZE_BORDER has no grip and stores only its
    // position.
    CResizableDialog(int templateId, wxWindow* parent, const wxString& title = wxString(),
                     const wxSize& size = wxDefaultSize,
                     long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~CResizableDialog() override;

    bool OnInitDialog() override;
    // An ending that arrives after the dialog has ended (a click or key queued behind an Escape) is none.
    void EndModal(int code) override {
        if (IsModal()) wxDialog::EndModal(code);
    }

    // Keeps the placement under section/entry of the settings store; written when the dialog goes away,
    // read at the first show (or now when `loadNow`).
    void EnablePlacementSave(const std::string& section, const std::string& entry, bool loadNow = false);
    void LoadWindowRect();
    void SaveWindowRect();
    // The toolkit's decorations have no separate modal-frame look; kept so that callers read as designed.
    void AddModalFrame() {}
    // Loads the placement before the first show when saving is on.
    bool Show(bool show = true) override;

    DPI_PAIR GetLastChangeDpi() const { return m_lastChangeDpi; }

private:
    void OnDpiChanged(wxDPIChangedEvent& event);
    void OnMoveOrSize();
    bool IsFixedFrame() const;
    // The rectangle the window has when neither maximised nor minimised.
    wxRect NormalRect() const;

    std::string m_placementSection;
    std::string m_placementEntry;
    bool m_placementSave = false;
    bool m_placementLoaded = false;
    bool m_shownOnce = false;
    bool m_placed = false;
    bool m_placementSaved = false;
    wxRect m_normalRect;  // the last rectangle while neither maximised nor minimised
};

class CResizablePage : public wxPanel, public CResizableLayout {
public:
    CResizablePage(int templateId, wxWindow* parent, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // wxWindow has an OnInitDialog event handler of its own; this one is the layout's.
    bool OnInitDialog() override { return CResizableLayout::OnInitDialog(); }
};
