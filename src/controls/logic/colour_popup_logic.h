// The toolkit-free rules of the colour popup: the named standard colours, the item indexes, the arrow
// key graph between the items, the history of chosen colours, and where the popup goes on the screen.
#pragma once

#include <array>
#include <string>

#include "platform/win_types.h"

inline constexpr int kPopupColumns = 8;
inline constexpr int kPopupHistoryCount = 24;
inline constexpr int kPopupStandardCount = 40;
inline constexpr int kPopupItemCount = kPopupHistoryCount + kPopupStandardCount;

// Item indexes besides the swatches 0..63 (0..23 history, 24..63 standard colours).
inline constexpr int kItemNone = -1;
inline constexpr int kItemPreview = -2;
inline constexpr int kItemAutomatic = -3;
inline constexpr int kItemEyedropper = -4;

// Colour values beyond the RGB range: "no colour" and the popup's "unchanged" marker.
inline constexpr COLORREF kColourInvalid = 0xFFFFFFFFu;
inline constexpr COLORREF kColourUnchanged = 0xFF000000u;

struct NamedColour {
    COLORREF colour;
    const char* name;
};
// The 40 standard colours in grid order.
const std::array<NamedColour, kPopupStandardCount>& StandardColours();

enum class PopupKey { Left, Right, Up, Down };

// The item an arrow key moves the hot item to. `hasDefault`: the automatic item exists.
int PopupNextItem(int hot, PopupKey key, bool hasDefault);

using ColourHistory = std::array<COLORREF, kPopupHistoryCount>;

// Applies an accepted colour to the history, newest first: white and the unchanged marker change
// nothing; a colour found in the history moves to the front; a standard colour changes nothing; a new
// colour goes in front and the oldest drops out. Returns whether the history changed.
bool UpdateColourHistory(ColourHistory& history, COLORREF chosen);

// The registry value names of the history ("HISTORY_COLOR_%d") and the mode.
std::string HistoryValueName(int index);
inline constexpr const char* kColourModeValue = "COLOR_MODE";

// The first item showing `colour`: the automatic item when it equals the default and an automatic
// item exists; else the first swatch with it (from the standard colours on for white); else the
// preview item.
int PopupCurrentItem(const ColourHistory& history, COLORREF colour, COLORREF defaultColour, bool hasDefault);

// The colour of a swatch item (history or standard).
COLORREF PopupSwatchColour(const ColourHistory& history, int item);

// The popup's position: it starts at `popup`'s top-left; past the right edge of the work area it moves
// left by the excess; past the bottom it goes above the owner (its bottom at `ownerTop`). It never
// leaves the work area on the left or top, so one placed above its owner stays on the screen.
POINT PlaceColourPopup(const RECT& popup, const RECT& workArea, int ownerTop);

// "%02X%02X%02X" of R, G, B, and the reading of a six-digit hex text (false for any other text).
std::string ColourToHex(COLORREF colour);
bool ColourFromHex(const std::string& text, COLORREF* colour);
