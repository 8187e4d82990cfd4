// The arithmetic of the maximum-texture-size bar of the recommended size dialog. Toolkit-free.
#pragma once

inline constexpr int kTextureSizeMin = 100;
inline constexpr int kTextureSizeMax = 8192;

// What one scroll action does to the bar's position `pos`; `thumb` is the thumb position of a drag.
enum class ETextureSizeScroll { kLineLeft, kLineRight, kPageLeft, kPageRight, kThumbTrack, kThumbRelease, kLeft, kRight };
// The new position, held to kTextureSizeMin..kTextureSizeMax: a line moves by 1, a page to the next
// multiple of 100 below or above, the ends to the range's ends; the thumb's release keeps `pos`.
int TextureSizeScroll(ETextureSizeScroll action, int pos, int thumb);
