/*
 * Passes BGRA frames to one of two back ends and turns their text messages into the numeric error
 * codes. Open finishes any earlier stream, checks its arguments, prepares the folder and stores
 * the stream's size and rate before it tries a back end, because OpenFFmpeg reads them from the
 * members. WriteFrame and Close then go by m_backend, which is set once a back end has opened. A
 * failed Open and every Close end in ClearStream, which returns the object to its closed state.
 * The FFmpeg path and the time limits outlive the streams.
 */
#include "output/mp4_writer.h"

#include <filesystem>
#include <system_error>

#include "foundation/path_parts.h"
#include "output/mp4_ffmpeg.h"
#include "output/mp4_libav.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The full path name of an FFmpeg path; the path itself when none can be formed.
std::string FullPathName(const std::string& path) {
    // Made absolute so that a later change of the working folder does not matter; lexically_normal
    // then drops "." and ".." by text alone, so "/opt/a/../ffmpeg" is stored as "/opt/ffmpeg".
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// Null marks an unknown codec, which OpenFFmpeg reports as "Unsupported codec".
const char* CodecName(int codec) {
    switch (codec) {
        case CMp4Writer::kCodecH264:
            return "h264";
        case CMp4Writer::kCodecHevc:
            return "hevc";
        default:
            return nullptr;
    }
}

}  // namespace

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
CMp4Writer::CMp4Writer() = default;

// The result of Close is lost here, so a caller who must know whether the file was finished has to
// call Close first.
CMp4Writer::~CMp4Writer() {
    Close();
}

void CMp4Writer::SetTimeouts(int checkMs, int writeMs, int closeMs) {
    if (checkMs > 0) m_checkTimeoutMs = checkMs;
    if (writeMs > 0) m_writeTimeoutMs = writeMs;
    if (closeMs > 0) m_closeTimeoutMs = closeMs;
}

bool CMp4Writer::SetFFmpegPath(const std::string& path) {
    const std::string normalized = NormalizeFFmpegPath(path);
    if (normalized.empty()) {
        m_ffmpegPath.clear();
        m_lastError = kErrNone;
        return true;
    }
    // The stored path is replaced only after this check passes, so a bad choice does not cost the
    // user a working one.
    if (!CheckFFmpegExecutable(normalized, m_lastMessage, m_checkTimeoutMs)) {
        m_lastError = kErrFFmpegPathInvalid;
        return false;
    }
    m_ffmpegPath = FullPathName(normalized);
    m_lastError = kErrNone;
    return true;
}

// Tries the stored path again before the candidates, as the program may have gone since it was
// stored. The first candidate that answers takes its place.
bool CMp4Writer::FindFFmpeg() {
    if (!m_ffmpegPath.empty() && CheckFFmpegExecutable(m_ffmpegPath, m_lastMessage, m_checkTimeoutMs)) {
        m_lastError = kErrNone;
        return true;
    }
    for (const std::string& candidate : FindFFmpegCandidates(GetProgramPath())) {
        const std::string path = NormalizeFFmpegPath(candidate);
        std::error_code ec;
        // Sorts out names without a file before a process is started for them; with ec, a file
        // system error skips the candidate instead of throwing.
        if (!fs::is_regular_file(path, ec)) continue;
        std::string message;
        if (CheckFFmpegExecutable(path, message, m_checkTimeoutMs)) {
            m_ffmpegPath = FullPathName(path);
            m_lastError = kErrNone;
            return true;
        }
    }
    m_lastMessage = "FFmpeg not found";
    m_lastError = kErrFFmpegNotFound;
    return false;
}

bool CMp4Writer::IsBackendAvailable(int kind, int codec) {
    switch (kind) {
        case kBackendMediaFoundation:
            if (ProbeMediaFoundationMp4(codec, m_lastMessage)) {
                m_lastError = kErrNone;
                return true;
            }
            m_lastError = kErrRuntimeMissing;
            return false;
        case kBackendFFmpeg:
            return FindFFmpeg();
        case kBackendAuto:
            // The in-process encoder comes first here, the reverse of the order in Open, and
            // FFmpeg is looked for only when the probe fails. The inner calls leave their own
            // code, 7 or 9, which 14 then replaces.
            if (IsBackendAvailable(kBackendMediaFoundation, codec) ||
                IsBackendAvailable(kBackendFFmpeg, codec))
                return true;
            m_lastError = kErrNoBackend;
            return false;
        default:
            m_lastError = kErrInvalidArgument;
            return false;
    }
}

bool CMp4Writer::IsAvailable() {
    if (IsBackendAvailable(kBackendMediaFoundation, kCodecH264) ||
        IsBackendAvailable(kBackendFFmpeg, kCodecH264))
        return true;
    m_lastError = kErrNoBackend;
    return false;
}

bool CMp4Writer::OpenFFmpeg(const std::string& path, std::uint32_t bitRate, int codec, std::string& message) {
    const char* codecName = CodecName(codec);
    if (!codecName) {
        message = "Unsupported codec";
        return false;
    }
    if (m_ffmpegPath.empty()) {
        if (!FindFFmpeg()) {
            message = "FFmpeg not found";
            return false;
        }
    } else {
        std::string check;
        if (!CheckFFmpegExecutable(m_ffmpegPath, check, m_checkTimeoutMs)) {
            // Open searches the message for "invalid" and "FFmpeg not found" to choose the error
            // code, so the wording here matters. A stored path that fails is reported, not
            // replaced by a candidate.
            message = "Configured FFmpeg is invalid: " + check;
            return false;
        }
    }
    // Held locally until Start succeeds, so a failed start is cleaned up on return and m_ffmpeg
    // stays null.
    auto process = std::make_unique<CFFmpegProcess>();
    if (!process->Start(
            BuildFFmpegArguments(m_ffmpegPath, m_width, m_height, m_frameRate, codecName, bitRate, path),
            message))
        return false;
    m_ffmpeg = std::move(process);
    return true;
}

// Leaves m_lastError and m_lastMessage alone, so they can be read after the stream has gone. The
// frame count does not survive: read it before Close.
void CMp4Writer::ClearStream() {
    m_ffmpeg.reset();
    m_encoder.reset();
    m_backend = kBackendNone;
    m_width = m_height = m_frameRate = 0;
    m_codec = kCodecH264;
    m_frameCount = 0;
}

bool CMp4Writer::Open(const std::string& path, std::uint32_t width, std::uint32_t height,
                      std::uint32_t frameRate, std::uint32_t bitRate, int codec, int backend) {
    // Must come before the members are set, since Close resets them. An earlier stream is
    // therefore ended even when the new arguments are refused.
    Close();
    if (width == 0 || height == 0 || frameRate == 0 ||
        (backend != kBackendAuto && backend != kBackendMediaFoundation && backend != kBackendFFmpeg)) {
        m_lastMessage = "Invalid stream parameters";
        m_lastError = kErrInvalidArgument;
        return false;
    }
    if (width % 2 != 0 || height % 2 != 0) {
        m_lastMessage = "Width and height must be even";
        m_lastError = kErrOddSize;
        return false;
    }
    // Both encoders get an absolute path: a name beginning with '-' or "scheme:" would otherwise be
    // read by them as an option or a network address.
    std::error_code ec;
    const fs::path output = fs::absolute(path, ec).lexically_normal();
    if (ec || path.empty()) {
        m_lastMessage = "Invalid output path";
        m_lastError = kErrCreateFolder;
        return false;
    }
    // A bare "clip.mp4" goes to the current folder and needs no folder made; "out/a/clip.mp4" gets
    // both levels created.
    if (fs::path(path).has_parent_path()) {
        const fs::path folder = output.parent_path();
        if (!fs::is_directory(folder, ec)) {
            fs::create_directories(folder, ec);
            if (ec || !fs::is_directory(folder, ec)) {
                m_lastMessage = "Cannot create the folder " + folder.string();
                m_lastError = kErrCreateFolder;
                return false;
            }
        }
    }
    m_width = width;
    m_height = height;
    m_frameRate = frameRate;
    m_codec = codec;
    m_frameCount = 0;

    // Kept apart because the error code depends on which back end said what; an untried back end
    // leaves its text empty.
    std::string ffmpegMessage;
    std::string encoderMessage;
    if (backend == kBackendAuto || backend == kBackendFFmpeg) {
        if (OpenFFmpeg(output.string(), bitRate, codec, ffmpegMessage)) {
            m_backend = kBackendFFmpeg;
            m_lastMessage = ffmpegMessage;
            m_lastError = kErrNone;
            return true;
        }
    }
    if (backend == kBackendAuto || backend == kBackendMediaFoundation) {
        auto encoder = std::make_unique<CMediaFoundationEncoder>();
        if (encoder->Open(output.string(), width, height, frameRate, bitRate, codec, encoderMessage)) {
            m_encoder = std::move(encoder);
            m_backend = kBackendMediaFoundation;
            m_lastMessage = encoderMessage;
            m_lastError = kErrNone;
            return true;
        }
    }

    ClearStream();
    int error = kErrNoBackend;
    // The order of these tests decides the code. In automatic mode "FFmpeg not found" gives 9 even
    // if the encoder's runtime failed too; if FFmpeg was found but did not start, a "runtime"
    // message gives 7 and other encoder failures give 14.
    if (Contains(ffmpegMessage, "Unsupported codec") || Contains(encoderMessage, "Unsupported codec")) {
        error = kErrInvalidArgument;
    } else if (backend == kBackendMediaFoundation) {
        error = Contains(encoderMessage, "runtime") ? kErrRuntimeMissing : kErrEncoderStep;
    } else if (Contains(ffmpegMessage, "FFmpeg not found") || Contains(ffmpegMessage, "invalid")) {
        error = kErrFFmpegNotFound;
    } else if (backend == kBackendFFmpeg) {
        error = kErrFFmpegStart;
    } else if (Contains(encoderMessage, "runtime")) {
        error = kErrRuntimeMissing;
    }
    m_lastMessage = backend == kBackendMediaFoundation ? encoderMessage
                    : encoderMessage.empty()           ? ffmpegMessage
                                                       : ffmpegMessage + "; " + encoderMessage;
    m_lastError = error;
    return false;
}

// A failure leaves the stream open and the count unchanged, so the caller still has to call Close.
// The first three checks set only the code and keep the old message.
bool CMp4Writer::WriteFrame(const void* pixels, std::size_t rowLength) {
    if (m_backend == kBackendNone) {
        m_lastError = kErrNotOpen;
        return false;
    }
    if (!pixels) {
        m_lastError = kErrNoFrameData;
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
    if (rowLength < rowBytes) {
        m_lastError = kErrRowLength;
        return false;
    }
    if (m_backend == kBackendFFmpeg) {
        const auto* base = static_cast<const unsigned char*>(pixels);
        bool ok = true;
        // FFmpeg is not told rowLength, so padding between rows must not reach the pipe. Packed
        // rows go out in one piece (1920 x 1080 is 8,294,400 bytes), others row by row with the
        // time limit applying to each row. If a row fails, the rows before it have already been
        // handed over.
        if (rowLength == rowBytes) {
            ok = m_ffmpeg->Write(base, rowBytes * m_height, m_writeTimeoutMs, m_lastMessage);
        } else {
            for (std::uint32_t y = 0; ok && y < m_height; ++y)
                ok = m_ffmpeg->Write(base + y * rowLength, rowBytes, m_writeTimeoutMs, m_lastMessage);
        }
        if (!ok) {
            m_lastError = kErrFFmpegWrite;
            return false;
        }
    } else {
        if (!m_encoder->WriteFrame(pixels, rowLength, m_lastMessage)) {
            m_lastError = kErrEncoderStep;
            return false;
        }
    }
    ++m_frameCount;
    m_lastError = kErrNone;
    return true;
}

bool CMp4Writer::Close() {
    // With nothing open the last error stays as it was, so closing after a failed Open does not
    // hide its cause.
    if (m_backend == kBackendNone) {
        ClearStream();
        return true;
    }
    bool ok = true;
    std::string message;
    if (m_backend == kBackendFFmpeg) {
        ok = m_ffmpeg->Finish(m_closeTimeoutMs, message);
        m_lastError = ok ? kErrNone : kErrFFmpegClose;
    } else {
        ok = m_encoder->Close(message);
        m_lastError = ok ? kErrNone : kErrEncoderStep;
    }
    if (!ok) m_lastMessage = message;
    // Destroys the process or encoder, so it has to follow Finish or the encoder's Close.
    ClearStream();
    return ok;
}
