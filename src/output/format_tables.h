// The still-image and animation formats the program writes: two constant tables whose row order is the
// order of the format combo boxes and file-dialog filters and whose format ids are what projects, the
// profile and the writers store; plus the small per-format numbers and names of an animation export.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One row of ImageFormatList.
struct CImageFormatInfo {
    std::int32_t formatId;         // writer code: 0 PNG, 1 JPEG, 2 GIF, 3 BMP, 4 WebP
    std::string_view extension;    // with its dot
    std::string_view shortName;    // combo box name
    std::string_view description;  // English; default text of the filter entry
    bool transparency;             // can store a transparent background
};

// One row of AnimationFormatList.
struct CAnimationFormatInfo {
    std::int32_t formatId;  // 0 SWF, 1 GIF, 2 AVI, 3 APNG, 4 WebP, 5 PNG strip + JavaScript page,
                            // 6 PNG per frame + JavaScript page, 7 PNG strip + CSS page, 8 MP4
    std::string_view extension;
    std::string_view shortName;  // empty for the HTML page kinds: their name is the translated description
    std::string_view description;
    bool transparency;
    std::int32_t sizeDivisor;  // output width and height must be multiples of it; 0: no constraint
    std::int32_t frameLimit;   // largest number of frames; 0: no limit
    bool singlePngFile;        // page kinds only: one PNG strip (true) or one PNG per frame (false)
};

// Constant-initialised, so they are complete before any code (even a static constructor) reads them.
inline constexpr std::array<CImageFormatInfo, 5> ImageFormatList{{
    {0, ".png", "PNG", "PNG image", true},
    {4, ".webp", "WebP", "WebP image", true},
    {1, ".jpg", "JPEG", "JPEG image", false},
    {2, ".gif", "GIF", "GIF image (256 colors)", true},
    {3, ".bmp", "BMP", "BMP image", true},
}};

inline constexpr std::array<CAnimationFormatInfo, 9> AnimationFormatList{{
    {7, ".html", "", "Single PNG + CSS", true, 0, 999, true},
    {5, ".html", "", "Single PNG + JavaScript", true, 0, 999, true},
    {6, ".html", "", "Multi PNG + JavaScript", true, 0, 999, false},
    {4, ".webp", "WebP", "WebP animation", true, 0, 0, true},
    {3, ".apng", "APNG", "PNG animation", true, 0, 0, true},
    {1, ".gif", "GIF", "GIF animation (256 colors)", true, 0, 0, true},
    {0, ".swf", "SWF", "SWF", false, 0, 0, true},
    {2, ".avi", "AVI", "AVI video", false, 4, 0, true},
    {8, ".mp4", "MP4", "MP4 video", false, 2, 0, true},
}};

// Animation format ids, as stored in projects and the profile.
inline constexpr int kAnimFormatSwf = 0;
inline constexpr int kAnimFormatGif = 1;
inline constexpr int kAnimFormatAvi = 2;
inline constexpr int kAnimFormatApng = 3;
inline constexpr int kAnimFormatWebP = 4;
inline constexpr int kAnimFormatOnePngJs = 5;
inline constexpr int kAnimFormatMultiPngJs = 6;
inline constexpr int kAnimFormatOnePngCss = 7;
inline constexpr int kAnimFormatMp4 = 8;

// Row of a stored format id. Searched from the last row down to row 1, the first match wins; an id that
// no row has gives row 0 (PNG, resp. "Single PNG + CSS"), so an unknown stored id still opens a dialog.
int ImageFormatRowFromId(int formatId);
int AnimationFormatRowFromId(int formatId);

// First still-image row whose extension equals `extension` (dot included, case-sensitive); -1 when none,
// and the caller keeps its own default format.
int ImageFormatRowFromExtension(std::string_view extension);
// The writer code (formatId) for a file name by its extension, whatever its case, with ".jpeg" read
// as ".jpg"; -1 when no still-image writer makes files of that extension (or there is none).
int ImageFormatIdFromFileName(const std::string& path);

// Combo box item text of a row (-1 when the row is out of range gives ""): the short name, or for an
// empty one the "Messages" translation of "saveimage.<id>" / "savevideo.<id>" with the description as
// default; then " / " and the 1-bit or full transparency note when the row keeps transparency.
std::string ImageFormatItemText(int row);
std::string AnimationFormatItemText(int row);

// One entry of a file-dialog filter: the translated caption and the pattern "*" + extension.
struct CFormatFilter {
    std::string caption;
    std::string pattern;
};
// One entry per row in table order; filter index = row + 1.
std::vector<CFormatFilter> ImageFormatFilters();
std::vector<CFormatFilter> AnimationFormatFilters();

// `path` with the extension of its file name replaced by `extension` (dot included), or with `extension`
// appended when the file name has none. A dot in a folder name is not an extension.
std::string ChangeFileExtension(const std::string& path, std::string_view extension);

// ---- per-format numbers of an animation export ---------------------------------------------------------

// Rates derived from the frame rate f: the integer rate (SWF, AVI, MP4), the frame delay in milliseconds
// (APNG, WebP, pages) and the GIF delay in hundredths of a second, each the nearest integer, halves away
// from zero. A rate that is not positive and finite gives zeros; huge delays are clamped to the int range.
struct CAnimationTiming {
    int rate = 0;
    int delayMs = 0;
    int gifDelay = 0;
};
CAnimationTiming AnimationTiming(float framesPerSecond);

// The page template of an HTML page kind (5, 6, 7); null for the other formats.
const char* AnimationPageTemplate(int formatId);

// The file of frame `frame` (from 0) of a PNG-per-frame export: stem + "_001.png" for frame 0.
std::string MultiPngFrameName(const std::string& stem, int frame);

// Width of the PNG strip holding `frames` frames of `width` pixels side by side. False when either is
// not positive or the product does not fit an int: "Can't create one PNG. Too large?".
bool PngStripWidth(int frames, int width, int& stripWidth);

// AVI input frames: 24-bit rows of blue, green, red, padded to 4 bytes, stored bottom-up (top-down when
// `flip` is set). AviFrameBytes is 0 when the size is not positive or too large.
std::size_t AviRowBytes(int width);
std::size_t AviFrameBytes(int width, int height);
// Packs 0xAARRGGBB pixels (rows top-down, `stride` pixels apart) into `out` (AviFrameBytes bytes);
// padding bytes are zero. False when `out` is too small or the size is invalid.
bool PackAviFrame(const std::uint32_t* pixels, int width, int height, int stride, bool flip,
                  std::uint8_t* out, std::size_t outSize);

// Animated GIF file settings: the comment, the loop setting (the encoder writes a NETSCAPE2.0 block
// whose repeat count is this value - 1) and the disposal method of every frame (restore to background).
inline constexpr const char* kGifAnimationComment = "Tellivar Lumivex animation";
inline constexpr int kGifLoopSetting = 65536;
inline constexpr int kGifDisposalMethod = 2;
