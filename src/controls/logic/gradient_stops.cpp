/*
 * Turns a list of colour stops into a lookup table and converts between stop positions, pixel
 * columns and table entries for the bar that edits them. BuildGradientTable reads the stops in the
 * order given, so NormalizeGradientStops should have run on the list first. MoveGradientStop and
 * InsertGradientStop then keep that order without a new sort. Both can shift other stops, so
 * indices held from before an edit may no longer fit.
 */
#include "controls/logic/gradient_stops.h"

#include <algorithm>
#include <cmath>

namespace {

// The result runs from 0 to 512 inclusive: 512 serves as the end bound of a fill and is not a
// readable entry. Position 0.5 gives slot 256.
int TableSlot(double position) {
    const double p = std::clamp(position, 0.0, 1.0);
    return std::clamp(static_cast<int>(p * kGradientTableSize), 0, kGradientTableSize);
}

std::uint32_t Interpolate(std::uint32_t a, std::uint32_t b, double t) {
    std::uint32_t out = 0;
    // Each 8-bit channel is blended on its own, so the channel order does not matter. Adding 0.5
    // before the cast rounds: 0 and 255 at t = 0.5 give 127.5 + 0.5 = 128.
    for (int shift = 0; shift < 32; shift += 8) {
        const double ca = (a >> shift) & 0xFF;
        const double cb = (b >> shift) & 0xFF;
        const int v = std::min(255, static_cast<int>(ca * (1.0 - t) + cb * t + 0.5));
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

}  // namespace

void NormalizeGradientStops(std::vector<GradientStop>& stops) {
    for (GradientStop& s : stops) {
        // NaN counts as 0 so that it cannot break the ordering below.
        s.position = std::isnan(s.position) ? 0.0 : std::clamp(s.position, 0.0, 1.0);
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    if (stops.empty()) {
        stops = {GradientStop{0xFF000000, 0.0}, GradientStop{0xFFFFFFFF, 1.0}};
    } else if (stops.size() == 1) {
        if (stops[0].position < 1.0)
            stops.push_back(GradientStop{stops[0].colour, 1.0});
        else
            stops.insert(stops.begin(), GradientStop{stops[0].colour, 0.0});
    }
}

void BuildGradientTable(const std::vector<GradientStop>& stops, std::uint32_t* table) {
    if (stops.empty()) {
        std::fill(table, table + kGradientTableSize, 0u);
        return;
    }
    // Entries before the first stop take its plain colour: a first stop at 0.25 fills entries 0 to
    // 127.
    int prev = TableSlot(stops[0].position);
    std::fill(table, table + prev, stops[0].colour);
    for (size_t k = 1; k < stops.size(); ++k) {
        // Slots never run backwards, whatever order a caller left the stops in.
        const int n = std::max(prev, TableSlot(stops[k].position));
        // Entry n is left to the next segment, so t stays below 1. With slots 128 and 256, entry
        // 192 gets t = 0.5. When n equals prev the loop does not run, which also avoids a division
        // by zero.
        for (int j = prev; j < n; ++j)
            table[j] =
                Interpolate(stops[k - 1].colour, stops[k].colour, static_cast<double>(j - prev) / (n - prev));
        prev = n;
    }
    std::fill(table + prev, table + kGradientTableSize, stops.back().colour);
}

std::uint32_t GradientTableColourAt(const std::uint32_t* table, double position) {
    // std::clamp lets NaN through, and converting that to an index would be undefined, hence the
    // separate test.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    return table[std::clamp(static_cast<int>(p * (kGradientTableSize - 1)), 0, kGradientTableSize - 1)];
}

int GradientBarGeometry::MarkerLeft(double p) const {
    // With left 0, right 216, border 2 and markers 12 wide the travel is 200 pixels, so position
    // 0.5 puts the marker at 102.
    return static_cast<int>((right - left - 2 * border - markerWidth) * p) + left + border;
}

int GradientBarGeometry::StopAt(const std::vector<GradientStop>& stops, int x) const {
    for (size_t i = 0; i < stops.size(); ++i) {
        const int mx = MarkerLeft(stops[i].position);
        // Both ends count, so a marker answers to markerWidth + 1 columns; where markers overlap,
        // the lower index wins.
        if (mx <= x && x <= mx + markerWidth) return static_cast<int>(i);
    }
    return -1;
}

double GradientBarGeometry::PositionAt(int x) const {
    const int span = right - left - 2 * border - markerWidth - 2;
    if (span <= 0) return 0.0;
    // The column is taken as the marker's centre, so half a marker comes off first. In a bar from
    // 0 to 216 with border 2 and markers of 12, column 109 gives 99 * 1000 / 198 = 500, so 0.5.
    const double thousandths = std::round((x - markerWidth / 2 - border - left - 2) * 1000.0 / span);
    return std::clamp(thousandths / 1000.0, 0.0, 1.0);
}

int GradientBarGeometry::TableIndexForColumn(int x) const {
    const int half = markerWidth / 2;
    const int width = right - left - 2 * half;
    const double f = width > 0 ? std::clamp(static_cast<double>(x - left - half) / width, 0.0, 1.0) : 0.0;
    return std::clamp(static_cast<int>(f * (kGradientTableSize - 1)), 0, kGradientTableSize - 1);
}

double RoundGradientPosition(double position) {
    return std::round(position * 100.0) / 100.0;
}

int MoveGradientStop(std::vector<GradientStop>& stops, int index, double position) {
    if (index < 0 || index >= static_cast<int>(stops.size())) return index;
    stops[index].position = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    // The strict comparison stops at a stop with an equal position, so a dragged stop does not
    // jump over it and swap the sides of a hard edge.
    while (index > 0 && stops[index - 1].position > stops[index].position) {
        std::swap(stops[index - 1], stops[index]);
        --index;
    }
    while (index + 1 < static_cast<int>(stops.size()) && stops[index + 1].position < stops[index].position) {
        std::swap(stops[index + 1], stops[index]);
        ++index;
    }
    return index;
}

int InsertGradientStop(std::vector<GradientStop>& stops, double position, std::uint32_t colour) {
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    const auto at =
        std::find_if(stops.begin(), stops.end(), [p](const GradientStop& s) { return s.position > p; });
    // Taken before the insertion, which invalidates the iterator.
    const auto index = at - stops.begin();
    stops.insert(at, GradientStop{colour, p});
    return static_cast<int>(index);
}

bool GradientMidpoint(const std::vector<GradientStop>& stops, int selected, double* position) {
    if (stops.size() < 2) return false;
    // With the last stop selected, the pair to its left is used.
    const int i = std::clamp(selected, 0, static_cast<int>(stops.size()) - 2);
    const double mid = RoundGradientPosition((stops[i].position + stops[i + 1].position) / 2.0);
    // Rounding can land on an end: 0.50 and 0.51 leave no hundredth between them, so nothing is
    // stored.
    if (!(stops[i].position < mid && mid < stops[i + 1].position)) return false;
    *position = mid;
    return true;
}
