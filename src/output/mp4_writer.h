// CMp4Writer: writes an MP4 video from 32-bit BGRA frames through one of two back ends, an FFmpeg
// program started as a child process and fed raw frames through a pipe, or the in-process encoder
// (libavformat/libavcodec loaded at run time). The animation export opens one writer per export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CFFmpegProcess;
class CMediaFoundationEncoder;

class CMp4Writer {
public:
    // Back ends: for Open 0 means "automatic" (FFmpeg first, then the in-process encoder); as the
    // active back end 0 means none is open.
    static constexpr int kBackendAuto = 0;
    static constexpr int kBackendNone = 0;
    static constexpr int kBackendMediaFoundation = 1;
    static constexpr int kBackendFFmpeg = 2;

    static constexpr int kCodecH264 = 0;
    static constexpr int kCodecHevc = 1;

    // Error codes (GetLastError); the export shows them in its messages.
    static constexpr int kErrNone = 0;
    static constexpr int kErrInvalidArgument = 1;     // zero size or rate, unknown codec or back end
    static constexpr int kErrOddSize = 2;             // width or height is odd
    static constexpr int kErrCreateFolder = 3;        // the output file's folder cannot be created
    static constexpr int kErrNotOpen = 4;             // WriteFrame without an open stream
    static constexpr int kErrNoFrameData = 5;         // WriteFrame without pixels
    static constexpr int kErrRowLength = 6;           // row length below width x 4 bytes
    static constexpr int kErrRuntimeMissing = 7;      // the in-process encoder cannot be loaded
    static constexpr int kErrEncoderStep = 8;         // an in-process encoder step failed
    static constexpr int kErrFFmpegNotFound = 9;      // no working FFmpeg found
    static constexpr int kErrFFmpegPathInvalid = 10;  // SetFFmpegPath: not a working FFmpeg
    static constexpr int kErrFFmpegStart = 11;        // FFmpeg found but cannot be started
    static constexpr int kErrFFmpegWrite = 12;        // writing a frame to FFmpeg failed
    static constexpr int kErrFFmpegClose = 13;        // FFmpeg failed, hung or exited non-zero at the end
    static constexpr int kErrNoBackend = 14;          // no back end is available

    // Time limits of the FFmpeg process in milliseconds.
    static constexpr int kCheckTimeoutMs = 5000;   // "ffmpeg -version"
    static constexpr int kWriteTimeoutMs = 30000;  // FFmpeg accepting no input at all for this long
    static constexpr int kCloseTimeoutMs = 30000;  // FFmpeg finishing the file after its input ended

    CMp4Writer();
    ~CMp4Writer();  // closes an open stream
    CMp4Writer(const CMp4Writer&) = delete;
    CMp4Writer& operator=(const CMp4Writer&) = delete;

    // A user-chosen FFmpeg: a file, or a folder holding "ffmpeg". "" clears the stored path (true).
    // Otherwise the program must answer "-version" with exit code 0; then its full path is stored
    // (true, error 0), else error 10 and the stored path stays.
    bool SetFFmpegPath(const std::string& path);
    const std::string& GetFFmpegPath() const { return m_ffmpegPath; }

    // kind 1: the in-process encoder can encode a small frame with the codec (else error 7);
    // kind 2: a working FFmpeg is stored or found (else error 9); kind 0: 1, then 2 (else error 14);
    // other kinds: error 1.
    bool IsBackendAvailable(int kind, int codec);
    // The in-process encoder with H.264 first, then FFmpeg; error 14 when neither.
    bool IsAvailable();

    // Opens a stream of width x height (both even) at frameRate frames per second; bitRate in bits
    // per second; codec kCodecH264 or kCodecHevc; backend kBackendAuto, kBackendMediaFoundation or
    // kBackendFFmpeg. The output's folder is created when missing.
    bool Open(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t frameRate,
              std::uint32_t bitRate, int codec, int backend);
    // One frame of width x height BGRA pixels, rows top to bottom, each row rowLength bytes after the
    // previous one.
    bool WriteFrame(const void* pixels, std::size_t rowLength);
    // Finishes the file; true when the back end reported no failure. The stream is closed either way.
    bool Close();

    int GetLastError() const { return m_lastError; }
    // The back end's last English message (not shown to users; for logs).
    const std::string& GetLastMessage() const { return m_lastMessage; }
    int GetActiveBackend() const { return m_backend; }
    std::uint64_t GetFrameCount() const { return m_frameCount; }

    // Shorter limits for tests; values <= 0 keep the current one.
    void SetTimeouts(int checkMs, int writeMs, int closeMs);

private:
    bool FindFFmpeg();
    bool OpenFFmpeg(const std::string& path, std::uint32_t bitRate, int codec, std::string& message);
    void ClearStream();

    std::string m_ffmpegPath;
    int m_backend = kBackendNone;
    int m_lastError = kErrNone;
    std::string m_lastMessage;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_frameRate = 0;
    int m_codec = kCodecH264;
    std::uint64_t m_frameCount = 0;
    int m_checkTimeoutMs = kCheckTimeoutMs;
    int m_writeTimeoutMs = kWriteTimeoutMs;
    int m_closeTimeoutMs = kCloseTimeoutMs;
    std::unique_ptr<CFFmpegProcess> m_ffmpeg;
    std::unique_ptr<CMediaFoundationEncoder> m_encoder;
};
