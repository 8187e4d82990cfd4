/*
 * Holds the colour table of the popup and decides which item is current, where an arrow key leads,
 * how the history changes and where the popup is placed. Swatch indexes join two sources, the
 * caller's history first and the fixed standard table after it, and PopupSwatchColour is the one
 * place that resolves them. PopupCurrentItem searches through it, and UpdateColourHistory consults
 * the same table to keep standard colours from being added. No state is kept here: the history
 * belongs to the caller.
 */
#include "controls/logic/colour_popup_logic.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// The table is written as 0xRRGGBB while a COLORREF holds red in the low byte, so 0xA52A00 becomes
// 0x00002AA5.
constexpr COLORREF Rgb(unsigned value) { return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

constexpr int kLastSwatch = kPopupItemCount - 1;
constexpr COLORREF kWhite = 0xFFFFFF;

}  // namespace

const std::array<NamedColour, kPopupStandardCount>& StandardColours() {
    // The position in this table fixes the item index: entry 0 is item 24 and White, the last, is
    // item 63. Reordering entries moves them in the grid.
    static const std::array<NamedColour, kPopupStandardCount> colours = {{
        {Rgb(0x000000), "Black"},        {Rgb(0xA52A00), "Brown"},          {Rgb(0x004040), "Dark Olive Green"},
        {Rgb(0x005500), "Dark Green"},   {Rgb(0x00005E), "Dark Teal"},      {Rgb(0x00008B), "Dark blue"},
        {Rgb(0x4B0082), "Indigo"},       {Rgb(0x282828), "Dark grey"},      {Rgb(0x8B0000), "Dark red"},
        {Rgb(0xFF6820), "Orange"},       {Rgb(0x8B8B00), "Dark yellow"},    {Rgb(0x009300), "Green"},
        {Rgb(0x388E8E), "Teal"},         {Rgb(0x0000FF), "Blue"},           {Rgb(0x7B7BC0), "Blue-grey"},
        {Rgb(0x666666), "Grey - 40"},    {Rgb(0xFF0000), "Red"},            {Rgb(0xFFAD5B), "Light orange"},
        {Rgb(0x32CD32), "Lime"},         {Rgb(0x3CB371), "Sea green"},      {Rgb(0x7FFFD4), "Aqua"},
        {Rgb(0x7D9EC0), "Light blue"},   {Rgb(0x800080), "Violet"},         {Rgb(0x808080), "Grey - 50"},
        {Rgb(0xFFC0CB), "Pink"},         {Rgb(0xFFD700), "Gold"},           {Rgb(0xFFFF00), "Yellow"},
        {Rgb(0x00FF00), "Bright green"}, {Rgb(0x40E0D0), "Turquoise"},      {Rgb(0xC0FFFF), "Skyblue"},
        {Rgb(0x480048), "Plum"},         {Rgb(0xC0C0C0), "Light grey"},     {Rgb(0xFFE4E1), "Rose"},
        {Rgb(0xD2B48C), "Tan"},          {Rgb(0xFFFFE0), "Light yellow"},   {Rgb(0x98FB98), "Pale green "},
        {Rgb(0xAFEEEE), "Pale turquoise"}, {Rgb(0x68838B), "Pale blue"},    {Rgb(0xE6E6FA), "Lavender"},
        {Rgb(0xFFFFFF), "White"},
    }};
    return colours;
}

int PopupNextItem(int hot, PopupKey key, bool hasDefault) {
    const int automaticOrPreview = hasDefault ? kItemAutomatic : kItemPreview;
    const int automaticOrEyedropper = hasDefault ? kItemAutomatic : kItemEyedropper;
    // kItemNone lies between the special items and the swatches, so the range test alone would
    // miss it. With nothing hot, Left and Up act as if from the automatic item and arrive at the
    // preview; Right and Down act as if from the preview.
    if (hot == kItemNone || hot < kItemEyedropper || hot > kLastSwatch)
        hot = (key == PopupKey::Left || key == PopupKey::Up) ? kItemAutomatic : kItemPreview;
    switch (key) {
    case PopupKey::Right:
        // Right runs through preview, automatic (if present), eyedropper and swatches 0 to 63,
        // then back to the preview; Left runs the same ring backwards.
        if (hot >= 0) return hot < kLastSwatch ? hot + 1 : kItemPreview;
        if (hot == kItemPreview) return automaticOrEyedropper;
        if (hot == kItemAutomatic) return kItemEyedropper;
        return 0;  // eyedropper
    case PopupKey::Left:
        if (hot > 0) return hot - 1;
        if (hot == 0) return kItemEyedropper;
        if (hot == kItemEyedropper) return automaticOrPreview;
        if (hot == kItemAutomatic) return kItemPreview;
        return kLastSwatch;  // preview
    case PopupKey::Down:
        // Down keeps the column inside the grid, so 55 leads to 63, while 56 to 63 leave it for
        // the preview. Coming from the eyedropper it enters at 0, whatever column was left before.
        if (hot >= 0) return hot + kPopupColumns <= kLastSwatch ? hot + kPopupColumns : kItemPreview;
        if (hot == kItemEyedropper) return 0;
        if (hot == kItemAutomatic) return kItemEyedropper;
        return automaticOrEyedropper;  // preview
    case PopupKey::Up:
        if (hot >= kPopupColumns) return hot - kPopupColumns;
        if (hot >= 0) return kItemEyedropper;
        if (hot == kItemEyedropper) return automaticOrPreview;
        if (hot == kItemAutomatic) return kItemPreview;
        return kLastSwatch;  // preview
    }
    return hot;
}

bool UpdateColourHistory(ColourHistory& history, COLORREF chosen) {
    // The invalid marker is refused as well, so neither marker value can enter the list as a
    // colour.
    if (chosen == kWhite || chosen == kColourUnchanged || chosen == kColourInvalid) return false;
    for (int i = 0; i < kPopupHistoryCount; ++i) {
        if (history[i] != chosen) continue;
        if (i == 0) return false;
        // Only the slots up to i turn: choosing C in A B C D gives C A B D, and the older entries
        // stay in place.
        std::rotate(history.begin(), history.begin() + i, history.begin() + i + 1);
        return true;
    }
    // This test comes after the search, so a standard colour already in the history still moves to
    // the front; it is only never added.
    for (const NamedColour& standard : StandardColours())
        if (standard.colour == chosen) return false;
    // The rotation brings the oldest entry to slot 0, where the new colour overwrites it.
    std::rotate(history.begin(), history.end() - 1, history.end());
    history[0] = chosen;
    return true;
}

std::string HistoryValueName(int index) { return "HISTORY_COLOR_" + std::to_string(index); }

COLORREF PopupSwatchColour(const ColourHistory& history, int item) {
    if (item >= 0 && item < kPopupHistoryCount) return history[item];
    if (item >= kPopupHistoryCount && item < kPopupItemCount) return StandardColours()[item - kPopupHistoryCount].colour;
    // The special items have negative indexes and end here too, as they have no swatch colour.
    return kColourInvalid;
}

int PopupCurrentItem(const ColourHistory& history, COLORREF colour, COLORREF defaultColour, bool hasDefault) {
    if (hasDefault && colour == defaultColour) return kItemAutomatic;
    // History slots come first, so a colour present in both parts is reported in the history.
    // White skips them and is found at item 63 even if a history slot holds it.
    for (int i = colour == kWhite ? kPopupHistoryCount : 0; i < kPopupItemCount; ++i)
        if (PopupSwatchColour(history, i) == colour) return i;
    return kItemPreview;
}

POINT PlaceColourPopup(const RECT& popup, const RECT& workArea, int ownerTop) {
    POINT at{popup.left, popup.top};
    const int width = popup.Width();
    const int height = popup.Height();
    // A popup 200 wide at x = 900 with the work area ending at 1000 moves to 800.
    if (at.x + width > workArea.right) at.x -= at.x + width - workArea.right;
    if (at.y + height > workArea.bottom) at.y = ownerTop - height;
    // These limits come last so that they win: a popup larger than the work area overhangs on the
    // right or bottom and keeps its top-left corner visible.
    at.x = std::max(at.x, workArea.left);
    at.y = std::max(at.y, workArea.top);
    return at;
}

std::string ColourToHex(COLORREF colour) {
    // Each component is one byte and prints as two digits, so six digits and the terminator fit.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

// The output is written only after all six digits have passed, so a refused text leaves it
// unchanged. Both letter cases are read: "ff8000" gives 255, 128, 0.
bool ColourFromHex(const std::string& text, COLORREF* colour) {
    if (text.size() != 6) return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[i * 2 + k];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
        }
        v[i] = value;
    }
    *colour = RGB(v[0], v[1], v[2]);
    return true;
}
