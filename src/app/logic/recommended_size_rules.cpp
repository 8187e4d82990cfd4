/*
 * Computes the bar's new position for each scroll action and clamps every result, so a position
 * that starts outside the range is also brought back.
 */
#include "app/logic/recommended_size_rules.h"

#include <algorithm>

namespace {

// Floor and ceiling of a / 100 for any sign.
int FloorHundreds(int a) {
    // Integer division truncates towards zero, so each sign needs its own rounding: -50 gives -100
    // here and 0 in CeilHundreds.
    return (a >= 0 ? a / 100 : -((-a + 99) / 100)) * 100;
}
int CeilHundreds(int a) {
    return (a >= 0 ? (a + 99) / 100 : -(-a / 100)) * 100;
}

}  // namespace

int TextureSizeScroll(ETextureSizeScroll action, int pos, int thumb) {
    int p = pos;
    switch (action) {
        case ETextureSizeScroll::kLineLeft:
            p = pos - 1;
            break;
        case ETextureSizeScroll::kLineRight:
            p = pos + 1;
            break;
        case ETextureSizeScroll::kPageLeft:
            // From 250 this goes to 200, and from 300 also to 200; a page right from 250 or 200
            // gives 300.
            p = CeilHundreds(pos - 100);
            break;
        case ETextureSizeScroll::kPageRight:
            p = FloorHundreds(pos + 100);
            break;
        case ETextureSizeScroll::kThumbTrack:
            p = thumb;
            break;
        case ETextureSizeScroll::kThumbRelease:
            break;
        case ETextureSizeScroll::kLeft:
            p = kTextureSizeMin;
            break;
        case ETextureSizeScroll::kRight:
            p = kTextureSizeMax;
            break;
    }
    return std::clamp(p, kTextureSizeMin, kTextureSizeMax);
}
