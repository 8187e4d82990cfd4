/*
 * Checks picture dimensions before memory is spent on them, and turns a file path or a combined
 * entry name into bytes in a vector, through the file reader or the archive layer.
 */
#include "imaging/image_file_support.h"

#include "foundation/data_archive.h"
#include "platform/file_read.h"

bool IsAcceptableImageSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
    // No overflow: both sides are at most 16384 here, and 16384 x 16384 x 4 is exactly 2^30, which
    // still passes.
    return uint64_t(width) * uint64_t(height) * 4 <= kMaxImageBytes;
}

bool SplitArchiveEntryName(const std::string& path, std::string& archive, std::string& entry) {
    size_t pos = path.find('|');
    // A bar wins even over an earlier number sign.
    if (pos == std::string::npos) pos = path.find('#');
    if (pos == std::string::npos || pos == 0) return false;
    archive = path.substr(0, pos);
    entry = path.substr(pos + 1);
    return true;
}

bool ReadArchiveEntryBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string archive, entry;
    if (!SplitArchiveEntryName(path, archive, entry)) return false;
    // The archive layer splits at the bar only, so the number-sign form is handed over rewritten.
    return LoadArchiveEntryBytes(archive + "|" + entry, bytes, false);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    return ReadRegularFile(path, kMaxImageFileBytes, bytes) == FileReadResult::kOk;
}
