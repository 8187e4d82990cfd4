// The guided tour without the toolkit: what a step's id list in the language file means, and where
// the overlay puts its buttons, its speech bubble and the bubble's arrow.
#pragma once

#include <array>
#include <string>
#include <vector>

inline constexpr int kTourMenuBarMarker = -2;
inline constexpr int kTourTabControlId = 1001;

// A step as its ".ids" list describes it.
struct TourStepIds {
    bool dropped = false;
    bool menuBar = false;   // highlights the owner's menu bar
    int pageIndex = -1;     // side-panel page whose controls are named; -1: the main window's
    int showPage = -1;      // tab page to show during the step; -1: leave the tab
    std::vector<int> ids;   // control ids
};
TourStepIds ParseTourIds(const std::vector<int>& numbers);
// "1, -2,3" -> {1, -2, 3}; items that are no number are left out.
std::vector<int> ParseIntList(const std::string& text);

struct TourRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};
struct TourPoint {
    double x = 0, y = 0;
};

enum class TourPlacement { Centred, Below, Right, Left };

// Sizes in pixels at the overlay's DPI (scaleX, scaleY = DPI / 96).
struct TourGeometry {
    double overlayWidth = 0, overlayHeight = 0;
    TourRect client;     // the owner's client area in overlay coordinates
    TourRect highlight;  // empty: no highlight
    double scaleX = 1, scaleY = 1;
};

// The Back, Next and Close buttons, side by side, centred near the client's bottom.
std::array<TourRect, 3> TourButtonRects(const TourGeometry& g);

// Where the bubble goes and the room its text may take.
struct TourTextArea {
    TourPlacement placement = TourPlacement::Centred;
    TourRect area;
    double textWidth = 0;  // the width the text is laid out at
};
TourTextArea TourBubbleArea(const TourGeometry& g);

// The bubble for a measured text (tw x th, already whole numbers): where the text goes and the seven
// points of the outline with its arrow.
struct TourBubble {
    TourPlacement placement = TourPlacement::Centred;
    TourRect text;
    TourRect box;
    std::array<TourPoint, 7> outline{};
};
TourBubble TourBubbleShape(const TourGeometry& g, const TourTextArea& area, double tw, double th);

// The highlight grown by 3 pixels and clipped to the overlay.
TourRect TourHighlight(const TourRect& steps, double overlayWidth, double overlayHeight);
