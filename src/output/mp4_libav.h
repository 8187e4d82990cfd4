// The in-process back end of the MP4 writer: MediaFoundationRuntime loads the system's video
// libraries (libavformat, libavcodec, libswscale, libavutil) at run time with dlopen, so the program
// runs without them; CMediaFoundationEncoder encodes BGRA frames into an H.264 or HEVC MP4 with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LibavEntryPoints;  // the resolved functions (mp4_libav.cpp)

class MediaFoundationRuntime {
public:
    // The libraries the process-wide instance loads, in order.
    static std::vector<std::string> DefaultLibraries();
    // The one instance of the process, loading DefaultLibraries() on first use and keeping them
    // loaded until the process ends.
    static MediaFoundationRuntime& Instance();

    // An own runtime for other library names (tests).
    explicit MediaFoundationRuntime(std::vector<std::string> libraries);
    ~MediaFoundationRuntime();  // frees the libraries in reverse order
    MediaFoundationRuntime(const MediaFoundationRuntime&) = delete;
    MediaFoundationRuntime& operator=(const MediaFoundationRuntime&) = delete;

    // True when every library and entry point is there ("Media Foundation runtime is available").
    // Only the first call tries; later calls answer with the first result and message at once.
    bool Load(std::string& message);
    bool IsLoaded() const { return m_loaded; }
    bool WasAttempted() const { return m_attempted; }
    const LibavEntryPoints* Api() const { return m_api.get(); }

private:
    std::vector<std::string> m_libraries;
    std::vector<void*> m_handles;
    std::unique_ptr<LibavEntryPoints> m_api;
    bool m_loaded = false;
    bool m_attempted = false;
    std::string m_failure;
};

// Encodes one black 64 x 64 frame with the codec (0 H.264, 1 HEVC) into a temporary file that is
// removed again; true when the installed encoder accepts it. `message` says what happened.
bool ProbeMediaFoundationMp4(int codec, std::string& message,
                             MediaFoundationRuntime& runtime = MediaFoundationRuntime::Instance());

// One open MP4 stream of the in-process encoder.
class CMediaFoundationEncoder {
public:
    explicit CMediaFoundationEncoder(MediaFoundationRuntime& runtime = MediaFoundationRuntime::Instance());
    ~CMediaFoundationEncoder();  // abandons an unfinished stream (the file is left as it is)
    CMediaFoundationEncoder(const CMediaFoundationEncoder&) = delete;
    CMediaFoundationEncoder& operator=(const CMediaFoundationEncoder&) = delete;

    // Opens path for width x height (even) at frameRate, bitRate bits per second, codec 0 H.264 or
    // 1 HEVC. A message containing "runtime" means the libraries could not be loaded.
    bool Open(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t frameRate,
              std::uint32_t bitRate, int codec, std::string& message);
    // One BGRA frame, rows top to bottom rowLength bytes apart (at least width x 4).
    bool WriteFrame(const void* pixels, std::size_t rowLength, std::string& message);
    // Drains the encoder and writes the file's index; releases everything either way.
    bool Close(std::string& message);
    bool IsOpen() const { return m_state != nullptr; }
    std::uint64_t GetFrameCount() const { return m_frameCount; }

private:
    struct State;
    bool Drain(bool flush, std::string& message);
    void Release();

    MediaFoundationRuntime& m_runtime;
    std::unique_ptr<State> m_state;
    std::uint64_t m_frameCount = 0;
};
