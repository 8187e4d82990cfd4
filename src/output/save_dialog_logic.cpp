/*
 * Makes the decisions behind the save dialogs as functions that keep nothing between calls. A file
 * name and a chosen format row go through one template shared by the image and animation tables,
 * which settles the row, the name or a complaint. The size functions treat a job's width and
 * height as outer sizes: they take the margins off to get the picture and add them back
 * afterwards. Proportions and the existence of files are asked through callbacks, so this code
 * does not touch the disk itself.
 */
#include "output/save_dialog_logic.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/path_parts.h"
#include "output/format_tables.h"
#include "output/image_save.h"

namespace {

// Nearest whole number, halves away from zero, clamped to the int range (0 for what is not a number).
int NearestInt(double value) {
    // Infinities give 0 as well, not the int limits. Finite values are clamped before the cast,
    // because converting a double outside the int range is undefined.
    if (!std::isfinite(value)) return 0;
    const double r = std::round(value);
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// ".tiff", ".xyz", ".mp3": a dot and up to five letters or digits, one of them a letter. "report.2024"
// or "take.one two" carry no extension.
bool LooksLikeExtension(const std::string& extension) {
    if (extension.size() < 2 || extension.size() > 6 || extension[0] != '.') return false;
    bool letter = false;
    for (std::size_t i = 1; i < extension.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(extension[i]);
        // Bytes from 0x80 up are refused whatever the locale's isalnum says of them, so parts of
        // UTF-8 letters do not count.
        if (!std::isalnum(c) || c >= 0x80) return false;
        letter = letter || std::isalpha(c);
    }
    return letter;
}

// Ends in one of three ways: the extension belongs to a row, which becomes the target; it looks
// like an extension but has no row, and is returned in unoffered; or there is none, and the chosen
// row's is appended. An empty name comes back unchanged.
template <typename Row, std::size_t N>
CSaveTarget SaveTarget(const std::array<Row, N>& rows, int row, const std::string& fileName) {
    CSaveTarget target;
    target.row = row;
    target.fileName = fileName;
    if (fileName.empty()) return target;
    std::string extension = LowerCase(CPathParts(fileName).GetExtension());
    // Only the comparison uses ".jpg"; the file name keeps the ".jpeg" the user typed.
    if (extension == ".jpeg") extension = ".jpg";
    const bool inRange = row >= 0 && row < static_cast<int>(N);
    // Tested before the search, so that where several rows share an extension the user's chosen
    // row stays.
    if (inRange && rows[static_cast<std::size_t>(row)].extension == extension) return target;
    for (std::size_t r = 0; r < N && !extension.empty(); ++r)
        if (rows[r].extension == extension) {
            target.row = static_cast<int>(r);
            return target;
        }
    // An extension of a format the dialog does not write is the user's mistake to hear about: a second
    // extension behind it would give a name the user never chose.
    if (LooksLikeExtension(extension)) {
        target.unoffered = CPathParts(fileName).GetExtension();
        return target;
    }
    // No extension (a dot among words or digits is part of the name): the chosen format's own extension
    // follows it, so the name says what the file holds and what the user typed is still there.
    if (inRange) target.fileName += std::string(rows[static_cast<std::size_t>(row)].extension);
    return target;
}

template <typename Row, std::size_t N>
std::string Extensions(const std::array<Row, N>& rows) {
    std::string text;
    for (const Row& row : rows) {
        const std::string extension(row.extension);
        // Lists an extension shared by several rows once. The comma and the test at the end match
        // whole entries: ".tif" is still added after ".tiff", because neither ".tif," nor a final
        // ".tif" is there.
        if (text.find(extension + ",") != std::string::npos || text.ends_with(extension)) continue;
        text += (text.empty() ? "" : ", ") + extension;
    }
    return text;
}

}  // namespace

CSaveTarget ImageSaveTarget(int row, const std::string& fileName) {
    return SaveTarget(ImageFormatList, row, fileName);
}

CSaveTarget AnimationSaveTarget(int row, const std::string& fileName) {
    return SaveTarget(AnimationFormatList, row, fileName);
}

std::string OfferedImageExtensions() {
    return Extensions(ImageFormatList);
}

std::string OfferedAnimationExtensions() {
    return Extensions(AnimationFormatList);
}

std::string WithDecimalSeparator(std::string text, const std::string& separator) {
    const std::size_t point = text.find('.');
    if (point != std::string::npos && separator != ".") text.replace(point, 1, separator);
    return text;
}

std::string WithDecimalPoint(std::string text, const std::string& separator) {
    // An empty separator would be found at position 0 and put a point in front of the number.
    if (separator.empty() || separator == ".") return text;
    const std::size_t at = text.find(separator);
    // Text that already has a point is left alone, so "1,5" becomes "1.5" but "1.234,5" stays.
    if (at != std::string::npos && text.find('.') == std::string::npos)
        text.replace(at, separator.size(), ".");
    return text;
}

std::string FilterMarginText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The minus counts only as the first character of the input, not of the result: "-1a2"
        // gives "-12", but "a-5" gives "5".
        if ((c >= '0' && c <= '9') || (c == '-' && i == 0)) out += c;
    }
    return out;
}

// Text without digits counts as 0, so an empty field stepped by 1 gives 1. Only the top is held to
// kMaxMarginField; negative values pass and are refused by CheckImageSaveSizes.
int MarginFieldValue(const std::string& cleanText, int step) {
    const long long value = std::strtoll(cleanText.c_str(), nullptr, 10) + step;
    if (value >= kMaxMarginField) return kMaxMarginField;
    return static_cast<int>(std::max<long long>(value, INT_MIN));
}

void ApplyKeepProportion(CImageSaveJob& job, RECT src, const std::function<int(int)>& propHeight,
                         const std::function<int(int)>& propWidth) {
    // The side limit applies to the picture without its margins, so the outer size may exceed it.
    int w = job.width - job.marginX1 - job.marginX2;
    int h = job.height - job.marginY1 - job.marginY2;
    if (job.custom && job.keepProportion) {
        if (job.drivingDimension == 0) {
            // When the driving side is the longer one, limiting it first also keeps the other
            // within the limit. Otherwise the computed side may be too long: for a 100 x 200
            // source a width at the limit asks for twice that height, so the height is cut to the
            // limit and the width worked out again, at half of it.
            if (src.Width() > src.Height()) {
                w = std::min(w, kMaxOutputSide);
                h = propHeight(w);
            } else {
                h = propHeight(w);
                if (h > kMaxOutputSide) {
                    h = kMaxOutputSide;
                    w = propWidth(h);
                }
            }
        } else {
            if (src.Height() > src.Width()) {
                h = std::min(h, kMaxOutputSide);
                w = propWidth(h);
            } else {
                w = propWidth(h);
                if (w > kMaxOutputSide) {
                    w = kMaxOutputSide;
                    h = propHeight(w);
                }
            }
        }
    } else {
        w = std::min(w, kMaxOutputSide);
        h = std::min(h, kMaxOutputSide);
    }
    job.width = w + job.marginX1 + job.marginX2;
    job.height = h + job.marginY1 + job.marginY2;
}

std::string PrintSizeText(int width, int height, int dpi, const std::string& inches, const std::string& cm,
                          const std::string& decimalSeparator) {
    // Also avoids the division by zero. As an example, 600 x 300 pixels at 300 dpi give 2.00 x
    // 1.00 inches and 5.08 x 2.54 cm.
    if (dpi == 0) return std::string();
    const double w = width < 1 ? 0 : width, h = height < 1 ? 0 : height;
    // Built piece by piece: only the four numbers take the separator (a unit may hold a point of its
    // own), and a long translated unit is never cut off.
    auto number = [&](double v) {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.2f", v);
        return WithDecimalSeparator(digits, decimalSeparator);
    };
    return number(w / dpi) + " x " + number(h / dpi) + " " + inches + ", " + number(w * 2.54 / dpi) + " x " +
           number(h * 2.54 / dpi) + " " + cm;
}

RECT PreviewFrameRect(const CImageSaveJob& job, RECT src) {
    const int x1 = job.marginX1, y1 = job.marginY1, x2 = job.marginX2, y2 = job.marginY2;
    const int w = job.width - x1 - x2, h = job.height - y1 - y2;
    // Without a custom size, or with a side that would make the division below meaningless, the
    // margins are added unscaled.
    if (!job.custom || w < 1 || h < 1 || src.Width() < 1 || src.Height() < 1)
        return RECT{src.left - x1, src.top - y1, src.right + x2, src.bottom + y2};
    // Source units per output pixel; the larger ratio makes the whole source fit. For a 100 x 50
    // source and a 240 x 240 job with margins of 20, the picture is 200 x 200 and s is 0.5: the
    // height grows by 50, each margin becomes 10, and the frame is 120 x 120, square like the
    // output.
    const double s = std::max(static_cast<double>(src.Width()) / w, static_cast<double>(src.Height()) / h);
    const int ew = static_cast<int>(w * s) - src.Width();
    const int eh = static_cast<int>(h * s) - src.Height();
    // An odd surplus is split without losing a unit: 5 becomes 2 on the left and 3 on the right.
    return RECT{src.left - ew / 2 - static_cast<int>(s * x1), src.top - eh / 2 - static_cast<int>(s * y1),
                src.right + (ew + 1) / 2 + static_cast<int>(s * x2),
                src.bottom + (eh + 1) / 2 + static_cast<int>(s * y2)};
}

POINT PlaceBesideArea(int width, int height, RECT area, RECT screen, int gap) {
    // A window larger than the screen gets the low edge, which keeps its top left corner visible;
    // std::clamp is undefined when high is below low.
    auto held = [](int v, int low, int high) { return high < low ? low : std::clamp(v, low, high); };
    auto place = [&](int x, int y) {
        return POINT{held(x, screen.left, screen.right - width), held(y, screen.top, screen.bottom - height)};
    };
    const int midX = area.left + (area.Width() - width) / 2, midY = area.top + (area.Height() - height) / 2;
    const POINT candidates[4] = {
        place(area.right + gap, midY),          // right
        place(area.left - gap - width, midY),   // left
        place(midX, area.bottom + gap),         // below
        place(midX, area.top - gap - height)};  // above
    auto covered = [&](POINT p) {
        // Without the max, two negative overlaps would multiply into a positive area.
        const long long w = std::max(0, std::min<int>(area.right, p.x + width) - std::max<int>(area.left, p.x));
        const long long h = std::max(0, std::min<int>(area.bottom, p.y + height) - std::max<int>(area.top, p.y));
        return w * h;
    };
    POINT best = candidates[0];
    long long least = covered(best);
    for (const POINT& p : candidates) {
        const long long c = covered(p);
        // Strictly less, so on a tie the earlier side wins. On a 1000 x 800 screen, with an area
        // from 600 to 900 across and 300 to 500 down, a 200 x 100 window and a gap of 10, the
        // right place is pushed back to x 800 and covers 10,000 pixels; the left one at 390 covers
        // none and is taken.
        if (c < least) best = p, least = c;
    }
    return best;
}

int CheckImageSaveSizes(const CImageSaveJob& job) {
    // Negative margins are tested first, because they would enlarge the picture and could pass the
    // next test. Margins of 60 and 40 in a width of 100 leave 0 and give 1.
    if (job.marginX1 < 0 || job.marginY1 < 0 || job.marginX2 < 0 || job.marginY2 < 0) return 2;
    if (job.width - job.marginX1 - job.marginX2 < 1 || job.height - job.marginY1 - job.marginY2 < 1) return 1;
    return 0;
}

int FramesForDuration(double duration, double frameRate) { return NearestInt(duration * frameRate); }

bool DurationForFrames(int frames, double frameRate, double& duration) {
    // Written as a negation so that NaN fails too; duration is then left untouched.
    if (!(frameRate > 0) || !std::isfinite(frameRate)) return false;
    // Rounded to hundredths: 10 frames at 30 per second give 0.33, which FramesForDuration turns
    // back into 10.
    duration = NearestInt(frames * 100.0 / frameRate) / 100.0;
    return true;
}

std::vector<std::string> ExistingHtmlExportFiles(const std::string& target, bool singlePngFile, int frames,
                                                 const std::function<bool(const std::string&)>& exists) {
    const std::string stem = CPathParts(target).GetPathWithoutExtension();
    std::vector<std::string> candidates{target};
    if (singlePngFile) {
        candidates.push_back(stem + ".png");
    } else {
        for (int frame = 0; frame < std::max(frames, 1); ++frame)
            candidates.push_back(MultiPngFrameName(stem, frame));
    }
    std::vector<std::string> found;
    for (const std::string& file : candidates)
        if (exists(file)) found.push_back(file);
    // A long run of frame pictures is shown by its first two and its last.
    if (found.size() > 4) {
        // With ten files found, items 3 to 8 go and item 2 becomes "...", leaving items 0, 1, the
        // dots and 9. The result is therefore a list to show, not paths to open.
        found.erase(found.begin() + 3, found.end() - 1);
        found[2] = "...";
    }
    return found;
}
