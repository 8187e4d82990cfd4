/*
 * Looks up rows of the two constant format tables, turns them into dialog texts and filters, and
 * works out the names, delays and buffer sizes of an animation export. The image and animation
 * variants share templates and differ in the table and key prefix they pass in. No state is kept
 * here; the texts also depend on the language loaded in g_Language. The AVI functions build on one
 * another: AviRowBytes feeds AviFrameBytes, and PackAviFrame checks its output buffer against that
 * size, so a caller sizes the buffer with AviFrameBytes first.
 */
#include "output/format_tables.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "foundation/language.h"
#include "output/html_pages.h"

namespace {

// Id 4 in ImageFormatList starts at row 4, passes ids 3, 2 and 1, and stops at row 1.
template <typename Row, std::size_t N>
int RowFromId(const std::array<Row, N>& rows, int formatId) {
    // Row 0 is never compared: it is the fallback for ids that no row has.
    int row = static_cast<int>(N) - 1;
    while (row > 0 && rows[row].formatId != formatId) --row;
    return row;
}

// Decides by the English table description, not the translated caption: "256" in "GIF image (256
// colors)" selects the 1-bit note. Rewording a description in the table can therefore change the
// label.
std::string TransparencySuffix(std::string_view description) {
    if (description.find("256") != std::string_view::npos)
        return " / " + g_Language.Translate("Messages", "transp1bit", "1-bit transparency");
    return " / " + g_Language.Translate("Messages", "transpsupport", "Transparency supported");
}

// The key is built from the format id, not the row, so reordering a table leaves the translations
// attached to their formats.
template <typename Row>
std::string CaptionOf(const Row& row, const char* keyPrefix) {
    return g_Language.Translate("Messages", keyPrefix + std::to_string(row.formatId),
                                std::string(row.description));
}

template <typename Row, std::size_t N>
std::string ItemText(const std::array<Row, N>& rows, int row, const char* keyPrefix) {
    if (row < 0 || row >= static_cast<int>(N)) return "";
    const Row& info = rows[row];
    // Animation row 0 has no short name, so without a translation it reads "Single PNG + CSS /
    // Transparency supported".
    std::string text = info.shortName.empty() ? CaptionOf(info, keyPrefix) : std::string(info.shortName);
    if (info.transparency) text += TransparencySuffix(info.description);
    return text;
}

template <typename Row, std::size_t N>
std::vector<CFormatFilter> Filters(const std::array<Row, N>& rows, const char* keyPrefix) {
    std::vector<CFormatFilter> filters;
    filters.reserve(N);
    // No row may be skipped or merged, because callers map the filter index back to a row. The
    // three page kinds share the pattern "*.html", so the index is what tells them apart.
    for (const Row& row : rows)
        filters.push_back({CaptionOf(row, keyPrefix), "*" + std::string(row.extension)});
    return filters;
}

int RoundToInt(double value) {
    // The range tests come before lround, whose result is unspecified when it does not fit.
    // Written negated, this one also catches NaN, for which every comparison is false.
    if (!(value < static_cast<double>(INT_MAX))) return INT_MAX;
    if (!(value > static_cast<double>(INT_MIN))) return INT_MIN;
    return static_cast<int>(std::lround(value));
}

}  // namespace

int ImageFormatRowFromId(int formatId) {
    return RowFromId(ImageFormatList, formatId);
}

int AnimationFormatRowFromId(int formatId) {
    return RowFromId(AnimationFormatList, formatId);
}

int ImageFormatRowFromExtension(std::string_view extension) {
    for (std::size_t row = 0; row < ImageFormatList.size(); ++row)
        if (ImageFormatList[row].extension == extension) return static_cast<int>(row);
    return -1;
}

// "shots.v2/Photo.JPEG" gives ".JPEG", then ".jpeg", then ".jpg", which is row 2 and id 1. In
// "shots.v2/photo" the last dot lies before the slash, so the result is -1.
int ImageFormatIdFromFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
    std::string extension = path.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == ".jpeg") extension = ".jpg";
    const int row = ImageFormatRowFromExtension(extension);
    return row < 0 ? -1 : ImageFormatList[static_cast<std::size_t>(row)].formatId;
}

std::string ImageFormatItemText(int row) {
    return ItemText(ImageFormatList, row, "saveimage.");
}

std::string AnimationFormatItemText(int row) {
    return ItemText(AnimationFormatList, row, "savevideo.");
}

std::vector<CFormatFilter> ImageFormatFilters() {
    return Filters(ImageFormatList, "saveimage.");
}

std::vector<CFormatFilter> AnimationFormatFilters() {
    return Filters(AnimationFormatList, "savevideo.");
}

// Only the last extension goes: "clip.tar.gz" with ".gif" becomes "clip.tar.gif", while
// "v1.2/clip" becomes "v1.2/clip.gif".
std::string ChangeFileExtension(const std::string& path, std::string_view extension) {
    const std::size_t nameStart = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
    std::string result = hasExtension ? path.substr(0, dot) : path;
    result += extension;
    return result;
}

CAnimationTiming AnimationTiming(float framesPerSecond) {
    CAnimationTiming timing;
    const double f = framesPerSecond;
    if (!(f > 0.0) || !std::isfinite(f)) return timing;
    // Each value is rounded from f itself, not from the rounded rate: 12.5 gives rate 13, 80 ms
    // and 8 hundredths, where 13 would have given 77 ms. A rate below 0.5 rounds to 0 although its
    // delays are positive.
    timing.rate = RoundToInt(f);
    timing.delayMs = RoundToInt(1000.0 / f);
    timing.gifDelay = RoundToInt(100.0 / f);
    return timing;
}

const char* AnimationPageTemplate(int formatId) {
    switch (formatId) {
        case kAnimFormatOnePngJs:
            return kAnimPageOnePng;
        case kAnimFormatMultiPngJs:
            return kAnimPageMultiPng;
        case kAnimFormatOnePngCss:
            return kAnimPageCss;
        default:
            return nullptr;
    }
}

// Must produce the same names as the image list in FillAnimationPageTemplate, which counts from 1
// with the same pattern.
std::string MultiPngFrameName(const std::string& stem, int frame) {
    char number[24];
    std::snprintf(number, sizeof(number), "_%03d.png", frame + 1);
    return stem + number;
}

bool PngStripWidth(int frames, int width, int& stripWidth) {
    if (frames <= 0 || width <= 0) return false;
    // Multiplied in 64 bits so the limit can be tested before narrowing; stripWidth is left
    // untouched on failure.
    const long long product = static_cast<long long>(frames) * width;
    if (product > INT_MAX) return false;
    stripWidth = static_cast<int>(product);
    return true;
}

std::size_t AviRowBytes(int width) {
    if (width <= 0) return 0;
    // Adding 3 and clearing the two low bits rounds up to a multiple of 4: width 5 needs 15 bytes
    // and gets 16, width 4 stays at 12.
    return (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
}

std::size_t AviFrameBytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t row = AviRowBytes(width);
    // An AVI frame size is a 32-bit field; a larger frame cannot be stored.
    if (row > UINT32_MAX / static_cast<std::size_t>(height)) return 0;
    return row * static_cast<std::size_t>(height);
}

bool PackAviFrame(const std::uint32_t* pixels, int width, int height, int stride, bool flip,
                  std::uint8_t* out, std::size_t outSize) {
    const std::size_t frameBytes = AviFrameBytes(width, height);
    // Everything is checked before the first write, so a refused call leaves `out` unchanged.
    if (!pixels || !out || frameBytes == 0 || outSize < frameBytes || stride < width) return false;
    const std::size_t rowBytes = AviRowBytes(width);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * stride;
        // With height 3 and no flip, source row 0 goes to output row 2.
        const int outRow = flip ? y : height - 1 - y;
        std::uint8_t* dst = out + static_cast<std::size_t>(outRow) * rowBytes;
        for (int x = 0; x < width; ++x) {
            // The low byte goes first and alpha is dropped: 0xFF102030 is stored as 30 20 10.
            const std::uint32_t p = src[x];
            *dst++ = static_cast<std::uint8_t>(p);
            *dst++ = static_cast<std::uint8_t>(p >> 8);
            *dst++ = static_cast<std::uint8_t>(p >> 16);
        }
        for (std::size_t pad = static_cast<std::size_t>(width) * 3; pad < rowBytes; ++pad) *dst++ = 0;
    }
    return true;
}
