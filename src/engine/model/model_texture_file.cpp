#include "engine/model/model_texture_file.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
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

// A picture that cannot be reduced while it is decoded (GIF, BMP, TIFF, an interlaced PNG) is decoded
// whole and reduced afterwards, but only up to this size, so that its passing copy stays bounded too.
constexpr std::uint64_t kMaxWholeDecodeTexels = std::uint64_t(64) << 20;
// What the JPEG library may take for a progressive picture's coefficients.
constexpr long kMaxJpegWorkBytes = 256L << 20;
// Pictures reduced while they are decoded are still read whole: their source is bounded in size (and
// with it in time) too.
constexpr std::uint32_t kMaxSourceSide = 1u << 17;
constexpr std::uint64_t kMaxSourceTexels = std::uint64_t(1) << 30;

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint16_t Be16(const std::uint8_t* p) {
    return std::uint16_t((p[0] << 8) | p[1]);
}
std::uint16_t Le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

bool JpegSize(const std::uint8_t* d, std::size_t size, CPictureHeader& h) {
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (d[at] != 0xFF) return false;
        const std::uint8_t marker = d[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const std::size_t length = Be16(d + at + 2);
        if (length < 2) return false;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > size) return false;
            h.height = Be16(d + at + 5);
            h.width = Be16(d + at + 7);
            return true;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;
        at += 2 + length;
    }
    return false;
}

bool TiffSize(const std::uint8_t* d, std::size_t size, CPictureHeader& h) {
    const bool little = d[0] == 'I';
    auto u16 = [&](std::size_t at) { return little ? Le16(d + at) : Be16(d + at); };
    auto u32 = [&](std::size_t at) { return little ? Le32(d + at) : Be32(d + at); };
    const std::size_t ifd = u32(4);
    if (ifd < 8 || ifd > size - 2) return false;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = ifd + 2 + std::size_t(i) * 12;
        if (at + 12 > size) return false;
        const unsigned tag = u16(at), type = u16(at + 2);
        const std::uint32_t value = type == 3 ? u16(at + 8) : u32(at + 8);
        if (tag == 256) h.width = value;
        if (tag == 257) h.height = value;
    }
    return h.width > 0 && h.height > 0;
}

// The size a reduction by 2^shift gives (rounded up, as the JPEG library does).
std::int64_t Reduced(std::int64_t side, int shift) {
    return (side + (std::int64_t(1) << shift) - 1) >> shift;
}

// ---- PNG rows reduced as they are read ---------------------------------------------------------------

void PngStop(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngQuiet(png_structp, png_const_charp) {}

struct CPngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

void PngRead(png_structp png, png_bytep out, std::size_t length) {
    auto* in = static_cast<CPngInput*>(png_get_io_ptr(png));
    if (length > in->size - in->at) png_error(png, "cut short");
    std::memcpy(out, in->data + in->at, length);
    in->at += length;
}

// Box-filters blocks of factor x factor pixels (alpha-weighted) into the image, one source row at a time.
class CRowReducer {
public:
    // `sums` is the caller's, so that nothing here needs destroying when the PNG library jumps out.
    CRowReducer(CDib& image, std::int64_t width, int factor, std::vector<std::uint64_t>& sums)
        : m_image(image), m_width(width), m_factor(factor), m_sums(sums) {
        m_sums.assign(std::size_t(image.GetWidth()) * 5, 0);
    }
    void Add(const std::uint8_t* bgra, std::int64_t y) {
        std::uint64_t* s = m_sums.data();
        for (std::int64_t x = 0; x < m_width; s += 5) {
            const std::int64_t start = x, end = std::min(m_width, x + m_factor);
            std::uint64_t b = 0, g = 0, r = 0, a = 0;
            for (const std::uint8_t* p = bgra + x * 4; x < end; ++x, p += 4) {
                b += std::uint32_t(p[0]) * p[3], g += std::uint32_t(p[1]) * p[3],
                    r += std::uint32_t(p[2]) * p[3];
                a += p[3];
            }
            s[0] += b, s[1] += g, s[2] += r, s[3] += a;
            s[4] += std::uint64_t(end - start);
        }
        if ((y + 1) % m_factor == 0) Flush(y / m_factor);
        m_lastRow = y;
    }
    void Finish() {
        if ((m_lastRow + 1) % m_factor != 0) Flush(m_lastRow / m_factor);
    }

private:
    void Flush(std::int64_t row) {
        if (row >= m_image.GetHeight()) return;
        std::uint32_t* out = m_image.GetRow(int(row));
        for (int x = 0; x < m_image.GetWidth(); ++x) {
            std::uint64_t* s = &m_sums[std::size_t(x) * 5];
            std::uint32_t pixel = 0;
            if (s[3] > 0 && s[4] > 0) {
                const std::uint32_t a = std::uint32_t((s[3] + s[4] / 2) / s[4]);
                const auto c = [&](int i) { return std::uint32_t((s[i] + s[3] / 2) / s[3]); };
                pixel = (a << 24) | (c(2) << 16) | (c(1) << 8) | c(0);
            }
            out[x] = pixel;
            std::fill(s, s + 5, 0);
        }
    }

    CDib& m_image;
    std::int64_t m_width;
    int m_factor;
    std::int64_t m_lastRow = -1;
    std::vector<std::uint64_t>& m_sums;
};

bool PngReduceSteps(png_structp png, png_infop info, int shift, CDib& image, std::vector<std::uint8_t>& row,
                    std::vector<std::uint64_t>& sums) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxSourceSide, kMaxSourceSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE) return false;
    if (depth == 16) png_set_strip_16(png);
    png_set_packing(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    else if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colour & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) return false;
    if (!image.Create(int(Reduced(width, shift)), int(Reduced(height, shift)), true)) return false;
    row.resize(std::size_t(width) * 4);
    CRowReducer reducer(image, width, 1 << shift, sums);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        reducer.Add(row.data(), y);
    }
    reducer.Finish();
    return true;
}

bool DecodePngReduced(const std::uint8_t* data, std::size_t size, int shift, CDib& image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngStop, PngQuiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    CPngInput input{data, size, 0};
    png_set_read_fn(png, &input, PngRead);
    std::vector<std::uint8_t> row;
    std::vector<std::uint64_t> sums;
    const bool ok = info && PngReduceSteps(png, info, shift, image, row, sums);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) image.Destroy();
    return ok;
}

// ---- JPEG scaled by the library ------------------------------------------------------------------------

struct CJpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JpegStop(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<CJpegError*>(cinfo->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

struct CJpegState {
    jpeg_decompress_struct cinfo;
    CJpegError error;
    std::uint8_t* rows = nullptr;
};

bool JpegScaledSteps(CJpegState* s, const std::uint8_t* data, std::size_t size, int shift, int* width,
                     int* height, int* components, bool* adobe) {
    if (setjmp(s->error.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.mem->max_memory_to_use = kMaxJpegWorkBytes;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s->cinfo, TRUE);
    const bool cmyk = s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
    s->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    s->cinfo.scale_num = 1;
    s->cinfo.scale_denom = 1u << shift;
    jpeg_start_decompress(&s->cinfo);
    const int w = int(s->cinfo.output_width), h = int(s->cinfo.output_height);
    const int comps = s->cinfo.output_components;
    if (!IsAcceptableImageSize(w, h) || (comps != 3 && comps != 4)) return false;
    s->rows = new (std::nothrow) std::uint8_t[std::size_t(w) * h * comps];
    if (!s->rows) return false;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        JSAMPROW row = s->rows + std::size_t(s->cinfo.output_scanline) * w * comps;
        if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&s->cinfo);
    *width = w, *height = h, *components = comps;
    *adobe = s->cinfo.saw_Adobe_marker != 0;
    return true;
}

bool DecodeJpegScaled(const std::uint8_t* data, std::size_t size, int shift, CDib& image, bool* tooLarge) {
    auto* s = new CJpegState();
    s->cinfo.err = jpeg_std_error(&s->error.pub);
    s->error.pub.error_exit = JpegStop;
    s->error.pub.output_message = JpegQuiet;
    int w = 0, h = 0, comps = 0;
    bool adobe = false;
    bool ok = JpegScaledSteps(s, data, size, shift, &w, &h, &comps, &adobe);
    // A progressive picture keeps all its coefficients while it is decoded, whatever the reduction: one
    // beyond the library's work memory is too large, not damaged.
    if (!ok && (s->error.pub.msg_code == JERR_OUT_OF_MEMORY || s->error.pub.msg_code == JERR_NO_BACKING_STORE))
        *tooLarge = true;
    jpeg_destroy_decompress(&s->cinfo);
    // CMYK goes through the program's CMYK profile, as a picture of full size does.
    if (ok)
        ok = ImportDecodedRows(image, s->rows, w, h, comps, adobe, nullptr, comps == 4 ? 1u : 0u, true) != 0;
    delete[] s->rows;
    delete s;
    return ok;
}

// ---- WebP scaled by the library -------------------------------------------------------------------------

bool DecodeWebPScaled(const std::uint8_t* data, std::size_t size, int width, int height, CDib& image) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK)
        return false;
    if (config.input.has_animation) return false;
    if (!image.Create(width, height, true)) return false;
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(image.GetPixels());
    config.output.u.RGBA.stride = image.GetStride() * 4;
    config.output.u.RGBA.size = image.GetImageSize();
    const bool ok = WebPDecode(data, size, &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    if (!ok) image.Destroy();
    return ok;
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

bool ReadPictureHeader(const std::uint8_t* d, std::size_t size, CPictureHeader& h) {
    h = CPictureHeader();
    if (!d) return false;
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 29 && std::memcmp(d, kPng, 8) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
        h.kind = EPictureKind::kPng;
        h.width = Be32(d + 16);
        h.height = Be32(d + 20);
        h.interlaced = d[28] != 0;
    } else if (size >= 4 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        h.kind = EPictureKind::kJpeg;
        if (!JpegSize(d, size, h)) return false;
    } else if (size >= 10 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) {
        h.kind = EPictureKind::kGif;
        h.width = Le16(d + 6);
        h.height = Le16(d + 8);
    } else if (size >= 26 && d[0] == 'B' && d[1] == 'M') {
        h.kind = EPictureKind::kBmp;
        if (Le32(d + 14) == 12) {
            h.width = Le16(d + 18);
            h.height = Le16(d + 20);
        } else {
            h.width = std::int32_t(Le32(d + 18));
            h.height = std::int32_t(Le32(d + 22));
            if (h.height < 0) h.height = -h.height;
        }
    } else if (size >= 8 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                             (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42))) {
        h.kind = EPictureKind::kTiff;
        if (!TiffSize(d, size, h)) return false;
    } else if (size >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) {
        h.kind = EPictureKind::kWebP;
        int w = 0, hh = 0;
        if (!WebPGetInfo(d, size, &w, &hh)) return false;
        h.width = w, h.height = hh;
    } else {
        return false;
    }
    return h.width > 0 && h.height > 0;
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
    const std::int64_t width = Reduced(header.width, shift), height = Reduced(header.height, shift);
    if (std::uint64_t(width) * std::uint64_t(height) > texels || width > maxSide || height > maxSide ||
        header.width > kMaxSourceSide || header.height > kMaxSourceSide ||
        std::uint64_t(header.width) * std::uint64_t(header.height) > kMaxSourceTexels) {
        reason = "too large";
        return false;
    }

    bool decoded = false;
    bool tooLarge = false;
    // The readers of whole pictures take no side beyond the picture limit, however few its pixels (a GIF
    // of 20000 x 2): such a picture is too large for them, not damaged.
    const bool wholeDecodable = IsAcceptableImageSize(header.width, header.height);
    if (shift == 0 && wholeDecodable) {
        decoded = DecodeWhole(data, size, header.kind, image) != 0;
    } else if (header.kind == EPictureKind::kPng && !header.interlaced) {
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
