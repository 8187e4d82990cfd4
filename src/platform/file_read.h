// Whole-file reads with a size limit that fits their purpose. Only regular files are read: a FIFO, a
// device such as /dev/zero or a folder is refused before anything is read, and a file that is larger
// than the limit (or grows past it while being read) is refused instead of filling the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Limits by purpose. Texts (projects, INI and language files, the settings store, model
// descriptions and mesh files) are a few megabytes at most; picture files are bounded by the largest picture
// the readers accept (1 GiB of pixels) plus room for headers.
constexpr std::size_t kMaxTextFileBytes = std::size_t(32) << 20;
constexpr std::size_t kMaxImageFileBytes = (std::size_t(1) << 30) + (std::size_t(1) << 20);
// Documents that may carry pictures inside them (SVG with embedded images, imported models).
constexpr std::size_t kMaxDocumentFileBytes = std::size_t(256) << 20;

enum class FileReadResult {
    kOk,
    kMissing,     // cannot be opened (missing, no permission)
    kNotRegular,  // a folder, FIFO, socket or device
    kTooLarge,    // larger than the limit
    kReadError,   // a read failed, or the memory for the content could not be had
};

// Reads the whole regular file. `out` is empty unless the result is kOk.
FileReadResult ReadRegularFile(const std::string& path, std::size_t limit, std::string& out);
FileReadResult ReadRegularFile(const std::string& path, std::size_t limit, std::vector<uint8_t>& out);

// Opens a file for reading only when it is a regular file of at most `limit` bytes: never blocks on a
// FIFO. Returns the descriptor (close-on-exec, blocking again) or -1 with `result` telling why.
int OpenRegularFile(const std::string& path, std::size_t limit, FileReadResult* result = nullptr);

// The same as a stdio stream for readers that take one ("rb"); null when refused.
FILE* OpenRegularFileStream(const std::string& path, std::size_t limit);

// True when the path names a regular file (symbolic links followed); no open, so a FIFO never blocks.
bool IsRegularFile(const std::string& path);

// A short English reason for a result other than kOk ("not a regular file", ...).
const char* FileReadResultText(FileReadResult result);
