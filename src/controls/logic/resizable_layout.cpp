/*
 * Computes where a dialog and its controls go, using plain rectangles and numbers. MakeAnchorEntry
 * turns a control's position into offsets from percentage points at the registration DPI, and
 * AnchorRect turns them back into pixels for a new size and DPI. Scrolling works in steps relative
 * to the current position, which ClampScrollStep then limits to the range. Placement strings are
 * parsed and written as comma-separated ints, and the last functions bring a rectangle onto a work
 * area. Apart from the entries held by CAnchorList, nothing is kept between calls.
 */
#include "controls/logic/resizable_layout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/dpi_info.h"

int RoundHalfAway(double value) {
    const double r = std::round(value);  // std::round rounds halves away from zero
    // Saturates before the cast, because converting a double outside the int range is undefined
    // behaviour.
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

namespace {

// v * to / from, rounded; v unchanged when either DPI is unknown.
int Convert(int v, int to, int from) {
    // Going through double avoids int overflow in the product. 100 pixels from 144 to 96 DPI give
    // 66.67, hence 67.
    if (to <= 0 || from <= 0 || to == from) return v;
    return RoundHalfAway(static_cast<double>(v) * to / from);
}

double Ratio(int current, int registered) {
    // An unrecorded DPI must not scale anything, so offsets registered before initialisation are
    // used as they are.
    if (current == 0 || registered == 0) return 1.0;
    return static_cast<double>(current) / registered;
}

int Percent(int size, int percent) {
    return RoundHalfAway(static_cast<double>(size) * percent / 100.0);
}

}  // namespace

AnchorEntry MakeAnchorEntry(void* window, ANCHOR topLeft, ANCHOR bottomRight, const RECT& layout,
                            const RECT& control, DPI_PAIR init, DPI_PAIR current, bool countsForScroll) {
    AnchorEntry entry;
    entry.window = window;
    entry.topLeft = topLeft;
    entry.bottomRight = bottomRight;
    // Returns before any offset or DPI is set. AnchorRect has no test for NOANCHOR and would take
    // -1 as a percentage, so callers have to skip such entries.
    if (topLeft == NOANCHOR) {
        entry.countsForScroll = false;
        return entry;
    }
    entry.countsForScroll = countsForScroll;
    RECT l = layout;
    RECT c = control;
    // Brings both rectangles from the current DPI back to the initial one, so that entries
    // registered after a DPI change share a scale with the earlier ones.
    if (init.IsSet()) {
        for (RECT* r : {&l, &c}) {
            r->left = Convert(r->left, init.x, current.x);
            r->right = Convert(r->right, init.x, current.x);
            r->top = Convert(r->top, init.y, current.y);
            r->bottom = Convert(r->bottom, init.y, current.y);
        }
    }
    if (bottomRight == NOANCHOR) entry.bottomRight = topLeft;
    const int w = l.Width();
    const int h = l.Height();
    // The offset is what remains after the percentage point. With a layout 400 wide and a right
    // anchor of 100 percent, a right edge at 390 gives -10; AnchorRect puts it at 590 when the
    // width is 600.
    entry.topLeftOffset = {c.left - Percent(w, entry.topLeft.x), c.top - Percent(h, entry.topLeft.y)};
    entry.bottomRightOffset = {c.right - Percent(w, entry.bottomRight.x),
                               c.bottom - Percent(h, entry.bottomRight.y)};
    // Must be the DPI the offsets were converted to, since AnchorRect scales by current / dpi.
    entry.dpi = init;
    return entry;
}

RECT AnchorRect(const AnchorEntry& e, int width, int height, DPI_PAIR current) {
    // Only the offsets are scaled, because width and height are already in current pixels. An
    // offset of -10 registered at 96 DPI becomes -15 at 144, so a 100 percent anchor in a width of
    // 900 gives 885.
    const double rx = Ratio(current.x, e.dpi.x);
    const double ry = Ratio(current.y, e.dpi.y);
    RECT r;
    r.left = RoundHalfAway(e.topLeftOffset.x * rx) + Percent(width, e.topLeft.x);
    r.top = RoundHalfAway(e.topLeftOffset.y * ry) + Percent(height, e.topLeft.y);
    r.right = RoundHalfAway(e.bottomRightOffset.x * rx) + Percent(width, e.bottomRight.x);
    r.bottom = RoundHalfAway(e.bottomRightOffset.y * ry) + Percent(height, e.bottomRight.y);
    // Keeps left and top fixed when the anchors have crossed in a small layout, and gives up the
    // far edge.
    if (r.left >= r.right) r.right = r.left + 1;
    if (r.top >= r.bottom) r.bottom = r.top + 1;
    return r;
}

void CAnchorList::Add(const AnchorEntry& entry) {
    // Removing first keeps the window unique, which Find relies on when it returns the first
    // match.
    Remove(entry.window);
    m_entries.push_back(entry);
}

AnchorEntry* CAnchorList::Find(const void* window) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const AnchorEntry& e) { return e.window == window; });
    // The pointer refers into the vector, so a later Add, Remove or Clear can invalidate it.
    return it == m_entries.end() ? nullptr : &*it;
}

bool CAnchorList::Remove(const void* window) {
    const auto before = m_entries.size();
    std::erase_if(m_entries, [&](const AnchorEntry& e) { return e.window == window; });
    return m_entries.size() != before;
}

RECT ExtendToMinimumHeight(const RECT& client, int windowHeight, int minHeight96, int dpiY) {
    RECT r = client;
    const int minHeight = RoundHalfAway(static_cast<double>(minHeight96) * dpiY / 96.0);
    // The shortage is measured on the window but added to the client rectangle. A minimum of 400
    // at 144 DPI is 600, so a window 540 high extends the bottom by 60.
    if (windowHeight < minHeight) r.bottom += minHeight - windowHeight;
    return r;
}

int To96(int value, int dpi) {
    return dpi > 0 ? MulDiv(value, 96, dpi) : value;
}

SIZE MinTrackSize(SIZE minimum96, SIZE extra96, DPI_PAIR dpi) {
    // Adding before scaling means a single rounding: (300 + 20) at 144 DPI is 480.
    return {MulDiv(minimum96.cx + extra96.cx, dpi.x, 96), MulDiv(minimum96.cy + extra96.cy, dpi.y, 96)};
}

SIZE MinSizeExtra96(SIZE extra, DPI_PAIR dpi) {
    return {To96(std::max(0, extra.cx), dpi.x), To96(std::max(0, extra.cy), dpi.y)};
}

int ScrollRange(const std::vector<RECT>& counted, int clientHeight) {
    // Large start value for the minimum search; it stays out of the result because the function
    // returns early without a positive bottom.
    int margin = 1000000;
    int bottom = 0;
    for (const RECT& r : counted) {
        margin = std::min(margin, r.left);
        bottom = std::max(bottom, r.bottom);
    }
    if (bottom <= 0) return 0;
    // The smallest left also serves as the margin under the lowest control. Bottom 500, left 10
    // and a client height of 300 give 210 / 4 = 52.
    const int range = (bottom + margin - clientHeight) / kScrollUnit;
    return std::max(0, range);
}

// The result is a change relative to position and is not limited here; ClampScrollStep does that.
// A page of 0 still moves by one unit.
int ScrollStep(ScrollAction action, int position, int page, int range, int track) {
    switch (action) {
        case ScrollAction::kLineUp:
            return -1;
        case ScrollAction::kLineDown:
            return 1;
        case ScrollAction::kPageUp:
            return -std::max(page, 1);
        case ScrollAction::kPageDown:
            return std::max(page, 1);
        case ScrollAction::kTrack:
            return track - position;
        case ScrollAction::kTop:
            return -position;
        case ScrollAction::kBottom:
            return range - position;
        case ScrollAction::kOther:
            break;
    }
    return 0;
}

int WheelStep(int wheelDelta, int range) {
    if (wheelDelta == 0) return 0;
    // Only the sign of the wheel delta counts, not its size. A range of 119 gives 5, 120 gives 6
    // and 400 gives 20.
    const int step = range < 120 ? 5 : range / 20;
    return wheelDelta < 0 ? step : -step;
}

int ClampScrollStep(int position, int step, int range) {
    // The inner max keeps the bounds ordered for a negative range. At position 50 of 52 a step of
    // 5 becomes 2, and a position of 60 is pulled back by 8 even with a step of 0.
    const int target = std::clamp(position + step, 0, std::max(0, range));
    return target - position;
}

RECT DpiChangeRect(const RECT& r, const RECT& suggested, DPI_PAIR previous, DPI_PAIR next, bool inSizeMove) {
    RECT out = r;
    const int width = r.Width();
    const int height = r.Height();
    // The window already has the proposed width, so growing it again would scale it twice.
    if (width == suggested.Width()) return out;
    const int dW = Convert(width, next.x, previous.x) - width;
    const int dH = Convert(height, next.y, previous.y) - height;
    const int spread = suggested.Width() - width;
    if (inSizeMove && spread != 0) {
        // Splits the growth as the suggestion does. A window at left 100, 400 wide, going from 96
        // to 144 DPI grows by 200; if the suggested left is 50 with width 600, k is 50, so left
        // moves by 50 and right by 150.
        const int k = RoundHalfAway(static_cast<double>(r.left - suggested.left) * dW / spread);
        out.left -= k;
        out.right += dW - k;
    } else {
        out.right += dW;
    }
    out.bottom += dH;
    return out;
}

SIZE DpiChangeMinimum96(const RECT& r, SIZE extra96, DPI_PAIR next) {
    // MinTrackSize adds the extra again, so it is taken off here. Width 600 at 144 DPI with an
    // extra of 20 gives (600 - 30) in 96-DPI units, 380, and (380 + 20) scales back to 600.
    const int extraW = RoundHalfAway(static_cast<double>(next.x) * extra96.cx / 96.0);
    const int extraH = RoundHalfAway(static_cast<double>(next.y) * extra96.cy / 96.0);
    return {To96(r.Width() - extraW, next.x), To96(r.Height() - extraH, next.y)};
}

bool IsMinimisedShowCmd(int showCmd) {
    return showCmd == SW_SHOWMINIMIZED || showCmd == SW_MINIMIZE || showCmd == SW_SHOWMINNOACTIVE ||
           showCmd == SW_FORCEMINIMIZE;
}

std::optional<std::vector<int>> ParseIntList(const std::string& text, std::size_t count) {
    std::vector<int> values;
    const char* p = text.c_str();
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        char* end = nullptr;
        // strtol reports overflow through errno but does not clear it on success, so an old ERANGE
        // would reject a good number.
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        // No digits means an empty item, as in "1,,2" or after a trailing comma. The int limits
        // matter where long is wider than int.
        if (end == p || errno == ERANGE || v > INT_MAX || v < INT_MIN) return std::nullopt;
        values.push_back(static_cast<int>(v));
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        if (*p != ',') return std::nullopt;
        ++p;
    }
    if (values.size() != count) return std::nullopt;
    return values;
}

CPlacementString ParsePlacement(const std::string& text) {
    CPlacementString out;
    // ParseIntList demands the exact count, so at most one of the three forms can match a text.
    if (auto v = ParseIntList(text, 6)) {
        out.form = CPlacementString::kRect;
        out.rect = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
        out.showCmd = (*v)[4];
        out.flags = (*v)[5];
    } else if (auto v4 = ParseIntList(text, 4)) {
        out.form = CPlacementString::kPosition;
        // Right and bottom repeat left and top, so this form carries no size.
        out.rect = {(*v4)[0], (*v4)[1], (*v4)[0], (*v4)[1]};
        out.showCmd = (*v4)[2];
        out.flags = (*v4)[3];
    } else if (auto v2 = ParseIntList(text, 2)) {
        out.form = CPlacementString::kSize;
        out.rect = {0, 0, (*v2)[0], (*v2)[1]};
    }
    return out;
}

namespace {

std::string FormatInts(std::initializer_list<int> values) {
    std::string out;
    // The longest int, -2147483648, takes 11 characters plus the terminator.
    char buffer[16];
    for (int v : values) {
        if (!out.empty()) out += ',';
        std::snprintf(buffer, sizeof buffer, "%d", v);
        out += buffer;
    }
    return out;
}

}  // namespace

std::string FormatPlacementRect(const RECT& n, int showCmd, int flags) {
    return FormatInts({n.left, n.top, n.right, n.bottom, showCmd, flags});
}

std::string FormatPlacementPosition(int left, int top, int showCmd, int flags) {
    return FormatInts({left, top, showCmd, flags});
}

std::string FormatPosition(int left, int top) {
    return FormatInts({left, top});
}

RECT PlacementRectToSave(const RECT& normal, DPI_PAIR init, DPI_PAIR lastChange) {
    RECT r = normal;
    if (!lastChange.IsSet() || !init.IsSet()) return r;
    // Only the size is converted; left and top stay. A width of 900 after a change to 144 DPI is
    // written as 600 if the window started at 96.
    r.right = r.left + Convert(normal.Width(), init.x, lastChange.x);
    r.bottom = r.top + Convert(normal.Height(), init.y, lastChange.y);
    return r;
}

RECT CenterOnOwner(const RECT& owner, int width, int height) {
    const int d = width - owner.Width();
    const int e = height - owner.Height();
    return {owner.left - d / 2, owner.top - e / 2, owner.right + (d + 1) / 2, owner.bottom + (e + 1) / 2};
}

namespace {

RECT Intersect(const RECT& a, const RECT& b) {
    // Rectangles that do not meet give a width or height of zero or less, which callers must test
    // before using the result.
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Squared distance between the rectangle's centre and the area (0 inside it).
long long Distance(const RECT& rect, const RECT& area) {
    // 64-bit arithmetic keeps the sum and the squares from overflowing on extreme stored
    // coordinates.
    const long long cx = (static_cast<long long>(rect.left) + rect.right) / 2;
    const long long cy = (static_cast<long long>(rect.top) + rect.bottom) / 2;
    const long long dx = cx < area.left ? area.left - cx : cx > area.right ? cx - area.right : 0;
    const long long dy = cy < area.top ? area.top - cy : cy > area.bottom ? cy - area.bottom : 0;
    return dx * dx + dy * dy;
}

}  // namespace

bool IsRectShown(const RECT& rect, const std::vector<RECT>& workAreas) {
    // A rectangle 20 wide needs 20 pixels, one 500 wide needs 32. The lower bound of 1 stops an
    // empty rectangle from counting as shown. Parts on two areas are not added up.
    const int needW = std::min(32, std::max(1, rect.Width()));
    const int needH = std::min(32, std::max(1, rect.Height()));
    for (const RECT& area : workAreas) {
        const RECT common = Intersect(rect, area);
        if (common.Width() >= needW && common.Height() >= needH) return true;
    }
    return false;
}

RECT RescueOnScreen(const RECT& rect, const std::vector<RECT>& workAreas) {
    if (workAreas.empty() || IsRectShown(rect, workAreas)) return rect;
    const RECT* nearest = &workAreas.front();
    for (const RECT& area : workAreas)
        if (Distance(rect, area) < Distance(rect, *nearest)) nearest = &area;
    const RECT& a = *nearest;
    // The size is limited before the position, whose bounds depend on w and h. On an area of
    // 0..1920 a rectangle 800 wide at left 3000 moves to 1120.
    const int w = std::clamp(rect.Width(), 1, std::max(1, a.Width()));
    const int h = std::clamp(rect.Height(), 1, std::max(1, a.Height()));
    const int left = std::clamp(rect.left, a.left, a.right - w);
    const int top = std::clamp(rect.top, a.top, a.bottom - h);
    return {left, top, left + w, top + h};
}

RECT WorkAreaOf(const RECT& rect, const std::vector<RECT>& workAreas) {
    if (workAreas.empty()) return {};
    const long long cx = (static_cast<long long>(rect.left) + rect.right) / 2;
    const long long cy = (static_cast<long long>(rect.top) + rect.bottom) / 2;
    for (const RECT& area : workAreas)
        if (cx >= area.left && cx < area.right && cy >= area.top && cy < area.bottom) return area;
    const RECT* best = nullptr;
    long long bestOverlap = 0;
    for (const RECT& area : workAreas) {
        const RECT common = Intersect(rect, area);
        const long long overlap = common.Width() > 0 && common.Height() > 0
                                      ? static_cast<long long>(common.Width()) * common.Height()
                                      : 0;
        // The strict comparison lets the first area win a tie, and an overlap of 0 never selects
        // one.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &area;
        }
    }
    if (best) return *best;
    best = &workAreas.front();
    for (const RECT& area : workAreas)
        if (Distance(rect, area) < Distance(rect, *best)) best = &area;
    return *best;
}

RECT FitOnWorkArea(const RECT& rect, const std::vector<RECT>& workAreas) {
    if (workAreas.empty()) return rect;
    const RECT a = WorkAreaOf(rect, workAreas);
    const int w = std::clamp(rect.Width(), 1, std::max(1, a.Width()));
    const int h = std::clamp(rect.Height(), 1, std::max(1, a.Height()));
    // Unlike RescueOnScreen this also moves a rectangle that is partly visible. The inner max
    // keeps the clamp bounds ordered even if the area is narrower than w.
    const int left = std::clamp(rect.left, a.left, std::max(a.left, a.right - w));
    const int top = std::clamp(rect.top, a.top, std::max(a.top, a.bottom - h));
    return {left, top, left + w, top + h};
}
