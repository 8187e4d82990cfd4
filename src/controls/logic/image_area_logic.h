// The toolkit-free arithmetic of the zoomable image view: the zoom table and its steps, the mapping
// between image pixels and client pixels, zooming about a point, the selection's clamping, the grip
// zones around the selection, and the file size text of the status bar.
#pragma once

#include <string>

#include "platform/win_types.h"

inline constexpr int kZoomCount = 19;
inline constexpr int kZoomDefaultIndex = 5;  // 100%
int ZoomPercent(int index);                  // 0 outside the table
// One table step in (direction > 0) or out, kept inside the table.
int StepZoomIndex(int index, int direction);

// Drag modes and grip values.
inline constexpr int kDragNone = 0;
inline constexpr int kDragMove = 1;
inline constexpr int kDragResize = 2;
inline constexpr int kDragPan = 3;

struct Grip {
    int column = -1;  // 0 left, 1 middle, 2 right; -1 none
    int row = -1;     // 0 top, 1 middle, 2 bottom; -1 none
    bool IsNone() const { return column < 0 || row < 0; }
    bool IsInside() const { return column == 1 && row == 1; }
    friend bool operator==(const Grip&, const Grip&) = default;
};

// One axis of the view: where the scaled image starts in client pixels. margin is 1 (0 in view-only
// mode); the image is centred when it fits, else it starts at margin - scroll.
int ImageAxisOffset(int clientSize, int imageSize, double zoom, int margin, int scroll);
// The scaled size along one axis.
int ScaledExtent(int imageSize, double zoom);
// The scroll range along one axis (not below 0).
int ScrollRange(int clientSize, int imageSize, double zoom, int margin);
// Image coordinate to client coordinate and back (floor).
int ImageToClientAxis(int coordinate, int offset, double zoom);
int ClientToImageAxis(int coordinate, int offset, int percent);

// The scroll position along one axis that keeps the image point under client position `pointer` in
// place when the zoom changes from `oldPercent` to `newPercent`, clamped to the new range.
int ScrollForZoomAbout(int pointer, int clientSize, int imageSize, int margin, int scroll, int oldPercent,
                       int newPercent);

// Clamps a selection inside an image of width x height: a move keeps the size; a resize with a left
// (top) grip moves the left (top) edge to keep the minimum; the result is never reversed.
struct SelectionLimits {
    int minWidth = 1;
    int minHeight = 1;
    int maxWidth = 0;  // 0: none
    int maxHeight = 0;
};
void ClampSelection(RECT& selection, int width, int height, int dragMode, Grip grip,
                    const SelectionLimits& limits = {});

// The grip under a client point. `selection` is in client coordinates; `grip` = MulDiv(4, DPI, 96).
Grip HitSelectionGrip(POINT point, const RECT& client, const RECT& selection, int grip, bool viewOnly,
                      bool canScroll);

// A resize drag: the edges the grip names take the image point.
void ResizeSelection(RECT& selection, Grip grip, POINT imagePoint);

// A file size for the status bar: "500 B", "2.0 KB", "1.0 MB" (divided by 1024 while at least 1024).
std::string FormatFileSize(unsigned long long bytes);
// The zoom text "%g%%".
std::string FormatZoomPercent(int percent);
