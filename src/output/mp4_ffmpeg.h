// The FFmpeg side of the MP4 writer: finding and checking an FFmpeg program, its argument list, and
// CFFmpegProcess, the running encoder fed raw BGRA frames through a pipe. Programs are started with an
// argument vector (posix_spawn), never a shell, and every wait is bounded.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The file name of the FFmpeg program.
inline constexpr const char* kFFmpegProgramName = "ffmpeg";

// "" stays ""; an existing folder becomes that folder with "ffmpeg"; any other path is unchanged.
std::string NormalizeFFmpegPath(const std::string& path);

// Runs `path -hide_banner -version` (standard streams on /dev/null) and waits at most timeoutMs;
// true when it exits with code 0. Otherwise `message` says why.
bool CheckFFmpegExecutable(const std::string& path, std::string& message, int timeoutMs = 5000);

// Where to look for FFmpeg, in order, without duplicates: beside the program (programPath is the
// program's own full path; "" skips those), $FFMPEG_PATH, $FFMPEG_HOME and every $PATH entry.
std::vector<std::string> FindFFmpegCandidates(const std::string& programPath);

// The argument vector of one encode: raw BGRA of width x height at frameRate from standard input,
// no audio, codec "h264" or "hevc", yuv420p, bitRate bits per second, into outputPath (which the
// caller makes absolute so it can be neither an option nor a protocol).
std::vector<std::string> BuildFFmpegArguments(const std::string& ffmpegPath, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t frameRate,
                                              const std::string& codecName, std::uint32_t bitRate,
                                              const std::string& outputPath);

// A running FFmpeg with its standard input on a pipe. Writing never raises SIGPIPE: a dead FFmpeg
// makes Write fail; one that stops reading makes Write fail after the time-out.
class CFFmpegProcess {
public:
    CFFmpegProcess() = default;
    ~CFFmpegProcess();  // kills and reaps a process that was not closed
    CFFmpegProcess(const CFFmpegProcess&) = delete;
    CFFmpegProcess& operator=(const CFFmpegProcess&) = delete;

    // Starts argv[0] (a path) with the arguments; its output and errors go to /dev/null.
    bool Start(const std::vector<std::string>& argv, std::string& message);
    bool IsRunning() const { return m_pid > 0; }
    // Writes all of `size` bytes; false (with a message) when the process died or accepted nothing for
    // timeoutMs milliseconds.
    bool Write(const void* data, std::size_t size, int timeoutMs, std::string& message);
    // Ends the input and waits at most timeoutMs for the exit (then kills it); true on exit code 0.
    bool Finish(int timeoutMs, std::string& message);

private:
    void Kill();

    pid_t m_pid = -1;
    int m_input = -1;       // write end of the pipe to FFmpeg's standard input
    bool m_exited = false;  // reaped while writing (it died early)
    int m_exitStatus = 0;   // waitpid status when m_exited
};
