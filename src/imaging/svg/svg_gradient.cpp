// Gradients of an SVG document: stops, gradient records and the colour ramp built when a gradient ends.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "imaging/color_hsl.h"
#include "imaging/svg/svg_document.h"

namespace {

// Ramps longer than this are cut to it: a file cannot make a gradient allocate without bound.
constexpr long kMaxRampLength = 1 << 20;

double Clamp01(double v) {
    // The negated comparison also sends NaN to 0, which a plain v < 0 would let through.
    if (!(v >= 0.0)) return 0.0;
    return v > 1.0 ? 1.0 : v;
}

// Rounds towards minus infinity, where plain division rounds towards zero: -1 gives -1, -256 gives
// -1 and -257 gives -2.
int FloorDiv256(int v) {
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

// The weight j runs from 0 to 256, and both ends are exact: 0 returns c0 and 256 returns c1.
// Halfway from 255 to 0, -32640 floors to -128 and the result is 127.
agg::int8u Blend(agg::int8u c0, agg::int8u c1, int j) {
    return agg::int8u(c0 + FloorDiv256((int(c1) - int(c0)) * j));
}

// Runs of equal directions: the drawn direction is used, except that a direction drawn again right
// after a single step is turned round, so the jitter does not drift one way for long.
struct DirectionRun {
    int last = 1;
    int counter = 1;
    // The counter is only ever 0 or 1, and last keeps the drawn direction, not the returned one.
    // On a fresh object, four draws of -1 return -1, -1, +1, -1, while a first draw of +1 is
    // already reversed.
    int Next(int drawn) {
        if (drawn == last) {
            if (counter != 1) {
                ++counter;
                return drawn;
            }
            counter = 0;
            return -drawn;
        }
        last = drawn;
        counter = 0;
        return drawn;
    }
};

}  // namespace

// Fills the ramp segment by segment between neighbouring stops, with a flat segment at either end
// where the stops do not reach 0 or 1. No stops give an empty ramp, and a single stop gives one
// entry whatever the colour count or noise.
std::vector<agg::rgba8> BuildSvgColorRamp(const std::vector<SvgGradientStop>& stops, int colorCount,
                                          double hueNoise, double lightnessNoise) {
    const int n = int(stops.size());
    if (n == 0) return {};
    if (n == 1) return {stops[0].color};

    const int padStart = stops[0].offset > 0 ? 1 : 0;
    const int padEnd = stops[size_t(n - 1)].offset < 1 ? 1 : 0;
    // Without a colour count each segment adds 256 entries. Stops at 0.25 and 1 need a leading
    // pad, so the length is 512: entries 0 to 127 are flat and the other 384 are blended.
    long length = colorCount > 0 ? colorCount : long(n - 1 + padStart + padEnd) * 256;
    length = std::min(length, kMaxRampLength);
    const int L = int(length);
    std::vector<agg::rgba8> ramp(size_t(L), agg::rgba8(0, 0, 0, 0));

    const bool noisy = hueNoise > 0 || lightnessNoise > 0;
    // The fixed seed makes the same stops and settings give the same ramp on every build.
    std::mt19937 generator(135);
    DirectionRun hueRun, lightRun;
    auto addNoise = [&](int i) {
        // The first and last entries keep their exact colours and use up no random numbers.
        if (!noisy || i <= 0 || i >= L - 1) return;
        // Four numbers are drawn per entry in this order, even if one kind of noise is zero.
        // Reordering or skipping a draw would change the noise of the entries that follow.
        double uH = generator() / 4294967295.0;
        double uL = generator() / 4294967295.0;
        double vH = generator() / 4294967295.0;
        double vL = generator() / 4294967295.0;
        int dH = hueRun.Next(uH < 0.5 ? 1 : -1);
        int dL = lightRun.Next(uL < 0.5 ? 1 : -1);
        agg::rgba8& c = ramp[size_t(i)];
        CColorHsl hsl(RGB(c.r, c.g, c.b));
        hsl.SetHue(hsl.GetHue() + vH * 180.0 * hueNoise * dH);
        hsl.SetLightness(hsl.GetLightness() + vL * lightnessNoise * dL);
        c.r = agg::int8u(hsl.GetRed());
        c.g = agg::int8u(hsl.GetGreen());
        c.b = agg::int8u(hsl.GetBlue());
    };

    int a = 0;
    // Segment -1 is the leading pad, 0 to n - 2 lie between stops s and s + 1, and n - 1 is the
    // trailing pad.
    for (int s = -padStart; s <= n - 2 + padEnd; ++s) {
        // Testing for the trailing pad first avoids reading a stop past the end. Two stops with
        // equal offsets give an empty segment, hence a hard colour edge.
        int b = s == n - 1 ? L : int(double(L) * stops[size_t(s + 1)].offset);
        b = std::clamp(b, 0, L);
        // The last blended segment divides by one less, so its final entry reaches the last stop's
        // colour: with 256 entries, 255 / 255 gives weight 256. Other segments end at 255, because
        // the next one begins with the full colour.
        const int e = s == n - 2 ? 1 : 0;
        for (int i = a; i < b; ++i) {
            if (s == -1) {
                ramp[size_t(i)] = stops[0].color;
            } else if (s == n - 1) {
                ramp[size_t(i)] = stops[size_t(n - 1)].color;
            } else {
                const agg::rgba8& c0 = stops[size_t(s)].color;
                const agg::rgba8& c1 = stops[size_t(s + 1)].color;
                int j = int(double(i - a) / double(std::max(1, b - a - e)) * 256.0 + 0.5);
                ramp[size_t(i)] = agg::rgba8(Blend(c0.r, c1.r, j), Blend(c0.g, c1.g, j), Blend(c0.b, c1.b, j),
                                             Blend(c0.a, c1.a, j));
            }
            addNoise(i);
        }
        a = b;
    }
    return ramp;
}

// Opens the gradient as a shape record that is not displayed, with an identity transform. Stops
// left over from an earlier gradient mean that EndGradient did not complete.
void CSvgDocument::BeginGradient() {
    if (!m_stops.empty()) throw agg::exception("color_gradient : Previous gradient not finished");
    BeginPath(SvgKind::Shape);
    m_gradientOpen = true;
    SvgAttributes& cur = CurrentAttributes();
    cur.transform.reset();
    cur.display = 0;
}

void CSvgDocument::BeginStop() {
    if (!m_gradientOpen) throw agg::exception("color_gradient : 'gradient' not opened");
    m_stopOffset = 0.0;
    m_stopColor = agg::rgba8(0, 0, 0, 255);
    m_stopOpen = true;
}

void CSvgDocument::SetStopColor(agg::rgba8 rgba, bool alphaGiven) {
    if (!m_gradientOpen || !m_stopOpen)
        throw agg::exception("color_gradient : 'gradient' or 'stop' not opened");
    // A colour without its own alpha keeps the current one, so an opacity set before the colour
    // survives.
    agg::int8u alpha = m_stopColor.a;
    m_stopColor = rgba;
    if (!alphaGiven) m_stopColor.a = alpha;
}

void CSvgDocument::SetStopOpacity(double v) {
    if (!m_gradientOpen || !m_stopOpen)
        throw agg::exception("color_gradient : 'gradient' or 'stop' not opened");
    // Rounds to the nearest byte, so 0.5 becomes 128.
    m_stopColor.a = agg::int8u(Clamp01(v) * 255.0 + 0.5);
}

void CSvgDocument::SetStopOffset(double v) {
    if (!m_gradientOpen || !m_stopOpen)
        throw agg::exception("color_gradient : 'gradient' or 'stop' not opened");
    m_stopOffset = Clamp01(v);
}

void CSvgDocument::EndStop() {
    if (!m_gradientOpen || !m_stopOpen)
        throw agg::exception("color_gradient : 'gradient' or 'stop' not opened");
    // A stop joins the list only here, so its colour, opacity and offset may be set in any order
    // before this call.
    m_stops.push_back({m_stopOffset, m_stopColor});
    m_stopOpen = false;
}

namespace {

SvgLength ToBoxPercent(SvgLength l, int units) {
    // With units 1, plain numbers are fractions of the box, so 0.25 becomes 25 percent; values
    // already in percent pass through.
    if (units == 1 && l.unit == 0) return SvgLength(l.value * 100.0, 1);
    return l;
}

// What linear and radial gradients share: units, spread, the noise and colour-count extensions and the
// gradient it inherits from.
void SetGradientCommon(const CSvgDocument& doc, SvgAttributes& cur, int units, int spread, double hueNoise,
                       double lightnessNoise, int colorCount, int gradientFilter, const char* hrefId) {
    cur.gradientUnits = agg::int8u(units);
    cur.spreadMethod = spread;
    cur.hueNoise = hueNoise;
    cur.lightnessNoise = lightnessNoise;
    cur.colorCount = colorCount;
    cur.gradientFilter = gradientFilter;
    // A null or empty id means no inheritance, while an id that cannot be found raises an error.
    if (hrefId && *hrefId) {
        int index = doc.FindRecordIndex(hrefId);
        if (index < 0) throw agg::exception("gradient : Xlink element not found");
        cur.hasHref = 1;
        cur.hrefIndex = index;
    }
}

}  // namespace

void CSvgDocument::SetLinearGradient(SvgLength x1, SvgLength y1, SvgLength x2, SvgLength y2, int units,
                                     int spread, double hueNoise, double lightnessNoise, int colorCount,
                                     int gradientFilter, const char* hrefId) {
    SvgAttributes& cur = CurrentAttributes();
    cur.isGradient = 1;
    cur.gradientType = 0;
    cur.geometry[0] = ToBoxPercent(x1, units);
    cur.geometry[1] = ToBoxPercent(y1, units);
    cur.geometry[2] = ToBoxPercent(x2, units);
    cur.geometry[3] = ToBoxPercent(y2, units);
    SetGradientCommon(*this, cur, units, spread, hueNoise, lightnessNoise, colorCount, gradientFilter, hrefId);
}

void CSvgDocument::SetRadialGradient(SvgLength cx, SvgLength cy, SvgLength r, SvgLength fx, SvgLength fy,
                                     SvgLength fr, int units, int spread, double hueNoise,
                                     double lightnessNoise, int colorCount, int gradientFilter,
                                     const char* hrefId) {
    SvgAttributes& cur = CurrentAttributes();
    cur.isGradient = 1;
    cur.gradientType = 1;
    cur.geometry[0] = ToBoxPercent(cx, units);
    cur.geometry[1] = ToBoxPercent(cy, units);
    // The focal point takes slots 2 and 3, while both radii go to fields of their own, so the
    // slots do not follow the parameter order.
    cur.geometry[2] = ToBoxPercent(fx, units);
    cur.geometry[3] = ToBoxPercent(fy, units);
    cur.radius = ToBoxPercent(r, units);
    cur.focalRadius = ToBoxPercent(fr, units);
    SetGradientCommon(*this, cur, units, spread, hueNoise, lightnessNoise, colorCount, gradientFilter, hrefId);
}

// A gradient with no stops copies the finished table of the one it refers to, so that one must
// have been ended earlier. Its own colour count and noise have no effect on the copy.
void CSvgDocument::BuildColorRamp(SvgAttributes& gradient) {
    if (m_stops.empty()) {
        if (!gradient.hasHref) throw agg::exception("color_gradient : 'gradient' without 'stop'");
        if (size_t(gradient.hrefIndex) < m_records.size())
            gradient.colorTable = m_records[size_t(gradient.hrefIndex)].colorTable;
        return;
    }
    std::vector<SvgGradientStop> stops;
    stops.reserve(m_stops.size());
    for (const Stop& s : m_stops) stops.push_back({s.offset, s.color});
    gradient.colorTable =
        BuildSvgColorRamp(stops, gradient.colorCount, gradient.hueNoise, gradient.lightnessNoise);
}

// The ramp is built first because it needs the collected stops and the still current record.
// Clearing the stops afterwards is what lets the next BeginGradient succeed.
void CSvgDocument::EndGradient() {
    BuildColorRamp(CurrentAttributes());
    EndPath(SvgKind::Shape);
    m_stops.clear();
    m_gradientOpen = false;
}
