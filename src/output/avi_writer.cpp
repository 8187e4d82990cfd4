/*
 * Turns bottom-up 24-bit frames into a RIFF AVI file, raw or as one JPEG per frame. Init opens the
 * file and writes headers with zero placeholders, AddFrame appends one chunk per frame and records
 * where it lies, and Release writes the last index, patches the placeholders and closes the file.
 * m_filePos tracks the end of the file, while m_riffStart, m_moviStart and m_segmentIndex describe
 * the RIFF list being filled. When a frame would push that list past its limit, AddFrame closes it
 * with EndRiff and opens the next with BeginRiff. Space reserved in the headers is then
 * overwritten on Release with the OpenDML index, so nothing already written has to move.
 */
#include "output/avi_writer.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Reserved entries of the OpenDML super index: one per RIFF list, so up to 256 GiB of video.
constexpr int kSuperIndexEntries = 256;
// 24 header bytes plus 16 per entry give 4120; Release must fill exactly this much, because the
// chunk reserved for the second header follows directly behind it.
constexpr DWORD kSuperIndexBytes = 24 + 16 * kSuperIndexEntries;
constexpr DWORD kOdmlBytes = 4 + 8 + 248;  // "odml", then the "dmlh" chunk
constexpr DWORD kKeyFrameFlag = 0x10;      // AVIIF_KEYFRAME
// Has the same value as the key frame flag but belongs to another field: this one goes into the
// main header, the other into each "idx1" entry.
constexpr DWORD kHasIndexFlag = 0x10;      // AVIF_HASINDEX

// Holds the one chooser shared by the whole process. As a function-local static it is built on
// first use, so installing a chooser does not depend on the order in which other globals are
// initialised.
AviCompressorChooser& Chooser() {
    static AviCompressorChooser chooser;
    return chooser;
}

// `base` must stay the first member: libjpeg only knows the jpeg_error_mgr pointer, and
// JpegErrorExit casts it back to the whole struct to reach `jump`.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that its fatal error handler does not return, and its default one ends the
// process. Jumping back to the setjmp in EncodeJpeg turns the error into a failed frame instead.
void JpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

// Drops warnings and trace messages, which libjpeg would otherwise print to stderr.
void JpegSilence(j_common_ptr, int) {}

}  // namespace

// The handler codes listed here must be ones Init accepts, since ChooseCompressor stores the
// chosen code in the options unchecked. The list is static, so the returned reference stays valid.
const std::vector<CAviCompressorInfo>& GetAviCompressors() {
    static const std::vector<CAviCompressorInfo> list = {
        {kAviHandlerUncompressed, "Full Frames (Uncompressed)", false},
        {kAviHandlerMjpeg, "Motion JPEG", true},
    };
    return list;
}

void SetAviCompressorChooser(AviCompressorChooser chooser) {
    Chooser() = std::move(chooser);
}

CAviWriter::CAviWriter(int width, int height) : m_width(width), m_height(height) {
    m_inputFormat.biWidth = width;
    m_inputFormat.biHeight = height;
    // Rounds a row up to a multiple of 4 bytes: 5 pixels are 120 bits, (120 + 31) / 32 = 4 double
    // words, so 16 bytes for 15 bytes of pixels. The 64-bit type matters for sizes such as 40000 x
    // 40000, whose 4.8 billion bytes would wrap in 32 bits before the range check.
    const std::int64_t row = (static_cast<std::int64_t>(width) * 24 + 31) / 32 * 4;
    const std::int64_t size = static_cast<std::int64_t>(height) * row;
    // A size that does not fit the header is left 0; Init refuses it.
    m_inputFormat.biSizeImage =
        (width > 0 && height > 0 && size <= 0x7FFFFFFF) ? static_cast<DWORD>(size) : 0;
}

CAviWriter::~CAviWriter() {
    CloseFile();
}

void CAviWriter::CloseFile() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void CAviWriter::EnsureAviExtension() {
    if (m_fileName.find("avi") == std::string::npos) m_fileName += ".avi";
}

// Appends at the current end and moves m_filePos only after a full write. A size of 0 succeeds
// without touching the file. Every append has to go through here, or the recorded offsets no
// longer match the file.
bool CAviWriter::WriteBytes(const void* data, std::size_t size) {
    if (size && std::fwrite(data, 1, size, m_file) != size) return false;
    m_filePos += size;
    return true;
}

// Splits the value into bytes by hand so that the file is little-endian, as RIFF demands, whatever
// the byte order of the machine.
bool CAviWriter::WriteDword(DWORD value) {
    const BYTE b[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                       static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return WriteBytes(b, 4);
}

// Overwrites four bytes already written and then seeks back to m_filePos, so the next append lands
// at the end again. The seek back is tried even when the write failed, and m_filePos itself does
// not change.
bool CAviWriter::WriteAt(std::uint64_t pos, DWORD value) {
    const BYTE b[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                       static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    if (fseeko(m_file, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
    const bool ok = std::fwrite(b, 1, 4, m_file) == 4;
    return fseeko(m_file, static_cast<off_t>(m_filePos), SEEK_SET) == 0 && ok;
}

// Opens the file before it checks the settings, so a refused format or compressor leaves the file
// created and open with m_ready false. AddFrame then answers with an error, and Release or the
// destructor closes the file.
int CAviWriter::Init() {
    m_errorText = "Ok";
    CloseFile();
    m_ready = false;

    m_file = std::fopen(m_fileName.c_str(), "wb");
    if (!m_file) {
        m_errorText = "AVI Engine failed to initialize. Check filename " + m_fileName + ".";
        m_errorText += "A disk error occurred while opening the file.";
        return kAviErrFileOpen;
    }

    // A frame rate of 0 must stop here because WriteHeaders divides by it.
    if (m_inputFormat.biSizeImage == 0 || m_frameRate == 0) {
        m_errorText = "AVI Stream creation failed. Check Bitmap info.";
        return kAviErrBadFormat;
    }

    const DWORD handler = m_options.fccHandler;
    if (m_options.fccType != 0 && m_options.fccType != kStreamTypeVideo) {
        m_errorText = "AVI Compressed Stream creation failed.";
        m_errorText +=
            "Compression is not supported for this type of data. This error might be returned if you try to "
            "compress data that is not audio or video.";
        return kAviErrUnsupported;
    }
    if (handler == 0 || handler == kAviHandlerUncompressed || handler == MakeFourCC('d', 'i', 'b', ' ') ||
        handler == MakeFourCC('R', 'A', 'W', ' ')) {
        m_mjpeg = false;
    } else if (handler == kAviHandlerMjpeg || handler == MakeFourCC('m', 'j', 'p', 'g')) {
        m_mjpeg = true;
        // Compressor qualities run from 0 to 10000; 0 and values out of range take the default.
        const DWORD q = m_options.dwQuality;
        // Scales 0..10000 to libjpeg's 0..100 with rounding: 7550 gives 76 and 7549 gives 75.
        // Values from 1 to 49 round to 0 and are raised to 1 on the next line.
        m_jpegQuality = (q >= 1 && q <= 10000) ? static_cast<int>((q + 50) / 100) : 75;
        if (m_jpegQuality < 1) m_jpegQuality = 1;
    } else {
        m_errorText = "AVI Compressed Stream creation failed. A suitable compressor cannot be found.";
        return kAviErrNoCompressor;
    }
    // By AVI convention "dc" marks a compressed video chunk and "db" an uncompressed one; the same
    // id is repeated in the indexes.
    m_chunkId = m_mjpeg ? MakeFourCC('0', '0', 'd', 'c') : MakeFourCC('0', '0', 'd', 'b');

    m_filePos = 0;
    m_segmented = false;
    m_segmentIndex.clear();
    m_firstIndex.clear();
    m_superIndex.clear();
    m_maxChunk = 0;
    m_firstRiffFrames = 0;
    if (!WriteHeaders()) {
        m_errorText = "AVI Compressed Stream format setting failed.";
        return kAviErrFileWrite;
    }
    m_frameIndex = 0;
    m_ready = true;
    return kAviOk;
}

bool CAviWriter::WriteHeaders() {
    // These sums are written before the data they measure, so a field added to or removed from the
    // headers below must be reflected here. They come to 4244 and 4588 bytes, which puts the
    // "movi" list at position 4608.
    const DWORD strlBytes = 4 + (8 + 56) + (8 + 40) + (8 + kSuperIndexBytes);
    const DWORD hdrlBytes = 4 + (8 + 56) + (8 + strlBytes) + (8 + kOdmlBytes);

    m_riffStart = 0;
    bool ok = WriteDword(MakeFourCC('R', 'I', 'F', 'F')) && WriteDword(0) &&
              WriteDword(MakeFourCC('A', 'V', 'I', ' '));
    ok = ok && WriteDword(MakeFourCC('L', 'I', 'S', 'T')) && WriteDword(hdrlBytes) &&
         WriteDword(MakeFourCC('h', 'd', 'r', 'l'));

    // Main header.
    ok = ok && WriteDword(MakeFourCC('a', 'v', 'i', 'h')) && WriteDword(56);
    // Microseconds per frame, rounded down: 30 frames per second give 33333. The exact rate is
    // kept in the stream header as rate over scale.
    ok = ok && WriteDword(1000000u / m_frameRate);
    // Remembers where a placeholder lies just before its zero is written, as the value is only
    // known in Release. The other m_pos fields set here work the same way, so each assignment must
    // stay directly in front of its own field.
    m_posAvihMaxBytes = m_filePos;
    ok = ok && WriteDword(0) && WriteDword(0) && WriteDword(kHasIndexFlag);
    m_posAvihTotalFrames = m_filePos;
    ok = ok && WriteDword(0) && WriteDword(0) && WriteDword(1);
    m_posAvihBuffer = m_filePos;
    ok = ok && WriteDword(0) && WriteDword(static_cast<DWORD>(m_width)) &&
         WriteDword(static_cast<DWORD>(m_height));
    for (int i = 0; i < 4; ++i) ok = ok && WriteDword(0);

    // Stream list: header, format, and room for the super index.
    ok = ok && WriteDword(MakeFourCC('L', 'I', 'S', 'T')) && WriteDword(strlBytes) &&
         WriteDword(MakeFourCC('s', 't', 'r', 'l'));
    ok = ok && WriteDword(MakeFourCC('s', 't', 'r', 'h')) && WriteDword(56);
    ok = ok && WriteDword(kStreamTypeVideo) && WriteDword(m_mjpeg ? kAviHandlerMjpeg : 0);
    ok = ok && WriteDword(0) && WriteDword(0) && WriteDword(0);  // flags, priority + language, initial frames
    ok = ok && WriteDword(1) && WriteDword(m_frameRate) && WriteDword(0);  // scale, rate, start
    m_posStrhLength = m_filePos;
    ok = ok && WriteDword(0);
    m_posStrhBuffer = m_filePos;
    ok = ok && WriteDword(0) && WriteDword(0xFFFFFFFFu) && WriteDword(0);  // buffer, quality, sample size
    const WORD frame[4] = {0, 0, static_cast<WORD>(m_width), static_cast<WORD>(m_height)};
    for (WORD v : frame) {
        const BYTE b[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
        ok = ok && WriteBytes(b, 2);
    }

    BITMAPINFOHEADER format = m_inputFormat;
    if (m_mjpeg) {
        format.biCompression = kAviHandlerMjpeg;
        // Cannot overflow: Init has already refused sizes whose padded rows exceed 0x7FFFFFFF
        // bytes, and this unpadded size is never larger.
        format.biSizeImage = static_cast<DWORD>(m_width) * static_cast<DWORD>(m_height) * 3;
    }
    ok = ok && WriteDword(MakeFourCC('s', 't', 'r', 'f')) && WriteDword(40);
    ok = ok && WriteDword(format.biSize) && WriteDword(static_cast<DWORD>(format.biWidth)) &&
         WriteDword(static_cast<DWORD>(format.biHeight));
    {
        const BYTE b[4] = {static_cast<BYTE>(format.biPlanes), static_cast<BYTE>(format.biPlanes >> 8),
                           static_cast<BYTE>(format.biBitCount), static_cast<BYTE>(format.biBitCount >> 8)};
        ok = ok && WriteBytes(b, 4);
    }
    ok = ok && WriteDword(format.biCompression) && WriteDword(format.biSizeImage) && WriteDword(0) &&
         WriteDword(0) && WriteDword(0) && WriteDword(0);

    // Reserved as JUNK; becomes the OpenDML super index when the file needs a second RIFF list.
    m_posSuperIndex = m_filePos;
    std::vector<BYTE> zeros(kSuperIndexBytes, 0);
    ok = ok && WriteDword(MakeFourCC('J', 'U', 'N', 'K')) && WriteDword(kSuperIndexBytes) &&
         WriteBytes(zeros.data(), kSuperIndexBytes);
    m_posOdml = m_filePos;
    ok = ok && WriteDword(MakeFourCC('J', 'U', 'N', 'K')) && WriteDword(kOdmlBytes) &&
         WriteBytes(zeros.data(), kOdmlBytes);

    ok = ok && WriteDword(MakeFourCC('L', 'I', 'S', 'T'));
    // Steps back over the "LIST" tag just written, so that m_moviStart names the start of the list
    // header, the same meaning it has in BeginRiff.
    m_moviStart = m_filePos - 4;
    ok = ok && WriteDword(0) && WriteDword(MakeFourCC('m', 'o', 'v', 'i'));
    return ok;
}

// Call only after EndRiff has closed the previous list, since this replaces both start positions
// and clears the frame entries that EndRiff needs.
bool CAviWriter::BeginRiff() {
    m_riffStart = m_filePos;
    bool ok = WriteDword(MakeFourCC('R', 'I', 'F', 'F')) && WriteDword(0) &&
              WriteDword(MakeFourCC('A', 'V', 'I', 'X'));
    m_moviStart = m_filePos;
    ok = ok && WriteDword(MakeFourCC('L', 'I', 'S', 'T')) && WriteDword(0) &&
         WriteDword(MakeFourCC('m', 'o', 'v', 'i'));
    m_segmentIndex.clear();
    return ok;
}

// Writes the "ix00" chunk for the frames of the current list and notes it for the super index. It
// fails once all 256 reserved super index entries are taken, which makes AddFrame or Release
// report a write error.
bool CAviWriter::WriteStandardIndex() {
    if (m_superIndex.size() >= static_cast<std::size_t>(kSuperIndexEntries)) return false;
    const std::uint64_t start = m_filePos;
    const DWORD count = static_cast<DWORD>(m_segmentIndex.size());
    const DWORD bytes = 24 + 8 * count;
    bool ok = WriteDword(MakeFourCC('i', 'x', '0', '0')) && WriteDword(bytes);
    const BYTE head[4] = {2, 0, 0, 1};  // longs per entry, sub-type, AVI_INDEX_OF_CHUNKS
    ok = ok && WriteBytes(head, 4) && WriteDword(count) && WriteDword(m_chunkId);
    // The 64-bit start of the RIFF list is the base for the entries below, so each entry needs
    // only a 32-bit offset even far into a large file.
    ok = ok && WriteDword(static_cast<DWORD>(m_riffStart)) &&
         WriteDword(static_cast<DWORD>(m_riffStart >> 32)) && WriteDword(0);
    std::vector<BYTE> entries;
    entries.reserve(8 * count);
    for (const IndexEntry& e : m_segmentIndex) {
        // Skips the 8-byte chunk header. In an "AVIX" list the first frame's chunk starts 24 bytes
        // after the RIFF header, so its entry holds 32.
        const DWORD offset = static_cast<DWORD>(e.offset + 8 - m_riffStart);  // of the data
        for (int s = 0; s < 32; s += 8) entries.push_back(static_cast<BYTE>(offset >> s));
        for (int s = 0; s < 32; s += 8)
            entries.push_back(static_cast<BYTE>(e.size >> s));  // key frame: bit 31 clear
    }
    ok = ok && WriteBytes(entries.data(), entries.size());
    // The super index wants the size of the whole chunk including its header: 10 frames give 24 +
    // 80 = 104 bytes of content and a size of 112.
    m_superIndex.push_back({start, 8 + bytes, count});
    return ok;
}

// The order decides what lies inside which list. "ix00" is written before the "movi" size is
// patched and so belongs to "movi"; "idx1" comes after it and belongs only to the RIFF list, whose
// size is patched last.
bool CAviWriter::EndRiff() {
    bool ok = true;
    if (m_segmented) ok = WriteStandardIndex();
    ok = ok && WriteAt(m_moviStart + 4, static_cast<DWORD>(m_filePos - m_moviStart - 8));
    // Only the first list starts at position 0, and only it gets the old-style "idx1", which
    // covers just its own frames.
    if (m_riffStart == 0) {
        m_firstIndex = m_segmentIndex;
        m_firstRiffFrames = m_segmentIndex.size();
        ok = ok && WriteDword(MakeFourCC('i', 'd', 'x', '1')) &&
             WriteDword(static_cast<DWORD>(16 * m_firstIndex.size()));
        std::vector<BYTE> entries;
        entries.reserve(16 * m_firstIndex.size());
        const std::uint64_t base = m_moviStart + 8;  // the "movi" type field
        for (const IndexEntry& e : m_firstIndex) {
            // Offsets here count from the "movi" tag to the chunk header, unlike those in "ix00".
            // The first frame lies directly behind the 4-byte tag and gets offset 4.
            const DWORD values[4] = {m_chunkId, kKeyFrameFlag, static_cast<DWORD>(e.offset - base), e.size};
            for (DWORD v : values)
                for (int s = 0; s < 32; s += 8) entries.push_back(static_cast<BYTE>(v >> s));
        }
        ok = ok && WriteBytes(entries.data(), entries.size());
    }
    ok = ok && WriteAt(m_riffStart + 4, static_cast<DWORD>(m_filePos - m_riffStart - 8));
    return ok;
}

bool CAviWriter::EncodeJpeg(const BYTE* bits, std::vector<BYTE>& out) {
    jpeg_compress_struct info;
    JpegErrorManager error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegErrorExit;
    error.base.emit_message = JpegSilence;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Reached a second time, with a nonzero result, when libjpeg reports a fatal error; this
    // branch then releases what the encoder holds and fails the frame.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    // Lets libjpeg allocate the output and grow it as needed; the memory belongs to this function,
    // which copies it to `out` and frees it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(m_width);
    info.image_height = static_cast<JDIMENSION>(m_height);
    info.input_components = 3;
    // The frames store blue first. This libjpeg-turbo colour space takes the rows as they are, and
    // it has to be set before jpeg_set_defaults, which derives the JPEG's own colour space from
    // it.
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, m_jpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Divides evenly, because the size was computed as height times the padded row; this gives the
    // row length including padding.
    const std::size_t stride =
        static_cast<std::size_t>(m_inputFormat.biSizeImage) / static_cast<std::size_t>(m_height);
    while (info.next_scanline < info.image_height) {
        // The input is a bottom-up bitmap; JPEG rows run top-down.
        JSAMPROW row = const_cast<JSAMPROW>(bits + stride * (m_height - 1 - info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

int CAviWriter::AddFrame(const void* bits) {
    if (!m_file || !m_ready) return kAviErrBadHandle;
    if (!bits) return kAviErrBadParam;
    const BYTE* data = static_cast<const BYTE*>(bits);
    DWORD size = m_inputFormat.biSizeImage;
    if (m_mjpeg) {
        if (!EncodeJpeg(data, m_jpegBuffer)) return kAviErrCantCompress;
        data = m_jpegBuffer.data();
        size = static_cast<DWORD>(m_jpegBuffer.size());
    }
    // RIFF chunks start on even positions, so odd data gets one pad byte that the size field does
    // not count: 5 bytes of data take 8 + 5 + 1 = 14.
    const std::uint64_t chunk = 8 + static_cast<std::uint64_t>(size) + (size & 1);

    // Room needed in this RIFF list after the frame: its indexes ("ix00" always once segmented, and
    // "idx1" in the first list).
    const std::uint64_t frames = m_segmentIndex.size() + 1;
    std::uint64_t indexes = 32 + 8 * frames;
    if (m_riffStart == 0) indexes += 8 + 16 * frames;
    // For a tenth frame of 1000 bytes in the first list, chunk is 1008 and indexes is 32 + 80 + 8
    // + 160 = 280. An empty list always accepts the frame, so one larger than the limit is still
    // written and no list is left without frames.
    if (!m_segmentIndex.empty() && m_filePos - m_riffStart + chunk + indexes > m_riffLimit) {
        // Must be set before EndRiff, which writes "ix00" only for segmented files; the first list
        // needs one too, as the super index refers to every list.
        m_segmented = true;
        if (!EndRiff() || !BeginRiff()) {
            m_errorText = "AVI write frame failed.";
            return kAviErrFileWrite;
        }
    }

    const std::uint64_t offset = m_filePos;
    const BYTE pad = 0;
    if (!WriteDword(m_chunkId) || !WriteDword(size) || !WriteBytes(data, size) ||
        ((size & 1) && !WriteBytes(&pad, 1)))
        return kAviErrFileWrite;
    // Entered only after the whole chunk is written, so the indexes never point to a frame that
    // failed.
    m_segmentIndex.push_back({offset, size});
    if (size > m_maxChunk) m_maxChunk = size;
    ++m_frameIndex;
    return kAviOk;
}

// A second call finds no open file and answers success, and so does a call after a failed Init;
// the result tells about the video only when Init succeeded.
int CAviWriter::Release() {
    if (!m_file) return kAviOk;
    if (!m_ready) {  // a failed Init: there is no video to finish
        CloseFile();
        return kAviOk;
    }
    m_ready = false;
    // Has to come before the patches below: for a file with a single list, this call is what sets
    // m_firstRiffFrames.
    bool ok = EndRiff();
    const DWORD total = static_cast<DWORD>(m_frameIndex);
    const DWORD buffer = m_maxChunk + 8;
    // The main header counts only the frames of the first RIFF list, while the stream header below
    // and "dmlh" get the total over all lists.
    ok = ok && WriteAt(m_posAvihTotalFrames, static_cast<DWORD>(m_firstRiffFrames));
    ok = ok && WriteAt(m_posAvihBuffer, buffer) && WriteAt(m_posStrhBuffer, buffer);
    ok = ok && WriteAt(m_posAvihMaxBytes, static_cast<DWORD>(std::min<std::uint64_t>(
                                              0xFFFFFFFFu, std::uint64_t{m_maxChunk} * m_frameRate)));
    ok = ok && WriteAt(m_posStrhLength, total);
    if (m_segmented && ok) {
        // The reserved JUNK chunks become the super index and the OpenDML header with the total count.
        std::vector<BYTE> block;
        // Appends the low bytes of a value in little-endian order. Bytes past the eighth are plain
        // zeros, since shifting a 64-bit value by 64 or more is undefined; that allows the 12-byte
        // zero field below.
        auto put = [&block](std::uint64_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) block.push_back(i < 8 ? static_cast<BYTE>(v >> (8 * i)) : 0);
        };
        put(MakeFourCC('i', 'n', 'd', 'x'), 4);
        put(kSuperIndexBytes, 4);
        put(4, 2);  // longs per entry
        put(0, 1);  // sub-type
        put(0, 1);  // AVI_INDEX_OF_INDEXES
        put(m_superIndex.size(), 4);
        put(m_chunkId, 4);
        put(0, 12);
        for (const SuperEntry& e : m_superIndex) {
            put(e.offset, 8);
            put(e.size, 4);
            put(e.duration, 4);
        }
        // Pads unused entries with zeros up to 4128 bytes, so that the "LIST" that follows falls
        // exactly on the second reserved chunk and both are replaced by one write.
        block.resize(8 + kSuperIndexBytes, 0);
        put(MakeFourCC('L', 'I', 'S', 'T'), 4);
        put(kOdmlBytes, 4);
        put(MakeFourCC('o', 'd', 'm', 'l'), 4);
        put(MakeFourCC('d', 'm', 'l', 'h'), 4);
        put(248, 4);
        put(total, 4);
        block.resize(8 + kSuperIndexBytes + 8 + kOdmlBytes, 0);
        ok = fseeko(m_file, static_cast<off_t>(m_posSuperIndex), SEEK_SET) == 0 &&
             std::fwrite(block.data(), 1, block.size(), m_file) == block.size();
    }
    ok = (std::fflush(m_file) == 0) && ok;
    // The close stands before `ok` in the condition so that it runs even after an earlier failure.
    // Its own result counts too, as buffered data can still fail to reach the disk here.
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (!ok) {
        m_errorText = "AVI file could not be completed.";
        return kAviErrFileWrite;
    }
    return kAviOk;
}

bool CAviWriter::ChooseCompressor() {
    const AviCompressorChooser& chooser = Chooser();
    if (!chooser) return false;
    // The chooser works on copies, so a cancelled dialog leaves m_options as it was even if it had
    // already changed them.
    DWORD handler = m_options.fccHandler;
    DWORD quality = m_options.dwQuality;
    if (!chooser(GetAviCompressors(), handler, quality)) return false;
    m_options.fccType = kStreamTypeVideo;
    m_options.fccHandler = handler;
    m_options.dwQuality = quality;
    return true;
}
