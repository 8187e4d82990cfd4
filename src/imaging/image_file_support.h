// Helpers shared by the image file readers and writers: the size limits every reader enforces,
// the combined archive-entry names, whole-file reads and the replace-on-success output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Largest picture any reader accepts: 16384 pixels per side and at most 1 GiB of 32-bit pixels.
constexpr int kMaxImageSide = 16384;
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;

// True when a picture of width x height may be allocated (both sides positive and within limits).
bool IsAcceptableImageSize(int64_t width, int64_t height);

// Splits "archive|entry" (or "archive#entry" when there is no bar) into its two halves. The sign
// must stand after the first character; a name without one is a plain path (false).
bool SplitArchiveEntryName(const std::string& path, std::string& archive, std::string& entry);

// Reads one archive entry named by a combined name. False when the name is no entry name or the
// archive or the entry is missing.
bool ReadArchiveEntryBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Reads a whole plain file. False when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// An output file that replaces its target only when everything was written: the data goes into a
// temporary file beside the target, which Commit renames over it. Without Commit the temporary is
// removed, so a failed save never leaves a partial file or destroys the old one.
class CAtomicOutputFile {
public:
    CAtomicOutputFile() = default;
    ~CAtomicOutputFile();
    CAtomicOutputFile(const CAtomicOutputFile&) = delete;
    CAtomicOutputFile& operator=(const CAtomicOutputFile&) = delete;

    bool Open(const std::string& path);
    FILE* File() const { return m_file; }
    bool Write(const void* data, size_t size);
    // Flushes, closes and renames; false (and nothing replaced) when any write failed.
    bool Commit();
    // Closes and removes the temporary.
    void Abort();

private:
    std::string m_path;
    std::string m_tempPath;
    FILE* m_file = nullptr;
};
