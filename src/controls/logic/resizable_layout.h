// The arithmetic behind the resizable dialog base: anchor registration and the anchored layout, the
// minimum size in 96-DPI units, content scrolling in 4-pixel units, the placement strings kept in the
// settings store, and the rectangle a window takes after a DPI change. Toolkit-free; the window code
// feeds it rectangles in the dialog's client coordinates and applies what it answers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

// An anchor point in percent of the client area (x, y).
struct ANCHOR {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const ANCHOR&, const ANCHOR&) = default;
};

inline constexpr ANCHOR NOANCHOR{-1, -1};
inline constexpr ANCHOR TOP_LEFT{0, 0};
inline constexpr ANCHOR TOP_CENTER{50, 0};
inline constexpr ANCHOR TOP_RIGHT{100, 0};
inline constexpr ANCHOR MIDDLE_LEFT{0, 50};
inline constexpr ANCHOR MIDDLE_CENTER{50, 50};
inline constexpr ANCHOR MIDDLE_RIGHT{100, 50};
inline constexpr ANCHOR BOTTOM_LEFT{0, 100};
inline constexpr ANCHOR BOTTOM_CENTER{50, 100};
inline constexpr ANCHOR BOTTOM_RIGHT{100, 100};

// A horizontal and vertical DPI; (0, 0) means "none recorded".
struct DPI_PAIR {
    int x = 0;
    int y = 0;
    constexpr bool IsSet() const { return x != 0 || y != 0; }
    friend constexpr bool operator==(const DPI_PAIR&, const DPI_PAIR&) = default;
};

// A double quotient rounded half away from zero.
int RoundHalfAway(double value);

// One anchored control. Offsets are pixels at the registration DPI.
struct AnchorEntry {
    void* window = nullptr;
    bool listBox = false;
    bool repaint = false;
    bool comboWithEdit = false;
    DPI_PAIR dpi;
    bool countsForScroll = true;
    ANCHOR topLeft = TOP_LEFT;
    POINT topLeftOffset;
    ANCHOR bottomRight = TOP_LEFT;
    POINT bottomRightOffset;
};

// Offsets of a control: `layout` is the layout rectangle and `control` the control's rectangle in
// unscrolled client coordinates, both at `current` DPI; before initialisation (`init` not set) no DPI
// conversion happens. A NOANCHOR bottom-right anchor means the top-left one. A NOANCHOR top-left anchor
// gives an entry with zero offsets that the layout never moves.
AnchorEntry MakeAnchorEntry(void* window, ANCHOR topLeft, ANCHOR bottomRight, const RECT& layout,
                            const RECT& control, DPI_PAIR init, DPI_PAIR current, bool countsForScroll);

// Where an entry goes in a layout rectangle of width x height at `current` DPI (unscrolled client
// coordinates); never narrower or lower than 1 pixel.
RECT AnchorRect(const AnchorEntry& entry, int width, int height, DPI_PAIR current);

// The anchor list in registration order, at most one entry per window.
class CAnchorList {
public:
    // Replaces any entry of the same window; the new one goes to the end.
    void Add(const AnchorEntry& entry);
    AnchorEntry* Find(const void* window);
    bool Remove(const void* window);
    void Clear() { m_entries.clear(); }
    std::vector<AnchorEntry>& Entries() { return m_entries; }
    const std::vector<AnchorEntry>& Entries() const { return m_entries; }

private:
    std::vector<AnchorEntry> m_entries;
};

// The layout rectangle: the client rectangle, its bottom extended by what the window height lacks of the
// minimum height (96-DPI units at dpiY).
RECT ExtendToMinimumHeight(const RECT& client, int windowHeight, int minHeight96, int dpiY);

// MulDiv(value, 96, dpi): a pixel size at `dpi` in 96-DPI units.
int To96(int value, int dpi);
// The minimum tracking size in pixels: (minimum + extra) in 96-DPI units scaled to the DPI.
SIZE MinTrackSize(SIZE minimum96, SIZE extra96, DPI_PAIR dpi);
// SetMinSizeExtra's stored value: negative counts as 0, then converted to 96-DPI units.
SIZE MinSizeExtra96(SIZE extra, DPI_PAIR dpi);

// Content scrolling, one unit being 4 pixels.
inline constexpr int kScrollUnit = 4;
// The scroll range from the counted controls' rectangles (client coordinates at scroll position 0):
// (lowest bottom + smallest left - client height) / 4, truncated, never negative; 0 without a bottom.
int ScrollRange(const std::vector<RECT>& counted, int clientHeight);
// Scroll-bar actions and what each asks for, in units; kTrack goes to `track`.
enum class ScrollAction { kLineUp, kLineDown, kPageUp, kPageDown, kTrack, kTop, kBottom, kOther };
int ScrollStep(ScrollAction action, int position, int page, int range, int track);
// A wheel turn: 5 units below a range of 120, else range / 20; down (negative delta) scrolls forward.
int WheelStep(int wheelDelta, int range);
// The step limited so that position + step stays in 0..range.
int ClampScrollStep(int position, int step, int range);

// The window rectangle after a DPI change from `previous` to `next`: `r` is the current normal rectangle
// and `suggested` the one the system proposes; while the user drags the window (inSizeMove) the growth
// is shared around the pointer like the system's suggestion.
RECT DpiChangeRect(const RECT& r, const RECT& suggested, DPI_PAIR previous, DPI_PAIR next, bool inSizeMove);
// The minimum size (96-DPI units) used while the system applies a DPI change: the new rectangle without
// the extra, so that the new size is never refused.
SIZE DpiChangeMinimum96(const RECT& r, SIZE extra96, DPI_PAIR next);

// show commands of a stored placement
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_FORCEMINIMIZE = 11;
bool IsMinimisedShowCmd(int showCmd);

// The three forms of a stored placement string.
struct CPlacementString {
    enum Form { kNone, kRect, kPosition, kSize } form = kNone;
    RECT rect;  // kRect: normal position; kPosition: left/top only; kSize: right/bottom = width/height
    int showCmd = SW_SHOWNORMAL;
    int flags = 0;
};
// "l,t,r,b,show,flags", "l,t,show,flags" or "w,h"; anything else (empty, other counts, non-numbers,
// numbers beyond int) is kNone.
CPlacementString ParsePlacement(const std::string& text);
// Exactly `count` comma-separated ints (whitespace around them allowed), else nothing.
std::optional<std::vector<int>> ParseIntList(const std::string& text, std::size_t count);
std::string FormatPlacementRect(const RECT& normal, int showCmd, int flags);
std::string FormatPlacementPosition(int left, int top, int showCmd, int flags);
std::string FormatPosition(int left, int top);
// The normal rectangle written on close: once a DPI change was recorded, its size is converted back to
// the DPI at initialisation.
RECT PlacementRectToSave(const RECT& normal, DPI_PAIR init, DPI_PAIR lastChange);
// The two-number form: a rectangle of width x height centred on the owner's rectangle.
RECT CenterOnOwner(const RECT& owner, int width, int height);

// A rectangle counts as shown when a work area holds at least min(32, size) pixels of it each way.
bool IsRectShown(const RECT& rect, const std::vector<RECT>& workAreas);
// Moves a rectangle that no work area shows onto the nearest one (keeping its size where it fits,
// shrinking it where it does not); a shown rectangle comes back unchanged.
RECT RescueOnScreen(const RECT& rect, const std::vector<RECT>& workAreas);
// The work area a rectangle opens on: the one that holds its centre, else the one it overlaps most, else
// the nearest. Empty when there is no work area.
RECT WorkAreaOf(const RECT& rect, const std::vector<RECT>& workAreas);
// The rectangle made to fit the work area it opens on: no larger than the area, and moved inside it. A
// restored window saved on a larger screen (or at a smaller scale) shows whole this way.
RECT FitOnWorkArea(const RECT& rect, const std::vector<RECT>& workAreas);
