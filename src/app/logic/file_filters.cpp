/*
 * Builds the filter strings for the file dialogs and interprets what the user picked in them.
 * Filters are made as caption and pattern pairs separated by "|" and closed by "||";
 * ToToolkitWildcard converts that form for the toolkit. After a save dialog, ChooseImageSaveFormat
 * settles the path, format and filter position together.
 */
#include "app/logic/file_filters.h"

#include <algorithm>
#include <cctype>

#include "foundation/language.h"
#include "output/save_dialog_logic.h"

namespace {

// The unsigned char parameter matters: tolower is undefined for negative values, which bytes above
// 127 can be as plain char.
std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The extension of the file name, dot included; "" when the name has none (a dot in a folder name or
// a leading dot of a hidden file is none).
std::string FileExtension(const std::string& path) {
    const std::size_t nameStart = path.find_last_of("/\\");
    const std::size_t start = nameStart == std::string::npos ? 0 : nameStart + 1;
    const std::size_t dot = path.rfind('.');
    // "a.b/c" and "a/.hidden" both give "", while "x.tar.gz" gives ".gz".
    if (dot == std::string::npos || dot <= start) return {};
    return path.substr(dot);
}

// Brings the closing "||" with it, so it has to be the last part of a filter.
std::string AllFilesEntry() {
    return g_Language.TranslateText("Messages", "allfiles", "All files") + " (*.*)|*.*||";
}

}  // namespace

// Two entries give "A|*.a|B|*.b||": the last pattern's bar and the final one form the closing
// pair.
std::string JoinFileFilter(const std::vector<CFormatFilter>& entries) {
    std::string filter;
    for (const CFormatFilter& entry : entries) filter += entry.caption + "|" + entry.pattern + "|";
    return filter + "|";
}

std::string BuildSaveImageFilter() {
    return JoinFileFilter(ImageFormatFilters());
}

std::string BuildSaveAnimationFilter() {
    return JoinFileFilter(AnimationFormatFilters());
}

std::string BuildProjectFilter() {
    return g_Language.TranslateText("Messages", "projectfilter", "Tellivar Lumivex projects (*.lvp)") +
           "|*.lvp|" + AllFilesEntry();
}

std::string BuildOpenImageFilter() {
    return g_Language.TranslateText("Messages", "images", "Images") +
           "|*.png; *.jpg; *.jpeg; *.tiff; *.tif; *.gif; *.webp; *.bmp|" + AllFilesEntry();
}

// "Images|*.png; *.jpg||" becomes "Images|*.png;*.jpg". Blanks are removed from patterns only, and
// a last caption without a pattern is dropped.
std::string ToToolkitWildcard(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= filter.size()) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // Pairs end at the first empty caption (the closing "||").
    std::string wildcard;
    for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
        std::string pattern;
        for (char c : parts[i + 1])
            if (c != ' ') pattern += c;
        if (!wildcard.empty()) wildcard += '|';
        wildcard += parts[i] + "|" + pattern;
    }
    return wildcard;
}

// The extension must bring its own dot. A path that already has an extension is left alone,
// whichever it is.
std::string AppendDefaultExtension(const std::string& path, const std::string& extension) {
    return FileExtension(path).empty() ? path + extension : path;
}

bool IsProjectFileName(const std::string& path) {
    return LowerCase(FileExtension(path)) == ".lvp";
}

SImageSaveFormat ChooseImageSaveFormat(int filterIndex, const std::string& path) {
    SImageSaveFormat result;
    result.filterIndex = filterIndex;
    // Filter positions count from 1, rows from 0: position 3 is row 2, and 0 or less is taken as
    // the first. A position past the list is passed on as -1, no chosen row.
    const int filterRow = std::max(filterIndex, 1) - 1;
    const CSaveTarget target =
        ImageSaveTarget(filterRow < static_cast<int>(ImageFormatList.size()) ? filterRow : -1, path);
    result.path = target.fileName;
    // Without a format the path is still returned, with the filter position as it came in and
    // formatId at its default.
    if (target.row < 0) return result;
    // The file chooser has no box of its own for an extension no format has: the chosen format's follows.
    if (!target.unoffered.empty())
        result.path += std::string(ImageFormatList[static_cast<std::size_t>(target.row)].extension);
    result.formatId = ImageFormatList[static_cast<std::size_t>(target.row)].formatId;
    // Converted back to count from 1; it can differ from the position passed in when another row
    // was settled on.
    result.filterIndex = target.row + 1;
    return result;
}
