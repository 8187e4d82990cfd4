#include "imaging/gradient_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view kMarker = "<GRADIENT_";

// "%g" in the C locale whatever the process locale is.
void AppendG(std::string& out, double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.push_back(',');
    out.append(buf, r.ptr);
}

std::string_view SkipLeading(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// As atoi: leading blanks, an optional sign, digits; anything else ends the number; no digits give 0.
long long ParseInteger(std::string_view s, int base) {
    s = SkipLeading(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (r.ec == std::errc::result_out_of_range) v = LLONG_MAX;
    return negative ? -v : v;
}

int ParseInt(std::string_view s) {
    return static_cast<int>(std::clamp<long long>(ParseInteger(s, 10), INT_MIN, INT_MAX));
}

// As atof in the C locale; empty or invalid text gives 0.
double ParseDouble(std::string_view s) {
    s = SkipLeading(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

// The whole field is a finite number in the C locale (leading blanks and a '+' allowed, as read).
bool IsNumberField(std::string_view s) {
    s = SkipLeading(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

bool IsCountField(std::string_view s) {
    s = SkipLeading(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool IsColourField(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(),
                                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::vector<std::string_view> SplitFields(std::string_view inner) {
    std::vector<std::string_view> fields;
    for (std::size_t pos = 0;;) {
        const std::size_t comma = inner.find(',', pos);
        fields.push_back(
            inner.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return fields;
}

}  // namespace

std::string WriteGradientString(const std::vector<GradientStop>& stops, double angle, double scale,
                                double hueNoise, double lightnessNoise, int colors) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "<GRADIENT_0,";
    out += std::to_string(stops.size());
    for (const GradientStop& s : stops) {
        out.push_back(',');
        for (int shift : {16, 8, 0}) {
            const unsigned byte = (s.colour >> shift) & 0xFF;
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
        AppendG(out, s.position * 100.0);
    }
    if (angle > -99999998.0) AppendG(out, angle);
    if (scale >= 0.0) AppendG(out, scale);
    if (hueNoise >= 0.0) AppendG(out, hueNoise);
    if (lightnessNoise >= 0.0) AppendG(out, lightnessNoise);
    if (colors >= 0) out += "," + std::to_string(colors);
    out.push_back('>');
    return out;
}

bool IsGradientString(const std::string& text) {
    return text.size() > kMarker.size() && std::string_view(text).substr(0, kMarker.size()) == kMarker &&
           text.find('>', 1) != std::string::npos;
}

void ParseGradientString(const std::string& text, std::vector<GradientStop>& stops, double* angle,
                         double* scale, double* hueNoise, double* lightnessNoise, int* colors) {
    if (!IsGradientString(text)) return;
    const std::string_view inner =
        std::string_view(text).substr(kMarker.size(), text.size() - kMarker.size() - 1);
    // The fields once, so that reading stays linear in the length of the text.
    const std::vector<std::string_view> fields = SplitFields(inner);
    auto field = [&](long long k) {
        return k >= 0 && k < static_cast<long long>(fields.size()) ? fields[k] : std::string_view();
    };

    const long long n = ParseInt(field(1));
    stops.clear();
    if (n > 0) {
        // Stops beyond the fields present read as opaque black at 0. An absurd count is read up to
        // one stop per character of the text, so what is allocated stays in step with the input.
        const long long read = std::min<long long>(n, static_cast<long long>(text.size()));
        stops.reserve(static_cast<std::size_t>(read));
        for (long long i = 0; i < read; ++i) {
            const std::string_view c = field(2 + 2 * i);
            auto piece = [&](std::size_t at) {
                return at < c.size() ? static_cast<std::uint32_t>(ParseInteger(c.substr(at, 2), 16) & 0xFF)
                                     : 0u;
            };
            GradientStop stop;
            stop.colour = 0xFF000000u | piece(0) << 16 | piece(2) << 8 | piece(4);
            stop.position = ParseDouble(field(3 + 2 * i)) / 100.0;
            stops.push_back(stop);
        }
    }
    // With a negative count no stops were read and the optional values count as missing.
    const long long base = n >= 0 ? 2 * n + 2 : static_cast<long long>(fields.size());
    auto number = [&](long long k, double fallback) {
        const std::string_view f = field(k);
        return f.empty() ? fallback : ParseDouble(f);
    };
    if (angle) *angle = number(base, 0.0);
    if (scale) *scale = number(base + 1, 100.0);
    if (hueNoise) *hueNoise = number(base + 2, 0.0);
    if (lightnessNoise) *lightnessNoise = number(base + 3, 0.0);
    if (colors) *colors = ParseInt(field(base + 4));
}

bool IsWellFormedGradientString(const std::string& text) {
    if (!IsGradientString(text) || text.back() != '>') return false;
    const std::vector<std::string_view> fields =
        SplitFields(std::string_view(text).substr(kMarker.size(), text.size() - kMarker.size() - 1));
    if (fields.size() < 2 || !IsCountField(fields[1])) return false;
    const long long n = ParseInteger(fields[1], 10);
    if (n < 1 || 2 * n + 2 > static_cast<long long>(fields.size())) return false;
    for (long long i = 0; i < n; ++i)
        if (!IsColourField(fields[2 + 2 * i]) || !IsNumberField(fields[3 + 2 * i])) return false;
    // Up to five optional values; the last one, the colour count, is a whole number.
    const std::size_t rest = fields.size() - static_cast<std::size_t>(2 * n + 2);
    if (rest > 5) return false;
    for (std::size_t k = 0; k < rest; ++k) {
        const std::string_view f = fields[static_cast<std::size_t>(2 * n + 2) + k];
        if (f.empty()) continue;
        if (k == 4 ? !IsCountField(f) : !IsNumberField(f)) return false;
    }
    return true;
}
