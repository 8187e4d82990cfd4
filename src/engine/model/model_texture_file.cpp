#include "engine/model/model_texture_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "engine/load_account.h"
#include "foundation/data_archive.h"
#include "imaging/dib.h"
#include "imaging/image_file_support.h"
#include "imaging/image_files.h"
#include "platform/file_read.h"

namespace {

std::uint64_t g_budget = kDefaultModelTextureBudget;
int g_maxSide = kDefaultModelTextureSide;

// A picture that cannot be reduced while it is decoded (GIF, BMP, TIFF) is decoded
// whole and reduced afterwards, but only up to this size, so that its passing copy stays bounded too.
constexpr std::uint64_t kMaxWholeDecodeTexels = std::uint64_t(64) << 20;
// Pictures reduced while they are decoded are still read whole: their source is bounded in size (and
// with it in time) too.
constexpr std::uint32_t kMaxSourceSide = kMaxReducedSourceSide;
constexpr std::uint64_t kMaxSourceTexels = std::uint64_t(1) << 30;

// The size a reduction by 2^shift gives (rounded up, as the JPEG library does).
std::int64_t Reduced(std::int64_t side, int shift) {
    return (side + (std::int64_t(1) << shift) - 1) >> shift;
}

// ---- whole pictures
// ----------------------------------------------------------------------------------------

int DecodeWhole(const std::uint8_t* data, std::size_t size, EPictureKind kind, CDib& image) {
    switch (kind) {
        case EPictureKind::kPng:
        case EPictureKind::kJpeg:
            return image.LoadFromMemory(data, size, true);
        case EPictureKind::kGif:
            return ReadGifMemory(image, data, size, true);
        case EPictureKind::kBmp:
            return ReadBmpMemory(image, data, size, true);
        case EPictureKind::kTiff:
            return ReadTiffMemory(image, data, size, true);
        case EPictureKind::kWebP:
            return ReadWebPMemory(image, data, size, true);
        case EPictureKind::kUnknown:
            break;
    }
    return 0;
}

}  // namespace

void SetModelTextureBudget(std::uint64_t texels) {
    g_budget = texels ? texels : kDefaultModelTextureBudget;
}
std::uint64_t GetModelTextureBudget() {
    return g_budget;
}
void SetModelTextureMaxSide(int side) {
    g_maxSide = side > 0 ? side : kDefaultModelTextureSide;
}
int GetModelTextureMaxSide() {
    return g_maxSide;
}

std::string ResolveModelTexturePath(const std::string& modelDirectory, bool archive,
                                    const std::string& name) {
    if (archive) {
        std::string entry = std::filesystem::path(name).lexically_normal().generic_string();
        while (entry.rfind("./", 0) == 0) entry.erase(0, 2);
        return modelDirectory + "|" + entry;
    }
    const std::filesystem::path path = !name.empty() && name[0] == '/'
                                           ? std::filesystem::path(name)
                                           : std::filesystem::path(modelDirectory) / name;
    return path.lexically_normal().string();
}

bool ReadModelTextureBytes(const std::string& resolved, bool archive, std::vector<std::uint8_t>& bytes,
                           std::string& reason) {
    bytes.clear();
    if (archive) {
        // An archive holds its entries by file name: a name with folders is looked for by its file name too.
        const std::size_t bar = resolved.find('|');
        const std::size_t cut = resolved.find_last_of('/');
        if (LoadArchiveEntryBytes(resolved, bytes, false, kMaxDocumentFileBytes)) return true;
        if (bar != std::string::npos && cut != std::string::npos && cut > bar &&
            LoadArchiveEntryBytes(resolved.substr(0, bar + 1) + resolved.substr(cut + 1), bytes, false,
                                  kMaxDocumentFileBytes))
            return true;
        reason = "not found";
        return false;
    }
    const FileReadResult result = ReadRegularFile(resolved, kMaxDocumentFileBytes, bytes);
    if (result == FileReadResult::kOk) return true;
    if (result == FileReadResult::kMissing) {
        struct stat status;
        if (::stat(resolved.c_str(), &status) != 0)
            reason = errno == ENOENT || errno == ENOTDIR ? "not found" : std::strerror(errno);
        else
            reason = ::access(resolved.c_str(), R_OK) != 0 ? std::strerror(errno) : "cannot be opened";
    } else {
        reason = FileReadResultText(result);
    }
    return false;
}

bool DecodeModelTexture(const std::uint8_t* data, std::size_t size, int maxSide, std::uint64_t texels,
                        CDib& image, std::string& reason) {
    image.Destroy();
    CPictureHeader header;
    if (!ReadPictureHeader(data, size, header)) {
        reason = LooksLikeSvg(data, size) ? "SVG pictures are not supported here" : "damaged";
        return false;
    }
    // The least reduction that fits both the side limit and what is left of the budget.
    int shift = 0;
    while (
        shift < 31 &&
        (Reduced(header.width, shift) > maxSide || Reduced(header.height, shift) > maxSide ||
         std::uint64_t(Reduced(header.width, shift)) * std::uint64_t(Reduced(header.height, shift)) > texels))
        ++shift;
    // The readers of whole pictures take no side beyond the picture limit, however few its pixels (a GIF
    // of 20000 x 2): such a picture is too large for them, not damaged.
    const bool wholeDecodable = IsAcceptableImageSize(header.width, header.height);
    // An interlaced PNG reduced while it is read keeps sums for every pixel of the texture until its last
    // pass: beyond their bound it is reduced once more rather than refused.
    if (header.kind == EPictureKind::kPng && header.interlaced && (shift > 0 || !wholeDecodable))
        while (shift < 31 && std::uint64_t(Reduced(header.width, shift)) *
                                     std::uint64_t(Reduced(header.height, shift)) >
                                 kMaxInterlacedPngReducedTexels)
            ++shift;
    const std::int64_t width = Reduced(header.width, shift), height = Reduced(header.height, shift);
    if (std::uint64_t(width) * std::uint64_t(height) > texels || width > maxSide || height > maxSide ||
        header.width > kMaxSourceSide || header.height > kMaxSourceSide ||
        std::uint64_t(header.width) * std::uint64_t(header.height) > kMaxSourceTexels) {
        reason = "too large";
        return false;
    }

    bool decoded = false;
    bool tooLarge = false;
    if (shift == 0 && wholeDecodable) {
        decoded = DecodeWhole(data, size, header.kind, image) != 0;
    } else if (header.kind == EPictureKind::kPng) {
        decoded = DecodePngReduced(data, size, shift, image);
    } else if (header.kind == EPictureKind::kJpeg && shift <= 3) {
        decoded = DecodeJpegScaled(data, size, shift, image, &tooLarge);
    } else if (header.kind == EPictureKind::kWebP &&
               DecodeWebPScaled(data, size, int(width), int(height), image)) {
        decoded = true;
    } else if (wholeDecodable &&
               std::uint64_t(header.width) * std::uint64_t(header.height) <= kMaxWholeDecodeTexels) {
        CDib whole;
        if (DecodeWhole(data, size, header.kind, whole) && whole.IsValid()) {
            RECT all{0, 0, 0, 0};
            RECT target{0, 0, std::int32_t(width), std::int32_t(height)};
            image.Create(int(width), int(height), true);
            whole.StretchFiltered(&image, target, all, 0.5, 1);
            decoded = true;
        }
    } else {
        reason = "too large";
        return false;
    }
    if (!decoded || !image.IsValid()) {
        image.Destroy();
        reason = tooLarge ? "too large" : "damaged";
        return false;
    }
    // A reader that disagrees with the header never gets past the bounds.
    if (image.GetWidth() > maxSide || image.GetHeight() > maxSide ||
        std::uint64_t(image.GetWidth()) * std::uint64_t(image.GetHeight()) > texels) {
        image.Destroy();
        reason = "too large";
        return false;
    }
    return true;
}
