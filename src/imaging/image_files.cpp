// The CDib file members and the still-image readers and writers. libpng and libjpeg report errors
// by longjmp: every call into them sits in a small function that holds the jump target and has only
// trivially destructible locals, so no C++ object is skipped and no exception crosses their frames.
#include "imaging/image_files.h"

#include <fcntl.h>
#include <jerror.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "foundation/data_archive.h"
#include "imaging/gif_codec.h"
#include "imaging/image_file_support.h"
#include "imaging/picture_header.h"

// An lcms profile handle kept as void*; null means that no profile is set. SetCmykProfileLocked
// owns it and closes the old handle on each change, so code that borrows it through CmykProfile()
// must not close it.
void* g_CmykProfile = nullptr;

namespace {

// Guards the handle and the pending source together, so that using up a source and installing its
// result is one step for other threads.
std::mutex g_CmykProfileLock;
// A loader waiting to be run by the next CmykProfile() call; empty when none is waiting.
std::function<std::vector<unsigned char>()> g_CmykProfileSource;

// The caller holds g_CmykProfileLock. The old profile goes before the new data is looked at, so
// null, empty, oversized or unparsable data leaves no profile at all and gives false.
bool SetCmykProfileLocked(const void* data, size_t size) {
    if (g_CmykProfile) {
        cmsCloseProfile(static_cast<cmsHPROFILE>(g_CmykProfile));
        g_CmykProfile = nullptr;
    }
    // lcms takes the length as a 32-bit number; without the upper bound the cast below would cut a
    // larger size down to a wrong one.
    if (!data || size == 0 || size > 0xFFFFFFFFu) return false;
    g_CmykProfile = cmsOpenProfileFromMem(data, cmsUInt32Number(size));
    return g_CmykProfile != nullptr;
}

}  // namespace

bool SetCmykProfile(const void* data, size_t size) {
    std::lock_guard lock(g_CmykProfileLock);
    // Setting a profile directly cancels a waiting source, even when the new data is refused;
    // otherwise the next CmykProfile() call would replace what was set here.
    g_CmykProfileSource = nullptr;
    return SetCmykProfileLocked(data, size);
}

void SetCmykProfileSource(std::function<std::vector<unsigned char>()> source) {
    std::lock_guard lock(g_CmykProfileLock);
    // The current profile is dropped at once, but the new one is not loaded yet: that cost falls
    // on the first CmykProfile() call.
    SetCmykProfileLocked(nullptr, 0);
    g_CmykProfileSource = std::move(source);
}

void* CmykProfile() {
    std::lock_guard lock(g_CmykProfileLock);
    if (g_CmykProfileSource) {
        // The source is taken out before it is called, so it runs once even when it delivers
        // nothing usable. It runs with the lock held, and std::mutex is not recursive: a source
        // must not call CmykProfile() or either setter.
        const std::vector<unsigned char> bytes = std::exchange(g_CmykProfileSource, nullptr)();
        // The vector dies at the end of this block; lcms works on its own copy of a profile opened
        // from memory for reading.
        SetCmykProfileLocked(bytes.data(), bytes.size());
    }
    return g_CmykProfile;
}

namespace {

uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) {
    // Pixels are 0xAARRGGBB: red 0x12, green 0x34, blue 0x56 give 0xFF123456. On a little-endian
    // machine the bytes lie in memory as B, G, R, A, which is why the libraries are asked for BGRA
    // throughout.
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// CMYK to RGB without a profile: each ink darkens its complementary channel, black darkens all.
// inverted: the samples hold 255 - ink (Adobe's convention for CMYK JPEGs).
uint32_t PlainCmykToPixel(const uint8_t* s, bool inverted) {
    int c = s[0], m = s[1], y = s[2], k = s[3];
    // The formula works on 255 - ink, so only samples that hold the plain ink amount are turned
    // over. Full cyan with no other ink, 255, 0, 0, 0, becomes 0, 255, 255, 255 and gives red 0,
    // green 255, blue 255.
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    return Opaque(uint8_t(c * k / 255), uint8_t(m * k / 255), uint8_t(y * k / 255));
}

// The extension comes back with its dot and in lower case: "dir/Photo.TIF" gives ".tif". Both
// slash kinds end a directory, and a dot inside a directory name does not count: "pics.old/photo"
// gives an empty string.
std::string LowerExtension(const std::string& path) {
    size_t start = path.find_last_of("/\\");
    start = start == std::string::npos ? 0 : start + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start) return std::string();
    std::string ext = path.substr(dot);
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

// ---- PNG reading ----------------------------------------------------------------------------------

void PngErrorExit(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return. The jump lands in the setjmp of the
    // step function that is running, which returns false, and its caller destroys the structs.
    png_longjmp(png, 1);
}

// Warnings are dropped without a trace; a file that only causes warnings still loads.
void PngWarning(png_structp, png_const_charp) {}

// A read cursor over the caller's buffer, which is not copied and must outlive the decoding. pos
// stays at or below size, so size - pos cannot wrap around.
struct PngMemoryInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void PngReadMemory(png_structp png, png_bytep out, size_t length) {
    auto* in = static_cast<PngMemoryInput*>(png_get_io_ptr(png));
    // Input that ends early is an error, not a short read, so a truncated file is refused.
    // Comparing with the remaining length avoids a sum that might overflow.
    if (length > in->size - in->pos) png_error(png, "read Error");
    std::memcpy(out, in->data + in->pos, length);
    in->pos += length;
}

// Asks libpng for 8-bit BGRA rows whatever the file stores (16-bit channels cut, grey and palette
// expanded, a tRNS chunk as alpha, opaque alpha filled in), and updates `info` to them.
void ReadPngAsBgra(png_structp png, png_infop info, int bitDepth, int colorType) {
    // These requests only count between png_read_info and png_read_update_info. Callers compare
    // png_get_rowbytes with width * 4 afterwards, because rows are written on the assumption of
    // four bytes a pixel.
    if (bitDepth == 16) png_set_strip_16(png);
    // Pixels of 1, 2 or 4 bits are spread to one byte each.
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    else if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    // The palette type carries the colour bit too, so expanded palettes are swapped as well. Grey
    // needs no swap, as its three channels are equal.
    if (colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
    // Adds the fourth byte only to rows that have no alpha by now; alpha from the file or from
    // tRNS stays as it is.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
}

// depth is what the file stores, in bits per pixel, and not the 32 bits the rows are converted to.
struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
};

// The largest ancillary chunk libpng may allocate or inflate for us, and the most such chunks it
// keeps. Nothing the reader uses comes near either.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8u << 20;
constexpr png_uint_32 kMaxPngCachedChunks = 128;

// Chunks whose contents libpng allocates at the size the chunk declares, and which this reader never
// looks at: they are skipped unread, so a declared size of 2 GiB costs nothing. A file that ends
// inside one is still refused as cut short. libpng takes the names as five-byte strings.
constexpr char kSkippedPngChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0eXIf";
// sizeof includes the closing zero of the last name, so the seven names make 35 bytes, and 35 / 5
// = 7. A name added to the string is counted without a change here.
constexpr int kSkippedPngChunkCount = int(sizeof kSkippedPngChunks / 5);

// Reads the header and sets up the transformations to 8-bit B, G, R, A.
bool PngReadHeader(png_structp png, png_infop info, PngHeader* header) {
    // Any libpng error in the calls below comes back here as a second return of setjmp with a
    // non-zero value. The results go through the caller's header pointer, not through locals
    // changed after the jump target was set.
    if (setjmp(png_jmpbuf(png))) return false;
    // All limits and the skip list must be in place before png_read_info, which parses the header
    // and the chunks ahead of the pixel data.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(png, kMaxPngCachedChunks);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER,
                                reinterpret_cast<png_const_bytep>(kSkippedPngChunks), kSkippedPngChunkCount);
    png_read_info(png, info);
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &bitDepth, &colorType, nullptr, nullptr,
                 nullptr);
    // Taken before ReadPngAsBgra, after which libpng would report the channels of the converted
    // rows.
    int bits = png_get_channels(png, info) * bitDepth;
    // 16-bit channels count as 8: RGB with 16 bits a channel is 3 x 16 = 48 and is reported as 24.
    // A total of 16 is either 16-bit grey or 8-bit grey with alpha, and both report 8.
    header->depth = bits == 16 ? 8 : bits == 48 ? 24 : bits == 64 ? 32 : bits;

    ReadPngAsBgra(png, info, bitDepth, colorType);
    return true;
}

bool PngReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // Reading on to the end chunk makes a file that breaks off after its pixel data fail too.
    png_read_end(png, nullptr);
    return true;
}

// The common part of both PNG entry points: the input is already attached to png.
int ReadPngCore(CDib& image, png_structp png, png_infop info, bool ownMemory) {
    // Returns the stored depth, or 0 on failure. The order matters: the size is checked before the
    // image is allocated, and the image exists before the row pointers into it are taken. The
    // structs stay the caller's to destroy.
    PngHeader header;
    if (!PngReadHeader(png, info, &header)) return 0;
    // libpng writes straight into the image rows, so a row that came out at other than four bytes
    // a pixel has to be refused here.
    if (!IsAcceptableImageSize(header.width, header.height) ||
        png_get_rowbytes(png, info) != header.width * 4)
        return 0;
    if (!image.Create(int(header.width), int(header.height), ownMemory)) return 0;
    // Lives in this function, outside the frame that longjmp may cut short, so it is released in
    // the normal way even when reading fails.
    std::vector<png_bytep> rows;
    try {
        rows.resize(header.height);
    } catch (...) {
        return 0;
    }
    for (png_uint_32 y = 0; y < header.height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(image.GetRow(int(y)));
    if (!PngReadRows(png, rows.data())) return 0;
    image.SetBitDepth(header.depth);
    // Only a 24-bit source counts as free of alpha. Grey and palette files get the flag whether or
    // not they have a tRNS chunk.
    image.SetAlphaFlag(header.depth != 24 ? 1 : 0);
    return header.depth;
}

// On success the caller owns both structs and destroys them together; when null is returned,
// nothing is left allocated.
png_structp NewPngReader(png_infop* info) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorExit, PngWarning);
    if (!png) return nullptr;
    *info = png_create_info_struct(png);
    if (!*info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    return png;
}

// ---- JPEG reading -----------------------------------------------------------------------------------

struct JpegErrorManager {
    // Must stay the first member: the library knows only this part, and the handlers cast its
    // address back to the whole struct.
    jpeg_error_mgr pub;
    jmp_buf jump;
    // The data ended early or held corrupt entropy data: the library would pad or guess what is
    // missing (a grey block, smeared rows), so the picture did not decode whole.
    bool damaged;
};

void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // Nothing is released here. Whoever set up the state calls jpeg_destroy_decompress or
    // jpeg_destroy_compress after the step function has returned false.
    longjmp(err->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // Warnings arrive with level -1; levels from 0 up are trace messages and are ignored.
    if (level >= 0) return;
    // Only these codes mean that picture data is missing or wrong. Other warnings are counted, but
    // do not refuse the picture.
    switch (err->pub.msg_code) {
        case JWRN_JPEG_EOF:         // premature end of the file
        case JWRN_HIT_MARKER:       // premature end of a data segment
        case JWRN_HUFF_BAD_CODE:    // corrupt data: a bad Huffman code
        case JWRN_MUST_RESYNC:      // corrupt data: a marker instead of a restart marker
        case JWRN_EXTRANEOUS_DATA:  // corrupt data: bytes the decoder could not place
            err->damaged = true;
            break;
        default:
            break;
    }
    // This handler replaces the library's own, which would have kept the count.
    ++err->pub.num_warnings;
}

void JpegOutputMessage(j_common_ptr) {}

// A progressive file may hold any number of scans; hostile ones use that to stall the decoder.
constexpr int kMaxJpegScans = 1000;

void JpegProgress(j_common_ptr cinfo) {
    // The callback gets the part common to compressors and decompressors; the scan number exists
    // only in the latter.
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        // The library calls this while it reads scans, also from inside jpeg_start_decompress,
        // which takes in all scans of a progressive file before the first row comes out. Scan 1001
        // ends the decoding like any other error.
        if (d->input_scan_number > kMaxJpegScans) JpegErrorExit(cinfo);
    }
}

}  // namespace

bool ReadJpegIccProfile(j_decompress_ptr cinfo, uint8_t** icc, unsigned* iccLength) {
    *icc = nullptr;
    *iccLength = 0;
    // A profile segment starts with "ICC_PROFILE" and its closing zero, 12 bytes, then its number
    // and the total number of segments, one byte each. The rest is profile data.
    constexpr unsigned kHead = 14;
    unsigned count = 0;
    // Indexed by the segment number, which is one byte and counts from 1, so 256 slots cover each
    // possible value and slot 0 stays unused.
    unsigned lengths[256] = {};
    jpeg_saved_marker_ptr parts[256] = {};
    // Segments may come in any order; they are gathered by number first and joined afterwards. The
    // list holds APP2 segments only if jpeg_save_markers was called before the header was read.
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < kHead ||
            std::memcmp(m->data, "ICC_PROFILE", 12) != 0)
            continue;
        unsigned seq = m->data[12], total = m->data[13];
        if (count == 0) count = total;
        // Totals that disagree, a number out of range or a number seen twice make the whole
        // profile unusable. A total of 0 fails here as well, since any number is then either 0 or
        // above it.
        if (total != count || seq == 0 || seq > count || parts[seq]) return false;
        parts[seq] = m;
        lengths[seq] = m->data_length - kHead;
    }
    if (count == 0) return false;
    size_t size = 0;
    for (unsigned i = 1; i <= count; ++i) {
        // A gap in the numbering: 1 and 3 of 3 are not joined.
        if (!parts[i]) return false;
        size += lengths[i];
    }
    if (size == 0) return false;
    // Allocated with malloc because ImportDecodedRows and DecodeJpeg give it back with std::free.
    // With at most 255 segments of under 64 KiB, the size fits in unsigned.
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    if (!block) return false;
    size_t pos = 0;
    for (unsigned i = 1; i <= count; ++i) {
        std::memcpy(block + pos, parts[i]->data + kHead, lengths[i]);
        pos += lengths[i];
    }
    *icc = block;
    *iccLength = unsigned(size);
    return true;
}

namespace {

// What has to be released after a failure lives here, outside the function that calls setjmp:
// locals of that function changed after setjmp have no reliable value once longjmp has come back.
struct JpegDecodeState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    jpeg_progress_mgr progress;
    FILE* file;
    uint8_t* block;
};

// The decoding steps between the jump target and the return; locals are all trivial.
bool JpegDecodeSteps(JpegDecodeState* s, const void* data, size_t size, int* width, int* height,
                     int* components, bool* adobeMarker, uint8_t** icc, unsigned* iccLength) {
    if (setjmp(s->err.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    // Set after jpeg_create_decompress, which clears the struct apart from its error manager.
    s->cinfo.progress = &s->progress;
    if (data)
        jpeg_mem_src(&s->cinfo, static_cast<const unsigned char*>(data), (unsigned long)size);
    else
        jpeg_stdio_src(&s->cinfo, s->file);
    // Has to come before jpeg_read_header, or the segments are skipped unsaved. 0xFFFF asks for
    // each segment in full; the ICC profile may be spread over several APP2 segments.
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&s->cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&s->cinfo, TRUE);
    // Refused before jpeg_start_decompress sets up its working buffers for the picture. A plain
    // return is enough, since DecodeJpeg cleans up after both kinds of failure.
    if (!IsAcceptableImageSize(s->cinfo.image_width, s->cinfo.image_height)) return false;

    const bool wantIcc = icc && iccLength;
    // The result may be ignored: without a usable profile the outputs are null and 0, the same as
    // for a file that has none.
    if (wantIcc) ReadJpegIccProfile(&s->cinfo, icc, iccLength);
    const bool cmyk = s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk) {
        // CMYK cannot be turned into RGB by the library; it is converted after decoding, through
        // a profile or by the plain formula.
        s->cinfo.out_color_space = JCS_CMYK;
        // The length 1 together with a null block is a mark, not a size: ImportDecodedRows enters
        // its colour management branch on a non-zero length and finds no block to open.
        if (wantIcc && *iccLength == 0) *iccLength = 1;  // no own profile: use the global one
    } else {
        s->cinfo.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&s->cinfo);
    const int w = int(s->cinfo.output_width), h = int(s->cinfo.output_height);
    const int comps = s->cinfo.output_components;
    // Three components for RGB or four for CMYK; anything else would not match what the buffer and
    // the import expect.
    if (!IsAcceptableImageSize(w, h) || (comps != 3 && comps != 4)) return false;
    // Kept in the state at once, so that DecodeJpeg can delete it if a later row jumps out. At
    // most 16384 x 16384 x 4 bytes, by the check above.
    s->block = new (std::nothrow) uint8_t[size_t(w) * h * comps];
    if (!s->block) return false;
    *width = w;
    *height = h;
    *components = comps;
    *adobeMarker = s->cinfo.saw_Adobe_marker != 0;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        JSAMPROW row = s->block + size_t(s->cinfo.output_scanline) * w * comps;
        // JpegEmitMessage only marks damage and lets the library carry on, so the mark is looked
        // at after each row instead of decoding the remainder for nothing.
        if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1 || s->err.damaged) return false;
    }
    jpeg_finish_decompress(&s->cinfo);
    // Finishing reads up to the end marker and can still meet damage, hence the second look.
    return !s->err.damaged;
}

}  // namespace

uint8_t* DecodeJpeg(const char* path, const void* data, size_t size, int* width, int* height, int* components,
                    bool* adobeMarker, uint8_t** icc, unsigned* iccLength) {
    // data takes precedence over path. The returned rows are packed without padding and are
    // released with delete[], *icc with std::free. On failure the result is null and the profile
    // outputs are reset, so the caller has nothing to release.
    if (icc) *icc = nullptr;
    if (iccLength) *iccLength = 0;
    auto state = std::make_unique<JpegDecodeState>();
    JpegDecodeState* s = state.get();
    // Zeroing leaves the file and block pointers null and lets jpeg_destroy_decompress do nothing
    // if even jpeg_create_decompress failed.
    std::memset(s, 0, sizeof *s);
    if (!data) {
        if (!path) return nullptr;
        s->file = OpenRegularFileStream(path, kMaxImageFileBytes);
        if (!s->file) return nullptr;
    }
    // The error manager comes first, since jpeg_create_decompress can already report an error
    // through it.
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = JpegErrorExit;
    s->err.pub.emit_message = JpegEmitMessage;
    s->err.pub.output_message = JpegOutputMessage;
    s->progress.progress_monitor = JpegProgress;
    bool ok = JpegDecodeSteps(s, data, size, width, height, components, adobeMarker, icc, iccLength);
    jpeg_destroy_decompress(&s->cinfo);
    if (s->file) std::fclose(s->file);
    if (!ok) {
        delete[] s->block;
        if (icc && *icc) {
            std::free(*icc);
            *icc = nullptr;
        }
        if (iccLength) *iccLength = 0;
        return nullptr;
    }
    return s->block;
}

int ImportDecodedRows(CDib& image, const uint8_t* rows, int width, int height, int components,
                      bool adobeMarker, uint8_t* icc, unsigned iccLength, bool ownMemory) {
    // Takes over icc and frees it on every path that returns; rows stay the caller's. Returns 24
    // on success, 0 when the input or the allocation is refused.
    image.SetBitDepth(0);
    if (!rows || (components != 1 && components != 3 && components != 4) ||
        !IsAcceptableImageSize(width, height) || !image.Create(width, height, ownMemory)) {
        std::free(icc);
        return 0;
    }
    cmsHTRANSFORM transform = nullptr;
    bool inverted = true;  // CMYK without a profile of its own is taken as Adobe-inverted
    // A length of 0 asks for the plain conversion. Otherwise the order is: the file's own profile,
    // then for CMYK the global one, then the plain formulas if no transform could be made.
    if (iccLength != 0) {
        cmsHPROFILE output = cmsCreate_sRGBProfile();
        cmsHPROFILE input = icc ? cmsOpenProfileFromMem(icc, iccLength) : nullptr;
        cmsUInt32Number format = components == 1 ? TYPE_GRAY_8 : components == 3 ? TYPE_RGB_8 : TYPE_CMYK_8;
        bool ownInput = input != nullptr;
        // With a profile of its own, the file's Adobe marker decides whether the samples hold ink
        // or 255 - ink. The same choice is kept in inverted, so the plain formula agrees if the
        // transform cannot be created.
        if (input && components == 4) {
            inverted = adobeMarker;
            if (adobeMarker) format = TYPE_CMYK_8_REV;
        }
        // An own profile that does not open ends up here too. The global handle is borrowed, which
        // is why ownInput was settled before this point.
        if (!input && components == 4 && CmykProfile()) {
            input = static_cast<cmsHPROFILE>(CmykProfile());
            format = TYPE_CMYK_8_REV;
        }
        if (input && output)
            transform = cmsCreateTransform(input, format, output, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
        // A finished transform no longer needs its profiles, so they can be closed before it is
        // used.
        if (ownInput) cmsCloseProfile(input);
        if (output) cmsCloseProfile(output);
    }
    std::free(icc);
    const size_t srcStride = size_t(width) * components;
    if (transform) {
        for (int y = 0; y < height; ++y)
            cmsDoTransform(transform, rows + y * srcStride, image.GetRow(y), cmsUInt32Number(width));
        cmsDeleteTransform(transform);
        // The transform writes B, G, R and leaves the fourth byte of each pixel alone, so alpha
        // has to be filled in afterwards.
        image.SetAlpha(255);
    } else {
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = rows + y * srcStride;
            uint32_t* d = image.GetRow(y);
            // s moves by the component count and d by one pixel, so one loop serves grey, RGB and
            // CMYK rows.
            for (int x = 0; x < width; ++x, s += components) {
                if (components == 4)
                    d[x] = PlainCmykToPixel(s, inverted);
                else if (components == 3)
                    d[x] = Opaque(s[0], s[1], s[2]);
                else
                    d[x] = Opaque(s[0], s[0], s[0]);
            }
        }
    }
    // Reported as 24 bits whatever was stored, grey included, because the pixels are opaque colour
    // from here on.
    image.SetBitDepth(24);
    image.SetAlphaFlag(0);
    return 24;
}

int ReadPngFile(CDib& image, const std::string& path, long byteOffset, bool ownMemory) {
    image.SetBitDepth(0);
    FILE* f = OpenRegularFileStream(path, kMaxImageFileBytes);
    if (!f) return 0;
    uint8_t sig[8];
    // After the signature test the stream goes back to byteOffset, because libpng wants to read
    // the signature itself. The offset allows a PNG that starts inside a larger file.
    if (std::fseek(f, byteOffset, SEEK_SET) != 0 || std::fread(sig, 1, 8, f) != 8 ||
        png_sig_cmp(sig, 0, 8) != 0 || std::fseek(f, byteOffset, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    int depth = 0;
    png_infop info = nullptr;
    if (png_structp png = NewPngReader(&info)) {
        png_init_io(png, f);
        depth = ReadPngCore(image, png, info, ownMemory);
        // Needed after success and failure alike; the stream is closed only once libpng is done
        // with it.
        png_destroy_read_struct(&png, &info, nullptr);
    }
    std::fclose(f);
    return depth;
}

int ReadPngMemory(CDib& image, const void* data, size_t size, bool ownMemory) {
    image.SetBitDepth(0);
    // The length test comes first, because png_sig_cmp reads eight bytes.
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) return 0;
    // libpng keeps a pointer to this local, so the reader must be destroyed before the function
    // returns, as it is below.
    PngMemoryInput input{static_cast<const uint8_t*>(data), size, 0};
    png_infop info = nullptr;
    png_structp png = NewPngReader(&info);
    if (!png) return 0;
    png_set_read_fn(png, &input, PngReadMemory);
    int depth = ReadPngCore(image, png, info, ownMemory);
    png_destroy_read_struct(&png, &info, nullptr);
    return depth;
}

namespace {

// JPEG from a file or memory, then the colour import; ICC only while a CMYK profile is set.
int ReadJpegInto(CDib& image, const char* path, const void* data, size_t size, bool ownMemory) {
    int width = 0, height = 0, components = 0;
    bool adobe = false;
    uint8_t* icc = nullptr;
    unsigned iccLength = 0;
    // This call also runs a waiting profile source, so the first JPEG read may be the moment when
    // the profile is loaded.
    const bool wantIcc = CmykProfile() != nullptr;
    uint8_t* rows = DecodeJpeg(path, data, size, &width, &height, &components, &adobe,
                               wantIcc ? &icc : nullptr, wantIcc ? &iccLength : nullptr);
    if (!rows) {
        image.SetBitDepth(0);
        return 0;
    }
    // The profile block is handed over and freed by the import, whereas the rows remain ours to
    // delete.
    int depth = ImportDecodedRows(image, rows, width, height, components, adobe, icc, iccLength, ownMemory);
    delete[] rows;
    return depth;
}

int ReadPngOrJpegMemory(CDib& image, const void* data, size_t size, bool ownMemory) {
    // The content decides, not a name: data without a PNG signature fails at once and goes to the
    // JPEG decoder. A PNG that fails later takes the same way and is refused there.
    int depth = ReadPngMemory(image, data, size, ownMemory);
    if (depth) return depth;
    return ReadJpegInto(image, nullptr, data, size, ownMemory);
}

}  // namespace

// ---- BMP reading --------------------------------------------------------------------------------------

namespace {

uint32_t Le32(const uint8_t* p) {
    // Put together byte by byte, so the field may lie at any address and the machine's byte order
    // plays no part.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

}  // namespace

int ReadBmpMemory(CDib& image, const void* data, size_t size, bool ownMemory) {
    image.SetBitDepth(0);
    const auto* p = static_cast<const uint8_t*>(data);
    // 14 bytes of file header and at least 40 of info header must be present before a field is
    // read. This also keeps size - 14 below from wrapping around.
    if (!p || size < 14 + 40 || p[0] != 'B' || p[1] != 'M') return 0;
    const uint32_t offBits = Le32(p + 10);
    const uint32_t infoSize = Le32(p + 14);
    if (infoSize < 40 || infoSize > size - 14) return 0;
    const uint8_t* bi = p + 14;
    const int32_t width = int32_t(Le32(bi + 4));
    const int32_t height = int32_t(Le32(bi + 8));
    const int bitCount = Le16(bi + 14);
    const uint32_t compression = Le32(bi + 16);
    uint32_t colours = Le32(bi + 32);
    if (compression != 0 ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32))
        return 0;
    // Top-down rows (negative height) are not supported.
    if (!IsAcceptableImageSize(width, height)) return 0;

    // Each row is padded to a multiple of four bytes. At 1 bit, 33 pixels take (33 + 31) / 32 = 2
    // words, 8 bytes; at 24 bits, 5 pixels take 15 bytes, padded to 16.
    uint64_t stride = 0;
    switch (bitCount) {
        case 1:
            stride = ((uint64_t(width) + 31) / 32) * 4;
            break;
        case 4:
            stride = ((uint64_t(width) + 7) / 8) * 4;
            break;
        case 8:
            stride = (uint64_t(width) + 3) & ~uint64_t(3);
            break;
        case 24:
            stride = (3 * uint64_t(width) + 3) & ~uint64_t(3);
            break;
        default:
            stride = 4 * uint64_t(width);
            break;
    }
    if (bitCount <= 8) {
        // A count of 0 means a full table, 16 entries at 4 bits for example; a count above that is
        // cut down, which keeps it within the table array.
        const uint32_t maxColours = 1u << bitCount;
        if (colours == 0 || colours > maxColours) colours = maxColours;
    } else if (colours > 256) {
        // Colour pictures may carry a table as well. Its colours are not used for their pixels,
        // but its length counts when the pixel data is taken to start right after it.
        colours = 256;
    }
    const uint64_t tableStart = 14 + uint64_t(infoSize);
    const uint64_t tableEnd = tableStart + 4 * uint64_t(colours);
    // An offset of 0 or beyond the file is replaced by the end of the colour table.
    uint64_t pixelStart = (offBits != 0 && offBits < size) ? offBits : tableEnd;
    // The one bounds check for all reads below. The sums are 64 bits wide and cannot overflow: a
    // stride is at most 65536 bytes and there are at most 16384 rows.
    if (tableEnd > size || pixelStart + stride * uint64_t(height) > size) return 0;

    uint32_t table[256];
    // Entries the file does not supply become opaque black, so an 8-bit index beyond a short table
    // still finds a colour. The file stores blue, green, red and an unused byte.
    for (uint32_t i = 0; i < 256; ++i) {
        if (i < colours) {
            const uint8_t* e = p + tableStart + 4 * i;
            table[i] = Opaque(e[2], e[1], e[0]);
        } else {
            table[i] = 0xFF000000u;
        }
    }
    if (!image.Create(width, height, ownMemory)) return 0;
    for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
        const uint8_t* src = p + pixelStart + stride * uint64_t(fileRow);
        // The bottom row comes first in the file: with a height of 3, file row 0 is image row 2.
        const int y = height - 1 - fileRow;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t c;
            // The leftmost pixel sits in the highest bits of a byte. At 1 bit, x = 9 tests mask
            // 0x40 of byte 1; at 4 bits, x = 3 takes the low half of byte 1.
            switch (bitCount) {
                case 1:
                    c = (src[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
                    break;
                case 4:
                    c = table[(x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)];
                    break;
                case 8:
                    c = table[src[x]];
                    break;
                case 24:
                    c = Opaque(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                    break;
                default:
                    // The stored fourth byte becomes the alpha as it stands, and the flag set
                    // after the loop marks the picture accordingly.
                    c = Le32(src + 4 * size_t(x));
                    break;
            }
            image.SetPixelCopy(x, y, c);
        }
    }
    image.SetBitDepth(bitCount);
    image.SetAlphaFlag(bitCount == 32 ? 1 : 0);
    return bitCount;
}

int ReadBmp(CDib& image, const std::string& path, bool ownMemory) {
    image.SetBitDepth(0);
    std::vector<uint8_t> bytes;
    // A plain path fails the first call, as it has no separator. A regular file whose name merely
    // contains a number sign is still found by the second.
    if (!ReadArchiveEntryBytes(path, bytes) && !ReadWholeFile(path, bytes)) return 0;
    return ReadBmpMemory(image, bytes.data(), bytes.size(), ownMemory);
}

// ---- TIFF reading ---------------------------------------------------------------------------------------

namespace {

// The stream behind the callbacks that libtiff gets in place of a file. Unlike in PngMemoryInput,
// pos may lie beyond size, so TiffRead has to test for that before it subtracts.
struct TiffMemory {
    const uint8_t* data;
    toff_t size;
    toff_t pos;
};

tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* m = static_cast<TiffMemory*>(h);
    if (n <= 0 || m->pos >= m->size) return 0;
    // Near the end fewer bytes than asked for are delivered, and libtiff judges the short count
    // itself.
    toff_t count = std::min<toff_t>(toff_t(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, count);
    m->pos += count;
    return tsize_t(count);
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) {
    // libtiff insists on a write procedure even for a stream opened for reading.
    return 0;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<TiffMemory*>(h);
    toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
    // A position past the end is allowed; reads there simply deliver nothing.
    m->pos = base + off;
    return m->pos;
}
int TiffClose(thandle_t) {
    // The buffer belongs to the caller of ReadTiffMemory, so there is nothing to close.
    return 0;
}
toff_t TiffSize(thandle_t h) {
    return static_cast<TiffMemory*>(h)->size;
}
int TiffMap(thandle_t, tdata_t*, toff_t*) {
    // Zero says that the data cannot be mapped, which leaves libtiff with the read and seek
    // procedures.
    return 0;
}
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

int TiffQuietError(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // handled: nothing is printed
}

// Raw C, M, Y, K bytes of 8-bit separated data, in place of libtiff's own conversion to RGB.
void PutCmykContig(TIFFRGBAImage* img, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                   int32_t fromskew, int32_t toskew, unsigned char* pp) {
    const int spp = img->samplesperpixel;
    // The skip at the end of a source row is given in pixels and is turned into bytes here. toskew
    // counts raster pixels and needs no scaling.
    fromskew *= spp;
    for (; h > 0; --h) {
        // The step is the full sample count, so samples after the fourth are passed over. The inks
        // are packed with C in the lowest byte, which on a little-endian machine is the C, M, Y, K
        // byte order the transform and PlainCmykToPixel read.
        for (uint32_t x = 0; x < w; ++x, pp += spp)
            *cp++ =
                uint32_t(pp[0]) | (uint32_t(pp[1]) << 8) | (uint32_t(pp[2]) << 16) | (uint32_t(pp[3]) << 24);
        cp += toskew;
        pp += fromskew;
    }
}

void PutCmykSeparate(TIFFRGBAImage*, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                     int32_t fromskew, int32_t toskew, unsigned char* c, unsigned char* m, unsigned char* y,
                     unsigned char* k) {
    for (; h > 0; --h) {
        // Each ink has its own plane with one byte a pixel, so the row skips apply unscaled.
        // Without a fourth plane, black counts as 0.
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t kv = k ? *k++ : 0;
            *cp++ = uint32_t(*c++) | (uint32_t(*m++) << 8) | (uint32_t(*y++) << 16) | (kv << 24);
        }
        cp += toskew;
        c += fromskew;
        m += fromskew;
        y += fromskew;
        if (k) k += fromskew;
    }
}

}  // namespace

int ReadTiffMemory(CDib& image, const void* data, size_t size, bool ownMemory) {
    image.SetBitDepth(0);
    image.SetAlphaFlag(0);
    if (!data || size == 0) return 0;
    TiffMemory mem{static_cast<const uint8_t*>(data), toff_t(size), 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return 0;
    // The handlers belong to this one open file, so the process-wide libtiff handlers stay as they
    // are for other code.
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuietError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuietError, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxImageBytes));
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                  TiffMap, TiffUnmap, options);
    // libtiff has taken over the settings by now, so the options can go whether or not the file
    // opened.
    TIFFOpenOptionsFree(options);
    if (!tif) {
        // TIFF failures empty the image, not merely its bit depth.
        image.Destroy();
        return 0;
    }
    uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    uint32_t iccLength = 0;
    void* icc = nullptr;
    // The block belongs to the open TIFF and must not be freed here; it is valid until TIFFClose,
    // so the colour conversion below has to come before that.
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc)) iccLength = 0, icc = nullptr;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);

    int result = 0;
    char message[1024] = {};
    TIFFRGBAImage img;
    // The 1 tells libtiff to stop at the first decoding error, so TIFFRGBAImageGet fails instead
    // of handing out a partly filled raster. Only a successful begin is paired with
    // TIFFRGBAImageEnd.
    if (IsAcceptableImageSize(width, height) && TIFFRGBAImageOK(tif, message) &&
        TIFFRGBAImageBegin(&img, tif, 1, message)) {
        // Raw inks are wanted only if a profile can convert them and the samples are 8-bit with at
        // least four per pixel. In other cases libtiff's own conversion to RGB stands.
        const bool cmyk = photometric == PHOTOMETRIC_SEPARATED && (iccLength > 0 || CmykProfile()) &&
                          img.bitspersample == 8 && img.samplesperpixel >= 4;
        if (cmyk) {
            // TIFFRGBAImageBegin has already chosen its routines; replacing the matching one
            // before TIFFRGBAImageGet is what keeps the inks unconverted.
            if (img.isContig)
                img.put.contig = PutCmykContig;
            else
                img.put.separate = PutCmykSeparate;
        }
        // libtiff fills the raster from the bottom by default. With this, raster row 0 is the top
        // row, as in the image.
        img.req_orientation = ORIENTATION_TOPLEFT;
        if (img.width == width && img.height == height && image.Create(int(width), int(height), ownMemory)) {
            std::vector<uint32_t> raster;
            try {
                raster.resize(size_t(width) * height);
            } catch (...) {
                raster.clear();
            }
            // An allocation that failed left the raster empty, and result then stays 0 like after
            // a decoding error.
            if (!raster.empty() && TIFFRGBAImageGet(&img, raster.data(), width, height)) result = 1;
            if (result && !cmyk) {
                // libtiff hands out alpha pictures premultiplied (it multiplies unassociated alpha
                // itself); the image holds straight alpha.
                const bool premultiplied = img.alpha != 0;
                for (uint32_t y = 0; y < height; ++y) {
                    const uint32_t* s = raster.data() + size_t(y) * width;
                    uint32_t* d = image.GetRow(int(y));
                    for (uint32_t x = 0; x < width; ++x) {
                        uint32_t v = s[x];
                        uint32_t a = v >> 24;
                        // Alpha 0 would divide by zero and 255 changes nothing. For a = 128 and a
                        // stored red of 64: (64 * 255 + 64) / 128 = 128. The minimum catches
                        // colours larger than their alpha, such as 120 at alpha 100, which would
                        // give 306.
                        if (premultiplied && a != 0 && a != 255) {
                            uint32_t r = std::min(255u, ((v & 0xFF) * 255 + a / 2) / a);
                            uint32_t g = std::min(255u, (((v >> 8) & 0xFF) * 255 + a / 2) / a);
                            uint32_t b = std::min(255u, (((v >> 16) & 0xFF) * 255 + a / 2) / a);
                            v = (a << 24) | (b << 16) | (g << 8) | r;
                        }
                        // libtiff keeps red in the low byte, the image keeps blue there. Green and
                        // alpha stay, the other two change places: 0xFF332211 becomes 0xFF112233.
                        d[x] = (v & 0xFF00FF00u) | ((v & 0xFF) << 16) | ((v >> 16) & 0xFF);
                    }
                }
            } else if (result) {
                // The file's own profile comes first, then the global one, which is only borrowed.
                // The samples are plain ink amounts, hence TYPE_CMYK_8 and not the reversed form
                // that the JPEG import uses.
                cmsHPROFILE input = iccLength ? cmsOpenProfileFromMem(icc, iccLength) : nullptr;
                bool ownInput = input != nullptr;
                if (!input) input = static_cast<cmsHPROFILE>(CmykProfile());
                cmsHPROFILE output = cmsCreate_sRGBProfile();
                cmsHTRANSFORM transform =
                    input && output
                        ? cmsCreateTransform(input, TYPE_CMYK_8, output, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0)
                        : nullptr;
                if (ownInput) cmsCloseProfile(input);
                if (output) cmsCloseProfile(output);
                for (uint32_t y = 0; y < height; ++y) {
                    const uint32_t* s = raster.data() + size_t(y) * width;
                    uint32_t* d = image.GetRow(int(y));
                    // If the profile yields no transform, the raw inks in the raster still have to
                    // be converted, so the plain formula steps in.
                    if (transform) {
                        cmsDoTransform(transform, s, d, width);
                    } else {
                        for (uint32_t x = 0; x < width; ++x)
                            d[x] = PlainCmykToPixel(reinterpret_cast<const uint8_t*>(s + x), false);
                    }
                }
                if (transform) cmsDeleteTransform(transform);
                image.SetAlpha(255);
            }
        }
        TIFFRGBAImageEnd(&img);
    }
    TIFFClose(tif);
    if (!result) {
        image.Destroy();
        return 0;
    }
    image.SetBitDepth(result);
    image.SetAlphaFlag(0);
    return result;
}

int ReadTiff(CDib& image, const std::string& path, bool ownMemory) {
    image.SetBitDepth(0);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        image.Destroy();
        return 0;
    }
    return ReadTiffMemory(image, bytes.data(), bytes.size(), ownMemory);
}

// ---- WebP and GIF reading -------------------------------------------------------------------------------

int ReadWebPMemory(CDib& image, const void* data, size_t size, bool ownMemory) {
    image.SetBitDepth(0);
    image.SetAlphaFlag(0);
    WebPBitstreamFeatures features;
    // Reads the header only, so the size can be judged before pixels are decoded.
    if (!data || WebPGetFeatures(static_cast<const uint8_t*>(data), size, &features) != VP8_STATUS_OK)
        return 0;
    if (!IsAcceptableImageSize(features.width, features.height) ||
        !image.Create(features.width, features.height, ownMemory))
        return 0;
    // Decodes straight into the image. WebP wants the distance between rows in bytes, while
    // GetStride counts four-byte pixels.
    if (!WebPDecodeBGRAInto(static_cast<const uint8_t*>(data), size,
                            reinterpret_cast<uint8_t*>(image.GetPixels()), image.GetImageSize(),
                            4 * image.GetStride()))
        return 0;
    int depth = features.has_alpha ? 32 : 24;
    image.SetBitDepth(depth);
    image.SetAlphaFlag(features.has_alpha ? 1 : 0);
    return depth;
}

int ReadWebP(CDib& image, const std::string& path, bool ownMemory) {
    image.SetBitDepth(0);
    image.SetAlphaFlag(0);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return 0;
    return ReadWebPMemory(image, bytes.data(), bytes.size(), ownMemory);
}

// ---- decoding at a reduced size ------------------------------------------------------------------------

namespace {

// What the JPEG library may take for a progressive picture's coefficients.
constexpr long kMaxScaledJpegWorkBytes = 256L << 20;

// The size a reduction by 2^shift gives (rounded up, as the JPEG library does).
int64_t ReducedSide(int64_t side, int shift) {
    // Rounding up gives a partial block at the edge a pixel of its own: 1001 reduced by 2^3 is
    // 1008 >> 3 = 126, and a side of 1 stays 1.
    return (side + (int64_t(1) << shift) - 1) >> shift;
}

// Box-filters blocks of factor x factor pixels (alpha-weighted) into the image, one source row at a time.
class CRowReducer {
public:
    // `sums` is the caller's, so that nothing here needs destroying when the PNG library jumps out.
    CRowReducer(CDib& image, int64_t width, int factor, std::vector<uint64_t>& sums)
        : m_image(image), m_width(width), m_factor(factor), m_sums(sums) {
        // Five sums for each column of the result: blue, green and red weighted by alpha, then
        // alpha, then the number of pixels. They cover one row of blocks at a time.
        m_sums.assign(size_t(image.GetWidth()) * 5, 0);
    }
    // Rows must be given in order from 0 and without gaps, since the row number alone decides when
    // a row of blocks is complete. At factor 4, row 3 completes output row 0 and row 7 completes
    // row 1.
    void Add(const uint8_t* bgra, int64_t y) {
        uint64_t* s = m_sums.data();
        for (int64_t x = 0; x < m_width; s += 5) {
            // The last block may be narrower: 10 pixels at factor 4 make blocks of 4, 4 and 2, and
            // the count added below keeps the average right.
            const int64_t start = x, end = std::min(m_width, x + m_factor);
            uint64_t b = 0, g = 0, r = 0, a = 0;
            for (const uint8_t* p = bgra + x * 4; x < end; ++x, p += 4) {
                // Weighting by alpha keeps the hidden colour of transparent pixels out of the
                // result.
                b += uint32_t(p[0]) * p[3], g += uint32_t(p[1]) * p[3], r += uint32_t(p[2]) * p[3];
                a += p[3];
            }
            s[0] += b, s[1] += g, s[2] += r, s[3] += a;
            s[4] += uint64_t(end - start);
        }
        if ((y + 1) % m_factor == 0) Flush(y / m_factor);
        m_lastRow = y;
    }
    void Finish() {
        // Writes a last row of blocks that is not full: after 10 rows at factor 4 the last row is
        // 9, and output row 2 is still open. With no rows added at all, -1 + 1 = 0 leaves nothing
        // to do.
        if ((m_lastRow + 1) % m_factor != 0) Flush(m_lastRow / m_factor);
    }

private:
    void Flush(int64_t row) {
        if (row >= m_image.GetHeight()) return;
        uint32_t* out = m_image.GetRow(int(row));
        for (int x = 0; x < m_image.GetWidth(); ++x) {
            uint64_t* s = &m_sums[size_t(x) * 5];
            uint32_t pixel = 0;
            // Alpha is averaged over the pixels, colour over the alpha, both rounded. An opaque
            // pixel with red 200 beside a transparent one gives alpha (255 + 1) / 2 = 128 and red
            // (51000 + 127) / 255 = 200. Blocks without alpha become 0.
            if (s[3] > 0 && s[4] > 0) {
                const uint32_t a = uint32_t((s[3] + s[4] / 2) / s[4]);
                const auto c = [&](int i) { return uint32_t((s[i] + s[3] / 2) / s[3]); };
                pixel = (a << 24) | (c(2) << 16) | (c(1) << 8) | c(0);
            }
            out[x] = pixel;
            // The sums start from zero again for the next row of blocks.
            std::fill(s, s + 5, 0);
        }
    }

    CDib& m_image;
    int64_t m_width;
    int m_factor;
    int64_t m_lastRow = -1;
    // A reference to the caller's vector; the caller must keep it alive as long as the reducer.
    std::vector<uint64_t>& m_sums;
};

// The passes of an interlaced PNG each visit every block of the reduction: the sums of all blocks stay
// until the last pass, then each block gets the pixel CRowReducer gives it. Blocks of up to 2^8 x 2^8
// pixels keep their sums in 32 bits. The caller bounds the number of blocks.
template <typename Sum>
void ReduceInterlacedPasses(png_structp png, png_uint_32 width, png_uint_32 height, int shift, CDib& image,
                            std::vector<uint8_t>& row, std::vector<Sum>& sums) {
    const size_t columns = size_t(image.GetWidth());
    // Four sums a block are enough here. The pixel count follows from the block's position and is
    // worked out at the end.
    sums.assign(columns * size_t(image.GetHeight()) * 4, 0);
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 passWidth = PNG_PASS_COLS(width, pass), passHeight = PNG_PASS_ROWS(height, pass);
        if (passWidth == 0 || passHeight == 0) continue;  // libpng skips an empty pass
        for (png_uint_32 j = 0; j < passHeight; ++j) {
            // Interlace handling is not switched on in libpng, so each call delivers just the
            // pixels of this pass, packed together from the start of the row.
            png_read_row(png, row.data(), nullptr);
            // Maps the row within the pass back to the full picture and then to its block: row 1
            // of pass 0 is picture row 8, which at shift 3 belongs to block row 1. The columns
            // below work the same way.
            Sum* line = sums.data() + size_t(PNG_ROW_FROM_PASS_ROW(j, pass) >> shift) * columns * 4;
            const uint8_t* p = row.data();
            for (png_uint_32 i = 0; i < passWidth; ++i, p += 4) {
                Sum* s = line + size_t(PNG_COL_FROM_PASS_COL(i, pass) >> shift) * 4;
                s[0] += Sum(uint32_t(p[0]) * p[3]), s[1] += Sum(uint32_t(p[1]) * p[3]);
                s[2] += Sum(uint32_t(p[2]) * p[3]), s[3] += p[3];
            }
        }
    }
    const int64_t factor = int64_t(1) << shift;
    for (int y = 0; y < image.GetHeight(); ++y) {
        // Blocks at the lower edge have fewer rows: at height 10 and factor 4, block row 2 covers
        // min(4, 10 - 8) = 2. The right edge is handled likewise in count.
        const uint64_t rows = uint64_t(std::min<int64_t>(factor, int64_t(height) - y * factor));
        uint32_t* out = image.GetRow(y);
        for (int x = 0; x < image.GetWidth(); ++x) {
            const Sum* s = &sums[(size_t(y) * columns + size_t(x)) * 4];
            const uint64_t count = rows * uint64_t(std::min<int64_t>(factor, int64_t(width) - x * factor));
            const uint64_t alpha = s[3];
            uint32_t pixel = 0;
            if (alpha > 0) {
                const auto c = [&](int i) { return uint32_t((uint64_t(s[i]) + alpha / 2) / alpha); };
                pixel = (uint32_t((alpha + count / 2) / count) << 24) | (c(2) << 16) | (c(1) << 8) | c(0);
            }
            out[x] = pixel;
        }
    }
}

// The three vectors belong to DecodePngReduced, because a jump out of libpng would skip the
// destructors of anything that owned memory in this function.
bool PngReduceSteps(png_structp png, png_infop info, int shift, CDib& image, std::vector<uint8_t>& row,
                    std::vector<uint64_t>& sums, std::vector<uint32_t>& smallSums) {
    if (setjmp(png_jmpbuf(png))) return false;
    // A wider limit than in PngReadHeader: the source is held one row at a time, and only the
    // reduced picture is allocated in full.
    png_set_user_limits(png, kMaxReducedSourceSide, kMaxReducedSourceSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    const int64_t reducedWidth = ReducedSide(width, shift), reducedHeight = ReducedSide(height, shift);
    // An interlaced picture needs the sums of all its blocks at once, 16 or 32 bytes each, so
    // their number is bounded here. Other pictures get by with one row of sums.
    if (interlace != PNG_INTERLACE_NONE &&
        uint64_t(reducedWidth) * uint64_t(reducedHeight) > kMaxInterlacedPngReducedTexels)
        return false;
    ReadPngAsBgra(png, info, depth, colour);
    // The row buffer is sized by width * 4, and libpng writes as many bytes as it reports here.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;
    if (!image.Create(int(reducedWidth), int(reducedHeight), true)) return false;
    row.resize(size_t(width) * 4);
    if (interlace != PNG_INTERLACE_NONE) {
        // At shift 8 a block has at most 65536 pixels, and 65536 x 255 x 255 = 4261478400 still
        // fits in 32 bits. One step further would overflow, so larger blocks use the 64-bit sums
        // at twice the memory.
        if (shift <= 8)
            ReduceInterlacedPasses(png, width, height, shift, image, row, smallSums);
        else
            ReduceInterlacedPasses(png, width, height, shift, image, row, sums);
        return true;
    }
    CRowReducer reducer(image, width, 1 << shift, sums);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        reducer.Add(row.data(), y);
    }
    reducer.Finish();
    return true;
}

struct JpegScaledState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // Filled by JpegScaledSteps and deleted by DecodeJpegScaled, also when a jump ends the
    // decoding.
    uint8_t* rows = nullptr;
};

bool JpegScaledSteps(JpegScaledState* s, const uint8_t* data, size_t size, int shift, int* width, int* height,
                     int* components, bool* adobe) {
    if (setjmp(s->err.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    // The memory manager exists only after jpeg_create_decompress. Going beyond the limit surfaces
    // as one of the two error codes that DecodeJpegScaled reports as too large.
    s->cinfo.mem->max_memory_to_use = kMaxScaledJpegWorkBytes;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s->cinfo, TRUE);
    const bool cmyk = s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
    // jpeg_read_header fills in default parameters, so the colour space and the scale are set
    // after it, and before jpeg_start_decompress, which fixes the output size from them.
    s->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    s->cinfo.scale_num = 1;
    // The scales common to libjpeg versions are 1, 1/2, 1/4 and 1/8, which are shifts 0 to 3.
    s->cinfo.scale_denom = 1u << shift;
    jpeg_start_decompress(&s->cinfo);
    const int w = int(s->cinfo.output_width), h = int(s->cinfo.output_height);
    const int comps = s->cinfo.output_components;
    // It is the reduced size that has to fit the limits; the size of the source is not checked
    // here.
    if (!IsAcceptableImageSize(w, h) || (comps != 3 && comps != 4)) return false;
    s->rows = new (std::nothrow) uint8_t[size_t(w) * h * comps];
    if (!s->rows) return false;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        JSAMPROW row = s->rows + size_t(s->cinfo.output_scanline) * w * comps;
        if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&s->cinfo);
    *width = w, *height = h, *components = comps;
    *adobe = s->cinfo.saw_Adobe_marker != 0;
    return true;
}

}  // namespace

bool DecodePngReduced(const uint8_t* data, size_t size, int shift, CDib& image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorExit, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    PngMemoryInput input{data, size, 0};
    png_set_read_fn(png, &input, PngReadMemory);
    // The buffers are declared in this frame, which longjmp returns to intact, so they are
    // released normally after a failure.
    std::vector<uint8_t> row;
    std::vector<uint64_t> sums;
    std::vector<uint32_t> smallSums;
    // A failed png_create_info_struct is caught here, so that the one destroy call below covers
    // this case as well.
    const bool ok = info && PngReduceSteps(png, info, shift, image, row, sums, smallSums);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) image.Destroy();
    return ok;
}

// *tooLarge is set to true but not cleared, so the caller has to initialise it.
bool DecodeJpegScaled(const uint8_t* data, size_t size, int shift, CDib& image, bool* tooLarge) {
    // The parentheses zero the whole struct, which lets jpeg_destroy_decompress do nothing if the
    // decoder could not even be created.
    auto* s = new JpegScaledState();
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = JpegErrorExit;
    s->err.pub.output_message = JpegOutputMessage;
    s->err.damaged = false;
    int w = 0, h = 0, comps = 0;
    bool adobe = false;
    bool ok = JpegScaledSteps(s, data, size, shift, &w, &h, &comps, &adobe);
    // A progressive picture keeps all its coefficients while it is decoded, whatever the reduction: one
    // beyond the library's work memory is too large, not damaged.
    if (!ok && (s->err.pub.msg_code == JERR_OUT_OF_MEMORY || s->err.pub.msg_code == JERR_NO_BACKING_STORE))
        *tooLarge = true;
    // Gives back the decoder's working memory before the import allocates the image; the rows are
    // held separately. The error code is read before this point.
    jpeg_destroy_decompress(&s->cinfo);
    // CMYK goes through the program's CMYK profile, as a picture of full size does.
    if (ok)
        ok = ImportDecodedRows(image, s->rows, w, h, comps, adobe, nullptr, comps == 4 ? 1u : 0u, true) != 0;
    delete[] s->rows;
    delete s;
    return ok;
}

bool DecodeWebPScaled(const uint8_t* data, size_t size, int width, int height, CDib& image) {
    WebPDecoderConfig config;
    // The initialisation must come first, as it fills the whole config with defaults, input part
    // included; it fails when header and library do not fit together.
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK)
        return false;
    // WebPDecode handles still pictures only.
    if (config.input.has_animation) return false;
    if (!image.Create(width, height, true)) return false;
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
    config.output.colorspace = MODE_BGRA;
    // The decoder writes into the image's own pixels, and this mark keeps WebPFreeDecBuffer from
    // freeing them.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(image.GetPixels());
    config.output.u.RGBA.stride = image.GetStride() * 4;
    config.output.u.RGBA.size = image.GetImageSize();
    const bool ok = WebPDecode(data, size, &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    if (!ok) image.Destroy();
    return ok;
}

// A GIF that loads is reported as 8 bits with the alpha flag set, whatever it contains.
// ReadGifMemory repeats this, and the two have to stay in step.
int ReadGif(CDib& image, const std::string& path, bool ownMemory) {
    CGifCodec codec(&image, ownMemory ? 1 : 0);
    if (codec.Load(path)) {
        image.SetBitDepth(8);
        image.SetAlphaFlag(1);
        return 8;
    }
    image.SetBitDepth(0);
    return 0;
}

int ReadGifMemory(CDib& image, const void* data, size_t size, bool ownMemory) {
    CGifCodec codec(&image, ownMemory ? 1 : 0);
    if (codec.LoadFromMemory(static_cast<const uint8_t*>(data), size)) {
        image.SetBitDepth(8);
        image.SetAlphaFlag(1);
        return 8;
    }
    image.SetBitDepth(0);
    return 0;
}

// ---- CDib loading
// ------------------------------------------------------------------------------------------

int CDib::Load(const std::string& path, bool ownMemory) {
    // The extension picks the reader for these four formats. All other names, with or without an
    // extension, are tried as PNG and then as JPEG by content, so a PNG named ".jpg" loads as
    // well.
    const std::string ext = LowerExtension(path);
    if (ext == ".gif") return ReadGif(*this, path, ownMemory);
    if (ext == ".bmp") return ReadBmp(*this, path, ownMemory);
    if (ext == ".tif" || ext == ".tiff") return ReadTiff(*this, path, ownMemory);
    if (ext == ".webp") return ReadWebP(*this, path, ownMemory);

    std::vector<uint8_t> entry;
    // Once an entry has been read, its result is final: if it is no picture, the name is not tried
    // as a plain file.
    if (ReadArchiveEntryBytes(path, entry))
        return ReadPngOrJpegMemory(*this, entry.data(), entry.size(), ownMemory);
    int depth = ReadPngFile(*this, path, 0, ownMemory);
    if (depth) return depth;
    return ReadJpegInto(*this, path.c_str(), nullptr, 0, ownMemory);
}

// Recognises PNG and JPEG only; the other formats have their own functions for data in memory.
int CDib::LoadFromMemory(const void* data, std::size_t size, bool ownMemory) {
    return ReadPngOrJpegMemory(*this, data, size, ownMemory);
}

// ---- BMP writing -----------------------------------------------------------------------------------------

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    // Low byte first on any machine. Put32 builds on this, so 0x01020304 is written as 04 03 02
    // 01.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutBmpHeaders(std::vector<uint8_t>& out, int width, int height, int bits, uint32_t rowBytes,
                   uint32_t colours, int dpi) {
    // The resolution in pixels per metre, as PNG's pHYs has it; 0 says none.
    const uint32_t ppm = dpi > 0 ? uint32_t(dpi / 0.0254 + 0.5) : 0;
    const uint32_t imageSize = rowBytes * uint32_t(height);
    // The pixels follow the 14 and 40 header bytes and the table of four bytes a colour: 54 + 64 =
    // 118 at 4 bits, 54 + 1024 = 1078 at 8 bits, 54 without a table.
    const uint32_t offBits = 54 + 4 * colours;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offBits + imageSize);
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, uint32_t(bits));
    Put32(out, 0);
    Put32(out, imageSize);
    Put32(out, ppm);
    Put32(out, ppm);
    Put32(out, colours);
    Put32(out, 0);
}

// The whole BMP file in memory; empty when the image has no pixels.
std::vector<uint8_t> EncodeBmp(CDib& image, int bits, bool dither, int dpi) {
    std::vector<uint8_t> out;
    if (!image.IsValid()) return out;
    const int w = image.GetWidth(), h = image.GetHeight();
    // Depths without a form of their own move up: anything to 4 becomes 4, and 16 becomes 32.
    const int fileBits = bits <= 4 ? 4 : bits == 8 ? 8 : bits == 24 ? 24 : 32;
    // Rows are padded to four bytes, by the same formulas that ReadBmpMemory uses.
    uint32_t rowBytes = fileBits == 4    ? uint32_t((w + 7) / 8) * 4
                        : fileBits == 8  ? uint32_t(w + 3) & ~3u
                        : fileBits == 24 ? uint32_t(3 * w + 3) & ~3u
                                         : uint32_t(4 * w);
    const uint32_t colours = fileBits == 4 ? 16 : fileBits == 8 ? 256 : 0;
    // The header holds the file size in 32 bits. A larger picture gives an empty result, which
    // WriteFileAtomically treats as failure. The product is formed in 64 bits to make the test
    // meaningful.
    if (uint64_t(rowBytes) * h + 54 + 4 * colours > 0xFFFFFFFFull) return out;
    out.reserve(54 + 4 * colours + size_t(rowBytes) * h);
    PutBmpHeaders(out, w, h, fileBits, rowBytes, colours, dpi);
    std::vector<uint8_t> indices;
    if (colours) {
        indices.resize(size_t(w) * h);
        RGBQUAD palette[257]{};
        if (fileBits == 4)
            image.ToIndexed(16, indices.data(), palette, false, false, dither);
        else
            image.ToIndexed(256, indices.data(), palette, true, false, dither);
        for (uint32_t i = 0; i < colours; ++i) {
            out.push_back(palette[i].rgbBlue);
            out.push_back(palette[i].rgbGreen);
            out.push_back(palette[i].rgbRed);
            out.push_back(0);
        }
    }
    std::vector<uint8_t> row(rowBytes);
    // Bottom row first, in keeping with the positive height in the header.
    for (int y = h - 1; y >= 0; --y) {
        // The 4-bit case ORs two pixels into one byte and would mix with the previous row
        // otherwise; the padding is zeroed too.
        std::fill(row.begin(), row.end(), 0);
        const uint32_t* px = image.GetRow(y);
        const uint8_t* idx = colours ? indices.data() + size_t(y) * w : nullptr;
        for (int x = 0; x < w; ++x) {
            switch (fileBits) {
                case 4:
                    // Even columns go to the high half: x = 2 fills the upper four bits of byte 1,
                    // x = 3 the lower four.
                    row[x >> 1] |= uint8_t((idx[x] & 0x0F) << ((x & 1) ? 0 : 4));
                    break;
                case 8:
                    row[x] = idx[x];
                    break;
                case 24:
                    row[3 * x] = uint8_t(px[x]);
                    row[3 * x + 1] = uint8_t(px[x] >> 8);
                    row[3 * x + 2] = uint8_t(px[x] >> 16);
                    break;
                default:
                    std::memcpy(&row[4 * size_t(x)], &px[x], 4);
                    break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data) {
    // Empty data means that the encoder failed. Returning before the file is opened leaves
    // whatever exists at path alone.
    if (data.empty()) return false;
    CAtomicOutputFile file;
    // The commit is reached only when opening and writing both succeeded.
    return file.Open(path) && file.Write(data.data(), data.size()) && file.Commit();
}

}  // namespace

bool CDib::SaveBmp(const std::string& path, int bits, bool dither, int dpi) {
    return WriteFileAtomically(path, EncodeBmp(*this, bits, dither, dpi));
}

// ---- PNG writing
// -------------------------------------------------------------------------------------------

namespace {

void PngWriteMemory(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

// There is nothing to flush in a vector. Passing null instead would select libpng's default flush,
// which takes the io pointer for a FILE*.
void PngFlushMemory(png_structp) {}

// The smallest RGB value from 0x000001 up that no pixel has; alpha-0 pixels are written in it.
uint32_t FindKeyColour(const CDib& image) {
    // One bit for each of the 2^24 colours, 2 MiB in all. c >> 6 selects the word and c & 63 the
    // bit: colour 65 is bit 1 of word 1. Alpha is masked off, so transparent pixels mark their
    // colours as used too.
    std::vector<uint64_t> used((1u << 24) / 64, 0);
    const size_t count = size_t(image.GetWidth()) * image.GetHeight();
    const uint32_t* px = image.GetPixels();
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = px[i] & 0xFFFFFF;
        used[c >> 6] |= uint64_t(1) << (c & 63);
    }
    for (uint32_t c = 1; c < (1u << 24); ++c)
        if (!(used[c >> 6] & (uint64_t(1) << (c & 63)))) return c;
    // Reached only when each of the 16777215 candidates occurs in the image.
    return 1;
}

// The 15 opaque colours of a 4-bit PNG: the fixed 16-colour palette without silver, black first.
// Index 0 of the file is the transparent entry, so one fixed colour has to give way; silver is the
// one best stood in for by its grey and white neighbours.
const RGBQUAD kPng4BitColours[15] = {
    {0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},     {128, 128, 0, 0}, {0, 0, 128, 0},
    {128, 0, 128, 0}, {0, 128, 128, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},
    {255, 255, 0, 0}, {0, 0, 255, 0},   {255, 0, 255, 0},   {0, 255, 255, 0}, {255, 255, 255, 0},
};

// Plain data without destructors, read through a pointer by PngWriteSteps. indices and source are
// borrowed from WritePngCore and must outlive the writing.
struct PngWriteJob {
    int bits;  // 4, 8, 24 or 32
    int dpi;
    int width;
    int height;
    png_color palette[256];
    uint32_t key;
    const uint8_t* indices;
    const CDib* source;
};

bool PngWriteSteps(png_structp png, png_infop info, const PngWriteJob* job, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int bits = job->bits;
    const int colorType = bits <= 8    ? PNG_COLOR_TYPE_PALETTE
                          : bits == 24 ? PNG_COLOR_TYPE_RGB
                                       : PNG_COLOR_TYPE_RGBA;
    // PNG wants the bits of a channel or index, not of a pixel: 4 stays 4, while 24 and 32 become
    // 8.
    png_set_IHDR(png, info, png_uint_32(job->width), png_uint_32(job->height), std::min(bits, 8), colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job->dpi != 0) {
        // pHYs counts pixels per metre: 300 dpi is 300 / 0.0254 = 11811.02, stored as 11811.
        png_uint_32 ppm = png_uint_32(job->dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    }
    if (bits <= 8) {
        png_set_PLTE(png, info, job->palette, bits == 4 ? 16 : 256);
        // A table of one byte makes index 0 fully transparent; indices it does not cover are
        // opaque by the PNG rules.
        png_byte alpha = 0;
        png_set_tRNS(png, info, &alpha, 1, nullptr);
    } else if (bits == 24) {
        // A truecolour PNG can name one colour as transparent, and readers then treat each pixel
        // of exactly that colour so. This is why FindKeyColour searches for one that no pixel has.
        png_color_16 key{};
        key.red = png_uint_16((job->key >> 16) & 0xFF);
        key.green = png_uint_16((job->key >> 8) & 0xFF);
        key.blue = png_uint_16(job->key & 0xFF);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Palette, transparency and resolution must be set by now, because this call writes the chunks
    // that precede the pixel data.
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (int y = 0; y < job->height; ++y) {
        // The 4-bit case ORs into the row, so it has to start at zero. The ten extra bytes fit, as
        // the buffer has width * 4 + 16 and a row needs at most width * 4.
        std::memset(row, 0, rowBytes + 10);
        const uint32_t* px = job->source->GetRow(y);
        const uint8_t* idx = job->indices ? job->indices + size_t(y) * job->width : nullptr;
        for (int x = 0; x < job->width; ++x) {
            const uint32_t p = px[x];
            // Palette and RGB output can only tell fully transparent from opaque, so just alpha 0
            // counts as clear. RGBA keeps alpha as it is.
            const bool clear = (p >> 24) == 0;
            switch (bits) {
                case 4:
                    row[x >> 1] |= png_byte((clear ? 0 : idx[x] & 0x0F) << ((x & 1) ? 0 : 4));
                    break;
                case 8:
                    row[x] = clear ? 0 : idx[x];
                    break;
                case 24: {
                    const uint32_t c = clear ? job->key : p;
                    row[3 * x] = png_byte(c >> 16);
                    row[3 * x + 1] = png_byte(c >> 8);
                    row[3 * x + 2] = png_byte(c);
                    break;
                }
                default:
                    row[4 * x] = png_byte(p >> 16);
                    row[4 * x + 1] = png_byte(p >> 8);
                    row[4 * x + 2] = png_byte(p);
                    row[4 * x + 3] = png_byte(p >> 24);
                    break;
            }
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

// Writes the source as a complete PNG stream into png (its output already attached): header with
// pHYs when dpi is non-zero, palette and transparency as the depth asks, rows and end. bits 1..4
// write a 4-bit palette, 8 an 8-bit palette, 24 RGB with a transparent key colour, others RGBA.
bool WritePngCore(const CDib& source, png_structp png, png_infop info, int bits, int dpi) {
    if (!source.IsValid()) return false;
    auto job = std::make_unique<PngWriteJob>();
    std::memset(job.get(), 0, sizeof *job);
    // 0 and negative depths end up as 4 bits too.
    bits = std::max(bits, 4);
    job->bits = bits <= 4 ? 4 : bits == 8 ? 8 : bits == 24 ? 24 : 32;
    job->dpi = dpi;
    job->width = source.GetWidth();
    job->height = source.GetHeight();
    job->source = &source;
    job->key = 0x000001;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> row;
    try {
        // Everything that can throw is allocated inside this try, ahead of the first libpng call
        // that may jump. The 16 spare bytes cover what PngWriteSteps clears beyond the row.
        row.resize(size_t(job->width) * 4 + 16);
        if (job->bits <= 8) {
            indices.resize(size_t(job->width) * job->height);
            RGBQUAD palette[257]{};
            // ToIndexed is not a const member, hence the cast.
            CDib& writable = const_cast<CDib&>(source);
            if (job->bits == 8) {
                writable.ToIndexed(256, indices.data(), palette, true, true, false);
            } else {
                std::copy(std::begin(kPng4BitColours), std::end(kPng4BitColours), palette);
                writable.ToIndexed(15, indices.data(), palette, false, true, false);
            }
            // Converts from blue-first to red-first entries. All 256 are filled, although a 4-bit
            // file uses only the first 16.
            for (int i = 0; i < 256; ++i)
                job->palette[i] = png_color{palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue};
            job->indices = indices.data();
        } else if (job->bits == 24) {
            job->key = FindKeyColour(source);
        }
    } catch (...) {
        return false;
    }
    // The vectors and the job belong to this frame, so an error inside ends as false and they are
    // still released.
    return PngWriteSteps(png, info, job.get(), row.data());
}

// A complete PNG file of the image in memory, at the given zlib level.
bool EncodePng(const CDib& image, int bits, int dpi, int level, std::vector<uint8_t>& out) {
    // A failure part way can leave the beginning of a file in out, so callers must go by the
    // result and not by whether out is empty.
    out.clear();
    if (!image.IsValid()) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorExit, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_set_write_fn(png, &out, PngWriteMemory, PngFlushMemory);
    png_set_compression_level(png, level);
    bool ok = WritePngCore(image, png, info, bits, dpi);
    png_destroy_write_struct(&png, &info);
    return ok;
}

}  // namespace

bool EncodePngStream(const CDib& image, int bits, int dpi, int level, std::vector<uint8_t>& out) {
    return EncodePng(image, bits, dpi, level, out);
}

bool CDib::SavePng(const std::string& path, int bits, int dpi) {
    std::vector<uint8_t> data;
    // The file is touched only after the whole PNG has been encoded in memory.
    return EncodePng(*this, bits, dpi, 7, data) && WriteFileAtomically(path, data);
}

// ---- JPEG writing ----------------------------------------------------------------------------------------

namespace {

// Zeroed and owned by EncodeJpeg, which destroys the compressor after JpegEncodeSteps, whether
// that returned normally or after a jump.
struct JpegEncodeState {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
};

bool JpegEncodeSteps(JpegEncodeState* s, FILE* file, const uint8_t* pixels, int width, int height,
                     bool colour, int quality, int dpi) {
    if (setjmp(s->err.jump)) return false;
    jpeg_create_compress(&s->cinfo);
    jpeg_stdio_dest(&s->cinfo, file);
    s->cinfo.image_width = JDIMENSION(width);
    s->cinfo.image_height = JDIMENSION(height);
    s->cinfo.input_components = colour ? 3 : 1;
    s->cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set before; quality and density are set
    // after, because this call would overwrite them.
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, std::clamp(quality, 0, 100), TRUE);
    if (dpi != 0) {
        // Unit 1 means dots per inch. The fields are 16 bits wide, so 70000 is stored as 65535,
        // and a negative value becomes 1. Zero skips the block and leaves the density undefined.
        s->cinfo.density_unit = 1;
        s->cinfo.X_density = UINT16(std::clamp(dpi, 1, 65535));
        s->cinfo.Y_density = UINT16(std::clamp(dpi, 1, 65535));
    }
    jpeg_start_compress(&s->cinfo, TRUE);
    const size_t stride = size_t(width) * (colour ? 3 : 1);
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        // The library's row type is not const, but the compressor only reads the pixels.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + s->cinfo.next_scanline * stride);
        jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_compress(&s->cinfo);
    return true;
}

}  // namespace

bool EncodeJpeg(const std::string& path, const uint8_t* rgb, int width, int height, bool colour, int quality,
                int dpi) {
    // 65500 is the largest side libjpeg accepts.
    if (!rgb || width <= 0 || height <= 0 || width > 65500 || height > 65500) return false;
    std::vector<uint8_t> grey;
    const uint8_t* pixels = rgb;
    if (!colour) {
        grey.resize(size_t(width) * height);
        for (size_t i = 0; i < grey.size(); ++i) {
            const uint8_t* p = rgb + 3 * i;
            // The usual weights for perceived brightness, cut off and not rounded: pure green 255
            // gives 149.685 and is stored as 149. One byte a pixel remains, which matches the one
            // component JpegEncodeSteps declares.
            grey[i] = uint8_t(0.587 * p[1] + 0.299 * p[0] + 0.114 * p[2]);
        }
        pixels = grey.data();
    }
    CAtomicOutputFile file;
    if (!file.Open(path)) return false;
    auto state = std::make_unique<JpegEncodeState>();
    JpegEncodeState* s = state.get();
    std::memset(s, 0, sizeof *s);
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = JpegErrorExit;
    s->err.pub.output_message = JpegOutputMessage;
    // The compressor writes straight into the output file's stream, so unlike with PNG a failure
    // may come after part of the data is written; the commit below is then left out.
    bool ok = JpegEncodeSteps(s, file.File(), pixels, width, height, colour, quality, dpi);
    jpeg_destroy_compress(&s->cinfo);
    return ok && file.Commit();
}

bool CDib::SaveJpeg(const std::string& path, bool colour, int quality, int dpi) {
    if (!IsValid()) return false;
    const int w = GetWidth(), h = GetHeight();
    std::vector<uint8_t> rgb;
    try {
        // Black to begin with, which is what pixels outside the clip rectangle keep.
        rgb.assign(size_t(w) * h * 3, 0);
    } catch (...) {
        return false;
    }
    const RECT clip = GetClipRect();
    for (int y = 0; y < h; ++y) {
        const uint32_t* px = GetRow(y);
        uint8_t* d = rgb.data() + size_t(y) * w * 3;
        // d advances in the loop header, so a skipped pixel still uses up its three bytes. right
        // and bottom are exclusive. Alpha is dropped, and transparent pixels keep whatever colour
        // they hold.
        for (int x = 0; x < w; ++x, d += 3) {
            if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
                continue;  // outside the clip rectangle: black
            d[0] = uint8_t(px[x] >> 16);
            d[1] = uint8_t(px[x] >> 8);
            d[2] = uint8_t(px[x]);
        }
    }
    return EncodeJpeg(path, rgb.data(), w, h, colour, quality, dpi);
}

// ---- WebP and GIF writing --------------------------------------------------------------------------------

bool CDib::SaveWebP(const std::string& path, int quality) {
    if (!IsValid()) return false;
    uint8_t* output = nullptr;
    const auto* bgra = reinterpret_cast<const uint8_t*>(GetPixels());
    // Quality 100 means the lossless encoder and not the best lossy setting; other values are
    // passed on to the lossy one.
    size_t size =
        quality == 100
            ? WebPEncodeLosslessBGRA(bgra, GetWidth(), GetHeight(), 4 * GetStride(), &output)
            : WebPEncodeBGRA(bgra, GetWidth(), GetHeight(), 4 * GetStride(), float(quality), &output);
    bool ok = false;
    // WebP reports failure as size 0, and no file is opened then.
    if (size > 0 && output) {
        CAtomicOutputFile file;
        ok = file.Open(path) && file.Write(output, size) && file.Commit();
    }
    // The buffer comes from the library and has to go back through WebPFree, which accepts null
    // after a failed encoding.
    WebPFree(output);
    return ok;
}

bool CDib::SaveGif(const std::string& path, bool dither) {
    // The second constructor argument carries the dither choice here, while the GIF readers pass
    // ownMemory in the same place.
    CGifCodec codec(this, dither ? 1 : 0);
    return codec.Save(path);
}

// ---- dispatch -------------------------------------------------------------------------------------------

EImageFormat ImageFormatFromPath(const std::string& path) {
    // Judged by the name alone; the file need not exist.
    const std::string ext = LowerExtension(path);
    if (ext == ".png") return EImageFormat::Png;
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") return EImageFormat::Jpeg;
    if (ext == ".webp") return EImageFormat::WebP;
    if (ext == ".gif") return EImageFormat::Gif;
    if (ext == ".bmp") return EImageFormat::Bmp;
    if (ext == ".tif" || ext == ".tiff") return EImageFormat::Tiff;
    return EImageFormat::Unknown;
}

int LoadImageFile(CDib& image, const std::string& path, bool ownMemory, EImageLoadFailure* why) {
    const int depth = image.Load(path, ownMemory);
    // The cause is looked up only after a failure, by examining the path afresh, because the
    // readers themselves return no more than 0. ImageLoadFailureOf does not return kNone.
    if (why) *why = depth != 0 ? EImageLoadFailure::kNone : ImageLoadFailureOf(path);
    return depth;
}

// Works through the possible causes from the outside in: existence, archive, file kind, size,
// permission, declared picture size. kDamaged is what remains when none of them applies, so the
// answer makes sense only for a path that failed to load.
EImageLoadFailure ImageLoadFailureOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == EACCES) return EImageLoadFailure::kPermissionDenied;
        // An archive entry ("a.dat|pic.png"): the archive decides whether it was there to read.
        std::string archive, entry;
        // The path is not a file itself, but its archive part exists. The function then asks about
        // the archive; as that stat succeeded, the second call normally goes past this branch.
        // kDamaged from it means merely that the archive is readable and of acceptable size.
        if (SplitArchivePath(path, archive, entry, true) && ::stat(archive.c_str(), &status) == 0) {
            const EImageLoadFailure failure = ImageLoadFailureOf(archive);
            if (failure != EImageLoadFailure::kDamaged) return failure;
            // A readable archive: its directory tells an entry it does not hold from one that is no picture.
            const CDataArchive opened(archive, 0);
            return opened.IsOpen() && !opened.FindEntry(entry) ? EImageLoadFailure::kNotInArchive
                                                                : EImageLoadFailure::kDamaged;
        }
        return EImageLoadFailure::kNotFound;
    }
    if (!S_ISREG(status.st_mode)) return EImageLoadFailure::kNotRegularFile;
    if (static_cast<unsigned long long>(status.st_size) > kMaxImageFileBytes)
        return EImageLoadFailure::kTooLarge;
    // stat does not tell whether reading is allowed, so the file is opened once to find out.
    // O_NONBLOCK keeps the call from hanging should a FIFO have taken the file's place since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? EImageLoadFailure::kPermissionDenied
                                                 : EImageLoadFailure::kNotFound;
    ::close(fd);
    // A whole picture whose header declares more than the readers take is too large, not damaged
    // (a PNG of 20000 x 8 is a good file).
    std::vector<uint8_t> bytes;
    CPictureHeader header;
    if (ReadWholeFile(path, bytes) && ReadPictureHeader(bytes.data(), bytes.size(), header) &&
        !IsAcceptableImageSize(header.width, header.height))
        return EImageLoadFailure::kTooLarge;
    return EImageLoadFailure::kDamaged;
}

bool SaveImageFile(CDib& image, const std::string& path, const CImageSaveOptions& options,
                   EImageFormat format) {
    // A format given by the caller wins over the extension; only Unknown is looked up from the
    // path.
    if (format == EImageFormat::Unknown) format = ImageFormatFromPath(path);
    switch (format) {
        case EImageFormat::Png:
            return image.SavePng(path, options.bits, options.dpi);
        case EImageFormat::Jpeg:
            return image.SaveJpeg(path, options.colour, options.quality, options.dpi);
        case EImageFormat::WebP:
            return image.SaveWebP(path, options.quality);
        case EImageFormat::Gif:
            return image.SaveGif(path, options.dither);
        case EImageFormat::Bmp:
            return image.SaveBmp(path, options.bits, options.dither, options.dpi);
        // TIFF can be read but has no writer here, so it ends in false together with unknown
        // extensions.
        default:
            return false;
    }
}
