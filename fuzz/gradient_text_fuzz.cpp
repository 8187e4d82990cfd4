// Gradient texts come from project files, presets and settings: any bytes must parse without reading
// past the text or allocating more stops than it holds, and what is written must read back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/gradient_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<GradientStop> stops;
    double angle = 0, scale = 0, hue = 0, light = 0;
    int colors = 0;
    ParseGradientString(text, stops, &angle, &scale, &hue, &light, &colors);
    if (stops.size() > size) __builtin_trap();
    // A text found well formed holds every stop it counts, and the writer's text is always well formed.
    if (IsWellFormedGradientString(text) && (stops.empty() || stops.size() > text.size())) __builtin_trap();
    bool finite = std::isfinite(angle) && std::isfinite(scale) && std::isfinite(hue) && std::isfinite(light);
    for (const GradientStop& s : stops) finite = finite && std::isfinite(s.position * 100.0);
    if (finite && !stops.empty() &&
        !IsWellFormedGradientString(WriteGradientString(stops, angle, scale, hue, light, colors)))
        __builtin_trap();
    // A parsed gradient written again reads back with the same colours.
    std::vector<GradientStop> again;
    ParseGradientString(WriteGradientString(stops), again);
    if (again.size() != stops.size()) __builtin_trap();
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (again[i].colour != stops[i].colour) __builtin_trap();
    return 0;
}
