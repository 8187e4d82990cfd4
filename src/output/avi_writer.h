// CAviWriter: writes one video stream of 24-bit frames into a RIFF AVI file, every frame a key frame,
// either uncompressed or as Motion JPEG. Files that outgrow one RIFF list continue in "AVIX" lists with
// OpenDML indexes, so players can read videos beyond 1 GiB. The export drives it frame by frame; the
// animation options dialog uses it only for the compressor choice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

// A four-character code as AVI files store it (first character in the lowest byte).
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

inline constexpr DWORD kStreamTypeVideo = MakeFourCC('v', 'i', 'd', 's');
inline constexpr DWORD kAviHandlerUncompressed = MakeFourCC('D', 'I', 'B', ' ');
inline constexpr DWORD kAviHandlerMjpeg = MakeFourCC('M', 'J', 'P', 'G');

// Results of the writer (the AVIFile error codes; 0 is success).
inline constexpr int kAviOk = 0;
inline constexpr int kAviErrUnsupported = static_cast<int>(0x80044065u);
inline constexpr int kAviErrBadFormat = static_cast<int>(0x80044066u);
inline constexpr int kAviErrMemory = static_cast<int>(0x80044067u);
inline constexpr int kAviErrBadHandle = static_cast<int>(0x80044068u);
inline constexpr int kAviErrBadParam = static_cast<int>(0x8004406Au);
inline constexpr int kAviErrBadSize = static_cast<int>(0x8004406Bu);
inline constexpr int kAviErrFileWrite = static_cast<int>(0x8004406Eu);
inline constexpr int kAviErrFileOpen = static_cast<int>(0x8004406Fu);
inline constexpr int kAviErrCantCompress = static_cast<int>(0x80044075u);
inline constexpr int kAviErrNoCompressor = static_cast<int>(0x80044071u);
inline constexpr int kAviErrReadOnly = static_cast<int>(0x80044072u);

// The bitmap header of the frames handed to the writer (and of the stream format it writes).
struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // positive: rows stored bottom-up
    WORD biPlanes = 1;
    WORD biBitCount = 24;
    DWORD biCompression = 0;  // BI_RGB
    DWORD biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

// The compressor options the export and the options dialog set: stream type, the compressor's
// four-character handler code (0 or "DIB ": uncompressed; "MJPG": Motion JPEG) and its quality
// (0..10000, as compressor qualities are counted; 0 or out of range: the compressor's default).
struct AVICOMPRESSOPTIONS {
    DWORD fccType = 0;
    DWORD fccHandler = 0;
    DWORD dwKeyFrameEvery = 0;
    DWORD dwQuality = 0;
    DWORD dwBytesPerSecond = 0;
    DWORD dwFlags = 0;
};

// One compressor the choice dialog offers.
struct CAviCompressorInfo {
    DWORD handler = 0;
    std::string name;
    bool hasQuality = false;  // the dialog shows a quality control for it
};

// The compressors this writer has: "Full Frames (Uncompressed)" and "Motion JPEG".
const std::vector<CAviCompressorInfo>& GetAviCompressors();

// The compressor choice dialog, installed by the window layer. It gets the compressors, the handler
// to preselect (0 = none) and the quality to preselect, and returns true on OK with the choice in
// `handler` and `quality`. Without one (headless) the choice is always cancelled.
using AviCompressorChooser =
    std::function<bool(const std::vector<CAviCompressorInfo>& compressors, DWORD& handler, DWORD& quality)>;
void SetAviCompressorChooser(AviCompressorChooser chooser);

class CAviWriter {
public:
    CAviWriter(int width, int height);
    ~CAviWriter();  // closes a file left open without finishing it; the caller calls Release
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // Settings, set before Init.
    std::string m_fileName = "Untitled.avi";
    unsigned m_frameRate = 30;  // frames per second
    AVICOMPRESSOPTIONS m_options;

    const BITMAPINFOHEADER& GetInputFormat() const { return m_inputFormat; }
    // Bytes of one input frame: bottom-up 24-bit rows, each padded to 4 bytes.
    DWORD GetImageSize() const { return m_inputFormat.biSizeImage; }
    const std::string& GetErrorText() const { return m_errorText; }
    int GetFrameIndex() const { return m_frameIndex; }

    // Appends ".avi" when the file name does not contain "avi" anywhere.
    void EnsureAviExtension();

    // Creates the file and writes its headers; 0 on success, else an error code with the error
    // text telling what failed.
    int Init();
    // Writes one frame of GetImageSize() bytes (bottom-up BGR rows in the input format) as a key
    // frame at the next index; 0 on success.
    int AddFrame(const void* bits);
    // Finishes the file (indexes, frame counts) and closes it. 0 when the file is complete; a write
    // failure returns its code and sets the error text, so that a broken file is never taken as done.
    int Release();
    // Shows the compressor choice (see SetAviCompressorChooser). Cancel returns false and changes
    // nothing; OK stores the handler and quality, sets the stream type "vids" and returns true.
    bool ChooseCompressor();

    // Bytes after which a RIFF list is closed and the next "AVIX" list begins (1 GiB). Tests lower it
    // to exercise the OpenDML path with small files.
    void SetRiffLimit(std::uint64_t bytes) { m_riffLimit = bytes; }

private:
    struct IndexEntry {
        std::uint64_t offset;  // of the chunk's header in the file
        DWORD size;            // of the chunk's data
    };

    bool WriteBytes(const void* data, std::size_t size);
    bool WriteDword(DWORD value);
    bool WriteAt(std::uint64_t pos, DWORD value);
    bool WriteHeaders();
    bool BeginRiff();
    bool EndRiff();
    bool WriteStandardIndex();
    bool EncodeJpeg(const BYTE* bits, std::vector<BYTE>& out);
    void CloseFile();

    BITMAPINFOHEADER m_inputFormat;
    int m_width = 0;
    int m_height = 0;
    std::string m_errorText;
    int m_frameIndex = 0;

    std::FILE* m_file = nullptr;
    bool m_ready = false;  // Init succeeded and Release has not run
    bool m_mjpeg = false;
    int m_jpegQuality = 75;
    DWORD m_chunkId = 0;
    std::uint64_t m_riffLimit = std::uint64_t{1} << 30;
    std::uint64_t m_filePos = 0;             // current end of the file
    std::uint64_t m_riffStart = 0;           // position of the current "RIFF" header
    std::uint64_t m_moviStart = 0;           // position of the current "LIST" header of "movi"
    bool m_segmented = false;                // a second RIFF list exists or will
    std::vector<IndexEntry> m_segmentIndex;  // frames of the current RIFF list
    std::vector<IndexEntry> m_firstIndex;    // frames of the first RIFF list (for "idx1")
    struct SuperEntry {
        std::uint64_t offset;
        DWORD size;
        DWORD duration;
    };
    std::vector<SuperEntry> m_superIndex;
    DWORD m_maxChunk = 0;
    std::uint64_t m_firstRiffFrames = 0;
    // Positions of fields patched when the file is finished.
    std::uint64_t m_posAvihTotalFrames = 0;
    std::uint64_t m_posAvihBuffer = 0;
    std::uint64_t m_posAvihMaxBytes = 0;
    std::uint64_t m_posStrhLength = 0;
    std::uint64_t m_posStrhBuffer = 0;
    std::uint64_t m_posSuperIndex = 0;  // the reserved "JUNK" chunk that becomes "indx"
    std::uint64_t m_posOdml = 0;        // the reserved "JUNK" chunk that becomes LIST "odml"
    std::vector<BYTE> m_jpegBuffer;
};
